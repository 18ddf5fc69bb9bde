#pragma once

// Helpers shared by the plot and tile suites.

#include "CustomWidgets/tilewidget.h"
#include "Traces/trace.h"
#include "Traces/tracebodeplot.h"
#include "Traces/tracemarkermodel.h"
#include "Traces/tracemodel.h"

#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <complex>
#include <functional>
#include <random>
#include <vector>

namespace PlotTesting {

// Opens the widget's context menu as a right click would, and while it is open runs inspect on
// it; then picks the entry with the given text, or dismisses the menu when the text is empty.
// Returns whether the menu opened and the entry was found.
inline bool useContextMenu(QWidget *widget, const QString &entry,
                           const std::function<void(QMenu *)> &inspect = {})
{
    bool found = false;
    QTimer::singleShot(0, widget, [&]() {
        auto menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        if (inspect) {
            inspect(menu);
        }
        QAction *chosen = nullptr;
        for (auto action : menu->actions()) {
            if (!entry.isEmpty() && action->text() == entry) {
                chosen = action;
            }
        }
        if (chosen) {
            found = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        }
        menu->close();
        found = found || entry.isEmpty();
    });
    const QPoint pos(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
    return found;
}

// The scale of a Bode plot's frequency axis.
inline QwtScaleDiv frequencyAxis(TracePlot *plot)
{
    return plot->findChild<QwtPlot *>()->axisScaleDiv(QwtPlot::xBottom);
}

// Closes the plot from its menu and picks "Bodeplot" on the chooser its tile shows then, as a
// user replaces a plot. Returns the new plot, null when that did not work out.
inline TraceBodePlot *replaceByNewBodePlot(TracePlot *plot)
{
    TileWidget *tile = nullptr;
    for (auto w = plot->parentWidget(); w && !tile; w = w->parentWidget()) {
        tile = qobject_cast<TileWidget *>(w);
    }
    QPointer<TracePlot> closed = plot;
    if (!tile || !useContextMenu(plot, "Close") || !QTest::qWaitFor([&] { return !closed; })) {
        return nullptr;
    }
    QTest::mouseClick(tile->findChild<QPushButton *>("bBodeplot"), Qt::LeftButton);
    return tile->findChild<TraceBodePlot *>();
}

// The entries of a menu that carry a trace name (checkable ones), with their checked state.
inline QList<QPair<QString, bool>> checkableEntries(QMenu *menu)
{
    QList<QPair<QString, bool>> entries;
    for (auto action : menu->actions()) {
        if (action->isCheckable()) {
            entries.append({action->text(), action->isChecked()});
        }
    }
    return entries;
}

inline QStringList entryTexts(QMenu *menu)
{
    QStringList texts;
    for (auto action : menu->actions()) {
        texts.append(action->text());
    }
    return texts;
}

// A paint device that records what reaches its engine: the sizes of the pixmaps and images, and
// the number of points of each polyline or polygon.
class PaintRecorder : public QPaintDevice, public QPaintEngine
{
public:
    explicit PaintRecorder(QSize size) : QPaintEngine(AllFeatures), size(size) {}

    QList<QSize> pixmaps;
    QList<qint64> imageKeys;
    QList<int> polylines;

    QPaintEngine *paintEngine() const override { return const_cast<PaintRecorder *>(this); }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &pixmap, const QRectF &) override
    {
        pixmaps.append(pixmap.size());
    }
    void drawImage(const QRectF &, const QImage &image, const QRectF &,
                   Qt::ImageConversionFlags) override
    {
        pixmaps.append(image.size());
        imageKeys.append(image.cacheKey());
    }
    void drawPolygon(const QPointF *, int count, PolygonDrawMode) override
    {
        polylines.append(count);
    }
    void drawPolygon(const QPoint *, int count, PolygonDrawMode) override
    {
        polylines.append(count);
    }
    Type type() const override { return User; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size.width();
        case PdmHeight:
            return size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatioScaled:
            return devicePixelRatioFScale();
        case PdmDepth:
            return 32;
        default:
            return 1;
        }
    }

private:
    QSize size;
};

// How many lit pixels of one image have no pixel of about the same colour within one pixel in
// the other, counted both ways: two drawings of the same lines differ only where their
// antialiasing or their rounding does.
inline int pixelsWithoutCounterpart(const QImage &a, const QImage &b, QColor background)
{
    const auto alike = [](QRgb x, QRgb y) {
        return std::abs(qRed(x) - qRed(y)) < 100 && std::abs(qGreen(x) - qGreen(y)) < 100 &&
               std::abs(qBlue(x) - qBlue(y)) < 100;
    };
    const QRgb empty = background.rgb();
    const auto unmatched = [&](const QImage &from, const QImage &in) {
        const QImage f = from.convertToFormat(QImage::Format_RGB32);
        const QImage i = in.convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < f.height(); y++) {
            const auto row = reinterpret_cast<const QRgb *>(f.constScanLine(y));
            for (int x = 0; x < f.width(); x++) {
                if (alike(row[x], empty)) {
                    continue;
                }
                bool found = false;
                for (int qy = std::max(0, y - 1); qy <= std::min(i.height() - 1, y + 1); qy++) {
                    const auto other = reinterpret_cast<const QRgb *>(i.constScanLine(qy));
                    for (int qx = std::max(0, x - 1); qx <= std::min(i.width() - 1, x + 1); qx++) {
                        found = found || alike(other[qx], row[x]);
                    }
                }
                count += found ? 0 : 1;
            }
        }
        return count;
    };
    return unmatched(a, b) + unmatched(b, a);
}

// How many pixels differ from the background.
inline int litPixels(const QImage &image, QColor background)
{
    int count = 0;
    for (int y = 0; y < image.height(); y++) {
        for (int x = 0; x < image.width(); x++) {
            count += image.pixelColor(x, y) != background ? 1 : 0;
        }
    }
    return count;
}

// A noisy reflection: a spiral of the given number of points with random steps around it.
inline std::vector<std::complex<double>> noisySpiral(int points, double noise)
{
    std::mt19937 random(17);
    std::normal_distribution<double> deviation(0, noise);
    std::vector<std::complex<double>> values;
    for (int i = 0; i < points; i++) {
        const double x = double(i) / (points - 1);
        values.push_back(std::polar(0.9 - 0.6 * x, -12 * M_PI * x) +
                         std::complex<double>(deviation(random), deviation(random)));
    }
    return values;
}

// Whether a pixel within radius of p is mostly of the given pure colour.
inline bool colourNear(const QImage &image, QPoint p, QColor colour, int radius = 1)
{
    for (int dx = -radius; dx <= radius; dx++) {
        for (int dy = -radius; dy <= radius; dy++) {
            const QPoint q = p + QPoint(dx, dy);
            if (!image.rect().contains(q)) {
                continue;
            }
            const QColor c = image.pixelColor(q);
            if (std::abs(c.red() - colour.red()) < 90 &&
                std::abs(c.green() - colour.green()) < 90 &&
                std::abs(c.blue() - colour.blue()) < 90) {
                return true;
            }
        }
    }
    return false;
}

// A live trace as the modes make them: switched to live data, which decides whether it holds
// reflection values.
inline Trace *liveTrace(const QString &name, QColor colour, Trace::LiveParameter parameter)
{
    auto t = new Trace(name, colour, parameter);
    t->fromLivedata(Trace::LivedataType::Overwrite, parameter);
    return t;
}

// Fills a trace with the given values at 1 GHz, 1.1 GHz, ...
inline void fill(Trace &t, const std::vector<std::complex<double>> &values, double start = 1e9,
                 double step = 1e8)
{
    for (size_t i = 0; i < values.size(); i++) {
        Trace::Data d;
        d.frequency = start + step * i;
        d.S = values[i];
        t.addData(d);
    }
}

// A default marker on the trace at the frequency, added to the marker model.
inline TraceMarker *markerAt(TraceMarkerModel &markers, Trace *t, double frequency)
{
    auto m = markers.createDefaultMarker();
    markers.addMarker(m);
    m->assignTrace(t);
    m->setFrequency(frequency);
    return m;
}

// Adds reflection traces "R0", "R1", ... to the model in the opposite order of their addresses,
// so that a list in pointer order differs from the model's order. Returns the names in the
// model's order.
inline QStringList addTracesAgainstAddressOrder(TraceModel &model, int count = 8)
{
    std::vector<Trace *> created;
    for (int i = 0; i < count; i++) {
        created.push_back(liveTrace("", Qt::green, Trace::LiveParameter::S11));
    }
    std::sort(created.begin(), created.end(), std::greater<Trace *>());
    QStringList names;
    for (auto t : created) {
        t->setName(QString("R%1").arg(names.size()));
        names.append(t->name());
        model.addTrace(t);
    }
    return names;
}

// Removes every trace, so that the markers on them go too.
inline void empty(TraceModel &model)
{
    while (model.rowCount() > 0) {
        model.removeTrace(0);
    }
}

}
