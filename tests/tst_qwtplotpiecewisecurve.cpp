/*
 * Checks that a curve with NaN gaps is drawn as separate pieces, that thinning its points leaves
 * the picture unchanged, and that a lone point still shows. Subclasses of the curve and of its
 * series log what passes through them during drawing, while other tests paint into a black image
 * and look at pixels. Canvas supplies fixed scale maps, so sample values translate to known
 * pixels. A slot ending in _data fills the table from which Qt Test runs the slot of the same
 * name, once per row.
 */
#include "testmain.h"

#include "Traces/plottesting.h"
#include "qwtplotpiecewisecurve.h"

#include <qwt_point_data.h>
#include <qwt_scale_map.h>

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Records the index ranges that reach the ordinary line drawing.
class RecordingCurve : public QwtPlotPiecewiseCurve
{
public:
    // Mutable because drawLines() is const. Ranges pile up over successive draws, so a check needs
    // a fresh curve.
    mutable QList<QPair<int, int>> pieces;

protected:
    // Logs the range first and then passes the call on unchanged, so the recorder does not alter
    // what is painted.
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                   const QRectF &canvasRect, int from, int to) const override
    {
        pieces.append({from, to});
        QwtPlotPiecewiseCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
    }
};

using Pieces = QList<QPair<int, int>>;

// Counts how often the curve reads a sample.
class CountingSeries : public QwtPointSeriesData
{
public:
    using QwtPointSeriesData::QwtPointSeriesData;
    // Mutable because sample() is const; it is not reset between draws.
    mutable int reads = 0;
    QPointF sample(size_t i) const override
    {
        reads++;
        return QwtPointSeriesData::sample(i);
    }
};

// The maps of an 800 x 600 canvas showing x from 0 to 1 and y from -60 to 0.
struct Canvas
{
    QwtScaleMap xMap;
    QwtScaleMap yMap;
    QImage image{800, 600, QImage::Format_RGB32};

    Canvas()
    {
        xMap.setPaintInterval(0, 800);
        xMap.setScaleInterval(0, 1);
        // The paint interval runs backwards because pixel rows count downwards: -60 dB lands on
        // row 600, -30 on row 300 and 0 on row 0.
        yMap.setPaintInterval(600, 0);
        yMap.setScaleInterval(-60, 0);
        image.fill(Qt::black);
    }

    // Paints over what the image already holds, so two calls on one Canvas combine their curves.
    // The end index -1 stands for the last sample.
    QImage draw(const QwtPlotCurve &curve)
    {
        QPainter painter(&image);
        curve.drawSeries(&painter, xMap, yMap, image.rect(), 0, -1);
        return image;
    }
};

// A noisy magnitude in dB over 4501 points, with a gap.
QVector<QPointF> noisyMagnitude()
{
    QVector<QPointF> points;
    const auto values = PlotTesting::noisySpiral(4501, 0.05);
    for (size_t i = 0; i < values.size(); i++) {
        // Indices 2000 to 2009 become NaN, which leaves 4491 finite points in two pieces. The x
        // values run from 0 to 4500 / 4500 = 1, the full width of Canvas.
        const double y =
            (i >= 2000 && i < 2010) ? std::nan("") : 20 * std::log10(std::abs(values[i]));
        points.append(QPointF(double(i) / (values.size() - 1), y));
    }
    return points;
}

}

// Lets QVariant carry the list through the test table. It specialises a Qt template and so has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Pieces)

class TestQwtPlotPiecewiseCurve : public QObject
{
    Q_OBJECT

private slots:
    void pieces_data()
    {
        const double nan = std::nan("");
        QTest::addColumn<QVector<double>>("ys");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<Pieces>("expected");
        QTest::newRow("no gap") << QVector<double>{1, 2, 3} << 0 << -1 << Pieces{{0, 2}};
        QTest::newRow("gap in the middle")
            << QVector<double>{1, 2, nan, nan, 3, 4} << 0 << -1 << Pieces{{0, 1}, {4, 5}};
        QTest::newRow("leading and trailing gaps")
            << QVector<double>{nan, 1, 2, nan} << 0 << -1 << Pieces{{1, 2}};
        QTest::newRow("single points between gaps")
            << QVector<double>{1, nan, 2, nan, 3} << 0 << -1 << Pieces{{0, 0}, {2, 2}, {4, 4}};
        QTest::newRow("only gaps") << QVector<double>{nan, nan} << 0 << -1 << Pieces{};
        // Sample 1 stands alone before the gap at 2, and the second piece stops at 4 although
        // sample 5 is finite too.
        QTest::newRow("part of the range")
            << QVector<double>{1, 2, nan, 3, 4, 5} << 1 << 4 << Pieces{{1, 1}, {3, 4}};
        QTest::newRow("empty") << QVector<double>{} << 0 << -1 << Pieces{};
    }

    void pieces()
    {
        QFETCH(QVector<double>, ys);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(Pieces, expected);
        QVector<double> xs;
        for (int i = 0; i < ys.size(); i++) {
            xs.append(i);
        }
        RecordingCurve curve;
        curve.setSamples(xs, ys);
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QwtScaleMap xMap;
        xMap.setPaintInterval(0, 100);
        xMap.setScaleInterval(0, 10);
        QwtScaleMap yMap;
        yMap.setPaintInterval(100, 0);
        yMap.setScaleInterval(0, 10);
        curve.drawSeries(&painter, xMap, yMap, image.rect(), from, to);
        QCOMPARE(curve.pieces, expected);
    }

    void noLineJoinsPieces()
    {
        const double nan = std::nan("");
        QwtPlotPiecewiseCurve curve;
        curve.setPen(Qt::white, 0);
        // One x unit is 10 pixels and y = 5 is row 50, so the lines cover columns 0 to 20 and 60
        // to 80. A line across the NaN would colour column 40.
        curve.setSamples(QVector<double>{0, 2, 4, 6, 8}, QVector<double>{5, 5, nan, 5, 5});
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QwtScaleMap xMap;
        xMap.setPaintInterval(0, 80);
        xMap.setScaleInterval(0, 8);
        QwtScaleMap yMap;
        yMap.setPaintInterval(100, 0);
        yMap.setScaleInterval(0, 10);
        curve.drawSeries(&painter, xMap, yMap, image.rect(), 0, -1);
        painter.end();
        QCOMPARE(image.pixelColor(10, 50), QColor(Qt::white));
        QCOMPARE(image.pixelColor(40, 50), QColor(Qt::black));
        QCOMPARE(image.pixelColor(70, 50), QColor(Qt::white));
        QVERIFY(curve.title().isEmpty());
    }

    void reducedDrawingShowsTheSamePixelsAsTheFullOne()
    {
        const auto points = noisyMagnitude();
        QwtPlotCurve full;
        full.setPen(Qt::yellow, 0);
        full.setSamples(points);
        QwtPlotPiecewiseCurve reduced;
        reduced.setPen(Qt::yellow, 0);
        reduced.setSamples(points);
        // The ordinary curve bridges the gap; without it both draw the same lines.
        QVector<QPointF> before = points.mid(0, 2000);
        QVector<QPointF> after = points.mid(2010);
        QwtPlotCurve fullBefore, fullAfter;
        for (auto curve : {&fullBefore, &fullAfter}) {
            curve->setPen(Qt::yellow, 0);
        }
        fullBefore.setSamples(before);
        fullAfter.setSamples(after);
        Canvas fullCanvas;
        fullCanvas.draw(fullBefore);
        // The canvas still holds the part before the gap, so this image shows both parts.
        const QImage expected = fullCanvas.draw(fullAfter);
        const QImage drawn = Canvas().draw(reduced);
        // Keeps the comparison below from being satisfied by a blank picture.
        QVERIFY(drawn != Canvas().image);
        QCOMPARE(PlotTesting::pixelsWithoutCounterpart(drawn, expected, Qt::black), 0);
    }

    void eachSampleIsReadOnce()
    {
        QwtPlotPiecewiseCurve curve;
        curve.setPen(Qt::yellow, 0);
        // The curve takes ownership of the series, so it must not be deleted here, and the pointer
        // is good for as long as the curve lives.
        auto series = new CountingSeries(noisyMagnitude());
        curve.setData(series);
        Canvas().draw(curve);
        // The ten NaN samples count as well: finding the gaps and drawing the pieces must share a
        // single pass.
        QCOMPARE(series->reads, 4501);
    }

    void pointsReachThePainterReducedPerColumn()
    {
        QwtPlotPiecewiseCurve curve;
        curve.setPen(Qt::yellow, 0);
        curve.setSamples(noisyMagnitude());
        Canvas canvas;
        PlotTesting::PaintRecorder recorder(canvas.image.size());
        QPainter painter(&recorder);
        curve.drawSeries(&painter, canvas.xMap, canvas.yMap, canvas.image.rect(), 0, -1);
        painter.end();
        QCOMPARE(recorder.polylines.size(), 2);
        // The limit is 4 * 802 = 3208, against 4491 finite samples in the data.
        QVERIFY(recorder.polylines[0] + recorder.polylines[1] <= 4 * (800 + 2));
    }

    void lonePointIsDrawnAsADot_data()
    {
        const double nan = std::nan("");
        QTest::addColumn<QVector<double>>("ys");
        QTest::newRow("one point") << QVector<double>{-30};
        QTest::newRow("between gaps") << QVector<double>{nan, -30, nan};
    }

    void lonePointIsDrawnAsADot()
    {
        QFETCH(QVector<double>, ys);
        QVector<double> xs;
        for (int i = 0; i < ys.size(); i++) {
            // Integer division centres the list: one value gets x = 0.5, three get 0.4, 0.5 and
            // 0.6. In both rows the -30 therefore lands on pixel (400, 300).
            xs.append(0.5 + 0.1 * (i - ys.size() / 2));
        }
        QwtPlotPiecewiseCurve curve;
        curve.setPen(Qt::yellow, 0);
        curve.setSamples(xs, ys);
        const QImage image = Canvas().draw(curve);
        for (QPoint offset :
             {QPoint(0, 0), QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
            QVERIFY(PlotTesting::colourNear(image, QPoint(400, 300) + offset, Qt::yellow, 0));
        }
        QVERIFY(!PlotTesting::colourNear(image, QPoint(400, 300) + QPoint(5, 0), Qt::yellow, 0));
    }

    void hiddenLonePointDrawsNothing()
    {
        QwtPlotPiecewiseCurve curve;
        // Without a pen style the dot for a lone point has to vanish too, leaving the canvas
        // black.
        curve.setPen(Qt::yellow, 0, Qt::NoPen);
        curve.setSamples(QVector<double>{0.5}, QVector<double>{-30});
        Canvas canvas;
        QCOMPARE(canvas.draw(curve), Canvas().image);
    }
};

VNA_TEST_MAIN(TestQwtPlotPiecewiseCurve)
#include "tst_qwtplotpiecewisecurve.moc"
