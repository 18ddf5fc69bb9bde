// The network analyzer's four-tile layout with live-looking traces and markers. Besides its
// check it is the scene for looking at the plots: with VNA_SHOWCASE_MS set it stays on screen
// that long (run it with -platform xcb under a display to take a screenshot).

#include "../Traces/plottesting.h"
#include "testmain.h"

#include "CustomWidgets/tilewidget.h"
#include "Traces/tracebodeplot.h"
#include "Traces/tracemarkermodel.h"
#include "Traces/tracesmithchart.h"

#include <cmath>
#include <complex>
#include <memory>

using namespace PlotTesting;
using cplx = std::complex<double>;

namespace {

constexpr double startFrequency = 1e6;
constexpr double stopFrequency = 6e9;
constexpr int points = 501;

double frequency(int i)
{
    // Dividing by points - 1 puts both ends on the grid: i = 0 gives 1 MHz, i = 500 gives 6 GHz,
    // and the step is 11.998 MHz.
    return startFrequency + (stopFrequency - startFrequency) * i / (points - 1);
}

// Reflection coefficient of an impedance against 50 ohm: 50 ohm gives 0, and a pure 20 ohm gives
// -30/70, about -0.43.
cplx reflection(cplx z)
{
    return (z - 50.0) / (z + 50.0);
}

// A series resonator of 20 ohm at 2.4 GHz behind a short line.
cplx antenna(double f)
{
    const double w = 2 * M_PI * f;
    const double L = 8e-9;
    // C is derived from L so that both reactances cancel at 2.4 GHz, about 0.55 pF for 8 nH. Only
    // the 20 ohm remain there, which makes the dip of the trace.
    const double C = 1 / (std::pow(2 * M_PI * 2.4e9, 2) * L);
    const cplx z(20, w * L - 1 / (w * C));
    // The factor 2 counts the way along the line and back.
    return reflection(z) * std::polar(1.0, -2 * w * 0.05e-9);
}

// A bandpass filter around 2.4 GHz with some delay.
cplx filter(double f)
{
    const double f0 = 2.4e9;
    const double q = 4;
    // At f0 the bracket is zero and h is 1, so the peak is 0.9. The half-power width is f0 / q,
    // 600 MHz. f must not be zero, which the 1 MHz start ensures.
    const cplx h = 1.0 / cplx(1, q * (f / f0 - f0 / f));
    return 0.9 * h * std::polar(1.0, -2 * M_PI * f * 0.4e-9);
}

// A small ripple: the magnitude swings between 0.005 and 0.015.
cplx isolation(double f)
{
    return std::polar(0.01 * (1 + 0.5 * std::sin(f / 3e8)), -2 * M_PI * f * 0.3e-9);
}

cplx output(double f)
{
    return std::polar(0.55 - 0.05 * f / 6e9, -2 * M_PI * f * 0.25e-9);
}

}

class TestPlotShowcase : public QObject
{
    Q_OBJECT

private slots:
    void networkAnalyzerLayoutWithLiveTraces()
    {
        TraceModel model(nullptr);
        // Declared after the model it is built on, so it is destroyed before it.
        TraceMarkerModel markers(model, nullptr);
        auto s11 = liveTrace("S11", Qt::yellow, Trace::LiveParameter::S11);
        auto s12 = liveTrace("S12", Qt::blue, Trace::LiveParameter::S12);
        auto s21 = liveTrace("S21", Qt::green, Trace::LiveParameter::S21);
        auto s22 = liveTrace("S22", Qt::red, Trace::LiveParameter::S22);
        for (auto t : {s11, s12, s21, s22}) {
            model.addTrace(t);
        }
        for (int i = 0; i < points; i++) {
            const double f = frequency(i);
            s11->addData({f, antenna(f)});
            s12->addData({f, isolation(f)});
            s21->addData({f, filter(f)});
            s22->addData({f, output(f)});
        }
        const auto mark = [&](Trace *t, double f) {
            auto m = markers.createDefaultMarker();
            markers.addMarker(m);
            m->assignTrace(t);
            m->setFrequency(f);
        };
        mark(s11, 2.4e9);
        mark(s21, 2.4e9);
        mark(s21, 3.5e9);
        mark(s22, 4e9);

        // The first split stacks two halves and the next two put tiles side by side: S11 top left,
        // S12 top right, S21 bottom left, S22 bottom right.
        auto central = std::make_unique<TileWidget>(model);
        central->splitVertically();
        central->Child1()->splitHorizontally();
        central->Child2()->splitHorizontally();
        auto smith1 = new TraceSmithChart(model);
        smith1->enableTrace(s11, true);
        auto smith2 = new TraceSmithChart(model);
        smith2->enableTrace(s22, true);
        auto bode1 = new TraceBodePlot(model);
        bode1->enableTrace(s12, true);
        auto bode2 = new TraceBodePlot(model);
        bode2->enableTrace(s21, true);
        central->Child1()->Child1()->setPlot(smith1);
        central->Child1()->Child2()->setPlot(bode1);
        central->Child2()->Child1()->setPlot(bode2);
        central->Child2()->Child2()->setPlot(smith2);
        // A signal reaches only what is connected when it is emitted, so this comes after the
        // plots are made.
        emit model.SpanChanged(startFrequency, stopFrequency);

        central->setWindowTitle("VNA");
        central->resize(1280, 800);
        central->show();
        QVERIFY(QTest::qWaitForWindowExposed(central.get()));
        const int hold = qEnvironmentVariableIntValue("VNA_SHOWCASE_MS");
        // An unset or non-numeric variable reads as 0, so the window stays for at least 200 ms.
        QTest::qWait(std::max(hold, 200));

        const QImage image = central->grab().toImage();
        // Samples every second pixel in both directions, about a quarter of the plot, and counts
        // exact colour matches only, so blended edge pixels don't count. QRect's right and bottom
        // are inclusive, hence the <=.
        const auto count = [&](QWidget *plot, QColor colour) {
            const QRect area(plot->mapTo(central.get(), QPoint(0, 0)), plot->size());
            int found = 0;
            for (int x = area.left(); x <= area.right(); x += 2) {
                for (int y = area.top(); y <= area.bottom(); y += 2) {
                    found += image.pixelColor(x, y) == colour;
                }
            }
            return found;
        };
        QVERIFY(count(smith1, Qt::yellow) > 50);
        QVERIFY(count(bode1, Qt::blue) > 50);
        QVERIFY(count(bode2, Qt::green) > 50);
        QVERIFY(count(smith2, Qt::red) > 50);
        // S22 is enabled only in the other chart, so its colour must not turn up here.
        QCOMPARE(count(smith1, Qt::red), 0);

        // The tiles and plots were built on the model, so they go before it is emptied.
        central.reset();
        empty(model);
    }
};

VNA_TEST_MAIN(TestPlotShowcase)
#include "tst_plotshowcase.moc"
