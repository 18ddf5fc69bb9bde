#pragma once

#include "Traces/tracemarker.h"
#include "Traces/tracemodel.h"

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <set>
#include <vector>

// The base of every plot over the traces of one model: which traces the plot may show and which
// it shows, its right-click menu, and redraws limited to one per MinUpdateInterval.
class TracePlot : public QWidget
{
    Q_OBJECT
public:
    static const QColor Background;
    static const QColor Border;
    static const QColor Divisions;
    static constexpr int MinUpdateInterval = 100;

    explicit TracePlot(QWidget *parent);
    ~TracePlot() override;

    static std::set<TracePlot *> getPlots();

    virtual void enableTrace(Trace *t, bool enable);

public slots:
    virtual void setXAxis(double fmin, double fmax);

signals:
    void doubleClicked(QWidget *w);
    void deleted(TracePlot *plot);

protected:
    virtual void updateContextMenu();
    virtual bool supported(Trace *t) = 0;
    virtual void replot();

    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    void initializeTraceInfo(TraceModel &model);
    // The known traces in the model's order, which stays the same from run to run.
    std::vector<Trace *> tracesInModelOrder();
    // Menu helpers for the subclasses' menus. The entries are deleted later, since a rebuild
    // can be triggered by one of them while the menu is still handling it.
    void clearContextMenu();
    void addCloseEntry();

    // A press picks the nearest marker within this many pixels.
    static constexpr long long MarkerPickRadius = 20;
    // Wide enough for the far-off pixels of points outside the visible range.
    static long long squaredDistance(QPoint a, QPoint b);

    std::map<Trace *, bool> traces;
    QMenu *contextmenu;

protected slots:
    void newTraceAvailable(Trace *t);
    void traceDeleted(Trace *t);
    void triggerReplot();
    virtual void markerAdded(TraceMarker *m);
    virtual void markerRemoved(TraceMarker *m);

private:
    void intervalEnded();

    static std::set<TracePlot *> plots;

    QPointer<TraceModel> model;
    bool markedForDeletion;
    // Runs for MinUpdateInterval from each throttled redraw. Requests meanwhile only mark the plot,
    // which is drawn when the interval ends: a request costs no clock read, which matters since
    // every point of a live sweep makes one, and the last change of a burst still shows.
    QTimer interval;
    bool replotPending;
};
