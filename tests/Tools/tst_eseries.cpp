/*
 * Checks ESeries::ToESeries, which rounds a value to a member of a preferred-number series,
 * against tables and a formula held here. One helper walks a decade by asking the function again
 * and again for the next higher member; another computes the same decade independently as a
 * rounded geometric series with corrections. The data-driven tests compare members, points between
 * neighbours and hand-picked values over several powers of ten. Input that has no decade, such as
 * zero, negatives and infinity, must come back unchanged.
 */
#include "testmain.h"

#include "Tools/eseries.h"

#include <cmath>
#include <limits>
#include <vector>

using Series = ESeries::Series;
using Type = ESeries::Type;

// QTest::addColumn and QFETCH pass values through QMetaType, so these types have to be declared to
// it, and at global scope.
Q_DECLARE_METATYPE(Series)
Q_DECLARE_METATYPE(Type)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

const std::vector<Series> allSeries = {Series::E6, Series::E12, Series::E24, Series::E48,
                                       Series::E96};

int seriesSize(Series s)
{
    // Depends on the enumerators' numeric values: 3 << 1 is 6 and 3 << 5 is 96, so E6 must be 1
    // and E96 must be 5. Reordering the enum breaks the expected sizes.
    return 3 << static_cast<int>(s);
}

bool near(double a, double b)
{
    // The tolerance is relative to b, the expected value, so it works alike for 4.7e-12 and 4.7e3.
    // Infinities never pass, because their difference is NaN.
    return std::abs(a - b) <= 1e-12 * std::abs(b);
}

// The members of one decade, found by stepping upwards from 1.0.
std::vector<double> members(Series s)
{
    std::vector<double> list;
    // Type::Higher moves on even from an exact member, which is what makes the walk advance. The
    // limit lies between 9.76, the last member of E96, and 10, so a 10 with a small rounding error
    // still ends the decade.
    for (double v = 1.0; v < 9.995; v = ESeries::ToESeries(v, s, Type::Higher)) {
        list.push_back(v);
        // Stops an endless loop if a step fails to advance. The largest series has 96 members, so
        // a correct walk is never cut short, and a cut one fails the size check.
        if (list.size() > 100) {
            break;
        }
    }
    return list;
}

// The geometric series rounded to two (three) significant digits; the standard departs from it
// only in E24 (and so E12 and E6) from 2.7 to 8.2.
std::vector<double> expectedMembers(Series s)
{
    const int n = seriesSize(s);
    const double scale = n <= 24 ? 10.0 : 100.0;
    std::vector<double> list;
    for (int i = 0; i < n; i++) {
        // For E48 the last step is 10^(47/48) = 9.531, which becomes 9.53. The cast keeps i / n
        // from being an integer division.
        list.push_back(std::round(std::pow(10.0, double(i) / n) * scale) / scale);
    }
    if (n <= 24) {
        const std::vector<std::pair<double, double>> departures = {
            {2.6, 2.7}, {2.9, 3.0}, {3.2, 3.3}, {3.5, 3.6},
            {3.8, 3.9}, {4.2, 4.3}, {4.6, 4.7}, {8.3, 8.2}};
        // E6, for instance, gets 10^(3/6) = 3.16, rounded to 3.2 and replaced by 3.3. No
        // replacement value is itself a key, so a member is changed at most once.
        for (auto &v : list) {
            for (const auto &[geometric, standard] : departures) {
                if (near(v, geometric)) {
                    v = standard;
                }
            }
        }
    }
    return list;
}

}

// Qt Test runs a slot once for each row that its partner with the suffix _data adds.
class TestESeries : public QObject
{
    Q_OBJECT
private slots:
    void holdsTheStandardsTables_data();
    void holdsTheStandardsTables();
    void keepsEveryMemberInEveryDecade_data();
    void keepsEveryMemberInEveryDecade();
    void roundsBetweenNeighbours_data();
    void roundsBetweenNeighbours();
    void roundsWorkedExamples_data();
    void roundsWorkedExamples();
    void passesValuesWithoutDecade_data();
    void passesValuesWithoutDecade();
};

void TestESeries::holdsTheStandardsTables_data()
{
    QTest::addColumn<Series>("series");
    QTest::addColumn<std::vector<double>>("listed");
    QTest::newRow("E6") << Series::E6 << std::vector<double>{1.0, 1.5, 2.2, 3.3, 4.7, 6.8};
    QTest::newRow("E12") << Series::E12 << std::vector<double>{1.0, 1.2, 1.5, 1.8, 2.2, 2.7,
                                                               3.3, 3.9, 4.7, 5.6, 6.8, 8.2};
    QTest::newRow("E24") << Series::E24
                         << std::vector<double>{1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0,
                                                2.2, 2.4, 2.7, 3.0, 3.3, 3.6, 3.9, 4.3,
                                                4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};
    QTest::newRow("E48") << Series::E48 << expectedMembers(Series::E48);
    QTest::newRow("E96") << Series::E96 << expectedMembers(Series::E96);
}

void TestESeries::holdsTheStandardsTables()
{
    QFETCH(Series, series);
    QFETCH(std::vector<double>, listed);
    const auto found = members(series);
    // Has to come before the loop, which indexes listed by the positions of found.
    QCOMPARE(int(found.size()), seriesSize(series));
    // Compares exactly, without tolerance: dividing a whole number by 10 or 100 gives the same
    // double as the decimal literal. E48 and E96 take their list from the formula, so for them the
    // comparison with found is the one that counts.
    QCOMPARE(listed, expectedMembers(series));
    for (size_t i = 0; i < found.size(); i++) {
        QVERIFY2(near(found[i], listed[i]), qPrintable(QString::number(found[i])));
    }
    QCOMPARE(ESeries::ToESeries(found.back(), series, Type::Higher), 10.0);
}

void TestESeries::keepsEveryMemberInEveryDecade_data()
{
    QTest::addColumn<Series>("series");
    QTest::addColumn<int>("exponent");
    for (auto s : allSeries) {
        for (int exponent = -12; exponent <= 3; exponent++) {
            QTest::addRow("E%d, 1e%d", seriesSize(s), exponent) << s << exponent;
        }
    }
}

// Values as a user types them ("4.7e-9"), not as the scaling makes them.
void TestESeries::keepsEveryMemberInEveryDecade()
{
    QFETCH(Series, series);
    QFETCH(int, exponent);
    const auto list = expectedMembers(series);
    for (size_t i = 0; i < list.size(); i++) {
        // Parsing "4.70e-9" gives the nearest double, while 4.7 * 1e-9 may differ in the last bit.
        // Two decimals hold all three significant digits.
        const double value = QString("%1e%2").arg(list[i], 0, 'f', 2).arg(exponent).toDouble();
        const double next = i + 1 < list.size() ? list[i + 1] : 10.0;
        const double nextValue = QString("%1e%2").arg(next, 0, 'f', 2).arg(exponent).toDouble();
        const QString what = QString::number(value, 'g', 17);
        QVERIFY2(near(ESeries::ToESeries(value, series, Type::BestMatch), value), qPrintable(what));
        // Lower must not slip to the previous member when scaling leaves a member slightly below
        // its table value.
        QVERIFY2(near(ESeries::ToESeries(value, series, Type::Lower), value), qPrintable(what));
        QVERIFY2(near(ESeries::ToESeries(value, series, Type::Higher), nextValue),
                 qPrintable(what));
    }
}

void TestESeries::roundsBetweenNeighbours_data()
{
    keepsEveryMemberInEveryDecade_data();
}

// A value 30 % of the way from a member to the next goes down, one 70 % of the way goes up;
// the last member's upper neighbour is 10 of the same decade, the first of the next.
void TestESeries::roundsBetweenNeighbours()
{
    QFETCH(Series, series);
    QFETCH(int, exponent);
    const double decade = std::pow(10.0, exponent);
    auto list = expectedMembers(series);
    list.push_back(10.0);
    for (size_t i = 0; i + 1 < list.size(); i++) {
        const double lower = list[i] * decade;
        const double upper = list[i + 1] * decade;
        for (double fraction : {0.3, 0.7}) {
            // Between 4.7 and 6.8 in E6 this gives 5.33, expected to become 4.7, and 6.17,
            // expected to become 6.8.
            const double value = lower + fraction * (upper - lower);
            const double best = fraction < 0.5 ? lower : upper;
            const QString what = QString::number(value, 'g', 17);
            QVERIFY2(near(ESeries::ToESeries(value, series, Type::BestMatch), best),
                     qPrintable(what));
            QVERIFY2(near(ESeries::ToESeries(value, series, Type::Lower), lower), qPrintable(what));
            QVERIFY2(near(ESeries::ToESeries(value, series, Type::Higher), upper),
                     qPrintable(what));
        }
    }
}

void TestESeries::roundsWorkedExamples_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<Series>("series");
    QTest::addColumn<Type>("type");
    QTest::addColumn<double>("expected");
    QTest::newRow("member stays") << 4.7e-9 << Series::E6 << Type::BestMatch << 4.7e-9;
    // 1.25 lies exactly 0.25 from both 1.0 and 1.5, and both distances are exact in binary, so
    // this row fixes the tie rule.
    QTest::newRow("tie goes up") << 1.25 << Series::E6 << Type::BestMatch << 1.5;
    // 8.0 is 1.2 above 6.8 but 2.0 below 10; in the next row 9.0 is 2.2 above and only 1.0 below.
    QTest::newRow("8.0 to 6.8") << 8.0 << Series::E6 << Type::BestMatch << 6.8;
    QTest::newRow("9.0 to 10") << 9.0 << Series::E6 << Type::BestMatch << 10.0;
    QTest::newRow("9.9 to 10") << 9.9 << Series::E24 << Type::BestMatch << 10.0;
    // The midpoint between 9.1 and 10 is 9.55, so the result leaves the decade upwards instead of
    // wrapping to its first member.
    QTest::newRow("9.6 up, not to 1.0") << 9.6 << Series::E24 << Type::BestMatch << 10.0;
    QTest::newRow("9.6 pF up") << 9.6e-12 << Series::E24 << Type::BestMatch << 1e-11;
    QTest::newRow("9.9 kOhm up") << 9.9e3 << Series::E96 << Type::BestMatch << 1e4;
    QTest::newRow("33.3 nH") << 3.33e-8 << Series::E12 << Type::BestMatch << 3.3e-8;
    QTest::newRow("12.4 pF") << 1.24e-11 << Series::E24 << Type::BestMatch << 1.2e-11;
    QTest::newRow("lower of a member") << 4.7 << Series::E6 << Type::Lower << 4.7;
    QTest::newRow("higher of a member") << 4.7 << Series::E6 << Type::Higher << 6.8;
    QTest::newRow("lower of 5") << 5.0 << Series::E6 << Type::Lower << 4.7;
    QTest::newRow("higher of the last") << 6.8 << Series::E6 << Type::Higher << 10.0;
    QTest::newRow("1000") << 1000.0 << Series::E6 << Type::BestMatch << 1000.0;
    QTest::newRow("E24 departs from the geometric 8.3")
        << 8.3e-6 << Series::E24 << Type::BestMatch << 8.2e-6;
    QTest::newRow("E48 9.53") << 9.5e-9 << Series::E48 << Type::BestMatch << 9.53e-9;
    QTest::newRow("E96 9.76") << 9.8e-9 << Series::E96 << Type::Lower << 9.76e-9;
}

void TestESeries::roundsWorkedExamples()
{
    QFETCH(double, value);
    QFETCH(Series, series);
    QFETCH(Type, type);
    QFETCH(double, expected);
    const double rounded = ESeries::ToESeries(value, series, type);
    QVERIFY2(near(rounded, expected), qPrintable(QString::number(rounded, 'g', 17)));
}

void TestESeries::passesValuesWithoutDecade_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<Series>("series");
    const double inf = std::numeric_limits<double>::infinity();
    for (auto s : {Series::Ideal, Series::E12, Series::E96}) {
        // The shift in seriesSize has no meaning for Ideal, so its rows are labelled 0.
        const int n = s == Series::Ideal ? 0 : seriesSize(s);
        QTest::addRow("zero, %d", n) << 0.0 << s;
        QTest::addRow("negative zero, %d", n) << -0.0 << s;
        QTest::addRow("negative, %d", n) << -4.7e-9 << s;
        QTest::addRow("infinite, %d", n) << inf << s;
        QTest::addRow("negative infinite, %d", n) << -inf << s;
    }
    QTest::newRow("unrounded, Ideal") << 1.2345e-7 << Series::Ideal;
}

void TestESeries::passesValuesWithoutDecade()
{
    QFETCH(double, value);
    QFETCH(Series, series);
    for (auto type : {Type::BestMatch, Type::Lower, Type::Higher}) {
        const double result = ESeries::ToESeries(value, series, type);
        QCOMPARE(result, value);
        // Needed for negative zero, which compares equal to zero.
        QCOMPARE(std::signbit(result), std::signbit(value));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, so it is tested apart from the rows.
    QVERIFY(std::isnan(ESeries::ToESeries(nan, series, Type::BestMatch)));
}

VNA_TEST_MAIN(TestESeries)
#include "tst_eseries.moc"
