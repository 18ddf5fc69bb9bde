/*
 * Edits the axes of one plot: the constructor copies the axis settings into the controls, and
 * nothing returns to the plot before the dialog is accepted. Both Y axes share the same code,
 * which works on a YControls bundle of widget pointers picked by axis number. Changing a type or
 * an autorange box only enables or disables controls and sets units. The plot is held as a plain
 * pointer and must outlive the dialog's use of it.
 */
#include "bodeplotaxisdialog.h"

#include "ui_bodeplotaxisdialog.h"

namespace {

QString unitOf(TraceBodePlot::YAxisType type)
{
    switch (type) {
    case TraceBodePlot::YAxisType::Magnitude:
        return "db";
    case TraceBodePlot::YAxisType::Phase:
        return "°";
    default:
        return "";
    }
}

}

BodeplotAxisDialog::BodeplotAxisDialog(TraceBodePlot *plot)
    : ui(new Ui::BodeplotAxisDialog), plot(plot)
{
    ui->setupUi(this);
    // Created on the heap for one use.
    setAttribute(Qt::WA_DeleteOnClose);

    for (int axis = 0; axis < 2; axis++) {
        const YControls controls = yControls(axis);
        // Captures the bundle by value: the local is gone when the signal fires, while the widgets
        // it points to live on with the dialog.
        const auto update = [this, controls]() { updateYControls(controls); };
        connect(controls.type, qOverload<int>(&QComboBox::currentIndexChanged), this, update);
        connect(controls.autorange, &QCheckBox::toggled, this, update);
    }
    connect(ui->Xauto, &QCheckBox::toggled, this, &BodeplotAxisDialog::updateXControls);

    ui->Xmin->setUnit("Hz");
    ui->Xmin->setPrefixes(" kMG");
    ui->Xmax->setUnit("Hz");
    ui->Xmax->setPrefixes(" kMG");
    ui->Xdivs->setUnit("Hz");
    ui->Xdivs->setPrefixes(" kMG");

    loadY(yControls(0), plot->YAxis[0]);
    loadY(yControls(1), plot->YAxis[1]);
    ui->Xauto->setChecked(plot->XAxis.autorange);
    ui->Xmin->setValueQuiet(plot->XAxis.rangeMin);
    ui->Xmax->setValueQuiet(plot->XAxis.rangeMax);
    ui->Xdivs->setValueQuiet(plot->XAxis.rangeDiv);

    // Called explicitly because the controls signal only a change: a loaded value equal to the
    // initial one emits nothing and would leave the fields in their initial state.
    updateYControls(yControls(0));
    updateYControls(yControls(1));
    updateXControls();
}

BodeplotAxisDialog::~BodeplotAxisDialog()
{
    delete ui;
}

BodeplotAxisDialog::YControls BodeplotAxisDialog::yControls(int axis)
{
    if (axis == 0) {
        return {ui->Y1type, ui->Y1linear, ui->Y1log, ui->Y1auto, ui->Y1max, ui->Y1min, ui->Y1divs};
    }
    return {ui->Y2type, ui->Y2linear, ui->Y2log, ui->Y2auto, ui->Y2max, ui->Y2min, ui->Y2divs};
}

void BodeplotAxisDialog::updateYControls(const YControls &controls)
{
    // The combo box must list the types in enum order, since its index is cast here and in applyY.
    const auto type = static_cast<TraceBodePlot::YAxisType>(controls.type->currentIndex());
    const bool enabled = type != TraceBodePlot::YAxisType::Disabled;
    controls.linear->setEnabled(enabled);
    controls.log->setEnabled(enabled);
    controls.autorange->setEnabled(enabled);
    // Limits can be typed only for an enabled axis that does not scale itself.
    const bool limits = enabled && !controls.autorange->isChecked();
    const QString unit = unitOf(type);
    for (auto field : {controls.max, controls.min, controls.divs}) {
        field->setEnabled(limits);
        field->setUnit(unit);
    }
}

void BodeplotAxisDialog::updateXControls()
{
    const bool limits = !ui->Xauto->isChecked();
    ui->Xmin->setEnabled(limits);
    ui->Xmax->setEnabled(limits);
    ui->Xdivs->setEnabled(limits);
}

void BodeplotAxisDialog::loadY(const YControls &controls, const TraceBodePlot::Axis &axis)
{
    controls.type->setCurrentIndex(static_cast<int>(axis.type));
    if (axis.log) {
        controls.log->setChecked(true);
    } else {
        controls.linear->setChecked(true);
    }
    controls.autorange->setChecked(axis.autorange);
    controls.min->setValueQuiet(axis.rangeMin);
    controls.max->setValueQuiet(axis.rangeMax);
    controls.divs->setValueQuiet(axis.rangeDiv);
}

void BodeplotAxisDialog::applyY(int axis)
{
    const YControls controls = yControls(axis);
    // The limits are passed along even with autorange on or the axis disabled, so what the fields
    // hold is handed over too.
    plot->setYAxis(axis, static_cast<TraceBodePlot::YAxisType>(controls.type->currentIndex()),
                   controls.log->isChecked(), controls.autorange->isChecked(),
                   controls.min->value(), controls.max->value(), controls.divs->value());
}

void BodeplotAxisDialog::on_buttonBox_accepted()
{
    // setupUi connects this slot by its name, so renaming the slot or the button box would
    // silently stop the settings from being applied.
    applyY(0);
    applyY(1);
    plot->setXAxis(ui->Xauto->isChecked(), ui->Xmin->value(), ui->Xmax->value(),
                   ui->Xdivs->value());
}
