/*
 * Computes what a simulated spectrum analyzer shows at each display point, as a power in
 * milliwatts, from a list of tones plus random noise. WindowShape tabulates how a window spreads a
 * tone over neighbouring measurement bins. read() turns the sweep settings into a Bucket, the
 * frequency range one point covers, and hands it to readBins() when it holds few bins or to
 * readStatistically() when it holds many. Both finish in detected(), which picks the value the
 * detector shows. Readings draw from one seeded generator, so repeating them takes the same seed
 * and the same order of calls.
 */
#include "spectrummodel.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace VirtualInstrument {

namespace {

// A transform of 128 samples repeats every 128 bins and mirrors about bin 64. The table therefore
// stops at tableBins = 64, half of windowSamples; further out the computed response would rise
// again, and tail() takes over.
constexpr int windowSamples = 128;
constexpr int stepsPerBin = 16;
constexpr int tableBins = 64;
// Display points that cover at most this many bins are measured bin by bin.
constexpr double exactBins = 64;
constexpr double thermalNoise = -174.0; // dBm in 1 Hz
constexpr double kaiserBeta = 9.0;
constexpr double pi = 3.14159265358979323846;

// Sums the power series of the modified Bessel function, the squares of (x/2)^k / k!. Arguments
// here reach at most kaiserBeta, for which the terms vanish long before the 50th.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / 2) / k;
        sum += term * term;
    }
    return sum;
}

// Window types as the protocol numbers them: none, Kaiser, Hann, flat top.
double windowSample(int type, int n)
{
    const double phase = 2 * pi * n / windowSamples;
    switch (type) {
    case 1: {
        // Runs from -1 at n = 0 to 0 at the middle sample, where the window is 1. At the edge the
        // window is 1 / I0(9), about 0.001 and not 0, which is the step that sidelobeDecay()
        // allows for.
        const double r = 2.0 * n / windowSamples - 1.0;
        return besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(kaiserBeta);
    }
    case 2:
        return 0.5 - 0.5 * std::cos(phase);
    case 3:
        return 0.21557895 - 0.41663158 * std::cos(phase) + 0.277263158 * std::cos(2 * phase) -
               0.083578947 * std::cos(3 * phase) + 0.006947368 * std::cos(4 * phase);
    default:
        return 1.0;
    }
}

// How fast the far side lobes fall, as a power of the distance: the windows that end in a step
// fall slowest.
double sidelobeDecay(int type)
{
    return type == 2 || type == 3 ? 6.0 : 2.0;
}

}

// The steps build on each other: the half-power width, envelope and running integral all read the
// finished response, and tail() needs both response and decay.
WindowShape::WindowShape(int type) : decay(sidelobeDecay(type))
{
    std::vector<double> w(windowSamples);
    double sum = 0, sumOfSquares = 0;
    for (int n = 0; n < windowSamples; ++n) {
        w[n] = windowSample(type, n);
        sum += w[n];
        sumOfSquares += w[n] * w[n];
    }
    // Equivalent noise bandwidth in bins. No window gives 128 * 128 / 128^2 = 1; Hann, with sums
    // 64 and 48, gives 128 * 48 / 64^2 = 1.5.
    noiseBins = windowSamples * sumOfSquares / (sum * sum);

    const int entries = tableBins * stepsPerBin + 1;
    response.resize(entries);
    for (int i = 0; i < entries; ++i) {
        const double bins = double(i) / stepsPerBin;
        std::complex<double> transform;
        for (int n = 0; n < windowSamples; ++n) {
            transform += w[n] * std::polar(1.0, -2 * pi * bins * n / windowSamples);
        }
        // Dividing by the window's sum makes the response 1 at distance zero, so a tone centred on
        // a bin reads its full power.
        response[i] = std::norm(transform / sum);
    }
    halfPowerWidth = 0;
    for (int i = 1; i < entries && halfPowerWidth == 0; ++i) {
        if (response[i] < 0.5) {
            // Interpolates between the last entry above one half and the first below it, then
            // doubles for both sides. With no window, entries 7 and 8 are about 0.509 and 0.405,
            // so the fraction is 0.089 and the width 2 * 7.089 / 16, about 0.886 bins.
            const double fraction = (response[i - 1] - 0.5) / (response[i - 1] - response[i]);
            halfPowerWidth = 2 * (i - 1 + fraction) / stepsPerBin;
        }
    }

    // Filled from the outside in, so each entry is the largest response at its distance or farther
    // and the envelope never rises with distance. Nulls between side lobes are bridged this way.
    outerEnvelope.resize(entries);
    double largest = tail(tableBins);
    for (int i = entries - 1; i >= 0; --i) {
        largest = std::max(largest, response[i]);
        outerEnvelope[i] = largest;
    }
    cumulative.resize(entries);
    cumulative[0] = 0;
    for (int i = 1; i < entries; ++i) {
        // Trapezoid rule: the mean of two neighbours times the step of 1/16 bin.
        cumulative[i] = cumulative[i - 1] + (response[i - 1] + response[i]) / (2 * stepsPerBin);
    }
}

// Continues the table as a power law. At 128 bins the edge value has dropped by 2^2 = 4 or 2^6 =
// 64, depending on the window. Callers pass at least tableBins, so the division is by a positive
// number.
double WindowShape::tail(double bins) const
{
    // The last bin of the table holds the side lobes' peaks at its edge.
    const double edge = *std::max_element(response.end() - stepsPerBin - 1, response.end());
    return edge * std::pow(tableBins / bins, decay);
}

double WindowShape::power(double bins) const
{
    bins = std::abs(bins);
    if (bins >= tableBins) {
        return tail(bins);
    }
    const double position = bins * stepsPerBin;
    const auto i = std::size_t(position);
    const double fraction = position - double(i);
    // The check above keeps i at 1023 or less, so i + 1 is still inside the 1025 entries.
    return response[i] + fraction * (response[i + 1] - response[i]);
}

double WindowShape::envelope(double bins) const
{
    bins = std::abs(bins);
    if (bins >= tableBins) {
        return tail(bins);
    }
    // Rounding the distance down picks the nearer, higher entry, so no interpolation is needed for
    // a bound.
    return outerEnvelope[std::size_t(bins * stepsPerBin)];
}

// Integral of the response from 0 to the signed distance. Being odd, two calls add up to the
// energy between two edges on either side of a tone.
double WindowShape::energy(double bins) const
{
    const double sign = bins < 0 ? -1.0 : 1.0;
    bins = std::abs(bins);
    if (bins >= tableBins) {
        // Closed integral of the power law from tableBins outwards; it needs a decay above 1, and
        // sidelobeDecay() gives 2 or 6.
        const double beyond =
            tail(tableBins) * tableBins / (decay - 1) * (1 - std::pow(tableBins / bins, decay - 1));
        return sign * (cumulative.back() + beyond);
    }
    const double position = bins * stepsPerBin;
    const auto i = std::size_t(position);
    const double fraction = position - double(i);
    return sign * (cumulative[i] + fraction * (cumulative[i + 1] - cumulative[i]));
}

struct SpectrumModel::Bucket
{
    double low, high, centre;
    double bins;     // measurement bins within the display point
    double binWidth; // Hz
    double noise;    // mean noise power of one bin, mW
    const WindowShape *shape;
    int detector;
    std::uint16_t index;

    bool holds(double frequency) const
    {
        // With zero span or a single point the range has no width, so a tone counts as inside
        // within half a bin. Otherwise the edges are inclusive, and a tone exactly between two
        // points belongs to both.
        const double margin = high > low ? 0.0 : binWidth / 2;
        return frequency >= low - margin && frequency <= high + margin;
    }
};

SpectrumModel::SpectrumModel(const SpectrumParameters &parameters, std::uint64_t seed)
    : params(parameters), random(seed)
{
    // One table per window type, in protocol order; the lookups mask the type with 3 to stay
    // within these four.
    for (int type = 0; type < 4; ++type) {
        windows.emplace_back(type);
    }
}

double SpectrumModel::milliwatts(double dBm)
{
    return std::pow(10.0, dBm / 10);
}

double SpectrumModel::noisePower(std::uint32_t rbw, int windowType) const
{
    const WindowShape &shape = windows[std::size_t(windowType & 3)];
    // RBW is the half-power width, so RBW / halfPowerBins is the width of one bin in Hz, and the
    // noise bins scale that to the noise bandwidth. With no window this is about 1.13 * RBW: at 10
    // kHz and a noise figure of 0 dB the result is about -133.5 dBm.
    const double bandwidth =
        std::max<std::uint32_t>(rbw, 1) * shape.equivalentNoiseBins() / shape.halfPowerBins();
    return milliwatts(thermalNoise + params.noiseFigure) * bandwidth;
}

// Each tone arrives with the path's gain at its own frequency. Unless signalID is set, it also
// appears imageOffset lower and weaker by imageRejection, with the gain taken at the image's
// frequency; images at or below 0 Hz are dropped.
std::vector<Tone> SpectrumModel::signalsAt(const std::function<double(double)> &powerGain,
                                           bool signalID) const
{
    std::vector<Tone> arriving;
    for (const Tone &tone : params.tones) {
        arriving.push_back(
            {tone.frequency, tone.level + 10 * std::log10(powerGain(tone.frequency))});
        const double image = tone.frequency - params.imageOffset;
        if (!signalID && image > 0) {
            arriving.push_back(
                {image, tone.level - params.imageRejection + 10 * std::log10(powerGain(image))});
        }
    }
    return arriving;
}

double SpectrumModel::read(const Protocol::SpectrumAnalyzerSettings &settings, std::uint16_t index,
                           double frequency, const std::vector<Tone> &arriving)
{
    const int windowType = settings.WindowType & 3;
    const WindowShape &shape = windows[std::size_t(windowType)];
    // Compared before subtracting, since a stop below the start must give zero span and not a
    // wrapped or negative one.
    const double span =
        settings.f_stop > settings.f_start ? double(settings.f_stop - settings.f_start) : 0.0;
    const double spacing = settings.pointNum > 1 ? span / (settings.pointNum - 1) : 0.0;

    Bucket bucket;
    bucket.low = frequency - spacing / 2;
    bucket.high = frequency + spacing / 2;
    bucket.centre = frequency;
    bucket.binWidth = std::max<std::uint32_t>(settings.RBW, 1) / shape.halfPowerBins();
    // Rounded up, so bins lie no farther apart than binWidth. A spacing of 1 kHz without a window
    // makes 9 bins at 100 Hz RBW, measured one by one, but 89 at 10 Hz, which exceeds exactBins
    // and goes to the statistical path.
    bucket.bins = std::max(1.0, std::ceil(spacing / bucket.binWidth));
    bucket.noise = noisePower(settings.RBW, windowType);
    bucket.shape = &shape;
    bucket.detector = settings.Detector;
    bucket.index = index;
    return bucket.bins <= exactBins ? readBins(bucket, arriving)
                                    : readStatistically(bucket, arriving);
}

// The power of complex Gaussian noise is exponentially distributed; with mean 1 it scales directly
// by a bin's mean noise.
double SpectrumModel::exponential()
{
    return std::exponential_distribution<double>(1.0)(random);
}

// The largest of `count` exponentially distributed noise samples, drawn at once.
double SpectrumModel::largestOf(double count)
{
    // Solves u = (1 - e^-x)^count for x. For count 1000 and u = 0.5 this gives about 7.3 times the
    // mean. The lower limit keeps log(u) finite, and expm1 keeps precision when log(u) / count is
    // tiny.
    const double u = std::uniform_real_distribution<double>(1e-300, 1.0)(random);
    return -std::log(-std::expm1(std::log(u) / count));
}

namespace {

enum Detector
{
    PositivePeak = 0,
    NegativePeak = 1,
    Sample = 2,
    Normal = 3,
    Average = 4
};

// The normal detector shows the peak where a signal rises and falls within the point, and
// otherwise alternates between the peak and the pit, as noise looks on an analog display.
double detected(int detector, std::uint16_t index, bool signalWithin, double peak, double pit,
                double sample, double average)
{
    switch (detector) {
    case PositivePeak:
        return peak;
    case NegativePeak:
        return pit;
    case Normal:
        return signalWithin || index % 2 == 0 ? peak : pit;
    case Average:
        return average;
    // Detector numbers outside the enum read like the sample detector.
    default:
        return sample;
    }
}

}

// Simulates each bin: one noise draw plus the power every tone leaks into it. Tones add as powers,
// without regard to phase. count is at least 1, so pit is always replaced and the average has a
// divisor.
double SpectrumModel::readBins(const Bucket &bucket, const std::vector<Tone> &arriving)
{
    const auto count = int(bucket.bins);
    const double step = (bucket.high - bucket.low) / count;
    double peak = 0, pit = INFINITY, sum = 0, sample = 0;
    bool signalWithin = false;
    for (int j = 0; j < count; ++j) {
        const double f = count > 1 ? bucket.low + (j + 0.5) * step : bucket.centre;
        double value = bucket.noise * exponential();
        for (const Tone &tone : arriving) {
            value += milliwatts(tone.level) *
                     bucket.shape->power((f - tone.frequency) / bucket.binWidth);
        }
        peak = std::max(peak, value);
        pit = std::min(pit, value);
        sum += value;
        // The sample detector takes the middle bin, or the only one.
        if (j == count / 2) {
            sample = value;
        }
    }
    for (const Tone &tone : arriving) {
        signalWithin = signalWithin || bucket.holds(tone.frequency);
    }
    return detected(bucket.detector, bucket.index, signalWithin, peak, pit, sample, sum / count);
}

// Replaces the loop over bins by one draw from the distribution of each result, so the cost does
// not grow with the number of bins. It is reached with more than exactBins bins, so width is above
// zero.
double SpectrumModel::readStatistically(const Bucket &bucket, const std::vector<Tone> &arriving)
{
    const double width = bucket.high - bucket.low;
    const double step = width / bucket.bins;
    const WindowShape &shape = *bucket.shape;
    double tonePeak = 0, tonePit = 0, toneSample = 0, toneAverage = 0;
    bool signalWithin = false;
    for (const Tone &tone : arriving) {
        const double power = milliwatts(tone.level);
        // Distances from the two edges in bins, both positive while the tone is inside. A tone 10
        // bins below a 100-bin point has fromLow = -10 and fromHigh = 110.
        const double fromLow = (tone.frequency - bucket.low) / bucket.binWidth;
        const double fromHigh = (bucket.high - tone.frequency) / bucket.binWidth;
        if (bucket.holds(tone.frequency)) {
            signalWithin = true;
            // The bin nearest the tone: the window's scalloping loss shows here.
            const double j =
                std::clamp(std::floor((tone.frequency - bucket.low) / step), 0.0, bucket.bins - 1);
            const double nearest = bucket.low + (j + 0.5) * step;
            tonePeak = std::max(tonePeak,
                                power * shape.power((nearest - tone.frequency) / bucket.binWidth));
        } else {
            tonePeak = std::max(
                tonePeak, power * shape.envelope(std::min(std::abs(fromLow), std::abs(fromHigh))));
        }
        // The far edge is where a tone leaks least, so it sets the floor for the pit.
        tonePit += power * shape.envelope(std::max(std::abs(fromLow), std::abs(fromHigh)));
        toneSample += power * shape.power((bucket.centre - tone.frequency) / bucket.binWidth);
        // For a tone outside, the signed energies subtract: -10 and 110 leave the part between 10
        // and 110 bins. Scaling by binWidth / width spreads it over the point as a mean.
        toneAverage +=
            power * (shape.energy(fromHigh) + shape.energy(fromLow)) * bucket.binWidth / width;
    }
    // Either the tone's own bin with its noise or the strongest pure noise bin wins, so a weak
    // tone vanishes under the noise peaks.
    const double peak =
        std::max(tonePeak + bucket.noise * exponential(), bucket.noise * largestOf(bucket.bins));
    // The smallest of n exponential samples is itself exponential with mean 1/n.
    const double pit = tonePit + bucket.noise * exponential() / bucket.bins;
    const double sample = toneSample + bucket.noise * exponential();
    // The mean of n exponential samples follows a gamma distribution with mean 1 and spread
    // 1/sqrt(n), so 100 bins average to within about 10 percent.
    const double average = toneAverage + bucket.noise * std::gamma_distribution<double>(
                                                            bucket.bins, 1.0 / bucket.bins)(random);
    return detected(bucket.detector, bucket.index, signalWithin, peak, pit, sample, average);
}

}
