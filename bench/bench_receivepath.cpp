// The receive path of a connected Device: the virtual instrument's 64-byte bulk transfers, the
// reader's buffer, the decoder and the emission of DatapointReceived, all on the Device's USB
// thread while the benchmark thread only sleeps.
#include "Device/device.h"
#include "VirtualInstrument/virtualinstrument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

Protocol::SweepSettings sweep()
{
    Protocol::SweepSettings s{};
    s.f_start = 1000000;
    s.f_stop = 6000000000;
    s.points = 1001;
    s.if_bandwidth = 10000;
    s.cdbm_excitation = -1000;
    s.excitePort1 = 1;
    s.excitePort2 = 1;
    return s;
}

// False when the points stop coming, so that a broken receive path fails instead of hanging.
bool waitFor(const std::atomic<std::int64_t> &count, std::int64_t target)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count.load(std::memory_order_relaxed) < target) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void ReceiveDatapoints(benchmark::State &state)
{
    QLoggingCategory::setFilterRules("*.debug=false\n*.info=false");
    int argc = 1;
    char name[] = "bench_receivepath";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    VirtualInstrument::InstrumentOptions options;
    options.serial = "BENCH";
    options.pacing = VirtualInstrument::Pacing::Unlimited;
    VirtualInstrument::attach(options);
    std::atomic<std::int64_t> received{0};
    {
        Device device("BENCH");
        // No context object: the counter runs on the USB thread, where the signal is emitted.
        QObject::connect(&device, &Device::DatapointReceived, [&received](Protocol::Datapoint) {
            received.fetch_add(1, std::memory_order_relaxed);
        });
        // Let the limits request's time-out pass, so that the sweep leaves at once.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 30) {
            app.processEvents();
        }
        device.Configure(sweep());
        // The first sweep also computes the measurement model; later ones replay it.
        bool flowing = waitFor(received, 1001);
        const std::int64_t batch = state.range(0);
        std::int64_t total = 0;
        for (auto _ : state) {
            flowing = flowing && waitFor(received, received.load() + batch);
            total += batch;
        }
        if (!flowing) {
            state.SkipWithError("no datapoints arrive");
        }
        state.counters["datapoints_per_second"] =
            benchmark::Counter(double(total), benchmark::Counter::kIsRate);
    }
    VirtualInstrument::detachAll();
}

}

BENCHMARK(ReceiveDatapoints)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);
