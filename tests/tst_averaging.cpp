/*
 * Pins down how a moving average over sweeps behaves, feeding hand-made points to
 * Averaging::process and comparing what comes back with worked results. Each test builds its own
 * Averaging, so no averaging state passes between tests. What they do share is the allocation
 * counter, which the replaced global operator new raises and the last test reads before and after
 * a run of sweeps. Order matters within a test: a window opens only when points arrive
 * consecutively from 0.
 */
#include "testmain.h"

#include "averaging.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic because operator new may run on any thread. Its constant initialisation also makes it
// usable by allocations made before main.
std::atomic<long> allocations{0};

}

// Counts every allocation of the process, so that a test can tell whether a stretch of work
// allocates at all.
void *operator new(std::size_t size)
{
    allocations++;
    // malloc(0) may return null, which would be mistaken for exhausted memory, so a request for
    // zero bytes asks for one.
    if (void *p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

// Has to be replaced together with operator new, since that memory comes from malloc and must go
// back through free.
void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Gives the S parameters different multiples of S11, so a value averaged into the wrong field
// shows up: 3 yields 3, 6, 9 and 12 for the real parts.
Protocol::Datapoint datapoint(uint16_t pointNum, float S11)
{
    Protocol::Datapoint d{};
    d.real_S11 = S11;
    d.imag_S11 = -S11;
    d.real_S12 = 2 * S11;
    d.imag_S12 = 0.5f;
    d.real_S21 = 3 * S11;
    d.imag_S21 = 0.25f;
    d.real_S22 = 4 * S11;
    d.imag_S22 = 0.125f;
    d.frequency = 1000000 + pointNum;
    d.pointNum = pointNum;
    return d;
}

Protocol::SpectrumAnalyzerResult spectrumResult(uint16_t pointNum, float port1, float port2)
{
    Protocol::SpectrumAnalyzerResult d{};
    d.port1 = port1;
    d.port2 = port2;
    d.frequency = 2000000 + pointNum;
    d.pointNum = pointNum;
    return d;
}

// Compares floats exactly, where QCOMPARE would allow a small relative difference, so "unchanged"
// means no rounding either.
bool same(const Protocol::Datapoint &a, const Protocol::Datapoint &b)
{
    return a.real_S11 == b.real_S11 && a.imag_S11 == b.imag_S11 && a.real_S12 == b.real_S12 &&
           a.imag_S12 == b.imag_S12 && a.real_S21 == b.real_S21 && a.imag_S21 == b.imag_S21 &&
           a.real_S22 == b.real_S22 && a.imag_S22 == b.imag_S22 && a.frequency == b.frequency &&
           a.pointNum == b.pointNum;
}

}

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after.
class TestAveraging : public QObject
{
    Q_OBJECT
private slots:
    void passesPointsUntilPointZeroArrives();
    void growsOneWindowPerConsecutivePoint();
    void depthOneReturnsEveryPointUnchanged();
    void averagesTheLastSamples_data();
    void averagesTheLastSamples();
    void averagesEachParameterInItsOwnField();
    void keepsWindowsApartPerPoint();
    void pointsSkippingAheadPassUnchanged();
    void resetKeepsTheDepth();
    void spectrumResultsComeBackAsMagnitudes();
    void spectrumResultsBeforePointZeroPassUnchanged();
    void depthZeroCountsAsOne();
    void sweepsAfterTheFirstAllocateNothing_data();
    void sweepsAfterTheFirstAllocateNothing();
};

void TestAveraging::passesPointsUntilPointZeroArrives()
{
    Averaging averaging;
    averaging.setAverages(3);
    QCOMPARE(averaging.getLevel(), 0u);
    for (uint16_t point : {5, 6, 7}) {
        const auto d = datapoint(point, 1.0f);
        QVERIFY(same(averaging.process(d), d));
        QVERIFY(same(averaging.process(d), d));
    }
    QCOMPARE(averaging.getLevel(), 0u);
    averaging.process(datapoint(0, 1.0f));
    QCOMPARE(averaging.getLevel(), 1u);
}

// The level counts samples per point, not points: three points of one sweep still give 1.
void TestAveraging::growsOneWindowPerConsecutivePoint()
{
    Averaging averaging;
    for (uint16_t point : {0, 1, 2}) {
        averaging.process(datapoint(point, 1.0f));
    }
    QCOMPARE(averaging.getLevel(), 1u);
}

// Relies on the default depth. Values differ by sweep, about 0.12, 0.22 and 0.32 for point 2, so a
// leftover older sample would show.
void TestAveraging::depthOneReturnsEveryPointUnchanged()
{
    Averaging averaging;
    for (int sweep = 0; sweep < 3; sweep++) {
        for (uint16_t point = 0; point < 4; point++) {
            const auto d = datapoint(point, 0.1f * (sweep + 1) + 0.01f * point);
            QVERIFY(same(averaging.process(d), d));
        }
    }
    QCOMPARE(averaging.getLevel(), 1u);
}

void TestAveraging::averagesTheLastSamples_data()
{
    QTest::addColumn<unsigned int>("depth");
    QTest::addColumn<QVector<float>>("in");
    QTest::addColumn<QVector<float>>("out");

    // The fourth output is (2 + 3 + 4) / 3 = 3, because the 1 has left the window.
    QTest::newRow("three of four")
        << 3u << QVector<float>{1, 2, 3, 4} << QVector<float>{1, 1.5, 2, 3};
    QTest::newRow("two") << 2u << QVector<float>{1, 3, 5, -5} << QVector<float>{1, 2, 4, 0};
    // While the window is filling, the divisor is the number of samples held, not the depth: (2 +
    // 4) / 2 = 3.
    QTest::newRow("depth beyond samples")
        << 10u << QVector<float>{2, 4, 6} << QVector<float>{2, 3, 4};
}

void TestAveraging::averagesTheLastSamples()
{
    QFETCH(unsigned int, depth);
    QFETCH(QVector<float>, in);
    QFETCH(QVector<float>, out);

    Averaging averaging;
    averaging.setAverages(depth);
    for (int i = 0; i < in.size(); i++) {
        const auto result = averaging.process(datapoint(0, in[i]));
        QCOMPARE(result.real_S11, out[i]);
        QCOMPARE(result.imag_S11, -out[i]);
    }
    // The level stops at the depth: four samples at depth 3 give 3, three samples at depth 10 give
    // 3.
    QCOMPARE(averaging.getLevel(), std::min<unsigned int>(depth, in.size()));
}

void TestAveraging::averagesEachParameterInItsOwnField()
{
    Averaging averaging;
    averaging.setAverages(2);
    averaging.process(datapoint(0, 1.0f));
    const auto result = averaging.process(datapoint(0, 3.0f));
    QCOMPARE(result.real_S11, 2.0f);
    QCOMPARE(result.imag_S11, -2.0f);
    QCOMPARE(result.real_S12, 4.0f);
    QCOMPARE(result.imag_S12, 0.5f);
    QCOMPARE(result.real_S21, 6.0f);
    QCOMPARE(result.imag_S21, 0.25f);
    QCOMPARE(result.real_S22, 8.0f);
    QCOMPARE(result.imag_S22, 0.125f);
    QCOMPARE(result.frequency, uint64_t(1000000));
    QCOMPARE(result.pointNum, uint16_t(0));
}

// Interleaves two points. One shared window would return (10 + 3) / 2 = 6.5 for the second sample
// of point 0 instead of 2.
void TestAveraging::keepsWindowsApartPerPoint()
{
    Averaging averaging;
    averaging.setAverages(2);
    averaging.process(datapoint(0, 1.0f));
    averaging.process(datapoint(1, 10.0f));
    QCOMPARE(averaging.process(datapoint(0, 3.0f)).real_S11, 2.0f);
    QCOMPARE(averaging.process(datapoint(1, 20.0f)).real_S11, 15.0f);
}

void TestAveraging::pointsSkippingAheadPassUnchanged()
{
    Averaging averaging;
    averaging.setAverages(2);
    averaging.process(datapoint(0, 1.0f));
    const auto skipped = datapoint(2, 5.0f);
    QVERIFY(same(averaging.process(skipped), skipped));
    QCOMPARE(averaging.getLevel(), 1u);

    // The next sweep in order fills the missing windows.
    averaging.process(datapoint(0, 1.0f));
    // Point 1 must come first, or point 2 would skip ahead again and the final call would return 7
    // rather than (5 + 7) / 2 = 6.
    averaging.process(datapoint(1, 1.0f));
    averaging.process(datapoint(2, 5.0f));
    QCOMPARE(averaging.process(datapoint(2, 7.0f)).real_S11, 6.0f);
}

void TestAveraging::resetKeepsTheDepth()
{
    Averaging averaging;
    averaging.setAverages(4);
    averaging.process(datapoint(0, 100.0f));
    averaging.reset();
    QCOMPARE(averaging.getLevel(), 0u);
    float last = 0;
    // Five values at depth 4 leave (2 + 3 + 4 + 5) / 4 = 3.5. A depth fallen back to 1 would give
    // 5.
    for (float value : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        last = averaging.process(datapoint(0, value)).real_S11;
    }
    QCOMPARE(last, 3.5f);
    QCOMPARE(averaging.getLevel(), 4u);
}

void TestAveraging::spectrumResultsComeBackAsMagnitudes()
{
    Averaging averaging;
    auto result = averaging.process(spectrumResult(0, -0.5f, 0.25f));
    QCOMPARE(result.port1, 0.5f);
    QCOMPARE(result.port2, 0.25f);
    QCOMPARE(result.frequency, uint64_t(2000000));

    averaging.setAverages(2);
    // The sign is dropped after averaging: (1 - 3) / 2 = -1 becomes 1, whereas averaging
    // magnitudes would give 2.
    averaging.process(spectrumResult(0, 1.0f, -4.0f));
    result = averaging.process(spectrumResult(0, -3.0f, 2.0f));
    QCOMPARE(result.port1, 1.0f);
    QCOMPARE(result.port2, 1.0f);
}

// The negative signs survive here, which shows that the pass-through path skips the magnitude step
// too.
void TestAveraging::spectrumResultsBeforePointZeroPassUnchanged()
{
    Averaging averaging;
    const auto result = averaging.process(spectrumResult(3, -0.5f, -0.25f));
    QCOMPARE(result.port1, -0.5f);
    QCOMPARE(result.port2, -0.25f);
    QCOMPARE(result.pointNum, uint16_t(3));
}

void TestAveraging::depthZeroCountsAsOne()
{
    Averaging averaging;
    averaging.setAverages(0);
    const auto d = datapoint(0, 0.75f);
    QVERIFY(same(averaging.process(d), d));
    QCOMPARE(averaging.getLevel(), 1u);
}

void TestAveraging::sweepsAfterTheFirstAllocateNothing_data()
{
    QTest::addColumn<unsigned int>("depth");
    QTest::newRow("depth 1") << 1u;
    QTest::newRow("depth 4") << 4u;
}

// Every live point passes here: once the windows of a sweep exist, neither later sweeps nor a
// reset between them may allocate.
void TestAveraging::sweepsAfterTheFirstAllocateNothing()
{
    QFETCH(unsigned int, depth);

    Averaging averaging;
    averaging.setAverages(depth);
    auto sweep = [&averaging] {
        for (uint16_t point = 0; point < 101; point++) {
            averaging.process(datapoint(point, 0.5f));
        }
    };
    // Opens all 101 windows, so their allocations fall before the count starts.
    sweep();
    const long before = allocations;
    // Ten sweeps exceed the larger depth of 4, so the stretch covers full windows dropping old
    // samples as well as filling ones.
    for (int i = 0; i < 10; i++) {
        sweep();
    }
    averaging.reset();
    sweep();
    sweep();
    // No Qt Test call may stand between the two readings, as its own allocations could be counted.
    QCOMPARE(allocations - before, 0L);
    // Two sweeps followed the reset, so the level is 1 at depth 1 and 2 at depth 4.
    QCOMPARE(averaging.getLevel(), std::min(depth, 2u));
}

VNA_TEST_MAIN(TestAveraging)
#include "tst_averaging.moc"
