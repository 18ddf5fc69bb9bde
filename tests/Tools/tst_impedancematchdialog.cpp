/*
 * Drives the impedance matching dialog through its named controls and checks the L/C networks it
 * designs, the impedance and loss it reports, and the circuit picture it shows. A fixture supplies
 * live traces with one marker each, and a wrapper owns the dialog and enters loads the way a user
 * would. Some tests type in custom loads, from ordinary to degenerate; others take the load from a
 * marker and then move or delete that marker. The fixture has to be created before the dialog and
 * outlive it, because the dialog is built on the fixture's marker table.
 */
#include "testmain.h"

#include "CustomWidgets/siunitedit.h"
#include "Tools/impedancematchdialog.h"
#include "Traces/tracemarkermodel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>

using Complex = std::complex<double>;
using Parameter = Trace::LiveParameter;

// Lets std::complex values travel through QTest columns.
Q_DECLARE_METATYPE(Complex)

namespace {

// Marks a loss column as having no number to compare. It has to be detected with std::isnan, since
// NaN equals nothing, itself included.
const double notCompared = std::numeric_limits<double>::quiet_NaN();
// Base names of the circuit pictures in the icon resources; the tests refer to a picture by one of
// these.
const QStringList pictures = {"sLpC", "sCpL", "sLpL", "sCpC", "pCsL", "pLsC", "pLsL", "pCsC"};

QImage resourcePicture(const QString &name)
{
    // A missing resource yields a null image rather than an error. The fixed format matters
    // because QImage treats images of different formats as unequal; shownPicture converts to the
    // same one.
    return QImage(":/icons/" + name + "_small.png").convertToFormat(QImage::Format_ARGB32);
}

// Equal to the four significant digits the worked examples give; zero within rounding.
bool sameTo4Digits(double actual, double expected)
{
    return std::abs(actual - expected) <= 5e-4 * std::abs(expected) + 1e-9;
}

// A dialog over a marker table, with its controls found by name.
class Dialog
{
public:
    explicit Dialog(TraceMarkerModel &markers, TraceMarker *marker = nullptr)
        : dialog(new ImpedanceMatchDialog(markers, marker))
    {}
    // The dialog may already have deleted itself after OK was clicked. The QPointer is null by
    // then, and deleting null does nothing, so there is no double delete.
    ~Dialog() { delete dialog.data(); }

    // Finds a control by object name and type. A renamed control or one of another class aborts
    // the whole test program with its name, instead of leaving a null pointer to crash later.
    template <typename T> T *get(const QString &name) const
    {
        auto widget = dialog->findChild<T *>(name);
        if (!widget) {
            qFatal("no control %s", qPrintable(name));
        }
        return widget;
    }
    SIUnitEdit *field(const QString &name) const { return get<SIUnitEdit>(name); }
    QRadioButton *radio(const QString &name) const { return get<QRadioButton>(name); }
    QComboBox *source() const { return get<QComboBox>("cSource"); }
    QString text(const QString &label) const { return get<QLabel>(label)->text(); }
    // Before the first calculation the label has no pixmap; the null pixmap turns into a null
    // image, so callers can test isNull().
    QImage shownPicture() const
    {
        return get<QLabel>("Image")
            ->pixmap(Qt::ReturnByValue)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }
    // Joins the prefix 'l' or 'c' with a series name to get the button name, such as "lE12". One
    // disabled button is enough to make the result false.
    bool groupEnabled(QChar kind) const
    {
        bool enabled = true;
        for (auto series : {"Ideal", "E6", "E12", "E24", "E48", "E96"}) {
            enabled = enabled && radio(kind + QString(series))->isEnabled();
        }
        return enabled;
    }

    // Enters a custom load, then the match type and the series: a radio button is clicked only
    // after the load has decided whether its group is enabled.
    void enter(double real, double imag, double frequency, int matchType = 1,
               const QString &inductors = "lIdeal", const QString &capacitors = "cIdeal")
    {
        // The load goes in first because click() does nothing on a disabled button, so a series
        // chosen too early could be lost without any message.
        field("zReal")->setValue(real);
        field("zImag")->setValue(imag);
        field("zFreq")->setValue(frequency);
        get<QComboBox>("cMatchType")->setCurrentIndex(matchType);
        radio(inductors)->click();
        radio(capacitors)->click();
    }

    // Becomes null by itself when the dialog is destroyed, which the destructor relies on.
    QPointer<ImpedanceMatchDialog> dialog;
};

// Reflection traces S11 and S22 and a transmission trace S21, each with one marker.
struct Fixture
{
    // The loop order fixes the numbering used by the tests: S11, S21 and S22 get the markers with
    // index 0, 1 and 2, which the dialog calls Marker 1, 2 and 3. All of them sit at 2 GHz, where
    // the traces hold 0.5 + 0.2j; that is 50 * (1 + S) / (1 - S) = 122.4 + 68.97j ohm.
    Fixture()
    {
        for (auto parameter : {Parameter::S11, Parameter::S21, Parameter::S22}) {
            auto t = new Trace(QString::number(int(parameter)), Qt::blue, parameter);
            t->fromLivedata(Trace::LivedataType::Overwrite, parameter);
            t->addData({1e6, Complex(0.1, 0.0)});
            t->addData({2e9, Complex(0.5, 0.2)});
            t->addData({3e9, Complex(-0.3, 0.4)});
            traces.addTrace(t);
            auto m = markers.createDefaultMarker();
            m->assignTrace(t);
            m->setFrequency(2e9);
            markers.addMarker(m);
        }
    }
    // Must be declared before markers, which is constructed from it; members are destroyed in
    // reverse, so the marker table goes first.
    TraceModel traces;
    TraceMarkerModel markers{traces};
};

}

// The tests that open a dialog build their own Fixture and Dialog, so no selection or entered
// value carries over from one to another.
class TestImpedanceMatchDialog : public QObject
{
    Q_OBJECT
private slots:
    void formAsDesigned();
    void circuitPicturesAreCompiledIn();
    void designsWorkedExamples_data();
    void designsWorkedExamples();
    void matchesLoadsAcrossTheSmithChart_data();
    void matchesLoadsAcrossTheSmithChart();
    void showsNaNForDegenerateLoads_data();
    void showsNaNForDegenerateLoads();
    void showsNaNForMarkerAtFullReflection();
    void equalResistanceGivesTwoInductorsWithPictureOfMixedPair();
    void offersOnlyReflectionMarkers();
    void fillsInputsFromChosenMarker();
    void startsFromGivenMarker();
    void dropsEntryOfDeletedMarker();
};

void TestImpedanceMatchDialog::formAsDesigned()
{
    Fixture f;
    Dialog d(f.markers);
    QCOMPARE(d.dialog->windowTitle(), QString("Impedance Matching"));
    QCOMPARE(d.dialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(d.dialog->size(), QSize(664, 497));
    QCOMPARE(d.source()->itemText(0), QString("Custom"));
    const auto matchType = d.get<QComboBox>("cMatchType");
    QCOMPARE(matchType->count(), 2);
    QCOMPARE(matchType->itemText(0), QString("Series C - Parallel L"));
    QCOMPARE(matchType->itemText(1), QString("Parallel C - Series L"));
    QVERIFY(d.radio("rbSeries")->isChecked());
    QVERIFY(d.radio("lIdeal")->isChecked());
    QVERIFY(d.radio("cIdeal")->isChecked());
    QCOMPARE(d.get<QButtonGroup>("lGroup")->buttons().size(), 6);
    QCOMPARE(d.get<QButtonGroup>("cGroup")->buttons().size(), 6);
    QCOMPARE(d.radio("rbParallel")->group(), d.get<QButtonGroup>("zGroup"));
    // The result fields are for display only.
    for (auto name : {"mReal", "mImag", "mLoss", "lValue", "cValue"}) {
        QVERIFY(d.field(name)->isReadOnly());
    }
    const auto buttons = d.get<QDialogButtonBox>("buttonBox");
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok);

    // Nothing is calculated before the first input changes.
    QCOMPARE(d.text("lL"), QString("L:"));
    QCOMPARE(d.text("lC"), QString("C:"));
    QVERIFY(d.shownPicture().isNull());

    d.field("zFreq")->setValue(1.5e6);
    // The edit shows its current value as placeholder text, so the tests read the displayed text
    // from there and the number from value().
    QCOMPARE(d.field("zFreq")->placeholderText(), QString("1.500MHz"));
    // Watches the dialog beyond its own lifetime. Deletion may wait for the event loop, hence
    // QTRY_VERIFY, which keeps processing events until the pointer is null or time runs out.
    QPointer<ImpedanceMatchDialog> guard(d.dialog);
    buttons->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(guard.isNull());
}

void TestImpedanceMatchDialog::circuitPicturesAreCompiledIn()
{
    QSet<QByteArray> distinct;
    for (const auto &name : pictures) {
        const auto image = resourcePicture(name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(image.width(), 324);
        QVERIFY(image.height() == 196 || image.height() == 209);
        // The byte array copies the pixels, so it stays valid after the image is gone. ARGB32 rows
        // have no padding bytes, so equal pictures give equal arrays.
        distinct.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()),
                                   int(image.sizeInBytes())));
    }
    // Fails if two names lead to the same picture; otherwise a comparison by picture could not
    // tell two circuits apart.
    QCOMPARE(distinct.size(), pictures.size());
}

void TestImpedanceMatchDialog::designsWorkedExamples_data()
{
    QTest::addColumn<double>("real");
    QTest::addColumn<double>("imag");
    QTest::addColumn<bool>("parallel");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("matchType");
    QTest::addColumn<QString>("inductors");
    QTest::addColumn<QString>("capacitors");
    QTest::addColumn<QString>("lLabel");
    QTest::addColumn<double>("lValue");
    QTest::addColumn<QString>("cLabel");
    QTest::addColumn<double>("cValue");
    QTest::addColumn<Complex>("matched");
    QTest::addColumn<double>("loss");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("inductorsEnabled");
    // The expected values can be worked out by hand. For 100 ohm at 1 MHz with the capacitor in
    // parallel, Q = sqrt(100/50 - 1) = 1. The series inductor then needs 50 ohm of reactance, or
    // 7.958 uH, and the capacitor 100 ohm, or 1.592 nF. With E12 these become 8.2 uH and 1.5 nF,
    // which shifts the match to 52.96 + 1.610j ohm.
    QTest::addColumn<bool>("capacitorsEnabled");
    // An ideal match has a return loss far below anything measurable: not compared.
    QTest::newRow("100 ohm, parallel C") << 100.0 << 0.0 << false << 1e6 << 1 << "lIdeal"
                                         << "cIdeal"
                                         << "L:" << 7.958e-6 << "C:" << 1.592e-9 << Complex(50.0)
                                         << notCompared << "sLpC" << true << true;
    QTest::newRow("100 ohm, parallel C, E12")
        << 100.0 << 0.0 << false << 1e6 << 1 << "lE12"
        << "cE12"
        << "L:" << 8.2e-6 << "C:" << 1.5e-9 << Complex(52.96, 1.610) << -29.71 << "sLpC" << true
        << true;
    QTest::newRow("100 ohm, series C") << 100.0 << 0.0 << false << 1e6 << 0 << "lIdeal"
                                       << "cIdeal"
                                       << "L:" << 15.92e-6 << "C:" << 3.183e-9 << Complex(50.0)
                                       << notCompared << "sCpL" << true << true;
    QTest::newRow("100 ohm, series C, E12")
        << 100.0 << 0.0 << false << 1e6 << 0 << "lE12"
        << "cE12"
        << "L:" << 15e-6 << "C:" << 3.3e-9 << Complex(47.04, 1.684) << -29.10 << "sCpL" << true
        << true;
    // Here the load's own +30 ohm reactance exceeds the 24.49 ohm the match needs, so the series
    // part must take away 5.505 ohm and is a capacitor too. Both results are then capacitors: the
    // label and field normally used for L carry C1, and the inductor choice is disabled.
    QTest::newRow("two capacitors") << 20.0 << 30.0 << false << 1e6 << 1 << "lIdeal"
                                    << "cIdeal"
                                    << "C1:" << 3.898e-9 << "C2:" << 28.91e-9 << Complex(50.0)
                                    << notCompared << "pCsC" << false << true;
    QTest::newRow("two capacitors, E24")
        << 20.0 << 30.0 << false << 1e6 << 1 << "lIdeal"
        << "cE24"
        << "C1:" << 3.9e-9 << "C2:" << 30e-9 << Complex(50.49, -0.1277) << -45.93 << "pCsC" << false
        << true;
    // The mirror case: -30 ohm needs +5.505 ohm in series, which is 876.2 nH, and the shunt part
    // is an inductor as well. In E6 that value goes up to 1 uH, as it lies above 840 nH, the
    // midpoint between 680 nH and 1 uH.
    QTest::newRow("two inductors") << 20.0 << -30.0 << false << 1e6 << 0 << "lIdeal"
                                   << "cIdeal"
                                   << "L1:" << 6.497e-6 << "L2:" << 876.2e-9 << Complex(50.0)
                                   << notCompared << "pLsL" << true << false;
    QTest::newRow("two inductors, E6") << 20.0 << -30.0 << false << 1e6 << 0 << "lE6"
                                       << "cIdeal"
                                       << "L1:" << 6.8e-6 << "L2:" << 1e-6 << Complex(47.95, -2.853)
                                       << -28.92 << "pLsL" << true << false;
    // With parallel entry, 200 ohm beside a reactance of 200 ohm equals 100 + 100j ohm in series.
    // The same numbers read as a series load would give other components.
    QTest::newRow("parallel entry at 100 MHz")
        << 200.0 << 200.0 << true << 100e6 << 1 << "lIdeal"
        << "cIdeal"
        << "L:" << 137.8e-9 << "C:" << 21.74e-12 << Complex(50.0) << notCompared << "sLpC" << true
        << true;
}

void TestImpedanceMatchDialog::designsWorkedExamples()
{
    QFETCH(double, real);
    QFETCH(double, imag);
    QFETCH(bool, parallel);
    QFETCH(double, frequency);
    QFETCH(int, matchType);
    QFETCH(QString, inductors);
    QFETCH(QString, capacitors);
    QFETCH(QString, lLabel);
    QFETCH(double, lValue);
    QFETCH(QString, cLabel);
    QFETCH(double, cValue);
    QFETCH(Complex, matched);
    QFETCH(double, loss);
    QFETCH(QString, picture);
    QFETCH(bool, inductorsEnabled);
    QFETCH(bool, capacitorsEnabled);
    Fixture f;
    Dialog d(f.markers);
    // Done before the load is entered, so that the numbers are read in parallel form.
    if (parallel) {
        d.radio("rbParallel")->click();
    }
    d.enter(real, imag, frequency, matchType, inductors, capacitors);

    QCOMPARE(d.text("lL"), lLabel);
    QCOMPARE(d.text("lC"), cLabel);
    // The unit has to follow the label, because the lValue field can hold a capacitor and the
    // cValue field an inductor.
    const auto unit = [](const QString &label) { return label.startsWith('L') ? "H" : "F"; };
    QVERIFY(d.field("lValue")->placeholderText().endsWith(unit(lLabel)));
    QVERIFY(d.field("cValue")->placeholderText().endsWith(unit(cLabel)));
    QVERIFY2(sameTo4Digits(d.field("lValue")->value(), lValue),
             qPrintable(QString::number(d.field("lValue")->value())));
    QVERIFY2(sameTo4Digits(d.field("cValue")->value(), cValue),
             qPrintable(QString::number(d.field("cValue")->value())));
    QVERIFY2(sameTo4Digits(d.field("mReal")->value(), matched.real()),
             qPrintable(QString::number(d.field("mReal")->value())));
    QVERIFY2(sameTo4Digits(d.field("mImag")->value(), matched.imag()),
             qPrintable(QString::number(d.field("mImag")->value())));
    if (std::isnan(loss)) {
        // An ideal match leaves only rounding error, so the loss is some very large negative
        // number or minus infinity. Below -100 dB means a reflection smaller than 1e-5.
        QVERIFY(d.field("mLoss")->value() < -100.0);
    } else {
        QVERIFY2(sameTo4Digits(d.field("mLoss")->value(), loss),
                 qPrintable(QString::number(d.field("mLoss")->value())));
    }
    QVERIFY(d.shownPicture() == resourcePicture(picture));
    QCOMPARE(d.groupEnabled('l'), inductorsEnabled);
    QCOMPARE(d.groupEnabled('c'), capacitorsEnabled);
    // A disabled group keeps its choice.
    QVERIFY(d.radio(inductors)->isChecked());
    QVERIFY(d.radio(capacitors)->isChecked());
}

void TestImpedanceMatchDialog::matchesLoadsAcrossTheSmithChart_data()
{
    QTest::addColumn<Complex>("load");
    QTest::addColumn<double>("frequency");
    // The loads lie on both sides of 50 ohm, where the design has to change its topology, with
    // reactances of either sign. Exactly 50 ohm is left to the tests of degenerate loads.
    const std::vector<std::pair<const char *, Complex>> loads = {
        {"high R", {100.0, 0.0}},
        {"high R, inductive", {200.0, 50.0}},
        {"high R, capacitive", {75.0, -120.0}},
        {"very high R", {1000.0, -300.0}},
        {"low R", {10.0, 0.0}},
        {"low R, inductive", {5.0, 80.0}},
        {"low R, capacitive", {25.0, -40.0}},
        {"just below 50", {49.0, 10.0}},
        {"just above 50", {51.0, -10.0}},
        {"very low R", {0.5, -2.0}},
    };
    for (const auto &[name, load] : loads) {
        for (double frequency : {1e6, 145e6, 2.4e9}) {
            QTest::addRow("%s, %g Hz", name, frequency) << load << frequency;
        }
    }
}

// Every ideal design presents 50 + j0 ohm, whichever solution is chosen.
void TestImpedanceMatchDialog::matchesLoadsAcrossTheSmithChart()
{
    QFETCH(Complex, load);
    QFETCH(double, frequency);
    Fixture f;
    Dialog d(f.markers);
    // The same dialog takes both match types in turn, so the second result must replace the first
    // completely.
    for (int matchType : {0, 1}) {
        d.enter(load.real(), load.imag(), frequency, matchType);
        const Complex matched(d.field("mReal")->value(), d.field("mImag")->value());
        QVERIFY2(
            std::abs(matched - Complex(50.0)) < 1e-6,
            qPrintable(
                QString("type %1: %2 %3j").arg(matchType).arg(matched.real()).arg(matched.imag())));
        // A zero or negative value would be a part that cannot be built, even if the calculated
        // match came out right.
        QVERIFY(d.field("lValue")->value() > 0);
        QVERIFY(d.field("cValue")->value() > 0);
    }
}

void TestImpedanceMatchDialog::showsNaNForDegenerateLoads_data()
{
    QTest::addColumn<double>("real");
    QTest::addColumn<double>("imag");
    QTest::addColumn<double>("frequency");
    // With R at 50 ohm no transformation is needed, so the shunt part has zero susceptance and no
    // finite value.
    QTest::newRow("R equal to Z0") << 50.0 << 20.0 << 1e6;
    QTest::newRow("R equal to Z0, no reactance") << 50.0 << 0.0 << 1e6;
    QTest::newRow("R zero") << 0.0 << 0.0 << 1e6;
    QTest::newRow("R negative") << -20.0 << 10.0 << 1e6;
    QTest::newRow("zero frequency") << 100.0 << 0.0 << 0.0;
    QTest::newRow("infinite load") << std::numeric_limits<double>::infinity() << 0.0 << 1e6;
}

void TestImpedanceMatchDialog::showsNaNForDegenerateLoads()
{
    QFETCH(double, real);
    QFETCH(double, imag);
    QFETCH(double, frequency);
    Fixture f;
    Dialog d(f.markers);
    for (int matchType : {0, 1}) {
        // E12 rather than Ideal, so that the outcome must hold with a rounding series selected as
        // well.
        d.enter(real, imag, frequency, matchType, "lE12", "cE12");
        for (auto name : {"mReal", "mImag", "mLoss"}) {
            QCOMPARE(d.field(name)->placeholderText(), QString("NaN"));
        }
        // A picture is expected even though there are no usable numbers.
        QVERIFY(!d.shownPicture().isNull());
    }
}

void TestImpedanceMatchDialog::showsNaNForMarkerAtFullReflection()
{
    Fixture f;
    auto open = new Trace("open", Qt::red, Parameter::S11);
    open->fromLivedata(Trace::LivedataType::Overwrite, Parameter::S11);
    // A reflection of exactly 1 makes the denominator of (1 + S) / (1 - S) zero, so no finite
    // impedance exists.
    open->addData({1e6, Complex(1.0, 0.0)});
    f.traces.addTrace(open);
    auto m = f.markers.createDefaultMarker();
    m->assignTrace(open);
    f.markers.addMarker(m);
    Dialog d(f.markers, m);
    // The fixture already holds three markers, so this one is the fourth. Handing it to the
    // constructor selects it at once.
    QCOMPARE(d.source()->currentText(), QString("From Marker 4"));
    for (auto name : {"zReal", "mReal", "mImag", "mLoss"}) {
        QCOMPARE(d.field(name)->placeholderText(), QString("NaN"));
    }
}

// B is zero: the shunt inductor is infinite, while the picture counts B as non-negative.
void TestImpedanceMatchDialog::equalResistanceGivesTwoInductorsWithPictureOfMixedPair()
{
    Fixture f;
    Dialog d(f.markers);
    // The series part has to cancel -20 ohm, which at 1 MHz takes 20 / (2 * pi * 1e6) = 3.183 uH.
    // It is labelled L2 and therefore appears in the cValue field.
    d.enter(50.0, -20.0, 1e6, 1);
    QCOMPARE(d.text("lL"), QString("L1:"));
    QCOMPARE(d.text("lC"), QString("L2:"));
    QCOMPARE(d.field("lValue")->placeholderText(), QString("NaN"));
    QVERIFY(sameTo4Digits(d.field("cValue")->value(), 20.0 / (2 * M_PI * 1e6)));
    QVERIFY(d.shownPicture() == resourcePicture("pCsL"));
}

void TestImpedanceMatchDialog::offersOnlyReflectionMarkers()
{
    Fixture f;
    Dialog d(f.markers);
    // "Custom" plus the markers on S11 and S22. The marker on S21 is left out, yet the others keep
    // their numbers, so list index 2 stands for Marker 3.
    QCOMPARE(d.source()->count(), 3);
    QCOMPARE(d.source()->itemText(1), QString("From Marker 1"));
    QCOMPARE(d.source()->itemText(2), QString("From Marker 3"));
    QCOMPARE(d.source()->currentIndex(), 0);
}

void TestImpedanceMatchDialog::fillsInputsFromChosenMarker()
{
    Fixture f;
    Dialog d(f.markers);
    // Set to parallel first to show that choosing a marker switches back to series, the form in
    // which its impedance is filled in.
    d.radio("rbParallel")->click();
    d.source()->setCurrentIndex(2);
    QVERIFY(d.radio("rbSeries")->isChecked());
    QVERIFY(sameTo4Digits(d.field("zReal")->value(), 122.4));
    QVERIFY(sameTo4Digits(d.field("zImag")->value(), 68.97));
    QCOMPARE(d.field("zFreq")->value(), 2e9);
    for (auto name : {"zReal", "zImag", "zFreq"}) {
        QVERIFY(!d.field(name)->isEnabled());
    }
    QVERIFY(!d.radio("rbSeries")->isEnabled());
    QVERIFY(!d.radio("rbParallel")->isEnabled());
    // The result follows the inputs taken over.
    QVERIFY(std::abs(d.field("mReal")->value() - 50.0) < 1e-6);

    // The values are a snapshot: a moved marker changes nothing until chosen again.
    f.markers.marker(2)->setFrequency(3e9);
    QCOMPARE(d.field("zFreq")->value(), 2e9);
    // Going back to Custom unlocks the inputs but keeps the numbers, so a user can start from a
    // marker's values and edit them.
    d.source()->setCurrentIndex(0);
    for (auto name : {"zReal", "zImag", "zFreq"}) {
        QVERIFY(d.field(name)->isEnabled());
    }
    QVERIFY(d.radio("rbParallel")->isEnabled());
    QCOMPARE(d.field("zFreq")->value(), 2e9);
    d.source()->setCurrentIndex(2);
    QCOMPARE(d.field("zFreq")->value(), 3e9);
    QVERIFY(sameTo4Digits(d.field("zReal")->value(), 20.27));
    QVERIFY(sameTo4Digits(d.field("zImag")->value(), 21.62));
}

void TestImpedanceMatchDialog::startsFromGivenMarker()
{
    Fixture f;
    Dialog d(f.markers, f.markers.marker(0));
    // Entry 0 is "Custom", so the first marker is entry 1. The picture shows that the design is
    // calculated on opening, unlike in a dialog opened without a marker.
    QCOMPARE(d.source()->currentIndex(), 1);
    QVERIFY(sameTo4Digits(d.field("zReal")->value(), 122.4));
    QVERIFY(!d.shownPicture().isNull());
}

// Entries leave with their markers, by the marker table or with their trace.
void TestImpedanceMatchDialog::dropsEntryOfDeletedMarker()
{
    Fixture f;
    Dialog d(f.markers, f.markers.marker(2));
    const double real = d.field("zReal")->value();
    // Removes the marker that is currently chosen. The selection must fall back to "Custom" with
    // the inputs unlocked and the last impedance kept.
    f.markers.removeMarker(2u);
    QCOMPARE(d.source()->count(), 2);
    QCOMPARE(d.source()->currentIndex(), 0);
    QVERIFY(d.field("zReal")->isEnabled());
    QCOMPARE(d.field("zReal")->value(), real);

    // Takes away the S11 trace and with it Marker 1, so only "Custom" remains.
    f.traces.removeTrace(0);
    QCOMPARE(d.source()->count(), 1);
    // Shows that the dialog still calculates after losing its markers: the imaginary part and
    // frequency taken from the deleted marker stay in use with the new real part.
    d.field("zReal")->setValue(100.0);
    QVERIFY(sameTo4Digits(d.field("mReal")->value(), 50.0));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the definition.
VNA_TEST_MAIN(TestImpedanceMatchDialog)
#include "tst_impedancematchdialog.moc"
