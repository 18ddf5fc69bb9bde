/*
 * Turns clicks, buttons and keys on the trace list into calls on the shared trace model or into
 * dialogs. Adding, removing and toggling act on the model at once; import, export and edit open a
 * dialog with show() and return without waiting for it. An import first builds one trace for each
 * S-parameter of the chosen file and hands them to its dialog rather than adding them to the model
 * itself.
 */
#include "Traces/tracewidget.h"

#include "Traces/traceeditdialog.h"
#include "Traces/traceexportdialog.h"
#include "Traces/traceimportdialog.h"
#include "Traces/tracemodel.h"
#include "touchstone.h"
#include "ui_tracewidget.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>

#include <algorithm>
#include <exception>

namespace {

enum Column
{
    VisibilityColumn = 0,
    PauseColumn = 1,
    NameColumn = 2,
};

// "meas_" for /data/meas.1.s2p: the file name without folders, cut at its first dot.
QString namePrefix(const QString &path)
{
    const int slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const QString name = path.mid(slash + 1);
    // A name without a dot is kept whole, as left(-1) returns the full string: "meas" gives
    // "meas_".
    return name.left(name.indexOf('.')) + "_";
}

std::vector<Trace *> tracesOf(Touchstone &data, const QString &filename)
{
    std::vector<Trace *> traces;
    const unsigned int n = data.ports();
    // The n * n parameters are counted row by row: with two ports, i = 1 is S12 and i = 2 is S21.
    for (unsigned int i = 0; i < n * n; ++i) {
        auto t = new Trace(QString(), Qt::darkYellow, Trace::LiveParameter::S11);
        t->fillFromTouchstone(data, i, filename);
        t->setName(QString("S%1%2").arg(i / n + 1).arg(i % n + 1));
        traces.push_back(t);
    }
    return traces;
}

}

TraceWidget::TraceWidget(TraceModel &model, QWidget *parent, bool SA)
    : QWidget(parent), ui(new Ui::TraceWidget), model(model), createCount(0), SA(SA)
{
    ui->setupUi(this);
    ui->view->setModel(&model);
    ui->view->setAutoScroll(false);
    installEventFilter(this);
}

TraceWidget::~TraceWidget()
{
    delete ui;
}

void TraceWidget::on_add_clicked()
{
    // Counts the additions, not the traces present, so a number is not used again after a removal.
    // Hues step by 50 degrees and wrap: 50 for the first trace, 40 for the eighth, and the first
    // hue again at the 37th.
    createCount++;
    const auto parameter = SA ? Trace::LiveParameter::Port1 : Trace::LiveParameter::S11;
    auto t = new Trace("Trace #" + QString::number(createCount),
                       QColor::fromHsl((createCount * 50) % 360, 250, 128), parameter);
    t->fromLivedata(Trace::LivedataType::Overwrite, parameter);
    model.addTrace(t);
}

void TraceWidget::on_remove_clicked()
{
    // An empty selection's row -1 is out of range and ignored by the model.
    model.removeTrace(static_cast<unsigned int>(ui->view->currentIndex().row()));
}

void TraceWidget::on_edit_clicked()
{
    // Without a current row the index is -1, and editTrace dereferences what the model returns for
    // it.
    if (ui->view->currentIndex().isValid()) {
        editTrace(ui->view->currentIndex().row());
    }
}

void TraceWidget::on_view_doubleClicked(const QModelIndex &index)
{
    if (index.column() == NameColumn) {
        editTrace(index.row());
    }
}

void TraceWidget::on_view_clicked(const QModelIndex &index)
{
    switch (index.column()) {
    case VisibilityColumn:
        model.toggleVisibility(index.row());
        break;
    case PauseColumn:
        model.togglePause(index.row());
        break;
    default:
        break;
    }
}

void TraceWidget::on_bImport_clicked()
{
    const auto filename = QFileDialog::getOpenFileName(nullptr, "Open measurement file", "",
                                                       "Touchstone files (*.s1p *.s2p *.s3p *.s4p)",
                                                       nullptr, QFileDialog::DontUseNativeDialog);
    if (filename.isEmpty()) {
        return;
    }
    std::vector<Trace *> traces;
    // Reading and conversion share the handler, so a file that fails in either opens no import
    // dialog.
    try {
        auto data = Touchstone::fromFile(filename.toStdString());
        traces = tracesOf(data, filename);
    } catch (const std::exception &e) {
        QMessageBox::warning(nullptr, "Import failed", e.what());
        return;
    }
    auto dialog = new TraceImportDialog(model, traces, namePrefix(filename));
    dialog->show();
}

void TraceWidget::on_bExport_clicked()
{
    auto dialog = new TraceExportDialog(model);
    dialog->setPortNum(2);
    const auto traces = model.getTraces();
    // The first four traces fill the two by two grid as (0,0), (1,0), (0,1), (1,1); with fewer the
    // other places are left alone.
    for (unsigned int k = 0; k < traces.size() && k < 4; ++k) {
        dialog->setTrace(k % 2, k / 2, traces[k]);
    }
    dialog->show();
}

// True swallows the key, false lets it go on to its usual handling.
bool TraceWidget::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Escape) {
        ui->view->clearSelection();
        return true;
    }
    if (key == Qt::Key_Delete) {
        on_remove_clicked();
        return true;
    }
    return false;
}

void TraceWidget::editTrace(int row)
{
    auto dialog = new TraceEditDialog(*model.trace(row));
    dialog->show();
}
