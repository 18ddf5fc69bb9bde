#pragma once

#include "Communication/Protocol.hpp"
#include "Traces/tracemodel.h"
#include "VNA/sweeppointfilter.h"
#include "VNA/sweeprules.h"
#include "averaging.h"
#include "mode.h"

class AppWindow;
class TileWidget;
class TraceMarkerModel;

// The spectrum analyzer mode: the levels at both ports over a span, with the resolution
// bandwidth, window, detector and signal identification the user chose.
class SpectrumAnalyzer : public Mode
{
    Q_OBJECT
public:
    explicit SpectrumAnalyzer(AppWindow *window);
    ~SpectrumAnalyzer() override;

    void deactivate() override;
    void initializeDevice() override;

    // One point per hertz for spans below 1 kHz, otherwise 1001.
    static uint16_t pointsForSpan(SweepRules::FrequencyRange range);

signals:
    void dataChanged();
    void startFreqChanged(double freq);
    void stopFreqChanged(double freq);
    void centerFreqChanged(double freq);
    void spanChanged(double span);
    void RBWChanged(double RBW);
    void averagingChanged(unsigned int averages);

public slots:
    void NewDatapoint(Protocol::SpectrumAnalyzerResult d);
    void SetStartFreq(double freq);
    void SetStopFreq(double freq);
    void SetCenterFreq(double freq);
    void SetSpan(double span);
    void SetFullSpan();
    void SpanZoomIn();
    void SpanZoomOut();
    void SetRBW(double bandwidth);
    void SetAveraging(unsigned int averages);

private:
    void createTraces();
    void createSweepToolbar();
    void createAcquisitionToolbar();
    void createTraceDocks();

    SweepRules::FrequencyRange frequencyRange() const;
    void setFrequencyRange(SweepRules::FrequencyRange range);

    void SettingsChanged();
    void ConstrainAndUpdateFrequencies();
    // The spectrum analyzer's settings are not kept between runs.
    void LoadSweepSettings() {}
    void StoreSweepSettings() {}

    Protocol::SpectrumAnalyzerSettings settings;
    unsigned int averages;
    TraceModel traceModel;
    TraceMarkerModel *markerModel;
    Averaging average;
    // Results still on their way when the settings changed belong to an earlier sweep.
    SweepPointFilter pointFilter;
    TileWidget *central;
};
