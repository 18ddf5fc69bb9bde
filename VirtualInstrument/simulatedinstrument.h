#pragma once

#include "acquisition.h"
#include "bytequeue.h"
#include "firmwarestore.h"
#include "instrumentoptions.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace VirtualInstrument {

constexpr std::uint8_t dataOutEndpoint = 0x01;
constexpr std::uint8_t dataInEndpoint = 0x81;
constexpr std::uint8_t logInEndpoint = 0x82;

struct ReceivedPacket
{
    Protocol::PacketInfo packet;
    std::chrono::steady_clock::time_point time;
};

// One instrument as its firmware behaves: it takes packets on endpoint 0x01, answers and
// measures on 0x81 and writes its log on 0x82. It knows nothing of USB transfers; the bus calls
// it, always under the bus's lock, with the current time.
class SimulatedInstrument
{
public:
    using Clock = std::chrono::steady_clock;

    SimulatedInstrument(const InstrumentOptions &options, Clock::time_point now);

    const InstrumentOptions &options() const { return opts; }
    Faults &faults() { return opts.faults; }
    Acquisition &acquisition() { return measuring; }

    // Presence on the bus: false while the instrument reboots after a firmware update. Each
    // return to the bus is a new attachment; handles from an earlier one are dead.
    bool present(Clock::time_point now);
    unsigned attachment() const { return attachments; }
    // A host claimed interface 0: it starts reading from empty endpoint buffers.
    void claimed(Clock::time_point now);

    bool takesData() const { return !opts.faults.takesNoData; }
    void sendTimedOut() { ++timedOutSends; }
    unsigned sendsTimedOut() const { return timedOutSends; }
    void receive(const std::uint8_t *data, int length, Clock::time_point now);
    int read(std::uint8_t endpoint, std::uint8_t *dest, int length, Clock::time_point now);
    // When read() may have something new to deliver.
    Clock::time_point nextOutput() const;

    // One-shot faults on an IN endpoint: the next transfer completes with an error, or the next
    // submission of a transfer is refused.
    void failNextTransfer(std::uint8_t endpoint) { failingTransfers.insert(endpoint); }
    bool takeTransferFailure(std::uint8_t endpoint) { return failingTransfers.erase(endpoint) > 0; }
    void failNextSubmit(std::uint8_t endpoint) { failingSubmits.insert(endpoint); }
    bool takeSubmitFailure(std::uint8_t endpoint) { return failingSubmits.erase(endpoint) > 0; }

    void setLimits(const Protocol::DeviceLimits &limits) { opts.limits = limits; }
    void setInfo(const Protocol::DeviceInfo &info) { opts.info = info; }
    void setFirmwareBehaviour(const FirmwareBehaviour &behaviour) { opts.firmware = behaviour; }
    void queuePacket(const Protocol::PacketInfo &packet);
    void queueBytes(std::uint8_t endpoint, const std::vector<std::uint8_t> &bytes);
    void logLine(const std::string &text);

    const std::vector<ReceivedPacket> &received() const { return record; }
    void clearReceived() { record.clear(); }
    std::vector<std::uint8_t> firmwareImage() const { return flash.image(); }
    bool rebooting() const { return leaveAt != Clock::time_point::max(); }
    const Protocol::SweepSettings &sweepSettings() const { return lastSweep; }
    const Protocol::SpectrumAnalyzerSettings &spectrumSettings() const { return lastSpectrum; }
    const Protocol::ManualControl &manualControl() const { return lastManual; }
    const Protocol::GeneratorSettings &generatorSettings() const { return lastGenerator; }
    const Protocol::ReferenceSettings &referenceSettings() const { return lastReference; }

private:
    struct ScheduledReply
    {
        Clock::time_point time;
        std::vector<std::uint8_t> frame;
    };

    void handle(const Protocol::PacketInfo &packet, Clock::time_point now);
    void handleFirmware(const Protocol::PacketInfo &packet, Clock::time_point now);
    void reply(Protocol::PacketType type, Clock::time_point when);
    void replyWith(Reply reply, Clock::time_point when);
    void produce(Clock::time_point now);
    void log(const char *level, const std::string &text, Clock::time_point now);
    Protocol::DeviceInfo currentInfo() const;
    void leaveBus();
    void returnToBus(Clock::time_point now);

    InstrumentOptions opts;
    Acquisition measuring;
    Clock::time_point bootTime;
    unsigned attachments = 1;
    Clock::time_point leaveAt = Clock::time_point::max();
    Clock::time_point returnAt = Clock::time_point::max();
    bool away = false;

    std::vector<std::uint8_t> inbound;
    ByteQueue dataOut;
    ByteQueue logOut;
    std::vector<ScheduledReply> scheduled;
    Clock::time_point nextInfo;
    std::set<std::uint8_t> failingTransfers;
    std::set<std::uint8_t> failingSubmits;
    unsigned timedOutSends = 0;

    std::vector<ReceivedPacket> record;
    FirmwareStore flash;
    Protocol::SweepSettings lastSweep{};
    Protocol::SpectrumAnalyzerSettings lastSpectrum{};
    Protocol::ManualControl lastManual{};
    Protocol::GeneratorSettings lastGenerator{};
    Protocol::ReferenceSettings lastReference{};
};

}
