#pragma once

#include <QDialog>

#include <vector>

class QComboBox;
class Trace;
class TraceModel;

namespace Ui {
class TraceExportDialog;
}

// Writes chosen traces of a trace model as one Touchstone file. The first trace chosen fixes the
// points and the span; from then on only traces that match are offered. Frees itself when closed.
class TraceExportDialog : public QDialog
{
    Q_OBJECT
public:
    TraceExportDialog(TraceModel &model, QWidget *parent = nullptr);
    ~TraceExportDialog();

    bool setPortNum(int ports);
    bool setTrace(int portFrom, int portTo, Trace *t);

private slots:
    void on_buttonBox_accepted();
    void on_sbPorts_valueChanged(int ports);
    void selectionChanged(QComboBox *w);
    void traceDeleted(Trace *t);

private:
    bool compatible(Trace *t) const;
    void removeIncompatibleTraces();
    void clearFrequencies();
    bool allNone() const;
    bool chosenTracesUnchanged();
    void exportTo(const QString &filename);

    Ui::TraceExportDialog *ui;
    TraceModel &model;
    std::vector<std::vector<QComboBox *>> cTraces;
    unsigned int points;
    double lowerFreq, upperFreq;
    bool freqsSet;
};
