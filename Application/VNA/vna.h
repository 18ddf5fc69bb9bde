#pragma once

#include "Communication/Protocol.hpp"
#include "Traces/tracemodel.h"
#include "averaging.h"
#include "mode.h"
#include "sweeppointfilter.h"
#include "sweeprules.h"

#include <QLabel>

class AppWindow;
class Preferences;
class TileWidget;
class TraceMarkerModel;

// The vector network analyzer mode: sweep control, the road of measured points into the traces
// and the status panel.
class VNA : public Mode
{
    Q_OBJECT
public:
    VNA(AppWindow *window);
    ~VNA();

    void deactivate() override;
    void initializeDevice() override;

signals:
    void dataChanged();
    void startFreqChanged(double freq);
    void stopFreqChanged(double freq);
    void centerFreqChanged(double freq);
    void spanChanged(double span);
    void sourceLevelChanged(double level);
    void pointsChanged(unsigned int points);
    void IFBandwidthChanged(double bandwidth);
    void averagingChanged(unsigned int averages);

public slots:
    void NewDatapoint(Protocol::Datapoint d);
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

private:
    void createTraces();
    void createSweepToolbar();
    void createAcquisitionToolbar();
    void createStatusDock();
    void setInitialSweep();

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
    // The calibration workflow adds its members here.
    QLabel *lStart, *lCenter, *lStop, *lSpan, *lPoints, *lBandwidth, *lCalibration, *lAverages;
    TileWidget *central;
};
