/*
 * Handles through which tests steer and inspect simulated instruments. An Instrument holds only a
 * shared pointer; nearly every method passes a small function to access, which has the bus run it
 * on the SimulatedInstrument and hands back its result. Setters change the instrument inside that
 * function, and getters copy state out of it. The free functions go straight to the bus: attach
 * puts an instrument on it and wraps the result in a handle, and the rest act on the bus as a
 * whole or find an instrument by its serial number.
 */
#include "virtualinstrument.h"

#include "bus.h"

#include <algorithm>

namespace VirtualInstrument {

// Copies of a handle share one simulated instrument and keep it alive, even after it is detached.
// The pointer must not be null, since the methods dereference it unchecked.
Instrument::Instrument(std::shared_ptr<SimulatedInstrument> simulated)
    : instrument(std::move(simulated))
{}

// The plain auto return type drops references, so callers get values and no reference into the
// instrument escapes. It is also deduced from the body, so this definition has to stay above the
// first use. A const method can still change the instrument, because constness does not pass
// through the shared pointer.
template <typename Change> auto Instrument::access(Change &&change) const
{
    return bus().access(*instrument, std::forward<Change>(change));
}

std::string Instrument::serial() const
{
    return access([](SimulatedInstrument &i) { return i.options().serial; });
}

int Instrument::openHandles() const
{
    // The bus keeps this count, so it is asked directly instead of through access.
    return bus().openHandles(*instrument);
}

void Instrument::setConnection(const Connection &connection)
{
    // The setters capture their arguments by reference, which relies on access running the
    // function before it returns.
    access([&](SimulatedInstrument &i) { i.acquisition().setConnection(connection); });
}

Connection Instrument::connection() const
{
    return access([](SimulatedInstrument &i) { return i.acquisition().connection(); });
}

MeasurementModel Instrument::model() const
{
    // The caller gets a copy; altering it does not alter the instrument.
    return access([](SimulatedInstrument &i) { return i.acquisition().model(); });
}

void Instrument::setStandards(const StandardModels &standards)
{
    access([&](SimulatedInstrument &i) {
        // A copy of the current parameters is the starting point, so that replacing the standards
        // leaves the other model parameters as they were.
        auto parameters = i.acquisition().model().parameters();
        parameters.standards = standards;
        i.acquisition().setModel(parameters);
    });
}

void Instrument::setPacing(Pacing pacing)
{
    access([&](SimulatedInstrument &i) {
        // The clock is read inside the function, so the time passed on is when the change runs,
        // not when the call to access began.
        i.acquisition().setPacing(pacing, SimulatedInstrument::Clock::now());
    });
}

void Instrument::setNoise(double sigma, std::uint64_t seed)
{
    access([&](SimulatedInstrument &i) { i.acquisition().setNoise(sigma, seed); });
}

void Instrument::setLimits(const Protocol::DeviceLimits &limits)
{
    access([&](SimulatedInstrument &i) { i.setLimits(limits); });
}

void Instrument::setDeviceInfo(const Protocol::DeviceInfo &info)
{
    access([&](SimulatedInstrument &i) { i.setInfo(info); });
}

void Instrument::setFirmwareBehaviour(const FirmwareBehaviour &behaviour)
{
    access([&](SimulatedInstrument &i) { i.setFirmwareBehaviour(behaviour); });
}

void Instrument::setManualStatus(const std::optional<Protocol::ManualStatus> &status)
{
    access([&](SimulatedInstrument &i) { i.acquisition().setManualStatus(status); });
}

void Instrument::setFaults(const Faults &faults)
{
    // The whole set is replaced. To change one fault and keep the others, start from what faults()
    // returns.
    access([&](SimulatedInstrument &i) { i.faults() = faults; });
}

Faults Instrument::faults() const
{
    return access([](SimulatedInstrument &i) { return i.faults(); });
}

void Instrument::failNextTransfer(std::uint8_t endpoint)
{
    access([&](SimulatedInstrument &i) { i.failNextTransfer(endpoint); });
}

void Instrument::failNextSubmit(std::uint8_t endpoint)
{
    access([&](SimulatedInstrument &i) { i.failNextSubmit(endpoint); });
}

unsigned Instrument::timedOutSends() const
{
    return access([](SimulatedInstrument &i) { return i.sendsTimedOut(); });
}

void Instrument::send(const Protocol::PacketInfo &packet)
{
    access([&](SimulatedInstrument &i) { i.queuePacket(packet); });
}

void Instrument::sendCorrupted(const Protocol::PacketInfo &packet)
{
    std::vector<std::uint8_t> frame = frameOf(packet);
    // Inverting all eight bits guarantees a different byte, for example 0x3C becomes 0xC3. The
    // last byte belongs to the checksum, so the packet's contents stay intact. The frame must not
    // be empty here.
    frame.back() ^= 0xFF;
    sendBytes(dataInEndpoint, frame);
}

void Instrument::sendBytes(std::uint8_t endpoint, const std::vector<std::uint8_t> &bytes)
{
    access([&](SimulatedInstrument &i) { i.queueBytes(endpoint, bytes); });
}

void Instrument::sendLogLine(const std::string &text)
{
    access([&](SimulatedInstrument &i) { i.logLine(text); });
}

std::vector<ReceivedPacket> Instrument::received() const
{
    return access([](SimulatedInstrument &i) { return i.received(); });
}

std::vector<ReceivedPacket> Instrument::received(Protocol::PacketType type) const
{
    std::vector<ReceivedPacket> all = received();
    // This works on the copy fetched above, so the instrument's own record is untouched. The
    // remaining packets keep their order, and the result is empty if none has this type.
    all.erase(std::remove_if(all.begin(), all.end(),
                             [type](const ReceivedPacket &p) { return p.packet.type != type; }),
              all.end());
    return all;
}

void Instrument::clearReceived()
{
    access([](SimulatedInstrument &i) { i.clearReceived(); });
}

std::vector<std::uint8_t> Instrument::firmwareImage() const
{
    return access([](SimulatedInstrument &i) { return i.firmwareImage(); });
}

bool Instrument::rebooting() const
{
    return access([](SimulatedInstrument &i) { return i.rebooting(); });
}

Protocol::SweepSettings Instrument::sweepSettings() const
{
    return access([](SimulatedInstrument &i) { return i.sweepSettings(); });
}

Protocol::SpectrumAnalyzerSettings Instrument::spectrumSettings() const
{
    return access([](SimulatedInstrument &i) { return i.spectrumSettings(); });
}

Protocol::ManualControl Instrument::manualControl() const
{
    return access([](SimulatedInstrument &i) { return i.manualControl(); });
}

Protocol::GeneratorSettings Instrument::generatorSettings() const
{
    return access([](SimulatedInstrument &i) { return i.generatorSettings(); });
}

Protocol::ReferenceSettings Instrument::referenceSettings() const
{
    return access([](SimulatedInstrument &i) { return i.referenceSettings(); });
}

Instrument attach(const InstrumentOptions &options)
{
    return Instrument(bus().attach(options));
}

Instrument attach(const std::string &serial)
{
    InstrumentOptions options;
    options.serial = serial;
    return attach(options);
}

bool detach(const std::string &serial)
{
    return bus().detach(serial);
}

void detachAll()
{
    bus().detachAll();
}

std::vector<std::string> attachedSerials()
{
    return bus().serials();
}

void setSendersWinEventLock(bool win)
{
    bus().setSendersWinEventLock(win);
}

void delayEventHandling(std::chrono::milliseconds delay)
{
    bus().delayEventHandling(delay);
}

void setEventWaitLimit(std::chrono::milliseconds limit)
{
    bus().setEventWaitLimit(limit);
}

unsigned strandedEventWaits()
{
    return bus().strandedEventWaits();
}

std::vector<std::uint8_t> frameOf(const Protocol::PacketInfo &packet)
{
    std::vector<std::uint8_t> frame(1024);
    // The packet is encoded into the full buffer before resize runs, and the returned length then
    // cuts off the unused rest. A frame can therefore be no longer than the 1024 bytes allocated
    // above.
    frame.resize(Protocol::EncodePacket(packet, frame.data(), std::uint16_t(frame.size())));
    return frame;
}

}
