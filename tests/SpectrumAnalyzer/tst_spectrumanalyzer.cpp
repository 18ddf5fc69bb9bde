/*
 * Drives the spectrum analyzer mode through the application window and checks what it sends to a
 * virtual instrument, shows in its controls and stores in its two default traces. Tests open the
 * mode with an instrument, or pass std::nullopt, and some then hand points straight to
 * NewDatapoint. Changes go in through typed fields, clicks or setters, and the results are read
 * back from the packets received, the widgets, the traces and the log. Saved settings are cleared
 * before a test and the window is closed after it, so tests do not build on one another.
 */
#include "../Traces/plottesting.h"
#include "CustomWidgets/siunitedit.h"
#include "SpectrumAnalyzer/spectrumanalyzer.h"
#include "Traces/markerwidget.h"
#include "Traces/trace.h"
#include "Traces/tracebodeplot.h"
#include "Traces/tracemarkermodel.h"
#include "Traces/tracewidget.h"
#include "debuglog.h"
#include "devicereceiver.h"
#include "modetesting.h"
#include "testmain.h"
#include "unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>

#include <QRegularExpression>

#include <cmath>

namespace VI = VirtualInstrument;
using Type = Protocol::PacketType;

// Lets limits travel through a QTest data column and come back with QFETCH, which both need a type
// known to QVariant.
Q_DECLARE_METATYPE(Protocol::DeviceLimits)

namespace {

// The units are qulonglong because QTest compares a streamed value's type with its column's: 100 *
// MHz fits a qulonglong column, while a plain int would abort the test.
constexpr qulonglong kHz = 1000;
constexpr qulonglong MHz = 1000000;
constexpr qulonglong GHz = 1000000000;
// This is 10^7.5, the raw level that becomes 1.0 in a trace. A raw value a thousand times smaller
// becomes 0.001, which is -60 dB.
constexpr double levelScale = 31622776.60168379;

// The frequency range lies inside the built-in one, but the bandwidth limits are both higher: 100
// Hz to 100 kHz against 10 Hz to 10 kHz. A mode that kept using the built-in limits would
// therefore fail the rows that use these.
Protocol::DeviceLimits narrowLimits()
{
    auto limits = VI::defaultLimits();
    limits.minFreq = 10 * MHz;
    limits.maxFreq = 3 * GHz;
    limits.minRBW = 100;
    limits.maxRBW = 100000;
    return limits;
}

// The braces zero whatever fields are not set here, so a hand-made result carries no random
// values.
Protocol::SpectrumAnalyzerResult result(uint16_t pointNum, uint64_t frequency, float port1,
                                        float port2)
{
    Protocol::SpectrumAnalyzerResult r{};
    r.pointNum = pointNum;
    r.frequency = frequency;
    r.port1 = port1;
    r.port2 = port2;
    return r;
}

}

// QtTest runs the private slots in the order of declaration. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row, with init() before and
// cleanup() after.
class TestSpectrumAnalyzer : public QObject, ModeTesting
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithOnePlotOfBothPorts();
    void aBodePlotChosenInTheTileShowsTheSpan();
    void activationSendsTheInitialSettingsOnce();
    void tracesAndMarkerDocks();
    void aTraceAddedInItsPanelShowsPort1();
    void pointsFollowTheSpan_data();
    void pointsFollowTheSpan();
    void frequencyRulesAreTheNetworkAnalyzers_data();
    void frequencyRulesAreTheNetworkAnalyzers();
    void resolutionBandwidthIsClampedAndAnnounced_data();
    void resolutionBandwidthIsClampedAndAnnounced();
    void acquisitionControlsSendTheirBits_data();
    void acquisitionControlsSendTheirBits();
    void resultsReachTheTracesScaled_data();
    void resultsReachTheTracesScaled();
    void resultsOfTheLastSweepAreDropped();
    void anIntermediateSweepWithTheSameStartLeavesNoPoints();
    void offGridResultsDoNotGrowTheTraces();
    void zoomChangesLeaveWholeSweeps_data();
    void zoomChangesLeaveWholeSweeps();
    void theInstrumentsResultsReachBothTraces();
    void aToneStandsAboveTheNoiseFloor();

private:
    bool openAnalyzer(Protocol::DeviceLimits limits = VI::defaultLimits());
    // The cast gives null while another mode is active. The helpers and tests dereference the
    // result directly, so the analyzer has to be opened first.
    SpectrumAnalyzer *analyzer() const
    {
        return dynamic_cast<SpectrumAnalyzer *>(Mode::getActiveMode());
    }
    // The model is looked up among the mode's own children, so the indexes passed to trace() count
    // this mode's traces and not another's.
    TraceModel &traceModel() const { return *analyzer()->findChild<TraceModel *>(); }
    Trace *trace(unsigned int index) const { return traceModel().trace(index); }
    // The other modes have widgets of the same names.
    template <typename T> T *control(const QString &name) const
    {
        // The search is limited to toolbars whose object name ends in the mode's name.
        for (auto toolbar : window->findChildren<QToolBar *>()) {
            if (toolbar->objectName().endsWith("Spectrum Analyzer")) {
                if (auto w = toolbar->findChild<T *>(name)) {
                    return w;
                }
            }
        }
        // qFatal ends the program, so callers can use the returned pointer without a null check,
        // and the function needs no return after it.
        qFatal("No control %s", qPrintable(name));
    }
    std::vector<Protocol::SpectrumAnalyzerSettings> settingsReceived() const;
    void type(QWidget *field, const QString &text);
    // Waits for the instrument's sweep with these settings in both traces, and checks that they
    // hold that sweep's points alone for a while.
    void expectOnlyTheSweep(uint64_t start, uint64_t stop, VI::FrequencyStep step);
};

void TestSpectrumAnalyzer::initTestCase()
{
    // A default-constructed QSettings picks its store by these two names, so they must be set
    // before init() clears it.
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
}

void TestSpectrumAnalyzer::init()
{
    // Otherwise settings saved by one test, or by an earlier run, could replace the initial values
    // that the tests expect.
    QSettings().clear();
}

void TestSpectrumAnalyzer::cleanup()
{
    // QtTest also calls this after a failed test, so an early return from a check still closes the
    // window.
    close();
}

// Opens the mode with a virtual instrument that has the given limits. The result must be checked,
// because the accessors above rely on the mode being active.
bool TestSpectrumAnalyzer::openAnalyzer(Protocol::DeviceLimits limits)
{
    VI::InstrumentOptions options;
    options.limits = limits;
    options.pacing = VI::Pacing::FullSpeedUsb;
    return open(options, "Spectrum Analyzer");
}

// Lists the settings of the packets still on the instrument's record, so its size tells how many
// were sent since clearReceived() and not just what the last one held.
std::vector<Protocol::SpectrumAnalyzerSettings> TestSpectrumAnalyzer::settingsReceived() const
{
    std::vector<Protocol::SpectrumAnalyzerSettings> sent;
    for (const auto &received : instrument->received(Type::SpectrumAnalyzerSettings)) {
        sent.push_back(received.packet.spectrumSettings);
    }
    return sent;
}

// Enters a value as a user does: the keys go to the focused field and Return commits the text.
// This exercises the field's parsing as well, which a call to the mode's setter would skip.
void TestSpectrumAnalyzer::type(QWidget *field, const QString &text)
{
    field->setFocus();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// A failed check in here returns from this helper alone. Callers that go on afterwards have to ask
// QTest::currentTestFailed() and return themselves.
void TestSpectrumAnalyzer::expectOnlyTheSweep(uint64_t start, uint64_t stop, VI::FrequencyStep step)
{
    const uint16_t points = SpectrumAnalyzer::pointsForSpan({start, stop});
    // The size is compared first, so the loop reads no sample beyond the end. The exact comparison
    // of doubles is sound because the frequencies are whole numbers of hertz, far below 2^53.
    const auto holdsTheSweep = [&](Trace *trace) {
        if (trace->size() != points) {
            return false;
        }
        for (uint16_t i = 0; i < points; i++) {
            if (trace->sample(i).frequency !=
                double(VI::Acquisition::pointFrequency(start, stop, points, i, step))) {
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(holdsTheSweep(trace(0)) && holdsTheSweep(trace(1)), 10000);
    // Points of an earlier sweep that were let in stay there: they are not overwritten.
    for (int check = 0; check < 5; check++) {
        // Five waits of 20 ms keep the event loop running for about 100 ms, in which late points
        // of an earlier sweep could still arrive and spoil the traces.
        QTest::qWait(20);
        QCOMPARE(trace(0)->size(), unsigned(points));
        QCOMPARE(trace(1)->size(), unsigned(points));
        QVERIFY(holdsTheSweep(trace(0)) && holdsTheSweep(trace(1)));
    }
}

void TestSpectrumAnalyzer::startsWithOnePlotOfBothPorts()
{
    QVERIFY(open(std::nullopt, "Spectrum Analyzer"));
    QCOMPARE(traceModel().rowCount(), 2);
    QCOMPARE(trace(0)->name(), QString("Port1"));
    QCOMPARE(trace(0)->liveParameter(), Trace::LiveParameter::Port1);
    QCOMPARE(trace(0)->color(), QColor(Qt::yellow));
    QCOMPARE(trace(1)->name(), QString("Port2"));
    QCOMPARE(trace(1)->liveParameter(), Trace::LiveParameter::Port2);
    QCOMPARE(trace(1)->color(), QColor(Qt::blue));
    // The search starts at the central area's current page, so plots on other pages are not
    // counted.
    const auto plots = window->getCentral()->currentWidget()->findChildren<TraceBodePlot *>();
    QCOMPARE(plots.size(), 1);
    QVERIFY(plots[0]->isVisible());

    // The four fields describe one span and have to agree: the centre is (950 + 1050) / 2 = 1000
    // MHz and the span is 1050 - 950 = 100 MHz.
    QCOMPARE(control<SIUnitEdit>("eStart")->value(), 950e6);
    QCOMPARE(control<SIUnitEdit>("eStop")->value(), 1050e6);
    QCOMPARE(control<SIUnitEdit>("eCenter")->value(), 1e9);
    QCOMPARE(control<SIUnitEdit>("eSpan")->value(), 100e6);
    QCOMPARE(control<SIUnitEdit>("eBandwidth")->value(), 10000.0);
    QCOMPARE(control<SIUnitEdit>("eBandwidth")->toolTip(), QString("RBW"));
    QCOMPARE(control<QComboBox>("cbWindowType")->currentText(), QString("Kaiser"));
    QCOMPARE(control<QComboBox>("cbDetector")->currentText(), QString("+Peak"));
    QVERIFY(!control<QCheckBox>("cbSignalID")->isChecked());
}

void TestSpectrumAnalyzer::aBodePlotChosenInTheTileShowsTheSpan()
{
    QVERIFY(open(std::nullopt, "Spectrum Analyzer"));
    // The span moves before the new plot exists, so the plot has to pick up the current span when
    // it is created. The width stays 100 MHz, which puts the limits 50 MHz to either side of 2
    // GHz.
    analyzer()->SetCenterFreq(2e9);
    auto central = window->getCentral()->currentWidget();
    auto plot = PlotTesting::replaceByNewBodePlot(central->findChild<TraceBodePlot *>());
    QVERIFY(plot);
    QCOMPARE(PlotTesting::frequencyAxis(plot).lowerBound(), 1950e6);
    QCOMPARE(PlotTesting::frequencyAxis(plot).upperBound(), 2050e6);
}

void TestSpectrumAnalyzer::activationSendsTheInitialSettingsOnce()
{
    VI::InstrumentOptions options;
    // No mode name is given here, so the analyzer is entered by the click below and the packet
    // checked is the one that its activation causes.
    QVERIFY(open(options));
    QTest::mouseClick(modeButton("Spectrum Analyzer"), Qt::LeftButton);
    QVERIFY(receivedExactly({int(Type::SpectrumAnalyzerSettings)}));
    const auto sent = instrument->spectrumSettings();
    QCOMPARE(sent.f_start, uint64_t(950 * MHz));
    QCOMPARE(sent.f_stop, uint64_t(1050 * MHz));
    QCOMPARE(sent.RBW, 10000u);
    QCOMPARE(int(sent.pointNum), 1001);
    // The numbers belong to the entries shown at the start: window 1 is "Kaiser" and detector 0 is
    // "+Peak".
    QCOMPARE(int(sent.WindowType), 1);
    QCOMPARE(int(sent.Detector), 0);
    QCOMPARE(int(sent.SignalID), 0);
}

void TestSpectrumAnalyzer::tracesAndMarkerDocks()
{
    QVERIFY(open(std::nullopt, "Spectrum Analyzer"));
    auto traces = window->findChild<QDockWidget *>("TracesSpectrum Analyzer");
    auto marker = window->findChild<QDockWidget *>("MarkerSpectrum Analyzer");
    QVERIFY(traces && marker);
    QVERIFY(traces->isVisible() && marker->isVisible());
    QCOMPARE(window->dockWidgetArea(traces), Qt::LeftDockWidgetArea);
    QCOMPARE(window->dockWidgetArea(marker), Qt::BottomDockWidgetArea);
    auto traceView = qobject_cast<TraceWidget *>(traces->widget())->findChild<QTableView *>();
    QCOMPARE(traceView->model(), &traceModel());
    auto markerView = qobject_cast<MarkerWidget *>(marker->widget())->findChild<QTableView *>();
    QVERIFY(markerView && qobject_cast<TraceMarkerModel *>(markerView->model()));
    // The addresses are compared: the marker table must work on this mode's own trace model, the
    // same one the trace table shows, not on an equal-looking one.
    QCOMPARE(&qobject_cast<TraceMarkerModel *>(markerView->model())->getModel(), &traceModel());
}

void TestSpectrumAnalyzer::aTraceAddedInItsPanelShowsPort1()
{
    QVERIFY(openAnalyzer());
    auto panel = window->findChild<QDockWidget *>("TracesSpectrum Analyzer")->widget();
    QTest::mouseClick(panel->findChild<QPushButton *>("add"), Qt::LeftButton);
    QCOMPARE(traceModel().rowCount(), 3);
    QCOMPARE(trace(2)->liveParameter(), Trace::LiveParameter::Port1);
    // Added in the middle of a sweep, the trace holds the start once the next sweep has begun.
    QTRY_VERIFY(trace(2)->size() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(trace(2)->sample(0).frequency, 950e6, 30000);
}

void TestSpectrumAnalyzer::pointsFollowTheSpan_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("stop");
    QTest::addColumn<qulonglong>("sentStart");
    QTest::addColumn<qulonglong>("sentStop");
    QTest::addColumn<int>("points");

    // There is one point per hertz plus one, up to 1001. A span of 999 Hz gives 1000 points, 500
    // Hz gives 501 and zero gives 1, while 1 kHz and wider spans give 1001.
    QTest::newRow("wide") << 100e6 << 200e6 << 100 * MHz << 200 * MHz << 1001;
    QTest::newRow("1 kHz") << 1e9 << 1e9 + 1000 << GHz << GHz + 1000 << 1001;
    QTest::newRow("999 Hz") << 1e9 << 1e9 + 999 << GHz << GHz + 999 << 1000;
    QTest::newRow("500 Hz") << 1e9 << 1e9 + 500 << GHz << GHz + 500 << 501;
    QTest::newRow("zero span") << 1e9 << 1e9 << GHz << GHz << 1;
    // The stop of 500 kHz is raised to the 1 MHz minimum. That is still below the start of 2 MHz,
    // so the start is pulled down to it and one point remains.
    QTest::newRow("stop below the minimum") << 2e6 << 500e3 << 1 * MHz << 1 * MHz << 1;
}

void TestSpectrumAnalyzer::pointsFollowTheSpan()
{
    QFETCH(double, start);
    QFETCH(double, stop);
    QFETCH(qulonglong, sentStart);
    QFETCH(qulonglong, sentStop);
    QFETCH(int, points);

    QVERIFY(openAnalyzer());
    // The starts in the table lie below the initial stop of 1050 MHz, so this step does not push
    // the stop along. The packet caused by the stop below must carry this start too.
    analyzer()->SetStartFreq(start);
    instrument->clearReceived();
    analyzer()->SetStopFreq(stop);
    QVERIFY(receivedExactly({int(Type::SpectrumAnalyzerSettings)}));
    const auto sent = settingsReceived();
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].f_start, uint64_t(sentStart));
    QCOMPARE(sent[0].f_stop, uint64_t(sentStop));
    QCOMPARE(int(sent[0].pointNum), points);
    QCOMPARE(sent[0].RBW, 10000u);
}

void TestSpectrumAnalyzer::frequencyRulesAreTheNetworkAnalyzers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("argument");
    QTest::addColumn<Protocol::DeviceLimits>("limits");
    QTest::addColumn<qulonglong>("start");
    QTest::addColumn<qulonglong>("stop");

    // From the initial 950 MHz to 1050 MHz.
    const auto builtIn = VI::defaultLimits();
    // A start above the stop takes the stop with it and leaves a zero span, instead of swapping
    // the two or being refused.
    QTest::newRow("start above stop") << "start" << 2e9 << builtIn << 2 * GHz << 2 * GHz;
    QTest::newRow("stop above the maximum") << "stop" << 7e9 << builtIn << 950 * MHz << 6 * GHz;
    QTest::newRow("center") << "center" << 2e9 << builtIn << 1950 * MHz << 2050 * MHz;
    // Half the span would be 50 MHz, more than the centre of 40 MHz. The stop therefore lands at
    // twice the centre, 80 MHz, and the start at the 1 MHz minimum. The centre field then shows
    // 40.5 MHz and not the 40 MHz typed.
    QTest::newRow("center below half the span")
        << "center" << 40e6 << builtIn << 1 * MHz << 80 * MHz;
    QTest::newRow("span") << "span" << 10e6 << builtIn << 995 * MHz << 1005 * MHz;
    // Zooming in halves the span around its centre and zooming out doubles it: 100 MHz becomes 50
    // MHz or 200 MHz, both around 1 GHz. These rows press buttons, so their argument is not used.
    QTest::newRow("zoom in") << "zoom in" << 0.0 << builtIn << 975 * MHz << 1025 * MHz;
    QTest::newRow("zoom out") << "zoom out" << 0.0 << builtIn << 900 * MHz << 1100 * MHz;
    QTest::newRow("full span") << "full span" << 0.0 << builtIn << 1 * MHz << 6 * GHz;
    QTest::newRow("instrument: full span")
        << "full span" << 0.0 << narrowLimits() << 10 * MHz << 3 * GHz;
    QTest::newRow("instrument: start below its minimum")
        << "start" << 5e6 << narrowLimits() << 10 * MHz << 1050 * MHz;
}

void TestSpectrumAnalyzer::frequencyRulesAreTheNetworkAnalyzers()
{
    QFETCH(QString, action);
    QFETCH(double, argument);
    QFETCH(Protocol::DeviceLimits, limits);
    QFETCH(qulonglong, start);
    QFETCH(qulonglong, stop);

    QVERIFY(openAnalyzer(limits));
    if (action == "start") {
        // The 'f' format with no decimals types plain digits, 2000000000 for 2e9, where the
        // default format would give an exponent.
        type(control<SIUnitEdit>("eStart"), QString::number(argument, 'f', 0));
    } else if (action == "stop") {
        type(control<SIUnitEdit>("eStop"), QString::number(argument, 'f', 0));
    } else if (action == "center") {
        type(control<SIUnitEdit>("eCenter"), QString::number(argument, 'f', 0));
    } else if (action == "span") {
        type(control<SIUnitEdit>("eSpan"), QString::number(argument, 'f', 0));
    } else if (action == "zoom in") {
        control<QPushButton>("bZoomIn")->click();
    } else if (action == "zoom out") {
        control<QPushButton>("bZoomOut")->click();
    } else if (action == "full span") {
        control<QPushButton>("bFull")->click();
    }
    // The fields must show the limits that came out of the rules, not the text typed.
    QCOMPARE(control<SIUnitEdit>("eStart")->value(), double(start));
    QCOMPARE(control<SIUnitEdit>("eStop")->value(), double(stop));
    QCOMPARE(control<SIUnitEdit>("eCenter")->value(), double(start + (stop - start) / 2));
    QCOMPARE(control<SIUnitEdit>("eSpan")->value(), double(stop - start));
    // One action can move both the start and the stop, as in the row "start above stop", and must
    // still cause a single packet holding the final pair.
    QVERIFY(receivedExactly({int(Type::SpectrumAnalyzerSettings)}));
    const auto sent = settingsReceived();
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].f_start, uint64_t(start));
    QCOMPARE(sent[0].f_stop, uint64_t(stop));
}

void TestSpectrumAnalyzer::resolutionBandwidthIsClampedAndAnnounced_data()
{
    QTest::addColumn<Protocol::DeviceLimits>("limits");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<uint>("sent");

    const auto builtIn = VI::defaultLimits();
    // The fraction is cut off, not rounded: 12.7 becomes 12, not 13.
    QTest::newRow("fraction of a hertz") << builtIn << "12.7" << 12u;
    QTest::newRow("above the maximum") << builtIn << "50000" << 10000u;
    QTest::newRow("below the minimum") << builtIn << "5" << 10u;
    // The same 50000 that the built-in limits cut to 10000 passes here, because this instrument
    // allows up to 100 kHz.
    QTest::newRow("instrument: above 10 kHz") << narrowLimits() << "50000" << 50000u;
    QTest::newRow("instrument: below its minimum") << narrowLimits() << "50" << 100u;
}

void TestSpectrumAnalyzer::resolutionBandwidthIsClampedAndAnnounced()
{
    QFETCH(Protocol::DeviceLimits, limits);
    QFETCH(QString, typed);
    QFETCH(uint, sent);

    QVERIFY(openAnalyzer(limits));
    // The spy is attached once the mode is open, so it counts the announcement caused by the typed
    // value and none made while opening.
    QSignalSpy announced(analyzer(), &SpectrumAnalyzer::RBWChanged);
    auto eBandwidth = control<SIUnitEdit>("eBandwidth");
    type(eBandwidth, typed);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced[0][0].toDouble(), double(sent));
    QCOMPARE(eBandwidth->value(), double(sent));
    // The placeholder must show the clamped value as well, so that an emptied field does not
    // suggest the text last typed.
    QCOMPARE(eBandwidth->placeholderText(), Unit::ToString(sent, "Hz", " k", 3));
    QVERIFY(receivedExactly({int(Type::SpectrumAnalyzerSettings)}));
    const auto settings = settingsReceived();
    QCOMPARE(settings.size(), size_t(1));
    QCOMPARE(settings[0].RBW, sent);
}

void TestSpectrumAnalyzer::acquisitionControlsSendTheirBits_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("detector");
    QTest::addColumn<int>("signalID");

    // A row changes one control, and the other columns repeat the initial window 1, detector 0 and
    // signal ID 0. A control that wrote into its neighbour's bits would show up there.
    QTest::newRow("window none") << "cbWindowType"
                                 << "None" << 0 << 0 << 0;
    QTest::newRow("window Hann") << "cbWindowType"
                                 << "Hann" << 2 << 0 << 0;
    QTest::newRow("window flat top") << "cbWindowType"
                                     << "Flat Top" << 3 << 0 << 0;
    QTest::newRow("detector -peak") << "cbDetector"
                                    << "-Peak" << 1 << 1 << 0;
    QTest::newRow("detector sample") << "cbDetector"
                                     << "Sample" << 1 << 2 << 0;
    QTest::newRow("detector normal") << "cbDetector"
                                     << "Normal" << 1 << 3 << 0;
    QTest::newRow("detector average") << "cbDetector"
                                      << "Average" << 1 << 4 << 0;
    QTest::newRow("signal ID") << "cbSignalID"
                               << "" << 1 << 0 << 1;
}

void TestSpectrumAnalyzer::acquisitionControlsSendTheirBits()
{
    QFETCH(QString, control);
    QFETCH(QString, choice);
    QFETCH(int, window);
    QFETCH(int, detector);
    QFETCH(int, signalID);

    QVERIFY(openAnalyzer());
    // Both traces need points first, or finding them empty after the change would prove nothing.
    QTRY_VERIFY(trace(0)->size() > 0 && trace(1)->size() > 0);
    QSignalSpy span(&traceModel(), &TraceModel::SpanChanged);
    instrument->clearReceived();
    if (control == "cbSignalID") {
        // The fetched variable named control hides the member template of that name, so this-> is
        // needed to reach it.
        this->control<QCheckBox>(control)->click();
    } else {
        auto box = this->control<QComboBox>(control);
        box->setCurrentIndex(box->findText(choice));
    }
    // No events are processed between the change and these checks, so the traces must have been
    // cleared within the change itself, before new results could fill them again.
    QCOMPARE(trace(0)->size(), 0u);
    QCOMPARE(trace(1)->size(), 0u);
    // The span's limits stay the same, yet the signal is expected once when an acquisition setting
    // changes.
    QCOMPARE(span.count(), 1);
    QVERIFY(receivedExactly({int(Type::SpectrumAnalyzerSettings)}));
    const auto sent = settingsReceived();
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(int(sent[0].WindowType), window);
    QCOMPARE(int(sent[0].Detector), detector);
    QCOMPARE(int(sent[0].SignalID), signalID);
    QCOMPARE(sent[0].f_start, uint64_t(950 * MHz));
    QCOMPARE(sent[0].RBW, 10000u);
    QCOMPARE(int(sent[0].pointNum), 1001);
}

void TestSpectrumAnalyzer::resultsReachTheTracesScaled_data()
{
    QTest::addColumn<float>("port1");
    QTest::addColumn<float>("port2");
    QTest::addColumn<double>("level1");
    QTest::addColumn<double>("level2");

    // 10^7.5 is stored as the float 31622776.
    QTest::newRow("0 dB") << float(levelScale) << float(levelScale / 10) << 1.0 << 0.1;
    QTest::newRow("-60 dB") << float(levelScale / 1000) << 0.0f << 0.001 << 0.0;
    QTest::newRow("negative levels as magnitudes")
        << float(-levelScale / 2) << float(-levelScale) << 0.5 << 1.0;
}

void TestSpectrumAnalyzer::resultsReachTheTracesScaled()
{
    QFETCH(float, port1);
    QFETCH(float, port2);
    QFETCH(double, level1);
    QFETCH(double, level2);

    QVERIFY(open(std::nullopt, "Spectrum Analyzer"));
    QSignalSpy processed(analyzer(), &SpectrumAnalyzer::dataChanged);
    analyzer()->NewDatapoint(result(0, 950 * MHz, port1, port2));
    // The second point lies on the sweep's grid: 100 MHz divided into 1000 steps makes 100 kHz per
    // point. A point off the grid would be dropped.
    analyzer()->NewDatapoint(result(1, 950 * MHz + 100 * kHz, port1, port2));
    QCOMPARE(processed.count(), 2);
    for (unsigned int i = 0; i < 2; i++) {
        QCOMPARE(trace(0)->size(), 2u);
        QCOMPARE(trace(1)->size(), 2u);
        const auto p1 = trace(0)->sample(i);
        const auto p2 = trace(1)->sample(i);
        QCOMPARE(p1.frequency, double(950 * MHz + i * 100 * kHz));
        // The complex values are compared, not just their magnitudes, so a negative raw level must
        // arrive as a positive real number.
        QVERIFY2(std::abs(p1.S - std::complex<double>(level1)) < 1e-6,
                 qPrintable(QString::number(std::abs(p1.S))));
        QVERIFY2(std::abs(p2.S - std::complex<double>(level2)) < 1e-6,
                 qPrintable(QString::number(std::abs(p2.S))));
    }
}

void TestSpectrumAnalyzer::resultsOfTheLastSweepAreDropped()
{
    QVERIFY(open(std::nullopt, "Spectrum Analyzer"));
    const float level = float(levelScale);
    analyzer()->NewDatapoint(result(0, 950 * MHz, level, level));
    analyzer()->NewDatapoint(result(1, 950 * MHz + 100 * kHz, level, level));
    // Zoomed in: 975 MHz to 1025 MHz, 50 kHz between points.
    analyzer()->SpanZoomIn();
    QCOMPARE(trace(0)->size(), 0u);

    // Still on their way from the last sweep: within the new span, but not of this sweep.
    analyzer()->NewDatapoint(result(300, 980 * MHz, level, level));
    analyzer()->NewDatapoint(result(301, 980 * MHz + 100 * kHz, level, level));
    QCOMPARE(trace(0)->size(), 0u);
    QCOMPARE(trace(1)->size(), 0u);

    analyzer()->NewDatapoint(result(0, 975 * MHz, level, level));
    analyzer()->NewDatapoint(result(1, 975 * MHz + 50 * kHz, level, level));
    QCOMPARE(trace(0)->size(), 2u);
    QCOMPARE(trace(0)->sample(1).frequency, double(975 * MHz + 50 * kHz));
    // Numbered beyond the sweep or outside its span: what came before them was not of this sweep
    // either.
    analyzer()->NewDatapoint(result(1001, 1000 * MHz, level, level));
    QCOMPARE(trace(0)->size(), 0u);
    analyzer()->NewDatapoint(result(0, 975 * MHz, level, level));
    // The number is valid here, but 1030 MHz lies above the stop of 1025 MHz.
    analyzer()->NewDatapoint(result(1, 1030 * MHz, level, level));
    QCOMPARE(trace(0)->size(), 0u);
    QCOMPARE(trace(1)->size(), 0u);
}

// The sweep from 1.2 GHz to 2.205 GHz that runs between the first two changes begins where the
// last one does, and its next points lie within the last one's span.
void TestSpectrumAnalyzer::anIntermediateSweepWithTheSameStartLeavesNoPoints()
{
    QVERIFY(openAnalyzer(narrowLimits()));
    analyzer()->SetStopFreq(2.205e9);
    analyzer()->SetStartFreq(2.195e9);
    expectOnlyTheSweep(2195 * MHz, 2205 * MHz, VI::FrequencyStep::Exact);
    if (QTest::currentTestFailed()) {
        return;
    }
    DebugLog log;
    // The sweep in between has steps of 1005 MHz / 1000 = 1.005 MHz. Its points 0 to 99 lie within
    // the final span, the last of them at 1299.495 MHz, so a check of the span alone would let
    // them in.
    analyzer()->SetStartFreq(1.2e9);
    analyzer()->SetStopFreq(1.3e9);
    analyzer()->SetRBW(100e3);
    // The bandwidth is the last of the three changes, so once the instrument has it, its settings
    // are the final ones.
    QTRY_COMPARE(instrument->spectrumSettings().RBW, 100000u);
    expectOnlyTheSweep(1200 * MHz, 1300 * MHz, VI::FrequencyStep::Exact);
    const QStringList lines = log.startingWith("Spectrum Analyzer: ");
    // The pattern also checks the grammar: "1 point" in the singular, and "points" for 2 and
    // above. A line reporting 0 points does not match.
    const QRegularExpression lost(
        "^Spectrum Analyzer: (dropped|discarded) (1 point|([2-9]|[1-9][0-9]+) "
        "points) of (an earlier sweep|a broken pass|the sweep in force "
        "before its grid was known)$");
    QVERIFY2(!lines.isEmpty(), "no line of the points lost");
    // The filter keeps the matching lines, so equality means that no other line was written under
    // this prefix.
    QVERIFY2(lines.filter(lost) == lines, qPrintable(lines.join('\n')));
    // The instrument writes its own lines there; the mode's stay out.
    const QStringList deviceLog = deviceLogLines(*window);
    QVERIFY2(deviceLog.filter("Spectrum Analyzer:").isEmpty(), qPrintable(deviceLog.join('\n')));
}

void TestSpectrumAnalyzer::offGridResultsDoNotGrowTheTraces()
{
    QVERIFY(open(std::nullopt, "Spectrum Analyzer"));
    const float level = float(levelScale);
    const auto frequency = [](uint16_t i) {
        return VI::Acquisition::pointFrequency(950 * MHz, 1050 * MHz, 1001, i);
    };
    for (uint16_t i = 0; i < 1001; i++) {
        analyzer()->NewDatapoint(result(i, frequency(i), level, level));
    }
    QCOMPARE(trace(0)->size(), 1001u);
    // Within the span and each near its place, but not on the sweep's frequencies.
    QRandomGenerator random(5);
    const int offGrid = 20000;
    for (int n = 0; n < offGrid; n++) {
        const auto i = uint16_t(random.bounded(1000));
        // The offset is 1 to 40000 Hz, less than half of the 100 kHz step, so point i stays the
        // nearest one. Numbers stop at 999, since an offset on point 1000 would leave the span.
        analyzer()->NewDatapoint(result(i, frequency(i) + 1 + random.bounded(40000), level, level));
    }
    QCOMPARE(trace(0)->size(), 1001u);
    QCOMPARE(trace(1)->size(), 1001u);
    for (uint16_t i = 0; i < 1001; i++) {
        QCOMPARE(trace(0)->sample(i).frequency, double(frequency(i)));
    }
    const auto deviceLog = deviceLogLines(*window);
    DebugLog log;
    // Changing the settings ends the sweep, and the mode then reports the points it dropped: one
    // line with the total, not 20000 lines.
    analyzer()->SetRBW(1000);
    QCOMPARE(log.startingWith("Spectrum Analyzer: "),
             QStringList{
                 QString("Spectrum Analyzer: dropped %1 points of an earlier sweep").arg(offGrid)});
    QCOMPARE(deviceLogLines(*window), deviceLog);
}

void TestSpectrumAnalyzer::zoomChangesLeaveWholeSweeps_data()
{
    ModeTesting::addFrequencyStepRows();
}

void TestSpectrumAnalyzer::zoomChangesLeaveWholeSweeps()
{
    QFETCH(VI::FrequencyStep, step);
    VI::InstrumentOptions options;
    options.pacing = VI::Pacing::FullSpeedUsb;
    options.step = step;
    QVERIFY(open(options, "Spectrum Analyzer"));
    // Steps of a fraction of a hertz more than whole ones, which the instrument's rule rounds.
    analyzer()->SetStartFreq(950e6 + 7);
    analyzer()->SetStopFreq(1050e6 + 7 + 37);
    QRandomGenerator random(16);
    for (int change = 0; change < 20; change++) {
        // Changes land anywhere in the sweep the instrument is running, also at its wrap.
        QTest::qWait(random.bounded(30));
        // Zooming in and out by turns keeps the span near two widths, so twenty changes do not run
        // into a limit.
        if (change % 2 == 0) {
            analyzer()->SpanZoomIn();
        } else {
            analyzer()->SpanZoomOut();
        }
        // The limits are read back after the zoom, so the expected sweep starts from the mode's
        // own rounded values.
        const auto start = uint64_t(control<SIUnitEdit>("eStart")->value());
        const auto stop = uint64_t(control<SIUnitEdit>("eStop")->value());
        expectOnlyTheSweep(start, stop, step);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

// Each result reaches the mode before this receiver, which connects later: when the receiver
// sees a result, both traces must already hold it.
void TestSpectrumAnalyzer::theInstrumentsResultsReachBothTraces()
{
    QVERIFY(openAnalyzer());
    analyzer()->SetSpan(1e6);
    waitForSends();
    DeviceReceiver receiver;
    receiver.listen(*window->getDevice());
    int checked = 0;
    QString mismatch;
    connect(window->getDevice(), &Device::SpectrumResultReceived, &receiver,
            [&](Protocol::SpectrumAnalyzerResult r) {
                // Skips results while trace 0 is not full, and those below the new start of 999.5
                // MHz, which belong to the earlier, wider span.
                if (trace(0)->size() != 1001 || r.frequency < 999500 * kHz) {
                    return;
                }
                const auto p1 = trace(0)->sample(r.pointNum);
                const auto p2 = trace(1)->sample(r.pointNum);
                // The tolerance is relative because noise levels are tiny: at 1e-5 an absolute
                // 1e-6 would let an error of ten percent pass. A mismatch is recorded and checked
                // later, as a QTest check in here would leave the lambda and not the test.
                if (p1.frequency != double(r.frequency) || p2.frequency != double(r.frequency) ||
                    std::abs(std::abs(p1.S) - r.port1 / levelScale) > 1e-6 * std::abs(p1.S) ||
                    std::abs(std::abs(p2.S) - r.port2 / levelScale) > 1e-6 * std::abs(p2.S)) {
                    mismatch = QString("point %1").arg(r.pointNum);
                }
                checked++;
            });
    // 2000 checked results are almost two sweeps of 1001 points, so the traces are also tested
    // while being overwritten.
    QTRY_VERIFY_WITH_TIMEOUT(checked >= 2000, 20000);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(receiver.allOnGuiThread);
}

void TestSpectrumAnalyzer::aToneStandsAboveTheNoiseFloor()
{
    QVERIFY(openAnalyzer());
    QTRY_VERIFY(trace(0)->size() == 1001);
    QSignalSpy processed(analyzer(), &SpectrumAnalyzer::dataChanged);
    QTRY_VERIFY(processed.count() >= 1001);
    // Both start values fail the checks below if no matching sample turns up: -300 is far from the
    // tone, and a floor of 0, which stands for none seen yet, is not below -80.
    double tone = -300, floor = 0;
    for (unsigned int i = 0; i < trace(0)->size(); i++) {
        const auto sample = trace(0)->sample(i);
        const double dB = 20 * std::log10(std::abs(sample.S));
        // The exact comparison can hold because 1 GHz is point 500 of the grid: 950 MHz + 500 *
        // 100 kHz.
        if (sample.frequency == 1e9) {
            tone = dB;
        } else if (sample.frequency > 1010e6) {
            // Keeps the highest sample more than 10 MHz above the tone, so the limit applies to
            // the strongest noise there and not to an average.
            floor = std::max(floor == 0 ? -300 : floor, dB);
        }
    }
    // The virtual instrument's test tone at 1 GHz, -30 dBm, far above the receiver's noise.
    QVERIFY2(std::abs(tone + 30) < 1.5, qPrintable(QString::number(tone)));
    QVERIFY2(floor < -80, qPrintable(QString::number(floor)));
}

// The moc output has to be included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
VNA_TEST_MAIN(TestSpectrumAnalyzer)
#include "tst_spectrumanalyzer.moc"
