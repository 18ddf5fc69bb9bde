#pragma once

#include "virtualinstrument.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace VirtualInstrument {

// Changes what is connected to the ports, the way a user swaps standards at a bench. Commands,
// one per line:
//   port1 nothing|open|short|load   the standard on port 1; a through or the device under test
//   port2 nothing|open|short|load   that was connected leaves the other port with nothing on it
//   through                         a through between the ports
//   dut                             the simulated device under test
// Returns false, leaving `connection` as it was, for a line that is not a command.
bool applyCommand(const std::string &line, Connection &connection);

// Reads commands from a named pipe (created if it does not exist) and applies each to the
// instruments, while it lives. Lines that are not commands are reported on stderr.
class ControlChannel
{
public:
    ControlChannel(const std::string &path, std::vector<Instrument> instruments);
    ~ControlChannel();
    ControlChannel(const ControlChannel &) = delete;
    ControlChannel &operator=(const ControlChannel &) = delete;

private:
    void run();
    void execute(const std::string &line);

    std::vector<Instrument> instruments;
    int pipe = -1;
    int wake[2] = {-1, -1};
    std::thread reader;
};

}
