/*
 * Drives the calibration kit editor through its own widgets, found by object name, and checks what
 * ends up in a Calkit in memory or on disk. A test makes a local kit, openEditor() opens the
 * editor on it, and the helpers then work on the dialog kept there. Questions and error messages
 * are recorded by a watcher instead of stopping the run, and a file dialog is answered by an
 * object that must exist before the click that opens it. cleanup() requires an empty record, so a
 * test that expects a message box has to clear the watcher after checking it.
 */
#include "Calibration/calkitdialog.h"
#include "CustomWidgets/touchstoneimport.h"
#include "failingfilecalls.h"
#include "filedialoganswer.h"
#include "filesizelimit.h"
#include "folderfiles.h"
#include "messageboxwatcher.h"
#include "screenfitting.h"
#include "testmain.h"
#include "textfile.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <cerrno>

namespace {

// The tests read switch.s4p and short.s1p from here. missing.s1p has to stay absent, because the
// load test uses that name for a file that cannot be read.
const QString dataDir = TEST_DATA_DIR;

// Object names of the line edits. The ending matters too: defaultKitShowsItsValues() expects 50 in
// a field whose name ends with Z0 and 0 in the others.
const QStringList numberFields = {
    "open_Z0",  "open_delay", "open_loss",   "open_C0",    "open_C1",       "open_C2",
    "open_C3",  "short_Z0",   "short_delay", "short_loss", "short_L0",      "short_L1",
    "short_L2", "short_L3",   "load_Z0",     "through_Z0", "through_delay", "through_loss"};

// The kit's .calkit text: equal texts mean equal kits.
QString kitText(const Calkit &kit, const QString &path)
{
    // The file stays at path afterwards, and some tests go on to open or replace it.
    kit.toFile(path.toStdString());
    return readText(path);
}

}

class TestCalkitDialog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around each test function, and once per row for a test
    // with a _data() partner.
    void init();
    void cleanup();

    void defaultKitShowsItsValues();
    void formAsDesigned();
    void fitsOnTheScreen();
    void throughFileChoiceNeedsNoScrollingDown();
    void loadSwitchedToAMeasurementFile();
    void vanishedThroughFileKeepsOkUntilItsChoiceChanges();
    void onePortFileForTheThrough();
    void textThatIsNotANumberKeepsOkAndSaveDisabled_data();
    void textThatIsNotANumberKeepsOkAndSaveDisabled();
    void userDecimalSeparatorIsReadCorrectly();
    void okStoresTheEditedKitAndCloses();
    void cancelAndEscapeLeaveTheKit();
    void saveAddsTheExtensionToANameWithout_data();
    void saveAddsTheExtensionToANameWithout();
    void replacingAsksAboutTheKitFile();
    void saveThatFailsIsReported();
    void failedRenamesKeepTheEarlierKit_data();
    void failedRenamesKeepTheEarlierKit();
    void openShowsAKitAndOkStoresItUnchanged();
    void openFollowedByCancelLeavesTheKit();
    void openingDropsTheKitsCachedFiles();

private:
    CalkitDialog *openEditor(Calkit &kit);
    // T has to match the widget's class as well as its name, since findChild() checks both.
    template <typename T> T *widget(const QString &name) const;
    QPushButton *button(QDialogButtonBox::StandardButton which) const;
    bool okAndSaveEnabled() const;

    MessageBoxWatcher watcher;
    // Becomes null by itself when the dialog is destroyed, which lets tests wait for the closed
    // editor to go away.
    QPointer<CalkitDialog> dialog;
    // One folder serves the whole run, so files of earlier tests are still in it. Tests that check
    // a folder's complete listing make their own temporary folder instead.
    QTemporaryDir folder;
};

void TestCalkitDialog::init()
{
    watcher.clear();
    watcher.arm();
    // The editor under test is a dialog too, and it has to stay open while a test works on it.
    watcher.setClosesDialogs(false);
}

void TestCalkitDialog::cleanup()
{
    // A test may have closed the editor already. The pointer is then null, and deleting null does
    // nothing.
    delete dialog;
    // Undoes the German locale of userDecimalSeparatorIsReadCorrectly(), even when that test
    // stopped early at a failed check.
    QLocale::setDefault(QLocale::c());
    // Stays last, because a failing QCOMPARE returns at once and would skip the steps above.
    QCOMPARE(watcher.count(), 0);
}

// Returns the visible editor, or null if none was found at the start of a test, so callers wrap it
// in QVERIFY and stop before a helper dereferences the pointer.
CalkitDialog *TestCalkitDialog::openEditor(Calkit &kit)
{
    // The search below relies on edit() returning while the dialog is still open.
    kit.edit();
    for (auto w : QApplication::topLevelWidgets()) {
        // The visibility test passes over an editor that was closed but not yet destroyed.
        if (auto editor = qobject_cast<CalkitDialog *>(w); editor && editor->isVisible()) {
            dialog = editor;
        }
    }
    return dialog;
}

template <typename T> T *TestCalkitDialog::widget(const QString &name) const
{
    auto w = dialog->findChild<T *>(name);
    if (!w) {
        // The QVERIFY and QCOMPARE macros return without a value, so they cannot be used in a
        // function that returns one. qFatal() ends the run with the missing name instead.
        qFatal("No widget %s", qPrintable(name));
    }
    return w;
}

QPushButton *TestCalkitDialog::button(QDialogButtonBox::StandardButton which) const
{
    // Looks the button up by its standard role, so the result does not depend on its label or
    // position.
    return dialog->findChild<QDialogButtonBox *>("buttonBox")->button(which);
}

// Gives one answer for both buttons, and stops the run if they ever differ. Tests can therefore
// check the pair with one call.
bool TestCalkitDialog::okAndSaveEnabled() const
{
    const bool ok = button(QDialogButtonBox::Ok)->isEnabled();
    if (ok != button(QDialogButtonBox::Save)->isEnabled()) {
        qFatal("Ok and Save disagree");
    }
    return ok;
}

void TestCalkitDialog::defaultKitShowsItsValues()
{
    Calkit kit;
    QVERIFY(openEditor(kit));
    for (const auto &name : numberFields) {
        QCOMPARE(widget<QLineEdit>(name)->text(), QString(name.endsWith("Z0") ? "50" : "0"));
    }
    for (auto standard : {"open", "short", "load", "through"}) {
        QVERIFY(widget<QRadioButton>(QString(standard) + "_coefficients")->isChecked());
        QVERIFY(!widget<QRadioButton>(QString(standard) + "_measurement")->isChecked());
        // Page 0 of a standard's stack holds the coefficients and page 1 the measurement file.
        QCOMPARE(widget<QStackedWidget>(QString(standard) + "_stack")->currentIndex(), 0);
    }
    QVERIFY(okAndSaveEnabled());
}

void TestCalkitDialog::formAsDesigned()
{
    Calkit kit;
    QVERIFY(openEditor(kit));
    QCOMPARE(dialog->windowTitle(), QString("Calibration Kit Coefficients"));
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog->parent(), nullptr);
    QStringList titles;
    for (auto name : {"label_7", "label_8", "label_19", "label_20"}) {
        titles << widget<QLabel>(name)->text();
        QCOMPARE(widget<QLabel>(name)->font().pointSize(), 16);
    }
    QCOMPARE(titles, QStringList({"Open", "Short", "Load", "Through"}));
    QStringList buttons;
    for (auto b : dialog->findChild<QDialogButtonBox *>("buttonBox")->buttons()) {
        // The ampersand marks the keyboard shortcut and may be present or not, depending on the
        // platform.
        buttons << b->text().remove('&');
    }
    // Button order depends on the platform's style, so the texts are compared in sorted order.
    buttons.sort();
    QCOMPARE(buttons, QStringList({"Cancel", "OK", "Open", "Save"}));
    QStringList labels;
    for (auto label : dialog->findChildren<QLabel *>()) {
        labels << label->text();
    }
    // The list holds complete label texts, so markup, units and trailing spaces have to match
    // exactly.
    QVERIFY(labels.contains("C0 [10<sup>-15</sup>F]:"));
    QVERIFY(labels.contains("C3 [10<sup>-45</sup>F/Hz<sup>3</sup>]:"));
    QVERIFY(labels.contains("Offset loss [GΩ/s]: "));
    QVERIFY(labels.contains("Z0 [Ω]:"));
    // The through takes two ports of its file, the others one.
    widget<TouchstoneImport>("through_touchstone")->setFile(dataDir + "/switch.s4p");
    // The count is of ports chosen, not ports in the file: switch.s4p has four, and the through
    // still uses two.
    QCOMPARE(widget<TouchstoneImport>("through_touchstone")->getPorts().size(), size_t(2));
    QCOMPARE(widget<TouchstoneImport>("open_touchstone")->getPorts().size(), size_t(1));
}

// The test platform's screen is narrower than the four standards side by side, as a small
// laptop's is: the standards scroll, the buttons stay in view.
void TestCalkitDialog::fitsOnTheScreen()
{
    Calkit kit;
    QVERIFY(openEditor(kit));
    // offTheScreen() returns a description that is empty when nothing sticks out, so the same call
    // serves as check and as failure message.
    QVERIFY2(offTheScreen(*dialog).isEmpty(), qPrintable(offTheScreen(*dialog)));
    const auto buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
    // The button box's corner is mapped into the dialog's coordinates first, since its own
    // position is relative to its parent.
    QVERIFY(dialog->rect().contains(QRect(buttons->mapTo(dialog, QPoint()), buttons->size())));
    auto through = widget<QLineEdit>("through_loss");
    auto area = dialog->findChild<QScrollArea *>();
    QVERIFY(area);
    // through_loss belongs to the last of the four standards, the one farthest from the start of
    // the scroll area.
    QVERIFY(scrolledIntoView(*area, *through));
    // Scrolling sideways is enough: no scroll bar across the standards.
    QCOMPARE(area->verticalScrollBar()->maximum(), 0);
}

// The through's file chooser has a second port row that the coefficients do not: the window
// grows to show it rather than scroll down, which would shift the standards sideways.
void TestCalkitDialog::throughFileChoiceNeedsNoScrollingDown()
{
    Calkit kit;
    QVERIFY(openEditor(kit));
    // Sizes are settled only once the window is really shown, so the click has to wait for that.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto area = dialog->findChild<QScrollArea *>();
    QVERIFY(area);
    widget<QRadioButton>("through_measurement")->click();
    // The page shown for the first time lays itself out in posted events.
    QCoreApplication::processEvents();
    // The window may need several rounds of events to grow, hence the retrying check. The viewport
    // must reach the minimum height of its content, otherwise a vertical scroll bar would be
    // needed.
    QTRY_VERIFY2(area->viewport()->height() >= area->widget()->minimumSizeHint().height(),
                 qPrintable(QString("%1 < %2")
                                .arg(area->viewport()->height())
                                .arg(area->widget()->minimumSizeHint().height())));
    QVERIFY(!area->verticalScrollBar()->isVisible());
    QVERIFY2(offTheScreen(*dialog).isEmpty(), qPrintable(offTheScreen(*dialog)));
}

void TestCalkitDialog::loadSwitchedToAMeasurementFile()
{
    Calkit kit;
    QVERIFY(openEditor(kit));
    // Choosing the file page without a file makes the form invalid. A readable file makes it valid
    // and an unreadable one invalid again.
    widget<QRadioButton>("load_measurement")->click();
    QCOMPARE(widget<QStackedWidget>("load_stack")->currentIndex(), 1);
    QVERIFY(!okAndSaveEnabled());
    widget<TouchstoneImport>("load_touchstone")->setFile(dataDir + "/short.s1p");
    QVERIFY(okAndSaveEnabled());
    widget<TouchstoneImport>("load_touchstone")->setFile(dataDir + "/missing.s1p");
    QVERIFY(!okAndSaveEnabled());
    // The unreadable file is still entered, but it no longer counts once the coefficients are in
    // use.
    widget<QRadioButton>("load_coefficients")->click();
    QCOMPARE(widget<QStackedWidget>("load_stack")->currentIndex(), 0);
    QVERIFY(okAndSaveEnabled());
}

// A kit whose file has disappeared can still be opened and confirmed, for instance to change
// another standard. The file is held against it only after the user switches away from the file
// choice and back.
void TestCalkitDialog::vanishedThroughFileKeepsOkUntilItsChoiceChanges()
{
    Calkit kit;
    kit.through_measurements = true;
    // Nothing creates gone.s2p in the folder, so the import has no valid status from the start.
    kit.through_file = (folder.path() + "/gone.s2p").toStdString();
    QVERIFY(openEditor(kit));
    QVERIFY(!widget<TouchstoneImport>("through_touchstone")->getStatus());
    QCOMPARE(widget<QStackedWidget>("through_stack")->currentIndex(), 1);
    QVERIFY(okAndSaveEnabled());
    widget<QRadioButton>("through_coefficients")->click();
    QVERIFY(okAndSaveEnabled());
    // The same choice as at opening, but now made by the user, so the unreadable file disables
    // both buttons.
    widget<QRadioButton>("through_measurement")->click();
    QVERIFY(!okAndSaveEnabled());
}

void TestCalkitDialog::onePortFileForTheThrough()
{
    Calkit kit;
    QVERIFY(openEditor(kit));
    widget<QRadioButton>("through_measurement")->click();
    // The file itself is readable, as the load test shows. It is refused here because the through
    // needs two ports and this file has one.
    widget<TouchstoneImport>("through_touchstone")->setFile(dataDir + "/short.s1p");
    QVERIFY(!okAndSaveEnabled());
    QStringList texts;
    for (auto label : widget<TouchstoneImport>("through_touchstone")->findChildren<QLabel *>()) {
        texts << label->text();
    }
    QVERIFY(texts.contains("Not enough ports in file"));
}

void TestCalkitDialog::textThatIsNotANumberKeepsOkAndSaveDisabled_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty Z0") << "open_Z0"
                              << "";
    QTest::newRow("empty coefficient") << "short_L2"
                                       << "";
    QTest::newRow("letters") << "through_delay"
                             << "abc";
    // The same text is valid under a German locale, as userDecimalSeparatorIsReadCorrectly()
    // shows.
    QTest::newRow("decimal comma in the C locale") << "open_C0"
                                                   << "1,5";
    // Qt's text to number conversion accepts "nan" and "inf", so a successful conversion alone
    // does not make a value usable.
    QTest::newRow("not a number") << "open_loss"
                                  << "nan";
    QTest::newRow("infinite") << "short_loss"
                              << "inf";
    // Zero is the default of the delays, losses and coefficients, but an impedance has to be
    // greater than zero.
    QTest::newRow("zero Z0") << "through_Z0"
                             << "0";
    QTest::newRow("negative Z0") << "short_Z0"
                                 << "-50";
    QTest::newRow("zero load") << "load_Z0"
                               << "0";
}

void TestCalkitDialog::textThatIsNotANumberKeepsOkAndSaveDisabled()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    Calkit kit;
    QVERIFY(openEditor(kit));
    auto edit = widget<QLineEdit>(field);
    // Kept so that a valid text can be put back, whatever the field's default is.
    const QString before = edit->text();
    edit->setText(text);
    QVERIFY(!okAndSaveEnabled());
    QVERIFY(!edit->styleSheet().isEmpty());
    QVERIFY(!edit->toolTip().isEmpty());
    // Another field is not marked.
    QVERIFY(widget<QLineEdit>(field == "open_C1" ? "open_C2" : "open_C1")->styleSheet().isEmpty());
    // Any valid text must clear the mark. A field that showed 50 gets 50 back, while one that
    // showed 0 gets 0.5, so a nonzero fraction is accepted there too.
    edit->setText(before == "0" ? "0.5" : before);
    QVERIFY(okAndSaveEnabled());
    QVERIFY(edit->styleSheet().isEmpty());
}

void TestCalkitDialog::userDecimalSeparatorIsReadCorrectly()
{
    // Set before the editor is opened, so that the form is built and read under the same locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Calkit kit;
    QVERIFY(openEditor(kit));
    widget<QLineEdit>("open_C0")->setText("1,5");
    // A dot also counts as the decimal separator here: the text must give 2.25 and not 225, which
    // is what dropping the dot as a German thousands separator would give.
    widget<QLineEdit>("short_delay")->setText("2.25");
    QVERIFY(okAndSaveEnabled());
    QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(kit.open_C0, 1.5);
    QCOMPARE(kit.short_delay, 2.25);
}

void TestCalkitDialog::okStoresTheEditedKitAndCloses()
{
    Calkit kit;
    QVERIFY(openEditor(kit));
    widget<QLineEdit>("open_C0")->setText("12.5");
    widget<QLineEdit>("short_L3")->setText("-0.75");
    widget<QLineEdit>("load_Z0")->setText("51");
    widget<QLineEdit>("through_delay")->setText("40");
    // The file can be set only for a standard whose measurement is chosen to matter, so the choice
    // comes first. The open standard is left alone to show that its flag stays false.
    widget<QRadioButton>("short_measurement")->click();
    widget<TouchstoneImport>("short_touchstone")->setFile(dataDir + "/short.s1p");
    QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(kit.open_C0, 12.5);
    QCOMPARE(kit.short_L3, -0.75);
    QCOMPARE(kit.load_Z0, 51.0);
    QCOMPARE(kit.through_delay, 40.0);
    QVERIFY(kit.short_measurements);
    QVERIFY(!kit.open_measurements);
    QCOMPARE(QString::fromStdString(kit.short_file), dataDir + "/short.s1p");
    // Port indices in the kit count from 0, so 0 is the first port of the file.
    QCOMPARE(kit.short_Sparam, 0);
    // The dialog need not be destroyed within the click itself. The retrying check keeps handling
    // events until the pointer turns null.
    QTRY_VERIFY(!dialog);
}

void TestCalkitDialog::cancelAndEscapeLeaveTheKit()
{
    Calkit kit;
    // Differs from the default of 0, so a kit reset to its defaults would be noticed as well as
    // one that took over the 7.
    kit.open_C1 = 3;
    const QString before = kitText(kit, folder.filePath("before.calkit"));
    // Both ways out use the same kit, so a change leaking from the first round would also show in
    // the second.
    for (bool escape : {false, true}) {
        QVERIFY(openEditor(kit));
        widget<QLineEdit>("open_C1")->setText("7");
        widget<QRadioButton>("load_measurement")->click();
        if (escape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(button(QDialogButtonBox::Cancel), Qt::LeftButton);
        }
        // The first editor has to be gone before the next round opens another one.
        QTRY_VERIFY(!dialog);
        QCOMPARE(kitText(kit, folder.filePath("after.calkit")), before);
    }
}

// A full disk stands in for every failed write.
void TestCalkitDialog::saveThatFailsIsReported()
{
    Calkit kit;
    QVERIFY(openEditor(kit));
    const QString path = folder.filePath("full.calkit");
    {
        FileDialogAnswer save(path);
        // Far less than a kit's text needs. The limit ends with this block, before the checks
        // below and before other tests write files.
        FileSizeLimit limit(16);
        QTest::mouseClick(button(QDialogButtonBox::Save), Qt::LeftButton);
        QVERIFY(save.answered());
    }
    // A failed save must not leave a partial kit under the chosen name.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Unable to save calibration kit"));
    QCOMPARE(watcher.records()[0].text,
             "The calibration kit could not be written to " + path + ".");
    watcher.clear();
    // The editor stays open after the failure, so the edits are not lost and can be saved
    // elsewhere.
    QVERIFY(dialog->isVisible());
}

// One failed rename leaves the earlier kit under its name; a kit that cannot go back is kept
// aside, and the message says where.
void TestCalkitDialog::failedRenamesKeepTheEarlierKit_data()
{
    QTest::addColumn<bool>("hardLinks");
    // Renames are counted from 1 within one save. With hard links the first rename moves the new
    // kit into place. Without them the first puts the earlier kit aside, the second moves the new
    // one into place, and the third brings the earlier one back if the second failed.
    QTest::addColumn<QList<int>>("failingRenames");
    // Expected folder content as "name: content", with XXXXXX in place of the varying part of a
    // name.
    QTest::addColumn<QStringList>("left");
    QTest::newRow("move into place fails")
        << true << QList<int>{1} << QStringList{"mykit.calkit: earlier"};
    QTest::newRow("no links: move into place fails")
        << false << QList<int>{2} << QStringList{"mykit.calkit: earlier"};
    // Rename 1 succeeds, so the earlier kit is already aside. With 2 and 3 failing it stays there,
    // and nothing is left under mykit.calkit.
    QTest::newRow("no links: move into place and back fail")
        << false << QList<int>{2, 3} << QStringList{"mykit.calkit.XXXXXX.old: earlier"};
}

void TestCalkitDialog::failedRenamesKeepTheEarlierKit()
{
    QFETCH(bool, hardLinks);
    QFETCH(QList<int>, failingRenames);
    QFETCH(QStringList, left);
    // A folder of its own, because the complete listing is compared below.
    QTemporaryDir place;
    const QString path = place.filePath("mykit.calkit");
    Calkit earlier;
    earlier.open_delay = 12;
    const QString earlierText = kitText(earlier, path);
    Calkit kit;
    QVERIFY(openEditor(kit));
    // Answers the question whether to replace the earlier kit. Without that consent the save would
    // not get as far as the renames.
    watcher.setAnswer(QMessageBox::Yes);
    {
        // The simulated failures end with this block, so the folder is inspected with working file
        // calls.
        FailingFileCalls calls(place.path());
        if (!hardLinks) {
            calls.failLinks(EPERM);
        }
        for (const int call : failingRenames) {
            calls.failRename(call, EIO);
        }
        FileDialogAnswer save(path);
        QTest::mouseClick(button(QDialogButtonBox::Save), Qt::LeftButton);
        QVERIFY(save.answered());
    }
    // Content is reduced to "earlier" or "other", so a leftover temporary file or a damaged kit
    // would show up in the list.
    QCOMPARE(FolderFiles::described(place.path(),
                                    [&earlierText](const QByteArray &bytes) {
                                        return bytes == earlierText.toUtf8() ? "earlier" : "other";
                                    }),
             left);
    QString text = "The calibration kit could not be written to " + path + ".";
    // Adds nothing in the first two rows, where the earlier kit is back under its name, and one
    // sentence in the last.
    for (const QString &kept : FolderFiles::keptAside(place.path())) {
        text += " The earlier " + path + " is kept as " + kept + ".";
    }
    // Record 0 is the question about replacing the file, record 1 the report of the failure.
    QCOMPARE(watcher.count(), 2);
    QCOMPARE(watcher.records()[1].title, QString("Unable to save calibration kit"));
    QCOMPARE(watcher.records()[1].text, text);
    watcher.clear();
}

void TestCalkitDialog::saveAddsTheExtensionToANameWithout_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "mykit"
                                  << "mykit.calkit";
    QTest::newRow("kit extension") << "mykit.calkit"
                                   << "mykit.calkit";
    // A name that already has an extension is kept as it is, even if it is not the kit's own.
    QTest::newRow("another extension") << "mykit.txt"
                                       << "mykit.txt";
    // The dot belongs to the folder, so the file name still counts as having no extension.
    QTest::newRow("dot in a folder name") << "run.2/mykit"
                                          << "run.2/mykit.calkit";
}

void TestCalkitDialog::saveAddsTheExtensionToANameWithout()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QTemporaryDir place;
    // Made for every row, although one uses it. The listing below covers files only, so the folder
    // does not disturb the other rows.
    QVERIFY(QDir(place.path()).mkdir("run.2"));
    Calkit kit;
    QVERIFY(openEditor(kit));
    widget<QLineEdit>("open_delay")->setText("30");
    widget<QLineEdit>("open_C2")->setText("1e-3");
    widget<QRadioButton>("through_measurement")->click();
    widget<TouchstoneImport>("through_touchstone")->setFile(dataDir + "/switch.s4p");
    // The first argument is the position in the through and the second the port in the file, both
    // counted from 0. The file's fourth and second ports are chosen, which the saved kit holds as
    // 3 and 1.
    widget<TouchstoneImport>("through_touchstone")->selectPort(0, 3);
    widget<TouchstoneImport>("through_touchstone")->selectPort(1, 1);
    {
        FileDialogAnswer save(place.filePath(chosen));
        QTest::mouseClick(button(QDialogButtonBox::Save), Qt::LeftButton);
        QVERIFY(save.answered());
        QCOMPARE(save.title(), QString("Save calibration kit coefficients"));
    }
    const QString path = place.filePath(written);
    const QFileInfo writtenFile(path);
    // Exactly one file may exist: neither a second one under the name without extension nor a
    // temporary one.
    QCOMPARE(QDir(writtenFile.path()).entryList(QDir::Files), QStringList{writtenFile.fileName()});
    const auto saved = Calkit::fromFile(path.toStdString());
    QCOMPARE(saved.open_delay, 30.0);
    QCOMPARE(saved.open_C2, 1e-3);
    QVERIFY(saved.through_measurements);
    QCOMPARE(saved.through_Sparam1, 3);
    QCOMPARE(saved.through_Sparam2, 1);
    // The edited kit changes only with Ok.
    QCOMPARE(kit.open_delay, 0.0);
    QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
    // Ok must store the same state that Save wrote, so both texts agree down to the port numbers.
    QCOMPARE(kitText(kit, folder.filePath("ok.calkit")), readText(path));
}

// "mykit" is saved as mykit.calkit, so an earlier kit of that name is not replaced unasked.
void TestCalkitDialog::replacingAsksAboutTheKitFile()
{
    const QString path = folder.filePath("mykit.calkit");
    Calkit earlier;
    earlier.open_delay = 12;
    earlier.toFile(path.toStdString());
    Calkit kit;
    QVERIFY(openEditor(kit));
    widget<QLineEdit>("open_delay")->setText("30");
    // Set before the click, because the question appears while the click is being handled.
    watcher.setAnswer(QMessageBox::Yes);
    {
        // The file dialog returns the bare name, for which no file exists, so the question has to
        // come from the check on the completed name.
        FileDialogAnswer save(folder.filePath("mykit"));
        QTest::mouseClick(button(QDialogButtonBox::Save), Qt::LeftButton);
        QVERIFY(save.answered());
    }
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Save calibration kit coefficients"));
    QCOMPARE(watcher.records()[0].text,
             QString("mykit.calkit already exists.\nDo you want to replace it?"));
    QCOMPARE(Calkit::fromFile(path.toStdString()).open_delay, 30.0);
    watcher.clear();
}

void TestCalkitDialog::openShowsAKitAndOkStoresItUnchanged()
{
    Calkit stored;
    stored.open_Z0 = 45;
    stored.open_C3 = 2.5;
    stored.short_L1 = 300;
    stored.through_loss = 1.25;
    stored.through_measurements = true;
    stored.through_file = (dataDir + "/switch.s4p").toStdString();
    // Ports 2 and 0 are out of order on purpose of the check: swapped or sorted indices would not
    // pass.
    stored.through_Sparam1 = 2;
    stored.through_Sparam2 = 0;
    const QString path = folder.filePath("stored.calkit");
    const QString text = kitText(stored, path);

    Calkit kit;
    QVERIFY(openEditor(kit));
    {
        FileDialogAnswer open(path);
        QTest::mouseClick(button(QDialogButtonBox::Open), Qt::LeftButton);
        QVERIFY(open.answered());
        QCOMPARE(open.title(), QString("Open calibration kit coefficients"));
    }
    QCOMPARE(widget<QLineEdit>("open_Z0")->text(), QString("45"));
    QCOMPARE(widget<QLineEdit>("open_C3")->text(), QString("2.5"));
    QVERIFY(widget<QRadioButton>("through_measurement")->isChecked());
    auto through = widget<TouchstoneImport>("through_touchstone");
    QCOMPARE(through->getPorts(), std::vector<int>({2, 0}));
    // Button names count ports from 1, so index 2 at the first position is port1_3 and index 0 at
    // the second is port2_1.
    QCOMPARE(through->findChild<QRadioButton *>("port1_3")->isChecked(), true);
    QCOMPARE(through->findChild<QRadioButton *>("port2_1")->isChecked(), true);
    // Opening a file fills the form only. The edited kit still has its default until Ok.
    QCOMPARE(kit.open_Z0, 50.0);
    QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
    // Equal texts show that values pass through the form and back without loss, including fields
    // not checked one by one above.
    QCOMPARE(kitText(kit, folder.filePath("result.calkit")), text);
}

void TestCalkitDialog::openFollowedByCancelLeavesTheKit()
{
    Calkit stored;
    stored.load_Z0 = 75;
    const QString path = folder.filePath("other.calkit");
    stored.toFile(path.toStdString());
    Calkit kit;
    QVERIFY(openEditor(kit));
    {
        FileDialogAnswer open(path);
        QTest::mouseClick(button(QDialogButtonBox::Open), Qt::LeftButton);
    }
    QCOMPARE(widget<QLineEdit>("load_Z0")->text(), QString("75"));
    QTest::mouseClick(button(QDialogButtonBox::Cancel), Qt::LeftButton);
    // The form showed 75 from the opened file, while the kit keeps its default of 50.
    QCOMPARE(kit.load_Z0, 50.0);
}

void TestCalkitDialog::openingDropsTheKitsCachedFiles()
{
    const QString path = folder.filePath("load.s1p");
    // Two points at 1 and 2 MHz carry the same value, so the lookup at 1.5 MHz between them gives
    // that value too.
    writeText(path, "# HZ S RI R 50\n1000000 0.1 0\n2000000 0.1 0\n");
    Calkit kit;
    kit.load_measurements = true;
    kit.load_file = path.toStdString();
    QCOMPARE(kit.toReflection(1.5e6).Load, std::complex<double>(0.1, 0));
    writeText(path, "# HZ S RI R 50\n1000000 0.2 0\n2000000 0.2 0\n");
    // The file now says 0.2, but the kit still answers from what it read before. This proves that
    // there is a cache to drop.
    QCOMPARE(kit.toReflection(1.5e6).Load, std::complex<double>(0.1, 0));
    QVERIFY(openEditor(kit));
    QTest::mouseClick(button(QDialogButtonBox::Cancel), Qt::LeftButton);
    // Cancel leaves the kit's settings alone, yet the file is read again after the editor was
    // opened, so the new 0.2 appears.
    QCOMPARE(kit.toReflection(1.5e6).Load, std::complex<double>(0.2, 0));
}

// The class with Q_OBJECT is declared in a source file rather than a header, so the moc output has
// to be included after it.
VNA_TEST_MAIN(TestCalkitDialog)
#include "tst_calkitdialog.moc"
