/*
 * Paints a Smith grid, then the enabled and visible traces in model order, each with its markers,
 * and lets the mouse drag a marker. Each paint copies a cached grid image and stores the offsets
 * and scales that turn a reflection value into a pixel. The mouse handlers reuse those stored
 * numbers, so they work with the geometry of the last paint. A press chooses the marker, and the
 * moves that follow map the pointer back to the nearest sample of its trace.
 */
#include "tracesmithchart.h"

#include "Traces/smithchartgeometry.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <limits>

using namespace SmithChartGeometry;

TraceSmithChart::TraceSmithChart(TraceModel &model, QWidget *parent) : TracePlot(parent)
{
    initializeTraceInfo(model);
}

bool TraceSmithChart::supported(Trace *t)
{
    return t->isReflection();
}

void TraceSmithChart::replot()
{
    update();
}

void TraceSmithChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), grid());

    const double side = std::min(width(), height()) * screenUsage;
    // In a 400 x 300 widget the side is 270, so the offsets are 200 and 150 and the scale is 135:
    // the value 1 lands at x 335, y 150. The y scale is negative because pixels count downwards.
    plotToPixelXOffset = width() / 2;
    plotToPixelYOffset = height() / 2;
    plotToPixelXScale = side / 2;
    plotToPixelYScale = -side / 2;

    painter.setRenderHint(QPainter::Antialiasing);
    const QRect square = viewport(size(), screenUsage);
    for (auto t : tracesInModelOrder()) {
        if (traces[t] && t->isVisible()) {
            drawTrace(&painter, square, t);
        }
    }
}

const QImage &TraceSmithChart::grid()
{
    const double ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    const std::array<QColor, 3> colours{Background, Border, Divisions};
    // The key holds device pixels, ratio and colours, so moving the window to a screen with
    // another scale also redraws the image.
    if (gridImage.size() == pixels && gridImage.devicePixelRatio() == ratio &&
        gridColours == colours) {
        return gridImage;
    }
    gridColours = colours;
    // Opaque, so that painting it is a copy rather than a blend.
    gridImage = QImage(pixels, QImage::Format_RGB32);
    // Set before the painter opens, so that the painter below works in the widget's logical
    // coordinates.
    gridImage.setDevicePixelRatio(ratio);
    gridImage.fill(Background);
    QPainter painter(&gridImage);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) * screenUsage;
    painter.setViewport(viewport(size(), screenUsage));
    painter.setWindow(unitCircle(smithCoordMax));
    // With a side of 270 one pixel is 8192 / 270, about 30 units, and the 1.5 pixel border gets a
    // pen about 45 units wide.
    drawGrid(&painter, 2 * smithCoordMax / side);
    return gridImage;
}

void TraceSmithChart::drawGrid(QPainter *painter, double f)
{
    QPen pen(Border, 1.5 * f, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
    // Qt counts arc angles in sixteenths of a degree: 5760 is the full circle.
    painter->drawArc(unitCircle(smithCoordMax), 0, 5760);

    pen = QPen(Divisions, 0.5 * f, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
    for (const auto &circle : resistanceCircles(smithCoordMax)) {
        painter->drawArc(circle, 0, 5760);
    }
    painter->drawLine(-smithCoordMax, 0, smithCoordMax, 0);
    for (const auto &arc : reactanceArcs(smithCoordMax, ReferenceImpedance)) {
        painter->drawArc(arc.rect, arc.start, arc.span);
    }
}

// The line is stroked into a layer of device pixels from points mapped once; a lone point, as
// in a zero span, is a dot.
void TraceSmithChart::drawTrace(QPainter *painter, const QRect &viewport, Trace *t)
{
    const double ratio = devicePixelRatioF();
    const QRectF square(viewport.x() * ratio, viewport.y() * ratio, viewport.width() * ratio,
                        viewport.height() * ratio);
    tracePixels(*t, square, tracePoints);
    if (tracePoints.size() == 1) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(t->color());
        painter->drawEllipse(tracePoints[0] / ratio, LonePointDiameter / 2, LonePointDiameter / 2);
    } else {
        traceLayer.stroke(tracePoints, t->color(), TraceWidth * ratio, size() * ratio);
        traceLayer.paint(painter, ratio);
    }
    if (t->size() == 0) {
        return;
    }
    for (auto m : t->getMarkers()) {
        const auto value = m->getData();
        if (std::isnan(value.real()) || std::isnan(value.imag())) {
            // A marker on a missing value has no place on the chart.
            continue;
        }
        const QPointF point = toPixel(value, viewport);
        const QPixmap *symbol = m->getSymbol();
        painter->drawPixmap(coordinate(point.x()) - symbol->width() / 2,
                            coordinate(point.y()) - symbol->height(), *symbol);
    }
}

void TraceSmithChart::mousePressEvent(QMouseEvent *event)
{
    selectedMarker = nullptr;
    long long closest = std::numeric_limits<long long>::max();
    for (auto t : tracesInModelOrder()) {
        for (auto m : t->getMarkers()) {
            const long long distance = squaredDistance(plotToPixel(m->getData()), event->pos());
            if (distance < closest) {
                closest = distance;
                selectedMarker = m;
            }
        }
    }
    // Both sides are squares: 20 pixels are compared as 400. Without any marker the distance is
    // still the maximum and the selection stays empty.
    if (closest > MarkerPickRadius * MarkerPickRadius) {
        selectedMarker = nullptr;
    }
}

void TraceSmithChart::mouseMoveEvent(QMouseEvent *event)
{
    // The guarded pointer turns null when the marker is deleted, so a drag cannot reach a dead
    // one.
    if (!selectedMarker) {
        return;
    }
    auto t = selectedMarker->trace();
    if (t->size() == 0) {
        return;
    }
    const unsigned index = nearestPoint(*t, pixelToPlot(event->pos()));
    selectedMarker->setFrequency(t->sample(index).frequency);
}

QPoint TraceSmithChart::plotToPixel(std::complex<double> S)
{
    return QPoint(coordinate(plotToPixelXScale * S.real() + plotToPixelXOffset),
                  coordinate(plotToPixelYScale * S.imag() + plotToPixelYOffset));
}

std::complex<double> TraceSmithChart::pixelToPlot(const QPoint &pos)
{
    // The inverse of plotToPixel apart from rounding; the initial scales of 1 keep the division
    // defined before the first paint.
    return {(pos.x() - plotToPixelXOffset) / plotToPixelXScale,
            (pos.y() - plotToPixelYOffset) / plotToPixelYScale};
}
