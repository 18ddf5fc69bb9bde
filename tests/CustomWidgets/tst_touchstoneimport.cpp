/*
 * Drives a chooser for Touchstone files through its child widgets and public calls, and checks
 * which ports it offers, what it displays and which data it hands out. Child widgets are looked up
 * by object name, so a renamed child shows up when the tests run and not when they compile. Most
 * tests build a chooser for a number of ports, set a file, pick ports and then compare the chosen
 * ports or the reduced data with the file's own values. Spies are created after any setup whose
 * signals should not count. The browse tests prepare an answer to the modal dialog before they
 * click the button.
 */
#include "CustomWidgets/touchstoneimport.h"
#include "filedialoganswer.h"
#include "messageboxwatcher.h"
#include "testmain.h"

#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

QString dataFile(const QString &name)
{
    // The literal and the macro are joined by the compiler, so TEST_DATA_DIR has to expand to a
    // quoted string.
    return QString(TEST_DATA_DIR "/") + name;
}

QRadioButton *radio(TouchstoneImport &chooser, int group, int port)
{
    // Group and port both count from 1, so the third radio of the first row is port1_3. An unknown
    // name makes findChild return null, hence callers stay within groups 1 and 2 and ports 1 to 4.
    return chooser.findChild<QRadioButton *>(QString("port%1_%2").arg(group).arg(port));
}

// "1" for an enabled radio, "0" for a disabled one, port 1 first.
QString enabledRow(TouchstoneImport &chooser, int group)
{
    QString row;
    // Runs over the four radios whatever the file holds, so ports that the file lacks read as 0; a
    // two-port file gives 1100 at most.
    for (int port = 1; port <= 4; ++port) {
        row += radio(chooser, group, port)->isEnabled() ? "1" : "0";
    }
    return row;
}

QString statusText(TouchstoneImport &chooser)
{
    return chooser.findChild<QLabel *>("status")->text();
}

QString field(TouchstoneImport &chooser, const char *name)
{
    return chooser.findChild<QLineEdit *>(name)->text();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // On failure QVERIFY marks the running test as failed and leaves this function, so nothing is
    // written.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The QFile destructor closes the file on return, which puts the bytes on disk before a
    // chooser reads them.
    file.write(content);
}

}

class TestTouchstoneImport : public QObject
{
    Q_OBJECT
private slots:
    void portRowsFollowThePortCount_data();
    void portRowsFollowThePortCount();
    void statusLabelIsRed();
    void readableFileShowsItsRange();
    void tooFewPortsIsRefused();
    void fourPortFileInTwoPortChooser();
    void choicesSurviveARead();
    void sixPortFileOffersTheFirstFour();
    void unreadableFileKeepsTheGoodData();
    void readErrorsShowTheReadersText_data();
    void readErrorsShowTheReadersText();
    void sameFileTwiceSignalsStatusOnce();
    void zeroPortsGivesTheWholeSet();
    void oneAndTwoPortReductions();
    void selectPortRestoresStoredPorts();
    void selectPortOutsideTheRadiosIsIgnored();
    void browseEvaluatesTheChosenFileTwice();
    void browseCancelledReevaluatesTheField();
};

void TestTouchstoneImport::portRowsFollowThePortCount_data()
{
    QTest::addColumn<int>("ports");
    QTest::addColumn<bool>("port1");
    QTest::addColumn<bool>("port2");
    QTest::newRow("none") << 0 << false << false;
    QTest::newRow("one") << 1 << true << false;
    QTest::newRow("two") << 2 << true << true;
}

void TestTouchstoneImport::portRowsFollowThePortCount()
{
    QFETCH(int, ports);
    QFETCH(bool, port1);
    QFETCH(bool, port2);
    TouchstoneImport chooser(nullptr, ports);
    // isHidden reports the widget's own flag. isVisible would be false throughout, because the
    // chooser itself is never shown.
    QCOMPARE(!chooser.findChild<QWidget *>("port1Widget")->isHidden(), port1);
    QCOMPARE(!chooser.findChild<QWidget *>("port2Widget")->isHidden(), port2);
    QCOMPARE(chooser.getStatus(), false);
    // Without a file there is nothing to choose, so the radios stay disabled even in a row that is
    // displayed.
    QCOMPARE(enabledRow(chooser, 1), QString("0000"));
    QCOMPARE(enabledRow(chooser, 2), QString("0000"));
    // The designer forms build it for no ports and set the count afterwards.
    chooser.setPorts(2);
    QVERIFY(!chooser.findChild<QWidget *>("port2Widget")->isHidden());
}

void TestTouchstoneImport::statusLabelIsRed()
{
    TouchstoneImport chooser(nullptr, 0);
    const auto palette = chooser.findChild<QLabel *>("status")->palette();
    QCOMPARE(palette.color(QPalette::Active, QPalette::WindowText), QColor(239, 41, 41));
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::WindowText), QColor(239, 41, 41));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText), QColor(190, 190, 190));
    QCOMPARE(chooser.findChild<QPushButton *>("browse")->maximumWidth(), 20);
}

void TestTouchstoneImport::readableFileShowsItsRange()
{
    TouchstoneImport chooser(nullptr, 0);
    QSignalSpy status(&chooser, &TouchstoneImport::statusChanged);
    chooser.setFile(dataFile("amplifier.s2p"));
    QVERIFY(chooser.getStatus());
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toBool(), true);
    QCOMPARE(statusText(chooser), QString());
    QCOMPARE(field(chooser, "points"), QString("3"));
    // The number is in the general format with six digits, which turns to an exponent for large
    // values: 500000000 reads 5e+08.
    QCOMPARE(field(chooser, "lowerFreq"), QString("5e+08"));
    QCOMPARE(field(chooser, "upperFreq"), QString("2e+09"));
    QCOMPARE(chooser.getFilename(), dataFile("amplifier.s2p"));
}

void TestTouchstoneImport::tooFewPortsIsRefused()
{
    TouchstoneImport chooser(nullptr, 2);
    QSignalSpy status(&chooser, &TouchstoneImport::statusChanged);
    chooser.setFile(dataFile("antenna.s1p"));
    QCOMPARE(statusText(chooser), QString("Not enough ports in file"));
    QCOMPARE(chooser.getStatus(), false);
    // The status was false before the file was set and is false after it, so there is no change to
    // signal.
    QCOMPARE(status.count(), 0);
    QCOMPARE(enabledRow(chooser, 1), QString("0000"));
    QCOMPARE(enabledRow(chooser, 2), QString("0000"));
    QCOMPARE(field(chooser, "points"), QString());
    QCOMPARE(field(chooser, "lowerFreq"), QString());
}

void TestTouchstoneImport::fourPortFileInTwoPortChooser()
{
    TouchstoneImport chooser(nullptr, 2);
    chooser.setFile(dataFile("hybrid.s4p"));
    QVERIFY(chooser.getStatus());
    QVERIFY(radio(chooser, 1, 1)->isChecked());
    QVERIFY(radio(chooser, 2, 2)->isChecked());
    QCOMPARE(enabledRow(chooser, 1), QString("1111"));
    // The first row holds port 1, so the second row bars just that one. The first row still offers
    // all four after a read.
    QCOMPARE(enabledRow(chooser, 2), QString("0111"));
    // Ports count from 0 here and from 1 in the radio names, so radios 1 and 2 come out as 0 and
    // 1.
    QCOMPARE(chooser.getPorts(), (std::vector<int>{0, 1}));
    const auto set = chooser.getTouchstone();
    // The reduction drops the two ports that were not chosen and keeps every datapoint.
    QCOMPARE(set.ports(), 2u);
    QCOMPARE(set.points(), 2u);
    // S11, S12, S21, S22 of the file's first datapoint.
    const auto p = set.point(0);
    QCOMPARE(p.S[0], std::complex<double>(0.01, 0));
    QCOMPARE(p.S[1], std::complex<double>(0.7, 0));
    QCOMPARE(p.S[2], std::complex<double>(0.7, 0));
    QCOMPARE(p.S[3], std::complex<double>(0.01, 0));
}

void TestTouchstoneImport::choicesSurviveARead()
{
    TouchstoneImport chooser(nullptr, 2);
    chooser.setFile(dataFile("amplifier.s2p"));
    // Port 2 belongs to the second row at this moment. Taking it forces that row onto port 1, the
    // one port left in a two-port file.
    radio(chooser, 1, 2)->click();
    QVERIFY(radio(chooser, 2, 1)->isChecked());
    // This radio is already checked, so the click leaves the swapped choice in place. The read
    // that follows must not put the rows back to ports 1 and 2.
    radio(chooser, 2, 1)->click();
    chooser.setFile(dataFile("amplifier.s2p"));
    QVERIFY(radio(chooser, 1, 2)->isChecked());
    QVERIFY(radio(chooser, 2, 1)->isChecked());
    QCOMPARE(enabledRow(chooser, 2), QString("1000"));
    // A read enables every port of the file in the first row; a click there moves the second on.
    QCOMPARE(enabledRow(chooser, 1), QString("1100"));
    QCOMPARE(chooser.getPorts(), (std::vector<int>{1, 0}));
    // Reduced to ports 2 and 1, the set holds S22, S21, S12, S11.
    const auto swapped = chooser.getTouchstone().point(0);
    const auto original = Touchstone::fromFile(dataFile("amplifier.s2p").toStdString()).point(0);
    QCOMPARE(swapped.S[0], original.S[3]);
    // An index is row * 2 + column. The new row 0, column 1 is the old row 1, column 0, so index 1
    // is filled from index 2.
    QCOMPARE(swapped.S[1], original.S[2]);
    QCOMPARE(swapped.S[2], original.S[1]);
    QCOMPARE(swapped.S[3], original.S[0]);
}

void TestTouchstoneImport::sixPortFileOffersTheFirstFour()
{
    TouchstoneImport chooser(nullptr, 1);
    chooser.setFile(dataFile("sixport.s6p"));
    QVERIFY(chooser.getStatus());
    // Each row has four radios, so ports 5 and 6 of the file cannot be picked.
    QCOMPARE(enabledRow(chooser, 1), QString("1111"));
    radio(chooser, 1, 4)->click();
    const auto set = chooser.getTouchstone();
    QCOMPARE(set.ports(), 1u);
    // S44 is value 3 * 6 + 3 of the file's matrix.
    const auto full = Touchstone::fromFile(dataFile("sixport.s6p").toStdString());
    QCOMPARE(set.point(0).S[0], full.point(0).S[21]);
}

void TestTouchstoneImport::unreadableFileKeepsTheGoodData()
{
    TouchstoneImport chooser(nullptr, 0);
    chooser.setFile(dataFile("antenna.s1p"));
    // Created after the good file, so the change to true is not recorded and the count of 1
    // belongs to the failure.
    QSignalSpy status(&chooser, &TouchstoneImport::statusChanged);
    chooser.setFile(dataFile("missing.s2p"));
    QCOMPARE(statusText(chooser), QString("Unable to open file"));
    QCOMPARE(chooser.getStatus(), false);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toBool(), false);
    QCOMPARE(field(chooser, "points"), QString());
    // The status and the fields follow the failed read, but the data of the earlier file stays.
    // Callers have to ask getStatus to learn whether the current file was read.
    const auto kept = chooser.getTouchstone();
    QCOMPARE(kept.ports(), 1u);
    QCOMPARE(kept.points(), 4u);
}

void TestTouchstoneImport::readErrorsShowTheReadersText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    // The extension is matched by case, so S2P in capitals is refused although the content has a
    // proper option line.
    QTest::newRow("extension") << "data.S2P" << QByteArray("# GHz S MA R 50\n")
                               << "Invalid filename extension";
    QTest::newRow("impedance") << "data.s1p" << QByteArray("# GHz S MA R 75\n1 0 0\n")
                               << "Invalid reference impedance, only 50Ohm is supported";
    // An x has no digits, so std::stoi throws, and its own what text appears in the label. That
    // wording belongs to the standard library in use.
    QTest::newRow("stoi") << "data.s1p" << QByteArray("# GHz S MA R x\n1 0 0\n") << "stoi";
    QTest::newRow("z parameters") << "data.s1p" << QByteArray("# GHz Z MA R 50\n")
                                  << "Z parameters not supported";
    QTest::newRow("data first") << "data.s1p" << QByteArray("1 0 0\n# GHz S MA R 50\n")
                                << "First dataline before option line";
}

void TestTouchstoneImport::readErrorsShowTheReadersText()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QTemporaryDir dir;
    writeFile(dir.filePath(name), content);
    TouchstoneImport chooser(nullptr, 0);
    // A good file goes first, so that the status has to fall from true; without it, false would
    // only be the starting value.
    chooser.setFile(dataFile("antenna.s1p"));
    chooser.setFile(dir.filePath(name));
    QCOMPARE(statusText(chooser), text);
    QCOMPARE(chooser.getStatus(), false);
}

void TestTouchstoneImport::sameFileTwiceSignalsStatusOnce()
{
    TouchstoneImport chooser(nullptr, 0);
    QSignalSpy status(&chooser, &TouchstoneImport::statusChanged);
    QSignalSpy names(&chooser, &TouchstoneImport::filenameChanged);
    chooser.setFile(dataFile("short.s1p"));
    chooser.setFile(dataFile("short.s1p"));
    QCOMPARE(status.count(), 1);
    // The name is announced for each setFile, even an unchanged one, while the status is announced
    // on a change.
    QCOMPARE(names.count(), 2);
    QCOMPARE(names.at(1).at(0).toString(), dataFile("short.s1p"));
}

void TestTouchstoneImport::zeroPortsGivesTheWholeSet()
{
    TouchstoneImport chooser(nullptr, 0);
    // No ports means no selection and no reduction, so the four-port file comes back whole.
    QVERIFY(chooser.getPorts().empty());
    chooser.setFile(dataFile("switch.s4p"));
    const auto set = chooser.getTouchstone();
    QCOMPARE(set.ports(), 4u);
    QCOMPARE(set.point(0).frequency, 1e9);
}

void TestTouchstoneImport::oneAndTwoPortReductions()
{
    TouchstoneImport chooser(nullptr, 1);
    chooser.setFile(dataFile("bandpass.s2p"));
    // One row gives one entry, and the first port is chosen until a radio is clicked.
    QCOMPARE(chooser.getPorts(), std::vector<int>{0});
    radio(chooser, 1, 2)->click();
    QCOMPARE(chooser.getPorts(), std::vector<int>{1});
    const auto set = chooser.getTouchstone();
    QCOMPARE(set.ports(), 1u);
    QCOMPARE(set.point(1).frequency, 2.4e9);
    // Turns the magnitude into decibels: -18 dB is a magnitude of about 0.126. With port 2 alone
    // in the set, S[0] is the file's S22.
    QVERIFY(qAbs(20 * std::log10(std::abs(set.point(1).S[0])) + 18.0) < 1e-9);
}

void TestTouchstoneImport::selectPortRestoresStoredPorts()
{
    TouchstoneImport chooser(nullptr, 2);
    chooser.setFile(dataFile("switch.s4p"));
    // selectPort counts both the row and the port from 0, so this checks port1_3.
    chooser.selectPort(0, 2);
    chooser.selectPort(1, 3);
    QCOMPARE(chooser.getPorts(), (std::vector<int>{2, 3}));
    // After a choice in each row both bar what the other holds: the first row lacks port 4, the
    // second lacks port 3.
    QCOMPARE(enabledRow(chooser, 1), QString("1110"));
    QCOMPARE(enabledRow(chooser, 2), QString("1101"));
    // Choosing in one group the port the other holds moves the other group on.
    chooser.selectPort(0, 3);
    QCOMPARE(chooser.getPorts(), (std::vector<int>{3, 0}));
}

void TestTouchstoneImport::selectPortOutsideTheRadiosIsIgnored()
{
    TouchstoneImport chooser(nullptr, 2);
    chooser.setFile(dataFile("switch.s4p"));
    // One past the last radio, then a negative port, then a row that does not exist. Each call
    // must leave the starting ports 0 and 1 alone.
    chooser.selectPort(0, 4);
    chooser.selectPort(1, -1);
    chooser.selectPort(2, 1);
    QCOMPARE(chooser.getPorts(), (std::vector<int>{0, 1}));
}

void TestTouchstoneImport::browseEvaluatesTheChosenFileTwice()
{
    TouchstoneImport chooser(nullptr, 0);
    QSignalSpy status(&chooser, &TouchstoneImport::statusChanged);
    QSignalSpy names(&chooser, &TouchstoneImport::filenameChanged);
    // The dialog runs inside click, which returns after it closes, so the answer has to be
    // prepared first.
    FileDialogAnswer answerer(dataFile("bandpass.s2p"));
    chooser.findChild<QPushButton *>("browse")->click();
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QString("Open measurement file"));
    QCOMPARE(chooser.getFilename(), dataFile("bandpass.s2p"));
    QVERIFY(chooser.getStatus());
    // The file is evaluated twice and its name announced twice, but the status turns true once.
    QCOMPARE(status.count(), 1);
    QCOMPARE(names.count(), 2);
}

void TestTouchstoneImport::browseCancelledReevaluatesTheField()
{
    TouchstoneImport chooser(nullptr, 0);
    chooser.setFile(dataFile("bandpass.s2p"));
    QSignalSpy names(&chooser, &TouchstoneImport::filenameChanged);
    MessageBoxWatcher watcher;
    // The click blocks while the dialog is open, so the watcher must already be armed to close it.
    watcher.arm();
    chooser.findChild<QPushButton *>("browse")->click();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records().at(0).title, QString("Open measurement file"));
    QCOMPARE(chooser.getFilename(), dataFile("bandpass.s2p"));
    // Cancelling leaves the text in the field and reads that file again, which gives one more name
    // signal and a status that is still true.
    QCOMPARE(names.count(), 1);
    QVERIFY(chooser.getStatus());
}

VNA_TEST_MAIN(TestTouchstoneImport)
#include "tst_touchstoneimport.moc"
