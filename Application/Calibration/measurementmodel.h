/*
 * Declares a table model over a fixed list of measurements, whose texts come from a calibration it
 * points to.
 */
#pragma once

#include "Calibration/calibration.h"

#include <QAbstractTableModel>
#include <vector>

// The rows of the calibration measurement dialog: one standard each, with what it needs and what
// is stored of it.
class MeasurementModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The values are column numbers without gaps from 0, and ColIndexLast is returned as the
    // column count, so a new column goes before it and raises it by one.
    enum
    {
        ColIndexName = 0,
        ColIndexDescription = 1,
        ColIndexData = 2,
        ColIndexDate = 3,
        ColIndexStatusSymbol = 4,
        ColIndexLast = 5,
    };

    MeasurementModel(Calibration *cal, std::vector<Calibration::Measurement> measurements);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

public slots:
    void measurementUpdated(Calibration::Measurement m);

private:
    static QString statistics(const Calibration::MeasurementInfo &info);

    // Not owned, and read whenever a cell's text is requested, so it has to outlive the model.
    Calibration *cal;
    std::vector<Calibration::Measurement> measurements;
};
