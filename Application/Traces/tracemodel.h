/*
 * Declares the table model that owns a mode's traces, passes measured points to them and tells
 * plots and views about changes. Whoever sets the sweep emits SpanChanged on the model, which
 * remembers the span for latecomers.
 */
#pragma once

#include "Communication/Protocol.hpp"
#include "Traces/trace.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

class TraceModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Span
    {
        double fmin;
        double fmax;
    };

    TraceModel(QObject *parent = nullptr);
    ~TraceModel();

    void addTrace(Trace *t);
    void removeTrace(unsigned int index);
    // Throws std::out_of_range for a bad index, where removing and toggling ignore it.
    Trace *trace(unsigned int index) { return traces.at(index); }
    // A copy of the list, so a loop over it survives changes to the model; the traces themselves
    // still belong to the model and can be deleted meanwhile.
    std::vector<Trace *> getTraces() { return traces; }
    void toggleVisibility(unsigned int index);
    void togglePause(unsigned int index);
    bool PortExcitationRequired(int port);
    // The span last announced through SpanChanged, for plots that come after it; none before
    // the first announcement.
    std::optional<Span> lastSpan() const { return span; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

signals:
    void SpanChanged(double fmin, double fmax);
    void traceAdded(Trace *t);
    void traceRemoved(Trace *t);
    void requiredExcitation(bool excitePort1, bool excitePort2);

public slots:
    void clearVNAData();
    void addVNAData(Protocol::Datapoint d);
    void addSAData(Protocol::SpectrumAnalyzerResult d);

private:
    void announceChange(Trace *t, int column);

    std::vector<Trace *> traces;
    std::optional<Span> span;
};
