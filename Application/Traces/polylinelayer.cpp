/*
 * Strokes a polyline by stamping small round pixel patterns along it into an image, then draws the
 * part of the image that was touched. stroke prepares the layer and the stamps, walks the segments
 * and records how far the stamp centres got, which becomes the dirty rectangle. paint draws that
 * rectangle and wipes it, leaving the layer transparent for the next line. Stamping and wiping
 * both write through the raw pixel pointer that stroke sets.
 */
#include "polylinelayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The cast truncates toward zero, so negative fractions need one less: -0.3 casts to 0, which is
// above v, and the result is -1. v has to fit an int.
int floorToInt(double v)
{
    const int i = static_cast<int>(v);
    return i - (v < i ? 1 : 0);
}

// Clips the segment from a to b to the rectangle; false when nothing of it lies inside.
bool clip(QPointF &a, QPointF &b, const QRectF &rect)
{
    // The part of a + t * (b - a) between t0 and t1 is inside; each edge can only narrow that
    // range.
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(),
                         rect.bottom() - a.y()};
    for (int i = 0; i < 4; i++) {
        // Parallel to this edge: the segment is either wholly beyond it or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means entering across the edge, a positive one leaving. From x = -10 to 10
        // with the left edge at 0, p is -20 and q is -10, so t0 becomes 0.5.
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (t0 > t1) {
        return false;
    }
    // a is overwritten before b is computed from the same start.
    const QPointF start = a;
    a = start + t0 * QPointF(dx, dy);
    b = start + t1 * QPointF(dx, dy);
    return true;
}

}

void PolylineLayer::stroke(const QVector<QPointF> &points, QColor colour, double width, QSize size)
{
    if (layer.size() != size) {
        layer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        // The old rectangle described pixels of the replaced image.
        dirty = QRect();
    }
    // bits() detaches an image whose data is shared, which moves the pixels, so the pointer is
    // fetched for each stroke.
    pixels = reinterpret_cast<QRgb *>(layer.bits());
    layerWidth = layer.width();
    layerHeight = layer.height();
    pixelsPerLine = layer.bytesPerLine() / static_cast<int>(sizeof(QRgb));
    prepareStamps(colour, width);
    // A centre up to reach outside the layer still colours pixels at its edge. prepareStamps has
    // to run first, as it sets reach.
    area = QRectF(layer.rect()).adjusted(-reach, -reach, reach, reach);
    // Inside out, with left at the far right and right at the far left, so the first segment sets
    // all four extremes. If it is still inverted after the loop, nothing was stamped.
    reached = QRectF(QPointF(area.right(), area.bottom()), QPointF(area.left(), area.top()));
    for (int i = 1; i < points.size(); i++) {
        strokeSegment(points[i - 1], points[i], i == points.size() - 1);
    }
    if (reached.left() <= reached.right()) {
        const QRect touched(
            QPoint(floorToInt(reached.left() - reach), floorToInt(reached.top() - reach)),
            QPoint(floorToInt(reached.right() + reach) + 1,
                   floorToInt(reached.bottom() + reach) + 1));
        // United with what earlier strokes left behind, so one paint covers them all.
        dirty |= touched.intersected(layer.rect());
    }
}

// Each pixel of a stamp gets the coverage that a box filter of one pixel gives at the distance
// of its centre from the stamp's centre, for a line of the given width.
void PolylineLayer::prepareStamps(QColor colour, double width)
{
    // Half the width plus half a pixel of soft edge. A width of 1.5 gives reach 1.25, offset
    // ceil(-1.75) = -1 and side 2 + 1 = 3.
    reach = width / 2 + 0.5;
    offset = static_cast<int>(std::ceil(-reach - 0.5));
    side = static_cast<int>(std::ceil(reach + 0.5)) - offset;
    stamps.assign(Subpixels * Subpixels * side * side, 0);
    const QRgb rgb = colour.rgba();
    // Filled in the order in which stamp() computes its index: sy, sx, then row and column of the
    // pattern.
    auto out = stamps.begin();
    for (int sy = 0; sy < Subpixels; sy++) {
        for (int sx = 0; sx < Subpixels; sx++) {
            // The middle of the subpixel cell, so a rounded position is off by at most a sixteenth
            // of a pixel each way.
            const QPointF centre((sx + 0.5) / Subpixels, (sy + 0.5) / Subpixels);
            for (int y = 0; y < side; y++) {
                for (int x = 0; x < side; x++) {
                    const QPointF pixel(offset + x + 0.5, offset + y + 0.5);
                    const QPointF d = pixel - centre;
                    const double distance = std::sqrt(d.x() * d.x() + d.y() * d.y());
                    // At width 1.5 a pixel centre 0.75 away gets 1.25 - 0.75 = 0.5; from 1.25 on
                    // it gets nothing.
                    const double coverage = std::clamp(reach - distance, 0.0, 1.0);
                    const int alpha = static_cast<int>(qAlpha(rgb) * coverage + 0.5);
                    *out++ = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha));
                }
            }
        }
    }
}

void PolylineLayer::strokeSegment(QPointF a, QPointF b, bool last)
{
    // Far-off points would take a stamp every half pixel all the way to the layer.
    if (!clip(a, b, area)) {
        return;
    }
    reached.setLeft(std::min({reached.left(), a.x(), b.x()}));
    reached.setRight(std::max({reached.right(), a.x(), b.x()}));
    reached.setTop(std::min({reached.top(), a.y(), b.y()}));
    reached.setBottom(std::max({reached.bottom(), a.y(), b.y()}));
    const QPointF step = b - a;
    const double length = std::sqrt(step.x() * step.x() + step.y() * step.y());
    // At least one step, so a segment of length zero still gets a stamp and step is not divided by
    // zero. A length of 1.3 takes ceil(2.6) = 3 steps.
    const int count = std::max(1, static_cast<int>(std::ceil(length / StampSpacing)));
    // The end is the next segment's start.
    const int stamped = last ? count : count - 1;
    const QPointF increment = step / count;
    QPointF p = a;
    for (int i = 0; i <= stamped; i++, p += increment) {
        stamp(p);
    }
}

// The stronger coverage wins: shades of one colour order as their alpha, the highest byte.
void PolylineLayer::blend(QRgb *at, const QRgb *pattern) const
{
    // No bounds are tested here; stamp() calls this only for patterns wholly inside the layer.
    for (int y = 0; y < side; y++, at += pixelsPerLine, pattern += side) {
        for (int x = 0; x < side; x++) {
            at[x] = std::max(at[x], pattern[x]);
        }
    }
}

// The pattern of a 1.5 pixel line on a screen of one device pixel per pixel, written out.
void PolylineLayer::blend3(QRgb *at, const QRgb *pattern) const
{
    for (int y = 0; y < 3; y++, at += pixelsPerLine, pattern += 3) {
        at[0] = std::max(at[0], pattern[0]);
        at[1] = std::max(at[1], pattern[1]);
        at[2] = std::max(at[2], pattern[2]);
    }
}

void PolylineLayer::stamp(QPointF p)
{
    const int ix = floorToInt(p.x());
    const int iy = floorToInt(p.y());
    // For -1e-17 the floor is -1 and the difference rounds to exactly 1, which would give 8, one
    // past the last cell; the minimum makes it 7.
    const int sx = std::min(Subpixels - 1, static_cast<int>((p.x() - ix) * Subpixels));
    const int sy = std::min(Subpixels - 1, static_cast<int>((p.y() - iy) * Subpixels));
    // With side 3, sx 2 and sy 1 the pattern starts at (8 + 2) * 9 = 90.
    const QRgb *pattern = stamps.data() + (sy * Subpixels + sx) * side * side;
    const int left = ix + offset;
    const int top = iy + offset;
    if (left >= 0 && top >= 0 && left + side <= layerWidth && top + side <= layerHeight) {
        QRgb *at = pixels + top * pixelsPerLine + left;
        if (side == 3) {
            blend3(at, pattern);
        } else {
            blend(at, pattern);
        }
        return;
    }
    // Across an edge of the layer only the overlap is written: with top at -1 the loop starts at
    // row 1 of the pattern.
    for (int y = std::max(0, -top); y < side && top + y < layerHeight; y++) {
        for (int x = std::max(0, -left); x < side && left + x < layerWidth; x++) {
            QRgb &pixel = pixels[(top + y) * pixelsPerLine + left + x];
            pixel = std::max(pixel, pattern[y * side + x]);
        }
    }
}

void PolylineLayer::paint(QPainter *painter, double devicePixelRatio)
{
    if (dirty.isEmpty()) {
        return;
    }
    // The target counts logical pixels and the source layer pixels: at a ratio of 2, 200 dirty
    // pixels fill 100.
    const QRectF target(dirty.x() / devicePixelRatio, dirty.y() / devicePixelRatio,
                        dirty.width() / devicePixelRatio, dirty.height() / devicePixelRatio);
    painter->drawImage(target, layer, dirty);
    clearDirty();
}

void PolylineLayer::clearDirty()
{
    for (int y = dirty.top(); y <= dirty.bottom(); y++) {
        QRgb *row = pixels + y * pixelsPerLine;
        // QRect's right and bottom are inclusive, hence the + 1 here and the <= in the loop.
        std::fill(row + dirty.left(), row + dirty.right() + 1, 0u);
    }
    dirty = QRect();
}
