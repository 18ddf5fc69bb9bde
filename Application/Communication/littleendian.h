/*
 * Converts single values to and from little-endian bytes for Encoder::add and Decoder::get.
 * Neither function checks bounds, so the caller must provide sizeof(T) bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Protocol {

// The unsigned integer as wide as T, through which T's bytes are shifted into wire order
// whatever the host's byte order.
template <typename T>
using WireWord =
    std::conditional_t<sizeof(T) == 1, uint8_t,
                       std::conditional_t<sizeof(T) == 2, uint16_t,
                                          std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

template <typename T> void storeLittleEndian(uint8_t *dest, T value)
{
    static_assert(std::is_trivially_copyable<T>::value && sizeof(T) <= 8 &&
                      (sizeof(T) & (sizeof(T) - 1)) == 0,
                  "whole fields are 1, 2, 4 or 8 bytes");
    WireWord<T> word;
    // Copying keeps the bit pattern of a float, where a cast would convert its value: 1.0f becomes
    // 0x3F800000, stored as 00 00 80 3F.
    std::memcpy(&word, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); i++) {
        dest[i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

template <typename T> T loadLittleEndian(const uint8_t *src)
{
    static_assert(std::is_trivially_copyable<T>::value && sizeof(T) <= 8 &&
                      (sizeof(T) & (sizeof(T) - 1)) == 0,
                  "whole fields are 1, 2, 4 or 8 bytes");
    WireWord<T> word = 0;
    for (size_t i = 0; i < sizeof(T); i++) {
        // Widening src[i] before the shift matters for 8-byte values, whose shifts reach 56 bits,
        // too far for an int.
        word |= static_cast<WireWord<T>>(static_cast<WireWord<T>>(src[i]) << (8 * i));
    }
    T value;
    std::memcpy(&value, &word, sizeof(T));
    return value;
}

}
