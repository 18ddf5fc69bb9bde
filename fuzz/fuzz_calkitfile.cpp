#include "Calibration/calkit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string temporaryName(const char *suffix)
{
    return "/tmp/fuzz_calkitfile_" + std::to_string(getpid()) + suffix;
}

const std::string input = temporaryName(".calkit");
const std::string first = temporaryName("_1.calkit");
const std::string second = temporaryName("_2.calkit");

void removeFiles()
{
    for (const auto &name : {input, first, second}) {
        std::remove(name.c_str());
    }
}

std::string readAll(const std::string &filename)
{
    std::ifstream file(filename);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}

// Reads arbitrary bytes as a calibration kit file. Whatever was read writes out and reads back
// to the same text. A kit without measurement files also gives its standards' values; the files
// that a kit names are never opened, since the input chooses their paths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int cleanup = std::atexit(removeFiles);
    (void)cleanup;
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    Calkit kit = Calkit::fromFile(input);
    kit.toFile(first);
    Calkit::fromFile(first).toFile(second);
    if (readAll(first) != readAll(second)) {
        std::abort();
    }
    if (!kit.open_measurements && !kit.short_measurements && !kit.load_measurements &&
        !kit.through_measurements) {
        kit.toReflection(1e9);
        kit.toReflection(0.0);
        kit.minFreq();
        kit.maxFreq();
    }
    return 0;
}
