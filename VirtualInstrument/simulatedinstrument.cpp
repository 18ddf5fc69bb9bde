/*
 * Plays the device end of a USB link: bytes from the host enter through receive(), and answers,
 * status reports, measurements and log text leave through read(). Decoded packets are recorded and
 * dispatched. Answers wait in a list sorted by due time until a data read runs produce(), which
 * moves the due ones to the data queue. Nothing here has a timer of its own; the state advances
 * inside calls, using the time passed in. A reboot planned by a firmware update therefore takes
 * place in present(), which carries out departures and returns that have come due.
 */
#include "simulatedinstrument.h"

#include <algorithm>
#include <cstdio>

namespace VirtualInstrument {

namespace {

constexpr auto infoPeriod = std::chrono::seconds(1);
// Frames that grow beyond this without ever decoding are garbage.
constexpr std::size_t inboundLimit = 65536;
// A status report is left out once this many bytes wait in the data queue.
constexpr std::size_t bufferedBytes = 64;

// EncodePacket reports the length it wrote, and the frame is cut to that so no padding reaches the
// host.
std::vector<std::uint8_t> encode(const Protocol::PacketInfo &packet)
{
    std::vector<std::uint8_t> frame(1024);
    frame.resize(Protocol::EncodePacket(packet, frame.data(), std::uint16_t(frame.size())));
    return frame;
}

Protocol::PacketInfo packetOf(Protocol::PacketType type)
{
    Protocol::PacketInfo packet{};
    packet.type = type;
    return packet;
}

}

// The first status report falls due one period after construction, not at once.
SimulatedInstrument::SimulatedInstrument(const InstrumentOptions &options, Clock::time_point now)
    : opts(options), measuring(options), bootTime(now), nextInfo(now + infoPeriod)
{}

// Both checks run in one call. If the first look comes after returnAt, the instrument leaves and
// returns at once, but its queues are still emptied and the attachment count still rises.
bool SimulatedInstrument::present(Clock::time_point now)
{
    if (!away && now >= leaveAt) {
        leaveBus();
    }
    if (away && now >= returnAt) {
        returnToBus(now);
    }
    return !away;
}

// Leaves returnAt untouched, so the return planned for a reboot survives; while it is max() the
// instrument stays away. Everything queued in either direction is lost, including replies not yet
// due.
void SimulatedInstrument::leaveBus()
{
    away = true;
    // Disarmed here, or present() would leave again right after the return.
    leaveAt = Clock::time_point::max();
    measuring.stop();
    dataOut.clear();
    logOut.clear();
    scheduled.clear();
    inbound.clear();
}

void SimulatedInstrument::returnToBus(Clock::time_point now)
{
    away = false;
    returnAt = Clock::time_point::max();
    ++attachments;
    // Log stamps count from bootTime, so uptime starts again at zero.
    bootTime = now;
    nextInfo = now + infoPeriod;
}

// Drops replies still scheduled for the previous reader as well as queued bytes. Unlike
// leaveBus(), it does not stop a running measurement.
void SimulatedInstrument::claimed(Clock::time_point now)
{
    dataOut.clear();
    logOut.clear();
    scheduled.clear();
    inbound.clear();
    // Reports that fell due while nobody read were skipped; the next comes a period from now.
    nextInfo = now + infoPeriod;
    // Logged after the clearing, or this line would be lost with the old log.
    log(nullptr, "Virtual instrument " + opts.serial + " connected", now);
}

// Transfers need not line up with packets: bytes collect in inbound until the decoder can use
// them, and one call may handle several packets.
void SimulatedInstrument::receive(const std::uint8_t *data, int length, Clock::time_point now)
{
    inbound.insert(inbound.end(), data, data + length);
    while (!inbound.empty()) {
        Protocol::PacketInfo packet{};
        // The decoder takes a 16-bit length. Without the cap, 65536 waiting bytes would be cast to
        // 0.
        const auto available = std::uint16_t(std::min<std::size_t>(inbound.size(), 65535));
        const std::uint16_t used = Protocol::DecodeBuffer(inbound.data(), available, &packet);
        if (used == 0) {
            break;
        }
        // Removed before handle() runs, because handling can leave the bus and clear inbound; the
        // loop then ends on the empty buffer.
        inbound.erase(inbound.begin(), inbound.begin() + used);
        if (packet.type != Protocol::PacketType::None) {
            record.push_back({packet, now});
            handle(packet, now);
        }
    }
    if (inbound.size() > inboundLimit) {
        inbound.clear();
    }
}

// Settings packets are stored for the getters and start a measurement, but queue no
// acknowledgement. Types not listed are ignored here, though receive() has already recorded them.
void SimulatedInstrument::handle(const Protocol::PacketInfo &packet, Clock::time_point now)
{
    switch (packet.type) {
    case Protocol::PacketType::RequestDeviceLimits:
        reply(Protocol::PacketType::DeviceLimits, now);
        break;
    case Protocol::PacketType::SweepSettings:
        lastSweep = packet.settings;
        measuring.startSweep(packet.settings, now);
        log("DBG",
            "Sweep: " + std::to_string(packet.settings.f_start) + " Hz to " +
                std::to_string(packet.settings.f_stop) + " Hz, " +
                std::to_string(packet.settings.points) + " points",
            now);
        break;
    case Protocol::PacketType::SpectrumAnalyzerSettings:
        lastSpectrum = packet.spectrumSettings;
        measuring.startSpectrum(packet.spectrumSettings, now);
        log("DBG",
            "Spectrum: " + std::to_string(packet.spectrumSettings.f_start) + " Hz to " +
                std::to_string(packet.spectrumSettings.f_stop) + " Hz, RBW " +
                std::to_string(packet.spectrumSettings.RBW) + " Hz, " +
                std::to_string(packet.spectrumSettings.pointNum) + " points",
            now);
        break;
    case Protocol::PacketType::ManualControl:
        lastManual = packet.manual;
        measuring.startManual(packet.manual, now);
        break;
    case Protocol::PacketType::Generator:
        lastGenerator = packet.generator;
        measuring.startGenerator();
        break;
    case Protocol::PacketType::Reference:
        // Takes effect through currentInfo(), in the next status report that is sent.
        lastReference = packet.reference;
        break;
    case Protocol::PacketType::ClearFlash:
    case Protocol::PacketType::FirmwarePacket:
    case Protocol::PacketType::PerformFirmwareUpdate:
        handleFirmware(packet, now);
        break;
    default:
        break;
    }
}

void SimulatedInstrument::handleFirmware(const Protocol::PacketInfo &packet, Clock::time_point now)
{
    const FirmwareBehaviour &behaviour = opts.firmware;
    switch (packet.type) {
    case Protocol::PacketType::ClearFlash:
        flash.erase();
        log("WRN", "Erasing flash", now);
        // Due after eraseTime, so replies to later packets can overtake it.
        replyWith(behaviour.clearFlash, now + behaviour.eraseTime);
        break;
    case Protocol::PacketType::FirmwarePacket:
        // Checked before the write: this packet is neither stored nor answered.
        if (behaviour.unplugAddress == packet.firmware.address) {
            leaveBus(); // and no return is scheduled
            break;
        }
        replyWith(flash.write(packet.firmware, behaviour), now);
        break;
    // PerformFirmwareUpdate is the one type left, as handle() passes on just three.
    default:
        replyWith(behaviour.trigger, now);
        if (behaviour.trigger == Reply::Ack) {
            log("WRN", "Rebooting into new firmware", now);
            // The Ack is due now but the departure waits, which gives the host leaveDelay to read
            // it before leaveBus() empties the queues. With a delay of 0.1 s and a reboot time of
            // 2 s, the instrument is away from 0.1 s to 2.1 s.
            leaveAt = now + behaviour.leaveDelay;
            returnAt = leaveAt + behaviour.rebootTime;
        }
        break;
    }
}

// A value other than Ack or Nack queues nothing, so the host sees silence.
void SimulatedInstrument::replyWith(Reply answer, Clock::time_point when)
{
    if (answer == Reply::Ack) {
        reply(Protocol::PacketType::Ack, when);
    } else if (answer == Reply::Nack) {
        reply(Protocol::PacketType::Nack, when);
    }
}

// The frame is encoded now, not when it falls due, so limits changed in between do not alter a
// scheduled reply.
void SimulatedInstrument::reply(Protocol::PacketType type, Clock::time_point when)
{
    Protocol::PacketInfo packet = packetOf(type);
    if (type == Protocol::PacketType::DeviceLimits) {
        packet.limits = opts.limits;
    }
    // upper_bound keeps the list sorted by time and puts a reply behind those due at the same
    // moment, so equal times keep their order. produce() and nextOutput() rely on the earliest
    // being first.
    const auto later =
        std::upper_bound(scheduled.begin(), scheduled.end(), when,
                         [](Clock::time_point t, const ScheduledReply &r) { return t < r.time; });
    scheduled.insert(later, {when, encode(packet)});
}

// Goes straight into the data queue, ahead of scheduled replies that have not been moved there
// yet.
void SimulatedInstrument::queuePacket(const Protocol::PacketInfo &packet)
{
    dataOut.append(encode(packet));
}

// Bytes go in as they are, without framing; an endpoint other than the log's means the data queue.
void SimulatedInstrument::queueBytes(std::uint8_t endpoint, const std::vector<std::uint8_t> &bytes)
{
    (endpoint == logInEndpoint ? logOut : dataOut).append(bytes);
}

void SimulatedInstrument::logLine(const std::string &text)
{
    const std::string line = text + "\r\n";
    logOut.append(reinterpret_cast<const std::uint8_t *>(line.data()), line.size());
}

// Without a level the text goes out unstamped. Otherwise the stamp holds the seconds since boot:
// 1.5 s at level DBG gives "[    1.500,DBG] ".
void SimulatedInstrument::log(const char *level, const std::string &text, Clock::time_point now)
{
    if (!level) {
        logLine(text);
        return;
    }
    const double uptime = std::chrono::duration<double>(now - bootTime).count();
    char stamp[48];
    std::snprintf(stamp, sizeof(stamp), "[%9.3f,%s] ", uptime, level);
    logLine(stamp + text);
}

Protocol::DeviceInfo SimulatedInstrument::currentInfo() const
{
    Protocol::DeviceInfo info = opts.info;
    // A request for the external reference counts only while one is available.
    info.extRefInUse = info.extRefAvailable && lastReference.UseExternalRef;
    return info;
}

// Due replies go first, so their bytes count when the status report checks for room; measurement
// data follows.
void SimulatedInstrument::produce(Clock::time_point now)
{
    auto due = scheduled.begin();
    for (; due != scheduled.end() && due->time <= now; ++due) {
        dataOut.append(due->frame);
    }
    scheduled.erase(scheduled.begin(), due);
    if (now >= nextInfo) {
        // Like the firmware's, a report that finds the buffer full is skipped.
        if (dataOut.size() < bufferedBytes) {
            Protocol::PacketInfo packet = packetOf(Protocol::PacketType::DeviceInfo);
            packet.info = currentInfo();
            dataOut.append(encode(packet));
        }
        // Counted from now even if the report was skipped, so a long gap between reads yields one
        // report, not a burst.
        nextInfo = now + infoPeriod;
    }
    measuring.produce(dataOut, now);
}

int SimulatedInstrument::read(std::uint8_t endpoint, std::uint8_t *dest, int length,
                              Clock::time_point now)
{
    // A negative length would become a huge unsigned size, so it is treated as zero.
    const auto room = std::size_t(std::max(length, 0));
    if (endpoint == logInEndpoint) {
        return int(logOut.take(dest, room));
    }
    produce(now);
    return int(dataOut.take(dest, room));
}

// Gives the time of the next event, not whether bytes are already queued. The planned departure
// counts as an event too.
SimulatedInstrument::Clock::time_point SimulatedInstrument::nextOutput() const
{
    Clock::time_point next = std::min({nextInfo, measuring.nextOutput(), leaveAt});
    if (!scheduled.empty()) {
        next = std::min(next, scheduled.front().time);
    }
    return next;
}

}
