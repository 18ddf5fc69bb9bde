/*
 * Feeds a table view with one row for each measurement passed to the constructor, in that order.
 * No measurement details are kept here: data asks the calibration afresh for each text, so
 * measurementUpdated only has to announce which row changed for a view to fetch the new text.
 */
#include "measurementmodel.h"

#include "unit.h"

#include <algorithm>

MeasurementModel::MeasurementModel(Calibration *cal,
                                   std::vector<Calibration::Measurement> measurements)
    : QAbstractTableModel(nullptr), cal(cal), measurements(std::move(measurements))
{}

int MeasurementModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no rows below them.
    return parent.isValid() ? 0 : static_cast<int>(measurements.size());
}

int MeasurementModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColIndexLast;
}

QVariant MeasurementModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
        return QVariant();
    }
    const auto info = cal->getMeasurementInfo(measurements[static_cast<size_t>(index.row())]);
    switch (index.column()) {
    case ColIndexName:
        return info.name;
    case ColIndexDescription:
        return info.prerequisites;
    case ColIndexData:
        return statistics(info);
    case ColIndexDate:
        return info.timestamp.isValid() ? info.timestamp.toString("dd.MM.yyyy hh:mm:ss")
                                        : QString();
    // The status column ends up here and shows no text.
    default:
        return QVariant();
    }
}

QString MeasurementModel::statistics(const Calibration::MeasurementInfo &info)
{
    // With no points there is no range to show, so fmin and fmax are left unread.
    if (info.points == 0) {
        return "Not available";
    }
    return QString::number(info.points) + " points from " +
           Unit::ToString(info.fmin, "Hz", " kMG", 6) + " to " +
           Unit::ToString(info.fmax, "Hz", " kMG", 6);
}

QVariant MeasurementModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (section) {
    case ColIndexName:
        return "Type";
    case ColIndexDescription:
        return "Prerequisites";
    case ColIndexData:
        return "Statistics";
    case ColIndexDate:
        return "Timestamp";
    case ColIndexStatusSymbol:
        return "Status";
    default:
        return QVariant();
    }
}

void MeasurementModel::measurementUpdated(Calibration::Measurement m)
{
    const auto found = std::find(measurements.begin(), measurements.end(), m);
    // A measurement without a row in this table is ignored.
    if (found == measurements.end()) {
        return;
    }
    const int row = static_cast<int>(found - measurements.begin());
    // The whole row is announced, because statistics and timestamp sit in different columns.
    emit dataChanged(index(row, ColIndexName), index(row, ColIndexStatusSymbol));
}
