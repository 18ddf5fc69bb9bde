// The receive path of a connected Device as the application sees it: the virtual instrument's
// 64-byte bulk transfers, the reader's buffer and the decoder on the USB thread, and the hand-over
// of every point to a receiver on the GUI thread, which runs its event loop as the program does.
//
// Reported: points per second reaching the GUI thread, points missing from the numbering, the GUI
// thread's share of a core, its CPU time per point and how often it wakes up. GuiThreadHeldUp
// blocks the GUI thread for four seconds of a full-speed stream, longer than the Device's backlog
// holds, and shows the points that bound drops.
#include "Device/device.h"
#include "VirtualInstrument/virtualinstrument.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <time.h>

namespace {

Protocol::SweepSettings sweep(uint16_t sweepPoints)
{
    Protocol::SweepSettings s{};
    s.f_start = 1000000;
    s.f_stop = 6000000000;
    s.points = sweepPoints;
    s.if_bandwidth = 10000;
    s.cdbm_excitation = -1000;
    s.excitePort1 = 1;
    s.excitePort2 = 1;
    return s;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "bench_receivepath";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// What reaches the GUI thread: the count, the gaps in the numbering and the wake-ups.
struct GuiReceiver : QObject
{
    std::int64_t points = 0;
    std::int64_t missing = 0;
    std::int64_t wakeUps = 0;
    int lastPoint = -1;

    // A gap is counted modulo the sweep: a sweep longer than any gap shows every missing point.
    GuiReceiver(Device &device, int sweepPoints)
    {
        connect(&device, &Device::DatapointReceived, this, [=](Protocol::Datapoint d) {
            if (lastPoint >= 0) {
                missing += (d.pointNum + sweepPoints - lastPoint - 1) % sweepPoints;
            }
            lastPoint = d.pointNum;
            ++points;
            arrived();
        });
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
                [this] { ++wakeUps; });
    }

    // Runs the event loop until `target` points have arrived; false when they stop coming.
    bool runUntil(std::int64_t target)
    {
        QEventLoop loop;
        stopAt = target;
        running = &loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (points < target) {
            loop.exec();
        }
        running = nullptr;
        return points >= target;
    }

    void runFor(std::chrono::milliseconds duration)
    {
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    void arrived()
    {
        if (running && points >= stopAt) {
            running->quit();
        }
    }

    QEventLoop *running = nullptr;
    std::int64_t stopAt = 0;
};

// One connected instrument streaming the sweep; the first sweep also computes the measurement
// model, later ones replay it.
struct Stream
{
    std::unique_ptr<Device> device;
    std::unique_ptr<GuiReceiver> receiver;
    bool flowing = false;

    Stream(VirtualInstrument::Pacing pacing, uint16_t sweepPoints = 1001)
    {
        application();
        QLoggingCategory::setFilterRules("*.debug=false\n*.info=false");
        VirtualInstrument::InstrumentOptions options;
        options.serial = "BENCH";
        options.pacing = pacing;
        VirtualInstrument::attach(options);
        device = std::make_unique<Device>("BENCH");
        receiver = std::make_unique<GuiReceiver>(*device, sweepPoints);
        // Let the limits request's time-out pass, so that the sweep leaves at once.
        receiver->runFor(std::chrono::milliseconds(30));
        device->Configure(sweep(sweepPoints));
        flowing = receiver->runUntil(2002);
    }

    ~Stream()
    {
        device.reset();
        receiver.reset();
        VirtualInstrument::detachAll();
    }
};

struct Figures
{
    std::int64_t points;
    std::int64_t missing;
    std::int64_t wakeUps;
    double cpu;
    double seconds;
};

Figures measure(Stream &stream, const std::function<void()> &run)
{
    GuiReceiver &r = *stream.receiver;
    const std::int64_t points = r.points, missing = r.missing, wakeUps = r.wakeUps;
    const double cpu = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    run();
    return {r.points - points, r.missing - missing, r.wakeUps - wakeUps, threadCpuSeconds() - cpu,
            double(wall.nsecsElapsed()) * 1e-9};
}

void report(benchmark::State &state, const Figures &f)
{
    state.counters["points_per_s"] = f.points / f.seconds;
    state.counters["points_missing"] = double(f.missing);
    state.counters["gui_core_share_%"] = 100 * f.cpu / f.seconds;
    state.counters["gui_us_per_point"] = f.points ? 1e6 * f.cpu / f.points : 0;
    state.counters["wake_ups_per_s"] = f.wakeUps / f.seconds;
}

// As fast as the GUI thread takes the points: the capacity of the road.
void Unpaced(benchmark::State &state)
{
    Stream stream(VirtualInstrument::Pacing::Unlimited);
    Figures total{};
    for (auto _ : state) {
        const Figures f = measure(stream, [&] {
            stream.flowing =
                stream.flowing && stream.receiver->runUntil(stream.receiver->points + 20000);
        });
        total = {total.points + f.points, total.missing + f.missing, total.wakeUps + f.wakeUps,
                 total.cpu + f.cpu, total.seconds + f.seconds};
    }
    if (!stream.flowing) {
        state.SkipWithError("no datapoints arrive");
    }
    report(state, total);
}

// At the rate of a full-speed link, about 24 000 points per second.
void FullSpeedLink(benchmark::State &state)
{
    Stream stream(VirtualInstrument::Pacing::FullSpeedUsb);
    for (auto _ : state) {
        report(state, measure(stream, [&] { stream.receiver->runFor(std::chrono::seconds(2)); }));
    }
    if (!stream.flowing) {
        state.SkipWithError("no datapoints arrive");
    }
}

// The GUI thread is held up for four seconds of a full-speed stream, then runs for one more.
void GuiThreadHeldUp(benchmark::State &state)
{
    Stream stream(VirtualInstrument::Pacing::FullSpeedUsb, 60001);
    for (auto _ : state) {
        report(state, measure(stream, [&] {
                   std::this_thread::sleep_for(std::chrono::seconds(4));
                   stream.receiver->runFor(std::chrono::seconds(1));
               }));
    }
    if (!stream.flowing) {
        state.SkipWithError("no datapoints arrive");
    }
}

}

BENCHMARK(Unpaced)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FullSpeedLink)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GuiThreadHeldUp)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
