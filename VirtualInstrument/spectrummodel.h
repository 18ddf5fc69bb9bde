#pragma once

#include "Communication/Protocol.hpp"

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

// What the simulated instrument's spectrum analyzer reads: tones and thermal noise seen through
// the resolution bandwidth filter that the window makes, reduced to one value per display point
// by the detector. Usable on its own, without the USB stand-in.
namespace VirtualInstrument {

struct Tone
{
    double frequency; // Hz
    double level;     // dBm
};

struct SpectrumParameters
{
    // The tones at port 1; port 2 sees them through whatever is connected.
    std::vector<Tone> tones{{1.0e9, -30.0}};
    double noiseFigure = 35.0; // dB, of the receiver
    // Each tone also appears this far below itself, this much weaker, unless signal
    // identification removes the image.
    double imageOffset = 40.0e6;
    double imageRejection = 40.0; // dB
};

// The response of one window to a tone, in bins of its transform.
class WindowShape
{
public:
    explicit WindowShape(int type);

    // Power response at `bins` from the tone, 1 at the tone itself.
    double power(double bins) const;
    // The largest power response at `bins` or further out: what a detector that keeps the
    // maximum over a stretch of frequencies sees of a tone outside that stretch.
    double envelope(double bins) const;
    // The integral of the power response from 0 to `bins`.
    double energy(double bins) const;
    double equivalentNoiseBins() const { return noiseBins; }
    double halfPowerBins() const { return halfPowerWidth; }

private:
    double tail(double bins) const;

    std::vector<double> response;
    std::vector<double> outerEnvelope;
    std::vector<double> cumulative;
    double decay;
    double noiseBins;
    double halfPowerWidth;
};

class SpectrumModel
{
public:
    SpectrumModel(const SpectrumParameters &parameters, std::uint64_t seed);

    const SpectrumParameters &parameters() const { return params; }
    // The tones as they reach a port through the power gain at each frequency, with the
    // images that signal identification would remove.
    std::vector<Tone> signalsAt(const std::function<double(double)> &powerGain,
                                bool signalID) const;
    // The power in mW that the detector reports for point `index` of the sweep, at `frequency`.
    double read(const Protocol::SpectrumAnalyzerSettings &settings, std::uint16_t index,
                double frequency, const std::vector<Tone> &arriving);

    // Mean noise power in mW within the resolution bandwidth of this window.
    double noisePower(std::uint32_t rbw, int windowType) const;
    static double milliwatts(double dBm);

private:
    struct Bucket;
    double readBins(const Bucket &bucket, const std::vector<Tone> &arriving);
    double readStatistically(const Bucket &bucket, const std::vector<Tone> &arriving);
    double exponential();
    double largestOf(double count);

    SpectrumParameters params;
    std::vector<WindowShape> windows;
    std::mt19937_64 random;
};

}
