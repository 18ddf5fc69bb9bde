/*
 * Fills a form from a trace and writes the form back on Ok. The constructor loads the widgets,
 * then connects the source buttons and the file chooser to updateSource, which rebuilds the
 * parameter list and decides whether Ok is allowed. Accepting stores the name and lets applySource
 * load either the file or the live settings. Several lists are tied to enum values purely by row
 * position, so their order matters.
 */
#include "Traces/traceeditdialog.h"

#include "Traces/trace.h"
#include "ui_traceeditdialog.h"

#include <QColorDialog>
#include <QPushButton>

namespace {

using Parameter = Trace::LiveParameter;
using Type = Trace::LivedataType;

bool isSParameter(Parameter p)
{
    return p == Parameter::S11 || p == Parameter::S12 || p == Parameter::S21 || p == Parameter::S22;
}

// S12 and Port2 share row 1 because the list holds either the four S parameters or the two ports,
// never both. S11 and Port1 reach row 0 through the default.
int liveParameterItem(Parameter p)
{
    switch (p) {
    case Parameter::S12:
    case Parameter::Port2:
        return 1;
    case Parameter::S21:
        return 2;
    case Parameter::S22:
        return 3;
    default:
        return 0;
    }
}

}

TraceEditDialog::TraceEditDialog(Trace &t, QWidget *parent)
    : QDialog(parent), ui(new Ui::TraceEditDialog), trace(t), VNAtrace(false)
{
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    ui->name->setText(t.name());
    setColor(t.color());
    ui->GSource->setId(ui->bLive, 0);
    ui->GSource->setId(ui->bFile, 1);
    if (t.isCalibration()) {
        for (QWidget *w :
             {static_cast<QWidget *>(ui->bLive), static_cast<QWidget *>(ui->bFile),
              static_cast<QWidget *>(ui->CLiveType), static_cast<QWidget *>(ui->CLiveParam)}) {
            w->setEnabled(false);
        }
    }
    // Done before the signals are connected, so the form is complete when updateSource first runs
    // at the end of the constructor.
    if (t.isTouchstone()) {
        ui->bFile->click();
        ui->touchstoneImport->setFile(t.getTouchstoneFilename());
    }
    // The enum value serves as the row and applySource casts the row back, so the form's entries
    // must keep the order of LivedataType.
    ui->CLiveType->setCurrentIndex(static_cast<int>(t.liveDataType()));
    fillLiveParameters();
    connect(ui->GSource, &QButtonGroup::idClicked, this, &TraceEditDialog::updateSource);
    connect(ui->touchstoneImport, &TouchstoneImport::statusChanged, this,
            &TraceEditDialog::updateSource);
    connect(ui->touchstoneImport, &TouchstoneImport::filenameChanged, this,
            &TraceEditDialog::updateSource);
    updateSource();
}

TraceEditDialog::~TraceEditDialog()
{
    delete ui;
}

void TraceEditDialog::setColor(QColor c)
{
    QPalette palette = ui->color->palette();
    palette.setColor(QPalette::Button, c);
    ui->color->setPalette(palette);
    ui->color->setAutoFillBackground(true);
    ui->color->update();
    // Written through immediately, so cancelling the dialog does not bring the old colour back.
    trace.setColor(c);
}

void TraceEditDialog::on_color_clicked()
{
    const auto color = QColorDialog::getColor(trace.color(), this, "Select color",
                                              QColorDialog::DontUseNativeDialog);
    // The colour is invalid when the picker was cancelled.
    if (color.isValid()) {
        setColor(color);
    }
}

void TraceEditDialog::on_buttonBox_accepted()
{
    trace.setName(ui->name->text());
    if (!trace.isCalibration()) {
        applySource();
    }
    accept();
}

void TraceEditDialog::fillLiveParameters()
{
    // Remembered because applySource must read the rows by the same list that was filled here. The
    // entries are appended, so a second call would double them.
    VNAtrace = isSParameter(trace.liveParameter());
    if (VNAtrace) {
        ui->CLiveParam->addItems({"S11", "S12", "S21", "S22"});
    } else {
        ui->CLiveParam->addItems({"Port 1", "Port 2"});
    }
    ui->CLiveParam->setCurrentIndex(liveParameterItem(trace.liveParameter()));
}

// Offers the file's parameters, row by row, and allows Ok only for a usable source.
void TraceEditDialog::updateSource()
{
    // Emptied before the early return, so an unusable file leaves no old parameters behind.
    ui->CParameter->clear();
    auto ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    if (!ui->bLive->isChecked() && !ui->touchstoneImport->getStatus()) {
        ok->setEnabled(false);
        return;
    }
    ok->setEnabled(true);
    const unsigned int n = ui->touchstoneImport->getTouchstone().ports();
    for (unsigned int row = 1; row <= n; ++row) {
        for (unsigned int column = 1; column <= n; ++column) {
            ui->CParameter->addItem(QString("S%1%2").arg(row).arg(column));
        }
    }
    const unsigned int stored = trace.getTouchstoneParameter();
    // Rows count from 0, giving S21 of a two-port file row 2. A stored row 3 fits two ports (3 <
    // 4) but not one port (3 < 1 fails), which selects S11 instead.
    ui->CParameter->setCurrentIndex(stored < n * n ? static_cast<int>(stored) : 0);
}

void TraceEditDialog::applySource()
{
    if (ui->bFile->isChecked()) {
        auto data = ui->touchstoneImport->getTouchstone();
        trace.fillFromTouchstone(data, static_cast<unsigned int>(ui->CParameter->currentIndex()),
                                 ui->touchstoneImport->getFilename());
        return;
    }
    const auto type = static_cast<Type>(ui->CLiveType->currentIndex());
    const int item = ui->CLiveParam->currentIndex();
    Parameter parameter;
    if (VNAtrace) {
        // Needs S11, S12, S21 and S22 to have the values 0 to 3, in the order of the list.
        parameter = static_cast<Parameter>(item);
    } else {
        parameter = item == 1 ? Parameter::Port2 : Parameter::Port1;
    }
    trace.fromLivedata(type, parameter);
}
