#pragma once

#include "Traces/traceparametermodel.h"

#include <QDialog>
#include <QModelIndex>

#include <vector>

class Trace;
class TraceModel;

namespace Ui {
class TraceImportDialog;
}

// Lets the user pick which of a list of new traces enter a trace model, named and coloured how.
// The dialog owns the offered traces until Ok and frees itself when it closes.
class TraceImportDialog : public QDialog
{
    Q_OBJECT
public:
    TraceImportDialog(TraceModel &model, std::vector<Trace *> traces, QString prefix = QString(),
                      QWidget *parent = nullptr);
    ~TraceImportDialog();

private slots:
    void on_buttonBox_accepted();
    void on_tableView_doubleClicked(const QModelIndex &index);

private:
    Ui::TraceImportDialog *ui;
    TraceModel &model;
    TraceParameterModel *tableModel;
};
