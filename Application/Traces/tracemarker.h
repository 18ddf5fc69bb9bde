/*
 * Declares a marker that follows one trace at one frequency and reports through signals when its
 * value or position changes or when it is destroyed.
 */
#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include <complex>

class Trace;

class TraceMarker : public QObject
{
    Q_OBJECT
public:
    TraceMarker();
    ~TraceMarker();

    void assignTrace(Trace *t);
    Trace *trace() { return parentTrace; }
    unsigned int getNumber() const { return number; }
    double getFrequency() const { return frequency; }
    std::complex<double> getData() const { return data; }
    // Points at a member, so it is valid only as long as the marker. The pixmap is null until a
    // trace is assigned and is redrawn on a new number or colour.
    QPixmap *getSymbol() { return &symbol; }
    QString readableData();

    // The marker table numbers markers and tells them while their frequency is being edited.
    void setNumber(unsigned int value);
    bool isEditing() const { return editing; }
    void setEditing(bool value) { editing = value; }

public slots:
    void setFrequency(double freq);

signals:
    void deleted(TraceMarker *m);
    void dataChanged(TraceMarker *m);

private slots:
    void parentTraceDeleted(Trace *t);
    void traceDataChanged();
    void updateSymbol();

private:
    void constrainFrequency();

    bool editing;
    // Null until assignTrace; not owned.
    Trace *parentTrace;
    double frequency;
    unsigned int number;
    // Trace value at frequency, as last sampled.
    std::complex<double> data;
    QPixmap symbol;
};
