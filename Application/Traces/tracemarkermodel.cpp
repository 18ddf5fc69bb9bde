/*
 * Presents markers as table rows, lets their number, trace and frequency be edited, and owns them.
 * An edit goes to the marker, whose dataChanged signal comes back through markerDataChanged and
 * refreshes the view. A marker that is destroyed elsewhere, for example together with its trace,
 * announces this itself and loses its row. Markers must have a trace before they are added,
 * because the table reads its name.
 */
#include "Traces/tracemarkermodel.h"

#include "unit.h"

#include <algorithm>
#include <cmath>

namespace {

namespace Column {
constexpr int Number = 0;
constexpr int TraceName = 1;
// markerDataChanged refreshes from this column, or from Data alone, up to Data, so Data has to
// stay last.
constexpr int Frequency = 2;
constexpr int Data = 3;
constexpr int Count = 4;
}

// Shared by display and parsing, so that shown and typed frequencies follow the same unit and
// prefixes.
const QString frequencyUnit = "Hz";
const QString frequencyPrefixes = " kMG";
constexpr int frequencyDigits = 6;
constexpr double defaultFrequency = 2.15e9;

}

TraceMarkerModel::TraceMarkerModel(TraceModel &model, QObject *parent)
    : QAbstractTableModel(parent), model(model)
{}

TraceMarkerModel::~TraceMarkerModel()
{
    for (auto m : markers) {
        // Without this, each deleted signal would erase from the vector while the loop is walking
        // it.
        disconnect(m, nullptr, this, nullptr);
        delete m;
    }
}

// The model must hold at least one trace, since trace(0) throws on an empty list. The marker is
// not added to the table; the caller does that with addMarker.
TraceMarker *TraceMarkerModel::createDefaultMarker()
{
    auto marker = new TraceMarker();
    marker->setNumber(lowestFreeNumber());
    // Still without a trace, the marker takes this value as it is; assignTrace then clamps it to
    // the trace's range.
    marker->setFrequency(defaultFrequency);
    marker->assignTrace(model.trace(0));
    return marker;
}

std::vector<TraceMarker *> TraceMarkerModel::getMarker(Trace *t)
{
    std::vector<TraceMarker *> onTrace;
    std::copy_if(markers.begin(), markers.end(), std::back_inserter(onTrace),
                 [t](TraceMarker *m) { return m->trace() == t; });
    return onTrace;
}

// Cells have no children: a valid parent has no rows and no columns.
int TraceMarkerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : markers.size();
}

int TraceMarkerModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Column::Count;
}

QVariant TraceMarkerModel::data(const QModelIndex &index, int role) const
{
    // The cast turns a negative row into a huge number, so one comparison covers both ends.
    if (!index.isValid() || role != Qt::DisplayRole ||
        static_cast<unsigned int>(index.row()) >= markers.size()) {
        return QVariant();
    }
    TraceMarker *m = markers[index.row()];
    switch (index.column()) {
    case Column::Number:
        return m->getNumber();
    case Column::TraceName:
        return m->trace()->name();
    case Column::Frequency:
        return Unit::ToString(m->getFrequency(), frequencyUnit, frequencyPrefixes, frequencyDigits);
    case Column::Data:
        return m->readableData();
    }
    return QVariant();
}

bool TraceMarkerModel::setData(const QModelIndex &index, const QVariant &value, int)
{
    if (!index.isValid() || static_cast<unsigned int>(index.row()) >= markers.size()) {
        return false;
    }
    TraceMarker *m = markers[index.row()];
    switch (index.column()) {
    case Column::Number: {
        bool ok;
        const unsigned int number = value.toUInt(&ok);
        // Text that is not an unsigned number, such as "abc", leaves the old number in place.
        if (ok) {
            m->setNumber(number);
        }
        return ok;
    }
    case Column::TraceName:
        // A variant holding anything but a trace leaves the marker where it is.
        if (auto t = value.value<Trace *>()) {
            m->assignTrace(t);
        }
        return false;
    case Column::Frequency: {
        const double frequency =
            Unit::FromString(value.toString(), frequencyUnit, frequencyPrefixes);
        // NaN from the parser means no usable frequency, and the marker stays where it was.
        if (!std::isnan(frequency)) {
            m->setFrequency(frequency);
        }
        return false;
    }
    }
    return false;
}

QVariant TraceMarkerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (section) {
    case Column::Number:
        return "#";
    case Column::TraceName:
        return "Trace";
    case Column::Frequency:
        return "Frequency";
    case Column::Data:
        return "Data";
    }
    return QVariant();
}

Qt::ItemFlags TraceMarkerModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // The value is read from the trace, so it can't be edited.
    if (index.column() == Column::Data) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

// Takes ownership of the marker. The row index is the old size: with three markers the new one
// becomes row 3. markerAdded comes last, when the row exists and the marker's signals are
// connected.
void TraceMarkerModel::addMarker(TraceMarker *t)
{
    const int row = markers.size();
    beginInsertRows(QModelIndex(), row, row);
    markers.push_back(t);
    endInsertRows();
    connect(t, &TraceMarker::dataChanged, this, &TraceMarkerModel::markerDataChanged);
    connect(t, &TraceMarker::deleted, this,
            qOverload<TraceMarker *>(&TraceMarkerModel::removeMarker));
    emit markerAdded(t);
}

// Removes one row; an index past the end is ignored. With delete_marker false the marker itself is
// left alone, as the overload below needs when the marker is already being destroyed.
void TraceMarkerModel::removeMarker(unsigned int index, bool delete_marker)
{
    if (index >= markers.size()) {
        return;
    }
    beginRemoveRows(QModelIndex(), index, index);
    if (delete_marker) {
        TraceMarker *m = markers[index];
        // The marker emits deleted from its destructor. Still connected, that would remove the row
        // a first time, and the erase below would then hit the wrong one.
        disconnect(m, &TraceMarker::deleted, this,
                   qOverload<TraceMarker *>(&TraceMarkerModel::removeMarker));
        delete m;
    }
    markers.erase(markers.begin() + index);
    endRemoveRows();
}

void TraceMarkerModel::removeMarker(TraceMarker *m)
{
    const auto position = std::find(markers.begin(), markers.end(), m);
    // A marker that is not in the list is ignored.
    if (position != markers.end()) {
        removeMarker(position - markers.begin(), false);
    }
}

void TraceMarkerModel::markerDataChanged(TraceMarker *m)
{
    // With no rows the last index would be row -1.
    if (markers.empty()) {
        return;
    }
    // An open frequency editor would lose what is being typed if its column were refreshed.
    const int firstColumn = m->isEditing() ? Column::Data : Column::Frequency;
    emit dataChanged(index(0, firstColumn), index(markers.size() - 1, Column::Data));
}

// Counts up from 1 to the first number not in use: markers 1, 2 and 4 give 3, and an empty table
// gives 1. The loop ends at the latest one past the number of markers.
unsigned int TraceMarkerModel::lowestFreeNumber()
{
    unsigned int number = 1;
    while (std::any_of(markers.begin(), markers.end(),
                       [number](TraceMarker *m) { return m->getNumber() == number; })) {
        number++;
    }
    return number;
}
