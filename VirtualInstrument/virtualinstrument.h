#pragma once

#include "instrumentoptions.h"
#include "measurementmodel.h"
#include "simulatedinstrument.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The control interface for tests: instruments are attached to and detached from the virtual bus
// at any time, and each can be steered, faulted and inspected while the code under test talks to
// it through libusb.
namespace VirtualInstrument {

class Instrument
{
public:
    explicit Instrument(std::shared_ptr<SimulatedInstrument> instrument);

    std::string serial() const;
    // How many libusb handles on this instrument are open.
    int openHandles() const;

    void setConnection(const Connection &connection);
    Connection connection() const;
    MeasurementModel model() const;
    // What the open, short, load and through really are from now on.
    void setStandards(const StandardModels &standards);
    void setPacing(Pacing pacing);
    void setNoise(double sigma, std::uint64_t seed);

    void setLimits(const Protocol::DeviceLimits &limits);
    void setDeviceInfo(const Protocol::DeviceInfo &info);
    void setFirmwareBehaviour(const FirmwareBehaviour &behaviour);
    // In manual control, report this record instead of the receivers' readings; none: readings.
    void setManualStatus(const std::optional<Protocol::ManualStatus> &status);

    void setFaults(const Faults &faults);
    Faults faults() const;
    void failNextTransfer(std::uint8_t endpoint = dataInEndpoint);
    void failNextSubmit(std::uint8_t endpoint = dataInEndpoint);
    // Sends to endpoint 0x01 that gave up because the instrument took no data.
    unsigned timedOutSends() const;

    // Output of the instrument's own, behind what it has queued already.
    void send(const Protocol::PacketInfo &packet);
    void sendCorrupted(const Protocol::PacketInfo &packet); // its checksum fails
    void sendBytes(std::uint8_t endpoint, const std::vector<std::uint8_t> &bytes);
    void sendLogLine(const std::string &text); // CR LF is added

    std::vector<ReceivedPacket> received() const;
    std::vector<ReceivedPacket> received(Protocol::PacketType type) const;
    void clearReceived();
    std::vector<std::uint8_t> firmwareImage() const;
    bool rebooting() const;
    Protocol::SweepSettings sweepSettings() const;
    Protocol::SpectrumAnalyzerSettings spectrumSettings() const;
    Protocol::ManualControl manualControl() const;
    Protocol::GeneratorSettings generatorSettings() const;
    Protocol::ReferenceSettings referenceSettings() const;

private:
    template <typename Change> auto access(Change &&change) const;

    std::shared_ptr<SimulatedInstrument> instrument;
};

Instrument attach(const InstrumentOptions &options);
Instrument attach(const std::string &serial);
// Unplugs the instrument: its transfers in flight complete with "no device".
bool detach(const std::string &serial);
void detachAll();
// The serial numbers of the instruments on the bus, in enumeration order.
std::vector<std::string> attachedSerials();

// How libusb's event handling races, made repeatable. With `win` set, the event-handling thread
// completes nothing but cancellations and every synchronous transfer first completes the ready
// transfers of its context on its own thread, as when the sender wins libusb's event lock.
void setSendersWinEventLock(bool win);
// Holds every call into event handling this long before it looks at the context, as a thread
// preempted between deciding to wait and waiting is held.
void delayEventHandling(std::chrono::milliseconds delay);
// How long libusb_handle_events waits for an event; libusb's own limit, 60 s, by default.
void setEventWaitLimit(std::chrono::milliseconds limit);
// Waits for events that began when nothing but their time-out could end them: no open handle, no
// transfer in flight and no interrupt pending.
unsigned strandedEventWaits();

// A complete frame of the packet as the instrument would send it.
std::vector<std::uint8_t> frameOf(const Protocol::PacketInfo &packet);

}
