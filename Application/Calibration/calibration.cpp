/*
 * Turns raw sweeps of calibration standards into error terms per frequency and uses those terms to
 * correct measured points. Sweeps collect in measurements; constructErrorTerms checks that the
 * needed ones share one frequency grid, solves each point against the kit, validates the result
 * and then stores it in points together with type. correctMeasurement and getInterpolation read
 * points, and the raw sweeps play no part in them. The stream operators carry the sweeps and the
 * type name but not the terms, so loading solves them again, and the kit has to be in place before
 * the sweeps are read.
 */
#include "calibration.h"

#include "Calibration/filenames.h"
#include "Calibration/wholefile.h"
#include "Traces/trace.h"
#include "savefilename.h"

#include <QFileDialog>
#include <QMessageBox>
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace {

using Measurement = Calibration::Measurement;
using Type = Calibration::Type;
using Point = Calibration::Point;
using Term = std::complex<double> Calibration::Point::*;

struct MeasurementText
{
    Measurement measurement;
    // Identifies the sweep in the calibration file, where operator>> compares whole lines with it,
    // case included. Changing a key makes files written with the old one lose that sweep on
    // loading.
    const char *key;
    // Shown through getMeasurementInfo and not used for parsing, so it can be reworded freely.
    const char *name;
    const char *prerequisites;
};

// The constructor, the lookup by value and the file parser all run over this table, so a new
// Measurement needs a row here. The array size must equal the number of rows: a spare element
// would be value-initialised with a null key, which operator>> would then compare with a string.
constexpr std::array<MeasurementText, 8> measurementTexts = {{
    {Measurement::Port1Open, "Port 1 Open", "Port 1 open",
     "Open standard connected to port 1, port 2 open"},
    {Measurement::Port1Short, "Port 1 Short", "Port 1 short",
     "Short standard connected to port 1, port 2 open"},
    {Measurement::Port1Load, "Port 1 Load", "Port 1 load",
     "Load standard connected to port 1, port 2 open"},
    {Measurement::Port2Open, "Port 2 Open", "Port 2 open",
     "Port 1 open, open standard connected to port 2"},
    {Measurement::Port2Short, "Port 2 Short", "Port 2 short",
     "Port 1 open, short standard connected to port 2"},
    {Measurement::Port2Load, "Port 2 Load", "Port 2 load",
     "Port 1 open, load standard connected to port 2"},
    {Measurement::Isolation, "Isolation", "Isolation", "Both ports terminated into 50 ohm"},
    {Measurement::Through, "Through", "Through", "Port 1 connected to port 2 via through standard"},
}};

// Returns a pointer into the static table, so it stays valid for the whole run; null means the
// value has no row, and callers have to test for it.
const MeasurementText *textOf(Measurement m)
{
    auto found = std::find_if(measurementTexts.begin(), measurementTexts.end(),
                              [m](const MeasurementText &t) { return t.measurement == m; });
    return found != measurementTexts.end() ? &*found : nullptr;
}

struct TermTrace
{
    const char *name;
    // A pointer to member, so that a loop over the table can reach the same term in different
    // points.
    Term term;
    bool reflection;
};

// Besides naming the traces, this list drives the finiteness check and the interpolation. A term
// left out here would stay zero in every interpolated point while still being right on exact
// calibration points.
constexpr std::array<TermTrace, 12> termTraces = {{
    {"e00", &Point::fe00, true},
    {"F_e11", &Point::fe11, true},
    {"e10e01", &Point::fe10e01, false},
    {"e10e32", &Point::fe10e32, false},
    {"F_e22", &Point::fe22, true},
    {"e30", &Point::fe30, false},
    {"e33", &Point::re33, true},
    {"R_e11", &Point::re11, true},
    {"e23e32", &Point::re23e32, false},
    {"e23e01", &Point::re23e01, false},
    {"R_e22", &Point::re22, true},
    {"e03", &Point::re03, false},
}};

// The terms the correction divides by, and why a calibration leaves one of them zero.
struct Divisor
{
    Term term;
    const char *name;
    const char *cause;
};

// These are the four divisors of a, b, c and e in correctMeasurement, so the two places have to
// change together. The order decides which cause is reported when several are zero at the same
// frequency.
constexpr std::array<Divisor, 4> correctionDivisors = {{
    {&Point::fe10e01, "forward reflection tracking",
     "the port 1 standards cannot be told apart; measure them again."},
    {&Point::re23e32, "reverse reflection tracking",
     "the port 2 standards cannot be told apart; measure them again."},
    {&Point::fe10e32, "forward transmission tracking",
     "no transmission from port 1 to port 2 was measured with the through standard, apart from "
     "the isolation; check that the through is connected and measure it again."},
    {&Point::re23e01, "reverse transmission tracking",
     "no transmission from port 2 to port 1 was measured with the through standard, apart from "
     "the isolation; check that the through is connected and measure it again."},
}};

std::string failureText(const std::string &problem, double frequency, const std::string &advice)
{
    std::ostringstream text;
    // Fixed notation with no decimals prints a frequency as 1000000 where the default format would
    // give 1e+06.
    text << std::fixed << std::setprecision(0) << "The error terms of this calibration " << problem
         << " (first at " << frequency << " Hz). " << advice;
    return text.str();
}

std::complex<double> S11(const Protocol::Datapoint &d)
{
    return {d.real_S11, d.imag_S11};
}
std::complex<double> S21(const Protocol::Datapoint &d)
{
    return {d.real_S21, d.imag_S21};
}
std::complex<double> S12(const Protocol::Datapoint &d)
{
    return {d.real_S12, d.imag_S12};
}
std::complex<double> S22(const Protocol::Datapoint &d)
{
    return {d.real_S22, d.imag_S22};
}

// The four-iterator form of std::equal also compares lengths, so a sweep that is a prefix of
// another does not match. Frequencies must agree exactly, with no tolerance, because the solvers
// pair points of different sweeps by index.
bool sameFrequencies(const std::vector<Protocol::Datapoint> &a,
                     const std::vector<Protocol::Datapoint> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Protocol::Datapoint &x, const Protocol::Datapoint &y) {
                          return x.frequency == y.frequency;
                      });
}

// Argument order is fixed by std::lower_bound, which passes the element first and the searched
// value second.
bool lessFrequency(const Point &p, double f)
{
    return p.frequency < f;
}

// The imaginary part goes before the real part for each parameter. readPoint extracts in the same
// order, and a change to one side alone would swap values without a parse error.
void writePoint(std::ostream &os, const Protocol::Datapoint &d)
{
    os << d.pointNum << ' ' << d.frequency << ' ' << d.imag_S11 << ' ' << d.real_S11 << ' '
       << d.imag_S21 << ' ' << d.real_S21 << ' ' << d.imag_S12 << ' ' << d.real_S12 << ' '
       << d.imag_S22 << ' ' << d.real_S22 << '\n';
}

void readPoint(std::istream &in, Protocol::Datapoint &d)
{
    in >> d.pointNum >> d.frequency >> d.imag_S11 >> d.real_S11 >> d.imag_S21 >> d.real_S21 >>
        d.imag_S12 >> d.real_S12 >> d.imag_S22 >> d.real_S22;
}

}

Calibration::Calibration() : type(Type::None), minFreq(0.0), maxFreq(0.0)
{
    // Gives every standard an entry, empty at first. measurementsOnOtherSweep is const and uses
    // at(), which would throw for a missing key.
    for (const auto &text : measurementTexts) {
        measurements[text.measurement] = MeasurementData();
    }
}

// Error terms already built stay in force; they go away through resetErrorTerms or a new
// constructErrorTerms.
void Calibration::clearMeasurement(Measurement m)
{
    measurements[m].datapoints.clear();
    measurements[m].timestamp = QDateTime();
}

// Appends one point, so a sweep is built by repeated calls in ascending frequency:
// SanityCheckSamples takes the first and last points as the range. A repeated sweep needs
// clearMeasurement first, or its points land behind the old ones. The timestamp ends up as that of
// the last point.
void Calibration::addMeasurement(Measurement m, Protocol::Datapoint &d)
{
    measurements[m].datapoints.push_back(d);
    measurements[m].timestamp = QDateTime::currentDateTime();
}

// Isolation is left out because construct12TermPoints treats it as optional. Type::None yields an
// empty list, which SanityCheckSamples rejects, so no terms can be built for it.
std::vector<Measurement> Calibration::requiredMeasurements(Type t)
{
    switch (t) {
    case Type::Port1SOL:
        return {Measurement::Port1Open, Measurement::Port1Short, Measurement::Port1Load};
    case Type::Port2SOL:
        return {Measurement::Port2Open, Measurement::Port2Short, Measurement::Port2Load};
    case Type::FullSOLT:
        return {Measurement::Port1Open, Measurement::Port1Short, Measurement::Port1Load,
                Measurement::Port2Open, Measurement::Port2Short, Measurement::Port2Load,
                Measurement::Through};
    default:
        return {};
    }
}

// Succeeds when every listed sweep has points and the same frequencies as the first. As a side
// effect it sets minFreq and maxFreq, which constructErrorTerms compares with the kit; on failure
// they keep their earlier values.
bool Calibration::SanityCheckSamples(const std::vector<Measurement> &required)
{
    if (required.empty()) {
        return false;
    }
    const auto &reference = measurements[required.front()].datapoints;
    for (auto m : required) {
        const auto &sweep = measurements[m].datapoints;
        // The first pass compares the reference with itself, which looks redundant but rejects an
        // empty reference before front() and back() are called on it below.
        if (sweep.empty() || !sameFrequencies(sweep, reference)) {
            return false;
        }
    }
    minFreq = static_cast<double>(reference.front().frequency);
    maxFreq = static_cast<double>(reference.back().frequency);
    return true;
}

bool Calibration::calculationPossible(Type t)
{
    return SanityCheckSamples(requiredMeasurements(t));
}

std::vector<Measurement> Calibration::measurementsOnOtherSweep(Type t) const
{
    const auto required = requiredMeasurements(t);
    // In the dialog's row order, so that the first standard listed settles a tie.
    std::vector<Measurement> listed;
    for (auto m : Measurements(t)) {
        if (std::find(required.begin(), required.end(), m) != required.end()) {
            listed.push_back(m);
        }
    }
    // The explicit reference return type keeps the lambda from copying a whole sweep on each call.
    const auto sweepOf = [this](Measurement m) -> const auto &
    {
        return measurements.at(m).datapoints;
    };
    if (listed.empty() || std::any_of(listed.begin(), listed.end(),
                                      [&](Measurement m) { return sweepOf(m).empty(); })) {
        return {};
    }
    // Counts the standard itself too, so the result is at least 1.
    const auto sharing = [&](Measurement m) {
        return std::count_if(listed.begin(), listed.end(), [&](Measurement other) {
            return sameFrequencies(sweepOf(other), sweepOf(m));
        });
    };
    // std::max_element returns the first of equal maxima, which is what makes row order settle
    // ties. If Short has 201 points while Open and Load share 101, the counts are 1, 2, 2 and
    // Short is reported. If all three differ, the counts are 1, 1, 1, Short becomes the reference,
    // and Open and Load are reported.
    const auto majority =
        *std::max_element(listed.begin(), listed.end(),
                          [&](Measurement a, Measurement b) { return sharing(a) < sharing(b); });
    std::vector<Measurement> other;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(other),
                 [&](Measurement m) { return !sameFrequencies(sweepOf(m), sweepOf(majority)); });
    return other;
}

// The solvers index several sweeps with one counter, so they call this first; equal lengths are
// what keep that index in range.
void Calibration::requireSamples(const std::vector<Measurement> &required)
{
    if (!SanityCheckSamples(required)) {
        throw std::runtime_error("Missing/wrong calibration measurement");
    }
}

// Returns false when sweeps are missing or do not match, or when the kit's range is too narrow,
// and throws std::runtime_error when the solved terms are unusable. In all these cases the
// previous points and type remain.
bool Calibration::constructErrorTerms(Type t)
{
    if (!calculationPossible(t)) {
        return false;
    }
    // Relies on calculationPossible having just set minFreq and maxFreq for this type's sweeps.
    if (kit.minFreq() > minFreq || maxFreq > kit.maxFreq()) {
        QMessageBox::critical(nullptr, "Unable to perform calibration",
                              "The calibration kit does not support the complete span. Please "
                              "choose a different calibration kit or a narrower span.");
        return false;
    }
    // The terms in force are replaced only once the new ones are complete and usable.
    std::vector<Point> terms;
    switch (t) {
    case Type::Port1SOL:
        terms = constructPort1SOL();
        break;
    case Type::Port2SOL:
        terms = constructPort2SOL();
        break;
    // Reached by FullSOLT; Type::None has already been turned away by calculationPossible.
    default:
        terms = construct12TermPoints();
        break;
    }
    // Has to run before the divisor check: NaN compares false with everything and would slip
    // through the magnitude test there.
    requireFiniteTerms(terms);
    requireDivisibleTerms(terms);
    // points and type change together, and the sweeps were not empty, so a type other than None
    // implies at least one point. correctMeasurement depends on this, as getCalibrationPoint
    // throws without points.
    points = std::move(terms);
    type = t;
    return true;
}

// Standards that cannot be told apart, or a kit value that divides by zero, leave terms that
// would turn every corrected point into NaN.
void Calibration::requireFiniteTerms(const std::vector<Point> &terms)
{
    const auto finite = [](const Point &p) {
        return std::all_of(termTraces.begin(), termTraces.end(), [&p](const TermTrace &t) {
            return std::isfinite((p.*t.term).real()) && std::isfinite((p.*t.term).imag());
        });
    };
    const auto bad = std::find_if_not(terms.begin(), terms.end(), finite);
    if (bad != terms.end()) {
        throw std::runtime_error(failureText(
            "are not finite", bad->frequency,
            "The measured standards cannot be told apart or the calibration kit holds values "
            "that cannot be used; check the kit and measure the standards again."));
    }
}

// Finite terms can still leave the correction nothing to divide by: a through that transmits
// nothing (beyond the isolation) gives zero transmission tracking. A tracking term below the
// smallest normal double is as good as zero, since its reciprocal overflows. The correction's
// other denominator depends on the measured point and is zero only where no finite device is.
void Calibration::requireDivisibleTerms(const std::vector<Point> &terms)
{
    for (const auto &p : terms) {
        const auto zero = std::find_if(
            correctionDivisors.begin(), correctionDivisors.end(), [&p](const Divisor &d) {
                // The magnitude is tested, so a purely imaginary tracking term is accepted.
                return std::abs(p.*d.term) < std::numeric_limits<double>::min();
            });
        if (zero != correctionDivisors.end()) {
            throw std::runtime_error(
                failureText("make the correction divide by zero", p.frequency,
                            std::string("The ") + zero->name + " is zero: " + zero->cause));
        }
    }
}

// The raw sweeps and the kit are kept, so constructErrorTerms can rebuild the terms without
// measuring again.
void Calibration::resetErrorTerms()
{
    type = Type::None;
    points.clear();
}

// Solves m = e00 + e11 * c * m - delta * c for short, open and load, where m is measured (_m) and
// c is the kit's value (_c); delta stands for e00 * e11 - tracking. With kit values -1, 1, 0 and
// measured -0.7, 0.9, 0.1, denom is 1.6, directivity 0.1, match 0 and delta -0.8, so tracking is
// 0.8. Three equal measured values make denom zero, and the resulting non-finite terms are caught
// by requireFiniteTerms.
Calibration::OnePortTerms
Calibration::computeSOL(std::complex<double> s_m, std::complex<double> o_m,
                        std::complex<double> l_m, std::complex<double> s_c,
                        std::complex<double> o_c, std::complex<double> l_c)
{
    const auto denom = l_c * o_c * (o_m - l_m) + l_c * s_c * (l_m - s_m) + o_c * s_c * (s_m - o_m);
    const auto directivity = (l_c * o_m * (s_m * (o_c - s_c) + l_m * s_c) - l_c * o_c * l_m * s_m +
                              o_c * l_m * s_c * (s_m - o_m)) /
                             denom;
    const auto match = (l_c * (o_m - s_m) + o_c * (s_m - l_m) + s_c * (l_m - o_m)) / denom;
    const auto delta =
        (l_c * l_m * (o_m - s_m) + o_c * o_m * (s_m - l_m) + s_c * s_m * (l_m - o_m)) / denom;
    return {directivity, match, directivity * match - delta};
}

// Lets one solver serve both ports. The two constants below are initialised by position, so
// reordering fields of the same type would compile and silently mix up standards or terms.
struct Calibration::PortStandards
{
    Measurement shortStandard;
    Measurement open;
    Measurement load;
    std::complex<double> (*reflection)(const Protocol::Datapoint &);
    Term directivity;
    Term match;
    Term tracking;
    // The transmission terms a one-port calibration leaves neutral.
    std::array<Term, 3> neutral;
};

const Calibration::PortStandards Calibration::port1Standards{
    Measurement::Port1Short,
    Measurement::Port1Open,
    Measurement::Port1Load,
    S11,
    &Point::fe00,
    &Point::fe11,
    &Point::fe10e01,
    {&Point::fe10e32, &Point::re23e32, &Point::re23e01}};

// Port 2 is seen through S22 and fills the reverse terms, so the port 1 reflection tracking
// becomes one of its neutral terms.
const Calibration::PortStandards Calibration::port2Standards{
    Measurement::Port2Short,
    Measurement::Port2Open,
    Measurement::Port2Load,
    S22,
    &Point::re33,
    &Point::re22,
    &Point::re23e32,
    {&Point::fe10e01, &Point::fe10e32, &Point::re23e01}};

// Fills three terms of p from point i of the port's three sweeps. The caller must have checked
// that those sweeps match, since i is not tested here.
void Calibration::solvePort(Point &p, const PortStandards &port, size_t i,
                            const Calkit::Reflection &actual)
{
    const auto measured = [&](Measurement m) {
        return port.reflection(measurements[m].datapoints[i]);
    };
    // The tie order must follow the returned tuple: directivity, match, tracking. All three have
    // the same type, so the compiler would not notice a swap.
    std::tie(p.*port.directivity, p.*port.match, p.*port.tracking) =
        computeSOL(measured(port.shortStandard), measured(port.open), measured(port.load),
                   actual.Short, actual.Open, actual.Load);
}

// The open sweep supplies the frequencies; after requireSamples either of the other two would
// serve equally well.
std::vector<Point> Calibration::constructOnePortSOL(Type t, const PortStandards &port)
{
    requireSamples(requiredMeasurements(t));
    const auto &open = measurements[port.open].datapoints;
    std::vector<Point> terms;
    terms.reserve(open.size());
    for (size_t i = 0; i < open.size(); i++) {
        Point p;
        p.frequency = static_cast<double>(open[i].frequency);
        solvePort(p, port, i, kit.toReflection(p.frequency));
        // Point starts with zero terms, and a zero divisor would fail requireDivisibleTerms, so
        // the unmeasured tracking terms become 1. For a port 1 calibration the correction then
        // returns S12 and S22 unchanged, while S21 is still divided by 1 + a * fe11.
        for (auto term : port.neutral) {
            p.*term = 1.0;
        }
        terms.push_back(p);
    }
    return terms;
}

std::vector<Point> Calibration::constructPort1SOL()
{
    return constructOnePortSOL(Type::Port1SOL, port1Standards);
}

std::vector<Point> Calibration::constructPort2SOL()
{
    return constructOnePortSOL(Type::Port2SOL, port2Standards);
}

// Combines both one-port solutions with the through sweep. The order inside the loop matters:
// reflection terms first, then isolation, then load match, then transmission tracking, each step
// using the results before it.
std::vector<Point> Calibration::construct12TermPoints()
{
    auto required = requiredMeasurements(Type::FullSOLT);
    requireSamples(required);
    required.push_back(Measurement::Isolation);
    // A missing isolation sweep, or one on other frequencies, is not an error. It leaves fe30 and
    // re03 at zero, so no leakage is subtracted.
    const bool isolation_measured = SanityCheckSamples(required);

    const auto &open1 = measurements[Measurement::Port1Open].datapoints;
    const auto &through = measurements[Measurement::Through].datapoints;
    const auto &isolation = measurements[Measurement::Isolation].datapoints;
    std::vector<Point> terms;
    terms.reserve(open1.size());
    for (size_t i = 0; i < open1.size(); i++) {
        Point p;
        p.frequency = static_cast<double>(open1[i].frequency);
        const auto actual = kit.toReflection(p.frequency);
        solvePort(p, port1Standards, i, actual);
        solvePort(p, port2Standards, i, actual);
        if (isolation_measured) {
            p.fe30 = S21(isolation[i]);
            p.re03 = S12(isolation[i]);
        }
        const auto T11 = actual.ThroughS11;
        const auto T12 = actual.ThroughS12;
        const auto T21 = actual.ThroughS21;
        const auto T22 = actual.ThroughS22;
        // Determinant of the through's S-matrix. For an ideal through, with T11 = T22 = 0 and T12
        // = T21 = 1, it is -1.
        const auto deltaS = T11 * T22 - T21 * T12;
        const auto S11t = S11(through[i]);
        const auto S21t = S21(through[i]);
        const auto S12t = S12(through[i]);
        const auto S22t = S22(through[i]);
        // Load match of port 2 as seen through the known through. With an ideal through, S11t -
        // fe00 = 0.1, fe11 = 0 and fe10e01 = 0.8, the numerator is 0.1, the denominator 0.8 and
        // fe22 is 0.125.
        p.fe22 = ((S11t - p.fe00) * (1.0 - p.fe11 * T11) - T11 * p.fe10e01) /
                 ((S11t - p.fe00) * (T22 - p.fe11 * deltaS) - deltaS * p.fe10e01);
        // Needs the fe22 just computed. For an ideal through the bracket reduces to 1 - fe11 *
        // fe22. If S21t equals the isolation the result is zero, which requireDivisibleTerms
        // reports.
        p.fe10e32 = (S21t - p.fe30) *
                    ((1.0 - p.fe11 * T11) - p.fe22 * T22 + p.fe11 * p.fe22 * deltaS) / T21;
        // The reverse direction mirrors the forward one, with T11 and T22 exchanged and the port 2
        // reflection terms in place of those of port 1.
        p.re11 = ((S22t - p.re33) * (1.0 - p.re22 * T22) - T22 * p.re23e32) /
                 ((S22t - p.re33) * (T11 - p.re22 * deltaS) - deltaS * p.re23e32);
        p.re23e01 = (S12t - p.re03) *
                    ((1.0 - p.re11 * T11) - p.re22 * T22 + p.re11 * p.re22 * deltaS) / T12;
        terms.push_back(p);
    }
    return terms;
}

// Between calibration points the terms are interpolated linearly; beyond them the nearest end
// is used as it is.
Point Calibration::getCalibrationPoint(const Protocol::Datapoint &d) const
{
    if (points.empty()) {
        throw std::runtime_error("No calibration points available");
    }
    const double f = static_cast<double>(d.frequency);
    // This test and the next leave f strictly between the first and last point. The search below
    // therefore finds neither begin nor end, and both high and the element before it exist.
    if (points.front().frequency >= f) {
        return points.front();
    }
    if (f >= points.back().frequency) {
        return points.back();
    }
    const auto high = std::lower_bound(points.begin(), points.end(), f, lessFrequency);
    if (high->frequency == f) {
        return *high;
    }
    const auto low = std::prev(high);
    // At 1.25 MHz between points at 1 MHz and 2 MHz alpha is 0.25, giving 0.75 of the lower terms
    // plus 0.25 of the upper. The divisor is positive because low lies below f and high above it.
    const double alpha = (f - low->frequency) / (high->frequency - low->frequency);
    Point ret;
    ret.frequency = f;
    for (const auto &t : termTraces) {
        // Real and imaginary parts are blended, not magnitude and phase: halfway between 1 and i
        // the result is 0.5 + 0.5i, with a magnitude of about 0.71.
        ret.*t.term = (*low).*t.term * (1.0 - alpha) + (*high).*t.term * alpha;
    }
    return ret;
}

// Rewrites d in place, so calling it twice on the same point would correct it twice. Without a
// calibration the point passes through untouched.
void Calibration::correctMeasurement(Protocol::Datapoint &d)
{
    if (type == Type::None) {
        return;
    }
    const auto p = getCalibrationPoint(d);
    // Removes directivity or leakage and scales by tracking; the match terms are dealt with
    // afterwards. For a port 1 calibration with S11 = 0.5, fe00 = 0.1, fe10e01 = 0.8 and fe11 =
    // 0.1, a is 0.5, denom is 1.05 and the corrected S11 is about 0.476.
    const auto a = (S11(d) - p.fe00) / p.fe10e01;
    const auto b = (S21(d) - p.fe30) / p.fe10e32;
    const auto c = (S12(d) - p.re03) / p.re23e01;
    const auto e = (S22(d) - p.re33) / p.re23e32;
    // Each corrected parameter depends on several raw ones through this shared denominator, so all
    // four raw values are read before any field of d is overwritten.
    const auto denom = (1.0 + a * p.fe11) * (1.0 + e * p.re22) - b * c * p.fe22 * p.re11;
    const auto s11 = (a * (1.0 + e * p.re22) - p.fe22 * b * c) / denom;
    const auto s21 = b * (1.0 + e * (p.re22 - p.fe22)) / denom;
    const auto s22 = (e * (1.0 + a * p.fe11) - p.re11 * b * c) / denom;
    const auto s12 = c * (1.0 + a * (p.fe11 - p.re11)) / denom;
    d.real_S11 = static_cast<float>(s11.real());
    d.imag_S11 = static_cast<float>(s11.imag());
    d.real_S21 = static_cast<float>(s21.real());
    d.imag_S21 = static_cast<float>(s21.imag());
    d.real_S12 = static_cast<float>(s12.real());
    d.imag_S12 = static_cast<float>(s12.imag());
    d.real_S22 = static_cast<float>(s22.real());
    d.imag_S22 = static_cast<float>(s22.imag());
}

// Classifies a planned sweep against the stored points. The tests run from worst to best, so a
// sweep that leaves the calibrated span is Extrapolate even if its other points fit exactly.
Calibration::InterpolationType Calibration::getInterpolation(Protocol::SweepSettings settings)
{
    if (points.empty()) {
        return InterpolationType::NoCalibration;
    }
    const uint64_t start = settings.f_start;
    const uint64_t stop = settings.f_stop;
    if (points.front().frequency > static_cast<double>(start) ||
        static_cast<double>(stop) > points.back().frequency) {
        return InterpolationType::Extrapolate;
    }
    const auto onCalibrationPoint = [this](uint64_t frequency) {
        const double f = static_cast<double>(frequency);
        // The nearest calibration point is either the first one not below f or the one before it,
        // so both are tried, each guarded against the ends of the vector. A distance of exactly
        // 100 Hz does not count as a hit.
        const auto above = std::lower_bound(points.begin(), points.end(), f, lessFrequency);
        return (above != points.end() && std::abs(f - above->frequency) < 100.0) ||
               (above != points.begin() && std::abs(f - std::prev(above)->frequency) < 100.0);
    };
    // Each sweep frequency from the whole span: a step with its remainder dropped would drift by
    // up to a hertz a point off the instrument's (500 Hz at the last of 4501 points from 1 MHz to
    // 6 GHz).
    const unsigned int steps = settings.points > 1 && stop > start ? settings.points - 1u : 0u;
    for (unsigned int i = 0; i <= steps; ++i) {
        // Multiplying before dividing keeps the last offset equal to the full span, and the
        // 128-bit product cannot overflow. For 4 points from 1 MHz to 2 MHz the offsets are 0,
        // 333333, 666666 and 1000000. std::max avoids dividing by zero when steps is 0.
        const auto offset = static_cast<uint64_t>(static_cast<unsigned __int128>(stop - start) * i /
                                                  std::max(steps, 1u));
        if (!onCalibrationPoint(start + offset)) {
            return InterpolationType::Interpolate;
        }
    }
    // Unchanged asks for exactly equal end frequencies, while the loop tolerated small offsets.
    // The number of points is not compared: 6 points over a span calibrated with 11 evenly spaced
    // ones also count as Unchanged.
    if (points.front().frequency == static_cast<double>(start) &&
        points.back().frequency == static_cast<double>(stop)) {
        return InterpolationType::Unchanged;
    }
    return InterpolationType::Exact;
}

std::vector<Trace *> Calibration::getErrorTermTraces()
{
    std::vector<Trace *> traces;
    // Creates a trace for each term even when there are no points; those traces simply stay empty.
    for (const auto &t : termTraces) {
        auto trace = new Trace(t.name, Qt::red, Trace::LiveParameter::S11);
        trace->setCalibration(true);
        trace->setReflection(t.reflection);
        for (const auto &p : points) {
            Trace::Data d;
            d.frequency = p.frequency;
            d.S = p.*t.term;
            trace->addData(d);
        }
        traces.push_back(trace);
    }
    return traces;
}

// Terms already solved still reflect the previous kit until constructErrorTerms runs again.
void Calibration::setCalibrationKit(const Calkit &newKit)
{
    kit = newKit;
}

// operator>> recognises type lines by this list. None is absent, so a file saved without a
// calibration loads its sweeps and builds no terms.
std::vector<Type> Calibration::Types()
{
    return {Type::Port1SOL, Type::Port2SOL, Type::FullSOLT};
}

// Gives the order of display, short before open, and includes the optional Isolation for a full
// calibration. Use requiredMeasurements to decide what must be present.
std::vector<Measurement> Calibration::Measurements(Type t)
{
    switch (t) {
    case Type::Port1SOL:
        return {Measurement::Port1Short, Measurement::Port1Open, Measurement::Port1Load};
    case Type::Port2SOL:
        return {Measurement::Port2Short, Measurement::Port2Open, Measurement::Port2Load};
    case Type::FullSOLT:
    case Type::None:
        return {Measurement::Port1Short, Measurement::Port1Open, Measurement::Port1Load,
                Measurement::Port2Short, Measurement::Port2Open, Measurement::Port2Load,
                Measurement::Through,    Measurement::Isolation};
    }
    return {};
}

QString Calibration::MeasurementToString(Measurement m)
{
    const auto text = textOf(m);
    return text ? text->key : "Unknown";
}

// These names are also written to the calibration file and matched on reading. They must differ
// from all measurement keys, which operator>> tries first.
QString Calibration::TypeToString(Type t)
{
    switch (t) {
    case Type::Port1SOL:
        return "Port 1";
    case Type::Port2SOL:
        return "Port 2";
    case Type::FullSOLT:
        return "SOLT";
    default:
        return "None";
    }
}

Calibration::MeasurementInfo Calibration::getMeasurementInfo(Measurement m)
{
    MeasurementInfo info;
    if (const auto text = textOf(m)) {
        info.name = text->name;
        info.prerequisites = text->prerequisites;
    }
    const auto &data = measurements[m];
    info.points = static_cast<unsigned int>(data.datapoints.size());
    // An empty sweep leaves fmin and fmax at 0, so points has to be checked before they are used.
    if (!data.datapoints.empty()) {
        info.fmin = static_cast<double>(data.datapoints.front().frequency);
        info.fmax = static_cast<double>(data.datapoints.back().frequency);
    }
    info.timestamp = data.timestamp;
    return info;
}

std::ostream &operator<<(std::ostream &os, const Calibration &c)
{
    // The caller's number format is saved here and restored at the end. In between, the fixed
    // settings keep the file independent of it; floating-point values get six significant digits,
    // so 0.12345678 is written as 0.123457.
    const auto flags = os.flags();
    const auto precision = os.precision();
    os << std::defaultfloat << std::setprecision(6);
    for (const auto &[measurement, data] : c.measurements) {
        // Standards without points are omitted, so loading leaves whatever is stored for them.
        if (data.datapoints.empty()) {
            continue;
        }
        os << Calibration::MeasurementToString(measurement).toStdString() << '\n'
           << data.timestamp.toSecsSinceEpoch() << '\n'
           << data.datapoints.size() << '\n';
        for (const auto &d : data.datapoints) {
            writePoint(os, d);
        }
    }
    // The type comes after all sweeps because reading this line triggers the calculation, which
    // needs them already loaded.
    os << Calibration::TypeToString(c.type).toStdString() << '\n';
    os.flags(flags);
    os.precision(precision);
    return os;
}

void Calibration::readMeasurement(std::istream &in, Measurement m, const std::string &name)
{
    // Drops the partly read sweep before throwing, so a truncated one cannot take part in a later
    // calculation. Sweeps read before it remain.
    const auto fail = [&] {
        clearMeasurement(m);
        throw std::runtime_error("Failed to parse measurement \"" + name +
                                 "\", aborting calibration data import.");
    };
    clearMeasurement(m);
    uint32_t seconds = 0;
    uint32_t count = 0;
    in >> seconds >> count;
    if (in.fail()) {
        fail();
    }
    auto &data = measurements[m];
    data.timestamp = QDateTime::fromSecsSinceEpoch(seconds);
    // Points are added one by one with no memory reserved from count, so a count that is too large
    // ends in a parse failure once the data runs out.
    for (uint32_t i = 0; i < count; i++) {
        Protocol::Datapoint d{};
        readPoint(in, d);
        data.datapoints.push_back(d);
        // End of file counts as failure even if the last number was read, so a line break must
        // follow the final point. writePoint ends each line with one.
        if (in.eof() || in.fail()) {
            fail();
        }
    }
}

// Reading adds to what is stored: standards the file does not name keep their sweeps.
std::istream &operator>>(std::istream &in, Calibration &c)
{
    std::string line;
    // After a sweep, the line break behind its last number is still unread and arrives here as an
    // empty line. It matches no key or type and is skipped, as is any other unknown line.
    while (std::getline(in, line)) {
        const auto named =
            std::find_if(measurementTexts.begin(), measurementTexts.end(),
                         [&line](const MeasurementText &t) { return line == t.key; });
        if (named != measurementTexts.end()) {
            c.readMeasurement(in, named->measurement, line);
            continue;
        }
        for (auto t : Calibration::Types()) {
            if (line != Calibration::TypeToString(t).toStdString()) {
                continue;
            }
            // Checked here so that incomplete data raises an error naming the type;
            // constructErrorTerms would just return false.
            if (!c.calculationPossible(t)) {
                throw std::runtime_error("Incomplete calibration data, the requested \"" + line +
                                         "\"-Calibration could not be performed.");
            }
            c.constructErrorTerms(t);
            break;
        }
    }
    return in;
}

bool Calibration::saveToFile(QString filename)
{
    if (filename.isEmpty()) {
        filename = chooseSaveFileName(nullptr, "Save calibration data", "Calibration files (*.cal)",
                                      [](const QString &chosen) {
                                          const QString base = FileNames::baseName(chosen);
                                          return QStringList{base + ".cal", base + ".calkit"};
                                      });
        // An empty name after the dialog means the user cancelled, so this returns false without a
        // message.
        if (filename.isEmpty()) {
            return false;
        }
    }
    const QString base = FileNames::baseName(filename);
    std::ostringstream text;
    // The text is built in memory first, so no file has been touched while the calibration is
    // being formatted.
    text << *this;
    // A calibration reloads against the kit beside it, so the pair is replaced whole or not at all.
    const auto result = writeWholeFiles({{(base + ".cal").toStdString(), text.str()},
                                         {(base + ".calkit").toStdString(), kit.fileText()}});
    if (!result.written()) {
        QMessageBox::warning(nullptr, "Unable to save calibration",
                             "The calibration could not be written to " +
                                 QString::fromStdString(result.unwritten) + "." +
                                 QString::fromStdString(result.notes));
        return false;
    }
    return true;
}

bool Calibration::openFromFile(QString filename)
{
    if (filename.isEmpty()) {
        filename = QFileDialog::getOpenFileName(nullptr, "Load calibration data", "",
                                                "Calibration files (*.cal)", nullptr,
                                                QFileDialog::DontUseNativeDialog);
        if (filename.isEmpty()) {
            return false;
        }
    }
    try {
        // Loaded before the sweeps because reading the type line solves the terms against kit. If
        // this throws, the assignment does not happen: the kit already held stays, and loading
        // goes on after the warning.
        kit = Calkit::fromFile((FileNames::baseName(filename) + ".calkit").toStdString());
    } catch (const std::exception &e) {
        QMessageBox::warning(nullptr, "Missing calibration kit",
                             "The calibration kit file associated with the selected calibration "
                             "could not be parsed. The calibration might not be accurate. (" +
                                 QString::fromStdString(e.what()) + ")");
    }
    std::ifstream file(filename.toStdString());
    try {
        file >> *this;
    } catch (const std::exception &e) {
        // Reached when a sweep cannot be parsed, data is incomplete or the terms are unusable.
        // Sweeps read up to then, and a newly loaded kit, are not rolled back.
        QMessageBox::warning(nullptr, "File parsing error", QString::fromStdString(e.what()));
        return false;
    }
    return true;
}
