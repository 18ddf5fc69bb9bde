#pragma once

#include "Device/device.h"
#include "VirtualInstrument/virtualinstrument.h"

#include <QtTest>

// The device sends in order: once a request queued now has reached the instrument, so has
// everything queued before it. Lets a test assert that nothing else was sent, without a sleep.
inline bool everythingSent(Device &device, const VirtualInstrument::Instrument &instrument)
{
    const auto requests = [&] {
        return instrument.received(Protocol::PacketType::RequestDeviceLimits).size();
    };
    const std::size_t before = requests();
    device.SendCommandWithoutPayload(Protocol::PacketType::RequestDeviceLimits);
    return QTest::qWaitFor([&] { return requests() > before; }, 5000);
}
