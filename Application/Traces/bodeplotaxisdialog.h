#pragma once

#include "Traces/tracebodeplot.h"

#include <QDialog>

namespace Ui {
class BodeplotAxisDialog;
}

class QCheckBox;
class QComboBox;
class QRadioButton;
class SIUnitEdit;

// "Axis Setup": edits the three axes of one Bode plot and applies them on Ok.
class BodeplotAxisDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BodeplotAxisDialog(TraceBodePlot *plot);
    ~BodeplotAxisDialog() override;

private slots:
    void on_buttonBox_accepted();

private:
    // The controls of one Y axis column.
    struct YControls
    {
        QComboBox *type;
        QRadioButton *linear;
        QRadioButton *log;
        QCheckBox *autorange;
        SIUnitEdit *max;
        SIUnitEdit *min;
        SIUnitEdit *divs;
    };

    YControls yControls(int axis);
    void updateYControls(const YControls &controls);
    void updateXControls();
    void loadY(const YControls &controls, const TraceBodePlot::Axis &axis);
    void applyY(int axis);

    Ui::BodeplotAxisDialog *ui;
    TraceBodePlot *plot;
};
