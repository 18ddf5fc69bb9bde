/*
 * Keeps a byte FIFO in one vector, where a head index marks the consumed front so that taking
 * bytes need not shift the rest.
 */
#include "bytequeue.h"

#include <algorithm>
#include <cstring>

namespace VirtualInstrument {

void ByteQueue::append(const std::uint8_t *data, std::size_t length)
{
    bytes.insert(bytes.end(), data, data + length);
}

std::size_t ByteQueue::take(std::uint8_t *dest, std::size_t length)
{
    const std::size_t n = std::min(length, size());
    if (n == 0) {
        return 0;
    }
    std::memcpy(dest, bytes.data() + head, n);
    head += n;
    if (head == bytes.size()) {
        clear();
    } else if (head > 4096 && head > bytes.size() / 2) {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }
    return n;
}

void ByteQueue::clear()
{
    bytes.clear();
    head = 0;
}

}
