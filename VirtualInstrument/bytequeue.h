#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VirtualInstrument {

// The bytes an endpoint holds for the host, oldest first. Taking from the front is cheap; the
// storage is compacted only now and then.
class ByteQueue
{
public:
    std::size_t size() const { return bytes.size() - head; }
    bool empty() const { return size() == 0; }
    void append(const std::uint8_t *data, std::size_t length);
    void append(const std::vector<std::uint8_t> &data) { append(data.data(), data.size()); }
    // Moves up to `length` bytes into `dest`; returns how many.
    std::size_t take(std::uint8_t *dest, std::size_t length);
    void clear();

private:
    std::vector<std::uint8_t> bytes;
    std::size_t head = 0;
};

}
