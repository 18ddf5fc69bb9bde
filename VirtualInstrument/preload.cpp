// Only in the shared library: when it is preloaded into the program, the instruments the
// environment describes are on the bus before the program looks for them, and the control pipe
// it names is read for as long as the program runs.
#include "controlchannel.h"
#include "environment.h"
#include "virtualinstrument.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct AttachFromEnvironment
{
    AttachFromEnvironment()
    {
        std::vector<VirtualInstrument::Instrument> attached;
        try {
            for (const auto &options : VirtualInstrument::instrumentsFromEnvironment()) {
                attached.push_back(VirtualInstrument::attach(options));
            }
        } catch (const std::runtime_error &e) {
            std::fprintf(stderr, "Virtual instrument: %s; no instrument attached\n", e.what());
        }
        const std::string path = VirtualInstrument::controlPathFromEnvironment();
        if (path.empty()) {
            return;
        }
        try {
            control = std::make_unique<VirtualInstrument::ControlChannel>(path, attached);
        } catch (const std::runtime_error &e) {
            std::fprintf(stderr, "Virtual instrument: %s\n", e.what());
        }
    }

    std::unique_ptr<VirtualInstrument::ControlChannel> control;
};

const AttachFromEnvironment attachFromEnvironment;

}
