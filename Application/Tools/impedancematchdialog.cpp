/*
 * Computes the two-element network that turns a load into Z0, shows its parts and evaluates the
 * result with the parts as rounded. The load comes from the edit fields, which a chosen marker
 * fills. calculateMatch reads them, lets solve find the ideal reactance and susceptance, makes
 * each into an inductor or a capacitor, rounds those to the chosen series and works out the
 * impedance and reflection that remain. The source list starts with the custom entry, followed by
 * one for each reflection marker until that marker is deleted.
 */
#include "impedancematchdialog.h"

#include "Tools/eseries.h"
#include "ui_impedancematchdialog.h"

#include <QPointer>

#include <cmath>
#include <complex>
#include <exception>
#include <limits>

using Complex = std::complex<double>;

namespace {

enum class Kind
{
    Inductor,
    Capacitor
};

struct Element
{
    Kind kind;
    double value; // henry or farad
};

// The series element's reactance X and the shunt element's susceptance B of an ideal L network.
struct Solution
{
    double X;
    double B;
};

// For R above Z0 the shunt element sits across the load, otherwise beside the matched side.
Solution solve(Complex Z, double s, double Z0)
{
    const double R = Z.real();
    const double XL = Z.imag();
    if (R > Z0) {
        // A 100 ohm load with s = 1 gives B = 1.4142 * 70.71 / 10000 = 0.01 and X = 100 - 50 = 50.
        // With R above Z0 the root term is larger in size than XL, so B takes the sign of s and
        // cannot be zero, which the division by B below relies on.
        const double B =
            (XL + s * std::sqrt(R / Z0) * std::sqrt(R * R + XL * XL - Z0 * R)) / (R * R + XL * XL);
        return {1.0 / B + XL * Z0 / R - Z0 / (R * B), B};
    }
    // A 25 ohm load with s = 1 gives X = 25 and B = 0.02. A negative R makes both roots NaN.
    return {s * std::sqrt(R * (Z0 - R)) - XL, s * std::sqrt((Z0 - R) / R) / Z0};
}

Element seriesElement(const Solution &n, double omega)
{
    // An inductor has the reactance omega * L and a capacitor -1 / (omega * C), so the sign of X
    // decides and neither value comes out negative. X = 50 at 1 GHz is an inductor of about 7.96
    // nH.
    if (n.X >= 0) {
        return {Kind::Inductor, n.X / omega};
    }
    return {Kind::Capacitor, -1.0 / (omega * n.X)};
}

// The kind of the shunt element follows the series one's branch, so a NaN X yields capacitors.
Element shuntElement(const Solution &n, double omega)
{
    const bool seriesInductor = n.X >= 0;
    const bool shuntCapacitor = seriesInductor ? n.B > 0 : !(n.B < 0);
    if (shuntCapacitor) {
        return {Kind::Capacitor, n.B / omega};
    }
    return {Kind::Inductor, -1.0 / (omega * n.B)};
}

Complex impedanceOf(const Element &e, double omega)
{
    if (e.kind == Kind::Inductor) {
        return Complex(0.0, omega * e.value);
    }
    return Complex(0.0, -1.0 / (omega * e.value));
}

// A B of zero counts as non-negative here, unlike in the choice of the shunt element.
QString pictureOf(bool shuntAcrossLoad, const Solution &n)
{
    // In the icon names the letter after s follows the sign of X and the one after p the sign of
    // B: X = 50 and B = 0.01 with the shunt across the load give sLpC.
    const bool Xpos = n.X >= 0;
    const bool Bpos = n.B >= 0;
    const char *name;
    if (shuntAcrossLoad) {
        name = Xpos && Bpos ? "sLpC" : !Xpos && !Bpos ? "sCpL" : Xpos && !Bpos ? "sLpL" : "sCpC";
    } else {
        name = Xpos && Bpos ? "pCsL" : !Xpos && !Bpos ? "pLsC" : Xpos && !Bpos ? "pLsL" : "pCsC";
    }
    return QString(":/icons/%1_small.png").arg(name);
}

ESeries::Series checkedSeries(const QButtonGroup *group)
{
    const int id = group->checkedId();
    return id < 0 ? ESeries::Series::Ideal : static_cast<ESeries::Series>(id);
}

void setSeriesIds(QButtonGroup *group, std::initializer_list<QAbstractButton *> buttons)
{
    // The ids are the numbers of ESeries::Series, which checkedSeries casts back, so the buttons
    // must be passed in that order: the third one, E12, gets 2.
    int id = static_cast<int>(ESeries::Series::Ideal);
    for (auto button : buttons) {
        group->setId(button, id++);
    }
}

void enableButtons(const QButtonGroup *group, bool enable)
{
    for (auto button : group->buttons()) {
        button->setEnabled(enable);
    }
}

QString letterOf(Kind kind)
{
    return kind == Kind::Inductor ? "L" : "C";
}

QString unitOf(Kind kind)
{
    return kind == Kind::Inductor ? "H" : "F";
}

void showValue(SIUnitEdit *field, const Element &e)
{
    field->setUnit(unitOf(e.kind));
    field->setValue(e.value);
}

// An inductor and a capacitor show as L and C; two of a kind as shunt (1) and series (2), with
// the radio buttons of the missing kind disabled.
void showElements(Ui::ImpedanceMatchDialog *ui, const Element &series, const Element &shunt)
{
    const bool mixed = series.kind != shunt.kind;
    enableButtons(ui->lGroup, mixed || series.kind == Kind::Inductor);
    enableButtons(ui->cGroup, mixed || series.kind == Kind::Capacitor);
    if (mixed) {
        const bool seriesInductor = series.kind == Kind::Inductor;
        ui->lL->setText("L:");
        ui->lC->setText("C:");
        showValue(ui->lValue, seriesInductor ? series : shunt);
        showValue(ui->cValue, seriesInductor ? shunt : series);
    } else {
        ui->lL->setText(letterOf(shunt.kind) + "1:");
        ui->lC->setText(letterOf(series.kind) + "2:");
        showValue(ui->lValue, shunt);
        showValue(ui->cValue, series);
    }
}

TraceMarker *markerOf(const QVariant &data)
{
    return data.value<QPointer<TraceMarker>>().data();
}

}

ImpedanceMatchDialog::ImpedanceMatchDialog(TraceMarkerModel &model, TraceMarker *marker,
                                           QWidget *parent)
    : QDialog(parent), ui(new Ui::ImpedanceMatchDialog)
{
    ui->setupUi(this);
    // Shown without a local event loop and never again once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setSeriesIds(ui->lGroup, {ui->lIdeal, ui->lE6, ui->lE12, ui->lE24, ui->lE48, ui->lE96});
    setSeriesIds(ui->cGroup, {ui->cIdeal, ui->cE6, ui->cE12, ui->cE24, ui->cE48, ui->cE96});

    for (auto field : {ui->zReal, ui->zImag, ui->mReal, ui->mImag}) {
        field->setUnit("Ohm");
    }
    ui->zFreq->setUnit("Hz");
    ui->zFreq->setPrefixes(" kMG");
    ui->mLoss->setUnit("db");
    ui->lValue->setUnit("H");
    ui->lValue->setPrefixes("pnum ");
    ui->cValue->setUnit("F");
    ui->cValue->setPrefixes("pnum ");

    for (auto field : {ui->zFreq, ui->zImag, ui->zReal}) {
        connect(field, &SIUnitEdit::valueChanged, this, &ImpedanceMatchDialog::calculateMatch);
    }
    for (auto group : {ui->zGroup, ui->lGroup, ui->cGroup}) {
        connect(group, qOverload<QAbstractButton *>(&QButtonGroup::buttonClicked), this,
                &ImpedanceMatchDialog::calculateMatch);
    }
    connect(ui->cMatchType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ImpedanceMatchDialog::calculateMatch);

    for (auto m : model.getMarker()) {
        // The conversion to an impedance needs a reflection coefficient, so markers on other
        // traces are not offered.
        if (!m->trace() || !m->trace()->isReflection()) {
            continue;
        }
        addMarkerEntry(m);
        if (m == marker) {
            // Selecting the entry runs on_cSource_currentIndexChanged, which setupUi connects by
            // name, so the dialog opens with the values of the given marker.
            ui->cSource->setCurrentIndex(ui->cSource->count() - 1);
        }
    }
}

ImpedanceMatchDialog::~ImpedanceMatchDialog()
{
    delete ui;
}

// Entries hold guarded pointers and leave with their marker, so none can reach a deleted one.
void ImpedanceMatchDialog::addMarkerEntry(TraceMarker *marker)
{
    ui->cSource->addItem("From Marker " + QString::number(marker->getNumber()),
                         QVariant::fromValue(QPointer<TraceMarker>(marker)));
    connect(marker, &TraceMarker::deleted, this, &ImpedanceMatchDialog::dropMarkerEntry);
}

// The values taken from a deleted marker stay, as the custom values they now are.
void ImpedanceMatchDialog::dropMarkerEntry(TraceMarker *marker)
{
    // Backwards, because removeItem shifts the entries behind it; entry 0 is the custom one and
    // stays.
    for (int i = ui->cSource->count() - 1; i > 0; i--) {
        const auto entry = markerOf(ui->cSource->itemData(i));
        if (entry == marker || !entry) {
            if (ui->cSource->currentIndex() == i) {
                // Leaves the entry before removing it; otherwise the combo box would pick a
                // neighbour and load that marker's values.
                ui->cSource->setCurrentIndex(0);
            }
            ui->cSource->removeItem(i);
        }
    }
}

void ImpedanceMatchDialog::on_cSource_currentIndexChanged(int index)
{
    const bool custom = index == 0;
    for (QWidget *input : std::initializer_list<QWidget *>{ui->rbSeries, ui->rbParallel, ui->zReal,
                                                           ui->zImag, ui->zFreq}) {
        input->setEnabled(custom);
    }
    if (index <= 0) {
        return;
    }
    const auto marker = markerOf(ui->cSource->itemData(index));
    if (!marker) {
        return;
    }
    // Z below is a resistance and a reactance in series. The form is set before the values, so a
    // calculation they start cannot read them as a parallel pair.
    ui->rbSeries->setChecked(true);
    const Complex gamma = marker->getData();
    // A reflection of 0 gives Z0, and one of 1/3 gives 50 * (4/3) / (2/3) = 100 ohm.
    const Complex Z = Z0 * (1.0 + gamma) / (1.0 - gamma);
    ui->zReal->setValue(Z.real());
    ui->zImag->setValue(Z.imag());
    ui->zFreq->setValue(marker->getFrequency());
}

void ImpedanceMatchDialog::calculateMatch()
{
    try {
        const double omega = 2.0 * M_PI * ui->zFreq->value();
        Complex Z(ui->zReal->value(), ui->zImag->value());
        if (!ui->rbSeries->isChecked()) {
            // A resistance of 100 ohm parallel to a reactance of 100 ohm becomes 50 + j50, the
            // series form that solve expects.
            const Complex jX(0.0, ui->zImag->value());
            Z = ui->zReal->value() * jX / (ui->zReal->value() + jX);
        }
        // Selects one of two solutions. B takes the sign of s, so for a load resistance above 0
        // and other than Z0 the first choice has a shunt inductor and the other a shunt capacitor.
        const double s = ui->cMatchType->currentIndex() == 0 ? -1.0 : 1.0;
        const Solution network = solve(Z, s, Z0);
        // Must be the same test as in solve, since it decides how the circuit is evaluated and
        // drawn.
        const bool shuntAcrossLoad = Z.real() > Z0;

        auto series = seriesElement(network, omega);
        auto shunt = shuntElement(network, omega);
        // Each part is rounded by the series of its own kind, so two inductors both follow the L
        // buttons. With E6, 7.96 nH becomes 6.8 nH, which lies nearer than 10 nH.
        for (auto element : {&series, &shunt}) {
            const auto group = element->kind == Kind::Inductor ? ui->lGroup : ui->cGroup;
            element->value =
                ESeries::ToESeries(element->value, checkedSeries(group), ESeries::Type::BestMatch);
        }
        showElements(ui, series, shunt);

        const Complex Zs = impedanceOf(series, omega);
        const Complex Zp = impedanceOf(shunt, omega);
        const Complex matched =
            shuntAcrossLoad ? Zs + Z * Zp / (Z + Zp) : Zp * (Z + Zs) / (Zp + Z + Zs);
        ui->mReal->setValue(matched.real());
        ui->mImag->setValue(matched.imag());
        // The remaining reflection in dB: a result of 40 ohm gives 10 / 90 = 0.111, about -19.1. A
        // perfect match gives minus infinity.
        ui->mLoss->setValue(20.0 * std::log10(std::abs((matched - Z0) / (matched + Z0))));
        ui->Image->setPixmap(QPixmap(pictureOf(shuntAcrossLoad, network)));
    } catch (const std::exception &) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (auto field : {ui->lValue, ui->cValue, ui->mReal, ui->mImag, ui->mLoss}) {
            field->setValue(nan);
        }
    }
}
