#pragma once

#include "Traces/polylinelayer.h"
#include "Traces/traceplot.h"

#include <QImage>
#include <QPointer>
#include <QVector>

#include <array>
#include <complex>

// Reflection traces on a Smith chart, painted with QPainter; markers can be dragged along
// their trace.
class TraceSmithChart : public TracePlot
{
    Q_OBJECT
public:
    static constexpr double ReferenceImpedance = 50.0;
    static constexpr double screenUsage = 0.9;
    static constexpr int smithCoordMax = 4096;

    TraceSmithChart(TraceModel &model, QWidget *parent = nullptr);

protected:
    bool supported(Trace *t) override;
    void replot() override;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    QPoint plotToPixel(std::complex<double> S);
    std::complex<double> pixelToPlot(const QPoint &pos);

private:
    static constexpr double TraceWidth = 1.5;
    static constexpr double LonePointDiameter = 5;

    // The background and the grid, drawn again only when the size or a colour changes.
    const QImage &grid();
    // f: logical units per pixel, so that lines keep their width in pixels.
    void drawGrid(QPainter *painter, double f);
    void drawTrace(QPainter *painter, const QRect &viewport, Trace *t);

    double plotToPixelXOffset = 0;
    double plotToPixelXScale = 1;
    double plotToPixelYOffset = 0;
    double plotToPixelYScale = 1;
    QPointer<TraceMarker> selectedMarker;

    QImage gridImage;
    std::array<QColor, 3> gridColours;
    PolylineLayer traceLayer;
    QVector<QPointF> tracePoints;
};
