// Time per redraw of a Smith chart and a Bode plot showing one 4501-point trace with markers,
// drawn into an 800 x 600 offscreen image.

#include "Traces/trace.h"
#include "Traces/tracebodeplot.h"
#include "Traces/tracemarkermodel.h"
#include "Traces/tracemodel.h"
#include "Traces/tracesmithchart.h"

#include <qwt_plot.h>

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// A reflection trace that winds around the chart as a resonator's would.
struct Scene
{
    TraceModel model;
    TraceMarkerModel markers{model, nullptr};
    Trace *trace;

    Scene()
    {
        trace = new Trace("S11", Qt::yellow, Trace::LiveParameter::S11);
        model.addTrace(trace);
        constexpr int points = 4501;
        for (int i = 0; i < points; i++) {
            const double x = double(i) / (points - 1);
            Trace::Data d;
            d.frequency = 1e6 + x * 6e9;
            d.S = std::polar(0.9 - 0.6 * x, -12 * M_PI * x);
            trace->addData(d);
        }
        for (double f : {1e9, 3e9, 5e9}) {
            auto m = markers.createDefaultMarker();
            markers.addMarker(m);
            m->setFrequency(f);
        }
    }
    ~Scene()
    {
        while (model.rowCount() > 0) {
            model.removeTrace(0);
        }
    }
};

void BM_SmithChartRedraw(benchmark::State &state)
{
    Scene scene;
    TraceSmithChart chart(scene.model);
    chart.enableTrace(scene.trace, true);
    chart.resize(800, 600);
    chart.show();
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.render(&image);
    }
}

void BM_BodePlotRedraw(benchmark::State &state)
{
    Scene scene;
    TraceBodePlot plot(scene.model);
    plot.enableTrace(scene.trace, true);
    plot.resize(800, 600);
    plot.show();
    auto qwt = plot.findChild<QwtPlot *>();
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        qwt->replot();
        plot.render(&image);
    }
}

}

BENCHMARK(BM_SmithChartRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodePlotRedraw)->Unit(benchmark::kMillisecond);

// The application object must outlive every widget and be gone before static destruction.
int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
