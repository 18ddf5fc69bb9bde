#pragma once

#include "Communication/Protocol.hpp"
#include "measurementmodel.h"
#include "spectrummodel.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace VirtualInstrument {

// How fast measurements leave the instrument.
enum class Pacing
{
    IfBandwidth,  // like a real receiver: each point takes 1 / IF bandwidth per excited port
    FullSpeedUsb, // as fast as a full-speed USB link carries the frames (about 24 000 points/s)
    Unlimited,    // as fast as the host reads, for benchmarks
};

// How the instrument places the points of a sweep between its start and stop. Each rule gives the
// same frequencies in every sweep with the same settings.
enum class FrequencyStep
{
    Exact,           // point i at span * i / (points - 1), rounded down to whole hertz
    WholeHertz,      // the step rounded to whole hertz: point i sits up to i / 2 Hz off
    SinglePrecision, // the step in single precision, each point rounded down to whole hertz
};

// The instrument's answer to a firmware-update packet.
enum class Reply
{
    Ack,
    Nack,
    Silence
};

struct FirmwareBehaviour
{
    Reply clearFlash = Reply::Ack;
    Reply chunk = Reply::Ack;
    Reply trigger = Reply::Ack;
    // The chunk with this address alone is refused.
    std::optional<std::uint32_t> nackAddress;
    // The cable is pulled when the chunk with this address arrives: it is neither kept nor
    // answered, and the instrument is gone from the bus for good.
    std::optional<std::uint32_t> unplugAddress;
    std::chrono::milliseconds eraseTime{100};
    // How long after acknowledging the update trigger the instrument leaves the bus, and how long
    // it stays away.
    std::chrono::milliseconds leaveDelay{100};
    std::chrono::milliseconds rebootTime{1000};
};

// Faults that last until they are switched off again.
struct Faults
{
    bool descriptorFails = false;   // the device descriptor cannot be read
    bool openFails = false;         // opening is refused, as without a udev rule
    bool claimFails = false;        // interface 0 is busy
    bool productUnreadable = false; // the product string descriptor cannot be read
    bool serialUnreadable = false;  // the serial-number string descriptor cannot be read
    bool takesNoData = false;       // endpoint 0x01 stops taking data
};

// The built-in limits the application assumes until an instrument reports its own.
Protocol::DeviceLimits defaultLimits();
Protocol::DeviceInfo defaultDeviceInfo();

struct InstrumentOptions
{
    std::string serial = "VIRTUAL-0001";
    std::string product = "VNA";
    std::string manufacturer = "Virtual instrument";
    std::uint16_t vendorId = 0x0483;
    std::uint16_t productId = 0x564E;
    Pacing pacing = Pacing::IfBandwidth;
    FrequencyStep step = FrequencyStep::Exact;
    Protocol::DeviceLimits limits = defaultLimits();
    Protocol::DeviceInfo info = defaultDeviceInfo();
    Connection connection;
    MeasurementModel::Parameters model;
    double noise = 0.0; // standard deviation of the added complex noise, linear
    std::uint64_t seed = 1;
    SpectrumParameters spectrum;
    FirmwareBehaviour firmware;
    Faults faults;
};

}
