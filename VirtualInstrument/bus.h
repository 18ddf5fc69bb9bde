#pragma once

#include "simulatedinstrument.h"

#include <libusb-1.0/libusb.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The structures behind libusb's opaque handles. Everything in them is guarded by the bus's lock.
struct libusb_context
{
    std::vector<libusb_transfer *> inFlight;
    // Counts the handles closed in this context; a change ends a wait for events.
    unsigned closedHandles = 0;
    // libusb's event lock: one thread at a time completes the transfers of a context.
    bool handlingEvents = false;
    bool interruptPending = false; // ends the current or the next wait for events
};

struct libusb_device
{
    libusb_context *context;
    std::shared_ptr<VirtualInstrument::SimulatedInstrument> instrument;
    unsigned attachment; // the instrument's attachment this device was enumerated in
    int references;
};

struct libusb_device_handle
{
    libusb_device *device;
    bool claimed = false;
};

namespace VirtualInstrument {

// The virtual USB bus of the process: the attached instruments and the libusb objects that refer
// to them, with the transfer machinery. One lock guards all of it, the instruments included;
// completion callbacks run without it.
class Bus
{
public:
    using Clock = std::chrono::steady_clock;

    std::shared_ptr<SimulatedInstrument> attach(const InstrumentOptions &options);
    bool detach(const std::string &serial);
    void detachAll();
    std::vector<std::string> serials();
    int openHandles(const SimulatedInstrument &instrument);

    // Runs `change` on the instrument under the lock and wakes everyone waiting for the bus.
    template <typename Change> auto access(SimulatedInstrument &instrument, Change &&change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const WakeOnExit wake{changed};
        return change(instrument);
    }

    int init(libusb_context **context);
    void exit(libusb_context *context);
    ssize_t deviceList(libusb_context *context, libusb_device ***list);
    void freeDeviceList(libusb_device **list, bool unreference);
    libusb_device *reference(libusb_device *device);
    void unreference(libusb_device *device);
    int deviceDescriptor(libusb_device *device, libusb_device_descriptor *descriptor);
    int open(libusb_device *device, libusb_device_handle **handle);
    void close(libusb_device_handle *handle);
    int stringDescriptor(libusb_device_handle *handle, std::uint8_t index, unsigned char *data,
                         int length);
    int claim(libusb_device_handle *handle, int interface);
    int release(libusb_device_handle *handle, int interface);
    int bulkTransfer(libusb_device_handle *handle, unsigned char endpoint, unsigned char *data,
                     int length, int *transferred, unsigned timeout);

    libusb_transfer *allocateTransfer(int isoPackets);
    void freeTransfer(libusb_transfer *transfer);
    int submit(libusb_transfer *transfer);
    int cancel(libusb_transfer *transfer);
    // Completes the transfers that are ready, waiting at most `timeout` (without one, as long as
    // libusb's own limit) for one, or until a handle of the context is closed or the handler is
    // interrupted.
    int handleEvents(libusb_context *context, std::optional<Clock::duration> timeout);
    void interruptEventHandler(libusb_context *context);

    // Event handling as tests steer it; see virtualinstrument.h.
    void setSendersWinEventLock(bool win);
    void delayEventHandling(Clock::duration delay);
    void setEventWaitLimit(Clock::duration limit);
    unsigned strandedEventWaits();

private:
    struct WakeOnExit
    {
        std::condition_variable &condition;
        ~WakeOnExit() { condition.notify_all(); }
    };

    bool alive(const libusb_device *device, Clock::time_point now);
    bool readyToComplete(libusb_transfer *transfer, Clock::time_point now);
    std::vector<libusb_transfer *> completeReady(libusb_context *context, Clock::time_point now,
                                                 bool cancellationsOnly = false);
    void completeOnSender(std::unique_lock<std::mutex> &lock, libusb_context *context);
    bool hasOpenHandle(const libusb_context *context) const;
    Clock::time_point nextEvent(libusb_context *context);
    int transferOnce(libusb_device_handle *handle, unsigned char endpoint, unsigned char *data,
                     int length, int *transferred, Clock::time_point now);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<SimulatedInstrument>> instruments; // in enumeration order
    std::set<libusb_device_handle *> handles;

    bool sendersWin = false;
    Clock::duration entryDelay{};
    Clock::duration eventWaitLimit = std::chrono::seconds(60); // libusb_handle_events's
    unsigned stranded = 0;
};

Bus &bus();

}
