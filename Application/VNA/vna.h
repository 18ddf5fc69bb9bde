#pragma once

#include "Calibration/calibration.h"
#include "Communication/Protocol.hpp"
#include "Traces/tracemodel.h"
#include "averaging.h"
#include "mode.h"
#include "sweeppointfilter.h"
#include "sweeprules.h"

#include <QLabel>
#include <QPointer>
#include <QProgressDialog>

class AppWindow;
class Device;
class QAction;
class QMenu;
class Preferences;
class TileWidget;
class TraceMarkerModel;

// The vector network analyzer mode: sweep control, the road of measured points through the
// calibration into the traces, the calibration workflow and the status panel.
class VNA : public Mode
{
    Q_OBJECT
public:
    VNA(AppWindow *window);
    ~VNA();

    void deactivate() override;
    void initializeDevice() override;
    void deviceDisconnected() override;

signals:
    void CalibrationMeasurementComplete(Calibration::Measurement m);
    void dataChanged();
    void startFreqChanged(double freq);
    void stopFreqChanged(double freq);
    void centerFreqChanged(double freq);
    void spanChanged(double span);
    void sourceLevelChanged(double level);
    void pointsChanged(unsigned int points);
    void IFBandwidthChanged(double bandwidth);
    void averagingChanged(unsigned int averages);
    void CalibrationDisabled();
    void CalibrationApplied(Calibration::Type type);

public slots:
    void NewDatapoint(Protocol::Datapoint d);
    void StartImpedanceMatching();
    void SetStartFreq(double freq);
    void SetStopFreq(double freq);
    void SetCenterFreq(double freq);
    void SetSpan(double span);
    void SetFullSpan();
    void SpanZoomIn();
    void SpanZoomOut();
    void SetSourceLevel(double level);
    void SetPoints(unsigned int points);
    void SetIFBandwidth(double bandwidth);
    void SetAveraging(unsigned int averages);
    void ExcitationRequired(bool port1, bool port2);
    void DisableCalibration(bool force = false);
    void ApplyCalibration(Calibration::Type type);
    void StartCalibrationMeasurement(Calibration::Measurement m);

private:
    void createTraces();
    void createSweepToolbar();
    void createAcquisitionToolbar();
    void createStatusDock();
    void createTraceDocks();
    void setInitialSweep();

    // The calibration workflow, in vnacalibration.cpp.
    void createCalibrationMenus();
    void createToolsMenu();
    void createDefaultCalibrationMenu();
    void createCalibrationToolbar();
    void createCaptureDialog();
    void openCalibrationDialog(Calibration::Type type);
    // Whether the raw point went into the standard being captured.
    bool captureCalibrationPoint(const Protocol::Datapoint &d);
    void showCaptureProgress(int value);
    void AbortCalibrationMeasurement();
    QString calibrationStatus();
    void AssignDefaultCalibration();
    void RemoveDefaultCalibration();
    void loadDefaultCalibration();
    void initializeCalibrationForDevice();

    SweepRules::FrequencyRange frequencyRange() const;
    void setFrequencyRange(SweepRules::FrequencyRange range);

    void SettingsChanged();
    void ConstrainAndUpdateFrequencies();
    void LoadSweepSettings();
    void StoreSweepSettings();
    void UpdateStatusPanel();

    Preferences &pref;
    Protocol::SweepSettings settings;
    unsigned int averages;
    TraceModel traceModel;
    TraceMarkerModel *markerModel;
    Averaging average;
    SweepPointFilter pointFilter;
    Calibration cal;
    bool calValid;
    Calibration::Measurement calMeasurement;
    bool calMeasuring;
    bool calWaitFirst;
    QProgressDialog calDialog;
    QMenu *calMenu;
    QMenu *defaultCalMenu;
    QAction *assignDefaultCal;
    QAction *removeDefaultCal;
    QAction *calDisable;
    QAction *calImport;
    // The connection whose default calibration has been loaded: activating the mode again must
    // not replace what the user has measured since.
    QPointer<Device> calibratedDevice;
    // The newest value of a capture's progress, and whether the progress dialog is being updated
    // (a modal progress dialog handles events while it takes a value).
    int captureProgress;
    bool captureProgressBusy;
    QLabel *lStart, *lCenter, *lStop, *lSpan, *lPoints, *lBandwidth, *lCalibration, *lAverages;
    TileWidget *central;
};
