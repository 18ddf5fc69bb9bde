#pragma once

#include <complex>
#include <cstdint>
#include <random>

// What the simulated instrument measures: the true S-parameters of whatever is connected to its
// two ports, seen through the systematic errors of a 12-term model (with cable delays) and,
// optionally, seeded noise. Usable on its own, without the USB stand-in, to synthesise raw sweeps.
namespace VirtualInstrument {

using Complex = std::complex<double>;

struct SParameters
{
    Complex s11, s21, s12, s22;
};

// Forward terms (port 1 drives) and reverse terms (port 2 drives) of the 12-term model.
struct ErrorTerms
{
    Complex fe00;    // forward directivity
    Complex fe11;    // forward source match
    Complex fe10e01; // forward reflection tracking
    Complex fe10e32; // forward transmission tracking
    Complex fe22;    // forward load match
    Complex fe30;    // forward isolation
    Complex re33;    // reverse directivity
    Complex re11;    // reverse load match
    Complex re23e32; // reverse reflection tracking
    Complex re23e01; // reverse transmission tracking
    Complex re22;    // reverse source match
    Complex re03;    // reverse isolation
};

// What terminates a port; with nothing connected the port's open end reflects fully.
enum class Standard
{
    Open,
    Short,
    Load,
    Nothing
};

// What the standards really are, in the coefficients of a calibration kit. Offset lines: line
// impedance in ohm, delay in ps, loss in Gohm/s. The open's capacitance polynomial in 1e-15 F,
// 1e-27 F/Hz, 1e-36 F/Hz^2, 1e-45 F/Hz^3; the short's inductance in 1e-12 H, 1e-24 H/Hz,
// 1e-33 H/Hz^2, 1e-42 H/Hz^3. The defaults are ideal standards.
struct OffsetLine
{
    double z0 = 50.0;
    double delay = 0.0;
    double loss = 0.0;
};

struct StandardModels
{
    OffsetLine openLine;
    double openCapacitance[4] = {0.0, 0.0, 0.0, 0.0};
    OffsetLine shortLine;
    double shortInductance[4] = {0.0, 0.0, 0.0, 0.0};
    double loadResistance = 50.0;
    OffsetLine throughLine;
};

// What is connected: the two-port device under test, a through between the ports, or one
// reflection standard (or nothing) on each port.
struct Connection
{
    enum class Kind
    {
        DeviceUnderTest,
        Through,
        Standards
    };
    Kind kind = Kind::DeviceUnderTest;
    Standard port1 = Standard::Load;
    Standard port2 = Standard::Load;

    static Connection deviceUnderTest() { return {}; }
    static Connection through() { return {Kind::Through, Standard::Load, Standard::Load}; }
    static Connection standards(Standard port1, Standard port2)
    {
        return {Kind::Standards, port1, port2};
    }
};

// The device under test: a series RLC resonator between the two ports, a band-pass filter.
struct Resonator
{
    double frequency = 1.0e9;
    double loadedQ = 20.0;
    double resistance = 5.0;
};

// The measured values of a device with the actual S-parameters `actual` through `terms`.
SParameters applyErrorTerms(const ErrorTerms &terms, const SParameters &actual);

class MeasurementModel
{
public:
    struct Parameters
    {
        double cableDelayPort1 = 1.0e-9; // seconds, one way
        double cableDelayPort2 = 1.3e-9;
        Resonator dut;
        StandardModels standards;
    };

    MeasurementModel() = default;
    explicit MeasurementModel(const Parameters &parameters) : params(parameters) {}

    const Parameters &parameters() const { return params; }
    ErrorTerms errorTerms(double frequency) const;
    SParameters actual(const Connection &connection, double frequency) const;
    // What an instrument without noise reads at `frequency`.
    SParameters raw(const Connection &connection, double frequency) const;

private:
    SParameters resonator(double frequency) const;
    Complex reflection(Standard standard, double frequency) const;

    Parameters params;
};

// Adds complex Gaussian noise of standard deviation `sigma` (per real and imaginary part) to
// every S-parameter; the same seed gives the same sequence.
class NoiseSource
{
public:
    NoiseSource(double sigma, std::uint64_t seed);

    double sigma() const { return deviation; }
    SParameters apply(const SParameters &values);

private:
    Complex sample();

    double deviation;
    std::mt19937_64 generator;
    std::normal_distribution<double> normal;
};

}
