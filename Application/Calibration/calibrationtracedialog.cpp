/*
 * Connects the table of standards with the calibration object: buttons act on the current row, and
 * measuring and applying are passed on as signals. After each change to the sweeps the affected
 * rows are refreshed and the apply button is evaluated again, so both must follow any new way of
 * changing them.
 */
#include "calibrationtracedialog.h"

#include "Calibration/measurementmodel.h"
#include "CustomWidgets/screenfit.h"
#include "ui_calibrationtracedialog.h"

#include <QStyle>

CalibrationTraceDialog::CalibrationTraceDialog(Calibration *cal, Calibration::Type type)
    : QDialog(nullptr), ui(new Ui::CalibrationTraceDialog), cal(cal), requestedType(type)
{
    ui->setupUi(this);
    // The designed width is more than a small screen offers; the table scrolls instead.
    ScreenFit::LimitSize(this);
    ui->bApply->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    measurements = Calibration::Measurements(type);
    // None shows all standards for viewing and editing, but there is no type that could be
    // applied.
    if (type == Calibration::Type::None) {
        ui->bApply->setVisible(false);
    }
    model = new MeasurementModel(cal, measurements);
    ui->tableView->setModel(model);
    ui->tableView->setColumnWidth(MeasurementModel::ColIndexName, 100);
    ui->tableView->setColumnWidth(MeasurementModel::ColIndexDescription, 350);
    ui->tableView->setColumnWidth(MeasurementModel::ColIndexData, 320);
    ui->tableView->setColumnWidth(MeasurementModel::ColIndexDate, 160);
    UpdateApplyButton();
}

CalibrationTraceDialog::~CalibrationTraceDialog()
{
    delete ui;
    // The view does not own a model set with setModel, so it is released here. The widgets are
    // children of the dialog and go with it.
    delete model;
}

void CalibrationTraceDialog::measurementComplete(Calibration::Measurement m)
{
    model->measurementUpdated(m);
    UpdateApplyButton();
}

bool CalibrationTraceDialog::currentMeasurement(Calibration::Measurement &m) const
{
    const auto index = ui->tableView->currentIndex();
    if (!index.isValid()) {
        return false;
    }
    // The model was built from this same list, so the row number is also the index.
    m = measurements[static_cast<size_t>(index.row())];
    return true;
}

void CalibrationTraceDialog::on_bMeasure_clicked()
{
    Calibration::Measurement m;
    if (currentMeasurement(m)) {
        emit triggerMeasurement(m);
    }
}

void CalibrationTraceDialog::on_bDelete_clicked()
{
    Calibration::Measurement m;
    if (!currentMeasurement(m)) {
        return;
    }
    cal->clearMeasurement(m);
    model->measurementUpdated(m);
    UpdateApplyButton();
}

void CalibrationTraceDialog::on_bOpen_clicked()
{
    cal->openFromFile(QString());
    // Every row may have changed.
    for (auto m : measurements) {
        model->measurementUpdated(m);
    }
    UpdateApplyButton();
    // The loaded file decides the type, which may differ from requestedType.
    emit applyCalibration(cal->getType());
}

void CalibrationTraceDialog::on_bSave_clicked()
{
    cal->saveToFile(QString());
}

void CalibrationTraceDialog::on_bApply_clicked()
{
    emit applyCalibration(requestedType);
    accept();
}

void CalibrationTraceDialog::UpdateApplyButton()
{
    ui->bApply->setEnabled(cal->calculationPossible(requestedType));
}
