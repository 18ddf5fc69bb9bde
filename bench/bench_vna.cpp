// The whole live road inside one process: a simulated instrument streaming into the network
// analyzer mode of a shown (offscreen) main window, with its four traces and one to four of its
// plots drawing them.
//
// LiveRoad/<points>/<plots>: the instrument paced like a full-speed USB link. Reports the points
// per second that reach the traces, the points missing from the sequence, the GUI thread's share
// of a core, its CPU time per point and how often it wakes from a wait in its event loop. With
// no plot left, what the delivery of the points alone costs.
// UnpacedRoad/<points>/<plots>: the instrument as fast as the host reads; the road's capacity in
// points that reach the traces per second of CPU time of the whole process (receive and GUI
// thread).
// PerPointWork/<points>/<plots>: what the mode spends on each point it is handed, without the
// link and without drawing (the window is hidden), in time per point.
// CorrectedRoad/<points>/<plots>: LiveRoad with a full two-port (SOLT) calibration measured
// through the mode and switched on, so that every point is corrected.
// CorrectedPointWork/<points>/<plots>: PerPointWork with that calibration in force; its
// time/point less PerPointWork's at the same arguments is what correction adds on the GUI thread.
#include "../tests/VirtualInstrument/kitstandards.h"
#include "Device/device.h"
#include "Traces/trace.h"
#include "Traces/tracemodel.h"
#include "Traces/traceplot.h"
#include "VNA/vna.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "appwindow.h"
#include "liveroad.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace VI = VirtualInstrument;

namespace {

double processCpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Counts the returns of the GUI thread's event loop from a wait that could block.
class WakeCounter
{
public:
    WakeCounter()
    {
        auto dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &context,
                         [this] { waiting = true; });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &context, [this] {
            if (waiting) {
                wakeUps++;
            }
            waiting = false;
        });
    }

    long long wakeUps = 0;

private:
    QObject context;
    bool waiting = false;
};

// The plots of the active mode's page that show whenever the window does, in reading order. In a
// window never shown they all share one place, and the order of the tiles, which reads alike,
// stands.
QList<TracePlot *> pagePlots(AppWindow &window)
{
    auto page = window.getCentral()->currentWidget();
    auto plots = page->findChildren<TracePlot *>();
    plots.erase(std::remove_if(plots.begin(), plots.end(),
                               [page](TracePlot *plot) { return !plot->isVisibleTo(page); }),
                plots.end());
    std::stable_sort(plots.begin(), plots.end(), [page](TracePlot *a, TracePlot *b) {
        const auto pa = a->mapTo(page, QPoint()), pb = b->mapTo(page, QPoint());
        return std::make_pair(pa.y(), pa.x()) < std::make_pair(pb.y(), pb.x());
    });
    return plots;
}

// Closes every plot of the active mode's page but the first `count`, as the plot's own "Close"
// does. The other modes' plots stay as a user has them: hidden, they draw nothing.
void keepPlots(AppWindow &window, int count)
{
    const auto plots = pagePlots(window);
    for (int i = count; i < plots.size(); i++) {
        emit plots[i]->deleted(plots[i]);
        delete plots[i];
    }
}

// Why the window would not show exactly `count` plots, all of them on the active mode's page;
// empty if it would.
std::string keptPlotsFault(AppWindow &window, int count)
{
    auto page = window.getCentral()->currentWidget();
    int shown = 0;
    for (auto plot : window.findChildren<TracePlot *>()) {
        if (plot->isVisibleTo(&window)) {
            if (!page->isAncestorOf(plot)) {
                return "a plot outside the active mode's page would show";
            }
            shown++;
        }
    }
    if (shown != count) {
        return "the network analyzer would show " + std::to_string(shown) + " plots, not " +
               std::to_string(count);
    }
    return {};
}

// Notes the plots that paint, in themselves or in a part of them, while it lives.
class PaintWatch : public QObject
{
public:
    PaintWatch() { QCoreApplication::instance()->installEventFilter(this); }

    bool drew(const TracePlot *plot) const { return painted.count(plot) > 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            for (auto w = qobject_cast<QWidget *>(watched); w; w = w->parentWidget()) {
                if (auto plot = qobject_cast<TracePlot *>(w)) {
                    painted.insert(plot);
                    break;
                }
            }
        }
        return false;
    }

private:
    std::set<const TracePlot *> painted;
};

// keptPlotsFault() of a shown window, or why one of the kept plots drew nothing while `watch`
// lived; empty if all is well.
std::string undrawnPlotsFault(AppWindow &window, int count, const PaintWatch &watch)
{
    const auto fault = keptPlotsFault(window, count);
    if (!fault.empty()) {
        return fault;
    }
    for (auto plot : pagePlots(window)) {
        if (!watch.drew(plot)) {
            return std::string("a kept ") + plot->metaObject()->className() + " of " +
                   std::to_string(plot->width()) + " x " + std::to_string(plot->height()) +
                   " pixels never drew";
        }
    }
    return {};
}

void processEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Measures every standard of a full two-port calibration from the running sweep, as a user does,
// applies it and connects the device under test again. False if a capture never ends.
bool calibrateSOLT(VNA &vna, VI::Instrument &instrument, long points)
{
    const int sweepMilliseconds = int(points / 20) + 50;
    for (auto m : Calibration::Measurements(Calibration::Type::FullSOLT)) {
        instrument.setConnection(KitStandards::connectionFor(m));
        processEventsFor(2 * sweepMilliseconds);
        bool complete = false;
        QObject context;
        QObject::connect(&vna, &VNA::CalibrationMeasurementComplete, &context,
                         [&complete] { complete = true; });
        vna.StartCalibrationMeasurement(m);
        QElapsedTimer timeout;
        timeout.start();
        while (!complete) {
            if (timeout.elapsed() > 20 * sweepMilliseconds) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    bool applied = false;
    QObject context;
    QObject::connect(&vna, &VNA::CalibrationApplied, &context, [&applied] { applied = true; });
    vna.ApplyCalibration(Calibration::Type::FullSOLT);
    instrument.setConnection(VI::Connection::deviceUnderTest());
    return applied;
}

// Lets the points of the earlier sweeps drain before counting, and tells undrawnPlotsFault() of
// that time.
std::string warmUp(AppWindow &window, int plots)
{
    const PaintWatch watch;
    processEventsFor(300);
    return undrawnPlotsFault(window, plots, watch);
}

// Counts the points that reach `trace` over the benchmark's iterations, a sweep each.
void measureRoad(benchmark::State &state, const VI::Instrument &instrument, Trace &trace,
                 VI::Pacing pacing)
{
    const long points = long(state.range(0));
    const auto sweep = instrument.sweepSettings();
    GapCounter gaps(sweepFrequencies(sweep.f_start, sweep.f_stop, sweep.points));
    QObject::connect(&trace, &Trace::dataAdded,
                     [&gaps](Trace *, Trace::Data d) { gaps.add(d.frequency); });
    WakeCounter wakes;

    QElapsedTimer wall;
    wall.start();
    const double guiBefore = guiThreadCpuSeconds();
    const double processBefore = processCpuSeconds();
    for (auto _ : state) {
        const long long target = gaps.reached + points;
        while (gaps.reached < target) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    const double gui = guiThreadCpuSeconds() - guiBefore;
    const double process = processCpuSeconds() - processBefore;
    const double seconds = wall.nsecsElapsed() * 1e-9;
    const double reached = double(gaps.reached);

    state.SetItemsProcessed(gaps.reached);
    state.counters["points/s"] = reached / seconds;
    state.counters["missing"] = double(gaps.missing);
    state.counters["gui_core_share"] = gui / seconds;
    state.counters["gui_us/point"] = gui / reached * 1e6;
    state.counters["wakeups/s"] = double(wakes.wakeUps) / seconds;
    if (pacing == VI::Pacing::Unlimited) {
        state.counters["points/core_s"] = reached / process;
    }
}

// A shown window on the instrument, left with the named number of plots, measured.
void driveRoad(benchmark::State &state, VI::Instrument &instrument, VI::Pacing pacing,
               bool corrected)
{
    AppWindow window;
    window.resize(1280, 800);
    window.show();
    auto vna = dynamic_cast<VNA *>(Mode::getActiveMode());
    auto device = window.getDevice();
    if (!vna || !device) {
        state.SkipWithError("the main window did not connect to the simulated instrument");
        return;
    }
    const long points = long(state.range(0));
    vna->SetPoints(unsigned(points));
    auto traces = vna->findChild<TraceModel *>();
    const int plots = int(state.range(1));
    keepPlots(window, plots);
    if (corrected && !calibrateSOLT(*vna, instrument, points)) {
        state.SkipWithError("the calibration could not be measured");
        return;
    }

    const auto fault = warmUp(window, plots);
    if (!fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }

    measureRoad(state, instrument, *traces->trace(0), pacing);
}

void runRoad(benchmark::State &state, VI::Pacing pacing, bool corrected = false)
{
    VI::InstrumentOptions options;
    options.serial = "BENCH-0001";
    options.pacing = pacing;
    auto instrument = VI::attach(options);
    driveRoad(state, instrument, pacing, corrected);
    VI::detachAll();
}

void LiveRoad(benchmark::State &state)
{
    runRoad(state, VI::Pacing::FullSpeedUsb);
}

void UnpacedRoad(benchmark::State &state)
{
    runRoad(state, VI::Pacing::Unlimited);
}

void CorrectedRoad(benchmark::State &state)
{
    runRoad(state, VI::Pacing::FullSpeedUsb, true);
}

// Captures every standard of a full two-port calibration from sweeps handed to the mode as the
// simulated instrument would measure them, and applies it.
bool calibrateSOLTOffline(VNA &vna, const Protocol::SweepSettings &sweep)
{
    const VI::MeasurementModel model;
    for (auto m : Calibration::Measurements(Calibration::Type::FullSOLT)) {
        vna.StartCalibrationMeasurement(m);
        for (uint16_t i = 0; i < sweep.points; i++) {
            const auto f =
                VI::Acquisition::pointFrequency(sweep.f_start, sweep.f_stop, sweep.points, i);
            vna.NewDatapoint(VI::Acquisition::datapoint(
                model.raw(KitStandards::connectionFor(m), double(f)), f, uint16_t(i)));
        }
    }
    bool applied = false;
    QObject context;
    QObject::connect(&vna, &VNA::CalibrationApplied, &context, [&applied] { applied = true; });
    vna.ApplyCalibration(Calibration::Type::FullSOLT);
    return applied;
}

void pointWork(benchmark::State &state, bool corrected)
{
    AppWindow window;
    auto vna = dynamic_cast<VNA *>(Mode::getActiveMode());
    if (!vna) {
        state.SkipWithError("the main window has no network analyzer");
        return;
    }
    Protocol::SweepSettings sweep{};
    sweep.f_start = 1000000;
    sweep.f_stop = 6000000000;
    sweep.points = uint16_t(state.range(0));
    vna->SetStartFreq(double(sweep.f_start));
    vna->SetStopFreq(double(sweep.f_stop));
    vna->SetPoints(sweep.points);
    const int plots = int(state.range(1));
    keepPlots(window, plots);
    const auto fault = keptPlotsFault(window, plots);
    if (!fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    if (corrected && !calibrateSOLTOffline(*vna, sweep)) {
        state.SkipWithError("the calibration could not be applied");
        return;
    }

    std::vector<Protocol::Datapoint> points(sweep.points);
    for (uint16_t i = 0; i < sweep.points; i++) {
        auto &d = points[i];
        d.pointNum = i;
        d.frequency = VI::Acquisition::pointFrequency(sweep.f_start, sweep.f_stop, sweep.points, i);
        d.real_S11 = d.real_S22 = 0.5f;
        d.imag_S11 = d.imag_S22 = -0.25f;
        d.real_S21 = d.real_S12 = 0.1f;
        d.imag_S21 = d.imag_S12 = 0.02f;
    }
    for (auto _ : state) {
        for (const auto &d : points) {
            vna->NewDatapoint(d);
        }
    }
    state.counters["time/point"] =
        benchmark::Counter(double(state.iterations()) * double(sweep.points),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void PerPointWork(benchmark::State &state)
{
    pointWork(state, false);
}

void CorrectedPointWork(benchmark::State &state)
{
    pointWork(state, true);
}

}

BENCHMARK(LiveRoad)
    ->ArgsProduct({{101, 1001, 4501}, {0, 1, 2, 3, 4}})
    ->ArgNames({"points", "plots"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(UnpacedRoad)
    ->ArgsProduct({{101, 1001, 4501}, {1, 4}})
    ->ArgNames({"points", "plots"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(CorrectedRoad)
    ->ArgsProduct({{101, 4501}, {1, 4}})
    ->ArgNames({"points", "plots"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PerPointWork)
    ->ArgsProduct({{101, 1001, 4501}, {1, 4}})
    ->ArgNames({"points", "plots"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CorrectedPointWork)
    ->ArgsProduct({{101, 4501}, {1, 4}})
    ->ArgNames({"points", "plots"})
    ->Unit(benchmark::kMicrosecond);

// The application object must outlive every window and go before the program's static objects.
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QLoggingCategory::setFilterRules("*.debug=false\n*.info=false");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
