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
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBackground(QBrush(Background));
    painter.fillRect(rect(), Background);

    const double side = std::min(width(), height()) * screenUsage;
    painter.setViewport(viewport(size(), screenUsage));
    painter.setWindow(unitCircle(smithCoordMax));
    plotToPixelXOffset = width() / 2;
    plotToPixelYOffset = height() / 2;
    plotToPixelXScale = side / 2;
    plotToPixelYScale = -side / 2;
    draw(&painter, 2 * smithCoordMax / side);
}

void TraceSmithChart::draw(QPainter *painter, double f)
{
    drawGrid(painter, f);
    for (auto t : tracesInModelOrder()) {
        if (traces[t] && t->isVisible()) {
            drawTrace(painter, f, t);
        }
    }
}

void TraceSmithChart::drawGrid(QPainter *painter, double f)
{
    QPen pen(Border, 1.5 * f, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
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

void TraceSmithChart::drawTrace(QPainter *painter, double f, Trace *t)
{
    painter->setPen(QPen(t->color(), 1.5 * f, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawLines(traceLines(*t, smithCoordMax));
    if (t->size() == 0) {
        return;
    }
    for (auto m : t->getMarkers()) {
        const auto value = m->getData();
        if (std::isnan(value.real()) || std::isnan(value.imag())) {
            // A marker on a missing value has no place on the chart.
            continue;
        }
        // Drawn in pixels: a symbol scaled up to logical units and shrunk back by the painter
        // costs more the smaller the chart.
        const QPoint point = painter->combinedTransform().map(toLogical(value, smithCoordMax));
        const QPixmap *symbol = m->getSymbol();
        painter->setViewTransformEnabled(false);
        painter->drawPixmap(point.x() - symbol->width() / 2, point.y() - symbol->height(), *symbol);
        painter->setViewTransformEnabled(true);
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
    if (closest > MarkerPickRadius * MarkerPickRadius) {
        selectedMarker = nullptr;
    }
}

void TraceSmithChart::mouseMoveEvent(QMouseEvent *event)
{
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
    return {(pos.x() - plotToPixelXOffset) / plotToPixelXScale,
            (pos.y() - plotToPixelYOffset) / plotToPixelYScale};
}
