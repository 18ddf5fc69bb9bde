#pragma once

#include "Calibration/calibration.h"
#include "Traces/trace.h"
#include "VirtualInstrument/measurementmodel.h"

#include <QtTest>
#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <string>
#include <vector>

// What an analyzer with known error terms measures: the raw sweeps of the standards and of a
// device, generated with the virtual instrument's 12-term error model.
namespace TwelveTermModel {

using Complex = std::complex<double>;
using Measurement = Calibration::Measurement;

struct TwoPort
{
    Complex S11, S12, S21, S22;
};

// The virtual instrument's own forward model, with the calibration's term names.
inline TwoPort measure(const Calibration::Point &e, const TwoPort &s)
{
    const VirtualInstrument::ErrorTerms terms{e.fe00, e.fe11, e.fe10e01, e.fe10e32, e.fe22, e.fe30,
                                              e.re33, e.re11, e.re23e32, e.re23e01, e.re22, e.re03};
    const auto m = VirtualInstrument::applyErrorTerms(terms, {s.S11, s.S21, s.S12, s.S22});
    TwoPort measured;
    measured.S11 = m.s11;
    measured.S12 = m.s12;
    measured.S21 = m.s21;
    measured.S22 = m.s22;
    return measured;
}

inline Protocol::Datapoint datapoint(const TwoPort &s, uint64_t frequency, uint16_t pointNum)
{
    Protocol::Datapoint d{};
    d.real_S11 = static_cast<float>(s.S11.real());
    d.imag_S11 = static_cast<float>(s.S11.imag());
    d.real_S21 = static_cast<float>(s.S21.real());
    d.imag_S21 = static_cast<float>(s.S21.imag());
    d.real_S12 = static_cast<float>(s.S12.real());
    d.imag_S12 = static_cast<float>(s.S12.imag());
    d.real_S22 = static_cast<float>(s.S22.real());
    d.imag_S22 = static_cast<float>(s.S22.imag());
    d.frequency = frequency;
    d.pointNum = pointNum;
    return d;
}

inline TwoPort values(const Protocol::Datapoint &d)
{
    return {{d.real_S11, d.imag_S11},
            {d.real_S12, d.imag_S12},
            {d.real_S21, d.imag_S21},
            {d.real_S22, d.imag_S22}};
}

inline Complex polar(double magnitude, double degrees)
{
    return std::polar(magnitude, degrees / 180.0 * M_PI);
}

// Error terms of an imperfect analyzer, smooth over 0 to 6 GHz and different for every term.
inline Calibration::Point fullErrorTerms(double f)
{
    const double x = f / 6e9;
    Calibration::Point e;
    e.frequency = f;
    e.fe00 = polar(0.05 + 0.03 * x, 20 - 200 * x);
    e.fe11 = polar(0.08 + 0.05 * x, -40 + 150 * x);
    e.fe10e01 = polar(0.9 - 0.2 * x, -30 - 500 * x);
    e.fe10e32 = polar(0.85 - 0.25 * x, -60 - 700 * x);
    e.fe22 = polar(0.06 + 0.04 * x, 70 - 120 * x);
    e.fe30 = polar(0.002 + 0.001 * x, 10 + 90 * x);
    e.re33 = polar(0.04 + 0.04 * x, -15 + 180 * x);
    e.re11 = polar(0.07 + 0.03 * x, 35 - 160 * x);
    e.re23e32 = polar(0.88 - 0.15 * x, -20 - 550 * x);
    e.re23e01 = polar(0.83 - 0.2 * x, -55 - 650 * x);
    e.re22 = polar(0.09 + 0.02 * x, -75 + 100 * x);
    e.re03 = polar(0.003 + 0.001 * x, -5 - 80 * x);
    return e;
}

// Port 1 or port 2 terms of fullErrorTerms, the others at the values a one-port calibration sets.
inline Calibration::Point port1ErrorTerms(double f)
{
    const auto full = fullErrorTerms(f);
    Calibration::Point e;
    e.frequency = f;
    e.fe00 = full.fe00;
    e.fe11 = full.fe11;
    e.fe10e01 = full.fe10e01;
    e.fe10e32 = e.re23e32 = e.re23e01 = 1.0;
    return e;
}

inline Calibration::Point port2ErrorTerms(double f)
{
    const auto full = fullErrorTerms(f);
    Calibration::Point e;
    e.frequency = f;
    e.re33 = full.re33;
    e.re22 = full.re22;
    e.re23e32 = full.re23e32;
    e.fe10e01 = e.fe10e32 = e.re23e01 = 1.0;
    return e;
}

// A non-reciprocal device with no value near zero, so that relative errors mean something.
inline TwoPort device(double f)
{
    const double x = f / 6e9;
    return {polar(0.3 + 0.2 * x, 50 - 300 * x), polar(0.2 + 0.1 * x, -80 + 90 * x),
            polar(0.7 - 0.2 * x, -100 - 900 * x), polar(0.45 - 0.1 * x, 120 - 250 * x)};
}

// The device that each standard forms with the analyzer's ports.
inline TwoPort standard(Measurement m, const Calkit::Reflection &a)
{
    switch (m) {
    case Measurement::Port1Open:
        return {a.Open, 0.0, 0.0, a.Open};
    case Measurement::Port1Short:
        return {a.Short, 0.0, 0.0, a.Open};
    case Measurement::Port1Load:
        return {a.Load, 0.0, 0.0, a.Open};
    case Measurement::Port2Open:
        return {a.Open, 0.0, 0.0, a.Open};
    case Measurement::Port2Short:
        return {a.Open, 0.0, 0.0, a.Short};
    case Measurement::Port2Load:
        return {a.Open, 0.0, 0.0, a.Load};
    case Measurement::Isolation:
        return {a.Load, 0.0, 0.0, a.Load};
    case Measurement::Through:
        return {a.ThroughS11, a.ThroughS12, a.ThroughS21, a.ThroughS22};
    }
    return {};
}

using ErrorTerms = std::function<Calibration::Point(double)>;
// The actual values of the standards that were connected.
using Standards = std::function<Calkit::Reflection(double)>;

inline Standards standardsOf(Calkit kit)
{
    return [kit](double f) mutable { return kit.toReflection(f); };
}

inline std::vector<uint64_t> sweep(uint64_t start, uint64_t stop, unsigned points)
{
    std::vector<uint64_t> frequencies;
    for (unsigned i = 0; i < points; i++) {
        frequencies.push_back(points > 1 ? start + (stop - start) / (points - 1) * i : start);
    }
    return frequencies;
}

// Stores the raw sweep of each standard that an analyzer with the terms would measure.
inline void measureStandards(Calibration &cal, const Standards &truth, const ErrorTerms &terms,
                             const std::vector<uint64_t> &frequencies,
                             const std::vector<Measurement> &standards)
{
    for (auto m : standards) {
        cal.clearMeasurement(m);
        for (size_t i = 0; i < frequencies.size(); i++) {
            const double f = static_cast<double>(frequencies[i]);
            auto d = datapoint(measure(terms(f), standard(m, truth(f))), frequencies[i],
                               static_cast<uint16_t>(i));
            cal.addMeasurement(m, d);
        }
    }
}

inline std::vector<Measurement> allStandards()
{
    return Calibration::Measurements(Calibration::Type::None);
}

// The twelve terms in the order of the exported error-term traces.
inline const std::vector<Complex Calibration::Point::*> &terms()
{
    using P = Calibration::Point;
    static const std::vector<Complex P::*> order = {
        &P::fe00, &P::fe11, &P::fe10e01, &P::fe10e32, &P::fe22, &P::fe30,
        &P::re33, &P::re11, &P::re23e32, &P::re23e01, &P::re22, &P::re03};
    return order;
}

// The error terms in force, read back through the exported traces.
inline std::vector<Calibration::Point> errorTerms(Calibration &cal)
{
    std::vector<std::unique_ptr<Trace>> traces;
    for (auto t : cal.getErrorTermTraces()) {
        traces.emplace_back(t);
    }
    std::vector<Calibration::Point> points(traces.front()->size());
    for (size_t t = 0; t < traces.size(); t++) {
        for (unsigned i = 0; i < points.size(); i++) {
            points[i].frequency = traces[t]->sample(i).frequency;
            points[i].*terms()[t] = traces[t]->sample(i).S;
        }
    }
    return points;
}

// Terms that change linearly with frequency, so that interpolating them is exact.
inline Calibration::Point linearErrorTerms(double f)
{
    const auto low = fullErrorTerms(0.0);
    const auto high = fullErrorTerms(6e9);
    const double x = f / 6e9;
    Calibration::Point e;
    e.frequency = f;
    for (auto term : terms()) {
        e.*term = low.*term * (1.0 - x) + high.*term * x;
    }
    return e;
}

inline double relativeError(Complex actual, Complex expected)
{
    return expected == 0.0 ? std::abs(actual) : std::abs(actual - expected) / std::abs(expected);
}

// Writes a Touchstone file of 50 ohm real and imaginary values in Hz; the values of each point
// in the file's order (for two ports S11, S21, S12, S22).
inline void writeTouchstone(const QString &path, const std::vector<double> &frequencies,
                            const std::vector<std::vector<Complex>> &values)
{
    std::ofstream file(path.toStdString());
    file << "! written by the calibration tests\n# HZ S RI R 50\n";
    file << std::fixed << std::setprecision(12);
    for (size_t i = 0; i < frequencies.size(); i++) {
        file << std::setprecision(0) << frequencies[i] << std::setprecision(12);
        for (const auto &v : values[i]) {
            file << ' ' << v.real() << ' ' << v.imag();
        }
        file << '\n';
    }
    QVERIFY(file.good());
}

// A kit of imperfect modelled standards: offset delay and loss, open capacitance and short
// inductance polynomials, a 51 ohm load and a through with delay.
inline Calkit nonIdealKit()
{
    Calkit kit;
    kit.open_delay = 20;
    kit.open_loss = 1.5;
    kit.open_C0 = 20;
    kit.open_C1 = 500;
    kit.open_C2 = 100;
    kit.open_C3 = 5;
    kit.short_delay = 15;
    kit.short_loss = 1;
    kit.short_L0 = 5;
    kit.short_L1 = 200;
    kit.short_L2 = 10;
    kit.short_L3 = 1;
    kit.load_Z0 = 51;
    kit.through_delay = 40;
    kit.through_loss = 2;
    return kit;
}

// Standards as a measurement would describe them: a mismatched, slightly non-reciprocal through.
inline Calkit::Reflection measuredStandards(double f)
{
    const double x = f / 6e9;
    Calkit::Reflection r;
    r.Open = polar(0.99 - 0.02 * x, -5 - 60 * x);
    r.Short = polar(0.98 - 0.03 * x, 178 - 70 * x);
    r.Load = polar(0.02 + 0.01 * x, 40 + 100 * x);
    r.ThroughS11 = polar(0.03 + 0.02 * x, 30 - 100 * x);
    r.ThroughS12 = polar(0.96 - 0.05 * x, -92 - 400 * x);
    r.ThroughS21 = polar(0.97 - 0.05 * x, -90 - 400 * x);
    r.ThroughS22 = polar(0.025 + 0.02 * x, -20 + 80 * x);
    return r;
}

// Writes the measurement files of the standards (by default measuredStandards) at the
// frequencies and returns the kit that uses them.
inline Calkit measuredKit(const QString &folder, const std::vector<uint64_t> &frequencies,
                          const Standards &standards = measuredStandards)
{
    std::vector<double> f;
    std::vector<std::vector<Complex>> open, shortValues, load, through;
    for (auto frequency : frequencies) {
        const auto r = standards(static_cast<double>(frequency));
        f.push_back(static_cast<double>(frequency));
        open.push_back({r.Open});
        shortValues.push_back({r.Short});
        load.push_back({r.Load});
        through.push_back({r.ThroughS11, r.ThroughS21, r.ThroughS12, r.ThroughS22});
    }
    Calkit kit;
    kit.open_measurements = kit.short_measurements = kit.load_measurements =
        kit.through_measurements = true;
    kit.open_file = (folder + "/open.s1p").toStdString();
    kit.short_file = (folder + "/short.s1p").toStdString();
    kit.load_file = (folder + "/load.s1p").toStdString();
    kit.through_file = (folder + "/through.s2p").toStdString();
    writeTouchstone(QString::fromStdString(kit.open_file), f, open);
    writeTouchstone(QString::fromStdString(kit.short_file), f, shortValues);
    writeTouchstone(QString::fromStdString(kit.load_file), f, load);
    writeTouchstone(QString::fromStdString(kit.through_file), f, through);
    return kit;
}

}
