/*
 * Models what an uncorrected network analyzer measures. actual() gives the true S-parameters of
 * the connected object, errorTerms() the systematic errors at that frequency, and raw() combines
 * the two through applyErrorTerms(). Nothing here keeps state between calls except NoiseSource,
 * which adds seeded random noise to finished S-parameters and whose results therefore depend on
 * the order of calls.
 */
#include "measurementmodel.h"

#include <cmath>

namespace VirtualInstrument {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double referenceImpedance = 50.0;
// The error terms drift linearly in magnitude across this span.
constexpr double modelSpan = 6.0e9;

// A systematic error that grows or falls linearly in magnitude over the span and turns in phase
// like a line of the given electrical length.
Complex drift(double magnitudeLow, double magnitudeHigh, double phase, double delay,
              double frequency)
{
    // At 3 GHz x is 0.5, so a term going from 0.02 to 0.05 has magnitude 0.035. Frequencies above
    // the span are extrapolated, not clamped.
    const double x = frequency / modelSpan;
    const double magnitude = magnitudeLow + (magnitudeHigh - magnitudeLow) * x;
    return std::polar(magnitude, phase - 2.0 * pi * frequency * delay);
}

Complex reflectionOf(Complex impedance)
{
    // Gives 0 at 50 ohms and -1 at 0 ohms. An infinite impedance cannot be passed, which is why
    // the open standard works with admittance.
    return (impedance - referenceImpedance) / (impedance + referenceImpedance);
}

// Delay and skin-effect loss of a standard's offset line, as a calibration kit defines them.
Complex offset(const OffsetLine &line, double frequency)
{
    const double delay = line.delay * 1.0e-12;
    // 4.3429 is 10 / ln 10, so with the division by 10 below the magnitude is exp(-loss * 1e9 *
    // delay / z0 * sqrt(f / 1 GHz)). With loss 1, 50 ps and 50 ohms that is exp(-0.001) at 1 GHz.
    // `z0` must not be zero.
    const double lossDb =
        4.3429 * line.loss * 1.0e9 * delay / line.z0 * std::sqrt(frequency / 1.0e9);
    return std::polar(std::pow(10.0, -lossDb / 10.0), -2.0 * pi * frequency * delay);
}

// Sums coefficient times scale times a rising power of the frequency. The scales bring kit units
// to SI: a first capacitance coefficient of 50 alone means 50e-15 F at any frequency.
double polynomial(const double (&coefficients)[4], const double (&scales)[4], double frequency)
{
    double value = 0.0;
    double power = 1.0;
    for (int i = 0; i < 4; i++) {
        value += coefficients[i] * scales[i] * power;
        power *= frequency;
    }
    return value;
}

constexpr double capacitanceScales[4] = {1.0e-15, 1.0e-27, 1.0e-36, 1.0e-45};
constexpr double inductanceScales[4] = {1.0e-12, 1.0e-24, 1.0e-33, 1.0e-42};

}

// Applies the twelve-term error model. The forward terms shape s11 and s21, the reverse terms s22
// and s12, each pair with its own denominator for the repeated reflections between object and
// ports. With the match terms at zero a denominator is 1, and m.s11 is just fe00 + fe10e01 * s11.
SParameters applyErrorTerms(const ErrorTerms &e, const SParameters &s)
{
    const Complex deltaS = s.s11 * s.s22 - s.s21 * s.s12;
    const Complex forward = 1.0 - e.fe11 * s.s11 - e.fe22 * s.s22 + e.fe11 * e.fe22 * deltaS;
    const Complex reverse = 1.0 - e.re11 * s.s11 - e.re22 * s.s22 + e.re11 * e.re22 * deltaS;
    SParameters m;
    m.s11 = e.fe00 + e.fe10e01 * (s.s11 - e.fe22 * deltaS) / forward;
    m.s21 = e.fe30 + e.fe10e32 * s.s21 / forward;
    m.s22 = e.re33 + e.re23e32 * (s.s22 - e.re11 * deltaS) / reverse;
    m.s12 = e.re03 + e.re23e01 * s.s12 / reverse;
    return m;
}

ErrorTerms MeasurementModel::errorTerms(double f) const
{
    const double t1 = params.cableDelayPort1;
    const double t2 = params.cableDelayPort2;
    ErrorTerms e;
    e.fe00 = drift(0.02, 0.05, 0.5, 0.15e-9, f);
    e.fe11 = drift(0.05, 0.15, 1.0, 0.30e-9, f);
    // A reflection passes its own port's cable twice, hence 2 * t1 here and 2 * t2 for port 2; a
    // transmission passes each cable once, hence t1 + t2.
    e.fe10e01 = drift(0.95, 0.80, 0.0, 2.0 * t1, f);
    e.fe10e32 = drift(0.93, 0.73, 0.0, t1 + t2, f);
    e.fe22 = drift(0.04, 0.12, 2.0, 0.25e-9, f);
    e.fe30 = drift(1.0e-4, 1.0e-3, 0.3, 0.5e-9, f);
    e.re33 = drift(0.025, 0.05, -0.7, 0.20e-9, f);
    e.re11 = drift(0.045, 0.115, -1.5, 0.35e-9, f);
    e.re23e32 = drift(0.94, 0.82, 0.0, 2.0 * t2, f);
    e.re23e01 = drift(0.92, 0.74, 0.0, t1 + t2, f);
    e.re22 = drift(0.06, 0.15, 2.5, 0.28e-9, f);
    e.re03 = drift(1.2e-4, 1.1e-3, -0.4, 0.45e-9, f);
    return e;
}

SParameters MeasurementModel::actual(const Connection &connection, double frequency) const
{
    switch (connection.kind) {
    case Connection::Kind::DeviceUnderTest:
        return resonator(frequency);
    case Connection::Kind::Through: {
        const Complex line = offset(params.standards.throughLine, frequency);
        // A through reflects nothing and passes the same line in both directions; the standards
        // below do the opposite and have no transmission at all.
        return {0.0, line, line, 0.0};
    }
    case Connection::Kind::Standards:
        return {reflection(connection.port1, frequency), 0.0, 0.0,
                reflection(connection.port2, frequency)};
    }
    return {};
}

Complex MeasurementModel::reflection(Standard standard, double frequency) const
{
    const StandardModels &s = params.standards;
    const double omega = 2.0 * pi * frequency;
    switch (standard) {
    case Standard::Open: {
        // The fringing capacitance as an admittance, so that none at all is a perfect open.
        const double c = polynomial(s.openCapacitance, capacitanceScales, frequency);
        // Normalised to 50 ohms: 50 fF at 1 GHz gives y = 0.0157j, which turns the reflection by
        // about -1.8 degrees.
        const Complex y(0.0, omega * c * referenceImpedance);
        return (1.0 - y) / (1.0 + y) * offset(s.openLine, frequency);
    }
    case Standard::Short: {
        const double l = polynomial(s.shortInductance, inductanceScales, frequency);
        return reflectionOf(Complex(0.0, omega * l)) * offset(s.shortLine, frequency);
    }
    case Standard::Load:
        // Purely resistive and without an offset line, so the result does not vary with frequency;
        // 50 ohms gives 0.
        return reflectionOf(s.loadResistance);
    case Standard::Nothing:
        // An empty port reflects everything, without the fringing capacitance and line of the open
        // standard.
        return 1.0;
    }
    return 0.0;
}

SParameters MeasurementModel::raw(const Connection &connection, double frequency) const
{
    return applyErrorTerms(errorTerms(frequency), actual(connection, frequency));
}

// A series impedance Z between two matched ports: S11 = S22 = Z / (Z + 2 Z0),
// S21 = S12 = 2 Z0 / (Z + 2 Z0).
SParameters MeasurementModel::resonator(double frequency) const
{
    // Also keeps the division by omega below away from zero.
    if (frequency <= 0.0) {
        return {1.0, 0.0, 0.0, 1.0}; // the series capacitor blocks DC
    }
    const Resonator &r = params.dut;
    const double omega0 = 2.0 * pi * r.frequency;
    // The loaded Q counts both 50 ohm ports in series with the resistance, so the inductance
    // follows from Q * (R + 100) / omega0. The capacitance then cancels it at omega0, where z is
    // just R: 5 ohms transmits 100 / 105 = 0.952. The resonator's frequency and Q must be nonzero.
    const double inductance = r.loadedQ * (r.resistance + 2.0 * referenceImpedance) / omega0;
    const double capacitance = 1.0 / (omega0 * omega0 * inductance);
    const double omega = 2.0 * pi * frequency;
    const Complex z(r.resistance, omega * inductance - 1.0 / (omega * capacitance));
    const Complex denominator = z + 2.0 * referenceImpedance;
    const Complex reflected = z / denominator;
    const Complex transmitted = 2.0 * referenceImpedance / denominator;
    return {reflected, transmitted, transmitted, reflected};
}

NoiseSource::NoiseSource(double sigma, std::uint64_t seed)
    : deviation(sigma), generator(seed), normal(0.0, 1.0)
{}

Complex NoiseSource::sample()
{
    // Two statements fix the order of the draws, real part first, so that a seed reproduces the
    // same noise; as arguments of one call their order would be unspecified.
    const double re = normal(generator);
    const double im = normal(generator);
    return deviation * Complex(re, im);
}

SParameters NoiseSource::apply(const SParameters &v)
{
    // Without noise the values pass through unchanged and no random numbers are drawn.
    if (deviation <= 0.0) {
        return v;
    }
    SParameters noisy = v;
    // Each parameter takes two draws in this order; reordering the lines would change the results
    // for a given seed.
    noisy.s11 += sample();
    noisy.s21 += sample();
    noisy.s12 += sample();
    noisy.s22 += sample();
    return noisy;
}

}
