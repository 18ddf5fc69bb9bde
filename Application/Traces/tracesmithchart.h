#pragma once

#include "Traces/traceplot.h"

#include <QPointer>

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
    // f: logical units per pixel, so that lines and symbols keep their size in pixels.
    void draw(QPainter *painter, double f);

private:
    void drawGrid(QPainter *painter, double f);
    void drawTrace(QPainter *painter, double f, Trace *t);

    double plotToPixelXOffset = 0;
    double plotToPixelXScale = 1;
    double plotToPixelYOffset = 0;
    double plotToPixelYScale = 1;
    QPointer<TraceMarker> selectedMarker;
};
