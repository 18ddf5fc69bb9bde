#pragma once

#include "Calibration/calibration.h"

#include <QDialog>
#include <vector>

class MeasurementModel;
namespace Ui {
class CalibrationTraceDialog;
}

// Lists the standards of one calibration type, measures, deletes, loads and saves them, and
// applies the type once all are stored. The measuring itself is the network analyzer's job.
class CalibrationTraceDialog : public QDialog
{
    Q_OBJECT
public:
    CalibrationTraceDialog(Calibration *cal, Calibration::Type type);
    ~CalibrationTraceDialog() override;

public slots:
    void measurementComplete(Calibration::Measurement m);

signals:
    void triggerMeasurement(Calibration::Measurement m);
    void applyCalibration(Calibration::Type type);

private slots:
    void on_bMeasure_clicked();
    void on_bDelete_clicked();
    void on_bOpen_clicked();
    void on_bSave_clicked();
    void on_bApply_clicked();

private:
    void UpdateApplyButton();
    // The standard of the table's current row, or none.
    bool currentMeasurement(Calibration::Measurement &m) const;

    Ui::CalibrationTraceDialog *ui;
    Calibration *cal;
    Calibration::Type requestedType;
    std::vector<Calibration::Measurement> measurements;
    MeasurementModel *model;
};
