/*
 * Computes receiver readings from manually chosen hardware settings. read() first derives the
 * stimulus amplitude from the source, filter, attenuator and amplifier settings, then multiplies
 * it by the raw S-parameters of the connection at the source frequency. The same processing is
 * applied to both ports and to the reference, so gain and level cancel when a port is divided by
 * the reference. The static methods depend only on the settings; the noise generator is the only
 * state that a read changes.
 */
#include "manualreadings.h"

#include <algorithm>
#include <cmath>

namespace VirtualInstrument {

namespace {

// This table and the ones for current, cutoff and window are indexed by a setting masked with 3,
// so each needs exactly four entries.
constexpr double highbandPower[] = {-4.0, -1.0, 2.0, 5.0}; // dBm
constexpr double lowbandCurrent[] = {2.0, 4.0, 6.0, 8.0};  // mA
// The infinite last cutoff means no filtering, since no frequency exceeds it.
constexpr double lowpassCutoff[] = {947e6, 1880e6, 3500e6, INFINITY};
constexpr double lowpassStopband = -40.0; // dB, above the cutoff
constexpr double amplifierGain = 10.0;    // dB
constexpr double amplifierOff = -30.0;    // dB, what leaks through the unpowered amplifier
// Lock ranges of the synthesizers.
constexpr double highbandMin = 23.5e6, highbandMax = 6.0e9;
constexpr double lowbandMin = 8e3, lowbandMax = 200e6;
// Coherent gain of the windows: none, Kaiser, Hann, flat top.
constexpr double windowGain[] = {1.0, 0.42, 0.5, 0.2156};
constexpr double adcFullScale = 20000.0; // counts per unit amplitude
constexpr double adcNoise = 3.0;         // counts
constexpr double sampleNoise = 1e-5;     // per sample, linear

// Converts decibels to an amplitude ratio, hence the 20: -40 dB gives 0.01.
double dB(double value)
{
    return std::pow(10.0, value / 20.0);
}

bool within(double value, double low, double high)
{
    return value >= low && value <= high;
}

double sourceFrequency(const Protocol::ManualControl &c)
{
    return c.SourceHighband ? double(c.SourceHighFrequency) : double(c.SourceLowFrequency);
}

std::int16_t adcPeak(double amplitude)
{
    // Capped so that large signals clip and do not overflow 16 bits: amplitude 1 gives 20003
    // counts, while 2 would give 40003 and reads 32767.
    return std::int16_t(std::min(32767.0, std::round(amplitude * adcFullScale + adcNoise)));
}

}

ManualReadings::ManualReadings(std::uint64_t seed) : generator(seed)
{}

bool ManualReadings::sourceLocked(const Protocol::ManualControl &c)
{
    const double f = sourceFrequency(c);
    return c.SourceHighband ? c.SourceHighCE && within(f, highbandMin, highbandMax)
                            : c.SourceLowEN && within(f, lowbandMin, lowbandMax);
}

bool ManualReadings::localOscillatorLocked(const Protocol::ManualControl &c)
{
    return c.LO1CE && within(double(c.LO1Frequency), highbandMin, highbandMax);
}

double ManualReadings::stimulusAmplitude(const Protocol::ManualControl &c)
{
    // The highband source has a separate output enable, so it can be locked and still silent; the
    // lowband source has only the one enable that sourceLocked() tests.
    if (!sourceLocked(c) || (c.SourceHighband && !c.SourceHighRFEN)) {
        return 0.0;
    }
    double level;
    if (c.SourceHighband) {
        level = highbandPower[c.SourceHighPower & 3];
        if (sourceFrequency(c) > lowpassCutoff[c.SourceHighLowpass & 3]) {
            level += lowpassStopband;
        }
    } else {
        // Output follows the drive current, with 8 mA set at 2 dBm; 2 mA is a quarter of that,
        // about 12 dB less, so -10 dBm.
        level = 20.0 * std::log10(lowbandCurrent[c.SourceLowPower & 3] / 8.0) + 2.0;
    }
    // The attenuator counts quarter decibels. Highband power setting 2 below the filter's cutoff,
    // attenuator 48 and the amplifier on give 2 - 12 + 10 = 0 dBm, an amplitude of 1.
    level -= 0.25 * c.attenuator;
    level += c.AmplifierEN ? amplifierGain : amplifierOff;
    return dB(level);
}

Complex ManualReadings::noise(double sigma)
{
    return sigma * Complex(normal(generator), normal(generator));
}

Protocol::ManualStatus ManualReadings::read(const Protocol::ManualControl &c,
                                            const MeasurementModel &model,
                                            const Connection &connection)
{
    const double a = stimulusAmplitude(c);
    const SParameters s = model.raw(connection, sourceFrequency(c));
    // The switch selects the driven port and so the column of the S-matrix: s11 and s21 when port
    // 1 is driven, s12 and s22 when port 2 is.
    const Complex port1 = a * (c.PortSwitch ? s.s12 : s.s11);
    const Complex port2 = a * (c.PortSwitch ? s.s22 : s.s21);
    const Complex reference = a;
    const bool hearing = localOscillatorLocked(c) && c.LO1RFEN && c.LO2EN;
    const double samples = double(c.Samples);
    // With 100 samples and the Hann window the signal is scaled by 50, while the noise deviation
    // grows only tenfold, to 1e-4.
    const double gain = windowGain[c.WindowType & 3] * samples;
    const double noiseSigma = sampleNoise * std::sqrt(samples);

    Protocol::ManualStatus m{};
    const auto receive = [&](bool enabled, Complex input, std::int16_t &min, std::int16_t &max,
                             float &real, float &imag) {
        if (!enabled) {
            return;
        }
        const Complex reading = (hearing ? input * gain : Complex()) + noise(noiseSigma);
        // The peak comes from the input before window and sample gain, because it stands for raw
        // converter counts, not for the summed result.
        max = adcPeak(hearing ? std::abs(input) : 0.0);
        min = std::int16_t(-max);
        real = float(reading.real());
        imag = float(reading.imag());
    };
    receive(c.Port1EN, port1, m.port1min, m.port1max, m.port1real, m.port1imag);
    receive(c.Port2EN, port2, m.port2min, m.port2max, m.port2real, m.port2imag);
    receive(c.RefEN, reference, m.refmin, m.refmax, m.refreal, m.refimag);
    m.temp_source = 42;
    m.temp_LO = 43;
    m.source_locked = sourceLocked(c);
    m.LO_locked = localOscillatorLocked(c);
    return m;
}

}
