#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QVector>

#include <vector>

class QPainter;

// A transparent layer into which a polyline is stroked antialiased at a given width, then laid
// over a painter in one blend. The line is a dense row of round stamps, each a precomputed
// pixel pattern, and where stamps overlap the stronger coverage wins: a dense trace looks as one
// stroked path does, at the cost of its pixels rather than of thousands of wide segments.
class PolylineLayer
{
public:
    // Points in pixels of the layer, whose size is the painted area's in device pixels.
    void stroke(const QVector<QPointF> &points, QColor colour, double width, QSize size);
    // Lays the stroked polyline over the painter, whose logical pixels are devicePixelRatio
    // layer pixels wide, then clears the layer for the next one.
    void paint(QPainter *painter, double devicePixelRatio);

    // Stamp positions are rounded to this fraction of a pixel, and stamps lie at most this
    // many pixels apart along the line.
    static constexpr int Subpixels = 8;
    static constexpr double StampSpacing = 0.5;

private:
    void prepareStamps(QColor colour, double width);
    void strokeSegment(QPointF a, QPointF b, bool last);
    void stamp(QPointF p);
    void blend(QRgb *at, const QRgb *pattern) const;
    void blend3(QRgb *at, const QRgb *pattern) const;
    void clearDirty();

    QImage layer;
    QRgb *pixels = nullptr;
    int pixelsPerLine = 0;
    int layerWidth = 0;
    int layerHeight = 0;
    QRect dirty;
    // Where stamps may go, and the extremes of the stamps' centres so far.
    QRectF area;
    QRectF reached;
    // The stamp reaches this far from its centre; its pattern is side by side pixels, the first
    // at offset pixels from the one holding the centre.
    double reach = 0;
    int side = 0;
    int offset = 0;
    // side x side premultiplied pixels for each of Subpixels x Subpixels centre positions.
    std::vector<QRgb> stamps;
};
