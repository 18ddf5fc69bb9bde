/*
 * Lets the user choose a trace for each S-parameter and writes them to one Touchstone file. The
 * port count builds a square grid of boxes in cTraces, with the row as the first index of the
 * parameter and the column as the second. The first trace chosen fixes the number of points and
 * the frequency limits, and traces that differ are then taken out of the boxes. On saving, the
 * choices are compared with these values once more before exportTo reads them point by point.
 */
#include "Traces/traceexportdialog.h"

#include "Traces/tracemodel.h"
#include "savefilename.h"
#include "touchstone.h"
#include "ui_traceexportdialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <stdexcept>

namespace {

Trace *traceOf(const QComboBox *box)
{
    // The "None" entry carries no data, so it comes out as a null pointer.
    return box->currentData().value<Trace *>();
}

QString frequencyText(double frequency)
{
    // Six significant digits, so 1234567890 shows as 1.23457e+09. For display only; compatible
    // compares the unrounded members.
    return QString::number(frequency, 'g', 6);
}

}

TraceExportDialog::TraceExportDialog(TraceModel &model, QWidget *parent)
    : QDialog(parent), ui(new Ui::TraceExportDialog), model(model), points(0), lowerFreq(0),
      upperFreq(0), freqsSet(false)
{
    // The dialog deletes itself on closing, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(false);
    // Installed before the slot below runs, because the slot fetches this layout and fills it.
    new QGridLayout(ui->gbTraces);
    on_sbPorts_valueChanged(ui->sbPorts->value());
}

TraceExportDialog::~TraceExportDialog()
{
    delete ui;
}

bool TraceExportDialog::setPortNum(int ports)
{
    if (ports < 1 || ports > 4) {
        return false;
    }
    ui->sbPorts->setValue(ports);
    return true;
}

// Ports count from 0: from 0 to 1 selects the box of S21. Returns false if that box does not offer
// the trace, be it of the wrong kind or already removed as incompatible. Call setPortNum first, as
// a new port count replaces the boxes and their choices.
bool TraceExportDialog::setTrace(int portFrom, int portTo, Trace *t)
{
    const int ports = static_cast<int>(cTraces.size());
    if (portFrom < 0 || portFrom >= ports || portTo < 0 || portTo >= ports) {
        return false;
    }
    auto box = cTraces[portTo][portFrom];
    if (!t) {
        box->setCurrentIndex(0);
        return true;
    }
    const int item = box->findData(QVariant::fromValue(t));
    if (item < 0) {
        return false;
    }
    box->setCurrentIndex(item);
    return true;
}

void TraceExportDialog::on_sbPorts_valueChanged(int ports)
{
    auto layout = static_cast<QGridLayout *>(ui->gbTraces->layout());
    // Deleting a layout item leaves its widget alive, so both are deleted.
    while (auto item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    cTraces.clear();
    const auto traces = model.getTraces();
    for (int i = 0; i < ports; ++i) {
        cTraces.emplace_back();
        for (int j = 0; j < ports; ++j) {
            auto label = new QLabel(QString("S%1%2:").arg(i + 1).arg(j + 1));
            auto box = new QComboBox();
            box->addItem("None");
            for (auto t : traces) {
                // Reflection traces are offered on the diagonal, the others off it.
                if (t->isReflection() == (i == j)) {
                    box->addItem(t->name(), QVariant::fromValue(t));
                    // The same trace is offered in several boxes and again after each rebuild, yet
                    // needs one connection.
                    connect(t, &Trace::deleted, this, &TraceExportDialog::traceDeleted,
                            Qt::UniqueConnection);
                }
            }
            // Connected after filling, because the first addItem moves the current index from -1
            // to 0 and would report a selection.
            connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    [this, box]() { selectionChanged(box); });
            // Each parameter takes two columns: S12 has its label in column 2 and its box in
            // column 3 of row 0.
            layout->addWidget(label, i, 2 * j);
            layout->addWidget(box, i, 2 * j + 1);
            cTraces[i].push_back(box);
        }
    }
    clearFrequencies();
}

// Only the first choice and the return of the last box to "None" have an effect. Swapping one
// trace for another in between changes nothing, as the boxes then offer only matching ones.
void TraceExportDialog::selectionChanged(QComboBox *w)
{
    Trace *t = traceOf(w);
    if (t && !freqsSet) {
        points = t->size();
        ui->points->setText(QString::number(points));
        // An empty trace has no first or last frequency to read.
        if (points > 0) {
            lowerFreq = t->minFreq();
            upperFreq = t->maxFreq();
            ui->lowerFreq->setText(frequencyText(lowerFreq));
            ui->upperFreq->setText(frequencyText(upperFreq));
        }
        freqsSet = true;
        ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(true);
        removeIncompatibleTraces();
    } else if (!t && freqsSet && allNone()) {
        clearFrequencies();
    }
}

// A trace leaving the model while it is on offer leaves every box; a box that showed it shows
// "None", as if the user had cleared it.
void TraceExportDialog::traceDeleted(Trace *t)
{
    for (auto &row : cTraces) {
        for (auto box : row) {
            const int item = box->findData(QVariant::fromValue(t));
            if (item >= 0) {
                const bool shown = box->currentIndex() == item;
                // Removing the current entry would make the box select a neighbour and report it
                // as a choice. The signals stay off until "None" is set, and selectionChanged is
                // then called by hand.
                box->blockSignals(true);
                box->removeItem(item);
                if (shown) {
                    box->setCurrentIndex(0);
                }
                box->blockSignals(false);
                if (shown) {
                    selectionChanged(box);
                }
            }
        }
    }
}

// Compares the number of points and both end frequencies with those of the first chosen trace; for
// empty traces the count alone decides.
bool TraceExportDialog::compatible(Trace *t) const
{
    if (t->size() != points) {
        return false;
    }
    // Written so that a NaN frequency counts as different.
    return points == 0 || (t->minFreq() == lowerFreq && t->maxFreq() == upperFreq);
}

void TraceExportDialog::removeIncompatibleTraces()
{
    for (auto &row : cTraces) {
        for (auto box : row) {
            // Only the current entry's position moves; the choice itself stays.
            box->blockSignals(true);
            // Starts behind "None". After a removal the next entry moves into the same position,
            // so item advances only past an entry that stays.
            for (int item = 1; item < box->count();) {
                if (compatible(box->itemData(item).value<Trace *>())) {
                    ++item;
                } else {
                    box->removeItem(item);
                }
            }
            box->blockSignals(false);
        }
    }
}

void TraceExportDialog::clearFrequencies()
{
    // Makes the next chosen trace set the reference values anew.
    freqsSet = false;
    ui->points->clear();
    ui->lowerFreq->clear();
    ui->upperFreq->clear();
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(false);
}

bool TraceExportDialog::allNone() const
{
    for (const auto &row : cTraces) {
        for (auto box : row) {
            if (traceOf(box)) {
                return false;
            }
        }
    }
    return true;
}

// The dialog is not modal: a chosen live trace may have been cleared or swept anew since.
bool TraceExportDialog::chosenTracesUnchanged()
{
    for (const auto &row : cTraces) {
        for (auto box : row) {
            Trace *t = traceOf(box);
            // Catches a trace that has become shorter, for which sample would throw in exportTo.
            if (t && !compatible(t)) {
                QMessageBox::warning(this, "Export failed",
                                     QString("The trace \"%1\" has changed since it was chosen. "
                                             "Please choose the traces again.")
                                         .arg(t->name()));
                return false;
            }
        }
    }
    return true;
}

void TraceExportDialog::on_buttonBox_accepted()
{
    const auto ports = static_cast<unsigned int>(cTraces.size());
    const auto filename = chooseSaveFileName(
        this, "Select file for exporting traces", "Touchstone files (*.s1p *.s2p *.s3p *.s4p)",
        [ports](const QString &chosen) {
            return QStringList{
                QString::fromStdString(Touchstone::fileNameFor(chosen.toStdString(), ports))};
        });
    // Checked after the file was chosen, since traces can go on changing while the user picks a
    // name.
    if (filename.isEmpty() || !chosenTracesUnchanged()) {
        return;
    }
    exportTo(filename);
}

// Writes the matrix row by row for each point, for two ports S11, S12, S21, S22. The caller has
// made sure that each chosen trace has as many points as the loop asks for.
void TraceExportDialog::exportTo(const QString &filename)
{
    const auto n = static_cast<unsigned int>(cTraces.size());
    Touchstone t(n);
    for (unsigned int s = 0; s < points; ++s) {
        Touchstone::Datapoint p;
        for (const auto &row : cTraces) {
            for (auto box : row) {
                Trace *trace = traceOf(box);
                if (!trace) {
                    // A box on "None" exports zeros, which keeps the later parameters in their
                    // places.
                    p.S.push_back(0.0);
                    continue;
                }
                const auto sample = trace->sample(s);
                p.S.push_back(sample.S);
                // Set at least once per point, because Save is enabled only while some trace is
                // chosen.
                p.frequency = sample.frequency;
            }
        }
        t.AddDatapoint(p);
    }
    // The entries of both boxes must stand in the order of the Touchstone enums, as the index is
    // cast directly.
    const auto unit = static_cast<Touchstone::Unit>(ui->cUnit->currentIndex());
    const auto format = static_cast<Touchstone::Format>(ui->cFormat->currentIndex());
    try {
        t.toFileChecked(filename.toStdString(), unit, format);
    } catch (const std::exception &e) {
        QMessageBox::warning(this, "Export failed", QString::fromStdString(e.what()));
        // The dialog stays open with its choices, so the user can try another file.
        return;
    }
    accept();
}
