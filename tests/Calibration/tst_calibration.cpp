/*
 * Checks Calibration against a simulated analyzer whose errors are known. A test picks a set of
 * standards and an error model, measureStandards() stores what such an analyzer would read, and
 * constructErrorTerms() has to find the model's terms again. Corrected points are then compared
 * with the device that was put in, and getInterpolation() is asked how a sweep fits the
 * calibration. The tests build their own Calibration and share just the message box watcher, which
 * init() arms and cleanup() requires to be empty. A test that provokes a box therefore has to
 * check it and clear the watcher before it returns.
 */
#include "Calibration/calibration.h"
#include "Traces/trace.h"
#include "VirtualInstrument/acquisition.h"
#include "messageboxwatcher.h"
#include "testmain.h"
#include "textfile.h"
#include "twelvetermmodel.h"

#include <QTemporaryDir>

using namespace TwelveTermModel;
using Type = Calibration::Type;
using Interpolation = Calibration::InterpolationType;

// QTest::addColumn and QFETCH carry values in a QVariant, which needs these declarations at global
// scope and before the first use of the types.
Q_DECLARE_METATYPE(Calibration::Type)
Q_DECLARE_METATYPE(Calibration::Measurement)
Q_DECLARE_METATYPE(Calibration::InterpolationType)

namespace {

// Which kit correctsExactly() gives to the calibration, and with it which true standards the
// simulated measurements are made from.
enum class KitKind
{
    // The calibration keeps the kit it was constructed with, and the truth comes from a default
    // Calkit.
    Ideal,
    // The same nonIdealKit() is set on the calibration and used as the truth.
    NonIdeal,
    // The kit is made by measuredKit() in a temporary folder, and the truth is measuredStandards.
    Measured
};

// What Port1SOL needs. As checksConsistency() shows, one of the three left empty or taken on other
// frequencies is enough to refuse the calculation.
const std::vector<Measurement> port1Standards = {Measurement::Port1Short, Measurement::Port1Open,
                                                 Measurement::Port1Load};
const std::vector<Measurement> port2Standards = {Measurement::Port2Short, Measurement::Port2Open,
                                                 Measurement::Port2Load};

// The model that a FullSOLT calibration has to recover when no isolation was measured. The two
// leakage terms must be zero here, because the calibration then sets them to zero and could not
// find any other value.
Calibration::Point withoutIsolation(double f)
{
    auto e = fullErrorTerms(f);
    e.fe30 = e.re03 = 0.0;
    return e;
}

// A Port1SOL calibration of an analyzer without errors, at the given frequencies.
void calibratePort1(Calibration &cal, const std::vector<uint64_t> &frequencies)
{
    measureStandards(cal, standardsOf(Calkit()), port1ErrorTerms, frequencies, port1Standards);
    // On failure QVERIFY returns from this helper alone. The failure is recorded, but the calling
    // test goes on.
    QVERIFY(cal.constructErrorTerms(Type::Port1SOL));
}

// Compares one point of recovered terms with the model that generated it. The limit is relative
// and as wide as 1e-5 because the measurements pass through the float fields of a datapoint. A
// failed check leaves just this function, so a caller that loops has to look at
// QTest::currentTestFailed() itself.
void compareTerms(const Calibration::Point &actual, const Calibration::Point &expected)
{
    QCOMPARE(actual.frequency, expected.frequency);
    // terms() yields pointers to members of Calibration::Point, so the number in the failure
    // message is the position in that list.
    for (size_t t = 0; t < terms().size(); t++) {
        const double error = relativeError(actual.*terms()[t], expected.*terms()[t]);
        if (error >= 1e-5) {
            QFAIL(qPrintable(
                QString("term %1 at %2 Hz off by %3").arg(t).arg(expected.frequency).arg(error)));
        }
    }
}

// Checks the four corrected S-parameters against the device that was simulated, with the same
// relative limit as compareTerms(). The second argument of QVERIFY2 tells in the log which
// parameter is off.
void compareCorrected(const Protocol::Datapoint &corrected, const TwoPort &expected)
{
    const auto s = values(corrected);
    QVERIFY2(relativeError(s.S11, expected.S11) < 1e-5, "S11");
    QVERIFY2(relativeError(s.S12, expected.S12) < 1e-5, "S12");
    QVERIFY2(relativeError(s.S21, expected.S21) < 1e-5, "S21");
    QVERIFY2(relativeError(s.S22, expected.S22) < 1e-5, "S22");
}

}

// Placed after the anonymous namespace is closed, since the macro specializes a Qt template and
// cannot be used inside another namespace.
Q_DECLARE_METATYPE(KitKind)

class TestCalibration : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs init() and cleanup() around each data row, not just around each test function. A
    // slot ending in _data fills the table for the slot of the same name, which then runs once per
    // row.
    void init();
    void cleanup();
    void newCalibrationHoldsNothing();
    void listsStandardsAndNames_data();
    void listsStandardsAndNames();
    void reportsMeasurementInfo();
    void checksConsistency_data();
    void checksConsistency();
    void fullSOLTNeedsThrough();
    void namesStandardsOnOtherSweep_data();
    void namesStandardsOnOtherSweep();
    void buildsPort1SOLWithNeutralPort2Terms();
    void correctsExactly_data();
    void correctsExactly();
    void usesIsolationOnlyWhenConsistent_data();
    void usesIsolationOnlyWhenConsistent();
    void interpolatesTermsOverFrequency_data();
    void interpolatesTermsOverFrequency();
    void port1SOLPassesPort2Unchanged();
    void leavesPointsAloneWithoutType();
    void ratesSweeps_data();
    void ratesSweeps();
    void ratesSweepsOnTheInstrumentsPoints_data();
    void ratesSweepsOnTheInstrumentsPoints();
    void exportsEmptyTracesWithoutTerms();
    void keepsTermsWhenKitSpanTooNarrow();
    void keepsTermsWhenKitFails();
    void refusesTermsThatDivideByZero_data();
    void refusesTermsThatDivideByZero();

private:
    // Armed for every test, so that no message box ever waits for a person.
    MessageBoxWatcher watcher;
};

// Clearing comes first, so that a box recorded during the previous row cannot count against this
// one.
void TestCalibration::init()
{
    watcher.clear();
    watcher.arm();
}

// Turns any unexpected message box into a failure of the row that caused it.
// keepsTermsWhenKitSpanTooNarrow() expects a box and so clears the watcher itself.
void TestCalibration::cleanup()
{
    QCOMPARE(watcher.count(), 0);
}

// Pins down the empty state: no type, no terms to build and zeroed information for each standard.
void TestCalibration::newCalibrationHoldsNothing()
{
    Calibration cal;
    QCOMPARE(cal.getType(), Type::None);
    // Type::None is in the list on purpose: it needs no standard, yet it must not count as
    // something that can be calculated.
    for (auto t : {Type::Port1SOL, Type::Port2SOL, Type::FullSOLT, Type::None}) {
        QVERIFY(!cal.calculationPossible(t));
        QVERIFY(!cal.constructErrorTerms(t));
    }
    for (auto m : allStandards()) {
        const auto info = cal.getMeasurementInfo(m);
        QCOMPARE(info.points, 0u);
        QCOMPARE(info.fmin, 0.0);
        QCOMPARE(info.fmax, 0.0);
        QVERIFY(!info.timestamp.isValid());
    }
}

// These spellings also serve as keys in namesStandardsOnOtherSweep(), which finds a standard by
// comparing its MeasurementToString() text.
void TestCalibration::listsStandardsAndNames_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QStringList>("standards");
    const QStringList all = {"Port 1 Short", "Port 1 Open", "Port 1 Load", "Port 2 Short",
                             "Port 2 Open",  "Port 2 Load", "Through",     "Isolation"};
    QTest::newRow("Port1SOL") << Type::Port1SOL << "Port 1"
                              << QStringList{"Port 1 Short", "Port 1 Open", "Port 1 Load"};
    QTest::newRow("Port2SOL") << Type::Port2SOL << "Port 2"
                              << QStringList{"Port 2 Short", "Port 2 Open", "Port 2 Load"};
    QTest::newRow("FullSOLT") << Type::FullSOLT << "SOLT" << all;
    // None lists the same eight standards as FullSOLT. fuzz-style loops over all standards can
    // rely on this.
    QTest::newRow("None") << Type::None << "None" << all;
    // A value outside the enum shares its name with None but gets an empty list, so the two
    // fallbacks differ.
    QTest::newRow("out of range") << static_cast<Type>(7) << "None" << QStringList();
}

void TestCalibration::listsStandardsAndNames()
{
    QFETCH(Type, type);
    QFETCH(QString, typeName);
    QFETCH(QStringList, standards);
    QCOMPARE(Calibration::TypeToString(type), typeName);
    QStringList listed;
    for (auto m : Calibration::Measurements(type)) {
        listed << Calibration::MeasurementToString(m);
    }
    QCOMPARE(listed, standards);
    // Types() leaves None out. The extra parentheses keep the commas inside the braces from being
    // read as further macro arguments.
    QCOMPARE(Calibration::Types(),
             (std::vector<Type>{Type::Port1SOL, Type::Port2SOL, Type::FullSOLT}));
    // The eight standards take up the values below 8, so this one has no name.
    QCOMPARE(Calibration::MeasurementToString(static_cast<Measurement>(8)), QString("Unknown"));
}

// Follows one standard from measured to cleared. The sweep has 11 points from 1 MHz to 3 GHz, and
// the reported span must be exactly these two ends.
void TestCalibration::reportsMeasurementInfo()
{
    Calibration cal;
    // The second of slack lets the later comparison hold even if the timestamp were kept in whole
    // seconds.
    const auto before = QDateTime::currentDateTime().addSecs(-1);
    measureStandards(cal, standardsOf(Calkit()), fullErrorTerms, sweep(1000000, 3000000000, 11),
                     {Measurement::Port2Load});
    const auto info = cal.getMeasurementInfo(Measurement::Port2Load);
    // The name given here is spelled with a small "load", unlike the "Port 2 Load" of
    // MeasurementToString(), so the two texts cannot stand in for each other.
    QCOMPARE(info.name, QString("Port 2 load"));
    QCOMPARE(info.prerequisites, QString("Port 1 open, load standard connected to port 2"));
    QCOMPARE(info.points, 11u);
    QCOMPARE(info.fmin, 1e6);
    QCOMPARE(info.fmax, 3e9);
    QVERIFY(info.timestamp >= before);
    QCOMPARE(cal.getMeasurementInfo(Measurement::Through).prerequisites,
             QString("Port 1 connected to port 2 via through standard"));
    QCOMPARE(cal.getMeasurementInfo(Measurement::Isolation).prerequisites,
             QString("Both ports terminated into 50 ohm"));

    // Clearing must take the timestamp away together with the points; otherwise an empty standard
    // would still look measured.
    cal.clearMeasurement(Measurement::Port2Load);
    QCOMPARE(cal.getMeasurementInfo(Measurement::Port2Load).points, 0u);
    QVERIFY(!cal.getMeasurementInfo(Measurement::Port2Load).timestamp.isValid());
}

// The first three columns are the lengths of the sweeps, and shortShiftHz moves one point of the
// short. A calculation is possible only if the three standards share their frequencies exactly.
void TestCalibration::checksConsistency_data()
{
    QTest::addColumn<int>("openPoints");
    QTest::addColumn<int>("shortPoints");
    QTest::addColumn<int>("loadPoints");
    QTest::addColumn<int>("shortShiftHz");
    QTest::addColumn<bool>("possible");
    QTest::newRow("identical sweeps") << 101 << 101 << 101 << 0 << true;
    // Building tolerates no difference at all, whereas ratesSweeps() accepts a sweep that lies 99
    // Hz beside the calibration points.
    QTest::newRow("one point 1 Hz away") << 101 << 101 << 101 << 1 << false;
    QTest::newRow("one sweep shorter") << 101 << 100 << 101 << 0 << false;
    // Here the open is the short one. It is the sweep the others are compared with, so a
    // comparison that stopped at its end would miss the extra point of the others.
    QTest::newRow("reference sweep shorter") << 100 << 101 << 101 << 0 << false;
    QTest::newRow("one standard empty") << 101 << 101 << 0 << 0 << false;
    QTest::newRow("single points") << 1 << 1 << 1 << 0 << true;
}

// Stores the three port 1 standards as the row describes them and expects calculationPossible()
// and constructErrorTerms() to agree.
void TestCalibration::checksConsistency()
{
    QFETCH(int, openPoints);
    QFETCH(int, shortPoints);
    QFETCH(int, loadPoints);
    QFETCH(int, shortShiftHz);
    QFETCH(bool, possible);
    Calibration cal;
    // Cuts the common sweep to the wanted length and moves its middle point. The full sweep steps
    // by 10 MHz, so index 50 is 1.5 GHz, and a shift of 1 makes it 1 500 000 001 Hz.
    const auto store = [&cal](Measurement m, int points, int shiftAt50) {
        auto frequencies = sweep(1000000000, 2000000000, 101);
        frequencies.resize(points);
        // Index 50 exists only in sweeps of more than 50 points; the rows with 0 or 1 point would
        // write past the end of the vector.
        if (points > 50) {
            frequencies[50] += shiftAt50;
        }
        measureStandards(cal, standardsOf(Calkit()), port1ErrorTerms, frequencies, {m});
    };
    store(Measurement::Port1Open, openPoints, 0);
    store(Measurement::Port1Short, shortPoints, shortShiftHz);
    store(Measurement::Port1Load, loadPoints, 0);
    QCOMPARE(cal.calculationPossible(Type::Port1SOL), possible);
    QCOMPARE(cal.constructErrorTerms(Type::Port1SOL), possible);
    // A refused build must not leave a type behind.
    QCOMPARE(cal.getType(), possible ? Type::Port1SOL : Type::None);
    // No port 2 standard was stored, so the port 1 data alone must not make Port2SOL possible.
    QVERIFY(!cal.calculationPossible(Type::Port2SOL));
}

// With everything but the through measured, each port can be calibrated by itself, but the full
// calibration is refused. The isolation sweep is present and does not make up for the through.
void TestCalibration::fullSOLTNeedsThrough()
{
    Calibration cal;
    auto standards = allStandards();
    // Needs the through to be in the list: erasing the end iterator that a failed find returns is
    // undefined.
    standards.erase(std::find(standards.begin(), standards.end(), Measurement::Through));
    measureStandards(cal, standardsOf(Calkit()), fullErrorTerms, sweep(1000000, 6000000000, 21),
                     standards);
    QVERIFY(cal.calculationPossible(Type::Port1SOL));
    QVERIFY(cal.calculationPossible(Type::Port2SOL));
    QVERIFY(!cal.calculationPossible(Type::FullSOLT));
    QVERIFY(!cal.constructErrorTerms(Type::FullSOLT));
    QCOMPARE(cal.getType(), Type::None);
}

// The standards in "remeasured" are taken again on a second sweep and the one in "missing" is
// cleared. "named" is what measurementsOnOtherSweep() must then return, in that order.
void TestCalibration::namesStandardsOnOtherSweep_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<QStringList>("remeasured");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("all on one sweep")
        << Type::FullSOLT << QStringList() << QString() << QStringList();
    QTest::newRow("one standard on another sweep")
        << Type::FullSOLT << QStringList{"Port 2 Load"} << QString() << QStringList{"Port 2 Load"};
    // The open is what the others are compared with when the terms are built.
    QTest::newRow("the port 1 open on another sweep")
        << Type::Port1SOL << QStringList{"Port 1 Open"} << QString() << QStringList{"Port 1 Open"};
    // The input names the through first and the result names it last, so the order comes from the
    // standards' own sequence.
    QTest::newRow("two standards, in row order")
        << Type::FullSOLT << QStringList{"Through", "Port 1 Short"} << QString()
        << QStringList{"Port 1 Short", "Through"};
    QTest::newRow("isolation is not needed")
        << Type::FullSOLT << QStringList{"Isolation"} << QString() << QStringList();
    // As soon as a needed standard is missing, nothing is named, although the port 2 load does lie
    // on another sweep.
    QTest::newRow("a standard missing as well")
        << Type::FullSOLT << QStringList{"Port 2 Load"} << "Port 1 Short" << QStringList();
    QTest::newRow("None needs nothing")
        << Type::None << QStringList{"Port 2 Load"} << QString() << QStringList();
}

void TestCalibration::namesStandardsOnOtherSweep()
{
    QFETCH(Type, type);
    QFETCH(QStringList, remeasured);
    QFETCH(QString, missing);
    QFETCH(QStringList, named);
    // Translates names into standards in the order of allStandards(). A name that matches nothing,
    // such as the null string of rows without a missing standard, yields an empty list, so the
    // loop below clears nothing.
    const auto standardsNamed = [](const QStringList &names) {
        std::vector<Measurement> standards;
        for (auto m : allStandards()) {
            if (names.contains(Calibration::MeasurementToString(m))) {
                standards.push_back(m);
            }
        }
        return standards;
    };
    Calibration cal;
    measureStandards(cal, standardsOf(Calkit()), fullErrorTerms, sweep(1000000, 6000000000, 21),
                     allStandards());
    // Both sweeps have 21 points and start at 1 MHz, but one steps by 299.95 MHz and this one by
    // 149.95 MHz. Comparing lengths or first points would not tell them apart.
    measureStandards(cal, standardsOf(Calkit()), fullErrorTerms, sweep(1000000, 3000000000, 21),
                     standardsNamed(remeasured));
    for (auto m : standardsNamed({missing})) {
        cal.clearMeasurement(m);
    }
    QStringList listed;
    for (auto m : cal.measurementsOnOtherSweep(type)) {
        listed << Calibration::MeasurementToString(m);
    }
    QCOMPARE(listed, named);
}

// Uses made-up readings instead of an error model, since it is about the terms that Port1SOL
// cannot measure and has to fill with neutral values, and about how long built terms stay in
// force.
void TestCalibration::buildsPort1SOLWithNeutralPort2Terms()
{
    Calibration cal;
    const auto frequencies = sweep(1000000000, 2000000000, 101);
    for (auto m : port1Standards) {
        for (size_t i = 0; i < frequencies.size(); i++) {
            auto d = datapoint({polar(0.5, 10.0 * i), 0.0, 0.0, 0.0}, frequencies[i], i);
            // Shifts each standard by a tenth of its enum value, so that the three read
            // differently at each frequency. Equal readings would leave the equations for the port
            // 1 terms without a unique solution.
            d.real_S11 += static_cast<float>(m) * 0.1f;
            cal.addMeasurement(m, d);
        }
    }
    QVERIFY(cal.calculationPossible(Type::Port1SOL));
    QVERIFY(!cal.calculationPossible(Type::FullSOLT));
    QVERIFY(cal.constructErrorTerms(Type::Port1SOL));
    QCOMPARE(cal.getType(), Type::Port1SOL);

    const auto points = errorTerms(cal);
    QCOMPARE(points.size(), size_t(101));
    for (size_t i = 0; i < points.size(); i++) {
        const auto &p = points[i];
        QCOMPARE(p.frequency, static_cast<double>(frequencies[i]));
        // Tracking terms of one and leakage, match and directivity terms of zero make the
        // correction leave the port 2 values as they are, which port1SOLPassesPort2Unchanged()
        // checks from outside.
        QCOMPARE(p.fe10e32, Complex(1.0));
        QCOMPARE(p.re23e32, Complex(1.0));
        QCOMPARE(p.re23e01, Complex(1.0));
        for (auto zero : {p.fe22, p.fe30, p.re33, p.re11, p.re22, p.re03}) {
            QCOMPARE(zero, Complex(0.0));
        }
    }

    // Clearing a standard later leaves the terms in force until the next build.
    cal.clearMeasurement(Measurement::Port1Load);
    QCOMPARE(cal.getType(), Type::Port1SOL);
    QCOMPARE(errorTerms(cal).size(), size_t(101));
    // A build that is refused for lack of the load also leaves the earlier terms and type
    // untouched.
    QVERIFY(!cal.constructErrorTerms(Type::Port1SOL));
    QCOMPARE(cal.getType(), Type::Port1SOL);
}

// Three kits times four kinds of calibration give twelve rows.
void TestCalibration::correctsExactly_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<KitKind>("kit");
    QTest::addColumn<bool>("isolation");
    for (auto kit : {KitKind::Ideal, KitKind::NonIdeal, KitKind::Measured}) {
        const char *kitName = kit == KitKind::Ideal      ? "ideal kit"
                              : kit == KitKind::NonIdeal ? "non-ideal kit"
                                                         : "measured kit";
        // The isolation column is false for the one-port types because their list of standards
        // holds no isolation, so there is nothing to remove later.
        QTest::addRow("Port1SOL, %s", kitName) << Type::Port1SOL << kit << false;
        QTest::addRow("Port2SOL, %s", kitName) << Type::Port2SOL << kit << false;
        QTest::addRow("FullSOLT, %s", kitName) << Type::FullSOLT << kit << true;
        QTest::addRow("FullSOLT without isolation, %s", kitName) << Type::FullSOLT << kit << false;
    }
}

// The full round trip. Standards are measured through a known error model, the recovered terms
// must equal that model, and a device measured through the same model must come out of the
// correction as itself.
void TestCalibration::correctsExactly()
{
    QFETCH(Type, type);
    QFETCH(KitKind, kit);
    QFETCH(bool, isolation);
    const auto frequencies = sweep(1000000, 6000000000, 101);
    // Declared before the calibration and so destroyed after it, which keeps the kit's folder in
    // place for as long as the calibration exists.
    QTemporaryDir folder;
    Calibration cal;
    Standards truth;
    // The truth is what the simulated analyzer is connected to, the kit is what the calibration
    // believes it was. The two must describe the same standards, or the terms could not come out
    // exactly.
    switch (kit) {
    case KitKind::Ideal:
        truth = standardsOf(Calkit());
        break;
    case KitKind::NonIdeal:
        cal.setCalibrationKit(nonIdealKit());
        truth = standardsOf(nonIdealKit());
        break;
    case KitKind::Measured:
        // The kit is given the frequencies of the sweep, so its data reaches over the whole span
        // that is calibrated.
        cal.setCalibrationKit(measuredKit(folder.path(), frequencies));
        truth = measuredStandards;
        break;
    }
    // The model may contain only errors that the chosen type can find. A one-port calibration
    // fills in neutral terms for the rest, so generating its data with fullErrorTerms would make
    // the comparison fail.
    ErrorTerms generating = type == Type::Port1SOL   ? ErrorTerms(port1ErrorTerms)
                            : type == Type::Port2SOL ? ErrorTerms(port2ErrorTerms)
                            : isolation              ? ErrorTerms(fullErrorTerms)
                                                     : ErrorTerms(withoutIsolation);
    auto standards = Calibration::Measurements(type);
    // Leaving out the isolation must still allow a FullSOLT build; the expected leakage terms are
    // then the zeros of withoutIsolation().
    if (!isolation) {
        standards.erase(std::remove(standards.begin(), standards.end(), Measurement::Isolation),
                        standards.end());
    }
    measureStandards(cal, truth, generating, frequencies, standards);
    QVERIFY(cal.constructErrorTerms(type));
    QCOMPARE(cal.getType(), type);

    const auto recovered = errorTerms(cal);
    QCOMPARE(recovered.size(), frequencies.size());
    for (size_t i = 0; i < frequencies.size(); i++) {
        const double f = static_cast<double>(frequencies[i]);
        compareTerms(recovered[i], generating(f));
        // Distorts the device with the same terms as the standards at this frequency, so a right
        // correction undoes it completely.
        auto d = datapoint(measure(generating(f), device(f)), frequencies[i], i);
        cal.correctMeasurement(d);
        // Correcting works in place and may change the S-parameters, but not the frequency or the
        // point number.
        QCOMPARE(d.frequency, frequencies[i]);
        QCOMPARE(d.pointNum, uint16_t(i));
        compareCorrected(d, device(f));
        // The comparing helpers return only from themselves. Without this check one wrong term
        // could be reported again for each of the 101 points.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

// "used" tells whether the isolation sweep has to show up in the terms.
void TestCalibration::usesIsolationOnlyWhenConsistent_data()
{
    QTest::addColumn<int>("isolationPoints");
    QTest::addColumn<bool>("used");
    QTest::newRow("same frequencies") << 31 << true;
    QTest::newRow("no isolation sweep") << 0 << false;
    // The 30 points equal the first 30 of the other sweeps, so the length alone must be enough to
    // ignore the sweep.
    QTest::newRow("isolation sweep of another length") << 30 << false;
}

void TestCalibration::usesIsolationOnlyWhenConsistent()
{
    QFETCH(int, isolationPoints);
    QFETCH(bool, used);
    Calibration cal;
    const auto frequencies = sweep(1000000, 6000000000, 31);
    auto standards = allStandards();
    // Relies on allStandards() ending with the isolation. With another order a needed standard
    // would be dropped and the build below refused.
    standards.pop_back();
    measureStandards(cal, standardsOf(Calkit()), fullErrorTerms, frequencies, standards);
    auto isolationFrequencies = frequencies;
    // A length of 0 leaves an empty frequency list, which stands for no isolation sweep.
    isolationFrequencies.resize(isolationPoints);
    measureStandards(cal, standardsOf(Calkit()), fullErrorTerms, isolationFrequencies,
                     {Measurement::Isolation});
    // An isolation sweep that does not fit is no reason to refuse the calibration; it is merely
    // left out, as the zeros below show.
    QVERIFY(cal.constructErrorTerms(Type::FullSOLT));
    const auto recovered = errorTerms(cal);
    for (size_t i = 0; i < frequencies.size(); i++) {
        const auto expected = fullErrorTerms(static_cast<double>(frequencies[i]));
        if (used) {
            QVERIFY(relativeError(recovered[i].fe30, expected.fe30) < 1e-6);
            QVERIFY(relativeError(recovered[i].re03, expected.re03) < 1e-6);
        } else {
            QCOMPARE(recovered[i].fe30, Complex(0.0));
            QCOMPARE(recovered[i].re03, Complex(0.0));
        }
    }
}

// "frequency" is where the point is measured and "termsAt" is where its error terms are taken
// from. Outside the calibrated 1 to 3 GHz the two differ, because the terms of the nearest end are
// used unchanged there.
void TestCalibration::interpolatesTermsOverFrequency_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("termsAt");
    QTest::newRow("below the first point") << 0.5e9 << 1e9;
    QTest::newRow("above the last point") << 3.5e9 << 3e9;
    QTest::newRow("on a point") << 2e9 << 2e9;
    // A quarter of the way from 1 to 2 GHz, so the terms are 0.75 times those of the first point
    // plus 0.25 times those of the second. An even mix or the nearest point would not match.
    QTest::newRow("a quarter between points") << 1.25e9 << 1.25e9;
    QTest::newRow("between the last points") << 2.9e9 << 2.9e9;
}

// The terms change linearly with frequency, so linear interpolation between the calibration
// points gives the terms that generated the point.
void TestCalibration::interpolatesTermsOverFrequency()
{
    QFETCH(double, frequency);
    QFETCH(double, termsAt);
    Calibration cal;
    measureStandards(cal, standardsOf(Calkit()), linearErrorTerms,
                     {1000000000, 2000000000, 3000000000}, allStandards());
    QVERIFY(cal.constructErrorTerms(Type::FullSOLT));
    // The device is taken at the real frequency, the errors at termsAt. In the 3.5 GHz row the raw
    // point carries the errors of 3 GHz, so a correction that went on along the line beyond 3 GHz
    // would miss.
    auto d = datapoint(measure(linearErrorTerms(termsAt), device(frequency)),
                       static_cast<uint64_t>(frequency), 7);
    cal.correctMeasurement(d);
    compareCorrected(d, device(frequency));
}

void TestCalibration::port1SOLPassesPort2Unchanged()
{
    Calibration cal;
    measureStandards(cal, standardsOf(Calkit()), port1ErrorTerms, sweep(1000000, 6000000000, 11),
                     port1Standards);
    QVERIFY(cal.constructErrorTerms(Type::Port1SOL));
    auto d = datapoint({polar(0.4, 30), polar(0.3, -45), polar(0.6, 60), polar(0.7, 120)},
                       3000000000, 5);
    // A copy is needed because correctMeasurement() overwrites the point it is given.
    const auto raw = d;
    cal.correctMeasurement(d);
    QCOMPARE(d.real_S12, raw.real_S12);
    QCOMPARE(d.imag_S12, raw.imag_S12);
    QCOMPARE(d.real_S22, raw.real_S22);
    QCOMPARE(d.imag_S22, raw.imag_S22);
    // Shows that a correction really took place; without this line the test would also pass if
    // nothing were corrected at all.
    QVERIFY(d.real_S11 != raw.real_S11);
}

// Covers both ways of having no type: a calibration that was never built, and one whose terms were
// reset.
void TestCalibration::leavesPointsAloneWithoutType()
{
    Calibration cal;
    auto d = datapoint({polar(0.4, 30), polar(0.3, -45), polar(0.6, 60), polar(0.7, 120)},
                       3000000000, 5);
    const auto raw = d;
    cal.correctMeasurement(d);
    // Comparing the bytes of the whole struct catches a change in any field, not just in the
    // S-parameters.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&d), sizeof d),
             QByteArray(reinterpret_cast<const char *>(&raw), sizeof raw));

    calibratePort1(cal, sweep(1000000, 6000000000, 11));
    cal.resetErrorTerms();
    QCOMPARE(cal.getType(), Type::None);
    cal.correctMeasurement(d);
    QCOMPARE(d.real_S11, raw.real_S11);
    QCOMPARE(d.imag_S22, raw.imag_S22);
    // Settings with all fields zero are enough here, as without a calibration the answer does not
    // depend on the sweep.
    QCOMPARE(cal.getInterpolation({}), Interpolation::NoCalibration);
}

// Most rows use a calibration of 101 points from 1 to 2 GHz, which is a point each 10 MHz. The
// rating depends on how the points of the asked sweep lie relative to these.
void TestCalibration::ratesSweeps_data()
{
    QTest::addColumn<quint64>("calStart");
    QTest::addColumn<quint64>("calStop");
    QTest::addColumn<int>("calPoints");
    QTest::addColumn<quint64>("start");
    QTest::addColumn<quint64>("stop");
    QTest::addColumn<int>("points");
    QTest::addColumn<Interpolation>("rating");
    const quint64 G = 1000000000;
    QTest::newRow("same sweep") << G << 2 * G << 101 << G << 2 * G << 101
                                << Interpolation::Unchanged;
    // 201 points step by 5 MHz, so every second one falls midway between two calibration points.
    QTest::newRow("twice the points")
        << G << 2 * G << 101 << G << 2 * G << 201 << Interpolation::Interpolate;
    // Nine points from 1.1 to 1.9 GHz step by 100 MHz and all hit calibration points. The rating
    // is Exact and not Unchanged, because the sweep is not the calibrated one.
    QTest::newRow("inside, on points")
        << G << 2 * G << 101 << G + G / 10 << 2 * G - G / 10 << 9 << Interpolation::Exact;
    QTest::newRow("starting below")
        << G << 2 * G << 101 << G - G / 10 << 2 * G << 101 << Interpolation::Extrapolate;
    // A single hertz beyond the last point already counts as extrapolation; the tolerance of the
    // 99 Hz row does not apply at the ends of the span.
    QTest::newRow("ending above") << G << 2 * G << 101 << G << 2 * G + 1 << 101
                                  << Interpolation::Extrapolate;
    QTest::newRow("no calibration")
        << G << 2 * G << 0 << G << 2 * G << 101 << Interpolation::NoCalibration;
    // 1.5 GHz is calibration point 50. A span of zero must work although the sweep still has 101
    // points.
    QTest::newRow("start and stop on one point")
        << G << 2 * G << 101 << G + G / 2 << G + G / 2 << 101 << Interpolation::Exact;
    // 1.005 GHz lies halfway between the first two calibration points.
    QTest::newRow("start and stop between points")
        << G << 2 * G << 101 << G + 5000000 << G + 5000000 << 101 << Interpolation::Interpolate;
    QTest::newRow("one point sweep")
        << G << 2 * G << 101 << G << 2 * G << 1 << Interpolation::Unchanged;
    QTest::newRow("2 points, 1 MHz to 6 GHz") << quint64(1000000) << 6 * G << 2 << quint64(1000000)
                                              << 6 * G << 2 << Interpolation::Unchanged;
    // 99 points from 1.01 GHz + 99 Hz to 1.99 GHz + 99 Hz step by 10 MHz, so each lies 99 Hz above
    // a calibration point. Together with the next row this fixes the limit: 99 Hz still counts as
    // on the point, 100 Hz does not.
    QTest::newRow("99 Hz away") << G << 2 * G << 101 << G + G / 100 + 99 << 2 * G - G / 100 + 99
                                << 99 << Interpolation::Exact;
    QTest::newRow("100 Hz away") << G << 2 * G << 101 << G + G / 100 + 100 << 2 * G - G / 100 + 100
                                 << 99 << Interpolation::Interpolate;
    // The stop is 2^64 - 1, so adding to it or multiplying the span by a point index would wrap
    // around in 64 bits.
    QTest::newRow("the whole 64-bit range") << quint64(1) << ~quint64(0) << 2 << quint64(1)
                                            << ~quint64(0) << 2 << Interpolation::Unchanged;
}

// Builds a Port1SOL calibration on the first sweep and asks for the rating of the second.
void TestCalibration::ratesSweeps()
{
    QFETCH(quint64, calStart);
    QFETCH(quint64, calStop);
    QFETCH(int, calPoints);
    QFETCH(quint64, start);
    QFETCH(quint64, stop);
    QFETCH(int, points);
    QFETCH(Interpolation, rating);
    Calibration cal;
    // A row with zero points skips the build and so tests an object without any calibration.
    if (calPoints > 0) {
        // Terms held at their 6 GHz values beyond it, so that a sweep to 2^64 Hz still gives a
        // calibration that can be computed.
        const auto terms = [](double f) { return port1ErrorTerms(std::min(f, 6e9)); };
        measureStandards(cal, standardsOf(Calkit()), terms, sweep(calStart, calStop, calPoints),
                         port1Standards);
        QVERIFY(cal.constructErrorTerms(Type::Port1SOL));
    }
    // Value initialization sets the fields not assigned below to zero; the rows vary just start,
    // stop and number of points.
    Protocol::SweepSettings settings{};
    settings.f_start = start;
    settings.f_stop = stop;
    settings.points = static_cast<uint16_t>(points);
    QCOMPARE(cal.getInterpolation(settings), rating);
}

// "first" and "last" are indices into the points of the calibration, and the sweep asked for runs
// between them.
void TestCalibration::ratesSweepsOnTheInstrumentsPoints_data()
{
    QTest::addColumn<quint64>("calStart");
    QTest::addColumn<quint64>("calStop");
    QTest::addColumn<int>("calPoints");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<Interpolation>("rating");
    const quint64 MHz = 1000000;
    // Steps of a fractional hertz: 1 333 111.1 Hz and 166 638.9 Hz.
    QTest::newRow("4501 points over the full span")
        << MHz << 6000 * MHz << 4501 << 0 << 4500 << Interpolation::Unchanged;
    QTest::newRow("4501 points over a zoomed span")
        << quint64(2625562500) << quint64(3375437500) << 4501 << 0 << 4500
        << Interpolation::Unchanged;
    // 2701 points from 1 200 800 000 Hz to 4 800 200 000 Hz. They coincide with calibration
    // points, but the span is a smaller one, hence Exact.
    QTest::newRow("inner points of 4501 over the full span")
        << MHz << 6000 * MHz << 4501 << 900 << 3600 << Interpolation::Exact;
}

// A calibration measured on the instrument's points, and a sweep from its point `first` to its
// point `last` on every point between.
void TestCalibration::ratesSweepsOnTheInstrumentsPoints()
{
    QFETCH(quint64, calStart);
    QFETCH(quint64, calStop);
    QFETCH(int, calPoints);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(Interpolation, rating);
    // Takes the frequencies from the simulated instrument's own function instead of sweep(), so
    // that the rounding of the fractional steps to whole hertz is the one a measurement would
    // have.
    const auto pointFrequency = [&](int i) {
        return VirtualInstrument::Acquisition::pointFrequency(calStart, calStop, calPoints, i);
    };
    std::vector<uint64_t> frequencies;
    for (int i = 0; i < calPoints; ++i) {
        frequencies.push_back(pointFrequency(i));
    }
    Calibration cal;
    measureStandards(cal, standardsOf(Calkit()), port1ErrorTerms, frequencies, port1Standards);
    QVERIFY(cal.constructErrorTerms(Type::Port1SOL));
    Protocol::SweepSettings settings{};
    settings.f_start = pointFrequency(first);
    settings.f_stop = pointFrequency(last);
    // Both ends count, hence the added one: points 900 to 3600 make 2701.
    settings.points = static_cast<uint16_t>(last - first + 1);
    QCOMPARE(cal.getInterpolation(settings), rating);
}

// Without terms the export still returns its twelve traces, with name, colour and kind set but
// without points.
void TestCalibration::exportsEmptyTracesWithoutTerms()
{
    Calibration cal;
    const QStringList names = {"e00", "F_e11", "e10e01", "e10e32", "F_e22", "e30",
                               "e33", "R_e11", "e23e32", "e23e01", "R_e22", "e03"};
    // Matches the names above by index. The directivity and match terms count as reflections, the
    // tracking and isolation terms do not.
    const QList<bool> reflection = {true, true, false, false, true, false,
                                    true, true, false, false, true, false};
    const auto traces = cal.getErrorTermTraces();
    QCOMPARE(int(traces.size()), names.size());
    for (size_t i = 0; i < traces.size(); i++) {
        // Takes ownership of the raw pointer, so the trace is deleted at the end of each pass.
        std::unique_ptr<Trace> trace(traces[i]);
        QCOMPARE(trace->name(), names[i]);
        QCOMPARE(trace->color(), QColor(Qt::red));
        QCOMPARE(trace->size(), 0u);
        QVERIFY(trace->isCalibration());
        QVERIFY(!trace->isLive());
        QCOMPARE(trace->isReflection(), reflection[i]);
    }
}

// A kit that does not cover the measured span must be refused with a message box and a false
// result, and the terms built before must survive.
void TestCalibration::keepsTermsWhenKitSpanTooNarrow()
{
    QTemporaryDir folder;
    const quint64 G = 1000000000;
    Calibration cal;
    cal.setCalibrationKit(measuredKit(folder.path(), sweep(G, 3 * G, 21)));
    measureStandards(cal, measuredStandards, fullErrorTerms, sweep(G, 3 * G, 21), allStandards());
    QVERIFY(cal.constructErrorTerms(Type::FullSOLT));
    const auto before = errorTerms(cal);

    // Starts at 500 MHz while the kit's data begins at 1 GHz. With 26 points the step stays at 100
    // MHz, so the lower start is the only difference.
    measureStandards(cal, measuredStandards, fullErrorTerms, sweep(G / 2, 3 * G, 26),
                     allStandards());
    // Asks for another type than the one in force, so that a type changed too early would show in
    // the check further down.
    QVERIFY(!cal.constructErrorTerms(Type::Port1SOL));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Unable to perform calibration"));
    QCOMPARE(watcher.records()[0].text,
             QString("The calibration kit does not support the complete span. Please choose a "
                     "different calibration kit or a narrower span."));
    // Without this, cleanup() would find the expected box and fail the test.
    watcher.clear();
    QCOMPARE(cal.getType(), Type::FullSOLT);
    const auto after = errorTerms(cal);
    QCOMPARE(after.size(), before.size());
    compareTerms(after.back(), before.back());
}

// Terms in force stay complete when the kit cannot read its measurement files.
void TestCalibration::keepsTermsWhenKitFails()
{
    Calibration cal;
    const auto frequencies = sweep(1000000, 6000000000, 11);
    calibratePort1(cal, frequencies);
    // Measures for a full calibration on the same frequencies, so that nothing but the kit can
    // stop the build.
    measureStandards(cal, standardsOf(Calkit()), fullErrorTerms, frequencies, allStandards());
    // A file without points passes the span check and fails only when the terms are built.
    QTemporaryDir folder;
    const QString empty = folder.filePath("empty_short.s1p");
    // Just the option line of a Touchstone file, with no data line after it.
    writeText(empty, "# HZ S RI R 50\n");
    Calkit broken;
    broken.short_measurements = true;
    broken.short_file = empty.toStdString();
    cal.setCalibrationKit(broken);
    try {
        cal.constructErrorTerms(Type::FullSOLT);
        // QFAIL records the failure and returns; it does not throw, so the handler below cannot
        // swallow it.
        QFAIL("no error from the kit");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString(e.what()), QString("Trying to interpolate empty touchstone data"));
    }
    QCOMPARE(cal.getType(), Type::Port1SOL);
    const auto terms = errorTerms(cal);
    QCOMPARE(terms.size(), frequencies.size());
    // A Port1SOL calibration has exactly one here. A build that wrote its new terms in place
    // before the kit threw would have left the full model's value.
    QCOMPARE(terms[3].fe10e32, Complex(1.0));
    compareTerms(terms[3], port1ErrorTerms(static_cast<double>(frequencies[3])));
}

// Each row chooses what the kit claims about the through and what was really connected. The build
// has to name the direction without transmission, or succeed when both directions transmit.
void TestCalibration::refusesTermsThatDivideByZero_data()
{
    // The through standard as the kit describes it, and what was really connected to measure
    // it: their transmission relative to measuredStandards.
    QTest::addColumn<double>("kitTransmission");
    QTest::addColumn<double>("forwardTransmission");
    QTest::addColumn<double>("reverseTransmission");
    QTest::addColumn<bool>("isolation");
    // Empty: the calibration builds and corrects exactly.
    QTest::addColumn<QString>("failure");
    const QString zero = "The error terms of this calibration make the correction divide by zero "
                         "(first at 1000000 Hz). ";
    // Also expected when both directions are zero, so the forward direction is reported first.
    const QString forward =
        zero + "The forward transmission tracking is zero: no transmission from port 1 to port 2 "
               "was measured with the through standard, apart from the isolation; check that the "
               "through is connected and measure it again.";
    const QString reverse =
        zero + "The reverse transmission tracking is zero: no transmission from port 2 to port 1 "
               "was measured with the through standard, apart from the isolation; check that the "
               "through is connected and measure it again.";
    QTest::newRow("through transmitting nothing") << 1.0 << 0.0 << 0.0 << false << forward;
    // The raw transmission is not zero in this row, since the leakage is still measured. It
    // becomes zero once the isolation is subtracted, so a test of the raw reading would not notice
    // it.
    QTest::newRow("through transmitting only the isolation")
        << 1.0 << 0.0 << 0.0 << true << forward;
    QTest::newRow("through transmitting forward only") << 1.0 << 1.0 << 0.0 << true << reverse;
    // A factor of 1e-3 in voltage is 60 dB. Kit and connected part agree, so a weak through is
    // accepted as long as it transmits something.
    QTest::newRow("60 dB attenuator as through") << 1e-3 << 1e-3 << 1e-3 << true << QString();
}

// Measures the through separately from the other standards, because only there may the connected
// part differ from the kit's description.
void TestCalibration::refusesTermsThatDivideByZero()
{
    QFETCH(double, kitTransmission);
    QFETCH(double, forwardTransmission);
    QFETCH(double, reverseTransmission);
    QFETCH(bool, isolation);
    QFETCH(QString, failure);
    // Scales just the two transmissions and keeps the reflections of the through, so that the rows
    // differ in nothing else.
    const auto scaledThrough = [](double f, double forward, double reverse) {
        auto r = measuredStandards(f);
        r.ThroughS21 *= forward;
        r.ThroughS12 *= reverse;
        return r;
    };
    const Standards kitStandards = [&](double f) {
        return scaledThrough(f, kitTransmission, kitTransmission);
    };
    const auto frequencies = sweep(1000000, 6000000000, 21);
    QTemporaryDir folder;
    Calibration cal;
    cal.setCalibrationKit(measuredKit(folder.path(), frequencies, kitStandards));
    const ErrorTerms generating =
        isolation ? ErrorTerms(fullErrorTerms) : ErrorTerms(withoutIsolation);
    // Everything except the through, and without the isolation too if the row asks for that.
    auto reflections = allStandards();
    reflections.erase(std::remove(reflections.begin(), reflections.end(), Measurement::Through),
                      reflections.end());
    if (!isolation) {
        reflections.erase(
            std::remove(reflections.begin(), reflections.end(), Measurement::Isolation),
            reflections.end());
    }
    measureStandards(cal, kitStandards, generating, frequencies, reflections);
    for (size_t i = 0; i < frequencies.size(); i++) {
        const double f = static_cast<double>(frequencies[i]);
        const auto connected = scaledThrough(f, forwardTransmission, reverseTransmission);
        // The order is S11, S12, S21, S22, so the reverse transmission comes before the forward
        // one.
        const TwoPort through = {connected.ThroughS11, connected.ThroughS12, connected.ThroughS21,
                                 connected.ThroughS22};
        auto d = datapoint(measure(generating(f), through), frequencies[i], uint16_t(i));
        cal.addMeasurement(Measurement::Through, d);
    }

    if (failure.isEmpty()) {
        QVERIFY(cal.constructErrorTerms(Type::FullSOLT));
        // With 60 dB between the ports, the float resolution of the measured through leaves the
        // load match terms a few percent off; the corrected device still comes out close.
        for (size_t i = 0; i < frequencies.size(); i++) {
            const double f = static_cast<double>(frequencies[i]);
            auto d = datapoint(measure(generating(f), device(f)), frequencies[i], uint16_t(i));
            cal.correctMeasurement(d);
            const auto corrected = values(d);
            const auto expected = device(f);
            QVERIFY(relativeError(corrected.S11, expected.S11) < 1e-2);
            QVERIFY(relativeError(corrected.S21, expected.S21) < 1e-2);
            QVERIFY(relativeError(corrected.S12, expected.S12) < 1e-2);
            QVERIFY(relativeError(corrected.S22, expected.S22) < 1e-2);
        }
        return;
    }
    // Terms that would divide by zero are reported by an exception, unlike missing standards or a
    // narrow kit, which make the build return false.
    try {
        cal.constructErrorTerms(Type::FullSOLT);
        QFAIL("the terms were accepted");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString(e.what()), failure);
    }
    // The refused terms must not have been put in force.
    QCOMPARE(cal.getType(), Type::None);
}

// The moc output is included after this line because a class with Q_OBJECT is defined in the
// source file itself and not in a header.
VNA_TEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
