/*
 * Exercises a container of S-parameters over frequency: its in-memory operations, its reader and
 * its writer. Most fixtures are generated, either as text that goes through a temporary folder
 * into the reader, or as numbered sets whose values tell their own row, column and datapoint, so
 * that a misplaced value shows up. Expected failures are turned into text and kind and compared
 * like other results. The temporary folder is shared by the whole run and file names recur, so a
 * test has to write its file before it reads it.
 */
#include "testmain.h"
#include "touchstone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <stdexcept>

using Complex = std::complex<double>;
using ComplexList = std::vector<Complex>;

// Types used as columns of a test table travel in a QVariant and need this declaration, at global
// scope and ahead of their first use in addColumn() or QFETCH.
Q_DECLARE_METATYPE(Complex)
Q_DECLARE_METATYPE(Touchstone::Unit)
Q_DECLARE_METATYPE(Touchstone::Format)
Q_DECLARE_METATYPE(ComplexList)

namespace {

constexpr double pi = 3.14159265358979323846;

// std::polar() expects radians, hence the conversion. A magnitude of 0.5 at 90 degrees gives 0.5j,
// apart from rounding.
Complex polarDegrees(double magnitude, double degrees)
{
    return std::polar(magnitude, degrees / 180.0 * pi);
}

// Decibels of an amplitude ratio, 20 per decade: -20 dB becomes 0.1 and -6.0206 dB about 0.5.
Complex dbDegrees(double db, double degrees)
{
    return polarDegrees(std::pow(10.0, db / 20.0), degrees);
}

// The tolerance is absolute while the expected value b has a magnitude of at most 1, and relative
// above that: for |b| = 10 and 1e-6 the limit is 1e-5. A NaN in a makes the comparison false, so
// it counts as a mismatch.
bool near(Complex a, Complex b, double tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance * std::max(1.0, std::abs(b));
}

// The exception's text and kind ("" when nothing was thrown).
struct Failure
{
    QString text;
    QString kind;
};

// Runs the action and reports what it threw. The kind names the first handler that matches, so a
// class derived from std::runtime_error is reported as "runtime_error". The handler for
// std::exception has to stay last, since it would otherwise catch the other three kinds as well.
// Something thrown that is not a std::exception passes through.
Failure failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::invalid_argument &e) {
        return {e.what(), "invalid_argument"};
    } catch (const std::out_of_range &e) {
        return {e.what(), "out_of_range"};
    } catch (const std::runtime_error &e) {
        return {e.what(), "runtime_error"};
    } catch (const std::exception &e) {
        return {e.what(), "exception"};
    }
    return {};
}

Touchstone::Datapoint datapoint(double frequency, ComplexList values)
{
    return {frequency, std::move(values)};
}

// S(i,j) of datapoint p: real part i + 1 + (j + 1) / 10 + p, imaginary part -(i n + j + 1) / 100.
Complex entry(unsigned int n, unsigned int i, unsigned int j, unsigned int point = 0)
{
    // With n = 3, i = 2, j = 1 and point 1 this is 3 + 0.2 + 1 = 4.2 and -(6 + 2) / 100 = -0.08.
    // The imaginary part alone identifies the place in the matrix, the real part then tells the
    // datapoint.
    return {(i + 1) + (j + 1) / 10.0 + point, -double(i * n + j + 1) / 100.0};
}

// Builds points at 1 GHz, 2 GHz and so on, with the matrix stored row by row: S(i,j) sits at index
// i * n + j. Other tests rely on both the spacing and the order.
Touchstone numberedSet(unsigned int n, unsigned int points)
{
    Touchstone set(n);
    for (unsigned int p = 0; p < points; ++p) {
        ComplexList values;
        for (unsigned int i = 0; i < n; ++i) {
            for (unsigned int j = 0; j < n; ++j) {
                values.push_back(entry(n, i, j, p));
            }
        }
        set.AddDatapoint(datapoint(1e9 * (p + 1), values));
    }
    return set;
}

// 17 significant digits are enough to get the identical double back from the text, which lets
// multiPortLayouts() compare values exactly.
QString number(double value)
{
    return QString::number(value, 'g', 17);
}

// A file laid out by hand as a version 1 file of n ports: rows on lines of their own, at most four
// pairs a line, real and imaginary parts, frequencies in GHz.
QByteArray multiPortText(unsigned int n, unsigned int points)
{
    QString text = "! hand-made layout\n# GHZ S RI R 50\n";
    for (unsigned int p = 0; p < points; ++p) {
        for (unsigned int i = 0; i < n; ++i) {
            QStringList line;
            // Only the first row of a datapoint starts with the frequency; the others start with
            // blanks.
            if (i == 0) {
                line << number(p + 1);
            } else {
                line << " ";
            }
            for (unsigned int j = 0; j < n; ++j) {
                const Complex v = entry(n, i, j, p);
                line << number(v.real()) << number(v.imag());
                // Breaks after four pairs, but only if the row goes on: 4 ports stay on one line,
                // 5 ports split into 4 + 1 pairs and 9 ports into 4 + 4 + 1.
                if (j % 4 == 3 && j + 1 < n) {
                    text += line.join(' ') + "\n";
                    line = QStringList{" "};
                }
            }
            text += line.join(' ') + "\n";
        }
    }
    return text.toUtf8();
}

}

// The test slots fall into three groups: operations on a set in memory, reading, and writing. The
// private helpers below them are not slots, so Qt Test does not run them as tests. They form a
// chain: read() calls write(), which puts the file into dir and returns its full path for the
// reader.
class TestTouchstone : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void addDatapointChecksTheValueCount();
    void addDatapointKeepsFrequencyOrder();
    void frequencyRangeOfAnEmptySetIsNaN();
    void interpolate_data();
    void interpolate();
    void interpolateNeedsData();
    void reduceTo1Port();
    void reduceTo2Port_data();
    void reduceTo2Port();
    void reductionsRejectInvalidPorts_data();
    void reductionsRejectInvalidPorts();

    void readErrors_data();
    void readErrors();
    void portCountFromExtension_data();
    void portCountFromExtension();
    void optionLine_data();
    void optionLine();
    void commentsBlankLinesAndCarriageReturns();
    void twoPortFileOrder();
    void multiPortLayouts_data();
    void multiPortLayouts();
    void pointsOutOfOrderComeOutAscending();
    void truncatedLastDatapointIsDropped_data();
    void truncatedLastDatapointIsDropped();
    void noiseParametersEndTheNetworkData();
    void fileWithoutDataIsEmpty();
    void outsideWorldFiles_data();
    void outsideWorldFiles();

    void writtenFileName_data();
    void writtenFileName();
    void writtenOptionLine_data();
    void writtenOptionLine();
    void writtenLayout_data();
    void writtenLayout();
    void zeroInDecibelIsMinusInfinity();
    void unwritableFileIsIgnored();
    void roundTrip_data();
    void roundTrip();

private:
    std::string path(const QString &name) const;
    std::string write(const QString &name, const QByteArray &content) const;
    QByteArray contents(const std::string &file) const;
    Touchstone read(const QString &name, const QByteArray &content) const;

    // Created with the test object and deleted with it, including the files inside. Files stay in
    // place from one slot to the next.
    QTemporaryDir dir;
};

// Qt Test calls this slot before the others and skips them if it fails, so they can count on the
// folder being there.
void TestTouchstone::initTestCase()
{
    QVERIFY(dir.isValid());
}

// Only composes the name; neither the file nor its folder is created.
std::string TestTouchstone::path(const QString &name) const
{
    return dir.filePath(name).toStdString();
}

// Replaces an existing file of the same name. Failure ends the program through qFatal(), because
// QVERIFY returns without a value and cannot be used in a function that returns one. The QFile
// closes on leaving the function, so the content is on its way to disk before a caller opens the
// file.
std::string TestTouchstone::write(const QString &name, const QByteArray &content) const
{
    const QString file = dir.filePath(name);
    // Names such as "run.d/measurement.s4p" need their folder first.
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(content) != content.size()) {
        qFatal("cannot write fixture %s", qPrintable(file));
    }
    return file.toStdString();
}

// A file that cannot be opened gives an empty array, the same as an empty file. Comparing with a
// non-empty expected text therefore also proves that the file exists.
QByteArray TestTouchstone::contents(const std::string &file) const
{
    QFile in(QString::fromStdString(file));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

Touchstone TestTouchstone::read(const QString &name, const QByteArray &content) const
{
    return Touchstone::fromFile(write(name, content));
}

void TestTouchstone::addDatapointChecksTheValueCount()
{
    Touchstone set(2);
    set.AddDatapoint(datapoint(1e9, {1, 2, 3, 4}));
    // Two ports need 2 * 2 = 4 values, so three are refused, and so is the default datapoint
    // below.
    const auto failure = failureOf([&] { set.AddDatapoint(datapoint(2e9, {1, 2, 3})); });
    QCOMPARE(failure.text, QString("Invalid number of parameters"));
    QCOMPARE(failure.kind, QString("runtime_error"));
    QCOMPARE(failureOf([&] { set.AddDatapoint(Touchstone::Datapoint()); }).text,
             QString("Invalid number of parameters"));
    // The refused datapoints must leave no trace: still one point, and the highest frequency is
    // not 2 GHz.
    QCOMPARE(set.points(), 1u);
    QCOMPARE(set.maxFreq(), 1e9);
}

void TestTouchstone::addDatapointKeepsFrequencyOrder()
{
    Touchstone set(1);
    // The value repeats the frequency, so a point whose values got separated from its frequency
    // would be noticed. 1 GHz occurs twice, and both points must be kept.
    for (double f : {3e9, 1e9, 4e9, 2e9, 1e9}) {
        set.AddDatapoint(datapoint(f, {Complex(f, 0)}));
    }
    QCOMPARE(set.points(), 5u);
    const double expected[] = {1e9, 1e9, 2e9, 3e9, 4e9};
    for (unsigned int i = 0; i < set.points(); ++i) {
        QCOMPARE(set.point(i).frequency, expected[i]);
        QCOMPARE(set.point(i).S[0], Complex(expected[i], 0));
    }
    QCOMPARE(set.minFreq(), 1e9);
    QCOMPARE(set.maxFreq(), 4e9);
}

void TestTouchstone::frequencyRangeOfAnEmptySetIsNaN()
{
    Touchstone set(2);
    QCOMPARE(set.ports(), 2u);
    QCOMPARE(set.points(), 0u);
    // Without points there is no range, and NaN says so where 0 would look like a real frequency.
    QVERIFY(std::isnan(set.minFreq()));
    QVERIFY(std::isnan(set.maxFreq()));
}

void TestTouchstone::interpolate_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("resultFrequency");
    QTest::addColumn<Complex>("value");
    // Between 0 at 1 GHz and 1 - 2j at 2 GHz.
    QTest::newRow("below the first") << 0.5e9 << 1e9 << Complex(0, 0);
    // Below the range the first point is returned with its own frequency, 1 GHz rather than the
    // 0.5 GHz asked for. The last row expects the same at the upper end, so nothing is
    // extrapolated.
    QTest::newRow("at the first") << 1e9 << 1e9 << Complex(0, 0);
    // Real and imaginary parts are interpolated separately and linearly: 0.25 * (1 - 2j) = 0.25 -
    // 0.5j.
    QTest::newRow("a quarter") << 1.25e9 << 1.25e9 << Complex(0.25, -0.5);
    QTest::newRow("half") << 1.5e9 << 1.5e9 << Complex(0.5, -1);
    QTest::newRow("at the last") << 2e9 << 2e9 << Complex(1, -2);
    QTest::newRow("above the last") << 3e9 << 2e9 << Complex(1, -2);
}

void TestTouchstone::interpolate()
{
    QFETCH(double, frequency);
    QFETCH(double, resultFrequency);
    QFETCH(Complex, value);
    Touchstone set(1);
    set.AddDatapoint(datapoint(1e9, {0}));
    set.AddDatapoint(datapoint(2e9, {Complex(1, -2)}));
    const auto result = set.interpolate(frequency);
    QCOMPARE(result.frequency, resultFrequency);
    QCOMPARE(result.S.size(), std::size_t(1));
    QVERIFY(near(result.S[0], value, 1e-12));
}

void TestTouchstone::interpolateNeedsData()
{
    Touchstone set(1);
    QCOMPARE(failureOf([&] { set.interpolate(1e9); }).text,
             QString("Trying to interpolate empty touchstone data"));
    set.AddDatapoint(datapoint(1e9, {Complex(0.5, 0)}));
    // NaN compares false with everything, so it is neither below nor above the range. With one
    // point in the set the answer still has to be that point.
    QCOMPARE(set.interpolate(std::nan("")).S[0], Complex(0.5, 0));
}

void TestTouchstone::reduceTo1Port()
{
    auto set = numberedSet(3, 2);
    // Ports count from 0 here, so 2 is the third port and S33 is kept: 3.3 - 0.09j in the first
    // point and 4.3 - 0.09j in the second.
    set.reduceTo1Port(2);
    QCOMPARE(set.ports(), 1u);
    QCOMPARE(set.points(), 2u);
    QCOMPARE(set.point(0).S, ComplexList{entry(3, 2, 2, 0)});
    QCOMPARE(set.point(1).S, ComplexList{entry(3, 2, 2, 1)});

    // Reducing a set that already has one port is allowed and changes nothing.
    auto onePort = numberedSet(1, 1);
    onePort.reduceTo1Port(0);
    QCOMPARE(onePort.point(0).S, ComplexList{entry(1, 0, 0)});
}

void TestTouchstone::reduceTo2Port_data()
{
    QTest::addColumn<unsigned int>("ports");
    QTest::addColumn<unsigned int>("port1");
    QTest::addColumn<unsigned int>("port2");
    // Row names count ports from 1, the arguments from 0.
    QTest::newRow("3 ports, 1 and 3") << 3u << 0u << 2u;
    QTest::newRow("2 ports swapped") << 2u << 1u << 0u;
    QTest::newRow("2 ports unchanged") << 2u << 0u << 1u;
    QTest::newRow("4 ports, 4 and 2") << 4u << 3u << 1u;
}

void TestTouchstone::reduceTo2Port()
{
    QFETCH(unsigned int, ports);
    QFETCH(unsigned int, port1);
    QFETCH(unsigned int, port2);
    auto set = numberedSet(ports, 1);
    set.reduceTo2Port(port1, port2);
    QCOMPARE(set.ports(), 2u);
    // The order of the arguments decides the order of the result. Swapping a 2-port, with port1 =
    // 1 and port2 = 0, gives S22, S21, S12, S11, whose real parts are 2.2, 2.1, 1.2 and 1.1.
    const ComplexList expected{entry(ports, port1, port1), entry(ports, port1, port2),
                               entry(ports, port2, port1), entry(ports, port2, port2)};
    QCOMPARE(set.point(0).S, expected);
}

void TestTouchstone::reductionsRejectInvalidPorts_data()
{
    QTest::addColumn<unsigned int>("ports");
    QTest::addColumn<int>("port1");
    QTest::addColumn<int>("port2");
    // A second port of -1 selects reduceTo1Port() in the test below; it is never passed on as a
    // port.
    QTest::newRow("1-port beyond") << 3u << 3 << -1;
    QTest::newRow("2-port first beyond") << 3u << 3 << 0;
    QTest::newRow("2-port second beyond") << 3u << 0 << 5;
    QTest::newRow("2-port equal") << 3u << 1 << 1;
    // Port 0 exists in this set, port 1 does not, so the second argument is the one refused.
    QTest::newRow("2-port of a 1-port set") << 1u << 0 << 1;
}

void TestTouchstone::reductionsRejectInvalidPorts()
{
    QFETCH(unsigned int, ports);
    QFETCH(int, port1);
    QFETCH(int, port2);
    auto set = numberedSet(ports, 2);
    const auto failure = failureOf([&] {
        if (port2 < 0) {
            set.reduceTo1Port(port1);
        } else {
            set.reduceTo2Port(port1, port2);
        }
    });
    QCOMPARE(failure.text, QString("Invalid port number"));
    // A refused reduction must leave the set as it was. The last point is compared with a freshly
    // built set, which would reveal a reduction abandoned halfway.
    QCOMPARE(set.ports(), ports);
    QCOMPARE(set.point(1).S, numberedSet(ports, 2).point(1).S);
}

void TestTouchstone::readErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    const QByteArray options = "# GHZ S RI R 50\n";
    const QByteArray onePoint = options + "1 0.5 0\n";
    const QString runtime = "runtime_error";

    QTest::newRow("missing file") << "" << QByteArray() << "Unable to open file" << runtime;
    QTest::newRow("directory") << "folder.s1p/" << QByteArray() << "Unable to open file" << runtime;
    // The extension is matched with regard to case, and below, something after it such as ".bak"
    // is not skipped.
    QTest::newRow("upper-case extension")
        << "measurement.S2P" << onePoint << "Invalid filename extension" << runtime;
    QTest::newRow("backup copy") << "measurement.s2p.bak" << onePoint
                                 << "Invalid filename extension" << runtime;
    QTest::newRow("no extension") << "measurement" << onePoint << "Invalid filename extension"
                                  << runtime;
    // The extension has to come from the file name; one in the folder's name does not help.
    QTest::newRow("dot in the folder only")
        << "run.s2p/measurement" << onePoint << "Invalid filename extension" << runtime;
    QTest::newRow("port digit 0") << "measurement.s0p" << onePoint << "Invalid filename extension"
                                  << runtime;
    QTest::newRow("no port digit")
        << "measurement.sp" << onePoint << "Invalid filename extension" << runtime;
    QTest::newRow("second option line") << "a.s1p" << onePoint + "# MHZ S RI R 50\n"
                                        << "Additional option line present" << runtime;
    QTest::newRow("Y") << "a.s1p" << QByteArray("# GHZ Y RI R 50\n") << "Y parameters not supported"
                       << runtime;
    QTest::newRow("Z") << "a.s1p" << QByteArray("# GHZ Z RI R 50\n") << "Z parameters not supported"
                       << runtime;
    QTest::newRow("G") << "a.s1p" << QByteArray("# g RI R 50\n") << "G parameters not supported"
                       << runtime;
    QTest::newRow("H") << "a.s1p" << QByteArray("# GHZ H\n") << "H parameters not supported"
                       << runtime;
    QTest::newRow("75 ohm") << "a.s1p" << QByteArray("# GHZ S RI R 75\n")
                            << "Invalid reference impedance, only 50Ohm is supported" << runtime;
    // The exception of std::stoi() reaches the caller unchanged, so the kind differs from the
    // other rows. The text "stoi" is what libstdc++ puts into it; another standard library may
    // word it differently.
    QTest::newRow("impedance without number")
        << "a.s1p" << QByteArray("# GHZ S RI R fifty\n") << "stoi"
        << "invalid_argument";
    // 99999999999 is above 2147483647, the largest 32-bit int.
    QTest::newRow("impedance beyond 32 bits")
        << "a.s1p" << QByteArray("# GHZ S RI R 99999999999\n") << "stoi"
        << "out_of_range";
    QTest::newRow("unknown option") << "a.s1p" << QByteArray("# GHZ S XY R 50\n")
                                    << "Unexpected option in option line" << runtime;
    QTest::newRow("R joined to its value") << "a.s1p" << QByteArray("# GHZ S RI R50\n")
                                           << "Unexpected option in option line" << runtime;
    QTest::newRow("data before the option line")
        << "a.s1p" << QByteArray("! header\n1 0.5 0\n# GHZ S RI R 50\n")
        << "First dataline before option line" << runtime;
    QTest::newRow("text before the option line")
        << "a.s1p" << QByteArray("[Version] 2.0\n# GHZ S RI R 50\n")
        << "First dataline before option line" << runtime;

    QTest::newRow("2-port line one pair short")
        << "a.s2p" << options + "! comment\n1 1 0 2 0 3 0\n2 1 0 2 0 3 0 4 0\n"
        << "Invalid data in line 3" << runtime;
    QTest::newRow("1-port line half a pair short") << "a.s1p" << options + "1 0.5\n2 0.5 0\n"
                                                   << "Invalid data in line 2" << runtime;
    QTest::newRow("word in place of a number") << "a.s1p" << options + "1 0.5 0\n2 0.5 zero\n"
                                               << "Invalid data in line 3" << runtime;
    QTest::newRow("number with a unit") << "a.s1p" << options + "1GHz 0.5 0\n"
                                        << "Invalid data in line 2" << runtime;
    QTest::newRow("comma as decimal mark") << "a.s1p" << options + "1 0,5 0\n"
                                           << "Invalid data in line 2" << runtime;
    QTest::newRow("plus and minus") << "a.s1p" << options + "1 +-0.5 0\n"
                                    << "Invalid data in line 2" << runtime;
    QTest::newRow("frequency not a number") << "a.s1p" << options + "nan 0.5 0\n"
                                            << "Invalid data in line 2" << runtime;
    // 1e308 still fits a double, but multiplying by 1e9 for GHz overflows to infinity. The check
    // therefore has to look at the scaled frequency.
    QTest::newRow("infinite frequency") << "a.s1p" << options + "1e308 0.5 0\n"
                                        << "Invalid data in line 2" << runtime;
    // Here the number itself exceeds the range of a double.
    QTest::newRow("number out of range") << "a.s1p" << options + "1 1e999 0\n"
                                         << "Invalid data in line 2" << runtime;
    // Five numbers are also the shape of a noise line, but this frequency of 2 lies above the 1
    // before it, so the line counts as broken network data. noiseParametersEndTheNetworkData() has
    // the opposite case.
    QTest::newRow("2-port line of five numbers above the network data")
        << "a.s2p" << options + "1 1 0 2 0 3 0 4 0\n2 1 0 2 0\n3 1 0 2 0 3 0 4 0\n"
        << "Invalid data in line 3" << runtime;
    QTest::newRow("3-port row one pair short")
        << "a.s3p" << options + "1 1 0 2 0 3 0\n 1 0 2 0\n 1 0 2 0 3 0\n"
        << "Invalid data in line 3" << runtime;
    QTest::newRow("3-port row one pair long")
        << "a.s3p" << options + "1 1 0 2 0 3 0 4 0\n 1 0 2 0 3 0\n 1 0 2 0 3 0\n"
        << "Invalid data in line 2" << runtime;
    // The first line holds four of the five pairs of row one. Its continuation lacks half a pair,
    // and the message names the continuation line, not the start of the row.
    QTest::newRow("5-port continuation line short")
        << "a.s5p" << options + "1 1 0 2 0 3 0 4 0\n 5\n 1 0 2 0 3 0 4 0\n 5 0\n"
        << "Invalid data in line 3" << runtime;
}

void TestTouchstone::readErrors()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(QString, kind);
    std::string file;
    if (name.isEmpty()) {
        file = path("does-not-exist.s1p");
    } else if (name.endsWith('/')) {
        QVERIFY(QDir().mkpath(dir.filePath(name)));
        // Without the slash the folder's name ends in a valid extension, so the reader gets past
        // the name check and fails on opening.
        file = path(name.chopped(1));
    } else {
        file = write(name, content);
    }
    const auto failure = failureOf([&] { Touchstone::fromFile(file); });
    QCOMPARE(failure.text, text);
    QCOMPARE(failure.kind, kind);
}

void TestTouchstone::portCountFromExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<unsigned int>("ports");
    QTest::newRow("s1p") << "a.s1p" << 1u;
    // Letters after the "p" are tolerated, and the digit still gives the port count.
    QTest::newRow("s2px") << "measurement.s2px" << 2u;
    QTest::newRow("dotted folder") << "run.d/measurement.s4p" << 4u;
    QTest::newRow("two dots") << "filter.v2.s3p" << 3u;
    QTest::newRow("s9p") << "big.s9p" << 9u;
}

void TestTouchstone::portCountFromExtension()
{
    QFETCH(QString, name);
    QFETCH(unsigned int, ports);
    // The file has an option line and no data, so the port count can only come from the name.
    const auto set = read(name, "# GHZ S RI R 50\n");
    QCOMPARE(set.ports(), ports);
    QCOMPARE(set.points(), 0u);
}

void TestTouchstone::optionLine_data()
{
    QTest::addColumn<QByteArray>("optionLine");
    QTest::addColumn<QByteArray>("dataLine");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<Complex>("value");
    // -6.0206 dB is a magnitude of 0.5, and at 90 degrees that is 0.5j; 100 MHz is 100e6 Hz.
    QTest::newRow("lower case") << QByteArray("# mhz s db r 50")
                                << QByteArray("100 -6.0205999133 90") << 100e6 << Complex(0, 0.5);
    QTest::newRow("mixed case") << QByteArray("# kHz S Ri R 50") << QByteArray("5 0.5 0.25") << 5e3
                                << Complex(0.5, 0.25);
    QTest::newRow("no blank after #") << QByteArray("#MHZ S RI R 50") << QByteArray("100 0.5 0.25")
                                      << 100e6 << Complex(0.5, 0.25);
    QTest::newRow("hertz") << QByteArray("# HZ S RI R 50") << QByteArray("100 0.5 0.25") << 100.0
                           << Complex(0.5, 0.25);
    QTest::newRow("R 50.0") << QByteArray("# GHZ S RI R 50.0") << QByteArray("1 0.5 0.25") << 1e9
                            << Complex(0.5, 0.25);
    QTest::newRow("R last") << QByteArray("# GHZ S RI R") << QByteArray("1 0.5 0.25") << 1e9
                            << Complex(0.5, 0.25);
    // "Z" as an option would be refused as an unsupported parameter type, but behind the impedance
    // it is ignored.
    QTest::newRow("after R 50 nothing counts")
        << QByteArray("# GHZ S RI R 50 whatever Z") << QByteArray("1 0.5 0.25") << 1e9
        << Complex(0.5, 0.25);
    QTest::newRow("no format is magnitude and angle")
        << QByteArray("# GHZ S R 50") << QByteArray("2 0.5 90") << 2e9 << Complex(0, 0.5);
    // A bare "#" leaves everything at its default: GHz, S-parameters, magnitude and angle. So "2
    // 0.5 180" means 2e9 Hz and -0.5.
    QTest::newRow("only #") << QByteArray("#") << QByteArray("2 0.5 180") << 2e9
                            << Complex(-0.5, 0);
    QTest::newRow("order of options free")
        << QByteArray("# MA S KHZ R 50") << QByteArray("1 0.5 90") << 1e3 << Complex(0, 0.5);
    QTest::newRow("tabs") << QByteArray("#\tMHz\tS\tMA\tR\t50") << QByteArray("1\t0.5\t-90") << 1e6
                          << Complex(0, -0.5);
    QTest::newRow("indented") << QByteArray(" \t # MHz S MA R 50") << QByteArray("  1 0.5 -90")
                              << 1e6 << Complex(0, -0.5);
    // KHZ replaces MHZ and RI replaces DB, so the frequency 1 is 1e3 Hz and the two numbers are
    // taken as they stand.
    QTest::newRow("last option wins") << QByteArray("# MHZ KHZ S DB RI R 50")
                                      << QByteArray("1 0.5 0.25") << 1e3 << Complex(0.5, 0.25);
}

void TestTouchstone::optionLine()
{
    QFETCH(QByteArray, optionLine);
    QFETCH(QByteArray, dataLine);
    QFETCH(double, frequency);
    QFETCH(Complex, value);
    const auto set = read("option.s1p", optionLine + "\n" + dataLine + "\n");
    QCOMPARE(set.points(), 1u);
    QCOMPARE(set.point(0).frequency, frequency);
    // Angles and decibels go through rounding functions, so the value is compared with a
    // tolerance. The message prints the value read, which QVERIFY alone would not show.
    QVERIFY2(
        near(set.point(0).S[0], value, 1e-9),
        qPrintable(QString("%1 %2").arg(set.point(0).S[0].real()).arg(set.point(0).S[0].imag())));
}

void TestTouchstone::commentsBlankLinesAndCarriageReturns()
{
    // Covers CR LF line ends, blank lines, comments behind options and data, tabs, and numbers
    // without a leading zero or with a plus sign. The "!3 9 9" line must not become a point, and
    // the last line has no line end yet must still be read.
    const QByteArray text = "! made by hand\r\n"
                            "\r\n"
                            "!\r\n"
                            "  \t\r\n"
                            "# GHZ S RI R 50 ! options\r\n"
                            "! freq re im\r\n"
                            "1 0.5 -0.5 ! first\r\n"
                            "\r\n"
                            "\t2\t.25\t+1.5E-01\t\r\n"
                            "!3 9 9\r\n"
                            "3 -1e-3 2.5e+0";
    const auto set = read("comments.s1p", text);
    QCOMPARE(set.points(), 3u);
    QCOMPARE(set.point(0).frequency, 1e9);
    QCOMPARE(set.point(0).S[0], Complex(0.5, -0.5));
    QCOMPARE(set.point(1).S[0], Complex(0.25, 0.15));
    QCOMPARE(set.point(2).frequency, 3e9);
    QCOMPARE(set.point(2).S[0], Complex(-1e-3, 2.5));
}

void TestTouchstone::twoPortFileOrder()
{
    // A version 1 file stores a 2-port as S11, S21, S12, S22, column by column, unlike larger
    // matrices. The real parts 11, 21, 12, 22 spell out the places.
    const QByteArray line = "1.000000000000 11.000000000000 0.110000000000 21.000000000000 "
                            "0.210000000000 12.000000000000 0.120000000000 22.000000000000 "
                            "0.220000000000\n";
    auto set = read("order.s2p", "# GHZ S RI R 50\n" + line);
    QCOMPARE(set.points(), 1u);
    // In memory the order is by rows, so the two middle pairs of the file change places.
    const ComplexList rowOrder{{11, 0.11}, {12, 0.12}, {21, 0.21}, {22, 0.22}};
    QCOMPARE(set.point(0).S, rowOrder);

    const auto out = path("order-written");
    set.toFile(out, Touchstone::Unit::GHz, Touchstone::Format::RealImaginary);
    // Writing has to undo the exchange and give back the same bytes, with 12 decimals. If both
    // directions forgot it, this comparison alone would still pass, which is why the order in
    // memory is checked first.
    QCOMPARE(contents(out + ".s2p"), "# GHZ S RI R 50\n" + line);
}

void TestTouchstone::multiPortLayouts_data()
{
    QTest::addColumn<unsigned int>("ports");
    // Starts at 3 because 1 and 2 ports use a single line per datapoint. From 5 ports on, rows
    // need continuation lines, and 9 is the largest count a single digit can name.
    for (unsigned int n = 3; n <= 9; ++n) {
        QTest::addRow("%u ports", n) << n;
    }
}

void TestTouchstone::multiPortLayouts()
{
    QFETCH(unsigned int, ports);
    const auto text = multiPortText(ports, 3);
    const auto set = read(QString("layout.s%1p").arg(ports), text);
    QCOMPARE(set.ports(), ports);
    QCOMPARE(set.points(), 3u);
    for (unsigned int p = 0; p < 3; ++p) {
        QCOMPARE(set.point(p).frequency, 1e9 * (p + 1));
        for (unsigned int i = 0; i < ports; ++i) {
            for (unsigned int j = 0; j < ports; ++j) {
                // Exact comparison is possible since the text carries 17 digits per number.
                QCOMPARE(set.point(p).S[i * ports + j], entry(ports, i, j, p));
            }
        }
    }
}

void TestTouchstone::pointsOutOfOrderComeOutAscending()
{
    // The first value is the frequency divided by 100, so after sorting it shows whether the
    // values moved along with their frequency.
    const auto set = read("unordered.s2p", "# HZ S RI R 50\n"
                                           "300 3 0 0 0 0 0 0 0\n"
                                           "100 1 0 0 0 0 0 0 0\n"
                                           "400 4 0 0 0 0 0 0 0\n"
                                           "200 2 0 0 0 0 0 0 0\n");
    QCOMPARE(set.points(), 4u);
    for (unsigned int i = 0; i < 4; ++i) {
        QCOMPARE(set.point(i).frequency, 100.0 * (i + 1));
        QCOMPARE(set.point(i).S[0], Complex(i + 1, 0));
    }
}

void TestTouchstone::truncatedLastDatapointIsDropped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<unsigned int>("points");
    const QByteArray options = "# GHZ S RI R 50\n";
    // The second datapoint has one of its three rows, so one complete point remains.
    QTest::newRow("3-port after its first row")
        << "cut.s3p" << options + "1 1 0 2 0 3 0\n 1 0 2 0 3 0\n 1 0 2 0 3 0\n2 1 0 2 0 3 0\n"
        << 1u;
    // Two complete points come from the generator; the third ends inside its second row and is
    // dropped without an error.
    QTest::newRow("5-port in a row")
        << "cut.s5p" << multiPortText(5, 2) + "3 1 0 2 0 3 0 4 0\n 5 0\n 1 0 2 0 3 0 4 0\n"
        << 2u;
    QTest::newRow("2-port line cut short")
        << "cut.s2p" << options + "1 1 0 2 0 3 0 4 0\n2 1 0 2 0 3" << 1u;
    // A comment and blank lines after the short line are not data, so it still counts as the last
    // one.
    QTest::newRow("1-port line cut short, comment after")
        << "cut.s1p" << options + "1 0.5 0\n2 0.5 0\n3\n! end\n\n"
        << 2u;
}

void TestTouchstone::truncatedLastDatapointIsDropped()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(unsigned int, points);
    const auto set = read(name, content);
    QCOMPARE(set.points(), points);
    // The complete points lie at 1 GHz, 2 GHz and so on, so the highest frequency equals their
    // number in GHz. A remnant of the dropped point would raise it.
    QCOMPARE(set.maxFreq(), 1e9 * points);
}

void TestTouchstone::noiseParametersEndTheNetworkData()
{
    // The noise block begins at 2 GHz, which is not above the last network frequency, and has five
    // numbers where a 2-port line has nine. Everything from there on is left out, including the
    // line at 3 GHz.
    const auto set = read("noise.s2p", "# GHZ S MA R 50\n"
                                       "1 0.5 0 2 0 0.1 0 0.4 0\n"
                                       "2 0.5 0 3 0 0.1 0 0.4 0\n"
                                       "! noise parameters\n"
                                       "2 1.2 0.6 40 0.3\n"
                                       "3 1.4 0.5 60 0.2\n");
    QCOMPARE(set.points(), 2u);
    QCOMPARE(set.maxFreq(), 2e9);
    // Index 2 is S21 in memory, the second pair in the file: magnitude 3 at 0 degrees.
    QVERIFY(near(set.point(1).S[2], Complex(3, 0)));
}

void TestTouchstone::fileWithoutDataIsEmpty()
{
    const auto set = read("empty.s2p", "! nothing measured\n# GHZ S MA R 50\n! end\n");
    QCOMPARE(set.ports(), 2u);
    QCOMPARE(set.points(), 0u);
}

void TestTouchstone::outsideWorldFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<unsigned int>("ports");
    QTest::addColumn<QList<double>>("frequencies");
    // One checked value: datapoint, value number, expected.
    QTest::addColumn<int>("point");
    // The index counts row by row from 0, (i - 1) * ports + (j - 1) for Sij: S23 of 3 ports is 1 *
    // 3 + 2 = 5, and S65 of 6 ports is 5 * 6 + 4 = 34.
    QTest::addColumn<int>("index");
    QTest::addColumn<Complex>("value");
    QTest::newRow("amplifier, CR LF, tabs, noise data, S11")
        << "amplifier.s2p" << 2u << QList<double>{0.5e9, 1e9, 2e9} << 0 << 0
        << polarDegrees(0.5, -90);
    QTest::newRow("amplifier S21 with +45")
        << "amplifier.s2p" << 2u << QList<double>{0.5e9, 1e9, 2e9} << 0 << 2
        << polarDegrees(10, 45);
    QTest::newRow("amplifier S12 .01 and 1.5E+01")
        << "amplifier.s2p" << 2u << QList<double>{0.5e9, 1e9, 2e9} << 0 << 1
        << polarDegrees(0.01, 15);
    QTest::newRow("amplifier S22 before a comment")
        << "amplifier.s2p" << 2u << QList<double>{0.5e9, 1e9, 2e9} << 1 << 3
        << polarDegrees(0.3, 170);
    QTest::newRow("antenna, lower case decibel")
        << "antenna.s1p" << 1u << QList<double>{100e6, 150.5e6, 200e6, 250e6} << 1 << 0
        << dbDegrees(-6.0205999, 90);
    QTest::newRow("antenna -.5e+1 degrees")
        << "antenna.s1p" << 1u << QList<double>{100e6, 150.5e6, 200e6, 250e6} << 2 << 0
        << dbDegrees(-20, -5);
    QTest::newRow("coupler S23") << "coupler.s3p" << 3u << QList<double>{1e9, 2e9} << 0 << 5
                                 << Complex(0.05, 0);
    QTest::newRow("coupler S33") << "coupler.s3p" << 3u << QList<double>{1e9, 2e9} << 1 << 8
                                 << Complex(0.3, -0.3);
    QTest::newRow("switch S12") << "switch.s4p" << 4u << QList<double>{1e9} << 0 << 1
                                << dbDegrees(-0.5, -10);
    QTest::newRow("switch S34") << "switch.s4p" << 4u << QList<double>{1e9} << 0 << 11
                                << dbDegrees(-0.5, -10);
    QTest::newRow("six ports S16")
        << "sixport.s6p" << 6u << QList<double>{3.5e9} << 0 << 5 << Complex(0.16, 0);
    QTest::newRow("six ports S65")
        << "sixport.s6p" << 6u << QList<double>{3.5e9} << 0 << 34 << Complex(0.65, 0);
}

void TestTouchstone::outsideWorldFiles()
{
    QFETCH(QString, name);
    QFETCH(unsigned int, ports);
    QFETCH(QList<double>, frequencies);
    QFETCH(int, point);
    QFETCH(int, index);
    QFETCH(Complex, value);
    // TEST_DATA_DIR has to be a string literal, since it is joined to "/" by the compiler before
    // the name is appended.
    const auto set = Touchstone::fromFile(QString(TEST_DATA_DIR "/" + name).toStdString());
    QCOMPARE(set.ports(), ports);
    QCOMPARE(int(set.points()), frequencies.size());
    for (int i = 0; i < frequencies.size(); ++i) {
        QCOMPARE(set.point(i).frequency, frequencies[i]);
        QCOMPARE(set.point(i).S.size(), std::size_t(ports * ports));
    }
    // The tolerance is wider than the default because decibel values such as -6.0205999 are
    // themselves rounded.
    QVERIFY(near(set.point(point).S[index], value, 1e-6));
}

void TestTouchstone::writtenFileName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "out"
                                  << "out.s2p";
    QTest::newRow("other port count") << "out.s1p"
                                      << "out.s2p";
    // Only the part after the last dot is replaced, and in the next row the dot in the folder's
    // name must not be taken for the start of an extension.
    QTest::newRow("two dots") << "out.tar.gz"
                              << "out.tar.s2p";
    QTest::newRow("dotted folder") << "run.d/out"
                                   << "run.d/out.s2p";
}

void TestTouchstone::writtenFileName()
{
    QFETCH(QString, given);
    QFETCH(QString, written);
    // toFile() does not create folders, as unwritableFileIsIgnored() shows, so "run.d" has to
    // exist beforehand.
    QDir().mkpath(QFileInfo(dir.filePath(given)).path());
    numberedSet(2, 1).toFile(path(given), Touchstone::Unit::GHz, Touchstone::Format::DBAngle);
    QVERIFY(QFileInfo::exists(dir.filePath(written)));
    if (given != written) {
        QVERIFY(!QFileInfo::exists(dir.filePath(given)));
    }
    // Several rows write "out.s2p" or would find it. Without removing it, the second row could
    // pass on the file left by the first.
    QFile::remove(dir.filePath(written));
}

void TestTouchstone::writtenOptionLine_data()
{
    QTest::addColumn<Touchstone::Unit>("unit");
    QTest::addColumn<Touchstone::Format>("format");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("Hz DB") << Touchstone::Unit::Hz << Touchstone::Format::DBAngle
                           << QByteArray("# HZ S DB R 50");
    QTest::newRow("kHz MA") << Touchstone::Unit::kHz << Touchstone::Format::MagnitudeAngle
                            << QByteArray("# KHZ S MA R 50");
    QTest::newRow("MHz RI") << Touchstone::Unit::MHz << Touchstone::Format::RealImaginary
                            << QByteArray("# MHZ S RI R 50");
    QTest::newRow("GHz DB") << Touchstone::Unit::GHz << Touchstone::Format::DBAngle
                            << QByteArray("# GHZ S DB R 50");
}

void TestTouchstone::writtenOptionLine()
{
    QFETCH(Touchstone::Unit, unit);
    QFETCH(Touchstone::Format, format);
    QFETCH(QByteArray, line);
    Touchstone set(1);
    set.AddDatapoint(datapoint(2.5e9, {Complex(0, -0.5)}));
    set.toFile(path("options"), unit, format);
    const auto lines = contents(path("options.s1p")).split('\n');
    // Both lines end in a line feed, so splitting gives the option line, the data line and an
    // empty remainder.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], line);
    QVERIFY(lines[2].isEmpty());
}

void TestTouchstone::writtenLayout_data()
{
    QTest::addColumn<unsigned int>("ports");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("1 port") << 1u << QByteArray("1.000000000000 1.100000000000 -0.010000000000\n");
    QTest::newRow("3 ports: a row a line, ending in a blank")
        << 3u
        << QByteArray("1.000000000000 1.100000000000 -0.010000000000 1.200000000000 "
                      "-0.020000000000 1.300000000000 -0.030000000000 \n"
                      "2.100000000000 -0.040000000000 2.200000000000 -0.050000000000 "
                      "2.300000000000 -0.060000000000 \n"
                      "3.100000000000 -0.070000000000 3.200000000000 -0.080000000000 "
                      "3.300000000000 -0.090000000000 \n");
    // Both texts are built in one loop: the 5-port one takes every pass, the 4-port one only those
    // with i and j below 4. The frequency stands once, ahead of the first row.
    QByteArray four = "1.000000000000 ";
    QByteArray five = "1.000000000000 ";
    for (unsigned int i = 0; i < 5; ++i) {
        for (unsigned int j = 0; j < 5; ++j) {
            const auto v = entry(5, i, j);
            // After the fourth pair a line feed takes the place of the blank. A row of 4 ports
            // thus ends without a trailing blank, while a row of 5 ports ends in a blank before
            // the line feed added below.
            five += QByteArray::number(v.real(), 'f', 12) + " " +
                    QByteArray::number(v.imag(), 'f', 12) + (j == 3 ? "\n" : " ");
            if (i < 4 && j < 4) {
                const auto w = entry(4, i, j);
                four += QByteArray::number(w.real(), 'f', 12) + " " +
                        QByteArray::number(w.imag(), 'f', 12) + (j == 3 ? "\n" : " ");
            }
        }
        five += "\n";
    }
    QTest::newRow("4 ports: a row a line") << 4u << four;
    QTest::newRow("5 ports: rows continue on a second line") << 5u << five;
}

void TestTouchstone::writtenLayout()
{
    QFETCH(unsigned int, ports);
    QFETCH(QByteArray, text);
    numberedSet(ports, 1).toFile(path("layout"), Touchstone::Unit::GHz,
                                 Touchstone::Format::RealImaginary);
    const auto file = path(QString("layout.s%1p").arg(ports));
    QCOMPARE(contents(file), "# GHZ S RI R 50\n" + text);
}

void TestTouchstone::zeroInDecibelIsMinusInfinity()
{
    Touchstone set(1);
    set.AddDatapoint(datapoint(1e6, {Complex(0, 0)}));
    set.toFile(path("zero"), Touchstone::Unit::MHz, Touchstone::Format::DBAngle);
    // The logarithm of 0 is minus infinity, and it is written as "-inf" rather than replaced by
    // some low level.
    QCOMPARE(contents(path("zero.s1p")), QByteArray("# MHZ S DB R 50\n1.000000000000 -inf "
                                                    "0.000000000000\n"));
    const auto back = Touchstone::fromFile(path("zero.s1p"));
    // The reader has to accept "-inf" as a value, and 10 to the power of minus infinity is 0, so
    // the zero comes back exactly.
    QCOMPARE(back.point(0).S[0], Complex(0, 0));
}

void TestTouchstone::unwritableFileIsIgnored()
{
    // With the folder missing, the writer must neither throw nor create it. Callers get no
    // exception to tell them that nothing was saved.
    const auto failure = failureOf([&] {
        numberedSet(2, 1).toFile(path("no-such-folder/out"), Touchstone::Unit::GHz,
                                 Touchstone::Format::DBAngle);
    });
    QCOMPARE(failure.text, QString());
    QVERIFY(!QFileInfo::exists(dir.filePath("no-such-folder")));
}

void TestTouchstone::roundTrip_data()
{
    QTest::addColumn<unsigned int>("ports");
    QTest::addColumn<Touchstone::Unit>("unit");
    QTest::addColumn<Touchstone::Format>("format");
    const Touchstone::Unit units[] = {Touchstone::Unit::Hz, Touchstone::Unit::kHz,
                                      Touchstone::Unit::MHz, Touchstone::Unit::GHz};
    const Touchstone::Format formats[] = {Touchstone::Format::DBAngle,
                                          Touchstone::Format::MagnitudeAngle,
                                          Touchstone::Format::RealImaginary};
    // The names run parallel to the arrays above and are picked by the same index, so a change of
    // order has to be made in both. The loops give 4 * 4 * 3 = 48 rows.
    const char *unitNames[] = {"Hz", "kHz", "MHz", "GHz"};
    const char *formatNames[] = {"DB", "MA", "RI"};
    for (unsigned int ports = 1; ports <= 4; ++ports) {
        for (int u = 0; u < 4; ++u) {
            for (int f = 0; f < 3; ++f) {
                QTest::addRow("%u ports %s %s", ports, unitNames[u], formatNames[f])
                    << ports << units[u] << formats[f];
            }
        }
    }
}

void TestTouchstone::roundTrip()
{
    QFETCH(unsigned int, ports);
    QFETCH(Touchstone::Unit, unit);
    QFETCH(Touchstone::Format, format);
    Touchstone set(ports);
    const unsigned int values = ports * ports;
    for (unsigned int p = 0; p < 20; ++p) {
        ComplexList S;
        for (unsigned int v = 0; v < values; ++v) {
            // Magnitudes from 1e-4 to above 1 in every quadrant, and one zero.
            const double magnitude =
                p == 7 && v == 0 ? 0.0 : std::pow(10.0, -4.0 + 0.37 * ((p + v) % 13));
            // Steps of 0.31 radians take the angle from -3 through all quadrants; even the 20
            // values of the 1-port set reach -3 + 19 * 0.31 = 2.89. The zero in point 7 sends
            // "-inf" through the decibel rows.
            S.push_back(std::polar(magnitude, -3.0 + 0.31 * (p * values + v)));
        }
        // The extra 0.125 Hz tests the decimals: in GHz it is 1.25e-10, which would be lost with
        // nine digits. Frequencies rise with p, so the order survives reading and points can be
        // compared by index.
        set.AddDatapoint(datapoint(1e6 + p * 299.7e6 + 0.125, S));
    }
    set.toFile(path("roundtrip"), unit, format);
    const auto back = Touchstone::fromFile(path(QString("roundtrip.s%1p").arg(ports)));
    QCOMPARE(back.ports(), ports);
    QCOMPARE(back.points(), set.points());
    for (unsigned int p = 0; p < set.points(); ++p) {
        // Twelve decimals of a GHz resolve 1e-3 Hz, so rounding costs at most half of that.
        QVERIFY(std::abs(back.point(p).frequency - set.point(p).frequency) < 1e-3);
        for (unsigned int v = 0; v < values; ++v) {
            const Complex written = set.point(p).S[v];
            const Complex read = back.point(p).S[v];
            // The limit is absolute, since angles and decibels rounded to 12 decimals do not give
            // back the identical double.
            QVERIFY2(std::abs(read - written) < 1e-10,
                     qPrintable(QString("point %1 value %2").arg(p).arg(v)));
        }
    }
}

VNA_TEST_MAIN(TestTouchstone)
#include "tst_touchstone.moc"
