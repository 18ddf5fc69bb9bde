/*
 * Operates PreferencesDialog through its controls and checks what reaches the Preferences object
 * it was given. Values flow from the object into the controls when the dialog is built, and back
 * only on Ok; a confirmed restore of the defaults changes both at once. The tests share one
 * Preferences member, which init() resets, and find the controls by object name through
 * DialogControls. Modal boxes are answered by a MessageBoxWatcher that has to be armed before the
 * call that opens them.
 */
#include "CustomWidgets/siunitedit.h"
#include "messageboxwatcher.h"
#include "preferences.h"
#include "preferencesdialog.h"
#include "testmain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

// Finds the dialog's controls by their object names, as a user finds them by their labels.
class DialogControls
{
public:
    // Keeps only a reference, so the dialog must outlive this object; the tests declare the dialog
    // first.
    explicit DialogControls(QDialog &dialog) : dialog(dialog) {}
    template <class T> T *get(const char *name) const
    {
        auto widget = dialog.findChild<T *>(name);
        if (!widget) {
            // qFatal ends the whole program, so callers can use the result without a null check,
            // and a renamed control is reported by name.
            qFatal("no control %s", name);
        }
        return widget;
    }
    QCheckBox *autoconnect() const { return get<QCheckBox>("StartupAutoconnect"); }
    QRadioButton *lastUsed() const { return get<QRadioButton>("StartupSweepLastUsed"); }
    QRadioButton *defaults() const { return get<QRadioButton>("StartupSweepDefault"); }
    SIUnitEdit *start() const { return get<SIUnitEdit>("StartupSweepStart"); }
    SIUnitEdit *stop() const { return get<SIUnitEdit>("StartupSweepStop"); }
    SIUnitEdit *bandwidth() const { return get<SIUnitEdit>("StartupSweepBandwidth"); }
    QDoubleSpinBox *level() const { return get<QDoubleSpinBox>("StartupSweepLevel"); }
    QSpinBox *points() const { return get<QSpinBox>("StartupSweepPoints"); }
    QCheckBox *exciteBoth() const { return get<QCheckBox>("AcquisitionAlwaysExciteBoth"); }
    QCheckBox *suppressPeaks() const { return get<QCheckBox>("AcquisitionSuppressPeaks"); }
    QPushButton *button(QDialogButtonBox::StandardButton which) const
    {
        // The box itself must exist, but the button may not: the result is null when the box lacks
        // that standard button. One test relies on this to show that there is no Cancel.
        return get<QDialogButtonBox>("buttonBox")->button(which);
    }
    // The five controls that are usable only while the "default sweep" choice is selected.
    QList<QWidget *> sweepFields() const
    {
        return {start(), stop(), bandwidth(), level(), points()};
    }

private:
    QDialog &dialog;
};

class TestPreferencesDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void showsThePreferences();
    void okCopiesEveryControl();
    void closingWithoutOkCopiesNothing();
    void levelIsClampedToTheSpinBox();
    void lastUsedDisablesButKeepsTheSweepFields();
    void restoreDefaultsConfirmed();
    void restoreDefaultsDeclined();
    void treeChoosesThePage();
    void editRunsTheDialogModally();
    void okDoesNotWriteTheSettingsStore();

private:
    // One object for all tests, as Qt Test runs them on a single instance; without the reset in
    // init(), changes would carry over.
    Preferences pref;
};

void TestPreferencesDialog::initTestCase()
{
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
}

void TestPreferencesDialog::init()
{
    QSettings().clear();
    pref.setDefault();
}

void TestPreferencesDialog::showsThePreferences()
{
    // Set before the dialog is built, since the controls are filled during construction. Most
    // values differ from the defaults, so a control left at its initial state is noticed.
    pref.Startup.ConnectToFirstDevice = false;
    pref.Startup.DefaultSweep.start = 2e6;
    pref.Startup.DefaultSweep.stop = 3e9;
    pref.Startup.DefaultSweep.bandwidth = 100;
    pref.Startup.DefaultSweep.points = 201;
    pref.Startup.DefaultSweep.excitation = -20.5;
    pref.Acquisition.suppressPeaks = false;
    PreferencesDialog dialog(&pref);
    DialogControls c(dialog);
    QCOMPARE(dialog.windowTitle(), QString("Preferences"));
    QCOMPARE(c.autoconnect()->isChecked(), false);
    QVERIFY(c.defaults()->isChecked());
    QVERIFY(!c.lastUsed()->isChecked());
    QCOMPARE(c.start()->value(), 2e6);
    QCOMPARE(c.stop()->value(), 3e9);
    QCOMPARE(c.bandwidth()->value(), 100.0);
    QCOMPARE(c.points()->value(), 201);
    QCOMPARE(c.level()->value(), -20.5);
    QCOMPARE(c.exciteBoth()->isChecked(), true);
    QCOMPARE(c.suppressPeaks()->isChecked(), false);
    for (auto field : c.sweepFields()) {
        QVERIFY(field->isEnabled());
    }
    // The dialog offers no Cancel; leaving without Ok is done with Escape or by closing it.
    QVERIFY(!c.button(QDialogButtonBox::Cancel));
}

void TestPreferencesDialog::okCopiesEveryControl()
{
    PreferencesDialog dialog(&pref);
    DialogControls c(dialog);
    // Shown so that the later check for an invisible dialog proves that Ok closed it.
    dialog.show();
    c.autoconnect()->setChecked(false);
    c.start()->setValue(5e6);
    c.stop()->setValue(2.4e9);
    c.bandwidth()->setValue(10e3);
    c.points()->setValue(1001);
    // QDoubleSpinBox rounds to its number of decimals, so getting -15.25 back unchanged needs at
    // least two.
    c.level()->setValue(-15.25);
    c.exciteBoth()->setChecked(false);
    c.suppressPeaks()->setChecked(false);
    // Clicked after the sweep values are entered, because this choice disables their fields. Ok
    // must copy them all the same.
    c.lastUsed()->click();
    c.button(QDialogButtonBox::Ok)->click();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(pref.Startup.ConnectToFirstDevice, false);
    QCOMPARE(pref.Startup.RememberSweepSettings, true);
    QCOMPARE(pref.Startup.DefaultSweep.start, 5e6);
    QCOMPARE(pref.Startup.DefaultSweep.stop, 2.4e9);
    QCOMPARE(pref.Startup.DefaultSweep.bandwidth, 10e3);
    QCOMPARE(pref.Startup.DefaultSweep.points, 1001);
    QCOMPARE(pref.Startup.DefaultSweep.excitation, -15.25);
    QCOMPARE(pref.Acquisition.alwaysExciteBothPorts, false);
    QCOMPARE(pref.Acquisition.suppressPeaks, false);
}

void TestPreferencesDialog::closingWithoutOkCopiesNothing()
{
    PreferencesDialog dialog(&pref);
    DialogControls c(dialog);
    dialog.show();
    c.points()->setValue(11);
    c.autoconnect()->setChecked(false);
    // QDialog turns Escape into reject(), which must leave the preferences at 501 points although
    // the control already says 11.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(pref.Startup.DefaultSweep.points, 501);
    QCOMPARE(pref.Startup.ConnectToFirstDevice, true);
}

void TestPreferencesDialog::levelIsClampedToTheSpinBox()
{
    // Below the spin box's minimum of -42. The box clamps the value while it is being filled, and
    // Ok copies the clamped value back, so opening and confirming alone turns -50 into -42.
    pref.Startup.DefaultSweep.excitation = -50;
    PreferencesDialog dialog(&pref);
    DialogControls c(dialog);
    QCOMPARE(c.level()->value(), -42.0);
    c.button(QDialogButtonBox::Ok)->click();
    QCOMPARE(pref.Startup.DefaultSweep.excitation, -42.0);
}

void TestPreferencesDialog::lastUsedDisablesButKeepsTheSweepFields()
{
    pref.Startup.RememberSweepSettings = true;
    pref.Startup.DefaultSweep.start = 7e6;
    pref.Startup.DefaultSweep.points = 301;
    PreferencesDialog dialog(&pref);
    DialogControls c(dialog);
    QVERIFY(c.lastUsed()->isChecked());
    for (auto field : c.sweepFields()) {
        // The fields must be disabled from the start, not only after a click on the radio button.
        QVERIFY(!field->isEnabled());
    }
    c.defaults()->click();
    for (auto field : c.sweepFields()) {
        QVERIFY(field->isEnabled());
    }
    // Edited while the fields are enabled, then disabled again: Ok has to copy 401 and also the
    // start value of 7e6, which was never touched.
    c.points()->setValue(401);
    c.lastUsed()->click();
    QVERIFY(!c.points()->isEnabled());
    c.button(QDialogButtonBox::Ok)->click();
    QCOMPARE(pref.Startup.RememberSweepSettings, true);
    QCOMPARE(pref.Startup.DefaultSweep.start, 7e6);
    QCOMPARE(pref.Startup.DefaultSweep.points, 401);
}

void TestPreferencesDialog::restoreDefaultsConfirmed()
{
    pref.Startup.DefaultSweep.points = 11;
    // With this set the sweep fields start out disabled, so the restore has to enable them again
    // as well as change their values.
    pref.Startup.RememberSweepSettings = true;
    pref.Acquisition.suppressPeaks = false;
    PreferencesDialog dialog(&pref);
    DialogControls c(dialog);
    dialog.show();
    MessageBoxWatcher watcher;
    // The confirmation box is modal and the click below returns only once it is closed, so watcher
    // and answer must be in place beforehand.
    watcher.arm();
    watcher.setAnswer(QMessageBox::Yes);
    c.button(QDialogButtonBox::RestoreDefaults)->click();

    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Restore defaults?"));
    QCOMPARE(watcher.records()[0].text,
             QString("Do you really want to set all preferences to their default values?"));
    // Restoring the defaults refreshes the controls but does not close the dialog.
    QVERIFY(dialog.isVisible());
    QCOMPARE(c.points()->value(), 501);
    QVERIFY(c.defaults()->isChecked());
    QVERIFY(c.points()->isEnabled());
    QCOMPARE(c.suppressPeaks()->isChecked(), true);

    // Reset at once: leaving without Ok keeps the defaults.
    dialog.reject();
    // The 11 points set at the start are gone although the dialog was rejected; unlike ordinary
    // edits, a confirmed restore does not wait for Ok.
    QCOMPARE(pref.Startup.DefaultSweep.points, 501);
    QCOMPARE(pref.Startup.RememberSweepSettings, false);
    QCOMPARE(pref.Acquisition.suppressPeaks, true);
}

void TestPreferencesDialog::restoreDefaultsDeclined()
{
    pref.Startup.DefaultSweep.points = 11;
    PreferencesDialog dialog(&pref);
    DialogControls c(dialog);
    // Gives the control and the preferences different values, 12 and 11, so that both can be seen
    // to survive the refusal: the edit stays pending and the object is untouched.
    c.points()->setValue(12);
    MessageBoxWatcher watcher;
    watcher.arm();
    watcher.setAnswer(QMessageBox::No);
    c.button(QDialogButtonBox::RestoreDefaults)->click();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(pref.Startup.DefaultSweep.points, 11);
    QCOMPARE(c.points()->value(), 12);
}

void TestPreferencesDialog::treeChoosesThePage()
{
    PreferencesDialog dialog(&pref);
    DialogControls c(dialog);
    auto tree = c.get<QTreeWidget>("treeWidget");
    auto pages = c.get<QStackedWidget>("pageWidget");
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(pages->currentWidget()->objectName(), QString("Startup"));
    // The page is chosen by name: the item's text, "Acquisition", matches the object name of a
    // page in the stack. Renaming either one alone breaks the link.
    tree->setCurrentItem(tree->topLevelItem(1));
    QCOMPARE(tree->topLevelItem(1)->text(0), QString("Acquisition"));
    QCOMPARE(pages->currentWidget()->objectName(), QString("Acquisition"));
    tree->setCurrentItem(tree->topLevelItem(0));
    QCOMPARE(pages->currentWidget()->objectName(), QString("Startup"));
    // An item without a page of its name leaves the page as it is.
    auto stray = new QTreeWidgetItem(tree, QStringList("Elsewhere"));
    // No page is called "Elsewhere", so the page chosen before, Startup, has to stay.
    tree->setCurrentItem(stray);
    QCOMPARE(pages->currentWidget()->objectName(), QString("Startup"));
}

void TestPreferencesDialog::editRunsTheDialogModally()
{
    MessageBoxWatcher watcher;
    watcher.arm();
    // edit() blocks until the dialog is closed, which the armed watcher takes care of. The second
    // call shows that the dialog can be opened again afterwards.
    pref.edit();
    pref.edit();
    QCOMPARE(watcher.count(), 2);
    QCOMPARE(watcher.records()[0].title, QString("Preferences"));
    // The watcher records the class of the dialog it met, which proves that edit() opened this
    // dialog and not a message box.
    QCOMPARE(watcher.records()[0].className, QString("PreferencesDialog"));
}

void TestPreferencesDialog::okDoesNotWriteTheSettingsStore()
{
    PreferencesDialog dialog(&pref);
    DialogControls c(dialog);
    c.points()->setValue(77);
    c.button(QDialogButtonBox::Ok)->click();
    QCOMPARE(pref.Startup.DefaultSweep.points, 77);
    // Ok changes only the object in memory. Writing to QSettings is left to a separate
    // Preferences::store(), so the store is still as empty as init() left it.
    QVERIFY(QSettings().allKeys().isEmpty());
}

VNA_TEST_MAIN(TestPreferencesDialog)
#include "tst_preferencesdialog.moc"
