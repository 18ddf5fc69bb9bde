/*
 * Keeps one settings record for a spectrum sweep, sends it whole to the instrument and turns the
 * points that come back into live traces. Toolbar edits and frequency setters change the record
 * and end in SettingsChanged, which sends it and discards what the previous settings measured.
 * Frequency changes first pass through ConstrainAndUpdateFrequencies, so the editors show the
 * range that is really sent. In the other direction, NewDatapoint filters, scales and averages
 * each result before the trace model stores it. The settings survive without an instrument:
 * initializeDevice sends the whole record once there is one.
 */
#include "spectrumanalyzer.h"

#include "CustomWidgets/siunitedit.h"
#include "CustomWidgets/tilewidget.h"
#include "Device/device.h"
#include "Traces/markerwidget.h"
#include "Traces/trace.h"
#include "Traces/tracebodeplot.h"
#include "Traces/tracemarkermodel.h"
#include "Traces/tracewidget.h"
#include "VNA/sweeptoolbar.h"
#include "appwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>

namespace {

// The instrument reports levels scaled by 10^7.5.
constexpr double levelScale = 31622776.60168379;

Trace *liveTrace(const QString &name, QColor color, Trace::LiveParameter parameter)
{
    auto trace = new Trace(name, color, parameter);
    trace->fromLivedata(Trace::LivedataType::Overwrite, parameter);
    return trace;
}

QComboBox *comboBox(const QString &name, const QStringList &items, int index)
{
    auto box = new QComboBox();
    box->setObjectName(name);
    box->addItems(items);
    // Set before the caller connects its handler, so the initial selection does not run
    // SettingsChanged while the mode is still being built.
    box->setCurrentIndex(index);
    return box;
}

}

SpectrumAnalyzer::SpectrumAnalyzer(AppWindow *window)
    : Mode(window, "Spectrum Analyzer"), settings{}, averages(1), traceModel(this),
      markerModel(nullptr),
      pointFilter(
          [this] {
              // Averages and traces are dropped together, as in SettingsChanged; otherwise old
              // points would still weigh on the values that replace them.
              average.reset();
              traceModel.clearVNAData();
          },
          [this](const std::string &what) { reportDroppedPoints(what); })
{
    // The order matters: createTraces puts its plot into central, and createTraceDocks
    // dereferences markerModel. The toolbars come before the first settings, because the bandwidth
    // editor learns its value from the RBWChanged signal that SetRBW emits below.
    central = new TileWidget(traceModel, nullptr);
    createTraces();
    createSweepToolbar();
    createAcquisitionToolbar();
    markerModel = new TraceMarkerModel(traceModel, nullptr);
    createTraceDocks();
    qRegisterMetaType<Protocol::SpectrumAnalyzerResult>("SpectrumResult");

    settings.f_start = 950000000;
    settings.f_stop = 1050000000;
    ConstrainAndUpdateFrequencies();
    SetRBW(10000);
    settings.pointNum = 1001;
    // These repeat by hand the initial state of the controls in createAcquisitionToolbar: window
    // index 1 (Kaiser), detector index 0 (+Peak) and an unchecked box. The controls do not report
    // their initial state, so a changed default has to be changed in both places.
    settings.WindowType = 1;
    settings.Detector = 0;
    settings.SignalID = 0;
    finalize(central);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    // Before the trace model, which deletes the traces the markers sit on.
    delete markerModel;
}

void SpectrumAnalyzer::createTraces()
{
    auto tPort1 = liveTrace("Port1", Qt::yellow, Trace::LiveParameter::Port1);
    auto tPort2 = liveTrace("Port2", Qt::blue, Trace::LiveParameter::Port2);
    traceModel.addTrace(tPort1);
    traceModel.addTrace(tPort2);

    auto tracebode = new TraceBodePlot(traceModel);
    tracebode->enableTrace(tPort1, true);
    tracebode->enableTrace(tPort2, true);
    tracebode->setYAxis(0, TraceBodePlot::YAxisType::Magnitude, false, false, -120, 0, 10);
    tracebode->setYAxis(1, TraceBodePlot::YAxisType::Disabled, false, true, 0, 0, 1);
    central->setPlot(tracebode);
}

void SpectrumAnalyzer::createSweepToolbar()
{
    auto tb_sweep = SweepToolbar::create(this, window);
    window->addToolBar(tb_sweep);
    toolbars.insert(tb_sweep);
}

void SpectrumAnalyzer::createAcquisitionToolbar()
{
    auto tb_acq = new QToolBar("Acquisition", window);

    auto eBandwidth = new SIUnitEdit("Hz", " k", 3, nullptr);
    eBandwidth->setObjectName("eBandwidth");
    eBandwidth->setFixedWidth(70);
    eBandwidth->setToolTip("RBW");
    tb_acq->addWidget(new QLabel("RBW:"));
    tb_acq->addWidget(eBandwidth);
    connect(eBandwidth, &SIUnitEdit::valueChanged, this, &SpectrumAnalyzer::SetRBW);
    // SetRBW may limit what was typed and sends the result back to the editor. The quiet setter is
    // used because one that emitted valueChanged would call SetRBW again.
    connect(this, &SpectrumAnalyzer::RBWChanged, eBandwidth, &SIUnitEdit::setValueQuiet);

    // The item order is the protocol's numbering: the index goes into the record as it is.
    auto cbWindowType = comboBox("cbWindowType", {"None", "Kaiser", "Hann", "Flat Top"}, 1);
    tb_acq->addWidget(new QLabel("Window:"));
    tb_acq->addWidget(cbWindowType);
    connect(cbWindowType, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        settings.WindowType = static_cast<uint8_t>(index);
        SettingsChanged();
    });

    // Here too the index is sent unconverted, so "Average" goes out as 4; reordering or inserting
    // entries would change what the instrument is told.
    auto cbDetector = comboBox("cbDetector", {"+Peak", "-Peak", "Sample", "Normal", "Average"}, 0);
    tb_acq->addWidget(new QLabel("Detector:"));
    tb_acq->addWidget(cbDetector);
    connect(cbDetector, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        settings.Detector = static_cast<uint8_t>(index);
        SettingsChanged();
    });

    auto cbSignalID = new QCheckBox("Signal ID");
    cbSignalID->setObjectName("cbSignalID");
    tb_acq->addWidget(cbSignalID);
    connect(cbSignalID, &QCheckBox::toggled, this, [this](bool checked) {
        settings.SignalID = checked;
        SettingsChanged();
    });

    // On a row of its own, as in the network analyzer: beside the sweep it would fold the
    // detector and signal identification behind an extension button on a small screen.
    window->addToolBarBreak();
    window->addToolBar(tb_acq);
    toolbars.insert(tb_acq);
}

void SpectrumAnalyzer::createTraceDocks()
{
    auto tracesDock = new QDockWidget("Traces");
    // The spectrum analyzer's variant: new traces show port 1.
    tracesDock->setWidget(new TraceWidget(traceModel, nullptr, true));
    window->addDockWidget(Qt::LeftDockWidgetArea, tracesDock);
    docks.insert(tracesDock);

    auto markerDock = new QDockWidget("Marker");
    markerDock->setWidget(new MarkerWidget(*markerModel));
    window->addDockWidget(Qt::BottomDockWidgetArea, markerDock);
    docks.insert(markerDock);
}

void SpectrumAnalyzer::deactivate()
{
    StoreSweepSettings();
    Mode::deactivate();
}

void SpectrumAnalyzer::initializeDevice()
{
    // The unique connection keeps a repeated call from connecting twice, which would feed each
    // result through the averaging and into the traces twice. Unlike SettingsChanged, this method
    // needs a device to be present.
    connect(window->getDevice(), &Device::SpectrumResultReceived, this,
            &SpectrumAnalyzer::NewDatapoint, Qt::UniqueConnection);
    window->getDevice()->Configure(settings);
}

void SpectrumAnalyzer::NewDatapoint(Protocol::SpectrumAnalyzerResult d)
{
    // Filtering comes before averaging, so that a rejected point leaves no trace in the averages.
    if (!pointFilter.accepts(d.pointNum, d.frequency)) {
        return;
    }
    // The record was passed by value, so it can be rescaled in place. A reported level of
    // 31622776.6 becomes 1.0, and a tenth of that becomes 0.1.
    d.port1 = static_cast<float>(d.port1 / levelScale);
    d.port2 = static_cast<float>(d.port2 / levelScale);
    d = average.process(d);
    traceModel.addSAData(d);
    emit dataChanged();
}

SweepRules::FrequencyRange SpectrumAnalyzer::frequencyRange() const
{
    return {settings.f_start, settings.f_stop};
}

// The range may still lie outside the instrument's limits here; it is stored first because
// ConstrainAndUpdateFrequencies reads it back from the settings.
void SpectrumAnalyzer::setFrequencyRange(SweepRules::FrequencyRange range)
{
    settings.f_start = range.start;
    settings.f_stop = range.stop;
    ConstrainAndUpdateFrequencies();
}

// This setter and those that follow derive a complete new range through SweepRules and leave
// limiting, notifying and sending to setFrequencyRange.
void SpectrumAnalyzer::SetStartFreq(double freq)
{
    setFrequencyRange(SweepRules::withStart(frequencyRange(), freq));
}

void SpectrumAnalyzer::SetStopFreq(double freq)
{
    setFrequencyRange(SweepRules::withStop(frequencyRange(), freq));
}

void SpectrumAnalyzer::SetCenterFreq(double freq)
{
    setFrequencyRange(SweepRules::withCenter(frequencyRange(), freq));
}

void SpectrumAnalyzer::SetSpan(double span)
{
    setFrequencyRange(SweepRules::withSpan(frequencyRange(), span));
}

void SpectrumAnalyzer::SetFullSpan()
{
    setFrequencyRange(SweepRules::fullSpan(Device::Limits()));
}

void SpectrumAnalyzer::SpanZoomIn()
{
    setFrequencyRange(SweepRules::zoomedIn(frequencyRange()));
}

void SpectrumAnalyzer::SpanZoomOut()
{
    setFrequencyRange(SweepRules::zoomedOut(frequencyRange()));
}

void SpectrumAnalyzer::ConstrainAndUpdateFrequencies()
{
    const auto range = SweepRules::constrained(frequencyRange(), Device::Limits());
    settings.f_start = range.start;
    settings.f_stop = range.stop;
    // All four values are announced even if just one was edited, since moving one end also shifts
    // the span and centre, and limiting may have altered what the user entered.
    emit startFreqChanged(static_cast<double>(range.start));
    emit stopFreqChanged(static_cast<double>(range.stop));
    emit spanChanged(static_cast<double>(SweepRules::span(range)));
    emit centerFreqChanged(static_cast<double>(SweepRules::center(range)));
    SettingsChanged();
}

void SpectrumAnalyzer::SetRBW(double bandwidth)
{
    // Limiting comes before the cast because a negative or too large double has no defined
    // uint32_t value.
    settings.RBW =
        static_cast<uint32_t>(SweepRules::clampedResolutionBandwidth(bandwidth, Device::Limits()));
    // Unlike the network analyzer's IF bandwidth, the editor shows the whole hertz that are sent.
    emit RBWChanged(settings.RBW);
    SettingsChanged();
}

void SpectrumAnalyzer::SetAveraging(unsigned int averages)
{
    this->averages = averages;
    average.setAverages(averages);
    emit averagingChanged(averages);
    SettingsChanged();
}

// Both ends are measured, hence one point more than the span in hertz: a span of 0 gives 1 point,
// 999 gives 1000, and from 1000 on it stays at 1001. The result therefore fits in 16 bits. With
// 1001 points, a 100 MHz span has a point every 100 kHz.
uint16_t SpectrumAnalyzer::pointsForSpan(SweepRules::FrequencyRange range)
{
    const uint64_t span = SweepRules::span(range);
    return span > 999 ? 1001 : static_cast<uint16_t>(span + 1);
}

void SpectrumAnalyzer::SettingsChanged()
{
    // Computed first, because both the instrument and the point filter must work with the same
    // number of points.
    settings.pointNum = pointsForSpan(frequencyRange());
    // Without an instrument nothing is sent, but the steps below still run, so filter, averages
    // and traces match the record that initializeDevice sends later.
    if (auto device = window->getDevice()) {
        device->Configure(settings);
    }
    pointFilter.restart(settings.f_start, settings.f_stop, settings.pointNum);
    average.reset();
    traceModel.clearVNAData();
    // Emitted on the trace model's own signal, so that its listeners learn the new span without
    // knowing this mode.
    emit traceModel.SpanChanged(static_cast<double>(settings.f_start),
                                static_cast<double>(settings.f_stop));
}
