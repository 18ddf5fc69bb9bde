/*
 * Keeps the traces of a measuring mode as a three-column table and feeds measured points into
 * them. A trace's place in the vector is its row number, so the index-based methods and the views
 * speak of the same thing. Changes come back through signals connected when a trace is added and
 * are turned into updates of single cells. Incoming points go to the live traces, network and
 * spectrum data through separate slots that each pass over the other's parameters.
 */
#include "Traces/tracemodel.h"

#include <QIcon>

#include <algorithm>

namespace {

namespace Column {
constexpr int Visible = 0;
constexpr int Playing = 1;
constexpr int Name = 2;
// One more than the last column, as columnCount() returns it; a new column also needs its case in
// data().
constexpr int Count = 3;
}

std::complex<double> parameterOf(const Protocol::Datapoint &d, Trace::LiveParameter parameter)
{
    switch (parameter) {
    case Trace::LiveParameter::S11:
        return {d.real_S11, d.imag_S11};
    case Trace::LiveParameter::S12:
        return {d.real_S12, d.imag_S12};
    case Trace::LiveParameter::S21:
        return {d.real_S21, d.imag_S21};
    case Trace::LiveParameter::S22:
        return {d.real_S22, d.imag_S22};
    // Named instead of covered by a default, so that a compiler can warn about an enumerator
    // without a case. addVNAData() filters these two out before it calls.
    case Trace::LiveParameter::Port1:
    case Trace::LiveParameter::Port2:
        break;
    }
    return {};
}

// Works by exclusion: an enumerator added to LiveParameter would count as an S-parameter here and
// get zero from parameterOf().
bool isSParameter(Trace::LiveParameter parameter)
{
    return parameter != Trace::LiveParameter::Port1 && parameter != Trace::LiveParameter::Port2;
}

}

TraceModel::TraceModel(QObject *parent) : QAbstractTableModel(parent)
{
    // The modes announce their span by emitting the signal on the model.
    connect(this, &TraceModel::SpanChanged, this, [this](double fmin, double fmax) {
        // Connected before anyone outside can connect, so for a signal emitted in the model's
        // thread lastSpan() is already up to date when later slots run.
        span = Span{fmin, fmax};
    });
}

TraceModel::~TraceModel()
{
    // Deleting a trace lets its markers and plots go first, so this is safe at any moment.
    for (auto t : traces) {
        delete t;
    }
}

// Takes ownership: the destructor deletes whatever is in the list, so a trace must be added only
// once.
void TraceModel::addTrace(Trace *t)
{
    // Taken before the push, the size is the row that the new trace will have; views must hear of
    // it before the list grows.
    const int row = traces.size();
    beginInsertRows(QModelIndex(), row, row);
    traces.push_back(t);
    endInsertRows();
    // The slots capture the trace and not its row, since rows move up when an earlier trace goes.
    // A colour change reports the name cell because data() gives the colour as that cell's text
    // colour.
    connect(t, &Trace::nameChanged, this, [this, t]() { announceChange(t, Column::Name); });
    connect(t, &Trace::colorChanged, this, [this, t]() { announceChange(t, Column::Name); });
    connect(t, &Trace::visibilityChanged, this,
            [this, t]() { announceChange(t, Column::Visible); });
    // A trace read from a file shows no play or pause icon.
    connect(t, &Trace::typeChanged, this, [this, t]() { announceChange(t, Column::Playing); });
    // Comes last, so that a slot already finds the trace in getTraces() and its changes are being
    // reported.
    emit traceAdded(t);
}

void TraceModel::removeTrace(unsigned int index)
{
    if (index >= traces.size()) {
        return;
    }
    beginRemoveRows(QModelIndex(), index, index);
    Trace *t = traces[index];
    delete t;
    traces.erase(traces.begin() + index);
    endRemoveRows();
    emit traceRemoved(t);
}

void TraceModel::toggleVisibility(unsigned int index)
{
    // A row of -1, as an invalid QModelIndex has, converts to the largest unsigned value and is
    // turned away here too.
    if (index >= traces.size()) {
        return;
    }
    // The trace's visibilityChanged reports the cell.
    traces[index]->setVisible(!traces[index]->isVisible());
}

void TraceModel::togglePause(unsigned int index)
{
    if (index >= traces.size()) {
        return;
    }
    if (traces[index]->isPaused()) {
        traces[index]->resume();
    } else {
        traces[index]->pause();
    }
    // Reported by hand, as addTrace() connects no signal for pausing.
    const auto cell = createIndex(index, Column::Playing);
    emit dataChanged(cell, cell);
    // Worked out after the switch, since the answer depends on which traces are live now.
    emit requiredExcitation(PortExcitationRequired(1), PortExcitationRequired(2));
}

void TraceModel::announceChange(Trace *t, int column)
{
    // Looks the row up at the time of the change; a trace that is not in the list is ignored.
    const auto found = std::find(traces.begin(), traces.end(), t);
    if (found == traces.end()) {
        return;
    }
    const auto cell = createIndex(found - traces.begin(), column);
    emit dataChanged(cell, cell);
}

bool TraceModel::PortExcitationRequired(int port)
{
    for (auto t : traces) {
        if (!t->isLive()) {
            continue;
        }
        const auto parameter = t->liveParameter();
        // The second digit of an S-parameter names the driven port: S21 is measured at port 2
        // while port 1 is excited. One live trace is enough to need a port, and a port other than
        // 1 or 2 is never needed.
        if ((port == 1 &&
             (parameter == Trace::LiveParameter::S11 || parameter == Trace::LiveParameter::S21)) ||
            (port == 2 &&
             (parameter == Trace::LiveParameter::S22 || parameter == Trace::LiveParameter::S12))) {
            return true;
        }
    }
    return false;
}

// Cells have no children: a valid parent has no rows and no columns.
int TraceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : traces.size();
}

int TraceModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Column::Count;
}

QVariant TraceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || static_cast<unsigned int>(index.row()) >= traces.size()) {
        return QVariant();
    }
    Trace *t = traces[index.row()];
    switch (index.column()) {
    case Column::Visible:
        if (role == Qt::DecorationRole) {
            return QIcon(t->isVisible() ? ":/icons/visible.svg" : ":/icons/invisible.svg");
        }
        break;
    case Column::Playing:
        if (role == Qt::DecorationRole && !t->isTouchstone()) {
            return QIcon(t->isPaused() ? ":/icons/pause.svg" : ":/icons/play.svg");
        }
        break;
    case Column::Name:
        if (role == Qt::DisplayRole) {
            return t->name();
        } else if (role == Qt::ForegroundRole) {
            return t->color();
        }
        break;
    }
    // An empty value leaves the view to its defaults for roles and cells not handled above.
    return QVariant();
}

void TraceModel::clearVNAData()
{
    for (auto t : traces) {
        if (!t->isTouchstone()) {
            t->clear();
        }
    }
}

void TraceModel::addVNAData(Protocol::Datapoint d)
{
    const double frequency = d.frequency;
    for (auto t : traces) {
        // One datapoint carries all four parameters, and each live trace takes its own: with S11
        // and S21 live, both gain a point at the same frequency.
        if (t->isLive() && isSParameter(t->liveParameter())) {
            t->addData(Trace::Data{frequency, parameterOf(d, t->liveParameter())});
        }
    }
}

void TraceModel::addSAData(Protocol::SpectrumAnalyzerResult d)
{
    const double frequency = d.frequency;
    for (auto t : traces) {
        if (!t->isLive()) {
            continue;
        }
        if (t->liveParameter() == Trace::LiveParameter::Port1) {
            t->addData(Trace::Data{frequency, d.port1});
        } else if (t->liveParameter() == Trace::LiveParameter::Port2) {
            t->addData(Trace::Data{frequency, d.port2});
        }
    }
}
