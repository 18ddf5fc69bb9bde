/*
 * Works out where the grid and the traces of a Smith chart go, without drawing or keeping any
 * state. The grid functions answer in logical units around the origin, toPixel and tracePixels in
 * pixels of a given viewport, and nearestPoint compares reflection coefficients directly.
 */
#include "smithchartgeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SmithChartGeometry {

namespace {

// Infinite values pass, since toPixel can clamp them; NaN would come through the clamp unchanged.
bool placeable(std::complex<double> S)
{
    return !std::isnan(S.real()) && !std::isnan(S.imag());
}

}

int coordinate(double v)
{
    constexpr double farAway = 1e8;
    // Has to come before the cast, because clamp returns NaN as it is and converting that to int
    // is undefined.
    if (std::isnan(v)) {
        return static_cast<int>(farAway);
    }
    return static_cast<int>(std::clamp(v, -farAway, farAway));
}

QRect viewport(const QSize &widget, double usage)
{
    // A 400 by 300 widget at a usage of 0.9 gets a side of 270, placed at (65, 15).
    const double side = std::min(widget.width(), widget.height()) * usage;
    return QRect(static_cast<int>((widget.width() - side) / 2),
                 static_cast<int>((widget.height() - side) / 2), static_cast<int>(side),
                 static_cast<int>(side));
}

QRect unitCircle(int coordMax)
{
    return QRect(-coordMax, -coordMax, 2 * coordMax, 2 * coordMax);
}

std::array<QRect, 5> resistanceCircles(int coordMax)
{
    // Integer sixths of the diameter (from the left) and of the radius (from top and bottom);
    // the right edge stays, so every circle touches the right end of the real axis.
    const int stepX = 2 * coordMax / 6;
    const int stepY = coordMax / 6;
    std::array<QRect, 5> circles;
    QRect rect = unitCircle(coordMax);
    for (auto &circle : circles) {
        // The insets add up from circle to circle. With coordMax 600 the steps are 200 and 100, so
        // the first circle is 1000 of 1200 across; a radius of 1 / (1 + r) = 5/6 means r = 0.2.
        rect.setLeft(rect.left() + stepX);
        rect.setTop(rect.top() + stepY);
        rect.setBottom(rect.bottom() - stepY);
        circle = rect;
    }
    return circles;
}

std::vector<Arc> reactanceArcs(int coordMax, double referenceImpedance)
{
    std::vector<Arc> arcs;
    for (double reactance : {10.0, 25.0, 50.0, 100.0, 250.0}) {
        const double x = reactance / referenceImpedance;
        const double r = coordMax / x;
        // The part of the circle inside the chart, with pi as 2880 sixteenths. For 50 ohm at a
        // reference of 50, x is 1, the arctangent a quarter of pi and the span 1440, or 90
        // degrees.
        const double span = (M_PI - 2 * std::atan(r / coordMax)) * 2880 / M_PI;
        // The positive circle touches the right end of the real axis with its lowest point, at 270
        // degrees or 4320, so its arc ends there. The negative one touches it with its top and
        // starts at 1440.
        arcs.push_back({QRectF(coordMax - r, -2 * r, 2 * r, 2 * r), static_cast<int>(4320 - span),
                        static_cast<int>(span)});
        arcs.push_back({QRectF(coordMax - r, 0, 2 * r, 2 * r), 1440, static_cast<int>(span)});
    }
    return arcs;
}

QPointF toPixel(std::complex<double> S, const QRectF &viewport)
{
    // Clamped like logical coordinates, so that far-off values stay far off instead of
    // overflowing whatever draws them.
    const auto clamped = [](double v) { return std::clamp(v, -1e6, 1e6); };
    // In a 200 by 200 viewport at the origin, S = 0.5 + 0.5i lands at (150, 50).
    return QPointF(clamped(viewport.x() + (1 + S.real()) * viewport.width() / 2),
                   clamped(viewport.y() + (1 - S.imag()) * viewport.height() / 2));
}

void tracePixels(Trace &trace, const QRectF &viewport, QVector<QPointF> &points)
{
    points.resize(0);
    const unsigned count = trace.size();
    for (unsigned i = 0; i < count; i++) {
        const auto S = trace.sample(i).S;
        if (!placeable(S)) {
            // Skipping the point instead would make those on either side of it neighbours in the
            // result.
            break;
        }
        points.append(toPixel(S, viewport));
    }
}

unsigned nearestPoint(Trace &trace, std::complex<double> S)
{
    unsigned nearest = 0;
    double best = std::numeric_limits<double>::max();
    const unsigned points = trace.size();
    for (unsigned i = 0; i < points; i++) {
        // The squared distance orders points just as the distance does. A NaN fails the comparison
        // and is passed over, and a tie keeps the lower index.
        const double distance = std::norm(trace.sample(i).S - S);
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

}
