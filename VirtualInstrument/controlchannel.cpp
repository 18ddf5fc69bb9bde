/*
 * Turns text lines into changes of what is connected to the ports and feeds them to the
 * instruments from a named pipe. The constructor opens the pipe and starts a thread, which waits
 * in run(), cuts the incoming bytes into lines and hands them to execute(). There applyCommand()
 * edits a copy of each instrument's connection, which is then stored back. A second, private pipe
 * exists only to wake the thread: the destructor writes to it before joining.
 */
#include "controlchannel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace VirtualInstrument {

namespace {

const std::map<std::string, Standard> standardNames = {{"nothing", Standard::Nothing},
                                                       {"open", Standard::Open},
                                                       {"short", Standard::Short},
                                                       {"load", Standard::Load}};

bool setPort(int port, const std::string &name, Connection &connection)
{
    const auto found = standardNames.find(name);
    // The lookup comes before any change, so an unknown name, or the empty one from a bare
    // "port1", leaves the connection alone.
    if (found == standardNames.end()) {
        return false;
    }
    // Standards already in place keep the other port's choice: "port1 open" and then "port2 short"
    // end as open and short.
    if (connection.kind != Connection::Kind::Standards) {
        connection = Connection::standards(Standard::Nothing, Standard::Nothing);
    }
    (port == 1 ? connection.port1 : connection.port2) = found->second;
    return true;
}

}

bool applyCommand(const std::string &line, Connection &connection)
{
    std::istringstream words(line);
    std::string command, argument, extra;
    words >> command >> argument >> extra;
    if (!extra.empty()) {
        return false;
    }
    if (command == "port1" || command == "port2") {
        return setPort(command == "port1" ? 1 : 2, argument, connection);
    }
    if (!argument.empty()) {
        return false;
    }
    if (command == "through") {
        connection = Connection::through();
        return true;
    }
    if (command == "dut") {
        connection = Connection::deviceUnderTest();
        return true;
    }
    return false;
}

ControlChannel::ControlChannel(const std::string &path, std::vector<Instrument> controlled)
    : instruments(std::move(controlled))
{
    if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create the control pipe " + path + ": " +
                                 std::strerror(errno));
    }
    // Open for writing too, so that the pipe never reads as ended between two writers.
    pipe = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (pipe < 0) {
        throw std::runtime_error("cannot open the control pipe " + path + ": " +
                                 std::strerror(errno));
    }
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        close(pipe);
        throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    // Started last, because the thread uses both pipes and the instruments at once, and a throw
    // above must not leave a running thread behind.
    reader = std::thread([this] { run(); });
}

ControlChannel::~ControlChannel()
{
    const char stop = 0;
    if (write(wake[1], &stop, 1) != 1) {
        std::fprintf(stderr, "Virtual instrument: cannot stop the control channel\n");
    }
    reader.join();
    close(pipe);
    close(wake[0]);
    close(wake[1]);
}

void ControlChannel::run()
{
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{pipe, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        char buffer[256];
        const ssize_t length = read(pipe, buffer, sizeof(buffer));
        // The descriptor is non-blocking, so a read with nothing to give ends up here and the loop
        // returns to poll, where a stop is still noticed.
        if (length <= 0) {
            continue;
        }
        pending.append(buffer, size_t(length));
        // One read can hold several commands or end in the middle of one; an unfinished tail stays
        // in `pending` until its newline arrives.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            execute(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
}

void ControlChannel::execute(const std::string &line)
{
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
        return;
    }
    for (auto &instrument : instruments) {
        Connection connection = instrument.connection();
        // Whether a line is accepted depends on its text alone, not on the connection, so a bad
        // line fails at the first instrument, changes none and is reported once.
        if (!applyCommand(line, connection)) {
            std::fprintf(stderr, "Virtual instrument: unknown command \"%s\"\n", line.c_str());
            return;
        }
        instrument.setConnection(connection);
    }
}

}
