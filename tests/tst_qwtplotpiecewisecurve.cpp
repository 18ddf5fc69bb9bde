#include "testmain.h"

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
    mutable QList<QPair<int, int>> pieces;

protected:
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                   const QRectF &canvasRect, int from, int to) const override
    {
        pieces.append({from, to});
        QwtPlotPiecewiseCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
    }
};

using Pieces = QList<QPair<int, int>>;

}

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
};

VNA_TEST_MAIN(TestQwtPlotPiecewiseCurve)
#include "tst_qwtplotpiecewisecurve.moc"
