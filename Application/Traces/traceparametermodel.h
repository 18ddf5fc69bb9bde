#pragma once

#include "Traces/tracemodel.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <vector>

class Trace;

// The traces offered for import, with whether, as what and in which colour each is taken over.
class TraceParameterModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    class Parameter
    {
    public:
        bool enabled;
        QString trace;
        QString name;
        QColor color;
    };

    TraceParameterModel(std::vector<Trace *> traces, QString prefix, QObject *parent = nullptr);
    // Frees the offered traces that were never handed to a trace model.
    ~TraceParameterModel();

    // Hands the chosen traces to model and deletes the others; the table offers nothing after.
    void import(TraceModel &model);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<Parameter> params;
    std::vector<Trace *> traces;
};
