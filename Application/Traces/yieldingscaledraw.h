#pragma once

#include <qwt_scale_draw.h>

// A scale whose labels make way for each other: every tick and grid line stays, but when the
// labels would overlap only every second, fifth, ... tick is labelled.
class YieldingScaleDraw : public QwtScaleDraw
{
public:
    void draw(QPainter *painter, const QPalette &palette) const override;
    // The ticks that the last drawing labelled.
    QList<double> labelledTicks() const { return labelled; }

    // Of the ticks spaced spacing pixels apart, every stride-th is labelled when labels take
    // extent pixels along the axis. Strides that label both ends are preferred.
    static int labelStride(int ticks, double spacing, double extent);

protected:
    void drawLabel(QPainter *painter, double value) const override;

private:
    QList<double> visibleTicks() const;

    mutable QList<double> labelled;
};
