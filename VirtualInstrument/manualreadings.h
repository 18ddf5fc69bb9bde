#pragma once

#include "Communication/Protocol.hpp"
#include "measurementmodel.h"

#include <cstdint>
#include <random>

namespace VirtualInstrument {

// What the receivers read while the host drives the hardware blocks itself. The stimulus level
// follows the chosen source (its enables, power, lowpass and lock range), the attenuator and the
// amplifier; it leaves through the switched port and comes back through the device under test,
// so that each port reading divided by the reference reading is the raw S-parameter. A receiver
// hears nothing without both local oscillators, reads zero when disabled, and sums its samples:
// the signal grows with the sample count and the window's coherent gain, the noise with its root.
class ManualReadings
{
public:
    explicit ManualReadings(std::uint64_t seed = 1);

    Protocol::ManualStatus read(const Protocol::ManualControl &control,
                                const MeasurementModel &model, const Connection &connection);

    // The stimulus amplitude at the ports, linear (1 is 0 dBm); 0 when no source is on.
    static double stimulusAmplitude(const Protocol::ManualControl &control);
    static bool sourceLocked(const Protocol::ManualControl &control);
    static bool localOscillatorLocked(const Protocol::ManualControl &control);

private:
    Complex noise(double sigma);

    std::mt19937_64 generator;
    std::normal_distribution<double> normal;
};

}
