/*
 * Shows the preferences in a dialog and writes them back when the user presses Ok. The constructor
 * connects the controls and then fills them from the preferences; restoring the defaults fills
 * them again in the same way. Nothing is copied back while the user edits, so closing the dialog
 * without Ok drops the edits in the controls. Whoever runs the dialog has to store the preferences
 * afterwards.
 */
#include "preferencesdialog.h"

#include "preferences.h"
#include "ui_preferencesdialog.h"

#include <QMessageBox>
#include <QPushButton>

PreferencesDialog::PreferencesDialog(Preferences *pref, QWidget *parent)
    : QDialog(parent), ui(new Ui_PreferencesDialog), pref(pref)
{
    ui->setupUi(this);

    connect(ui->StartupSweepLastUsed, &QRadioButton::clicked, this,
            [this]() { enableSweepFields(false); });
    connect(ui->StartupSweepDefault, &QRadioButton::clicked, this,
            [this]() { enableSweepFields(true); });

    ui->StartupSweepStart->setUnit("Hz");
    ui->StartupSweepStart->setPrefixes(" kMG");
    ui->StartupSweepStart->setPrecision(4);
    ui->StartupSweepStop->setUnit("Hz");
    ui->StartupSweepStop->setPrefixes(" kMG");
    ui->StartupSweepStop->setPrecision(4);
    ui->StartupSweepBandwidth->setUnit("Hz");
    ui->StartupSweepBandwidth->setPrefixes(" k");
    ui->StartupSweepBandwidth->setPrecision(4);

    connect(ui->treeWidget, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) {
                // The current item is null when the tree has none, for instance once it is
                // cleared.
                if (current) {
                    // The text of the tree item doubles as the object name of its page, so
                    // renaming one requires renaming the other.
                    showPage(current->text(0));
                }
            });
    connect(ui->buttonBox->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            &PreferencesDialog::restoreDefaults);
    connect(ui->buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this]() {
        // Copied before the dialog closes, so that the preferences are up to date when exec
        // returns.
        copyControlsToPreferences();
        accept();
    });

    // Comes after the connections, because the click it makes on a radio button has to reach
    // enableSweepFields.
    setInitialGUIState();
}

// Defined here, where the Ui class is complete, because unique_ptr needs the full type to delete
// it.
PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::setInitialGUIState()
{
    ui->StartupAutoconnect->setChecked(pref->Startup.ConnectToFirstDevice);
    // A click, not setChecked, so that the sweep fields follow the choice.
    if (pref->Startup.RememberSweepSettings) {
        // A click on a button that is already checked still emits clicked, so this also works when
        // the controls are refilled.
        ui->StartupSweepLastUsed->click();
    } else {
        ui->StartupSweepDefault->click();
    }
    ui->StartupSweepStart->setValueQuiet(pref->Startup.DefaultSweep.start);
    ui->StartupSweepStop->setValueQuiet(pref->Startup.DefaultSweep.stop);
    ui->StartupSweepBandwidth->setValueQuiet(pref->Startup.DefaultSweep.bandwidth);
    ui->StartupSweepPoints->setValue(pref->Startup.DefaultSweep.points);
    ui->StartupSweepLevel->setValue(pref->Startup.DefaultSweep.excitation);
    ui->AcquisitionAlwaysExciteBoth->setChecked(pref->Acquisition.alwaysExciteBothPorts);
    ui->AcquisitionSuppressPeaks->setChecked(pref->Acquisition.suppressPeaks);
}

// Disabled fields keep their values, and copyControlsToPreferences still reads them, so the
// default sweep survives while the last used one is chosen.
void PreferencesDialog::enableSweepFields(bool enabled)
{
    ui->StartupSweepStart->setEnabled(enabled);
    ui->StartupSweepStop->setEnabled(enabled);
    ui->StartupSweepPoints->setEnabled(enabled);
    ui->StartupSweepLevel->setEnabled(enabled);
    ui->StartupSweepBandwidth->setEnabled(enabled);
}

// Without a page of that name the current page stays.
void PreferencesDialog::showPage(const QString &name)
{
    for (int i = 0; i < ui->pageWidget->count(); i++) {
        if (ui->pageWidget->widget(i)->objectName() == name) {
            ui->pageWidget->setCurrentIndex(i);
            return;
        }
    }
}

void PreferencesDialog::restoreDefaults()
{
    const auto answer =
        QMessageBox::question(this, "Restore defaults?",
                              "Do you really want to set all preferences to their default values?",
                              QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        // Takes effect before Ok, so closing the dialog in another way does not bring the old
        // values back.
        pref->setDefault();
        // Without this the controls would keep the old values, and Ok would write them over the
        // defaults.
        setInitialGUIState();
    }
}

// The counterpart of setInitialGUIState: a new preference needs a line in both, or its control
// will not show or not save the value.
void PreferencesDialog::copyControlsToPreferences()
{
    pref->Startup.ConnectToFirstDevice = ui->StartupAutoconnect->isChecked();
    // One button is enough, as the two choices exclude each other: not last used means the default
    // sweep.
    pref->Startup.RememberSweepSettings = ui->StartupSweepLastUsed->isChecked();
    pref->Startup.DefaultSweep.start = ui->StartupSweepStart->value();
    pref->Startup.DefaultSweep.stop = ui->StartupSweepStop->value();
    pref->Startup.DefaultSweep.bandwidth = ui->StartupSweepBandwidth->value();
    pref->Startup.DefaultSweep.points = ui->StartupSweepPoints->value();
    pref->Startup.DefaultSweep.excitation = ui->StartupSweepLevel->value();
    pref->Acquisition.alwaysExciteBothPorts = ui->AcquisitionAlwaysExciteBoth->isChecked();
    pref->Acquisition.suppressPeaks = ui->AcquisitionSuppressPeaks->isChecked();
}
