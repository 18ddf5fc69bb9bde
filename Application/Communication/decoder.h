#pragma once

#include "littleendian.h"

#include <cstdint>

namespace Protocol {

// Unpacks payload fields packed by Encoder. It has no bounds of its own: the caller hands it an
// area that holds the whole record.
class Decoder
{
public:
    explicit Decoder(const uint8_t *buf) : buf(buf) {}

    uint8_t getBits(uint8_t bits)
    {
        if (bits > 7) {
            return 0;
        }
        const uint8_t mask = static_cast<uint8_t>((1u << bits) - 1);
        uint8_t result = (buf[usedSize] >> bitpos) & mask;
        bitpos += bits;
        if (bitpos == 8) {
            closePartialByte();
        } else if (bitpos > 8) {
            bitpos -= 8;
            usedSize++;
            result |= (buf[usedSize] << (bits - bitpos)) & mask;
        }
        return result;
    }

    template <typename T> void get(T &value)
    {
        if (bitpos != 0) {
            closePartialByte();
        }
        value = loadLittleEndian<T>(buf + usedSize);
        usedSize += sizeof(T);
    }

private:
    void closePartialByte()
    {
        bitpos = 0;
        usedSize++;
    }

    const uint8_t *buf;
    uint16_t usedSize = 0;
    uint8_t bitpos = 0;
};

}
