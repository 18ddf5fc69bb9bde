#pragma once

// Helpers shared by the plot and tile suites.

#include "Traces/trace.h"
#include "Traces/tracemarkermodel.h"
#include "Traces/tracemodel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <complex>
#include <functional>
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
