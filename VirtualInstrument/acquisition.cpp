/*
 * Produces the encoded frames of a simulated instrument at the times they fall due. One activity
 * runs at a time: a start method stores its settings, selects the activity and sets the clock, and
 * produce() then encodes points until it has caught up or the queue is full enough. Sweeps repeat
 * from their first point until something else is started or stop() is called. Results derived from
 * the model and connection, namely the cached sweep frames and the tones at the ports, have to be
 * dropped or recomputed whenever their inputs change.
 */
#include "acquisition.h"

#include <algorithm>
#include <cmath>

namespace VirtualInstrument {

namespace {

// sweepFrames is addressed in steps of this size, so it has to equal the length EncodePacket()
// returns for a datapoint, or replayed frames would be cut in the wrong place.
constexpr std::size_t datapointFrameSize = 50;
constexpr std::size_t spectrumFrameSize = 26;
constexpr std::size_t statusFrameSize = 47;
// Payload bytes per second of a full-speed USB bulk link.
constexpr double fullSpeedBytesPerSecond = 1.2e6;
// The instrument buffers at most about one bulk transfer of measurements.
constexpr std::size_t bufferedBytes = 64;
constexpr auto manualStatusPeriod = std::chrono::milliseconds(100);

// The spectrum analyzer reports the square root of each power in mW, scaled by 10^7.5.
constexpr double spectrumScale = 31622776.60168379;

// The cast drops any fraction of a clock tick.
Acquisition::Clock::duration seconds(double value)
{
    return std::chrono::duration_cast<Acquisition::Clock::duration>(
        std::chrono::duration<double>(value));
}

}

// The port tones stay empty here; startSpectrum() fills them before the first spectrum point is
// made.
Acquisition::Acquisition(const InstrumentOptions &options)
    : measurementModel(options.model), connected(options.connection), pace(options.pacing),
      step(options.step), noise(options.noise, options.seed), manualReadings(options.seed),
      spectrumModel(options.spectrum, options.seed)
{}

// A running sweep goes on at its next point. The emptied cache refills only once the index is back
// at 0, as appendSweepPoint() stores frames without gaps.
void Acquisition::setConnection(const Connection &connection)
{
    connected = connection;
    sweepFrames.clear();
    updateSpectrumSignals();
}

void Acquisition::setPacing(Pacing pacing, Clock::time_point now)
{
    // Set before restartClock(), which derives the period from it.
    pace = pacing;
    restartClock(now);
}

void Acquisition::setNoise(double sigma, std::uint64_t seed)
{
    noise = NoiseSource(sigma, seed);
    // Cached frames are free of noise and would otherwise still be replayed under the new setting.
    sweepFrames.clear();
}

void Acquisition::setModel(const MeasurementModel::Parameters &parameters)
{
    measurementModel = MeasurementModel(parameters);
    sweepFrames.clear();
    updateSpectrumSignals();
}

void Acquisition::startSweep(const Protocol::SweepSettings &settings, Clock::time_point now)
{
    sweep = settings;
    sweepFrames.clear();
    // Zero points means idle, which also keeps the modulo in appendSweepPoint() from dividing by
    // zero. The activity has to be set before restartClock(), because the period depends on it.
    current = settings.points > 0 ? Activity::Sweep : Activity::Idle;
    nextIndex = 0;
    restartClock(now);
}

void Acquisition::startSpectrum(const Protocol::SpectrumAnalyzerSettings &settings,
                                Clock::time_point now)
{
    spectrum = settings;
    // Needs the new settings in place, as the tones depend on their SignalID.
    updateSpectrumSignals();
    current = settings.pointNum > 0 ? Activity::Spectrum : Activity::Idle;
    nextIndex = 0;
    restartClock(now);
}

void Acquisition::startManual(const Protocol::ManualControl &control, Clock::time_point now)
{
    manual = control;
    // The first status is due at once. Further control changes keep the running schedule, so
    // frequent ones do not add extra status frames.
    if (current != Activity::Manual) {
        current = Activity::Manual;
        nextTime = now;
    }
}

// frameSize() is 0 for this activity, so produce() emits nothing.
void Acquisition::startGenerator()
{
    current = Activity::Generator;
}

void Acquisition::stop()
{
    current = Activity::Idle;
}

void Acquisition::restartClock(Clock::time_point now)
{
    nextTime = now + pointPeriod();
}

Acquisition::Clock::duration Acquisition::pointPeriod() const
{
    switch (current) {
    case Activity::Manual:
        return manualStatusPeriod;
    case Activity::Sweep:
    case Activity::Spectrum:
        break;
    default:
        return Clock::duration::zero();
    }
    switch (pace) {
    case Pacing::IfBandwidth: {
        if (current == Activity::Spectrum) {
            // An RBW of 1000 gives 1 ms per point; the lower limit of 1 prevents a division by
            // zero.
            return seconds(1.0 / std::max<std::uint32_t>(spectrum.RBW, 1));
        }
        // Each excited port costs one measurement: both at a bandwidth of 1000 take 2 ms per
        // point. With neither excited, one is still counted so that the period does not drop to
        // zero.
        const int measurements = std::max(1, int(sweep.excitePort1) + int(sweep.excitePort2));
        return seconds(measurements / double(std::max<std::uint32_t>(sweep.if_bandwidth, 1)));
    }
    case Pacing::FullSpeedUsb:
        // A datapoint of 50 bytes takes about 41.7 microseconds, a spectrum point of 26 about
        // 21.7.
        return seconds(double(frameSize()) / fullSpeedBytesPerSecond);
    case Pacing::Unlimited:
        break;
    }
    return Clock::duration::zero();
}

// Zero doubles as the sign that the activity sends nothing; produce() and nextOutput() test for
// it.
std::size_t Acquisition::frameSize() const
{
    switch (current) {
    case Activity::Sweep:
        return datapointFrameSize;
    case Activity::Spectrum:
        return spectrumFrameSize;
    case Activity::Manual:
        return statusFrameSize;
    default:
        return 0;
    }
}

void Acquisition::produce(ByteQueue &out, Clock::time_point now)
{
    if (frameSize() == 0) {
        return;
    }
    const Clock::duration period = pointPeriod();
    // With unlimited pacing the period is zero and nextTime stands still, so only the queue size
    // ends the loop: from empty, two datapoints make 100 bytes and stop it.
    while (nextTime <= now && out.size() < bufferedBytes) {
        if (current == Activity::Sweep) {
            appendSweepPoint(out);
        } else {
            std::uint8_t frame[64];
            const std::uint16_t length = Protocol::EncodePacket(nextPacket(), frame, sizeof(frame));
            out.append(frame, length);
        }
        // Advancing from the due time, not from now, keeps late calls from slowing the average
        // rate.
        nextTime += period;
    }
    if (nextTime < now) {
        nextTime = now; // nobody read: the instrument waited instead of measuring
    }
}

Acquisition::Clock::time_point Acquisition::nextOutput() const
{
    return frameSize() > 0 ? nextTime : Clock::time_point::max();
}

void Acquisition::appendSweepPoint(ByteQueue &out)
{
    const std::uint16_t index = nextIndex;
    nextIndex = static_cast<std::uint16_t>((index + 1u) % sweep.points);
    const std::size_t offset = std::size_t(index) * datapointFrameSize;
    // Holds once this point was stored in an earlier pass, and then neither the model nor the
    // encoder runs.
    if (offset + datapointFrameSize <= sweepFrames.size()) {
        out.append(sweepFrames.data() + offset, datapointFrameSize);
        return;
    }
    std::uint8_t frame[64];
    const std::uint16_t length = Protocol::EncodePacket(sweepPoint(index), frame, sizeof(frame));
    out.append(frame, length);
    // Frames are stored only in sequence: with points 0 and 1 held, the size is 100 and only point
    // 2 fits. After a reset in mid-sweep, points go uncached until index 0.
    if (noise.sigma() <= 0.0 && offset == sweepFrames.size()) {
        sweepFrames.insert(sweepFrames.end(), frame, frame + length);
    }
}

Protocol::PacketInfo Acquisition::nextPacket()
{
    if (current == Activity::Manual) {
        return manualStatus();
    }
    const std::uint16_t index = nextIndex;
    // pointNum is not zero here, since startSpectrum() goes idle for an empty sweep.
    nextIndex = static_cast<std::uint16_t>((index + 1u) % spectrum.pointNum);
    return spectrumPoint(index);
}

std::uint64_t Acquisition::pointFrequency(std::uint64_t start, std::uint64_t stop,
                                          std::uint32_t points, std::uint32_t index,
                                          FrequencyStep step)
{
    // Also keeps steps from being zero and span from wrapping below zero.
    if (points < 2 || stop <= start) {
        return start;
    }
    const std::uint64_t span = stop - start;
    const std::uint64_t steps = points - 1;
    switch (step) {
    case FrequencyStep::Exact:
        break;
    case FrequencyStep::WholeHertz:
        // The rounded step adds up: a span of 10 in 3 steps ends at 9, a span of 11 at 12, beyond
        // stop.
        return start + std::uint64_t(std::llround(double(span) / double(steps))) * index;
    case FrequencyStep::SinglePrecision:
        // The fraction is cut after multiplying: a span of 10 in 3 steps has a float step just
        // below 10/3, so the last point lands on 9. Exact gives 10.
        return start + std::uint64_t(double(float(span) / float(steps)) * index);
    }
    // Split so that the product cannot overflow for any span.
    return start + span / steps * index + span % steps * index / steps;
}

Protocol::PacketInfo Acquisition::sweepPoint(std::uint16_t index)
{
    const std::uint64_t frequency =
        pointFrequency(sweep.f_start, sweep.f_stop, sweep.points, index, step);
    // Noise goes in before the unexcited columns are cleared, so those are exactly zero.
    SParameters s = noise.apply(measurementModel.raw(connected, double(frequency)));
    if (!sweep.excitePort1) {
        s.s11 = s.s21 = 0.0;
    }
    if (!sweep.excitePort2) {
        s.s12 = s.s22 = 0.0;
    }
    Protocol::PacketInfo packet{};
    packet.type = Protocol::PacketType::Datapoint;
    packet.datapoint = datapoint(s, frequency, index);
    return packet;
}

// Depends on its arguments alone; the values are narrowed to single precision for the record.
Protocol::Datapoint Acquisition::datapoint(const SParameters &s, std::uint64_t frequency,
                                           std::uint16_t index)
{
    Protocol::Datapoint d{};
    d.real_S11 = float(s.s11.real());
    d.imag_S11 = float(s.s11.imag());
    d.real_S21 = float(s.s21.real());
    d.imag_S21 = float(s.s21.imag());
    d.real_S12 = float(s.s12.real());
    d.imag_S12 = float(s.s12.imag());
    d.real_S22 = float(s.s22.real());
    d.imag_S22 = float(s.s22.imag());
    d.frequency = frequency;
    d.pointNum = index;
    return d;
}

void Acquisition::updateSpectrumSignals()
{
    const auto through = [this](double frequency) {
        // The squared magnitude is a power gain: an S21 of 0.5 passes a quarter of the power to
        // port 2. Port 1 receives the signal unchanged.
        return std::norm(measurementModel.actual(connected, frequency).s21);
    };
    port1Signals = spectrumModel.signalsAt([](double) { return 1.0; }, spectrum.SignalID);
    port2Signals = spectrumModel.signalsAt(through, spectrum.SignalID);
}

Protocol::PacketInfo Acquisition::spectrumPoint(std::uint16_t index)
{
    const std::uint64_t frequency =
        pointFrequency(spectrum.f_start, spectrum.f_stop, spectrum.pointNum, index, step);
    const auto reported = [&](const std::vector<Tone> &arriving) {
        const double power = spectrumModel.read(spectrum, index, double(frequency), arriving);
        // A power of 0.0001 mW has the root 0.01 and is reported as about 316228.
        return float(std::sqrt(power) * spectrumScale);
    };
    Protocol::PacketInfo packet{};
    packet.type = Protocol::PacketType::SpectrumAnalyzerResult;
    packet.spectrumResult.port1 = reported(port1Signals);
    packet.spectrumResult.port2 = reported(port2Signals);
    packet.spectrumResult.frequency = frequency;
    packet.spectrumResult.pointNum = index;
    return packet;
}

Protocol::PacketInfo Acquisition::manualStatus()
{
    Protocol::PacketInfo packet{};
    packet.type = Protocol::PacketType::Status;
    packet.status =
        fixedStatus ? *fixedStatus : manualReadings.read(manual, measurementModel, connected);
    return packet;
}

}
