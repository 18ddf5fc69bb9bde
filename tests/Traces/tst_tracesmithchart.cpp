/*
 * Tests the Smith chart from two sides: its geometry as plain numbers, and its drawing by grabbing
 * the widget and looking for colours at computed pixels. Before each test init() builds a model
 * with live S11 and S21 traces, a marker model and a shown chart; a drawing test then fills S11,
 * enables it on the chart and renders. pixelOf() gives the pixel expected for a reflection
 * coefficient, but only at the size that render() sets. Marker dragging is driven by synthetic
 * mouse events, and some tests record the paint calls instead of looking at pixels.
 */
#include "plottesting.h"
#include "testmain.h"

#include "Traces/smithchartgeometry.h"
#include "Traces/tracesmithchart.h"

#include <QMouseEvent>
#include <QPainter>

#include <memory>

using namespace PlotTesting;

namespace {

// A chart of 500 by 400 pixels: a square of 360 from (70, 20), centre (250, 200).
constexpr int width = 500;
// The smaller side rules the square: 0.9 * 400 = 360, which leaves margins of (500 - 360) / 2 = 70
// and (400 - 360) / 2 = 20.
constexpr int height = 400;
const QPoint centre(250, 200);
constexpr double radius = 180;

// Valid only for a chart of width by height. The imaginary part is subtracted because pixel rows
// grow downwards: 0.5 + 0.2i gives (250 + 90, 200 - 36) = (340, 164).
QPoint pixelOf(std::complex<double> S)
{
    // The cast cuts off the fraction, so a result can lie up to one pixel left of or above the
    // exact place.
    return QPoint(static_cast<int>(centre.x() + radius * S.real()),
                  static_cast<int>(centre.y() - radius * S.imag()));
}

class TestChart : public TraceSmithChart
{
public:
    using TraceSmithChart::TraceSmithChart;
    // Hands out the chart's own menu, so a test can read its entries without opening it on screen.
    QMenu *menu() { return contextmenu; }
};

// Positions are in the widget's own coordinates. The single move goes straight to the target, with
// no steps between.
void drag(QWidget *widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // A move event is caused by no button, so the first button argument is NoButton, while the
    // second one says that the left button is still held down.
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

}

class TestTraceSmithChart : public QObject
{
    Q_OBJECT

private:
    // The markers and the chart are built on a reference to the model, so the model comes first
    // here and in init(), and goes last in cleanup().
    std::unique_ptr<TraceModel> model;
    std::unique_ptr<TraceMarkerModel> markers;
    std::unique_ptr<TestChart> chart;
    // Plain pointers to the traces given to the model; init() sets them anew for each test.
    Trace *s11 = nullptr;
    Trace *s21 = nullptr;

    QImage render()
    {
        // Sets the size again because some tests resize the chart, and pixelOf() holds for this
        // size alone.
        chart->resize(width, height);
        return chart->grab().toImage();
    }

private slots:
    void init()
    {
        model = std::make_unique<TraceModel>(nullptr);
        markers = std::make_unique<TraceMarkerModel>(*model, nullptr);
        s11 = liveTrace("S11", Qt::green, Trace::LiveParameter::S11);
        s21 = liveTrace("S21", Qt::magenta, Trace::LiveParameter::S21);
        model->addTrace(s11);
        model->addTrace(s21);
        chart = std::make_unique<TestChart>(*model);
        chart->resize(width, height);
        chart->show();
        // Waits until the window is really on screen, so that the painting and the mouse events of
        // a test meet a shown widget.
        QVERIFY(QTest::qWaitForWindowExposed(chart.get()));
    }

    void cleanup()
    {
        // The chart goes first, while the model and the traces it shows still exist.
        chart.reset();
        empty(*model);
        markers.reset();
        model.reset();
    }

    void viewportIsCentredSquare()
    {
        QCOMPARE(SmithChartGeometry::viewport(QSize(500, 400), 0.9), QRect(70, 20, 360, 360));
        // A tall widget takes its side from the width: 0.9 * 400 = 360, with (800 - 360) / 2 = 220
        // above the square.
        QCOMPARE(SmithChartGeometry::viewport(QSize(400, 800), 0.9), QRect(20, 220, 360, 360));
    }

    void resistanceCirclesTouchRightEnd()
    {
        // With 4096 as the outer radius, each circle shrinks by a sixth of the diameter: 8192 / 6
        // is cut to 1365, and half of that step to 682.
        const auto circles = SmithChartGeometry::resistanceCircles(4096);
        for (int k = 1; k <= 5; k++) {
            const QRect &c = circles[k - 1];
            // The step is rounded before it is multiplied: for k = 3 the left edge is -4096 + 4095
            // = -1, not 0.
            QCOMPARE(c.x(), -4096 + 1365 * k);
            QCOMPARE(c.y(), -4096 + 682 * k);
            QCOMPARE(c.width(), 8192 - 1365 * k);
            // Twice 682 is 1364, one less than the 1365 taken from the width, so that the circle
            // stays centred on the real axis: for k = 1 it spans -3414 to 3414.
            QCOMPARE(c.height(), 8192 - 1364 * k);
            // Adds x and width because QRect::right() is one less than this sum.
            QCOMPARE(c.x() + c.width(), 4096);
        }
    }

    void reactanceArcs_data()
    {
        // Angles are in sixteenths of a degree, as QPainter::drawArc() takes them. The span is 2 *
        // atan(X / 50): for 25 ohm 53.13 degrees, cut to 850. The upper arc starts that far before
        // 270 degrees, for 25 ohm at 216.87 degrees or 3469.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("upperStart");
        QTest::addColumn<int>("span");
        QTest::newRow("10 ohm") << 0 << 3958 << 361;
        QTest::newRow("25 ohm") << 1 << 3469 << 850;
        QTest::newRow("50 ohm") << 2 << 2880 << 1440;
        QTest::newRow("100 ohm") << 3 << 2290 << 2029;
        QTest::newRow("250 ohm") << 4 << 1801 << 2518;
    }

    void reactanceArcs()
    {
        QFETCH(int, index);
        QFETCH(int, upperStart);
        QFETCH(int, span);
        const auto arcs = SmithChartGeometry::reactanceArcs(4096, 50);
        QCOMPARE(arcs.size(), size_t(10));
        // The arcs come in pairs, the upper one at the even index and the lower one after it, in
        // the order of the rows above.
        const auto &upper = arcs[2 * index];
        const auto &lower = arcs[2 * index + 1];
        QCOMPARE(upper.start, upperStart);
        QCOMPARE(upper.span, span);
        // 1440 is 90 degrees. The lower arcs share this start, while the upper ones have a common
        // end near 270 degrees.
        QCOMPARE(lower.start, 1440);
        QCOMPARE(lower.span, span);
        // The circle's centre lies at x = 4096, straight above the right end of the real axis, so
        // half of its width reaches beyond the chart.
        QCOMPARE(upper.rect.right(), 4096 + upper.rect.width() / 2);
    }

    void fiftyOhmArcsMeetUnitCircleTopAndBottom()
    {
        const auto arcs = SmithChartGeometry::reactanceArcs(4096, 50);
        // The centre is (4096, -4096) and the radius 4096, so the circle touches x = 0 at the top
        // of the unit circle. Negative y is the upper half.
        QCOMPARE(arcs[4].rect, QRectF(0, -8192, 8192, 8192));
        QCOMPARE(arcs[5].rect, QRectF(0, 0, 8192, 8192));
    }

    void gridIsDrawn()
    {
        const QImage image = render();
        // Left end, right end and top of the outer circle. The corner pixel below lies outside it
        // and must keep the background colour.
        QVERIFY(colourNear(image, QPoint(70, 200), Qt::white));
        QVERIFY(colourNear(image, QPoint(430, 200), Qt::white));
        QVERIFY(colourNear(image, QPoint(250, 20), Qt::white));
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::black));
    }

    void reflectionMapsToKnownPixels()
    {
        // The three values lie on the real axis at x = 250, 340 and 430, where the grid is white,
        // so green there also shows that the trace is painted over the grid.
        fill(*s11, {0, 0.5, 1});
        chart->enableTrace(s11, true);
        const QImage image = render();
        QVERIFY(colourNear(image, pixelOf(0), Qt::green));
        QVERIFY(colourNear(image, pixelOf(0.5), Qt::green));
        QVERIFY(colourNear(image, pixelOf(1), Qt::green));
        // The point (340, 164) is 36 pixels above the trace and must stay free of green.
        QVERIFY(!colourNear(image, pixelOf({0.5, 0.2}), Qt::green));
    }

    void imaginaryUnitAtTop()
    {
        fill(*s11, {{0, 0.9}, {0, 1}});
        chart->enableTrace(s11, true);
        const QImage image = render();
        QVERIFY(colourNear(image, QPoint(250, 20), Qt::green));
        // The segment runs from y = 38 for 0.9i up to y = 20 for 1i, so y = 35 is on it. A flipped
        // sign would put it at the bottom.
        QVERIFY(colourNear(image, QPoint(250, 35), Qt::green));
    }

    void nanEndsTrace()
    {
        const double nan = std::nan("");
        // Only the segment from 0 to 0.5 may appear. The point after the NaN is valid but has no
        // line leading to it.
        fill(*s11, {0, 0.5, {nan, nan}, 1});
        // The points of a filled trace are 1e8 apart and start at 1e9, so 1.3e9 is index 3, the
        // value 1.
        markerAt(*markers, s11, 1.3e9);
        chart->enableTrace(s11, true);
        const QImage image = render();
        QVERIFY(colourNear(image, pixelOf(0.25), Qt::green));
        QVERIFY(!colourNear(image, pixelOf(0.8), Qt::green));
        // The marker on the last point is still drawn.
        QVERIFY(colourNear(image, pixelOf(1) + QPoint(-5, -13), Qt::green));
    }

    void nanAtStartDrawsNothing()
    {
        const double nan = std::nan("");
        // One part being NaN is enough to spoil the point. The valid segment from 0 to 0.5 behind
        // it must stay undrawn too.
        fill(*s11, {{nan, 0}, 0, 0.5});
        chart->enableTrace(s11, true);
        const QImage image = render();
        QVERIFY(!colourNear(image, pixelOf(0.25), Qt::green));
    }

    void markerSymbolSitsOnItsPoint()
    {
        fill(*s11, {0, {0.5, 0.5}, 0.6});
        markerAt(*markers, s11, 1.1e9);
        chart->enableTrace(s11, true);
        const QImage image = render();
        const QPoint point = pixelOf({0.5, 0.5});
        // The symbol is a triangle above the point, its tip on it, widest at the top.
        QVERIFY(colourNear(image, point + QPoint(-5, -13), Qt::green, 0));
        QVERIFY(colourNear(image, point + QPoint(5, -13), Qt::green, 0));
        // Just left of the tip, where the triangle is already narrow; a rectangle of the same size
        // would cover this pixel.
        QVERIFY(!colourNear(image, point + QPoint(-6, -3), Qt::green, 0));
        QVERIFY(!colourNear(image, point + QPoint(0, -20), Qt::green, 0));
    }

    void markerSymbolsPaintedAtTheirScreenSizeOnSmallCharts_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("12 pixels") << 12;
        QTest::newRow("40 pixels") << 40;
        QTest::newRow("500 pixels") << 500;
    }

    void markerSymbolsPaintedAtTheirScreenSizeOnSmallCharts()
    {
        QFETCH(int, side);
        fill(*s11, {0, {0.5, 0.5}, 0.6});
        auto marker = markerAt(*markers, s11, 1.1e9);
        chart->enableTrace(s11, true);
        chart->resize(side, side);
        // Rendering into the recorder gives the sizes of the painted pixmaps, so the test does not
        // depend on pixels of a chart that may be smaller than the symbol.
        PaintRecorder recorder(chart->size());
        chart->render(&recorder);
        QVERIFY(recorder.pixmaps.contains(marker->getSymbol()->size()));
        for (const auto &size : recorder.pixmaps) {
            // The larger of both widths is the limit, because on a tiny chart the symbol itself
            // can be wider than the chart.
            QVERIFY2(size.width() <= std::max(side, marker->getSymbol()->width()),
                     qPrintable(QString("%1 x %2").arg(size.width()).arg(size.height())));
        }
    }

    void noisyTraceShowsWhatEverySegmentDrawnAloneShows_data()
    {
        QTest::addColumn<double>("noise");
        QTest::addColumn<int>("points");
        QTest::newRow("smooth, 4501 points") << 0.0 << 4501;
        QTest::newRow("noisy, 4501 points") << 0.01 << 4501;
        QTest::newRow("very noisy, 4501 points") << 0.05 << 4501;
        QTest::newRow("smooth, 101 points") << 0.0 << 101;
    }

    void noisyTraceShowsWhatEverySegmentDrawnAloneShows()
    {
        QFETCH(double, noise);
        QFETCH(int, points);
        const QSize size(800, 600);
        chart->resize(size);
        // Grabbed before the trace is enabled, so it holds the grid alone. It is the base of the
        // expected picture and is later subtracted when counting the lit pixels.
        const QImage grid = chart->grab().toImage();
        const auto values = noisySpiral(points, noise);
        fill(*s11, values, 1e6, 1e6);
        chart->enableTrace(s11, true);
        const QImage drawn = chart->grab().toImage();

        // Each segment stroked on its own at 1.5 pixels, in the chart's logical coordinates.
        QImage expected = grid.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        // The square on a chart of 800 by 600 has a side of 540 pixels.
        const double side = 600 * 0.9;
        painter.setViewport(SmithChartGeometry::viewport(size, 0.9));
        painter.setWindow(-4096, -4096, 8192, 8192);
        painter.setPen(
            QPen(Qt::green, 1.5 * 8192 / side, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const auto logical = [](std::complex<double> S) {
            return QPoint(SmithChartGeometry::coordinate(4096 * S.real()),
                          SmithChartGeometry::coordinate(-4096 * S.imag()));
        };
        QVector<QLine> lines;
        for (size_t i = 1; i < values.size(); i++) {
            lines.append(QLine(logical(values[i - 1]), logical(values[i])));
        }
        painter.drawLines(lines);
        painter.end();
        // Separate segments blend twice where they overlap, so a few pixels of the old drawing
        // are brighter than any around them in the new one.
        const int lit = litPixels(expected, Qt::black) - litPixels(grid, Qt::black);
        // Keeps the comparison from passing on an empty picture, and gives the limit below
        // something to scale with: 5000 lit pixels allow 5 without a counterpart.
        QVERIFY(lit > 1000);
        const int unmatched = pixelsWithoutCounterpart(drawn, expected, Qt::black);
        QVERIFY2(unmatched <= lit / 1000, qPrintable(QString("%1 of %2").arg(unmatched).arg(lit)));
    }

    void gridAndTraceReachThePainterAsImages()
    {
        fill(*s11, noisySpiral(4501, 0.01), 1e6, 1e6);
        chart->enableTrace(s11, true);
        chart->resize(800, 600);
        PaintRecorder first(chart->size());
        chart->render(&first);
        PaintRecorder second(chart->size());
        chart->render(&second);
        // No polyline may reach the painter, even for 4501 points; the trace has to arrive as an
        // image.
        QVERIFY(first.polylines.isEmpty());
        QCOMPARE(first.pixmaps.first(), QSize(800, 600));
        // The grid is drawn once for the size, not on every paint.
        QCOMPARE(second.imageKeys.first(), first.imageKeys.first());
    }

    void onePointTraceIsADot()
    {
        // A single point has no segment, so it needs drawing of its own. The offsets below form a
        // small cross around it, and 6 pixels to the right nothing may be green.
        fill(*s11, {{0.5, 0.2}});
        chart->enableTrace(s11, true);
        const QImage image = render();
        for (QPoint offset :
             {QPoint(0, 0), QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
            QVERIFY(colourNear(image, pixelOf({0.5, 0.2}) + offset, Qt::green, 0));
        }
        QVERIFY(!colourNear(image, pixelOf({0.5, 0.2}) + QPoint(6, 0), Qt::green, 0));
    }

    void gridIsDrawnAgainOnResize()
    {
        chart->resize(300, 300);
        QImage image = chart->grab().toImage();
        // At 300 by 300 the side is 270, so the left end of the circle is at ((300 - 270) / 2,
        // 150) = (15, 150). After the resize that pixel is outside the circle.
        QVERIFY(colourNear(image, QPoint(15, 150), Qt::white));
        chart->resize(500, 400);
        image = chart->grab().toImage();
        QVERIFY(colourNear(image, QPoint(70, 200), Qt::white));
        QVERIFY(!colourNear(image, QPoint(15, 150), Qt::white));
    }

    void hiddenTraceDisappearsWithMarkers()
    {
        fill(*s11, {0, 0.5, 0.6});
        markerAt(*markers, s11, 1.1e9);
        chart->enableTrace(s11, true);
        s11->setVisible(false);
        const QImage image = render();
        QVERIFY(!colourNear(image, pixelOf(0.25), Qt::green));
        // The marker sits on index 1, the value 0.5; its symbol has to vanish together with the
        // line.
        QVERIFY(!colourNear(image, pixelOf(0.5) + QPoint(-5, -13), Qt::green));
    }

    void menuOffersReflectionTracesOnly()
    {
        const auto entries = checkableEntries(chart->menu());
        // The model also holds S21, a transmission trace, which a Smith chart must not offer.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].first, QString("S11"));
        chart->enableTrace(s11, true);
        QCOMPARE(checkableEntries(chart->menu())[0].second, true);
    }

    void dragMovesMarkerAlongTrace()
    {
        std::vector<std::complex<double>> values;
        for (int k = 0; k <= 10; k++) {
            values.push_back(k / 10.0);
        }
        fill(*s11, values);
        auto marker = markerAt(*markers, s11, 1.2e9);
        chart->enableTrace(s11, true);
        render();
        // The press is 5 pixels from the marker, near enough to take hold of it. The release is 30
        // pixels below the axis, yet the nearest point is still index 7, at 1.7e9.
        drag(chart.get(), pixelOf(0.2) + QPoint(3, -4), pixelOf(0.7) + QPoint(2, 30));
        QCOMPARE(marker->getFrequency(), 1.7e9);

        // From one measured point to the next, not to the frequency under the pointer.
        QTest::mousePress(chart.get(), Qt::LeftButton, {}, pixelOf(0.7));
        QMouseEvent move(QEvent::MouseMove, pixelOf(0.33), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(chart.get(), &move);
        // 0.33 lies between the points 0.3 and 0.4 and is nearer to the first, hence 1.3e9. The
        // check comes before the release, so the move itself must have set it.
        QCOMPARE(marker->getFrequency(), 1.3e9);
        QTest::mouseRelease(chart.get(), Qt::LeftButton, {}, pixelOf(0.33));
    }

    void pressFarFromMarkersSelectsNothing()
    {
        fill(*s11, {0, 0.5, 1});
        auto marker = markerAt(*markers, s11, 1e9);
        chart->enableTrace(s11, true);
        render();
        // The marker is at the centre, and 21 pixels away is out of its reach; the drag then ends
        // on a valid point, which must not attract it.
        drag(chart.get(), pixelOf(0) + QPoint(21, 0), pixelOf(1));
        QCOMPARE(marker->getFrequency(), 1e9);
    }

    void draggingMarkerOfEmptyTraceDoesNothing()
    {
        auto marker = markerAt(*markers, s11, 1.5e9);
        chart->enableTrace(s11, true);
        render();
        // An empty trace gives the marker the value 0, at the centre.
        drag(chart.get(), centre, centre + QPoint(50, 0));
        QCOMPARE(marker->getFrequency(), 1.5e9);
    }

    void movedMarkerIsDrawnAtItsNewPoint()
    {
        fill(*s11, {0, 0.5, 1});
        auto marker = markerAt(*markers, s11, 1e9);
        chart->enableTrace(s11, true);
        QImage image = render();
        QVERIFY(!colourNear(image, pixelOf(1) + QPoint(-5, -13), Qt::green, 0));
        marker->setFrequency(1.2e9);
        // Tries again for a while, because the repaint after the frequency change may come only
        // once the event loop has run.
        QTRY_VERIFY(
            colourNear(chart->grab().toImage(), pixelOf(1) + QPoint(-5, -13), Qt::green, 0));
    }
};

// The Q_OBJECT class is defined in a source file, so the moc output has to be included after it
// for the test slots to be known.
VNA_TEST_MAIN(TestTraceSmithChart)
#include "tst_tracesmithchart.moc"
