#pragma once

#include "bytequeue.h"
#include "instrumentoptions.h"
#include "manualreadings.h"
#include "measurementmodel.h"
#include "spectrummodel.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace VirtualInstrument {

// What the instrument is measuring and the frames it produces for it: network-analyzer sweeps,
// spectrum-analyzer sweeps, or the manual-control readings, each paced by its own clock.
class Acquisition
{
public:
    using Clock = std::chrono::steady_clock;
    enum class Activity
    {
        Idle,
        Sweep,
        Spectrum,
        Manual,
        Generator
    };

    explicit Acquisition(const InstrumentOptions &options);

    Activity activity() const { return current; }
    const MeasurementModel &model() const { return measurementModel; }
    const Connection &connection() const { return connected; }
    Pacing pacing() const { return pace; }

    void setConnection(const Connection &connection);
    void setPacing(Pacing pacing, Clock::time_point now);
    void setNoise(double sigma, std::uint64_t seed);
    void setModel(const MeasurementModel::Parameters &parameters);

    void startSweep(const Protocol::SweepSettings &settings, Clock::time_point now);
    void startSpectrum(const Protocol::SpectrumAnalyzerSettings &settings, Clock::time_point now);
    void startManual(const Protocol::ManualControl &control, Clock::time_point now);
    void startGenerator();
    void stop();
    // In manual control, report this record instead of the receivers' readings (none: readings).
    void setManualStatus(const std::optional<Protocol::ManualStatus> &status)
    {
        fixedStatus = status;
    }

    // Appends the frames that are due by `now` to `out` while it holds less than a transfer.
    // An instrument whose output nobody reads waits, as the real one does, and a new sweep is
    // never queued behind many points of the old one.
    void produce(ByteQueue &out, Clock::time_point now);
    // When produce() has something new; Clock::time_point::max() if never.
    Clock::time_point nextOutput() const;

    static std::uint64_t pointFrequency(std::uint64_t start, std::uint64_t stop,
                                        std::uint32_t points, std::uint32_t index,
                                        FrequencyStep step = FrequencyStep::Exact);
    // The record the instrument sends for these S-parameters at one point of a sweep.
    static Protocol::Datapoint datapoint(const SParameters &s, std::uint64_t frequency,
                                         std::uint16_t index);

private:
    Protocol::PacketInfo nextPacket();
    Protocol::PacketInfo sweepPoint(std::uint16_t index);
    Protocol::PacketInfo spectrumPoint(std::uint16_t index);
    void updateSpectrumSignals();
    Protocol::PacketInfo manualStatus();
    void appendSweepPoint(ByteQueue &out);
    void restartClock(Clock::time_point now);
    Clock::duration pointPeriod() const;
    std::size_t frameSize() const;

    MeasurementModel measurementModel;
    Connection connected;
    Pacing pace;
    FrequencyStep step;
    NoiseSource noise;
    Activity current = Activity::Idle;
    Protocol::SweepSettings sweep{};
    Protocol::SpectrumAnalyzerSettings spectrum{};
    Protocol::ManualControl manual{};
    ManualReadings manualReadings;
    std::optional<Protocol::ManualStatus> fixedStatus;
    std::uint16_t nextIndex = 0;
    Clock::time_point nextTime;
    // Without noise every sweep repeats the first: its frames are kept and replayed.
    std::vector<std::uint8_t> sweepFrames;
    SpectrumModel spectrumModel;
    // What reaches each port, for the current settings and connection.
    std::vector<Tone> port1Signals;
    std::vector<Tone> port2Signals;
};

}
