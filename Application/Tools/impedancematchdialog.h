#pragma once

#include "Traces/tracemarkermodel.h"

#include <QDialog>

namespace Ui {
class ImpedanceMatchDialog;
}

// "Impedance Matching": designs the lossless L network that matches a load, typed in or taken
// once from a marker on a reflection trace, to 50 ohm at one frequency, with E-series parts.
// Create it with new and show it: it deletes itself when closed.
class ImpedanceMatchDialog : public QDialog
{
    Q_OBJECT
public:
    ImpedanceMatchDialog(TraceMarkerModel &model, TraceMarker *marker = nullptr,
                         QWidget *parent = nullptr);
    ~ImpedanceMatchDialog() override;

    static constexpr double Z0 = 50.0;

private slots:
    void on_cSource_currentIndexChanged(int index);
    void calculateMatch();

private:
    void addMarkerEntry(TraceMarker *marker);
    void dropMarkerEntry(TraceMarker *marker);

    Ui::ImpedanceMatchDialog *ui;
};
