// Time per redraw of a Smith chart and a Bode plot showing one 4501-point trace with markers,
// drawn into an 800 x 600 offscreen image, each beside the floor: one plain
// QPainter::drawPolyline of the same points, mapped to the same pixels, into the same image.
// Argument 0 is a smooth trace, 1 a noisy one.

#include "Traces/trace.h"
#include "Traces/tracebodeplot.h"
#include "Traces/tracemarkermodel.h"
#include "Traces/tracemodel.h"
#include "Traces/tracesmithchart.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr int Points = 4501;
const QSize ImageSize(800, 600);

// A reflection trace that winds around the chart as a resonator's would, with or without noise.
struct Scene
{
    TraceModel model;
    TraceMarkerModel markers{model, nullptr};
    Trace *trace;

    explicit Scene(bool noisy)
    {
        trace = new Trace("S11", Qt::yellow, Trace::LiveParameter::S11);
        model.addTrace(trace);
        std::mt19937 random(17);
        std::normal_distribution<double> noise(0, noisy ? 0.01 : 0.0);
        for (int i = 0; i < Points; i++) {
            const double x = double(i) / (Points - 1);
            Trace::Data d;
            d.frequency = 1e6 + x * 6e9;
            d.S = std::polar(0.9 - 0.6 * x, -12 * M_PI * x) +
                  std::complex<double>(noise(random), noise(random));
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

QImage blankImage()
{
    QImage image(ImageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

void drawFloor(benchmark::State &state, const std::vector<QPolygonF> &polylines)
{
    QImage image = blankImage();
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setPen(Qt::yellow);
        for (const auto &polyline : polylines) {
            painter.drawPolyline(polyline);
        }
    }
}

void BM_SmithChartRedraw(benchmark::State &state)
{
    Scene scene(state.range(0));
    TraceSmithChart chart(scene.model);
    chart.enableTrace(scene.trace, true);
    chart.resize(ImageSize);
    chart.show();
    QImage image = blankImage();
    for (auto _ : state) {
        chart.render(&image);
    }
}

void BM_SmithChartFloor(benchmark::State &state)
{
    Scene scene(state.range(0));
    // Where the chart puts the unit circle in an 800 x 600 widget.
    const double side = std::min(ImageSize.width(), ImageSize.height()) * 0.9;
    const QPointF centre(ImageSize.width() / 2.0, ImageSize.height() / 2.0);
    QPolygonF polyline;
    for (unsigned i = 0; i < scene.trace->size(); i++) {
        const auto S = scene.trace->sample(i).S;
        polyline.append(centre + QPointF(S.real(), -S.imag()) * side / 2);
    }
    drawFloor(state, {polyline});
}

void BM_BodePlotRedraw(benchmark::State &state)
{
    Scene scene(state.range(0));
    TraceBodePlot plot(scene.model);
    plot.enableTrace(scene.trace, true);
    plot.resize(ImageSize);
    plot.show();
    auto qwt = plot.findChild<QwtPlot *>();
    QImage image = blankImage();
    for (auto _ : state) {
        qwt->replot();
        plot.render(&image);
    }
}

void BM_BodePlotFloor(benchmark::State &state)
{
    Scene scene(state.range(0));
    TraceBodePlot plot(scene.model);
    plot.enableTrace(scene.trace, true);
    plot.resize(ImageSize);
    plot.show();
    auto qwt = plot.findChild<QwtPlot *>();
    qwt->replot();
    std::vector<QPolygonF> polylines;
    for (auto item : qwt->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        auto curve = static_cast<QwtPlotCurve *>(item);
        const auto xMap = qwt->canvasMap(curve->xAxis());
        const auto yMap = qwt->canvasMap(curve->yAxis());
        QPolygonF polyline;
        for (size_t i = 0; i < curve->dataSize(); i++) {
            const QPointF p = curve->sample(i);
            polyline.append(QPointF(xMap.transform(p.x()), yMap.transform(p.y())));
        }
        polylines.push_back(polyline);
    }
    drawFloor(state, polylines);
}

}

BENCHMARK(BM_SmithChartRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmithChartFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodePlotRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodePlotFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
