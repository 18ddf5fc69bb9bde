/*
 * Checks the watcher with real Qt dialogs. The static box functions and exec() block until the
 * watcher closes the window, so a broken watcher shows as a hang rather than a failed comparison.
 * Each test has its own watcher, whose destructor removes the filter again.
 */
#include "messageboxwatcher.h"
#include "testmain.h"

#include <QInputDialog>

class TestMessageBoxWatcher : public QObject
{
    Q_OBJECT
private slots:
    void recordsAndClosesMessageBoxes();
    void pressesTheChosenAnswer();
    void closesPlainModalDialogs();
    void leavesDialogsOpenWhenAsked();
    void leavesBoxesAloneWhenDisarmed();
};

void TestMessageBoxWatcher::recordsAndClosesMessageBoxes()
{
    MessageBoxWatcher watcher;
    watcher.arm();
    QMessageBox::warning(nullptr, "Error opening device", "Unable to open device");
    QMessageBox::information(nullptr, "Second", "Another text");
    QCOMPARE(watcher.count(), 2);
    QCOMPARE(watcher.records()[0].title, QString("Error opening device"));
    QCOMPARE(watcher.records()[0].text, QString("Unable to open device"));
    QCOMPARE(watcher.records()[1].title, QString("Second"));
}

void TestMessageBoxWatcher::pressesTheChosenAnswer()
{
    MessageBoxWatcher watcher;
    watcher.arm();
    watcher.setAnswer(QMessageBox::Yes);
    // Returns only after the queued click, so the result shows which button was really pressed.
    auto pressed =
        QMessageBox::question(nullptr, "Q", "Continue?", QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(pressed, QMessageBox::Yes);
    watcher.setAnswer(QMessageBox::No);
    pressed = QMessageBox::question(nullptr, "Q", "Continue?", QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(pressed, QMessageBox::No);
}

void TestMessageBoxWatcher::closesPlainModalDialogs()
{
    MessageBoxWatcher watcher;
    watcher.arm();
    QDialog dialog;
    dialog.setWindowTitle("Modal");
    // exec() makes the dialog modal while it runs, which is what qualifies it for closing.
    // Rejected is the preset result.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    watcher.setDialogResult(QDialog::Accepted);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(watcher.count(), 2);
    QCOMPARE(watcher.records()[0].title, QString("Modal"));
}

void TestMessageBoxWatcher::leavesDialogsOpenWhenAsked()
{
    MessageBoxWatcher watcher;
    watcher.arm();
    watcher.setClosesDialogs(false);
    QDialog dialog;
    // Without this the watcher would pass over the dialog anyway, and the test would prove nothing
    // about setClosesDialogs().
    dialog.setModal(true);
    dialog.show();
    // The box runs an event loop of its own, in which a closing wrongly queued for the dialog
    // would take effect.
    QMessageBox::warning(nullptr, "Still closed", "text");
    QVERIFY(dialog.isVisible());
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Still closed"));
}

void TestMessageBoxWatcher::leavesBoxesAloneWhenDisarmed()
{
    MessageBoxWatcher watcher;
    watcher.arm();
    watcher.disarm();
    QMessageBox box(QMessageBox::Information, "Left open", "text");
    box.show();
    // Gives a wrongly queued closing the chance to run before the box is checked.
    QCoreApplication::processEvents();
    QVERIFY(box.isVisible());
    QCOMPARE(watcher.count(), 0);
}

VNA_TEST_MAIN(TestMessageBoxWatcher)
#include "tst_messageboxwatcher.moc"
