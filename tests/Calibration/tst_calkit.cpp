/*
 * Checks how a calibration kit turns its parameters into reflection and transmission values, which
 * frequency span it covers, how it caches measured standards and how it is stored in a file. Each
 * standard is either modelled from its coefficients or, when its measurements flag is set, read
 * from a Touchstone file. Such files are read on use and then kept until the cache is cleared or
 * the kit is assigned to, so the tests rewrite files and compare old with new values. The tests
 * share one temporary folder and therefore use distinct file names.
 */
#include "Calibration/calkit.h"
#include "testmain.h"
#include "textfile.h"
#include "twelvetermmodel.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

using TwelveTermModel::Complex;
using TwelveTermModel::writeTouchstone;

namespace {

// The result lies between -180 and 180, so a short turned slightly by its inductance reads as
// about +178.56 and an open with capacitance as about -1.80.
double degrees(Complex c)
{
    return std::arg(c) / M_PI * 180.0;
}

// A one-port file whose value rises linearly from `first` over the frequencies.
void writeRamp(const QString &path, double start, double stop, Complex first, Complex step)
{
    std::vector<double> f;
    std::vector<std::vector<Complex>> values;
    // Four equal steps give five points with both ends included: 1 to 3 GHz yields 1, 1.5, 2, 2.5
    // and 3 GHz. start must be below stop, as a zero step would never pass the end. With a step of
    // 0.0 for the value, the file holds a constant, and interpolation cannot blur which file was
    // read.
    for (int i = 0; start + i * (stop - start) / 4 <= stop; i++) {
        f.push_back(start + i * (stop - start) / 4);
        values.push_back({first + double(i) * step});
    }
    writeTouchstone(path, f, values);
}

}

using DoubleMember = double Calkit::*;
// Allows a data row to name the Calkit field it sets; the test then writes to it with
// kit.*coefficient.
Q_DECLARE_METATYPE(DoubleMember)

class TestCalkit : public QObject
{
    Q_OBJECT
private slots:
    void defaultKitIsIdeal_data();
    void defaultKitIsIdeal();
    void modelsOpenCapacitance_data();
    void modelsOpenCapacitance();
    void modelsShortInductance_data();
    void modelsShortInductance();
    void modelsLoadResistance();
    void appliesOffsetLine();
    void reportsSpanOfMeasurementFiles();
    void takesMeasuredStandardsFromTheirPorts();
    void reportsMeasurementFileErrors_data();
    void reportsMeasurementFileErrors();
    void readsAllFilesAgainAfterAnError();
    void keepsCacheUntilClearedOrCopied();
    void readsStandardsFlaggedAfterFilling();
    void writesDefaultKit();
    void readsBackWhatItWrote();
    void dropsFileReferencesOfModelledStandards();
    void readsDamagedFileWithoutComplaint();
    void reportsUnreadableKitFile();

private:
    // Removed together with its content when the test object is destroyed. Files remain from one
    // test function to the next.
    QTemporaryDir folder;
};

// An ideal kit has no frequency dependence, so the same exact values are expected from 1 Hz up to
// 6 GHz.
void TestCalkit::defaultKitIsIdeal_data()
{
    QTest::addColumn<double>("frequency");
    QTest::newRow("1 Hz") << 1.0;
    QTest::newRow("1 MHz") << 1e6;
    QTest::newRow("1 GHz") << 1e9;
    QTest::newRow("6 GHz") << 6e9;
}

void TestCalkit::defaultKitIsIdeal()
{
    QFETCH(double, frequency);
    Calkit kit;
    const auto r = kit.toReflection(frequency);
    QCOMPARE(r.Open, Complex(1.0));
    QCOMPARE(r.Short, Complex(-1.0));
    QCOMPARE(r.Load, Complex(0.0));
    // The default through is matched and without loss or delay: nothing reflected, everything
    // passed unchanged in both directions.
    QCOMPARE(r.ThroughS11, Complex(0.0));
    QCOMPARE(r.ThroughS22, Complex(0.0));
    QCOMPARE(r.ThroughS12, Complex(1.0));
    QCOMPARE(r.ThroughS21, Complex(1.0));
}

// Each coefficient alone makes 50 fF at 1 GHz.
void TestCalkit::modelsOpenCapacitance_data()
{
    QTest::addColumn<DoubleMember>("coefficient");
    QTest::addColumn<double>("value");
    QTest::newRow("C0") << &Calkit::open_C0 << 50.0;
    // The higher coefficients are multiplied by powers of the frequency and scaled accordingly:
    // 5e4 * 1e-27 * 1e9 gives the same 50e-15 F as C0 = 50 does with its 1e-15.
    QTest::newRow("C1") << &Calkit::open_C1 << 5e4;
    QTest::newRow("C2") << &Calkit::open_C2 << 5e4;
    QTest::newRow("C3") << &Calkit::open_C3 << 5e4;
}

void TestCalkit::modelsOpenCapacitance()
{
    QFETCH(DoubleMember, coefficient);
    QFETCH(double, value);
    Calkit kit;
    kit.*coefficient = value;
    const auto open = kit.toReflection(1e9).Open;
    // A pure capacitance reflects everything, so the magnitude stays 1 and just the phase turns.
    QVERIFY(std::abs(std::abs(open) - 1.0) < 1e-12);
    // The phase is -2 * atan(2 * pi * f * C * 50): with 1 GHz and 50 fF the argument is 0.0157,
    // which gives -1.80 degrees.
    QVERIFY2(std::abs(degrees(open) + 1.80) < 0.01, qPrintable(QString::number(degrees(open))));
}

// Each coefficient alone makes 100 pH at 1 GHz: a reactance of 0.6283 ohm.
void TestCalkit::modelsShortInductance_data()
{
    QTest::addColumn<DoubleMember>("coefficient");
    QTest::addColumn<double>("value");
    QTest::newRow("L0") << &Calkit::short_L0 << 100.0;
    // As with the capacitance, 1e5 * 1e-24 * 1e9 is the 100e-12 H that L0 = 100 stands for.
    QTest::newRow("L1") << &Calkit::short_L1 << 1e5;
    QTest::newRow("L2") << &Calkit::short_L2 << 1e5;
    QTest::newRow("L3") << &Calkit::short_L3 << 1e5;
}

void TestCalkit::modelsShortInductance()
{
    QFETCH(DoubleMember, coefficient);
    QFETCH(double, value);
    Calkit kit;
    kit.*coefficient = value;
    const auto shortValue = kit.toReflection(1e9).Short;
    QVERIFY(std::abs(std::abs(shortValue) - 1.0) < 1e-12);
    // 2 * pi * 0.1 is the reactance in ohm of 100 pH at 1 GHz. Divided by 50 it is 0.01257, and
    // twice its arctangent is 1.44 degrees, leaving 178.56. The looser check below holds that
    // number on its own, independent of the formula here.
    const double expected = 180.0 - 2.0 * std::atan(2 * M_PI * 0.1 / 50.0) / M_PI * 180.0;
    QVERIFY(std::abs(degrees(shortValue) - expected) < 1e-9);
    QVERIFY(std::abs(degrees(shortValue) - 178.56) < 0.01);
}

void TestCalkit::modelsLoadResistance()
{
    Calkit kit;
    kit.load_Z0 = 51;
    // The path must not matter while load_measurements is false; reading it would throw.
    kit.load_file = "/nonexistent/load.s1p";
    // The reflection is (Z - 50) / (Z + 50): 1 / 101 for 51 ohm and, further down, -25 / 75 = -1 /
    // 3 for 25 ohm.
    QCOMPARE(kit.toReflection(2e9).Load, Complex(1.0 / 101.0));
    kit.load_Z0 = 25;
    QCOMPARE(kit.toReflection(2e9).Load, Complex(-1.0 / 3.0));
}

// Z0 50 ohm, 30 ps, 2.2 Gohm/s at 1 GHz: a loss figure of 5.73e-3 and -10.8 degrees.
void TestCalkit::appliesOffsetLine()
{
    Calkit kit;
    kit.open_delay = kit.short_delay = kit.through_delay = 30;
    kit.open_loss = kit.short_loss = kit.through_loss = 2.2;
    const auto r = kit.toReflection(1e9);
    const double loss = 2.2e9 * 4.3429 * 30e-12 / 50;
    QVERIFY(std::abs(loss - 5.73e-3) < 1e-5);
    // 30 ps at 1 GHz is 0.03 of a period, and 0.03 * 360 is 10.8 degrees. The loss figure enters
    // as a power of ten, 10^(-0.000573) = 0.99868.
    const Complex offset = std::polar(std::pow(10.0, -loss / 10), -10.8 / 180 * M_PI);
    QVERIFY(std::abs(std::abs(r.Open) - 0.99868) < 1e-5);
    QVERIFY(std::abs(r.Open - offset) < 1e-12);
    // The short is the open with opposite sign, so adding the offset must give zero.
    QVERIFY(std::abs(r.Short + offset) < 1e-12);
    QVERIFY(std::abs(r.ThroughS21 - offset) < 1e-12);
    QVERIFY(std::abs(r.ThroughS12 - offset) < 1e-12);
    // The line has the reference impedance of 50 ohm, so it adds no reflection of its own.
    QCOMPARE(r.ThroughS11, Complex(0.0));

    // The loss grows with the square root of frequency, the phase linearly.
    const auto at4GHz = kit.toReflection(4e9).Open;
    // Four times the frequency doubles the loss figure and makes the phase 4 * 10.8 = 43.2
    // degrees.
    QVERIFY(std::abs(std::abs(at4GHz) - std::pow(10.0, -2 * loss / 10)) < 1e-12);
    QVERIFY(std::abs(degrees(at4GHz) + 43.2) < 1e-9);
}

void TestCalkit::reportsSpanOfMeasurementFiles()
{
    Calkit kit;
    // Without measured standards there is no limit, which is expressed by the smallest positive
    // normal double and the largest double. The lower end is thus above zero, not zero or
    // negative.
    QCOMPARE(kit.minFreq(), 2.2250738585072014e-308);
    QCOMPARE(kit.maxFreq(), 1.7976931348623157e+308);
    QCOMPARE(kit.minFreq(), std::numeric_limits<double>::min());

    const QString open = folder.filePath("span_open.s1p");
    const QString through = folder.filePath("span_through.s2p");
    writeRamp(open, 1e9, 3e9, 1.0, 0.0);
    writeTouchstone(through, {2e9, 4e9, 6e9},
                    {{0.0, 1.0, 1.0, 0.0}, {0.0, 1.0, 1.0, 0.0}, {0.0, 1.0, 1.0, 0.0}});
    kit.open_measurements = kit.through_measurements = true;
    kit.open_file = open.toStdString();
    kit.through_file = through.toStdString();
    // The span is what the files have in common: the open covers 1 to 3 GHz and the through 2 to 6
    // GHz, leaving 2 to 3 GHz.
    QCOMPARE(kit.minFreq(), 2e9);
    QCOMPARE(kit.maxFreq(), 3e9);

    // A file without points does not narrow the span.
    const QString empty = folder.filePath("span_empty.s1p");
    writeText(empty, "# HZ S RI R 50\n");
    kit.open_file = empty.toStdString();
    // Needed because the span calls above have already filled the cache; a changed file name alone
    // does not cause a new read. With the empty file in place, the through alone sets the span.
    kit.clearTouchstoneCache();
    QCOMPARE(kit.minFreq(), 2e9);
    QCOMPARE(kit.maxFreq(), 6e9);
}

void TestCalkit::takesMeasuredStandardsFromTheirPorts()
{
    const QString file = folder.filePath("ports.s2p");
    // File order per point: S11, S21, S12, S22.
    writeTouchstone(file, {1e9, 2e9},
                    {{{0.1, 0.0}, {0.21, 0.0}, {0.12, 0.0}, {0.2, 0.0}},
                     {{0.3, 0.0}, {0.41, 0.0}, {0.32, 0.0}, {0.4, 0.0}}});
    Calkit kit;
    kit.short_measurements = true;
    kit.short_file = file.toStdString();
    // Port numbers count from zero, so 1 selects S22 of the file.
    kit.short_Sparam = 1;
    kit.open_file = "/nonexistent/open.s1p";
    kit.through_measurements = true;
    kit.through_file = file.toStdString();
    // The through is taken with its ports exchanged. Its S11 is then the file's S22, its S21 the
    // file's S12, and the other way round.
    kit.through_Sparam1 = 1;
    kit.through_Sparam2 = 0;

    // A quarter of the way from 1 to 2 GHz. S22 in the file goes from 0.2 to 0.4, hence 0.25; S21
    // from 0.21 to 0.41, hence 0.26, which appears as ThroughS12.
    const auto between = kit.toReflection(1.25e9);
    QVERIFY(std::abs(between.Short - Complex(0.25)) < 1e-12);
    // The open names a missing file but is not flagged as measured, so the ideal model applies and
    // the file is not opened.
    QCOMPARE(between.Open, Complex(1.0));
    QVERIFY(std::abs(between.ThroughS11 - Complex(0.25)) < 1e-12);
    QVERIFY(std::abs(between.ThroughS12 - Complex(0.26)) < 1e-12);
    QVERIFY(std::abs(between.ThroughS21 - Complex(0.17)) < 1e-12);
    QVERIFY(std::abs(between.ThroughS22 - Complex(0.15)) < 1e-12);

    // Outside the file's range the value at the nearest end is held instead of extrapolated: the 2
    // GHz values at 5 GHz, and the 1 GHz values at 0.5 GHz.
    const auto beyond = kit.toReflection(5e9);
    QVERIFY(std::abs(beyond.Short - Complex(0.4)) < 1e-12);
    QVERIFY(std::abs(beyond.ThroughS22 - Complex(0.3)) < 1e-12);
    QVERIFY(std::abs(kit.toReflection(0.5e9).ThroughS21 - Complex(0.12)) < 1e-12);
}

void TestCalkit::reportsMeasurementFileErrors_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");
    // A null string means that no file is written at all, as opposed to a file with too little in
    // it.
    QTest::newRow("missing file") << QString() << 0 << "Unable to open file";
    // Counted from zero, port 1 is the second port, which a one-port file does not have.
    QTest::newRow("port beyond the file") << "# HZ S RI R 50\n1000 0.5 0\n"
                                          << 1 << "Invalid port number";
    QTest::newRow("negative port") << "# HZ S RI R 50\n1000 0.5 0\n" << -1 << "Invalid port number";
    // A file without points is an error when a value is asked of it, although it is accepted, and
    // ignored, when just the span is computed.
    QTest::newRow("no points") << "# HZ S RI R 50\n"
                               << 0 << "Trying to interpolate empty touchstone data";
    QTest::newRow("foreign reference impedance") << "# HZ S RI R 75\n1000 0.5 0\n"
                                                 << 0
                                                 << "Invalid reference impedance, only 50Ohm is "
                                                    "supported";
}

void TestCalkit::reportsMeasurementFileErrors()
{
    QFETCH(QString, content);
    QFETCH(int, port);
    QFETCH(QString, error);
    // Named after the data row, so the row for the missing file cannot find one left by another
    // row.
    const QString file = folder.filePath(QString("error%1.s1p").arg(QTest::currentDataTag()));
    if (!content.isNull()) {
        writeText(file, content);
    }
    Calkit kit;
    kit.load_measurements = true;
    kit.load_file = file.toStdString();
    kit.load_Sparam = port;
    // Caught by hand because the message matters here, not just the type. QFAIL returns from the
    // function, so the handler is not involved when nothing is thrown.
    try {
        kit.toReflection(1e9);
        QFAIL("no error");
    } catch (const std::exception &e) {
        QCOMPARE(QString(e.what()), error);
    }
}

// The standards read before a failing one are not kept: the next use reads every file again.
void TestCalkit::readsAllFilesAgainAfterAnError()
{
    const QString open = folder.filePath("retry_open.s1p");
    const QString shortFile = folder.filePath("retry_short.s1p");
    writeRamp(open, 1e9, 2e9, 0.9, 0.0);
    Calkit kit;
    kit.open_measurements = kit.short_measurements = true;
    kit.open_file = open.toStdString();
    kit.short_file = shortFile.toStdString();
    // The open file can be read but the short file does not exist yet. The second call must throw
    // as well: a failed read may not count as a filled cache.
    QVERIFY_EXCEPTION_THROWN(kit.minFreq(), std::runtime_error);
    QVERIFY_EXCEPTION_THROWN(kit.maxFreq(), std::runtime_error);

    // The open changes from 0.9 to 0.8 between the attempts. Had the first read been kept, the old
    // 0.9 would still come back below.
    writeRamp(open, 1e9, 2e9, 0.8, 0.0);
    writeRamp(shortFile, 1e9, 2e9, -0.7, 0.0);
    const auto r = kit.toReflection(1.5e9);
    QVERIFY(std::abs(r.Open - Complex(0.8)) < 1e-12);
    QVERIFY(std::abs(r.Short - Complex(-0.7)) < 1e-12);
}

void TestCalkit::keepsCacheUntilClearedOrCopied()
{
    const QString file = folder.filePath("cache_open.s1p");
    writeRamp(file, 1e9, 2e9, 0.9, 0.0);
    Calkit kit;
    kit.open_measurements = true;
    kit.open_file = file.toStdString();
    QVERIFY(std::abs(kit.toReflection(1e9).Open - Complex(0.9)) < 1e-12);

    // Neither the new content nor the new name may have an effect while the cache is filled, so
    // 0.9 is still expected.
    writeRamp(file, 1e9, 2e9, 0.5, 0.0);
    kit.open_file = "/nonexistent/open.s1p";
    QVERIFY(std::abs(kit.toReflection(1e9).Open - Complex(0.9)) < 1e-12);
    // The name has to be valid again before copying, because the copies read the file themselves.
    kit.open_file = file.toStdString();

    // Copy construction and assignment take over the settings but not the cached data. Both copies
    // read the new 0.5, while the source goes on with its cached 0.9.
    Calkit copied(kit);
    Calkit assigned;
    assigned = kit;
    QVERIFY(std::abs(copied.toReflection(1e9).Open - Complex(0.5)) < 1e-12);
    QVERIFY(std::abs(assigned.toReflection(1e9).Open - Complex(0.5)) < 1e-12);
    QVERIFY(std::abs(kit.toReflection(1e9).Open - Complex(0.9)) < 1e-12);

    kit.clearTouchstoneCache();
    QVERIFY(std::abs(kit.toReflection(1e9).Open - Complex(0.5)) < 1e-12);

    // Assigning a kit to itself also drops the cache.
    writeRamp(file, 1e9, 2e9, 0.4, 0.0);
    // An assignment operator that returned early for the same object would leave the cache in
    // place, and the check below would see 0.5 instead of 0.4.
    auto &self = kit;
    kit = self;
    QVERIFY(std::abs(kit.toReflection(1e9).Open - Complex(0.4)) < 1e-12);
}

// The kit editor flags standards on a kit whose cache the span check has filled already.
void TestCalkit::readsStandardsFlaggedAfterFilling()
{
    const QString open = folder.filePath("late_open.s1p");
    const QString load = folder.filePath("late_load.s1p");
    writeRamp(open, 1e9, 3e9, 0.9, 0.0);
    writeRamp(load, 2e9, 4e9, 0.1, 0.0);
    Calkit kit;
    kit.open_measurements = true;
    kit.open_file = open.toStdString();
    // This call fills the cache with the open alone, which is the state the rest of the test
    // starts from.
    QCOMPARE(kit.minFreq(), 1e9);

    kit.load_measurements = true;
    kit.load_file = load.toStdString();
    // The load was flagged after that and must be read without clearing the cache. Its 2 to 4 GHz
    // then narrow the open's 1 to 3 GHz to 2 to 3 GHz.
    QCOMPARE(kit.minFreq(), 2e9);
    QCOMPARE(kit.maxFreq(), 3e9);
    QVERIFY(std::abs(kit.toReflection(2.5e9).Load - Complex(0.1)) < 1e-12);

    // A standard no longer flagged does not narrow the span.
    kit.load_measurements = false;
    QCOMPARE(kit.minFreq(), 1e9);
    // With the flag gone, the load is modelled again, and 50 ohm reflect nothing, even though its
    // data had been read.
    QCOMPARE(kit.toReflection(2.5e9).Load, Complex(0.0));

    kit.short_measurements = true;
    kit.short_file = folder.filePath("late_missing.s1p").toStdString();
    // The missing file must be noticed although other standards are cached already.
    QVERIFY_EXCEPTION_THROWN(kit.toReflection(2.5e9), std::runtime_error);
}

void TestCalkit::writesDefaultKit()
{
    const QString file = folder.filePath("default.calkit");
    QVERIFY(Calkit().toFile(file.toStdString()).written());
    QStringList expected = {"0", "0", "0", "0"};
    // Open and short have the same layout: an impedance of 50 followed by six zeros for delay,
    // loss and four coefficients. With the four flags before and the four numbers of load and
    // through after them, this makes 4 + 14 + 4 = 22 lines.
    for (int standard = 0; standard < 2; standard++) {
        expected << "50.000000000000";
        for (int i = 0; i < 6; i++) {
            expected << "0.000000000000";
        }
    }
    expected << "50.000000000000"
             << "50.000000000000"
             << "0.000000000000"
             << "0.000000000000";
    QCOMPARE(expected.size(), 22);
    QCOMPARE(readText(file), expected.join('\n') + '\n');
}

void TestCalkit::readsBackWhatItWrote()
{
    Calkit kit;
    double value = 0.125;
    for (auto member : {&Calkit::open_Z0, &Calkit::open_delay, &Calkit::open_loss, &Calkit::open_C0,
                        &Calkit::open_C1, &Calkit::open_C2, &Calkit::open_C3, &Calkit::short_Z0,
                        &Calkit::short_delay, &Calkit::short_loss, &Calkit::short_L0,
                        &Calkit::short_L1, &Calkit::short_L2, &Calkit::short_L3, &Calkit::load_Z0,
                        &Calkit::through_Z0, &Calkit::through_delay, &Calkit::through_loss}) {
        kit.*member = value;
        // Yields 0.125, 1.25, -1, 3.5, -5.5 and so on: different for each field, so exchanged
        // fields are noticed, of either sign, and with few enough decimals to survive the twelve
        // digits of the file exactly.
        value = -2 * value + 1.5;
    }
    kit.open_measurements = kit.short_measurements = kit.load_measurements =
        kit.through_measurements = true;
    kit.open_file = "/data/kit files/open std.s1p";
    // The leading blank and the blanks inside the other paths must be kept, so a path has to be
    // read as a whole line without trimming.
    kit.short_file = " leading blank.s1p";
    kit.load_file = "load.s2p";
    kit.through_file = "/data/my kit/through 2.s3p";
    kit.open_Sparam = 0;
    kit.short_Sparam = 3;
    kit.load_Sparam = 1;
    kit.through_Sparam1 = 2;
    kit.through_Sparam2 = 0;
    const QString file = folder.filePath("full.calkit");
    kit.toFile(file.toStdString());
    // The 22 fixed lines are followed by a path and a port for open, short and load, and by a path
    // and two ports for the through: 3 * 2 + 3 = 9.
    QCOMPARE(readText(file).count('\n'), 22 + 9);

    const auto read = Calkit::fromFile(file.toStdString());
    value = 0.125;
    // This list must keep the order of the one above, since the expected values are generated
    // again from the same start.
    for (auto member : {&Calkit::open_Z0, &Calkit::open_delay, &Calkit::open_loss, &Calkit::open_C0,
                        &Calkit::open_C1, &Calkit::open_C2, &Calkit::open_C3, &Calkit::short_Z0,
                        &Calkit::short_delay, &Calkit::short_loss, &Calkit::short_L0,
                        &Calkit::short_L1, &Calkit::short_L2, &Calkit::short_L3, &Calkit::load_Z0,
                        &Calkit::through_Z0, &Calkit::through_delay, &Calkit::through_loss}) {
        QCOMPARE(read.*member, value);
        value = -2 * value + 1.5;
    }
    QVERIFY(read.open_measurements && read.short_measurements && read.load_measurements &&
            read.through_measurements);
    QCOMPARE(read.open_file, kit.open_file);
    QCOMPARE(read.short_file, kit.short_file);
    QCOMPARE(read.load_file, kit.load_file);
    QCOMPARE(read.through_file, kit.through_file);
    QCOMPARE(read.short_Sparam, 3);
    QCOMPARE(read.load_Sparam, 1);
    QCOMPARE(read.through_Sparam1, 2);
    QCOMPARE(read.through_Sparam2, 0);
}

void TestCalkit::dropsFileReferencesOfModelledStandards()
{
    Calkit kit;
    // Set without open_measurements, so these two settings are expected to be lost on saving.
    kit.open_file = "/data/open.s1p";
    kit.open_Sparam = 1;
    kit.through_measurements = true;
    kit.through_file = "/data/through.s2p";
    kit.through_Sparam1 = 1;
    kit.through_Sparam2 = 0;
    const QString file = folder.filePath("partial.calkit");
    kit.toFile(file.toStdString());
    // The through's path directly follows the last of the numbers, which shows that nothing was
    // written for the open in between.
    QVERIFY(readText(file).endsWith("0.000000000000\n/data/through.s2p\n1\n0\n"));
    const auto read = Calkit::fromFile(file.toStdString());
    QVERIFY(!read.open_measurements);
    QCOMPARE(read.open_file, std::string());
    QCOMPARE(read.open_Sparam, 0);
    QVERIFY(read.through_measurements);
    QCOMPARE(read.through_file, std::string("/data/through.s2p"));
    QCOMPARE(read.through_Sparam1, 1);
}

void TestCalkit::readsDamagedFileWithoutComplaint()
{
    const QString file = folder.filePath("damaged.calkit");
    // The flags are intact, but text stands where the impedance of the open belongs.
    writeText(file, "1\n0\n1\n0\ntext\n75.000000000000\n12.000000000000\n");
    const auto read = Calkit::fromFile(file.toStdString());
    QVERIFY(read.open_measurements);
    QVERIFY(!read.short_measurements);
    QVERIFY(read.load_measurements);
    QVERIFY(!read.through_measurements);
    // The unreadable number becomes 0, and reading does not resume after it: the 75 on the next
    // line does not turn up as the delay. Later fields keep their defaults, such as 50 ohm for the
    // short.
    QCOMPARE(read.open_Z0, 0.0);
    QCOMPARE(read.open_delay, 0.0);
    QCOMPARE(read.short_Z0, 50.0);
    QCOMPARE(read.load_Z0, 50.0);
    QCOMPARE(read.through_Z0, 50.0);
    // The open is still flagged as measured, but its path is no longer reached and stays empty.
    QCOMPARE(read.open_file, std::string());
    QCOMPARE(read.through_Sparam2, 1);

    // A file that ends early keeps what was read, here the 60 ohm, and leaves the rest at the
    // defaults.
    writeText(file, "0\n0\n0\n0\n60\n");
    const auto truncated = Calkit::fromFile(file.toStdString());
    QCOMPARE(truncated.open_Z0, 60.0);
    QCOMPARE(truncated.short_Z0, 50.0);
}

void TestCalkit::reportsUnreadableKitFile()
{
    try {
        Calkit::fromFile(folder.filePath("missing.calkit").toStdString());
        QFAIL("no error");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString(e.what()), QString("Unable to open file"));
    }
    // Unlike reading, a failed write is reported through the returned object and not by an
    // exception. Missing folders are not created.
    QVERIFY(!Calkit().toFile(folder.filePath("no/such/folder.calkit").toStdString()).written());
    QVERIFY(!QFile::exists(folder.filePath("no/such/folder.calkit")));
}

VNA_TEST_MAIN(TestCalkit)
#include "tst_calkit.moc"
