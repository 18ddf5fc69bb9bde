// The calibration workflow of the network analyzer mode: capture of the standards, switching the
// correction on and off with the menu and toolbar that mirror it, and the default calibration of
// each instrument.
#include "vna.h"

#include "Calibration/calibrationtracedialog.h"
#include "Device/device.h"
#include "Tools/impedancematchdialog.h"
#include "Traces/traceimportdialog.h"
#include "appwindow.h"
#include "ui_main.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QToolBar>

namespace {

// The serial number makes the key, so each instrument keeps a default calibration of its own.
QString defaultCalibrationKey(const Device &device)
{
    return "DefaultCalibration" + device.serial();
}

// All standards measured, yet not possible: then they were measured on different sweeps.
QString missingTracesText(Calibration &cal, Calibration::Type type)
{
    // Expects a type for which calculationPossible was false. An empty list means that standards
    // are still missing; otherwise the list names those to be measured again.
    const auto onOtherSweep = cal.measurementsOnOtherSweep(type);
    if (onOtherSweep.empty()) {
        return "Not all calibration traces for this type of calibration have been measured. The "
               "calibration can be enabled after the missing traces have been acquired.";
    }
    QStringList differing;
    for (auto m : onOtherSweep) {
        differing << cal.getMeasurementInfo(m).name;
    }
    const bool one = differing.size() == 1;
    // The texts go into one arg call, which replaces all placeholders in a single pass. With
    // chained calls, a percent sign and digit inside a trace name could be taken for a
    // placeholder.
    return QString("All calibration traces for this type of calibration have been measured, but "
                   "not at the same frequencies. %1 measured on another sweep than the others: "
                   "%2. The calibration can be enabled after %3 been acquired again on the sweep "
                   "of the others.")
        .arg(one ? "This trace was" : "These traces were", differing.join(", "),
             one ? "it has" : "they have");
}

}

// Creates calMenu, calDisable and calImport, which createCalibrationToolbar uses, so it has to run
// first.
void VNA::createCalibrationMenus()
{
    calMenu = new QMenu("Calibration", window);
    actions.insert(
        window->menuBar()->insertMenu(window->getUi()->menuWindow->menuAction(), calMenu));
    calDisable = calMenu->addAction("Disabled");
    calDisable->setCheckable(true);
    // Matches calValid, which starts out false.
    calDisable->setChecked(true);
    calMenu->addSeparator();
    auto calData = calMenu->addAction("Calibration Data");
    connect(calData, &QAction::triggered, this,
            [this] { openCalibrationDialog(Calibration::Type::None); });
    calImport = calMenu->addAction("Import error terms as traces");
    // Error terms can be imported only while a calibration is in force; the CalibrationApplied and
    // CalibrationDisabled handlers switch this entry.
    calImport->setEnabled(false);
    connect(calImport, &QAction::triggered, this, [this] {
        auto import = new TraceImportDialog(traceModel, cal.getErrorTermTraces(), QString());
        import->show();
    });
    auto calEditKit = calMenu->addAction("Edit Calibration Kit");
    // Terms already in force stay as they are until the calibration is applied again.
    connect(calEditKit, &QAction::triggered, this, [this] { cal.getCalibrationKit().edit(); });

    createToolsMenu();
    createDefaultCalibrationMenu();
}

// Inserted before the Window menu like the calibration menu, and later than it, so Tools ends up
// between the two.
void VNA::createToolsMenu()
{
    auto toolsMenu = new QMenu("Tools", window);
    actions.insert(
        window->menuBar()->insertMenu(window->getUi()->menuWindow->menuAction(), toolsMenu));
    auto impedanceMatching = toolsMenu->addAction("Impedance Matching");
    connect(impedanceMatching, &QAction::triggered, this, &VNA::StartImpedanceMatching);
}

void VNA::StartImpedanceMatching()
{
    // markerModel is created after this menu in the constructor, but it is read only when the
    // entry is clicked.
    auto dialog = new ImpedanceMatchDialog(*markerModel);
    dialog->show();
}

void VNA::createDefaultCalibrationMenu()
{
    auto deviceMenu = window->getUi()->menuDevice;
    defaultCalMenu = new QMenu("Default Calibration", window);
    assignDefaultCal = defaultCalMenu->addAction("Assign...");
    removeDefaultCal = defaultCalMenu->addAction("Remove");
    removeDefaultCal->setEnabled(false);
    // Stays disabled until initializeCalibrationForDevice, because the assignment is stored under
    // the serial number of a connected device.
    defaultCalMenu->setEnabled(false);
    actions.insert(deviceMenu->addSeparator());
    actions.insert(deviceMenu->addMenu(defaultCalMenu));
    connect(assignDefaultCal, &QAction::triggered, this, &VNA::AssignDefaultCalibration);
    connect(removeDefaultCal, &QAction::triggered, this, &VNA::RemoveDefaultCalibration);
}

// Menu entries, check box and type list are three views of one state. User actions go to
// ApplyCalibration or DisableCalibration, and the views are then set from the CalibrationApplied
// and CalibrationDisabled signals, so they also follow a calibration that was applied or refused
// elsewhere.
void VNA::createCalibrationToolbar()
{
    auto tb_cal = new QToolBar("Calibration", window);
    tb_cal->addWidget(new QLabel("Calibration:"));
    auto cbEnableCal = new QCheckBox();
    cbEnableCal->setObjectName("cbEnableCal");
    tb_cal->addWidget(cbEnableCal);
    auto cbType = new QComboBox();
    cbType->setObjectName("cbType");
    // The group is exclusive: checking one entry unchecks the others, so no handler has to clear
    // the previous type.
    auto calMenuGroup = new QActionGroup(this);
    calMenuGroup->addAction(calDisable);
    for (auto type : Calibration::Types()) {
        cbType->addItem(Calibration::TypeToString(type), static_cast<int>(type));
        auto entry = new QAction(Calibration::TypeToString(type), calMenu);
        entry->setCheckable(true);
        calMenuGroup->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, type] { ApplyCalibration(type); });
        connect(this, &VNA::CalibrationApplied, entry, [entry, type](Calibration::Type applied) {
            if (applied == type) {
                entry->setChecked(true);
            }
        });
        calMenu->insertAction(calDisable, entry);
    }

    // Serves both the box and the list. Choosing another type while the box is ticked applies it
    // at once; while it is unticked no calibration is in force and DisableCalibration(false)
    // returns early.
    auto calToolbarLambda = [this, cbEnableCal, cbType] {
        if (cbEnableCal->isChecked()) {
            ApplyCalibration(static_cast<Calibration::Type>(cbType->currentData().toInt()));
        } else {
            DisableCalibration(false);
        }
    };
    connect(cbEnableCal, &QCheckBox::stateChanged, this, calToolbarLambda);
    connect(cbType, qOverload<int>(&QComboBox::currentIndexChanged), this, calToolbarLambda);

    connect(this, &VNA::CalibrationDisabled, this, [this, cbType, cbEnableCal] {
        // Blocked so that mirroring the state does not run calToolbarLambda as if the user had
        // clicked.
        const QSignalBlocker typeBlocker(cbType), enableBlocker(cbEnableCal);
        // setChecked emits toggled but not triggered, so the handler connected to triggered does
        // not run again.
        calDisable->setChecked(true);
        cbEnableCal->setChecked(false);
        calImport->setEnabled(false);
    });
    connect(calDisable, &QAction::triggered, this,
            [this](bool checked) { DisableCalibration(checked); });
    connect(this, &VNA::CalibrationApplied, this,
            [this, cbType, cbEnableCal](Calibration::Type type) {
                // Without the blockers, setCurrentIndex would run calToolbarLambda while the box
                // is still unticked, and that would switch off the calibration just applied.
                const QSignalBlocker typeBlocker(cbType), enableBlocker(cbEnableCal);
                cbType->setCurrentIndex(cbType->findData(static_cast<int>(type)));
                cbEnableCal->setChecked(true);
                calImport->setEnabled(true);
            });

    tb_cal->addWidget(cbType);
    window->addToolBar(tb_cal);
    toolbars.insert(tb_cal);
}

void VNA::createCaptureDialog()
{
    // A QProgressDialog starts its timer on construction and would show itself after a few
    // seconds; reset stops that.
    calDialog.reset();
    // Sized to its short label, the dialog would cut its title short.
    calDialog.setMinimumWidth(
        calDialog.fontMetrics().horizontalAdvance("Taking calibration measurement...") * 3 / 2);
    // Abort, the window's close button and Escape all end the capture.
    connect(&calDialog, &QProgressDialog::canceled, this, &VNA::AbortCalibrationMeasurement);
    // One click can emit both signals; the second call finds calMeasuring false and does nothing.
    connect(&calDialog, &QProgressDialog::rejected, this, &VNA::AbortCalibrationMeasurement);
}

// Opens without blocking. The dialog works on the mode's own cal, so what is measured or loaded
// there is what ApplyCalibration uses.
void VNA::openCalibrationDialog(Calibration::Type type)
{
    auto dialog = new CalibrationTraceDialog(&cal, type);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &CalibrationTraceDialog::triggerMeasurement, this,
            &VNA::StartCalibrationMeasurement);
    connect(dialog, &CalibrationTraceDialog::applyCalibration, this, &VNA::ApplyCalibration);
    connect(this, &VNA::CalibrationMeasurementComplete, dialog,
            &CalibrationTraceDialog::measurementComplete);
    dialog->show();
}

// The sweep is restarted first, so the standard is taken from a fresh sweep with the settings in
// force. An earlier measurement of the same standard is discarded.
void VNA::StartCalibrationMeasurement(Calibration::Measurement m)
{
    SettingsChanged();
    calMeasurement = m;
    cal.clearMeasurement(m);
    calWaitFirst = true;
    calMeasuring = true;
    captureProgress = 0;
    // The range ends at the number of points, because progress is reported as pointNum + 1: with
    // 501 points the last one, number 500, sets 501 and closes the dialog.
    calDialog.setRange(0, settings.points);
    calDialog.setLabelText("Measuring \"" + Calibration::MeasurementToString(m) + "\" parameters.");
    calDialog.setCancelButtonText("Abort");
    calDialog.setWindowTitle("Taking calibration measurement...");
    calDialog.setWindowModality(Qt::ApplicationModal);
    calDialog.setMinimumDuration(0);
    // Setting a value on a modal progress dialog handles events, so points may already arrive
    // during this call. The capture state above has to be complete by then.
    calDialog.setValue(0);
}

void VNA::AbortCalibrationMeasurement()
{
    // Closing the dialog after a finished capture also ends here; the check keeps the completed
    // measurement from being cleared.
    if (!calMeasuring) {
        return;
    }
    calMeasuring = false;
    cal.clearMeasurement(calMeasurement);
}

bool VNA::captureCalibrationPoint(const Protocol::Datapoint &d)
{
    // While waiting, points are passed over until number 0 arrives: a capture begun at point 37
    // takes nothing until the next sweep starts.
    if (!calMeasuring || (calWaitFirst && d.pointNum != 0)) {
        return false;
    }
    if (d.pointNum == 0 && !calWaitFirst) {
        // The sweep began again under way (the restart reached the instrument late): one capture
        // holds one whole sweep, never the pieces of two.
        cal.clearMeasurement(calMeasurement);
    }
    calWaitFirst = false;
    auto raw = d;
    cal.addMeasurement(calMeasurement, raw);
    // The last point ends the capture but still returns true, so that NewDatapoint can bring the
    // progress to its maximum.
    if (d.pointNum == settings.points - 1) {
        calMeasuring = false;
        emit CalibrationMeasurementComplete(calMeasurement);
    }
    return true;
}

// Can be entered again from within setValue, whose event handling delivers further points. The
// nested call only records its value and the outer loop catches up: if 12 arrives while 10 is
// being set, the loop runs once more with 12.
void VNA::showCaptureProgress(int value)
{
    captureProgress = value;
    if (captureProgressBusy) {
        // The call below takes the newest value once the dialog's own event handling returns.
        return;
    }
    captureProgressBusy = true;
    int shown;
    do {
        shown = captureProgress;
        // A cancelled capture must not bring its dialog back; the last point closes it.
        if (!calMeasuring && shown != calDialog.maximum()) {
            break;
        }
        calDialog.setValue(shown);
    } while (shown != captureProgress);
    captureProgressBusy = false;
}

// Ends either with the calibration in force or with it forced off; a refused type does not leave
// the previous one active.
void VNA::ApplyCalibration(Calibration::Type type)
{
    if (!cal.calculationPossible(type)) {
        QMessageBox::information(nullptr, "Missing calibration traces",
                                 missingTracesText(cal, type));
        // Forced, because the clicked entry or box is already checked although nothing may be in
        // force; the signal sets them back.
        DisableCalibration(true);
        openCalibrationDialog(type);
        return;
    }
    try {
        if (!cal.constructErrorTerms(type)) {
            DisableCalibration(true);
            return;
        }
    } catch (const std::exception &e) {
        QMessageBox::critical(nullptr, "Calibration failure", e.what());
        DisableCalibration(true);
        return;
    }
    calValid = true;
    // Averages of points corrected differently, or not at all, must not mix with the new ones.
    average.reset();
    emit CalibrationApplied(type);
    UpdateStatusPanel();
}

// Without force, the call does nothing when the correction is already off. With force, it still
// emits CalibrationDisabled, which resets the menu and toolbar after a failed attempt.
void VNA::DisableCalibration(bool force)
{
    if (!calValid && !force) {
        return;
    }
    calValid = false;
    emit CalibrationDisabled();
    average.reset();
    UpdateStatusPanel();
}

// Depends on the current sweep as well as on the calibration, so the text can change with the
// settings alone.
QString VNA::calibrationStatus()
{
    if (!calValid) {
        return "Off";
    }
    switch (cal.getInterpolation(settings)) {
    case Calibration::InterpolationType::Unchanged:
    case Calibration::InterpolationType::Exact:
        return "Enabled";
    case Calibration::InterpolationType::Interpolate:
        return "Enabled/Interpolating";
    case Calibration::InterpolationType::Extrapolate:
        return "Enabled/Extrapolating";
    default:
        return "Unknown";
    }
}

// Only remembers the file name. The calibration in force is unchanged, and the file is read by
// loadDefaultCalibration on a new connection.
void VNA::AssignDefaultCalibration()
{
    auto device = window->getDevice();
    if (!device) {
        return;
    }
    QSettings s;
    // Built before the file dialog opens, so the device is no longer needed once the dialog has
    // handled events.
    const auto key = defaultCalibrationKey(*device);
    const auto filename = QFileDialog::getOpenFileName(
        nullptr, "Load calibration data", s.value(key).toString(), "Calibration files (*.cal)",
        nullptr, QFileDialog::DontUseNativeDialog);
    // A cancelled dialog gives an empty name and leaves an earlier assignment in place.
    if (filename.isEmpty()) {
        return;
    }
    s.setValue(key, filename);
    removeDefaultCal->setEnabled(true);
}

// Forgets the assignment only; the file and a calibration in force stay as they are.
void VNA::RemoveDefaultCalibration()
{
    auto device = window->getDevice();
    if (!device) {
        return;
    }
    QSettings().remove(defaultCalibrationKey(*device));
    removeDefaultCal->setEnabled(false);
}

// Needs a connected device, as the pointer is dereferenced unchecked.
void VNA::loadDefaultCalibration()
{
    QSettings s;
    const auto key = defaultCalibrationKey(*window->getDevice());
    if (!s.contains(key)) {
        qDebug() << "No default calibration file set for this device";
        removeDefaultCal->setEnabled(false);
        return;
    }
    const auto filename = s.value(key).toString();
    qDebug().noquote() << "Attempting to load default calibration file \"" + filename + "\"";
    // If the file is gone, nothing is loaded but the assignment is kept, and Remove is enabled
    // below so that the user can drop it.
    if (QFile::exists(filename)) {
        cal.openFromFile(filename);
        ApplyCalibration(cal.getType());
    }
    removeDefaultCal->setEnabled(true);
}

void VNA::initializeCalibrationForDevice()
{
    defaultCalMenu->setEnabled(true);
    // Only a new connection loads the default calibration; activating the mode again while
    // connected keeps the standards the user has measured since.
    auto device = window->getDevice();
    // The QPointer becomes null when its device is destroyed, so a new device counts as new even
    // if it gets the same address.
    if (calibratedDevice != device) {
        calibratedDevice = device;
        // Only the active mode hears of a disconnect, and the device may go while another is.
        connect(device, &QObject::destroyed, this, &VNA::deviceDisconnected);
        loadDefaultCalibration();
    }
}

void VNA::deviceDisconnected()
{
    // May run twice for one disconnect, which does no harm. The calibration in force and the
    // measured standards are kept.
    defaultCalMenu->setEnabled(false);
}
