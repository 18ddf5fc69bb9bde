/*
 * Works out, at each drawing, which major ticks get a label, stores them, and lets the base class
 * draw the scale, whose label calls are then filtered against that list.
 */
#include "yieldingscaledraw.h"

#include <qwt_scale_div.h>
#include <qwt_scale_map.h>

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

void YieldingScaleDraw::draw(QPainter *painter, const QPalette &palette) const
{
    const QList<double> ticks = visibleTicks();
    const QFont font = painter->font();
    const bool horizontal = orientation() == Qt::Horizontal;
    double spacing = length();
    double extent = 0;
    for (int i = 0; i < ticks.size(); i++) {
        const QSizeF size = labelSize(font, ticks[i]);
        extent = std::max(extent, horizontal ? size.width() : size.height());
        if (i > 0) {
            // The narrowest gap decides, since ticks on a scale such as a logarithmic one need not
            // be evenly spaced.
            spacing = std::min(spacing, std::abs(scaleMap().transform(ticks[i]) -
                                                 scaleMap().transform(ticks[i - 1])));
        }
    }
    extent += QFontMetrics(font).averageCharWidth();
    const int stride = labelStride(ticks.size(), spacing, extent);
    // Filled before the base class draws, because its draw calls drawLabel for the ticks.
    labelled.clear();
    for (int i = 0; i < ticks.size(); i += stride) {
        labelled.append(ticks[i]);
    }
    QwtScaleDraw::draw(painter, palette);
}

int YieldingScaleDraw::labelStride(int ticks, double spacing, double extent)
{
    if (ticks < 2 || spacing <= 0) {
        return 1;
    }
    const int needed = std::max(1, static_cast<int>(std::ceil(extent / spacing)));
    const int intervals = ticks - 1;
    // For 11 ticks 20 pixels apart and labels of 50, needed is 3; 3 and 4 do not divide the 10
    // intervals, 5 does, so ticks 0, 5 and 10 are labelled.
    for (int stride = needed; stride <= std::min(intervals, 2 * needed); stride++) {
        if (intervals % stride == 0) {
            return stride;
        }
    }
    return needed;
}

void YieldingScaleDraw::drawLabel(QPainter *painter, double value) const
{
    // Exact comparison works because both values come unchanged from the same scale division.
    if (labelled.contains(value)) {
        QwtScaleDraw::drawLabel(painter, value);
    }
}

QList<double> YieldingScaleDraw::visibleTicks() const
{
    QList<double> ticks;
    for (double tick : scaleDiv().ticks(QwtScaleDiv::MajorTick)) {
        if (scaleDiv().contains(tick)) {
            ticks.append(tick);
        }
    }
    return ticks;
}
