#pragma once

#include <qwt_plot_curve.h>

#include <QVector>

// A curve that never draws a line across a missing (NaN) value: every run of consecutive samples
// with a number as y is drawn as a piece of its own. A piece costs what its pixels cost, not
// what its samples do: each sample is read and mapped once, and the samples that fall into one
// pixel column are reduced to the first, lowest, highest and last of them. A piece of a single
// sample is drawn as a dot.
class QwtPlotPiecewiseCurve : public QwtPlotCurve
{
public:
    QwtPlotPiecewiseCurve() = default;

    static constexpr double LonePointDiameter = 5;

protected:
    void drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                   const QRectF &canvasRect, int from, int to) const override;
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                   const QRectF &canvasRect, int from, int to) const override;

private:
    QPointF fetched(int i) const;
    void drawLonePoint(QPainter *painter, const QPointF &point) const;

    // The samples of the curve being drawn, read once by drawCurve; empty otherwise.
    mutable QVector<QPointF> samples;
    mutable int samplesFrom = 0;
    // Reused from one drawing to the next.
    mutable QPolygonF reduced;
};
