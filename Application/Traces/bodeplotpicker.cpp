/*
 * Passes its arguments on to QwtPlotPicker and opens up that class's protected transform, so
 * positions can be compared in pixels.
 */
#include "bodeplotpicker.h"

BodeplotPicker::BodeplotPicker(int xAxis, int yAxis, RubberBand rubberBand, DisplayMode trackerMode,
                               QWidget *canvas)
    : QwtPlotPicker(xAxis, yAxis, rubberBand, trackerMode, canvas)
{}

QPoint BodeplotPicker::plotToPixel(const QPointF &pos)
{
    return transform(pos);
}
