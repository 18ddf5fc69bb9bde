#pragma once

#include "Communication/Protocol.hpp"
#include "instrumentoptions.h"

#include <cstdint>
#include <map>
#include <vector>

namespace VirtualInstrument {

// The instrument's flash as the firmware update writes it: erased, then filled chunk by chunk at
// the addresses the host gives. It survives the reboot into the new firmware.
class FirmwareStore
{
public:
    void erase() { chunks.clear(); }
    // Keeps the chunk unless the behaviour refuses it; the answer the instrument gives.
    Reply write(const Protocol::FirmwarePacket &chunk, const FirmwareBehaviour &behaviour);
    // The bytes written, from address 0 to the end of the highest chunk; gaps read as 0.
    std::vector<std::uint8_t> image() const;

private:
    std::map<std::uint32_t, std::vector<std::uint8_t>> chunks;
};

}
