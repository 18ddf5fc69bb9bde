/*
 * Shows the offered traces in a table and, on acceptance, passes the chosen ones to the trace
 * model. Edits are held in the table model until then, and a double click on a colour cell opens a
 * colour picker.
 */
#include "Traces/traceimportdialog.h"

#include "Traces/tracemodel.h"
#include "ui_traceimportdialog.h"

#include <QColorDialog>

TraceImportDialog::TraceImportDialog(TraceModel &model, std::vector<Trace *> traces, QString prefix,
                                     QWidget *parent)
    : QDialog(parent), ui(new Ui::TraceImportDialog), model(model),
      tableModel(new TraceParameterModel(std::move(traces), prefix))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // setupUi also connects the on_... slots by object name, so renaming a widget or a slot breaks
    // the link without a compile error.
    ui->setupUi(this);
    ui->tableView->setModel(tableModel);
}

TraceImportDialog::~TraceImportDialog()
{
    delete ui;
    // The table model has no parent, so it is freed here, along with traces that were not
    // imported.
    delete tableModel;
}

void TraceImportDialog::on_buttonBox_accepted()
{
    tableModel->import(model);
}

void TraceImportDialog::on_tableView_doubleClicked(const QModelIndex &index)
{
    // Column 2 is the table model's colour column; its cell is disabled while the row is left out
    // of the import.
    if (index.column() != 2 || !(tableModel->flags(index) & Qt::ItemIsEnabled)) {
        return;
    }
    const auto initial = tableModel->data(index, Qt::EditRole).value<QColor>();
    const auto color =
        QColorDialog::getColor(initial, this, "Select color", QColorDialog::DontUseNativeDialog);
    // Cancelling the picker returns an invalid colour, and the old one stays.
    if (color.isValid()) {
        tableModel->setData(index, color, Qt::EditRole);
    }
}
