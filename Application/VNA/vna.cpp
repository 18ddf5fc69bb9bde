/*
 * Keeps the sweep settings of the analyzer mode and carries measured points into the traces. The
 * setters for frequency, level, points and bandwidth limit a value, store it in settings, announce
 * it to the toolbar editors and end in SettingsChanged, which configures the instrument and starts
 * the point filter, the averaging and the traces afresh. Measured points come back through
 * NewDatapoint, which passes them through the filter, the calibration capture, the correction and
 * the averaging before the trace model gets them. The status panel is rewritten from the same
 * settings after each change and at the last point of a sweep.
 */
#include "vna.h"

#include "CustomWidgets/siunitedit.h"
#include "CustomWidgets/tilewidget.h"
#include "Device/device.h"
#include "Traces/markerwidget.h"
#include "Traces/trace.h"
#include "Traces/tracebodeplot.h"
#include "Traces/tracemarkermodel.h"
#include "Traces/tracesmithchart.h"
#include "Traces/tracewidget.h"
#include "appwindow.h"
#include "preferences.h"
#include "sweeptoolbar.h"
#include "unit.h"

#include <QDebug>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

Trace *liveTrace(const QString &name, QColor color, Trace::LiveParameter parameter)
{
    auto trace = new Trace(name, color, parameter);
    trace->fromLivedata(Trace::LivedataType::Overwrite, parameter);
    return trace;
}

// Whole hertz survive the cast to double unchanged up to 2^53, about 9e15 Hz.
QString frequencyText(uint64_t frequency)
{
    return Unit::ToString(static_cast<double>(frequency), "Hz", " kMG", 4);
}

}

// The order of the calls matters. The calibration toolbar adds its entries to the menu made by
// createCalibrationMenus, the marker dock dereferences markerModel, and setInitialSweep ends in
// UpdateStatusPanel, which writes to labels that createStatusDock has to create first.
VNA::VNA(AppWindow *window)
    : Mode(window, "Vector Network Analyzer"), pref(window->getPreferenceRef()), settings{},
      averages(1), traceModel(this), markerModel(nullptr),
      pointFilter(
          [this] {
              // The filter can call for the same clean start that SettingsChanged makes, but
              // without configuring the instrument again.
              average.reset();
              traceModel.clearVNAData();
          },
          [this](const std::string &what) { reportDroppedPoints(what); }),
      calValid(false), calMeasurement(Calibration::Measurement::Port1Open), calMeasuring(false),
      calWaitFirst(false), captureProgress(0), captureProgressBusy(false)
{
    createCaptureDialog();
    central = new TileWidget(traceModel, nullptr);
    createTraces();
    createCalibrationMenus();
    createSweepToolbar();
    createAcquisitionToolbar();
    createCalibrationToolbar();
    markerModel = new TraceMarkerModel(traceModel, nullptr);
    createStatusDock();
    createTraceDocks();
    // Qt needs the type registered by name to carry a Datapoint through a queued connection, for
    // instance from another thread.
    qRegisterMetaType<Protocol::Datapoint>("Datapoint");

    // The model is asked directly, because requiredExcitation is connected only after the plots
    // have enabled their traces. The ports must be set before setInitialSweep, whose setters
    // already pass settings on.
    if (pref.Acquisition.alwaysExciteBothPorts) {
        settings.excitePort1 = 1;
        settings.excitePort2 = 1;
    } else {
        settings.excitePort1 = traceModel.PortExcitationRequired(1);
        settings.excitePort2 = traceModel.PortExcitationRequired(2);
    }
    setInitialSweep();
    finalize(central);
}

// Members are destroyed after this body has run, so the explicit delete comes before the
// destruction of traceModel.
VNA::~VNA()
{
    // Before the trace model, which deletes the traces the markers sit on.
    delete markerModel;
}

void VNA::createTraces()
{
    auto tS11 = liveTrace("S11", Qt::yellow, Trace::LiveParameter::S11);
    auto tS12 = liveTrace("S12", Qt::blue, Trace::LiveParameter::S12);
    auto tS21 = liveTrace("S21", Qt::green, Trace::LiveParameter::S21);
    auto tS22 = liveTrace("S22", Qt::red, Trace::LiveParameter::S22);
    for (auto trace : {tS11, tS12, tS21, tS22}) {
        traceModel.addTrace(trace);
    }

    auto tracesmith1 = new TraceSmithChart(traceModel);
    tracesmith1->enableTrace(tS11, true);
    auto tracesmith2 = new TraceSmithChart(traceModel);
    tracesmith2->enableTrace(tS22, true);
    auto tracebode1 = new TraceBodePlot(traceModel);
    tracebode1->enableTrace(tS12, true);
    auto tracebode2 = new TraceBodePlot(traceModel);
    tracebode2->enableTrace(tS21, true);

    // Connected after the plots have enabled their traces: ExcitationRequired can reach
    // UpdateStatusPanel, and the status labels do not exist yet at this point of the constructor.
    connect(&traceModel, &TraceModel::requiredExcitation, this, &VNA::ExcitationRequired);

    central->splitVertically();
    central->Child1()->splitHorizontally();
    central->Child2()->splitHorizontally();
    central->Child1()->Child1()->setPlot(tracesmith1);
    central->Child1()->Child2()->setPlot(tracebode1);
    central->Child2()->Child1()->setPlot(tracebode2);
    central->Child2()->Child2()->setPlot(tracesmith2);
}

void VNA::createSweepToolbar()
{
    auto tb_sweep = SweepToolbar::create(this, window);
    window->addToolBar(tb_sweep);
    toolbars.insert(tb_sweep);
}

void VNA::createAcquisitionToolbar()
{
    auto tb_acq = new QToolBar("Acquisition", window);

    auto dbm = new QDoubleSpinBox();
    dbm->setObjectName("dbm");
    dbm->setFixedWidth(95);
    // A new spin box holds 0, so this range moves it to -10 and makes it emit valueChanged. The
    // connection to SetSourceLevel has to come later, or that value would run through
    // SettingsChanged before the status labels exist.
    dbm->setRange(-42, -10);
    dbm->setSingleStep(0.25);
    dbm->setSuffix("dbm");
    dbm->setToolTip("Stimulus level");
    // Every value sent restarts the sweep: only a committed one goes out, not each keystroke.
    dbm->setKeyboardTracking(false);
    tb_acq->addWidget(new QLabel("Level:"));
    tb_acq->addWidget(dbm);
    connect(dbm, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &VNA::SetSourceLevel);
    // Setter and spin box call each other, but the loop ends by itself: setValue emits
    // valueChanged only when the box's value really changes.
    connect(this, &VNA::sourceLevelChanged, dbm, &QDoubleSpinBox::setValue);

    auto points = new QSpinBox();
    points->setObjectName("points");
    points->setFixedWidth(55);
    // As with the level, the range moves the initial 0 (here to 1) and has to be set before the
    // connection to SetPoints.
    points->setRange(1, 4501);
    points->setSingleStep(100);
    points->setToolTip("Points/sweep");
    points->setKeyboardTracking(false);
    tb_acq->addWidget(new QLabel("Points:"));
    tb_acq->addWidget(points);
    connect(points, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int value) { SetPoints(static_cast<unsigned int>(value)); });
    connect(this, &VNA::pointsChanged, points,
            [points](unsigned int value) { points->setValue(static_cast<int>(value)); });

    auto eBandwidth = new SIUnitEdit("Hz", " k", 3, nullptr);
    eBandwidth->setObjectName("eBandwidth");
    eBandwidth->setFixedWidth(70);
    eBandwidth->setToolTip("IF bandwidth");
    tb_acq->addWidget(new QLabel("IF BW:"));
    tb_acq->addWidget(eBandwidth);
    connect(eBandwidth, &SIUnitEdit::valueChanged, this, &VNA::SetIFBandwidth);
    connect(this, &VNA::IFBandwidthChanged, eBandwidth, &SIUnitEdit::setValueQuiet);

    // One row holds the reference and the sweep; the acquisition and the calibration state go on
    // a second, so that nothing folds away behind an extension button at the default size.
    window->addToolBarBreak();
    window->addToolBar(tb_acq);
    toolbars.insert(tb_acq);
}

// The layout's parent widget owns the labels. The pointers that addRow returns are kept only so
// that UpdateStatusPanel can rewrite the texts.
void VNA::createStatusDock()
{
    auto statusWidget = new QWidget();
    auto statusLayout = new QVBoxLayout(statusWidget);
    statusLayout->setSpacing(0);
    const QFont statusFont("Arial", 8);
    auto addRow = [&](const QString &caption, const QString &name) {
        auto captionLabel = new QLabel(caption);
        captionLabel->setFont(statusFont);
        captionLabel->setAlignment(Qt::AlignLeft);
        statusLayout->addWidget(captionLabel);
        auto valueLabel = new QLabel();
        valueLabel->setObjectName(name);
        valueLabel->setFont(statusFont);
        valueLabel->setAlignment(Qt::AlignRight);
        statusLayout->addWidget(valueLabel);
        return valueLabel;
    };
    lStart = addRow("Start Frequency:", "lStart");
    lCenter = addRow("Center Frequency:", "lCenter");
    lStop = addRow("Stop Frequency:", "lStop");
    lSpan = addRow("Span:", "lSpan");
    statusLayout->addStretch();
    lPoints = addRow("Points:", "lPoints");
    lBandwidth = addRow("IF Bandwidth:", "lBandwidth");
    lAverages = addRow("Averages:", "lAverages");
    statusLayout->addStretch();
    lCalibration = addRow("Calibration:", "lCalibration");
    statusLayout->addStretch();

    auto statusDock = new QDockWidget("Status");
    statusDock->setWidget(statusWidget);
    window->addDockWidget(Qt::LeftDockWidgetArea, statusDock);
    docks.insert(statusDock);
}

void VNA::createTraceDocks()
{
    auto tracesDock = new QDockWidget("Traces");
    tracesDock->setWidget(new TraceWidget(traceModel));
    window->addDockWidget(Qt::LeftDockWidgetArea, tracesDock);
    docks.insert(tracesDock);

    auto markerDock = new QDockWidget("Marker");
    markerDock->setWidget(new MarkerWidget(*markerModel));
    window->addDockWidget(Qt::BottomDockWidgetArea, markerDock);
    docks.insert(markerDock);
}

void VNA::setInitialSweep()
{
    if (pref.Startup.RememberSweepSettings) {
        LoadSweepSettings();
        return;
    }
    // Both ends are written before the limits are applied once. Going through SetStartFreq and
    // SetStopFreq one after the other could let the first call move the end that is not set yet.
    settings.f_start = SweepRules::toHertz(pref.Startup.DefaultSweep.start);
    settings.f_stop = SweepRules::toHertz(pref.Startup.DefaultSweep.stop);
    ConstrainAndUpdateFrequencies();
    SetSourceLevel(pref.Startup.DefaultSweep.excitation);
    SetIFBandwidth(pref.Startup.DefaultSweep.bandwidth);
    SetPoints(static_cast<unsigned int>(pref.Startup.DefaultSweep.points));
}

// The sweep is stored whenever the mode is left, whatever RememberSweepSettings says; that
// preference only decides in setInitialSweep whether the stored values are read.
void VNA::deactivate()
{
    StoreSweepSettings();
    Mode::deactivate();
}

// Needs a connected device, since the pointer is used without a check. The closing SettingsChanged
// sends the instrument whatever was set while none was connected.
void VNA::initializeDevice()
{
    // The mode can be activated again with the same device. Without the unique connection each
    // activation would add another one, and every point would be processed several times.
    connect(window->getDevice(), &Device::DatapointReceived, this, &VNA::NewDatapoint,
            Qt::UniqueConnection);
    initializeCalibrationForDevice();
    SettingsChanged();
}

// Takes the point by value, because correction and averaging change it on its way to the traces.
void VNA::NewDatapoint(Protocol::Datapoint d)
{
    // A point of the sweep before the last change would stay in the traces until the next one;
    // capture, averaging and traces all see only the sweep in force.
    if (!pointFilter.accepts(d.pointNum, d.frequency)) {
        return;
    }
    // Has to run before correctMeasurement, which alters d in place: the standards are recorded
    // raw, even while an older calibration is in force.
    const bool captured = captureCalibrationPoint(d);
    if (calValid) {
        cal.correctMeasurement(d);
    }
    d = average.process(d);
    traceModel.addVNAData(d);
    emit dataChanged();
    // Points count from 0, so a sweep of 501 points ends with number 500. The panel is refreshed
    // once per sweep to show the new averaging level, not at each point.
    if (d.pointNum == settings.points - 1) {
        UpdateStatusPanel();
    }
    // Last: the modal progress dialog handles events, and with them the next points, while it
    // takes the value.
    if (captured) {
        showCaptureProgress(d.pointNum + 1);
    }
}

SweepRules::FrequencyRange VNA::frequencyRange() const
{
    return {settings.f_start, settings.f_stop};
}

// The range may be unconstrained here: it is stored raw, and ConstrainAndUpdateFrequencies
// replaces it with the limited one before anything is announced or sent.
void VNA::setFrequencyRange(SweepRules::FrequencyRange range)
{
    settings.f_start = range.start;
    settings.f_stop = range.stop;
    ConstrainAndUpdateFrequencies();
}

void VNA::SetStartFreq(double freq)
{
    setFrequencyRange(SweepRules::withStart(frequencyRange(), freq));
}

void VNA::SetStopFreq(double freq)
{
    setFrequencyRange(SweepRules::withStop(frequencyRange(), freq));
}

void VNA::SetCenterFreq(double freq)
{
    setFrequencyRange(SweepRules::withCenter(frequencyRange(), freq));
}

void VNA::SetSpan(double span)
{
    setFrequencyRange(SweepRules::withSpan(frequencyRange(), span));
}

void VNA::SetFullSpan()
{
    setFrequencyRange(SweepRules::fullSpan(Device::Limits()));
}

void VNA::SpanZoomIn()
{
    setFrequencyRange(SweepRules::zoomedIn(frequencyRange()));
}

void VNA::SpanZoomOut()
{
    setFrequencyRange(SweepRules::zoomedOut(frequencyRange()));
}

// Works on what the caller has left in settings. All four values are announced even if only one
// was edited, since a new start also shifts center and span, and a limited entry has to be
// corrected in its editor.
void VNA::ConstrainAndUpdateFrequencies()
{
    const auto range = SweepRules::constrained(frequencyRange(), Device::Limits());
    settings.f_start = range.start;
    settings.f_stop = range.stop;
    emit startFreqChanged(static_cast<double>(range.start));
    emit stopFreqChanged(static_cast<double>(range.stop));
    emit spanChanged(static_cast<double>(SweepRules::span(range)));
    emit centerFreqChanged(static_cast<double>(SweepRules::center(range)));
    SettingsChanged();
}

void VNA::SetSourceLevel(double level)
{
    level = SweepRules::clampedLevel(level, Device::Limits());
    // Announced before it is stored: the spin box calls this setter again with a clamped value.
    emit sourceLevelChanged(level);
    // The announcement can re-enter this setter through the spin box, so the outer call stores
    // last and its value wins. If the device limits allow -5 dBm, the box stops at -10 and the
    // nested call stores that; this line then puts -5 back before the final SettingsChanged.
    settings.cdbm_excitation = SweepRules::toCentiDbm(level);
    SettingsChanged();
}

void VNA::SetPoints(unsigned int points)
{
    points = SweepRules::clampedPoints(points, Device::Limits());
    emit pointsChanged(points);
    // Stored after the announcement for the same reason as the level. The cast loses nothing,
    // because clampedPoints already returns 16 bits.
    settings.points = static_cast<uint16_t>(points);
    SettingsChanged();
}

void VNA::SetIFBandwidth(double bandwidth)
{
    bandwidth = SweepRules::clampedBandwidth(bandwidth, Device::Limits());
    // Truncates: 1000.7 Hz is stored as 1000, while the announcement below still carries 1000.7.
    settings.if_bandwidth = static_cast<uint32_t>(bandwidth);
    // The editor keeps the fraction the user typed; the instrument gets whole hertz.
    emit IFBandwidthChanged(bandwidth);
    SettingsChanged();
}

// The member averages holds the requested number for the status panel; the Averaging object counts
// how many it has reached.
void VNA::SetAveraging(unsigned int averages)
{
    this->averages = averages;
    average.setAverages(averages);
    emit averagingChanged(averages);
    SettingsChanged();
}

void VNA::ExcitationRequired(bool port1, bool port2)
{
    qDebug() << "Acquisition.alwaysExciteBothPorts:" << pref.Acquisition.alwaysExciteBothPorts;
    if (pref.Acquisition.alwaysExciteBothPorts) {
        port1 = true;
        port2 = true;
    }
    // Nothing is sent when the ports stay the same, because SettingsChanged would clear the traces
    // and the averages for no gain. The casts compare the stored fields as plain on or off.
    if (bool(settings.excitePort1) == port1 && bool(settings.excitePort2) == port2) {
        return;
    }
    settings.excitePort1 = port1;
    settings.excitePort2 = port2;
    SettingsChanged();
}

// The common end of every settings change. It discards the averages and the measured data, so call
// it only once settings holds the complete new state.
void VNA::SettingsChanged()
{
    // The preference is read again on each call, so a change to it takes effect with the next
    // settings change or activation.
    settings.suppressPeaks = pref.Acquisition.suppressPeaks;
    // Without a device the settings are only kept; initializeDevice sends them later.
    if (auto device = window->getDevice()) {
        device->Configure(settings);
    }
    // The filter has to learn the same start, stop and number of points that the instrument was
    // just given, or it would judge the new points by the old sweep.
    pointFilter.restart(settings.f_start, settings.f_stop, settings.points);
    average.reset();
    traceModel.clearVNAData();
    UpdateStatusPanel();
    emit traceModel.SpanChanged(static_cast<double>(settings.f_start),
                                static_cast<double>(settings.f_stop));
}

void VNA::StoreSweepSettings()
{
    QSettings s;
    s.setValue("SweepStart", static_cast<qulonglong>(settings.f_start));
    s.setValue("SweepStop", static_cast<qulonglong>(settings.f_stop));
    s.setValue("SweepBandwidth", static_cast<uint>(settings.if_bandwidth));
    s.setValue("SweepPoints", static_cast<int>(settings.points));
    // Stored in dBm, the unit SetSourceLevel takes on loading. Dividing by 100.0 rather than 100
    // keeps the fraction: -1025 becomes -10.25.
    s.setValue("SweepLevel", settings.cdbm_excitation / 100.0);
}

// Each key falls back to its own default, so a partly filled store still gives a full sweep. The
// values pass through the same limits as user input, because they may come from an instrument with
// a different range.
void VNA::LoadSweepSettings()
{
    QSettings s;
    const auto &defaults = pref.Startup.DefaultSweep;
    // A stored frequency is read as a 64-bit integer and needs no toHertz; only the default from
    // the preferences does.
    settings.f_start = s.contains("SweepStart") ? s.value("SweepStart").toULongLong()
                                                : SweepRules::toHertz(defaults.start);
    settings.f_stop = s.contains("SweepStop") ? s.value("SweepStop").toULongLong()
                                              : SweepRules::toHertz(defaults.stop);
    ConstrainAndUpdateFrequencies();
    SetIFBandwidth(s.contains("SweepBandwidth") ? s.value("SweepBandwidth").toUInt()
                                                : defaults.bandwidth);
    SetPoints(static_cast<unsigned int>(s.value("SweepPoints", defaults.points).toInt()));
    SetSourceLevel(s.value("SweepLevel", defaults.excitation).toDouble());
}

void VNA::UpdateStatusPanel()
{
    const auto range = frequencyRange();
    lStart->setText(frequencyText(range.start));
    lCenter->setText(frequencyText(SweepRules::center(range)));
    lStop->setText(frequencyText(range.stop));
    lSpan->setText(frequencyText(SweepRules::span(range)));
    lPoints->setText(QString::number(settings.points));
    lBandwidth->setText(Unit::ToString(settings.if_bandwidth, "Hz", " k", 2));
    // Reads as reached/requested, for example 3/10 while ten averages are being collected.
    lAverages->setText(QString::number(average.getLevel()) + "/" + QString::number(averages));
    lCalibration->setText(calibrationStatus());
}
