/*
 * Common base of the plots: tracks which traces are shown, offers them in a context menu and
 * limits how often the plot is redrawn. initializeTraceInfo takes in the traces of a model and
 * follows later additions; enableTrace then connects a shown trace and its markers to
 * triggerReplot. Bursts of changes are merged by a single-shot timer into one redraw per interval.
 * Closing from the menu only sets a flag, which is acted on once the menu has returned.
 */
#include "traceplot.h"

#include <QContextMenuEvent>

const QColor TracePlot::Background = QColor(0, 0, 0);
const QColor TracePlot::Border = QColor(255, 255, 255);
const QColor TracePlot::Divisions = QColor(255, 255, 255);

// Holds the plots that currently exist; constructor and destructor keep it up to date.
std::set<TracePlot *> TracePlot::plots;

TracePlot::TracePlot(QWidget *parent)
    : QWidget(parent), contextmenu(new QMenu()), markedForDeletion(false), replotPending(false)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    interval.setSingleShot(true);
    interval.setTimerType(Qt::PreciseTimer);
    interval.setInterval(MinUpdateInterval);
    connect(&interval, &QTimer::timeout, this, &TracePlot::intervalEnded);
    // Counted from the plot's creation as from a redraw.
    interval.start();
    plots.insert(this);
}

TracePlot::~TracePlot()
{
    plots.erase(this);
    // The menu was created without a parent, so nothing else frees it.
    delete contextmenu;
}

std::set<TracePlot *> TracePlot::getPlots()
{
    return plots;
}

// Shows or hides a trace. A trace without an entry gets one that starts as hidden.
void TracePlot::enableTrace(Trace *t, bool enable)
{
    auto &shown = traces[t];
    // Stops a repeated call from connecting the same signals twice, which would double each
    // trigger.
    if (shown == enable) {
        return;
    }
    shown = enable;
    if (enable) {
        connect(t, &Trace::dataChanged, this, &TracePlot::triggerReplot);
        connect(t, &Trace::visibilityChanged, this, &TracePlot::triggerReplot);
        connect(t, &Trace::markerAdded, this, &TracePlot::markerAdded);
        connect(t, &Trace::markerRemoved, this, &TracePlot::markerRemoved);
        // Markers set before the trace was shown sent no signal to this plot, so they are taken in
        // here.
        for (auto m : t->getMarkers()) {
            markerAdded(m);
        }
    } else {
        disconnect(t, &Trace::dataChanged, this, &TracePlot::triggerReplot);
        disconnect(t, &Trace::visibilityChanged, this, &TracePlot::triggerReplot);
        disconnect(t, &Trace::markerAdded, this, &TracePlot::markerAdded);
        disconnect(t, &Trace::markerRemoved, this, &TracePlot::markerRemoved);
    }
    updateContextMenu();
    triggerReplot();
}

void TracePlot::setXAxis(double, double)
{}

// Builds the menu anew from the current names and states.
void TracePlot::updateContextMenu()
{
    clearContextMenu();
    contextmenu->addSection("Traces");
    for (auto trace : tracesInModelOrder()) {
        auto action = contextmenu->addAction(trace->name());
        action->setCheckable(true);
        // Set before toggled is connected; otherwise ticking the entry here would call enableTrace
        // while the menu is being built.
        action->setChecked(traces[trace]);
        connect(action, &QAction::toggled, this,
                [this, trace](bool checked) { enableTrace(trace, checked); });
    }
    addCloseEntry();
}

void TracePlot::clearContextMenu()
{
    for (auto action : contextmenu->actions()) {
        contextmenu->removeAction(action);
        // Toggling an entry leads back here while that action is still emitting its signal, so it
        // must not be deleted at once.
        action->deleteLater();
    }
}

void TracePlot::addCloseEntry()
{
    contextmenu->addSeparator();
    auto close = contextmenu->addAction("Close");
    connect(close, &QAction::triggered, this, [this]() { markedForDeletion = true; });
}

void TracePlot::replot()
{}

void TracePlot::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked(this);
}

void TracePlot::contextMenuEvent(QContextMenuEvent *event)
{
    // exec blocks until the menu closes, so the flag set by the close entry can be read right
    // after it.
    contextmenu->exec(event->globalPos());
    if (markedForDeletion) {
        emit deleted(this);
        // Still inside this widget's own event handling: destroyed once control is back in the
        // event loop.
        deleteLater();
    }
}

// Existing traces are taken in by hand, later ones through traceAdded.
void TracePlot::initializeTraceInfo(TraceModel &model)
{
    this->model = &model;
    for (auto t : model.getTraces()) {
        newTraceAvailable(t);
    }
    connect(&model, &TraceModel::traceAdded, this, &TracePlot::newTraceAvailable);
}

// Follows the model's order, so the menu lists traces as the table does, and keeps only those with
// an entry in this plot.
std::vector<Trace *> TracePlot::tracesInModelOrder()
{
    std::vector<Trace *> ordered;
    if (model) {
        for (auto t : model->getTraces()) {
            if (traces.count(t)) {
                ordered.push_back(t);
            }
        }
    }
    return ordered;
}

void TracePlot::newTraceAvailable(Trace *t)
{
    if (supported(t)) {
        // A new trace starts hidden. The connections below last while it is hidden, because the
        // menu lists hidden traces too.
        traces[t] = false;
        connect(t, &Trace::deleted, this, &TracePlot::traceDeleted);
        connect(t, &Trace::nameChanged, this, &TracePlot::updateContextMenu);
        connect(t, &Trace::typeChanged, this, &TracePlot::updateContextMenu);
    }
    updateContextMenu();
}

void TracePlot::traceDeleted(Trace *t)
{
    // Must come before the erase: enableTrace looks the trace up with operator[], which would put
    // an erased entry back.
    enableTrace(t, false);
    traces.erase(t);
    updateContextMenu();
    triggerReplot();
}

void TracePlot::markerAdded(TraceMarker *m)
{
    // A marker can be announced again, for instance when its trace is shown a second time; the
    // unique connection keeps it to one trigger per change.
    connect(m, &TraceMarker::dataChanged, this, &TracePlot::triggerReplot, Qt::UniqueConnection);
    triggerReplot();
}

void TracePlot::markerRemoved(TraceMarker *)
{
    triggerReplot();
}

// Redraws at once if the last redraw is at least one interval old, otherwise notes that one is
// due. Five triggers within an interval lead to a single redraw at its end.
void TracePlot::triggerReplot()
{
    if (interval.isActive()) {
        replotPending = true;
        return;
    }
    replot();
    interval.start();
}

// Draws what was held back and starts a new interval, so redraws under steady changes keep their
// distance. With nothing pending the timer rests, and the next trigger draws immediately.
void TracePlot::intervalEnded()
{
    if (replotPending) {
        replotPending = false;
        replot();
        interval.start();
    }
}

// Widened before subtracting and multiplying: a gap of 50000 squares to 2500000000, too much for a
// 32-bit int. The result is a square, so (0,0) and (3,4) give 25, to be compared with a squared
// limit.
long long TracePlot::squaredDistance(QPoint a, QPoint b)
{
    const long long dx = static_cast<long long>(a.x()) - b.x();
    const long long dy = static_cast<long long>(a.y()) - b.y();
    return dx * dx + dy * dy;
}
