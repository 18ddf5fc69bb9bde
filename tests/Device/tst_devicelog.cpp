/*
 * Drives the DeviceLog widget through its own controls, looked up by object name, and checks the
 * text, colours, scroll position and saved files that result. Each case starts with a new, visible
 * log from init() and loses it in cleanup(). The save cases go through saveAs(), which only tells
 * that the file chooser was answered. Whether the save worked is read from the file and from the
 * message boxes a watcher recorded. That watcher has to be armed before saveAs(), because the
 * boxes appear while the button click is still running.
 */
#include "Device/devicelog.h"
#include "filedialoganswer.h"
#include "filesizelimit.h"
#include "messageboxwatcher.h"
#include "smalldisk.h"
#include "testmain.h"

#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the colour from the first fragment of the last block, so the last line must not be empty.
QColor lastLineColor(QPlainTextEdit *text)
{
    const QTextBlock block = text->document()->lastBlock();
    return block.begin().fragment().charFormat().foreground().color();
}

// The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}

class TestDeviceLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void colorsByLevelTag_data();
    void colorsByLevelTag();
    void autoscrollFollowsOnlyWhenChecked();
    void clearEmptiesThePane();
    void savesTheTextInUtf8();
    void cancelledSaveWritesNothing();
    void saveThatFailsIsReportedAndKeepsTheEarlierLog();
    void saveToAFolderThatCannotBeWrittenNamesTheReason_data();
    void saveToAFolderThatCannotBeWrittenNamesTheReason();

private:
    bool saveAs(const QString &path);

    DeviceLog *log = nullptr;
    QPlainTextEdit *text = nullptr;
    QCheckBox *autoscroll = nullptr;
};

// Runs before each case and each data row. The widget is shown at a small fixed size because the
// scroll bar range depends on the laid-out height of the pane.
void TestDeviceLog::init()
{
    log = new DeviceLog(nullptr);
    log->resize(810, 211);
    log->show();
    text = log->findChild<QPlainTextEdit *>("text");
    autoscroll = log->findChild<QCheckBox *>("cbAutoscroll");
    QVERIFY(text && autoscroll);
    QVERIFY(text->isReadOnly());
    QVERIFY(autoscroll->isChecked());
}

void TestDeviceLog::cleanup()
{
    // The text pane and the check box are children of the log and go with it. Both pointers dangle
    // until the next init().
    delete log;
}

void TestDeviceLog::colorsByLevelTag_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QColor>("color");
    // Both tags are present in this row and the next, in opposite order: critical wins wherever it
    // stands in the line.
    QTest::newRow("critical before error")
        << "[  1.0,CRT] lost lock ,ERR] too" << QColor(255, 0, 0);
    QTest::newRow("critical after error") << "x,ERR] then ,CRT]" << QColor(255, 0, 0);
    QTest::newRow("error") << "[  1.0,ERR] failed" << QColor(255, 94, 0);
    QTest::newRow("warning") << "[  1.0,WRN] hot" << QColor(255, 174, 26);
    QTest::newRow("debug") << "[  1.0,DBG] detail" << QColor(160, 160, 164);
    // The debug tag counts without its closing bracket.
    QTest::newRow("debug without bracket") << "x,DBG" << QColor(160, 160, 164);
    // Tags are case-sensitive, so this line stays black like an untagged one.
    QTest::newRow("lower case") << "[  1.0,crt] quiet" << QColor(Qt::black);
    QTest::newRow("untagged") << "plain text" << QColor(Qt::black);
}

void TestDeviceLog::colorsByLevelTag()
{
    QFETCH(QString, line);
    QFETCH(QColor, color);
    // A red line goes first, so a colour carried over from the previous line would show up, most
    // clearly in the black rows.
    log->addLine("[  0.5,CRT] an earlier line");
    log->addLine(line);
    QCOMPARE(text->document()->lastBlock().text(), line);
    QCOMPARE(lastLineColor(text), color);
}

void TestDeviceLog::autoscrollFollowsOnlyWhenChecked()
{
    QScrollBar *bar = text->verticalScrollBar();
    for (int i = 0; i < 200; ++i) {
        log->addLine(QString("line %1").arg(i));
    }
    // Without overflow the maximum would be 0 and the next comparison would hold for a pane that
    // never scrolls.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    autoscroll->setChecked(false);
    const int bottom = bar->value();
    log->addLine("not followed");
    // The new line must extend the range while the position stays, which leaves the view one step
    // short of the end.
    QCOMPARE(bar->value(), bottom);
    QVERIFY(bar->maximum() > bottom);
    // Someone reading far up in the log must not be moved either.
    bar->setValue(0);
    log->addLine("still not followed");
    QCOMPARE(bar->value(), 0);

    autoscroll->setChecked(true);
    log->addLine("followed");
    QCOMPARE(bar->value(), bar->maximum());
}

void TestDeviceLog::clearEmptiesThePane()
{
    log->addLine("[  1.0,ERR] before");
    log->findChild<QPushButton *>("bClear")->click();
    QVERIFY(text->toPlainText().isEmpty());
    log->addLine("[  2.0,WRN] after");
    // The text holds the new line alone, with no empty line left in front of it.
    QCOMPARE(text->toPlainText(), QString("[  2.0,WRN] after"));
    QCOMPARE(lastLineColor(text), QColor(255, 174, 26));
}

// Answers the save dialog once. Replacing a file is confirmed by a watcher armed by the caller:
// the answer itself waits inside the dialog until that question is closed.
bool TestDeviceLog::saveAs(const QString &path)
{
    // Must exist before the click, since the chooser opens and is answered inside click().
    FileDialogAnswer answer(path);
    log->findChild<QPushButton *>("bToFile")->click();
    // True means that the expected chooser appeared and was answered. It says nothing about the
    // write, so it is also true for failed and cancelled saves.
    return answer.answered() && answer.title() == "Select file for device log";
}

void TestDeviceLog::savesTheTextInUtf8()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("device.log");
    MessageBoxWatcher watcher;
    watcher.setClosesDialogs(false);
    watcher.setAnswer(QMessageBox::Yes);
    watcher.arm();

    QVERIFY(saveAs(path));
    // Saving an empty log still creates the file; otherwise this would read as missing.
    QCOMPARE(contents(path), QByteArray());
    QCOMPARE(watcher.count(), 0);

    log->addLine("first");
    // The literal is split because C would be read as another hex digit of the escape. The one
    // Latin-1 byte b0 becomes the two bytes c2 b0 in the file.
    log->addLine(QString::fromLatin1("Temp 42\xb0"
                                     "C"));
    QVERIFY(saveAs(path));
    QCOMPARE(contents(path), QByteArray("first\nTemp 42\xc2\xb0"
                                        "C"));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].text,
             QString("device.log already exists.\nDo you want to replace it?"));

    // The new text has 8 bytes and the file 16, so any remainder of the old content would be seen.
    log->clear();
    log->addLine("replaced");
    QVERIFY(saveAs(path));
    QCOMPARE(contents(path), QByteArray("replaced"));
    QCOMPARE(watcher.count(), 2);
}

// A full disk stands in for every failed write.
void TestDeviceLog::saveThatFailsIsReportedAndKeepsTheEarlierLog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("device.log");
    MessageBoxWatcher watcher;
    watcher.setClosesDialogs(false);
    watcher.setAnswer(QMessageBox::Yes);
    watcher.arm();
    log->addLine("old");
    QVERIFY(saveAs(path));
    log->addLine("a line longer than the room on the disk");
    {
        // The limit lives only for this second save; the first one has already put the earlier log
        // in place.
        FileSizeLimit limit(4);
        QVERIFY(saveAs(path));
    }
    // The first save found no file and asked nothing. Record 0 is the replace question of the
    // second save, record 1 its failure report.
    QCOMPARE(watcher.count(), 2);
    QCOMPARE(watcher.records()[1].title, QString("Unable to save log"));
    QCOMPARE(watcher.records()[1].text, "Unable to write file " + path + ": File too large");
    QCOMPARE(contents(path), QByteArray("old"));
    // Hidden files are listed too, so a temporary file left beside the log would fail the case.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"device.log"});
}

void TestDeviceLog::saveToAFolderThatCannotBeWrittenNamesTheReason_data()
{
    QTest::addColumn<bool>("readOnlyDisk");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only disk") << true << "Read-only file system";
    QTest::newRow("folder without write permission") << false << "Permission denied";
}

void TestDeviceLog::saveToAFolderThatCannotBeWrittenNamesTheReason()
{
    QFETCH(bool, readOnlyDisk);
    QFETCH(QString, reason);
    SmallDisk disk("64k", readOnlyDisk ? MS_RDONLY : 0);
    QTemporaryDir dir;
    QString folder = dir.path();
    if (readOnlyDisk) {
        if (!disk.mounted()) {
            QSKIP("Mounting a disk is not permitted here");
        }
        folder = disk.path();
    } else {
        // Read and search permission stay, only writing is taken away.
        chmod(QFile::encodeName(folder).constData(), 0555);
        // A privileged user can write despite the mode bits, and then the failure cannot be
        // provoked.
        if (access(QFile::encodeName(folder).constData(), W_OK) == 0) {
            QSKIP("Folder permissions do not bind here");
        }
    }
    const QString path = folder + "/device.log";
    MessageBoxWatcher watcher;
    watcher.setClosesDialogs(false);
    watcher.arm();
    log->addLine("not written");
    QVERIFY(saveAs(path));
    // No file exists yet, so the failure report is the only box.
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Unable to save log"));
    QCOMPARE(watcher.records()[0].text, "Unable to write file " + path + ": " + reason);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestDeviceLog::cancelledSaveWritesNothing()
{
    log->addLine("kept in the pane");
    // An empty path cancels the chooser.
    QVERIFY(saveAs(QString()));
    QCOMPARE(text->toPlainText(), QString("kept in the pane"));
}

VNA_TEST_MAIN(TestDeviceLog)
#include "tst_devicelog.moc"
