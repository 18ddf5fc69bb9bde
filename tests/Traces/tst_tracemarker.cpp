/*
 * Checks how a marker keeps its frequency inside the span of its trace, reads the value there and
 * announces changes. Most tests fill a trace with a few points, assign the marker and then alter
 * one side, while signal spies count what is emitted. The tie works both ways: the trace lists its
 * markers, a deleted marker leaves that list, and a deleted trace takes its marker with it. The
 * last tests read pixels of the marker's symbol, which takes its colour from the trace.
 */
#include "testmain.h"

#include "Traces/trace.h"
#include "Traces/tracemarker.h"

#include <QPointer>
#include <QSignalSpy>

using Parameter = Trace::LiveParameter;
using Complex = std::complex<double>;

// Lets QTest keep complex values in its data tables and QFETCH read them back.
Q_DECLARE_METATYPE(std::complex<double>)

namespace {

void fill(Trace &t, std::initializer_list<std::pair<double, Complex>> points)
{
    for (const auto &[frequency, value] : points) {
        t.addData({frequency, value});
    }
}

// Pixels of the number area that are clearly darker or clearly lighter than the given colour.
struct NumberPixels
{
    int black = 0;
    int white = 0;
};

// Looks at the upper 15 by 10 pixels and skips those that are not fully opaque. The pure trace
// colours used here have lightness 0.5, so neither limit counts them, and blended edge pixels
// between the limits drop out too. The saturation limit keeps pale tints of the trace colour from
// passing as white.
NumberPixels numberPixels(const QPixmap &symbol)
{
    const QImage image = symbol.toImage();
    NumberPixels result;
    for (int y = 0; y < 10; y++) {
        for (int x = 0; x < 15; x++) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 255) {
                continue;
            }
            if (c.lightnessF() < 0.2) {
                result.black++;
            } else if (c.lightnessF() > 0.9 && c.saturationF() < 0.2) {
                result.white++;
            }
        }
    }
    return result;
}

}

class TestTraceMarker : public QObject
{
    Q_OBJECT
private slots:
    void startsWithoutTrace();
    void readableData_data();
    void readableData();
    void assignmentClampsIntoTheSpan_data();
    void assignmentClampsIntoTheSpan();
    void setFrequencyClampsAndReads();
    void announcesAMoveWhereTheValueStaysTheSame();
    void followsTheDataOfItsTrace();
    void movesToAnotherTrace();
    void deletesItselfWithItsTrace();
    void leavesItsTraceWhenDeleted();
    void symbolShowsTheNumberInAReadableColour_data();
    void symbolShowsTheNumberInAReadableColour();
    void symbolFollowsTheTraceColour();
};

void TestTraceMarker::startsWithoutTrace()
{
    TraceMarker m;
    QCOMPARE(m.trace(), nullptr);
    QCOMPARE(m.getFrequency(), 1e9);
    QCOMPARE(m.getNumber(), 1u);
    QCOMPARE(m.getData(), Complex(0));
    QVERIFY(!m.isEditing());
    QVERIFY(m.getSymbol()->isNull());
    // With no trace there is no span to clamp to, so the frequency is taken as given.
    m.setFrequency(5e9);
    QCOMPARE(m.getFrequency(), 5e9);
}

void TestTraceMarker::readableData_data()
{
    QTest::addColumn<Complex>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("half") << Complex(0.5, 0) << "-6.021db@0";
    QTest::newRow("unity imaginary") << Complex(0, 1) << "0db@90";
    QTest::newRow("negative") << Complex(-1, 0) << "0db@180";
    // The magnitude is sqrt(0.02) = 0.1414, and 20 * log10 of that is -16.99 with four significant
    // digits. Equal parts with a negative imaginary one give -45 degrees.
    QTest::newRow("lower half plane") << Complex(0.1, -0.1) << "-16.99db@-45";
    QTest::newRow("gain") << Complex(3.162278, 0) << "10db@0";
}

void TestTraceMarker::readableData()
{
    QFETCH(Complex, value);
    QFETCH(QString, text);

    Trace t("S11", Qt::yellow, Parameter::S11);
    t.addData({1e9, value});
    TraceMarker m;
    m.assignTrace(&t);
    QCOMPARE(m.readableData(), text);
}

void TestTraceMarker::assignmentClampsIntoTheSpan_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("frequency");

    QTest::newRow("span below") << 1e6 << 1e9 << 1e9;
    QTest::newRow("span above") << 3e9 << 6e9 << 3e9;
    QTest::newRow("inside") << 1e9 << 3e9 << 2.15e9;
}

void TestTraceMarker::assignmentClampsIntoTheSpan()
{
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(double, frequency);

    Trace t("S11", Qt::yellow, Parameter::S11);
    fill(t, {{first, 0.25}, {last, 0.5}});
    TraceMarker m;
    // Set while nothing clamps it, so that the assignment itself has to bring 2.15e9 into the
    // span: down to 1e9 in the first data row, up to 3e9 in the second.
    m.setFrequency(2.15e9);
    QSignalSpy changed(&m, &TraceMarker::dataChanged);
    QSignalSpy added(&t, &Trace::markerAdded);
    m.assignTrace(&t);

    QCOMPARE(m.getFrequency(), frequency);
    QCOMPARE(m.getData(), t.getData(frequency));
    // In the row inside the span the frequency stays, and the one signal comes from the value
    // going from 0 to 0.5.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(added.size(), 1);
    QVERIFY(t.getMarkers() == std::set<TraceMarker *>({&m}));
}

void TestTraceMarker::setFrequencyClampsAndReads()
{
    Trace empty("S11", Qt::yellow, Parameter::S11);
    TraceMarker m;
    m.setFrequency(2.15e9);
    m.assignTrace(&empty);
    QCOMPARE(m.getFrequency(), 2.15e9);
    QCOMPARE(m.getData(), Complex(0));

    fill(empty, {{1e9, 0.1}, {2e9, 0.2}, {3e9, 0.3}});
    m.setFrequency(1.5e9);
    QCOMPARE(m.getFrequency(), 1.5e9);
    // Between points the marker reads the next point above and does not interpolate: 1.5e9 gives
    // the 0.2 of 2e9, not 0.15.
    QCOMPARE(m.getData(), Complex(0.2));
    m.setFrequency(9e9);
    QCOMPARE(m.getFrequency(), 3e9);
    QCOMPARE(m.getData(), Complex(0.3));
    m.setFrequency(0);
    QCOMPARE(m.getFrequency(), 1e9);
    QCOMPARE(m.getData(), Complex(0.1));
}

void TestTraceMarker::announcesAMoveWhereTheValueStaysTheSame()
{
    Trace t("S11", Qt::yellow, Parameter::S11);
    fill(t, {{1e9, 0.1}, {2e9, 0.2}});
    TraceMarker m;
    m.setFrequency(1.2e9);
    m.assignTrace(&t);
    QSignalSpy changed(&m, &TraceMarker::dataChanged);

    // Both 1.2e9 and 1.8e9 read the point at 2e9, so the value stays 0.2, but the frequency is new
    // and needs its signal.
    m.setFrequency(1.8e9);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m.getData(), Complex(0.2));
    // Of these three calls one adds a signal: 1.8e9 is already set, 5e9 is clamped to 2e9, and 7e9
    // ends at the same 2e9.
    m.setFrequency(1.8e9);
    m.setFrequency(5e9);
    m.setFrequency(7e9);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(m.getFrequency(), 2e9);
}

void TestTraceMarker::followsTheDataOfItsTrace()
{
    Trace t("S11", Qt::yellow, Parameter::S11);
    fill(t, {{1e9, 0.1}, {2e9, 0.2}});
    TraceMarker m;
    m.setFrequency(2e9);
    m.assignTrace(&t);
    QSignalSpy changed(&m, &TraceMarker::dataChanged);

    // Adding at an existing frequency replaces the point. The marker stays quiet for a change
    // elsewhere and for an equal value at its own frequency.
    t.addData({1e9, 0.7});
    QCOMPARE(changed.size(), 0);
    t.addData({2e9, 0.2});
    QCOMPARE(changed.size(), 0);
    t.addData({2e9, Complex(0.2, 0.1)});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<TraceMarker *>(), &m);
    QCOMPARE(m.getData(), Complex(0.2, 0.1));
    t.clear();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(m.getData(), Complex(0));
}

void TestTraceMarker::movesToAnotherTrace()
{
    Trace first("S11", Qt::yellow, Parameter::S11);
    Trace second("S21", Qt::green, Parameter::S21);
    fill(first, {{1e9, 0.1}});
    fill(second, {{3e9, 0.3}, {4e9, 0.4}});
    TraceMarker m;
    m.assignTrace(&first);
    QSignalSpy removed(&first, &Trace::markerRemoved);
    QSignalSpy added(&second, &Trace::markerAdded);

    m.assignTrace(&second);
    QCOMPARE(m.trace(), &second);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(added.size(), 1);
    QVERIFY(first.getMarkers().empty());
    QCOMPARE(m.getFrequency(), 3e9);
    QCOMPARE(m.getData(), Complex(0.3));

    QSignalSpy changed(&m, &TraceMarker::dataChanged);
    // The old trace must have lost its connections to the marker, or its new data and colour would
    // still reach it.
    first.addData({1e9, 0.9});
    first.setColor(Qt::red);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(m.getData(), Complex(0.3));
}

void TestTraceMarker::deletesItselfWithItsTrace()
{
    auto t = new Trace("S11", Qt::yellow, Parameter::S11);
    // On the heap because the marker deletes itself when its trace goes. The tests with a marker
    // on the stack declare it after its trace, so that it is destroyed first.
    QPointer<TraceMarker> m = new TraceMarker();
    m->assignTrace(t);
    QSignalSpy removed(t, &Trace::markerRemoved);
    // The announced marker is gone by now: only its address may be kept.
    std::vector<TraceMarker *> deleted;
    connect(m, &TraceMarker::deleted, this, [&](TraceMarker *gone) { deleted.push_back(gone); });
    TraceMarker *address = m.data();

    delete t;
    QVERIFY(m.isNull());
    QCOMPARE(removed.size(), 1);
    QCOMPARE(deleted, std::vector<TraceMarker *>({address}));
}

void TestTraceMarker::leavesItsTraceWhenDeleted()
{
    Trace t("S11", Qt::yellow, Parameter::S11);
    auto m = new TraceMarker();
    m->assignTrace(&t);
    QSignalSpy removed(&t, &Trace::markerRemoved);
    delete m;
    QCOMPARE(removed.size(), 1);
    QVERIFY(t.getMarkers().empty());
    // No connection of the deleted marker may remain.
    t.addData({1e9, 1.0});
    t.setColor(Qt::red);
}

void TestTraceMarker::symbolShowsTheNumberInAReadableColour_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("blackNumber");

    QTest::newRow("yellow") << QColor(Qt::yellow) << true;
    QTest::newRow("cyan") << QColor(Qt::cyan) << true;
    QTest::newRow("green, just below the threshold") << QColor(Qt::green) << false;
    QTest::newRow("blue") << QColor(Qt::blue) << false;
    QTest::newRow("red") << QColor(Qt::red) << false;
}

void TestTraceMarker::symbolShowsTheNumberInAReadableColour()
{
    QFETCH(QColor, color);
    QFETCH(bool, blackNumber);

    Trace t("S11", color, Parameter::S11);
    TraceMarker m;
    m.setNumber(8);
    m.assignTrace(&t);
    const QPixmap *symbol = m.getSymbol();
    QCOMPARE(symbol->size(), QSize(15, 15));
    const QImage image = symbol->toImage();
    QCOMPARE(image.pixelColor(0, 14).alpha(), 0);
    QCOMPARE(image.pixelColor(14, 14).alpha(), 0);
    // This pixel is on the middle column below the number area, so it must show the plain trace
    // colour.
    QCOMPARE(image.pixelColor(7, 12).rgb(), color.rgb());
    const auto pixels = numberPixels(*symbol);
    QVERIFY(blackNumber ? pixels.black > 0 : pixels.white > 0);
    // The other colour must be absent as well, or a number drawn in both would pass.
    QCOMPARE(blackNumber ? pixels.white : pixels.black, 0);
}

void TestTraceMarker::symbolFollowsTheTraceColour()
{
    Trace t("S11", Qt::yellow, Parameter::S11);
    TraceMarker m;
    m.assignTrace(&t);
    t.setColor(Qt::blue);
    // Blue needs a white number where yellow had a black one, so the colour change has to redraw
    // the number as well as the fill.
    const QImage image = m.getSymbol()->toImage();
    QCOMPARE(image.pixelColor(7, 12).rgb(), QColor(Qt::blue).rgb());
    QVERIFY(numberPixels(*m.getSymbol()).white > 0);
}

VNA_TEST_MAIN(TestTraceMarker)
#include "tst_tracemarker.moc"
