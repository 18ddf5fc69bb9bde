#pragma once

#include "Traces/trace.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QVector>

#include <array>
#include <complex>
#include <vector>

// The Smith chart's grid and traces in the chart's logical coordinates: the unit circle has the
// radius coordMax around the origin and y grows downward, so imaginary parts are negated. Angles
// are in sixteenths of a degree, counter-clockwise as seen on the screen.
namespace SmithChartGeometry {

struct Arc
{
    QRectF rect;
    int start;
    int span;
};

// v truncated toward zero to an int; values beyond any screen (NaN among them) end up far
// outside it instead of overflowing.
int coordinate(double v);

// The square, centred in the widget, that takes the fraction usage of the smaller side.
QRect viewport(const QSize &widget, double usage);

QRect unitCircle(int coordMax);

// Constant-resistance circles of about 0.2, 0.5, 1, 2 and 5 (normalised), all touching the
// right end of the real axis.
std::array<QRect, 5> resistanceCircles(int coordMax);

// Constant-reactance arcs for 10, 25, 50, 100 and 250 ohm: each positive arc, then its negative.
std::vector<Arc> reactanceArcs(int coordMax, double referenceImpedance);

// A reflection coefficient in pixels of a chart drawn in the square viewport.
QPointF toPixel(std::complex<double> S, const QRectF &viewport);

// The trace's points in pixels of a chart drawn in the viewport, ending before the first point
// that cannot be placed (NaN); into points, whose storage is reused from one call to the next.
void tracePixels(Trace &trace, const QRectF &viewport, QVector<QPointF> &points);

// The index of the trace's point nearest to S in the reflection plane; 0 when none is nearer
// than the largest double.
unsigned nearestPoint(Trace &trace, std::complex<double> S);

}
