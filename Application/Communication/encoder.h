#pragma once

#include "littleendian.h"

#include <cstdint>
#include <cstring>

namespace Protocol {

// Packs payload fields into a byte area without alignment gaps: whole fields little-endian on a
// byte boundary, bit fields upward from bit 0 of a fresh byte. Reports false rather than write
// beyond the area.
class Encoder
{
public:
    Encoder(uint8_t *buf, uint16_t size) : buf(buf), bufSize(size) { std::memset(buf, 0, size); }

    // value must already be masked to its width.
    bool addBits(uint8_t value, uint8_t bits)
    {
        if (bits > 7 || usedSize >= bufSize) {
            return false;
        }
        buf[usedSize] |= static_cast<uint8_t>(value << bitpos);
        const uint8_t oldBitpos = bitpos;
        bitpos += bits;
        if (bitpos == 8) {
            closePartialByte();
        } else if (bitpos > 8) {
            if (usedSize + 1 >= bufSize) {
                // The low bits stay written; the byte is closed so that nothing follows it.
                closePartialByte();
                return false;
            }
            bitpos -= 8;
            usedSize++;
            buf[usedSize] = static_cast<uint8_t>(value >> (8 - oldBitpos));
        }
        return true;
    }

    template <typename T> bool add(T value)
    {
        if (bitpos != 0) {
            closePartialByte();
        }
        if (static_cast<size_t>(bufSize - usedSize) < sizeof(T)) {
            return false;
        }
        storeLittleEndian(buf + usedSize, value);
        usedSize += sizeof(T);
        return true;
    }

    uint16_t getSize() const { return usedSize + (bitpos != 0 ? 1 : 0); }

private:
    void closePartialByte()
    {
        bitpos = 0;
        usedSize++;
    }

    uint8_t *buf;
    uint16_t bufSize;
    uint16_t usedSize = 0;
    uint8_t bitpos = 0;
};

}
