#pragma once

#include "Traces/trace.h"
#include "Traces/tracebodeplot.h"

#include <qwt_series_data.h>

#include <cmath>

// One quantity of a trace as a Qwt point series, read from the trace whenever Qwt asks: the
// plot keeps no copy of the trace's points.
template <TraceBodePlot::YAxisType type> class QwtTraceSeries : public QwtSeriesData<QPointF>
{
public:
    explicit QwtTraceSeries(Trace &t) : t(t) {}

    size_t size() const override { return t.size(); }

    QPointF sample(size_t i) const override
    {
        const auto point = t.sample(static_cast<unsigned>(i));
        return QPointF(point.frequency, AxisTransformation(type, point.S));
    }

    // Computed anew on each call, so that automatic scaling follows live data. Values that
    // cannot be drawn (NaN, the minus infinity of an exact zero) would spoil the whole
    // rectangle, so they are left out.
    QRectF boundingRect() const override
    {
        QRectF bounds(1.0, 1.0, -2.0, -2.0);
        const size_t points = size();
        for (size_t i = 0; i < points; i++) {
            const QPointF p = sample(i);
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
                continue;
            }
            if (bounds.width() < 0) {
                bounds = QRectF(p, QSizeF(0, 0));
            } else {
                bounds.setLeft(std::min(bounds.left(), p.x()));
                bounds.setRight(std::max(bounds.right(), p.x()));
                bounds.setTop(std::min(bounds.top(), p.y()));
                bounds.setBottom(std::max(bounds.bottom(), p.y()));
            }
        }
        return bounds;
    }

private:
    Trace &t;
};
