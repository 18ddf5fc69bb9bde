/*
 * Pins down how numbers become text with an SI prefix and how such text is read back, using tables
 * of inputs and expected results. Each _data slot fills the rows that Qt Test feeds one by one to
 * the slot of the same name, which makes a single call and compares. Column names and types must
 * agree between the two, since QFETCH looks them up by name at run time.
 */
#include "testmain.h"
#include "unit.h"

#include <cmath>
#include <limits>

class TestUnit : public QObject
{
    Q_OBJECT
private slots:
    void toString_data();
    void toString();
    void prefixFactors_data();
    void prefixFactors();
    void fromString_data();
    void fromString();
};

// Prefix lists run from the smallest factor to the largest, and a space in them stands for factor
// 1. That space is itself printed as the prefix, which is why "50.0000 Hz" has a gap and
// "1.50000GHz" has none. Precision normally counts digits on both sides of the point: 2.15 GHz at
// 6 gives one digit before it and five after.
void TestUnit::toString_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("prefixes");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("text");
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("1.5 GHz") << 1.5e9 << "Hz"
                             << " kMG" << 6 << "1.50000GHz";
    QTest::newRow("2.15 GHz") << 2.15e9 << "Hz"
                              << " kMG" << 6 << "2.15000GHz";
    QTest::newRow("50 kHz") << 50e3 << "Hz"
                            << " kMG" << 3 << "50.0kHz";
    QTest::newRow("50 Hz, space prefix") << 50.0 << "Hz"
                                         << " kMG" << 6 << "50.0000 Hz";
    QTest::newRow("negative") << -3e6 << "Hz"
                              << " kMG" << 4 << "-3.000MHz";
    QTest::newRow("4.7 nF, a digit fewer") << 4.7e-9 << "F"
                                           << "pnum " << 4 << "4.70nF";
    QTest::newRow("1 mF") << 1e-3 << "F"
                          << "pnum " << 4 << "1.000mF";
    // With no larger prefix listed, G stays and the number grows: four digits before the point
    // leave two of the six after it.
    QTest::newRow("no prefix beyond G") << 5e12 << "Hz"
                                        << " kMG" << 6 << "5000.00GHz";
    // The prefix follows the unrounded value: 999999.9 is below 1e6, so k is used, and 999.9999
    // then rounds to 1000 instead of moving on to 1.00M.
    QTest::newRow("rounding after the prefix") << 999999.9 << "Hz"
                                               << " kMG" << 3 << "1000kHz";
    QTest::newRow("zero") << 0.0 << "Hz"
                          << " kMG" << 6 << "0 Hz";
    QTest::newRow("negative zero") << -0.0 << "Hz"
                                   << " kMG" << 6 << "0 Hz";
    // Values that are not finite give the bare word NaN, with no sign, prefix or unit.
    QTest::newRow("infinity") << infinity << "Hz"
                              << " kMG" << 6 << "NaN";
    QTest::newRow("minus infinity") << -infinity << "Hz"
                                    << " kMG" << 6 << "NaN";
    QTest::newRow("NaN") << std::nan("") << "Hz"
                         << " kMG" << 6 << "NaN";
    QTest::newRow("1 GHz") << 1e9 << "Hz"
                           << " kMG" << 6 << "1.00000GHz";
    QTest::newRow("999 Hz") << 999.0 << "Hz"
                            << " kMG" << 6 << "999.000 Hz";
    QTest::newRow("1 kHz") << 1000.0 << "Hz"
                           << " kMG" << 6 << "1.00000kHz";
    QTest::newRow("below the smallest prefix") << 1e-3 << "Hz"
                                               << " kMG" << 4 << "0.001 Hz";
    // Precision does not cut whole digits: all five remain at precision 4, with no decimals.
    QTest::newRow("no scaling list") << 12345.0 << "dB"
                                     << " " << 4 << "12345 dB";
    // In pF the value is 0.0002, which two decimals show as 0.00; unlike a true zero, it keeps its
    // decimals and prefix.
    QTest::newRow("tiny with no prefix left") << 2e-16 << "F"
                                              << "pnum " << 3 << "0.00pF";
    QTest::newRow("empty unit") << 2.5e6 << ""
                                << " kMG" << 4 << "2.500M";
    QTest::newRow("list without a space") << 1500.0 << "Hz"
                                          << "kMG" << 4 << "1500Hz";
}

void TestUnit::toString()
{
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QString, prefixes);
    QFETCH(int, precision);
    QFETCH(QString, text);
    QCOMPARE(Unit::ToString(value, unit, prefixes, precision), text);
}

void TestUnit::prefixFactors_data()
{
    QTest::addColumn<char>("prefix");
    QTest::addColumn<double>("factor");
    QTest::newRow("f") << 'f' << 1e-15;
    QTest::newRow("p") << 'p' << 1e-12;
    QTest::newRow("n") << 'n' << 1e-9;
    QTest::newRow("u") << 'u' << 1e-6;
    QTest::newRow("m") << 'm' << 1e-3;
    QTest::newRow("space") << ' ' << 1.0;
    QTest::newRow("k") << 'k' << 1e3;
    QTest::newRow("M") << 'M' << 1e6;
    QTest::newRow("G") << 'G' << 1e9;
    QTest::newRow("T") << 'T' << 1e12;
    QTest::newRow("P") << 'P' << 1e15;
    // Case matters, as m and M or p and P are different factors. An unknown character is expected
    // to give 0.0, not 1.0.
    QTest::newRow("K is not kilo") << 'K' << 0.0;
    QTest::newRow("g is not giga") << 'g' << 0.0;
    QTest::newRow("NUL") << '\0' << 0.0;
}

void TestUnit::prefixFactors()
{
    QFETCH(char, prefix);
    QFETCH(double, factor);
    // QCOMPARE allows doubles a small relative difference, so 1e-15 is still told apart from 0.0,
    // and an expected 0.0 has to match exactly.
    QCOMPARE(Unit::SIPrefixToFactor(prefix), factor);
}

// NaN in the value column marks text that must be rejected. The unit may be written in any case,
// but the prefix must match the list exactly, so "1.5Ghz" is read and "1.5 ghz" is not.
void TestUnit::fromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("prefixes");
    QTest::addColumn<double>("value");
    const double nan = std::nan("");
    QTest::newRow("unit in any case") << "1.5Ghz"
                                      << "Hz"
                                      << " kMG" << 1.5e9;
    QTest::newRow("prefix in the wrong case") << "1.5 ghz"
                                              << "Hz"
                                              << " kMG" << nan;
    QTest::newRow("space prefix") << "100 Hz"
                                  << "Hz"
                                  << " kMG" << 100.0;
    QTest::newRow("no unit") << "2.4G"
                             << "Hz"
                             << " kMG" << 2.4e9;
    QTest::newRow("word") << "abc"
                          << "Hz"
                          << " kMG" << nan;
    QTest::newRow("empty") << ""
                           << "Hz"
                           << " kMG" << nan;
    QTest::newRow("only the unit") << "Hz"
                                   << "Hz"
                                   << " kMG" << nan;
    QTest::newRow("unit text without a unit") << "Hz"
                                              << ""
                                              << " " << nan;
    // A prefix counts only if the caller's list holds it; the same text gives 5000 in the next
    // row.
    QTest::newRow("kilo not allowed") << "5k"
                                      << "Hz"
                                      << "pnum " << nan;
    QTest::newRow("kilo allowed") << "5k"
                                  << "Hz"
                                  << " kMG" << 5000.0;
    QTest::newRow("nano") << "4.7nF"
                          << "F"
                          << "pnum " << 4.7e-9;
    QTest::newRow("plain number") << "  -12.5  "
                                  << "Hz"
                                  << " kMG" << -12.5;
    // The exponent belongs to the number and the k to the prefix: 1e3 times 1e3 is 1e6.
    QTest::newRow("exponent") << "1e3kHz"
                              << "Hz"
                              << " kMG" << 1e6;
    QTest::newRow("only a prefix") << "k"
                                   << "Hz"
                                   << " kMG" << nan;
    // The character is in the list, so the text is not rejected with NaN; the expected 0.0 matches
    // 5 times the factor 0.0 of an unknown prefix.
    QTest::newRow("non-Latin-1 prefix")
        << QString("5") + QChar(0x3bc) << "" << QString(QChar(0x3bc)) + " " << 0.0;
}

void TestUnit::fromString()
{
    QFETCH(QString, text);
    QFETCH(QString, unit);
    QFETCH(QString, prefixes);
    QFETCH(double, value);
    const double result = Unit::FromString(text, unit, prefixes);
    // NaN is not equal to itself, so rejected text needs its own check; the message shows the
    // number that came back instead.
    if (std::isnan(value)) {
        QVERIFY2(std::isnan(result), qPrintable(QString::number(result)));
    } else {
        QCOMPARE(result, value);
    }
}

// Q_OBJECT in a .cpp file needs the moc output included here, after the class it refers to.
VNA_TEST_MAIN(TestUnit)
#include "tst_unit.moc"
