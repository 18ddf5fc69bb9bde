/*
 * Stores firmware chunks in a map ordered by address and lays them out as one contiguous image on
 * request.
 */
#include "firmwarestore.h"

#include <algorithm>

namespace VirtualInstrument {

Reply FirmwareStore::write(const Protocol::FirmwarePacket &chunk,
                           const FirmwareBehaviour &behaviour)
{
    if (behaviour.nackAddress == chunk.address) {
        return Reply::Nack;
    }
    // A chunk sent again to the same address replaces the earlier one.
    chunks[chunk.address].assign(chunk.data, chunk.data + Protocol::FirmwareChunkSize);
    return behaviour.chunk;
}

std::vector<std::uint8_t> FirmwareStore::image() const
{
    std::vector<std::uint8_t> result;
    for (const auto &[address, data] : chunks) {
        // Addresses ascend, so growing to each chunk's end fills any gap before it with zeros.
        if (result.size() < address + data.size()) {
            result.resize(address + data.size());
        }
        std::copy(data.begin(), data.end(), result.begin() + address);
    }
    return result;
}

}
