/*
 * Writes the fuzz input to a temporary file, parses that as touchstone data and, when the result
 * has points, also runs the interpolation and the port reduction on it; a std::exception counts as
 * an ordinary rejection of bad input.
 */
#include "touchstone.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

// The first byte chooses the port count (the file name's extension), the rest is the file text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The result lies in 1 to 9: a byte of 10 gives 2 ports and the extension .s2p.
    const unsigned int ports = 1 + data[0] % 9;
    const std::string name =
        "/tmp/fuzz_touchstone_" + std::to_string(getpid()) + ".s" + std::to_string(ports) + "p";
    std::FILE *file = std::fopen(name.c_str(), "wb");
    if (!file) {
        return 0;
    }
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    try {
        auto set = Touchstone::fromFile(name);
        if (set.points() > 0) {
            set.interpolate((set.minFreq() + set.maxFreq()) / 2);
            set.reduceTo1Port(ports - 1);
        }
    } catch (const std::exception &) {
    }
    std::remove(name.c_str());
    return 0;
}
