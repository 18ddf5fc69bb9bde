// Only in the shared library: when it is preloaded into the program, the instruments the
// environment describes are on the bus before the program looks for them.
#include "environment.h"
#include "virtualinstrument.h"

#include <cstdio>
#include <stdexcept>

namespace {

struct AttachFromEnvironment
{
    AttachFromEnvironment()
    {
        try {
            for (const auto &options : VirtualInstrument::instrumentsFromEnvironment()) {
                VirtualInstrument::attach(options);
            }
        } catch (const std::runtime_error &e) {
            std::fprintf(stderr, "Virtual instrument: %s; no instrument attached\n", e.what());
        }
    }
};

const AttachFromEnvironment attachFromEnvironment;

}
