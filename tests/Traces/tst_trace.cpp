/*
 * Checks the behaviour of Trace that a caller can observe: how points merge and stay sorted, how
 * lookups by frequency resolve, which signals come in which order, and how live and Touchstone
 * data replace one another. Each test builds its own traces, so no state passes from one test to
 * the next. Table-driven tests come in pairs: the slot ending in _data fills rows, and its partner
 * runs once per row. Helpers at the top record signals, list the held frequencies and build small
 * Touchstone sets whose values tell which parameter index was read.
 */
#include "testmain.h"

#include "Traces/trace.h"
#include "touchstone.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <stdexcept>

using Type = Trace::LivedataType;
using Parameter = Trace::LiveParameter;

// QFETCH, addColumn and QSignalSpy carry these types inside a QVariant, which needs the
// declarations. They must stand at global scope and before the first test that uses the types.
Q_DECLARE_METATYPE(Trace::LivedataType)
Q_DECLARE_METATYPE(Trace::LiveParameter)
Q_DECLARE_METATYPE(std::complex<double>)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

using Complex = std::complex<double>;

// Every signal of a trace in the order it came, so that tests can compare sequences.
class SignalLog : public QObject
{
public:
    // The log sees only what comes after its construction, so tests create it once their setup is
    // done. With this as the context object, the connections end when either the log or the trace
    // goes away. The deleted signal is not recorded here; the last test covers it.
    explicit SignalLog(Trace &t)
    {
        connect(&t, &Trace::cleared, this, [this]() { events << "cleared"; });
        connect(&t, &Trace::typeChanged, this, [this]() { events << "typeChanged"; });
        connect(&t, &Trace::dataAdded, this, [this]() { events << "dataAdded"; });
        connect(&t, &Trace::visibilityChanged, this, [this]() { events << "visibilityChanged"; });
        connect(&t, &Trace::dataChanged, this, [this]() { events << "dataChanged"; });
        connect(&t, &Trace::nameChanged, this, [this]() { events << "nameChanged"; });
        connect(&t, &Trace::colorChanged, this, [this]() { events << "colorChanged"; });
        connect(&t, &Trace::markerAdded, this, [this]() { events << "markerAdded"; });
        connect(&t, &Trace::markerRemoved, this, [this]() { events << "markerRemoved"; });
    }
    // Holds names without arguments. Tests that care about the arguments add a QSignalSpy beside
    // the log.
    QStringList events;
};

// Reads through sample() in index order, so the result shows the order in which the trace holds
// its points and not the order of arrival.
std::vector<double> frequencies(Trace &t)
{
    std::vector<double> result;
    for (unsigned int i = 0; i < t.size(); i++) {
        result.push_back(t.sample(i).frequency);
    }
    return result;
}

// Values rise by 0.1 with the parameter index, from 0.1 at 1 GHz and from 0.5 at 2 GHz. Parameter
// 2 therefore reads 0.3 and then 0.7, and a mixed-up index or point shows at once.
Touchstone twoPortSet()
{
    Touchstone set(2);
    set.AddDatapoint({1e9, {Complex(0.1, 0), Complex(0.2, 0), Complex(0.3, 0), Complex(0.4, 0)}});
    set.AddDatapoint({2e9, {Complex(0.5, 0), Complex(0.6, 0), Complex(0.7, 0), Complex(0.8, 0)}});
    return set;
}

// One point with nine values, one for each element of the 3 x 3 matrix. Index 4 holds 4 - 4j, so
// the value read names its index.
Touchstone threePortSet()
{
    Touchstone set(3);
    std::vector<Complex> values;
    for (int i = 0; i < 9; i++) {
        values.push_back(Complex(i, -i));
    }
    set.AddDatapoint({1e9, values});
    return set;
}

}

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// _data slot belongs to the slot of the same name without the suffix, so both must be renamed
// together.
class TestTrace : public QObject
{
    Q_OBJECT
private slots:
    void startsAsEmptyLiveTrace();
    void mergesPointsAtTheSameFrequency_data();
    void mergesPointsAtTheSameFrequency();
    void holdsPointsAscendingWhateverTheArrivalOrder_data();
    void holdsPointsAscendingWhateverTheArrivalOrder();
    void getDataTakesTheUpperNeighbourInsideTheSpan_data();
    void getDataTakesTheUpperNeighbourInsideTheSpan();
    void getDataOfAnEmptyTraceIsZero();
    void nearestPointIsTheNearestInFrequency_data();
    void nearestPointIsTheNearestInFrequency();
    void sampleBeyondTheEndThrows();
    void clearEmptiesAndAnnounces();
    void pausedTraceKeepsItsPointsOnClearButStillMerges();
    void isLiveOnlyWithoutFileCalibrationOrPause();
    void announcesChangesOfNameColourAndVisibility();
    void announcesEveryMarkerAdditionAndRemoval();
    void fromLivedataKeepsPointsAndSetsReflection_data();
    void fromLivedataKeepsPointsAndSetsReflection();
    void fillFromTouchstoneReplacesThePoints();
    void fillFromTouchstoneEmptiesAPausedTraceFirst();
    void fillFromTouchstoneMergesEqualFrequenciesByLiveType();
    void fillFromTouchstoneMarksDiagonalParametersAsReflection_data();
    void fillFromTouchstoneMarksDiagonalParametersAsReflection();
    void fillFromTouchstoneRejectsParameterOutOfRange();
    void fillsFromATouchstoneFile_data();
    void fillsFromATouchstoneFile();
    void announcesDeletionWhileStillComplete();
};

void TestTrace::startsAsEmptyLiveTrace()
{
    Trace t("S21", Qt::green, Parameter::S21);
    QCOMPARE(t.name(), QString("S21"));
    QCOMPARE(t.color(), QColor(Qt::green));
    QCOMPARE(t.liveParameter(), Parameter::S21);
    QCOMPARE(t.liveDataType(), Type::Overwrite);
    QCOMPARE(t.size(), 0u);
    QVERIFY(t.isVisible());
    // True although the parameter is S21: the constructor does not derive the flag from the
    // parameter. fromLivedata() and fillFromTouchstone() do, as later tests check.
    QVERIFY(t.isReflection());
    QVERIFY(t.isLive());
    QVERIFY(!t.isPaused());
    QVERIFY(!t.isTouchstone());
    QVERIFY(!t.isCalibration());
    // Zero is also a valid index, that of S11, so isTouchstone() and not this number tells whether
    // the points came from a file.
    QCOMPARE(t.getTouchstoneParameter(), 0u);
    QVERIFY(t.getTouchstoneFilename().isEmpty());
    QVERIFY(t.getMarkers().empty());
}

// The first point is 0.5 in each row; "second" arrives at the same frequency and "kept" is what
// the trace must hold afterwards.
void TestTrace::mergesPointsAtTheSameFrequency_data()
{
    QTest::addColumn<Trace::LivedataType>("type");
    QTest::addColumn<double>("second");
    QTest::addColumn<double>("kept");

    QTest::newRow("overwrite larger") << Type::Overwrite << 0.9 << 0.9;
    QTest::newRow("overwrite smaller") << Type::Overwrite << 0.1 << 0.1;
    QTest::newRow("max hold larger") << Type::MaxHold << 0.9 << 0.9;
    QTest::newRow("max hold smaller") << Type::MaxHold << 0.1 << 0.5;
    // -0.5 has the same magnitude as the held 0.5. The hold rules compare magnitudes and keep the
    // earlier point on a tie, so the sign must not flip, neither here nor in the matching min hold
    // row.
    QTest::newRow("max hold equal magnitude") << Type::MaxHold << -0.5 << 0.5;
    QTest::newRow("min hold smaller") << Type::MinHold << 0.1 << 0.1;
    QTest::newRow("min hold larger") << Type::MinHold << 0.9 << 0.5;
    QTest::newRow("min hold equal magnitude") << Type::MinHold << -0.5 << 0.5;
}

void TestTrace::mergesPointsAtTheSameFrequency()
{
    QFETCH(Trace::LivedataType, type);
    QFETCH(double, second);
    QFETCH(double, kept);

    Trace t("S11", Qt::yellow, Parameter::S11);
    // The constructor starts with Overwrite, so the rule under test has to be set before the first
    // point.
    t.fromLivedata(type, Parameter::S11);
    t.addData({1e9, 0.5});
    SignalLog log(t);
    QSignalSpy added(&t, &Trace::dataAdded);
    t.addData({1e9, second});

    QCOMPARE(t.size(), 1u);
    QCOMPARE(t.sample(0).S, Complex(kept));
    // A point that a hold rule rejects is still announced.
    QCOMPARE(log.events, QStringList({"dataAdded", "dataChanged"}));
    // The signal carries the point that was offered, not the one held. With max hold and 0.1 the
    // trace still holds 0.5, but listeners receive 0.1.
    QCOMPARE(added.at(0).at(0).value<Trace *>(), &t);
    QCOMPARE(added.at(0).at(1).value<Trace::Data>().S, Complex(second));
}

// Small plain numbers serve as frequencies, since only their order matters. "held" is the expected
// content, ascending and without duplicates.
void TestTrace::holdsPointsAscendingWhateverTheArrivalOrder_data()
{
    QTest::addColumn<QVector<double>>("arrival");
    QTest::addColumn<QVector<double>>("held");

    QTest::newRow("ascending") << QVector<double>{1, 2, 3, 4} << QVector<double>{1, 2, 3, 4};
    QTest::newRow("descending") << QVector<double>{4, 3, 2, 1} << QVector<double>{1, 2, 3, 4};
    QTest::newRow("shuffled") << QVector<double>{3, 1, 4, 2} << QVector<double>{1, 2, 3, 4};
    // Points that come round again must merge into the held ones: seven arrivals leave three
    // points.
    QTest::newRow("repeated sweeps")
        << QVector<double>{1, 2, 3, 1, 2, 3, 2} << QVector<double>{1, 2, 3};
    QTest::newRow("new points between old ones")
        << QVector<double>{10, 30, 20, 5, 40, 25} << QVector<double>{5, 10, 20, 25, 30, 40};
    // With 1, 3 and 5 held, the run from 2 to 6 alternates between inserting (2, 4, 6) and merging
    // (3, 5). Both paths must work from any position in the trace.
    QTest::newRow("ascending run through held points")
        << QVector<double>{1, 3, 5, 2, 3, 4, 5, 6} << QVector<double>{1, 2, 3, 4, 5, 6};
    QTest::newRow("one frequency twice in a row")
        << QVector<double>{1, 1, 2, 2, 0.5, 0.5} << QVector<double>{0.5, 1, 2};
}

void TestTrace::holdsPointsAscendingWhateverTheArrivalOrder()
{
    QFETCH(QVector<double>, arrival);
    QFETCH(QVector<double>, held);

    Trace t("S11", Qt::yellow, Parameter::S11);
    for (double f : arrival) {
        // The value is derived from the frequency, so the loop below notices if a point is sorted
        // without its value.
        t.addData({f, f / 100});
    }
    QCOMPARE(frequencies(t), std::vector<double>(held.begin(), held.end()));
    for (unsigned int i = 0; i < t.size(); i++) {
        QCOMPARE(t.sample(i).S, Complex(held[i] / 100));
    }
    QCOMPARE(t.minFreq(), held.front());
    QCOMPARE(t.maxFreq(), held.back());
}

// An exact hit returns its own point, a frequency in between returns the next higher point, and
// both ends belong to the span. Outside the span the result is zero and not the nearest end.
void TestTrace::getDataTakesTheUpperNeighbourInsideTheSpan_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<Complex>("value");

    QTest::newRow("first point") << 1e9 << Complex(0.1, 0.2);
    QTest::newRow("between") << 1.5e9 << Complex(0.3, 0.4);
    // 1 Hz above the first point already reads the second one, which rules out both rounding to
    // the nearest point and interpolation.
    QTest::newRow("just above first") << 1e9 + 1 << Complex(0.3, 0.4);
    QTest::newRow("last point") << 2e9 << Complex(0.3, 0.4);
    QTest::newRow("below span") << 0.5e9 << Complex(0);
    QTest::newRow("above span") << 2.5e9 << Complex(0);
}

void TestTrace::getDataTakesTheUpperNeighbourInsideTheSpan()
{
    QFETCH(double, frequency);
    QFETCH(Complex, value);

    Trace t("S11", Qt::yellow, Parameter::S11);
    // Added in descending order, so the lookup also depends on the trace having sorted its points.
    t.addData({2e9, Complex(0.3, 0.4)});
    t.addData({1e9, Complex(0.1, 0.2)});
    QCOMPARE(t.getData(frequency), value);
}

void TestTrace::getDataOfAnEmptyTraceIsZero()
{
    Trace t("S11", Qt::yellow, Parameter::S11);
    // An empty trace has no span, so every frequency counts as outside and reads zero. sample()
    // throws in the same situation.
    QCOMPARE(t.getData(1e9), Complex(0));
}

// Unlike getData(), this lookup measures the distance to both neighbours and clamps to the first
// or last index outside the span.
void TestTrace::nearestPointIsTheNearestInFrequency_data()
{
    QTest::addColumn<std::vector<double>>("points");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<unsigned int>("nearest");

    const std::vector<double> three{1e9, 2e9, 3e9};
    QTest::newRow("on a point") << three << 2e9 << 1u;
    QTest::newRow("nearer the lower") << three << 1.4e9 << 0u;
    QTest::newRow("nearer the upper") << three << 1.6e9 << 1u;
    QTest::newRow("just below a point") << three << 3e9 - 1 << 2u;
    // 2.5 GHz lies 0.5 GHz from both neighbours. The tie goes to the upper one, index 2, which is
    // also the point getData() reads at that frequency.
    QTest::newRow("halfway, the point read there") << three << 2.5e9 << 2u;
    QTest::newRow("below the first") << three << 0.2e9 << 0u;
    QTest::newRow("above the last") << three << 7e9 << 2u;
    QTest::newRow("one point, below") << std::vector<double>{2e9} << 1e9 << 0u;
    QTest::newRow("one point, above") << std::vector<double>{2e9} << 3e9 << 0u;
}

void TestTrace::nearestPointIsTheNearestInFrequency()
{
    QFETCH(std::vector<double>, points);
    QFETCH(double, frequency);
    QFETCH(unsigned int, nearest);

    Trace t("S11", Qt::yellow, Parameter::S11);
    for (double f : points) {
        t.addData({f, 0.5});
    }
    QCOMPARE(t.nearestPoint(frequency), nearest);
}

void TestTrace::sampleBeyondTheEndThrows()
{
    Trace t("S11", Qt::yellow, Parameter::S11);
    // Index 0 is already out of range while the trace is empty, so a caller has to check size()
    // even for the first point.
    QVERIFY_EXCEPTION_THROWN(t.sample(0), std::out_of_range);
    t.addData({1e9, 1.0});
    QCOMPARE(t.sample(0).frequency, 1e9);
    QVERIFY_EXCEPTION_THROWN(t.sample(1), std::out_of_range);
}

void TestTrace::clearEmptiesAndAnnounces()
{
    Trace t("S11", Qt::yellow, Parameter::S11);
    t.addData({1e9, 1.0});
    SignalLog log(t);
    t.clear();
    QCOMPARE(t.size(), 0u);
    // cleared comes before dataChanged, and each is sent once.
    QCOMPARE(log.events, QStringList({"cleared", "dataChanged"}));
}

void TestTrace::pausedTraceKeepsItsPointsOnClearButStillMerges()
{
    Trace t("S11", Qt::yellow, Parameter::S11);
    t.addData({1e9, 1.0});
    t.pause();
    SignalLog log(t);
    // While paused, clear() keeps the points and stays silent, so listeners are not told of a
    // change that did not happen.
    t.clear();
    QCOMPARE(t.size(), 1u);
    QVERIFY(log.events.isEmpty());

    // Pausing holds back clear() but not addData(): the point at 2 GHz joins the one at 1 GHz.
    t.addData({2e9, 2.0});
    QCOMPARE(t.size(), 2u);
    t.resume();
    QVERIFY(!t.isPaused());
    t.clear();
    QCOMPARE(t.size(), 0u);
}

void TestTrace::isLiveOnlyWithoutFileCalibrationOrPause()
{
    Trace paused("a", Qt::red, Parameter::S11);
    paused.pause();
    QVERIFY(!paused.isLive());
    paused.resume();
    QVERIFY(paused.isLive());

    Trace calibration("b", Qt::red, Parameter::S11);
    calibration.setCalibration(true);
    QVERIFY(!calibration.isLive());

    Trace file("c", Qt::red, Parameter::S11);
    auto set = twoPortSet();
    file.fillFromTouchstone(set, 0, "/tmp/a.s2p");
    QVERIFY(!file.isLive());
    // Going back to live data ends the file state, so the same object can serve both purposes in
    // turn.
    file.fromLivedata(Type::Overwrite, Parameter::S21);
    QVERIFY(file.isLive());
}

void TestTrace::announcesChangesOfNameColourAndVisibility()
{
    Trace t("S11", Qt::yellow, Parameter::S11);
    SignalLog log(t);
    QSignalSpy colour(&t, &Trace::colorChanged);

    // Both setters get the value the trace already has and must send nothing.
    t.setColor(Qt::yellow);
    t.setVisible(true);
    QVERIFY(log.events.isEmpty());

    // setName() announces even an unchanged name, unlike the colour and visibility setters.
    t.setName("S11");
    QCOMPARE(log.events, QStringList({"nameChanged"}));

    t.setColor(Qt::blue);
    t.setVisible(false);
    // The second call finds the trace hidden already, so the log below holds a single
    // visibilityChanged.
    t.setVisible(false);
    QCOMPARE(log.events, QStringList({"nameChanged", "colorChanged", "visibilityChanged"}));
    QCOMPARE(t.color(), QColor(Qt::blue));
    QVERIFY(!t.isVisible());
    QCOMPARE(colour.at(0).at(0).value<Trace *>(), &t);
}

void TestTrace::announcesEveryMarkerAdditionAndRemoval()
{
    Trace t("S11", Qt::yellow, Parameter::S11);
    // A made-up address: the test relies on the trace only storing the pointer and passing it on.
    // Dereferencing it in addMarker() or removeMarker() would crash here.
    auto marker = reinterpret_cast<TraceMarker *>(0x1000);
    SignalLog log(t);
    t.addMarker(marker);
    t.addMarker(marker);
    QVERIFY(t.getMarkers() == std::set<TraceMarker *>({marker}));
    t.removeMarker(marker);
    t.removeMarker(marker);
    QVERIFY(t.getMarkers().empty());
    // The set holds the marker once, yet the repeated add and the repeated removal are announced
    // too. A listener must cope with duplicates.
    QCOMPARE(log.events,
             QStringList({"markerAdded", "markerAdded", "markerRemoved", "markerRemoved"}));
}

void TestTrace::fromLivedataKeepsPointsAndSetsReflection_data()
{
    QTest::addColumn<Trace::LiveParameter>("parameter");
    QTest::addColumn<bool>("reflection");

    QTest::newRow("S11") << Parameter::S11 << true;
    QTest::newRow("S12") << Parameter::S12 << false;
    QTest::newRow("S21") << Parameter::S21 << false;
    QTest::newRow("S22") << Parameter::S22 << true;
    QTest::newRow("Port1") << Parameter::Port1 << false;
    QTest::newRow("Port2") << Parameter::Port2 << false;
}

void TestTrace::fromLivedataKeepsPointsAndSetsReflection()
{
    QFETCH(Trace::LiveParameter, parameter);
    QFETCH(bool, reflection);

    Trace t("t", Qt::red, Parameter::S21);
    // Starting from the opposite flag proves that fromLivedata() sets it in both directions. The
    // other two flag tests of this kind rely on the same trick.
    t.setReflection(!reflection);
    auto set = twoPortSet();
    t.fillFromTouchstone(set, 1, "/tmp/a.s2p");
    t.pause();
    SignalLog log(t);
    t.fromLivedata(Type::MaxHold, parameter);

    // No cleared and no dataChanged: switching to live data touches the settings and leaves points
    // and pause as they were. Parameter 1 of the set read 0.2 and 0.6, and the 0.6 is still there.
    QCOMPARE(log.events, QStringList({"typeChanged"}));
    QCOMPARE(t.liveParameter(), parameter);
    QCOMPARE(t.liveDataType(), Type::MaxHold);
    QCOMPARE(t.isReflection(), reflection);
    QVERIFY(!t.isTouchstone());
    QVERIFY(t.isPaused());
    QCOMPARE(t.size(), 2u);
    QCOMPARE(t.sample(1).S, Complex(0.6));
}

void TestTrace::fillFromTouchstoneReplacesThePoints()
{
    Trace t("t", Qt::red, Parameter::S21);
    // Both old points lie outside the 1 to 2 GHz of the set, so they could not be overwritten by
    // merging and would show up if they were left behind.
    t.addData({0.5e9, 9.0});
    t.addData({3e9, 9.0});
    SignalLog log(t);
    auto set = twoPortSet();
    t.fillFromTouchstone(set, 2, "/data/dut.s2p");

    QCOMPARE(frequencies(t), std::vector<double>({1e9, 2e9}));
    QCOMPARE(t.sample(0).S, Complex(0.3));
    QCOMPARE(t.sample(1).S, Complex(0.7));
    QVERIFY(t.isTouchstone());
    QVERIFY(!t.isReflection());
    QCOMPARE(t.getTouchstoneParameter(), 2u);
    QCOMPARE(t.getTouchstoneFilename(), QString("/data/dut.s2p"));
    QCOMPARE(t.liveParameter(), Parameter::S21);
    // The clear sends cleared and dataChanged, each of the two points sends dataAdded and
    // dataChanged, and typeChanged comes last. A listener to typeChanged therefore sees the
    // complete new data.
    QCOMPARE(log.events, QStringList({"cleared", "dataChanged", "dataAdded", "dataChanged",
                                      "dataAdded", "dataChanged", "typeChanged"}));
}

void TestTrace::fillFromTouchstoneEmptiesAPausedTraceFirst()
{
    Trace t("t", Qt::red, Parameter::S11);
    t.addData({1.5e9, 9.0});
    t.pause();
    auto set = twoPortSet();
    // clear() has no effect on a paused trace, yet the fill must drop the old point, or 1.5 GHz
    // would remain between the two new ones. The pause itself survives the fill.
    t.fillFromTouchstone(set, 0, "/data/dut.s2p");
    QCOMPARE(frequencies(t), std::vector<double>({1e9, 2e9}));
    QVERIFY(t.isPaused());
}

void TestTrace::fillFromTouchstoneMergesEqualFrequenciesByLiveType()
{
    Touchstone set(1);
    set.AddDatapoint({1e9, {Complex(0.2)}});
    set.AddDatapoint({1e9, {Complex(0.7)}});
    set.AddDatapoint({1e9, {Complex(0.4)}});

    Trace t("t", Qt::red, Parameter::S11);
    // The live merge rule also governs points from a set: 0.2, 0.7 and 0.4 at one frequency leave
    // 0.7 under MaxHold, where Overwrite would leave 0.4.
    t.fromLivedata(Type::MaxHold, Parameter::S11);
    t.fillFromTouchstone(set, 0, "/data/dut.s1p");
    QCOMPARE(t.size(), 1u);
    QCOMPARE(t.sample(0).S, Complex(0.7));
}

// Parameters count row by row, so the diagonal lies at multiples of ports + 1: 0 and 3 for two
// ports, 0, 4 and 8 for three. Index 3 is S22 in one case and S21 in the other, so the port count
// must enter the decision.
void TestTrace::fillFromTouchstoneMarksDiagonalParametersAsReflection_data()
{
    QTest::addColumn<unsigned int>("ports");
    QTest::addColumn<unsigned int>("parameter");
    QTest::addColumn<bool>("reflection");

    QTest::newRow("2-port S11") << 2u << 0u << true;
    QTest::newRow("2-port S12") << 2u << 1u << false;
    QTest::newRow("2-port S21") << 2u << 2u << false;
    QTest::newRow("2-port S22") << 2u << 3u << true;
    QTest::newRow("3-port S11") << 3u << 0u << true;
    QTest::newRow("3-port S21") << 3u << 3u << false;
    QTest::newRow("3-port S22") << 3u << 4u << true;
    QTest::newRow("3-port S31") << 3u << 6u << false;
    QTest::newRow("3-port S33") << 3u << 8u << true;
}

void TestTrace::fillFromTouchstoneMarksDiagonalParametersAsReflection()
{
    QFETCH(unsigned int, ports);
    QFETCH(unsigned int, parameter);
    QFETCH(bool, reflection);

    auto set = ports == 2 ? twoPortSet() : threePortSet();
    Trace t("t", Qt::red, Parameter::S11);
    t.setReflection(!reflection);
    t.fillFromTouchstone(set, parameter, "/data/dut");
    QCOMPARE(t.isReflection(), reflection);
    QCOMPARE(t.sample(0).S, set.point(0).S[parameter]);
}

void TestTrace::fillFromTouchstoneRejectsParameterOutOfRange()
{
    Trace t("t", Qt::red, Parameter::S21);
    t.addData({1.5e9, 9.0});
    SignalLog log(t);
    auto set = twoPortSet();
    try {
        // Two ports give the indexes 0 to 3, which makes 4 the first invalid one.
        t.fillFromTouchstone(set, 4, "/data/dut.s2p");
        // Reached only if nothing was thrown; QFAIL then records the failure and leaves the slot.
        QFAIL("no exception");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString(e.what()), QString("Parameter for touchstone out of range"));
    }
    // The index has to be checked before anything is changed: points, file name and flags are as
    // before, and no signal was sent.
    QCOMPARE(t.name(), QString("t"));
    QCOMPARE(frequencies(t), std::vector<double>({1.5e9}));
    QVERIFY(!t.isTouchstone());
    QVERIFY(t.isReflection());
    QVERIFY(t.getTouchstoneFilename().isEmpty());
    QVERIFY(log.events.isEmpty());
}

void TestTrace::fillsFromATouchstoneFile_data()
{
    QTest::addColumn<unsigned int>("parameter");
    QTest::addColumn<QVector<double>>("magnitudes");
    QTest::addColumn<bool>("reflection");

    // The file lists S11, S21, S12, S22; parameters count row by row.
    QTest::newRow("S11") << 0u << QVector<double>{0.1, 0.5, 0.9} << true;
    // Index 1 reads the third pair of each line. The magnitudes stand in ascending frequency,
    // although the file begins with its 2 GHz line.
    QTest::newRow("S12") << 1u << QVector<double>{0.3, 0.7, 1.1} << false;
    QTest::newRow("S21") << 2u << QVector<double>{0.2, 0.6, 1.0} << false;
    QTest::newRow("S22") << 3u << QVector<double>{0.4, 0.8, 1.2} << true;
}

void TestTrace::fillsFromATouchstoneFile()
{
    QFETCH(unsigned int, parameter);
    QFETCH(QVector<double>, magnitudes);
    QFETCH(bool, reflection);

    QTemporaryDir dir;
    const QString path = dir.filePath("amplifier.s2p");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One small file covers several parts of the format: comments on their own line and after
    // data, lower-case options, MHz, magnitude with angle, CRLF line ends and unsorted points.
    file.write("! points out of order\r\n"
               "# mhz s ma r 50\r\n"
               "2000 0.5 0 0.6 0 0.7 0 0.8 0\r\n"
               "1000 0.1 0 0.2 0 0.3 0 0.4 90\r\n"
               "3000 0.9 0 1.0 0 1.1 0 1.2 0 ! last\r\n");
    // Closing flushes the text to disk before the file is read again by its path.
    file.close();

    auto set = Touchstone::fromFile(path.toStdString());
    Trace t("t", Qt::red, Parameter::S11);
    t.addData({5e9, 1.0});
    t.fillFromTouchstone(set, parameter, path);

    QCOMPARE(frequencies(t), std::vector<double>({1e9, 2e9, 3e9}));
    for (unsigned int i = 0; i < t.size(); i++) {
        // Only magnitudes are compared, since one value carries an angle of 90 degrees. QCOMPARE
        // allows doubles a small relative error, which the conversion from polar form may leave.
        QCOMPARE(std::abs(t.sample(i).S), magnitudes[i]);
    }
    QCOMPARE(t.isReflection(), reflection);
    QVERIFY(t.isTouchstone());
    QCOMPARE(t.getTouchstoneFilename(), path);
    QCOMPARE(t.getTouchstoneParameter(), parameter);
}

void TestTrace::announcesDeletionWhileStillComplete()
{
    auto t = new Trace("S11", Qt::yellow, Parameter::S11);
    t->addData({1e9, 1.0});
    QString name;
    unsigned int size = 0;
    Trace *announced = nullptr;
    // Sender and receiver share a thread, so the lambda runs directly inside the delete below. The
    // signal must come while name and points can still be read, hence before the members of Trace
    // are destroyed.
    connect(t, &Trace::deleted, this, [&](Trace *deleted) {
        announced = deleted;
        name = deleted->name();
        size = deleted->size();
    });
    delete t;
    QCOMPARE(announced, t);
    QCOMPARE(name, QString("S11"));
    QCOMPARE(size, 1u);
}

// Q_OBJECT stands in a .cpp file here, so the .moc include after this line has to supply the
// meta-object code, below the complete class.
VNA_TEST_MAIN(TestTrace)
#include "tst_trace.moc"
