/*
 * Draws a plot curve that breaks at samples whose y is NaN and stays fast with many points per
 * pixel. drawCurve fetches the samples once, splits them into runs without NaN and passes each run
 * to the base class, which calls back drawLines for the line style. There the points are mapped to
 * pixels, thinned out column by column and drawn as one polyline, or as a dot when the run has a
 * single point.
 */
#include "qwtplotpiecewisecurve.h"

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Far outside any canvas, yet small enough to be clipped and rounded safely; minus infinity (the
// magnitude of an exact zero) ends up here.
constexpr double FarAway = 1e6;

double onCanvas(double pixel)
{
    return std::clamp(pixel, -FarAway, FarAway);
}

// Collects the points of one pixel column and passes on its first, lowest, highest and last
// point, in the order in which they came, so that the column shows the same pixels as all its
// points would.
class ColumnReducer
{
public:
    // The output is held by reference and must outlive the reducer. The last column reaches it
    // only through a final flush.
    explicit ColumnReducer(QPolygonF &out) : out(out) {}

    void add(const QPointF &p)
    {
        // Floor, not truncation, which would merge the columns on both sides of 0: -0.5 belongs to
        // column -1 and 0.5 to column 0.
        const double column = std::floor(p.x());
        if (count > 0 && column != currentColumn) {
            flush();
        }
        if (count == 0) {
            currentColumn = column;
            // The first point takes all four roles until later ones replace it.
            kept = {{{0, p}, {0, p}, {0, p}, {0, p}}};
        } else {
            // Lowest and highest refer to the pixel value, which grows downwards on the screen. Of
            // equal points the earliest is kept.
            if (p.y() < kept[Lowest].second.y()) {
                kept[Lowest] = {count, p};
            }
            if (p.y() > kept[Highest].second.y()) {
                kept[Highest] = {count, p};
            }
            kept[Last] = {count, p};
        }
        count++;
    }

    void flush()
    {
        if (count == 0) {
            return;
        }
        // Sorting by index restores the order of arrival and puts repeated points side by side.
        // For y values 5, 7, 3 the kept indices 0, 2, 1, 2 become 0, 1, 2, 2, and three points are
        // passed on.
        std::sort(kept.begin(), kept.end(),
                  [](const Kept &a, const Kept &b) { return a.first < b.first; });
        for (size_t i = 0; i < kept.size(); i++) {
            if (i == 0 || kept[i].first != kept[i - 1].first) {
                out.append(kept[i].second);
            }
        }
        count = 0;
    }

private:
    // Index within the column, and the point.
    using Kept = std::pair<int, QPointF>;
    enum
    {
        First,
        Lowest,
        Highest,
        Last
    };

    QPolygonF &out;
    double currentColumn = 0;
    std::array<Kept, 4> kept;
    int count = 0;
};

}

void QwtPlotPiecewiseCurve::drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap,
                                      const QwtScaleMap &yMap, const QRectF &canvasRect, int from,
                                      int to) const
{
    if (to < 0) {
        // A negative end means the last sample. Without data it stays at -1 and nothing is drawn.
        to = static_cast<int>(dataSize()) - 1;
    }
    // The start of the fetched range is kept apart, because from moves on with each run below.
    samplesFrom = from;
    samples.clear();
    for (int i = from; i <= to; i++) {
        samples.append(sample(i));
    }
    const auto missing = [this](int i) { return std::isnan(fetched(i).y()); };
    while (from <= to) {
        while (from <= to && missing(from)) {
            ++from;
        }
        if (from > to) {
            break;
        }
        int last = from;
        while (last < to && !missing(last + 1)) {
            ++last;
        }
        // The y values 1, 2, NaN, 4 give two runs, 0 to 1 and 3 to 3.
        QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, from, last);
        from = last + 1;
    }
    // From here on fetched asks the series again, so a later call cannot see outdated samples.
    samples.clear();
}

QPointF QwtPlotPiecewiseCurve::fetched(int i) const
{
    const int at = i - samplesFrom;
    if (at >= 0 && at < samples.size()) {
        return samples[at];
    }
    // Covers a call of drawLines from outside drawCurve, when nothing has been fetched.
    return sample(i);
}

void QwtPlotPiecewiseCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap,
                                      const QwtScaleMap &yMap, const QRectF &canvasRect, int from,
                                      int to) const
{
    if (from > to || pen().style() == Qt::NoPen) {
        return;
    }
    const bool round = QwtPainter::roundingAlignment(painter);
    const auto map = [&](int i) {
        const QPointF s = fetched(i);
        QPointF p(onCanvas(xMap.transform(s.x())), onCanvas(yMap.transform(s.y())));
        if (round) {
            // Rounded after the limit is applied, since an infinite value does not fit the integer
            // that qRound returns.
            p = QPointF(qRound(p.x()), qRound(p.y()));
        }
        return p;
    };
    if (from == to) {
        // A polyline with one point has no segment and would leave nothing visible.
        drawLonePoint(painter, map(from));
        return;
    }
    reduced.clear();
    ColumnReducer columns(reduced);
    for (int i = from; i <= to; i++) {
        columns.add(map(i));
    }
    columns.flush();
    if (testPaintAttribute(ClipPolygons)) {
        // The clip area is wider than the canvas by the pen width, so that lines running along the
        // clip edge stay out of sight. A pen of width 0 still gets 1 pixel.
        const double margin = std::max(1.0, pen().widthF());
        const QRectF clip = canvasRect.adjusted(-margin, -margin, margin, margin);
        QwtPainter::drawPolyline(painter, QwtClipper::clipPolygonF(clip, reduced, false));
    } else {
        QwtPainter::drawPolyline(painter, reduced);
    }
}

void QwtPlotPiecewiseCurve::drawLonePoint(QPainter *painter, const QPointF &point) const
{
    // The painter is shared with the rest of the plot, so its pen, brush and render hints are put
    // back afterwards.
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(pen().color());
    painter->setRenderHint(QPainter::Antialiasing);
    const double r = LonePointDiameter / 2;
    painter->drawEllipse(point, r, r);
    painter->restore();
}
