#pragma once

#include <qwt_plot_picker.h>

// A plot picker that also converts plot coordinates of its axes into canvas pixels.
class BodeplotPicker : public QwtPlotPicker
{
    Q_OBJECT
public:
    BodeplotPicker(int xAxis, int yAxis, RubberBand rubberBand, DisplayMode trackerMode,
                   QWidget *canvas);

    QPoint plotToPixel(const QPointF &pos);
};
