#include "qwtplotpiecewisecurve.h"

#include <cmath>

void QwtPlotPiecewiseCurve::drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap,
                                      const QwtScaleMap &yMap, const QRectF &canvasRect, int from,
                                      int to) const
{
    if (to < 0) {
        to = static_cast<int>(dataSize()) - 1;
    }
    const auto missing = [this](int i) { return std::isnan(sample(i).y()); };
    while (from <= to) {
        while (from <= to && missing(from)) {
            ++from;
        }
        if (from > to) {
            return;
        }
        int last = from;
        while (last < to && !missing(last + 1)) {
            ++last;
        }
        QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, from, last);
        from = last + 1;
    }
}
