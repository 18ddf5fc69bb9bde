// The whole live road inside one process: a simulated instrument streaming as fast as a
// full-speed USB link into the network analyzer mode of a shown (offscreen) main window, with its
// four traces and plots.
#include "Device/device.h"
#include "Traces/trace.h"
#include "Traces/tracemodel.h"
#include "VNA/vna.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "appwindow.h"
#include "liveroad.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <vector>

namespace VI = VirtualInstrument;

namespace {

void LiveSweepIntoTraces(benchmark::State &state)
{
    VI::InstrumentOptions options;
    options.serial = "BENCH-0001";
    options.pacing = VI::Pacing::FullSpeedUsb;
    auto instrument = VI::attach(options);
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
        vna->SetPoints(unsigned(state.range(0)));

        std::atomic<long long> delivered{0};
        // Counted on the receive thread, as the points leave the device.
        QObject::connect(
            device, &Device::DatapointReceived, device, [&delivered] { delivered++; },
            Qt::DirectConnection);
        // Let the points of the earlier sweeps drain before counting.
        QElapsedTimer warmUp;
        warmUp.start();
        while (warmUp.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }

        auto traces = vna->findChild<TraceModel *>();
        const auto sweep = instrument.sweepSettings();
        GapCounter gaps(sweepFrequencies(sweep.f_start, sweep.f_stop, sweep.points));
        QObject::connect(traces->trace(0), &Trace::dataAdded,
                         [&gaps](Trace *, Trace::Data d) { gaps.add(d.frequency); });

        long long backlog = 0;
        const long long deliveredBefore = delivered;
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = guiThreadCpuSeconds();
        for (auto _ : state) {
            const long long target = gaps.reached + state.range(0);
            while (gaps.reached < target) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                backlog = std::max(backlog, delivered - deliveredBefore - gaps.reached);
            }
        }
        const double cpu = guiThreadCpuSeconds() - cpuBefore;
        const double seconds = wall.nsecsElapsed() * 1e-9;

        state.SetItemsProcessed(gaps.reached);
        state.counters["points/s"] =
            benchmark::Counter(double(gaps.reached), benchmark::Counter::kIsRate);
        state.counters["gui_cpu_us/point"] = cpu / double(gaps.reached) * 1e6;
        state.counters["gui_core_share"] = cpu / seconds;
        state.counters["missing"] = double(gaps.missing);
        state.counters["max_backlog"] = double(backlog);
    }
    VI::detachAll();
}

}

BENCHMARK(LiveSweepIntoTraces)->Arg(4501)->Arg(501)->Unit(benchmark::kMillisecond)->UseRealTime();

// The application object must outlive every window and go before the program's static objects.
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
