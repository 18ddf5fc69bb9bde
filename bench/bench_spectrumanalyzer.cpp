// The spectrum analyzer's live road inside one process: a simulated instrument streaming spectrum
// results as fast as a full-speed USB link carries them, from the receive buffer through the
// mode's scaling and averaging into both port traces and the plot of a shown (offscreen) window.
#include "Device/device.h"
#include "SpectrumAnalyzer/spectrumanalyzer.h"
#include "Traces/trace.h"
#include "Traces/tracemodel.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "appwindow.h"
#include "liveroad.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

namespace VI = VirtualInstrument;

namespace {

SpectrumAnalyzer *switchToSpectrumAnalyzer(AppWindow &window)
{
    auto corner = window.menuBar()->cornerWidget(Qt::TopRightCorner);
    for (auto button : corner->findChildren<QPushButton *>()) {
        if (button->text() == "Spectrum Analyzer") {
            button->click();
        }
    }
    return dynamic_cast<SpectrumAnalyzer *>(Mode::getActiveMode());
}

// Arguments: the span in Hz, which sets the number of points.
void LiveSpectrumIntoTraces(benchmark::State &state)
{
    VI::InstrumentOptions options;
    options.serial = "BENCH-0002";
    options.pacing = VI::Pacing::FullSpeedUsb;
    auto instrument = VI::attach(options);
    {
        AppWindow window;
        window.resize(1280, 800);
        window.show();
        auto analyzer = switchToSpectrumAnalyzer(window);
        auto device = window.getDevice();
        if (!analyzer || !device) {
            state.SkipWithError("the spectrum analyzer did not reach the simulated instrument");
            return;
        }
        analyzer->SetSpan(double(state.range(0)));

        std::atomic<long long> delivered{0};
        // Counted on the receive thread, as the results leave the device.
        QObject::connect(
            device, &Device::SpectrumResultReceived, device, [&delivered] { delivered++; },
            Qt::DirectConnection);
        QElapsedTimer warmUp;
        warmUp.start();
        while (warmUp.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }

        auto traces = analyzer->findChild<TraceModel *>();
        const auto sweep = instrument.spectrumSettings();
        GapCounter gaps(sweepFrequencies(sweep.f_start, sweep.f_stop, sweep.pointNum));
        long long port2 = 0;
        QObject::connect(traces->trace(0), &Trace::dataAdded,
                         [&gaps](Trace *, Trace::Data d) { gaps.add(d.frequency); });
        QObject::connect(traces->trace(1), &Trace::dataAdded, [&port2] { port2++; });

        long long backlog = 0;
        const long long deliveredBefore = delivered;
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = guiThreadCpuSeconds();
        for (auto _ : state) {
            const long long target = gaps.reached + sweep.pointNum;
            while (gaps.reached < target) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                backlog = std::max(backlog, delivered - deliveredBefore - gaps.reached);
            }
        }
        const double cpu = guiThreadCpuSeconds() - cpuBefore;
        const double seconds = wall.nsecsElapsed() * 1e-9;

        state.SetItemsProcessed(gaps.reached);
        state.counters["points"] = double(sweep.pointNum);
        state.counters["points/s"] =
            benchmark::Counter(double(gaps.reached), benchmark::Counter::kIsRate);
        state.counters["gui_cpu_us/point"] = cpu / double(gaps.reached) * 1e6;
        state.counters["gui_core_share"] = cpu / seconds;
        state.counters["missing"] = double(gaps.missing);
        state.counters["port2_behind"] = double(gaps.reached - port2);
        state.counters["max_backlog"] = double(backlog);
    }
    VI::detachAll();
}

}

BENCHMARK(LiveSpectrumIntoTraces)
    ->Arg(100000000)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
