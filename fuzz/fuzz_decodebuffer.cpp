#include "Communication/Protocol.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

// Feeds arbitrary bytes to the decoder the way the receiver does and re-encodes whatever it
// decodes. The input lives in a heap block of exactly its size, so that AddressSanitizer reports
// any read past its end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint16_t len = size > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(size);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[len]);
    std::memcpy(buffer.get(), data, len);

    const uint8_t *front = buffer.get();
    uint16_t remaining = len;
    for (;;) {
        Protocol::PacketInfo info{};
        const uint16_t used = Protocol::DecodeBuffer(front, remaining, &info);
        if (used > remaining) {
            std::abort();
        }
        if (info.type != Protocol::PacketType::None) {
            // A decoded frame is consumed whole, and re-encoding its record needs no more room.
            if (used < 8) {
                std::abort();
            }
            std::unique_ptr<uint8_t[]> frame(new uint8_t[used]);
            if (Protocol::EncodePacket(info, frame.get(), used) == 0) {
                std::abort();
            }
        }
        if (used == 0) {
            break;
        }
        front += used;
        remaining -= used;
    }
    return 0;
}
