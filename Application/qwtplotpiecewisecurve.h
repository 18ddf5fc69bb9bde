#pragma once

#include <qwt_plot_curve.h>

// A curve that never draws a line across a missing (NaN) value: every run of consecutive samples
// with a number as y is drawn as a piece of its own.
class QwtPlotPiecewiseCurve : public QwtPlotCurve
{
public:
    QwtPlotPiecewiseCurve() = default;

protected:
    void drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                   const QRectF &canvasRect, int from, int to) const override;
};
