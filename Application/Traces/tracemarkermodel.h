/*
 * Declares the table of markers, which owns its markers and takes traces for new ones from a trace
 * model it only refers to.
 */
#pragma once

#include "Traces/tracemarker.h"
#include "Traces/tracemodel.h"

#include <QAbstractTableModel>

#include <vector>

class TraceMarkerModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TraceMarkerModel(TraceModel &model, QObject *parent = nullptr);
    ~TraceMarkerModel();

    TraceMarker *createDefaultMarker();
    /* Throws std::out_of_range for an index outside the table. */
    TraceMarker *marker(int index) const { return markers.at(index); }
    /* Returns a copy of the list, so a caller can remove markers while looping over it. The
       markers still belong to the model. */
    std::vector<TraceMarker *> getMarker() { return markers; }
    std::vector<TraceMarker *> getMarker(Trace *t);
    TraceModel &getModel() const { return model; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void markerAdded(TraceMarker *t);

public slots:
    void addMarker(TraceMarker *t);
    void removeMarker(unsigned int index, bool delete_marker = true);
    /* Also the slot for a marker's deleted signal, so it only drops the row and never deletes. */
    void removeMarker(TraceMarker *m);

private slots:
    void markerDataChanged(TraceMarker *m);

private:
    unsigned int lowestFreeNumber();

    /* Position in the vector equals table row; changes must sit between the begin and end row
       calls. */
    std::vector<TraceMarker *> markers;
    /* Not owned; must outlive its use here. */
    TraceModel &model;
};
