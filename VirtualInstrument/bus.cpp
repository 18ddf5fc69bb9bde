/*
 * Plays the libusb side of a USB bus within the process: it lists the attached simulated
 * instruments as devices, opens and claims them, and moves bulk data to and from them. Nothing
 * here runs in the background; an instrument's output is fetched when a calling thread, in a
 * synchronous transfer or in event handling, asks for it with the current time. A submitted
 * transfer waits in its context's inFlight list until completeReady() takes it out with a status,
 * and its callback then runs with the bus lock released. Waiting threads sleep on one condition
 * variable, which calls such as submit, cancel and close notify, and check the state again on
 * waking.
 */
#include "bus.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>

namespace VirtualInstrument {

namespace {

// Constructed before the objects of other translation units, so that a preloaded library can
// attach instruments from its own initialisation.
__attribute__((init_priority(101))) Bus theBus;

// Longest single sleep of a synchronous transfer. Whether a device is present depends on the time
// as well as on calls, and the passing of time notifies nobody, so the loop has to look again by
// itself.
constexpr auto pollLimit = std::chrono::milliseconds(100);

// Like the real library, each transfer carries private data in front of its public part.
struct TransferState
{
    // Kept here so that freeTransfer() can find the in-flight list without going through
    // dev_handle, which may already be deleted.
    libusb_context *context = nullptr;
    bool inFlight = false;
    bool cancelRequested = false;
    bool orphaned = false; // its handle was closed while it was in flight
    // Clock::time_point::max() stands for a transfer without a time-out.
    Bus::Clock::time_point deadline;
};

// Rounded up to a multiple of the strictest alignment, so that the public part behind it is
// aligned too: a state of 24 bytes with an alignment of 16 takes (24 + 15) / 16 * 16 = 32 bytes.
constexpr std::size_t stateSpace = (sizeof(TransferState) + alignof(std::max_align_t) - 1) /
                                   alignof(std::max_align_t) * alignof(std::max_align_t);

// Valid only for transfers made by allocateTransfer(), which puts the state in front; for one
// created otherwise this would point into foreign memory.
TransferState &stateOf(libusb_transfer *transfer)
{
    return *reinterpret_cast<TransferState *>(reinterpret_cast<char *>(transfer) - stateSpace);
}

bool isInEndpoint(unsigned char endpoint)
{
    return endpoint == dataInEndpoint || endpoint == logInEndpoint;
}

// Needs a length of at least 1, which stringDescriptor() checks. Text that is too long is cut to
// leave room for the terminator, which the result does not count: 10 characters into a buffer of 8
// copy 7 and return 7.
int copyString(const std::string &text, unsigned char *data, int length)
{
    const int count = std::min(int(text.size()), length - 1);
    std::memcpy(data, text.data(), std::size_t(count));
    data[count] = 0;
    return count;
}

}

Bus &bus()
{
    return theBus;
}

std::shared_ptr<SimulatedInstrument> Bus::attach(const InstrumentOptions &options)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Declared after the lock and so destroyed before it: the notification goes out on every
    // return path while the mutex is still held, and the woken threads go on once it is released.
    const WakeOnExit wake{changed};
    instruments.push_back(std::make_shared<SimulatedInstrument>(options, Clock::now()));
    return instruments.back();
}

// Removes the first instrument in enumeration order that has this serial, and returns false if
// there is none.
bool Bus::detach(const std::string &serial)
{
    std::lock_guard<std::mutex> lock(mutex);
    const WakeOnExit wake{changed};
    const auto found = std::find_if(instruments.begin(), instruments.end(),
                                    [&](const auto &i) { return i->options().serial == serial; });
    if (found == instruments.end()) {
        return false;
    }
    // Drops just the bus's share of the instrument. Devices enumerated earlier keep the object
    // alive through their own pointer, but alive() no longer finds it in the list, so their open
    // handles start to report that the device is gone.
    instruments.erase(found);
    return true;
}

void Bus::detachAll()
{
    std::lock_guard<std::mutex> lock(mutex);
    const WakeOnExit wake{changed};
    instruments.clear();
}

std::vector<std::string> Bus::serials()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> result;
    const auto now = Clock::now();
    for (const auto &instrument : instruments) {
        if (instrument->present(now)) {
            result.push_back(instrument->options().serial);
        }
    }
    return result;
}

// Counts by identity of the instrument, not by serial, and across all contexts; handles left over
// from an earlier attachment count until they are closed.
int Bus::openHandles(const SimulatedInstrument &instrument)
{
    std::lock_guard<std::mutex> lock(mutex);
    return int(std::count_if(handles.begin(), handles.end(), [&](const libusb_device_handle *h) {
        return h->device->instrument.get() == &instrument;
    }));
}

// The caller must hold the lock. The attachment number is compared because an instrument may go
// and come back: a device enumerated in attachment 1 stays dead when the instrument is present
// again as attachment 2, and the program has to enumerate anew.
bool Bus::alive(const libusb_device *device, Clock::time_point now)
{
    const auto &instrument = device->instrument;
    const bool attached =
        std::find(instruments.begin(), instruments.end(), instrument) != instruments.end();
    return attached && instrument->present(now) && instrument->attachment() == device->attachment;
}

int Bus::init(libusb_context **context)
{
    if (!context) {
        return LIBUSB_ERROR_NOT_SUPPORTED; // the default context is not simulated
    }
    *context = new libusb_context;
    return LIBUSB_SUCCESS;
}

void Bus::exit(libusb_context *context)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The transfers outlive the context without a callback. Clearing the flag keeps a later
    // freeTransfer() from reaching into the context's list after it is deleted.
    for (libusb_transfer *transfer : context->inFlight) {
        stateOf(transfer).inFlight = false;
    }
    delete context;
}

ssize_t Bus::deviceList(libusb_context *context, libusb_device ***list)
{
    if (!context || !list) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> lock(mutex);
    const auto now = Clock::now();
    std::vector<libusb_device *> devices;
    for (const auto &instrument : instruments) {
        if (instrument->present(now)) {
            // The last value is the reference that the caller receives. Every call makes new
            // device objects, so two lists hold different pointers for the same instrument.
            devices.push_back(new libusb_device{context, instrument, instrument->attachment(), 1});
        }
    }
    *list = new libusb_device *[devices.size() + 1];
    // The array has one more element than there are devices, for the null that freeDeviceList()
    // stops at; the returned count leaves it out.
    std::copy(devices.begin(), devices.end(), *list);
    (*list)[devices.size()] = nullptr;
    return ssize_t(devices.size());
}

// Must run without the lock, because unreference() takes the mutex for each device and the mutex
// is not recursive. Without unreferencing, just the array goes and the caller still owns a
// reference to each device.
void Bus::freeDeviceList(libusb_device **list, bool unreferenceDevices)
{
    if (!list) {
        return;
    }
    if (unreferenceDevices) {
        for (libusb_device **device = list; *device; ++device) {
            unreference(*device);
        }
    }
    delete[] list;
}

libusb_device *Bus::reference(libusb_device *device)
{
    std::lock_guard<std::mutex> lock(mutex);
    ++device->references;
    return device;
}

void Bus::unreference(libusb_device *device)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (--device->references == 0) {
        delete device;
    }
}

int Bus::deviceDescriptor(libusb_device *device, libusb_device_descriptor *descriptor)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Answered without asking alive(): the device shares ownership of the instrument, so its
    // descriptor can be read even after a detach.
    const InstrumentOptions &options = device->instrument->options();
    if (options.faults.descriptorFails) {
        return LIBUSB_ERROR_IO;
    }
    *descriptor = {};
    descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
    descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
    descriptor->bcdUSB = 0x0200;
    descriptor->bMaxPacketSize0 = 64;
    descriptor->idVendor = options.vendorId;
    descriptor->idProduct = options.productId;
    descriptor->bcdDevice = 0x0100;
    // These three numbers are the string indexes that stringDescriptor() answers; change them
    // together.
    descriptor->iManufacturer = 1;
    descriptor->iProduct = 2;
    descriptor->iSerialNumber = 3;
    descriptor->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

int Bus::open(libusb_device *device, libusb_device_handle **handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!alive(device, Clock::now())) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (device->instrument->options().faults.openFails) {
        return LIBUSB_ERROR_ACCESS;
    }
    // The handle holds its own reference, so the program may free the device list while the handle
    // is open. close() gives it back.
    ++device->references;
    *handle = new libusb_device_handle{device};
    handles.insert(*handle);
    return LIBUSB_SUCCESS;
}

void Bus::close(libusb_device_handle *handle)
{
    if (!handle) {
        return;
    }
    libusb_device *device = handle->device;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const WakeOnExit wake{changed};
        // The handle is deleted below while these transfers still point to it. The mark tells
        // readyToComplete() and nextEvent() not to follow dev_handle any more, and lets the
        // transfers end with a no-device status.
        for (libusb_transfer *transfer : device->context->inFlight) {
            if (transfer->dev_handle == handle) {
                stateOf(transfer).orphaned = true;
            }
        }
        // A thread in handleEvents() compares this count with the one it saw at the start and
        // returns when it differs.
        ++device->context->closedHandles;
        handles.erase(handle);
        delete handle;
    }
    // Outside the block above because unreference() locks the mutex itself. The device must not go
    // earlier, as its context is used in the block.
    unreference(device);
}

int Bus::stringDescriptor(libusb_device_handle *handle, std::uint8_t index, unsigned char *data,
                          int length)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!data || length <= 0) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (!alive(handle->device, Clock::now())) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    const InstrumentOptions &options = handle->device->instrument->options();
    switch (index) {
    case 1:
        return copyString(options.manufacturer, data, length);
    case 2:
        return options.faults.productUnreadable ? LIBUSB_ERROR_PIPE
                                                : copyString(options.product, data, length);
    case 3:
        return options.faults.serialUnreadable ? LIBUSB_ERROR_PIPE
                                               : copyString(options.serial, data, length);
    default:
        return LIBUSB_ERROR_PIPE;
    }
}

int Bus::claim(libusb_device_handle *handle, int interface)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto now = Clock::now();
    if (!alive(handle->device, now)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (interface != 0) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    SimulatedInstrument &instrument = *handle->device->instrument;
    // Another handle's claim counts only within the same attachment, so a handle left open from
    // before a reconnection does not keep the new one from claiming.
    const bool claimedElsewhere = std::any_of(handles.begin(), handles.end(), [&](auto *other) {
        return other != handle && other->claimed &&
               other->device->instrument == handle->device->instrument &&
               other->device->attachment == handle->device->attachment;
    });
    if (claimedElsewhere || instrument.options().faults.claimFails) {
        return LIBUSB_ERROR_BUSY;
    }
    // Claiming again through the same handle succeeds, but the instrument is told just the first
    // time.
    if (!handle->claimed) {
        handle->claimed = true;
        instrument.claimed(now);
    }
    return LIBUSB_SUCCESS;
}

int Bus::release(libusb_device_handle *handle, int interface)
{
    std::lock_guard<std::mutex> lock(mutex);
    const bool wasClaimed = handle->claimed;
    // Cleared before the device is checked, so the claim is gone even when the call then reports
    // that the device has left.
    handle->claimed = false;
    if (!alive(handle->device, Clock::now())) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    return interface == 0 && wasClaimed ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

// Like libusb's, a synchronous transfer waits by handling events: when its thread gets the event
// lock, the completions of other transfers of the context run on it.
int Bus::bulkTransfer(libusb_device_handle *handle, unsigned char endpoint, unsigned char *data,
                      int length, int *transferred, unsigned timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    const WakeOnExit wake{changed};
    // A time-out of 0 means no limit.
    const auto deadline =
        timeout ? Clock::now() + std::chrono::milliseconds(timeout) : Clock::time_point::max();
    libusb_context *context = handle->device->context;
    for (;;) {
        // May release the lock to run callbacks, so the time is taken and the device examined
        // afresh after it, on every turn.
        completeOnSender(lock, context);
        const auto now = Clock::now();
        // Tried before the deadline is tested, so even a transfer whose time has run out gets one
        // more attempt.
        const int result = transferOnce(handle, endpoint, data, length, transferred, now);
        if (result != LIBUSB_ERROR_TIMEOUT) {
            return result;
        }
        if (now >= deadline) {
            if (endpoint == dataOutEndpoint) {
                handle->device->instrument->sendTimedOut();
            }
            return LIBUSB_ERROR_TIMEOUT;
        }
        // An incoming transfer also wakes for the instrument's next output: with 1000 ms left and
        // output due in 30 ms it sleeps 30 ms, with output due in 400 ms it sleeps 100 ms. An
        // outgoing one relies on a notification or the poll limit.
        auto wakeAt = std::min(deadline, now + pollLimit);
        if (endpoint != dataOutEndpoint) {
            wakeAt = std::min(wakeAt, handle->device->instrument->nextOutput());
        }
        changed.wait_until(lock, wakeAt);
    }
}

// One attempt of a synchronous transfer; LIBUSB_ERROR_TIMEOUT means "not yet".
int Bus::transferOnce(libusb_device_handle *handle, unsigned char endpoint, unsigned char *data,
                      int length, int *transferred, Clock::time_point now)
{
    if (transferred) {
        *transferred = 0;
    }
    if (!alive(handle->device, now)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    SimulatedInstrument &instrument = *handle->device->instrument;
    int moved = 0;
    // Sending is all or nothing: the instrument receives the whole buffer, or none of it while it
    // takes no data.
    if (endpoint == dataOutEndpoint) {
        if (!instrument.takesData()) {
            return LIBUSB_ERROR_TIMEOUT;
        }
        instrument.receive(data, length, now);
        moved = length;
    } else if (isInEndpoint(endpoint)) {
        moved = instrument.read(endpoint, data, length, now);
        // No bytes counts as not yet, so the caller goes on waiting; any other amount ends the
        // transfer, even if the buffer is not full.
        if (moved == 0) {
            return LIBUSB_ERROR_TIMEOUT;
        }
    } else {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (transferred) {
        *transferred = moved;
    }
    return LIBUSB_SUCCESS;
}

libusb_transfer *Bus::allocateTransfer(int isoPackets)
{
    if (isoPackets < 0) {
        return nullptr;
    }
    // One block holds the state, the public transfer and its packet descriptors, in this order.
    // The caller gets a pointer to the middle part, stateSpace bytes in, so the block can be
    // released only through freeTransfer().
    const std::size_t size = stateSpace + sizeof(libusb_transfer) +
                             std::size_t(isoPackets) * sizeof(libusb_iso_packet_descriptor);
    void *block = ::operator new(size);
    std::memset(block, 0, size);
    new (block) TransferState();
    auto *transfer = new (static_cast<char *>(block) + stateSpace) libusb_transfer();
    transfer->num_iso_packets = isoPackets;
    return transfer;
}

void Bus::freeTransfer(libusb_transfer *transfer)
{
    if (!transfer) {
        return;
    }
    TransferState &state = stateOf(transfer);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A transfer freed in flight is taken off the list without a callback; otherwise the next
        // event handling would work on released memory.
        if (state.inFlight) {
            auto &inFlight = state.context->inFlight;
            inFlight.erase(std::remove(inFlight.begin(), inFlight.end(), transfer), inFlight.end());
        }
    }
    // The state lies at the very start of the block, so its address is the one that was allocated.
    state.~TransferState();
    ::operator delete(&state);
}

int Bus::submit(libusb_transfer *transfer)
{
    std::lock_guard<std::mutex> lock(mutex);
    const WakeOnExit wake{changed};
    TransferState &state = stateOf(transfer);
    libusb_device_handle *handle = transfer->dev_handle;
    if (!handle || transfer->type != LIBUSB_TRANSFER_TYPE_BULK || transfer->length < 0) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (!isInEndpoint(transfer->endpoint)) {
        return LIBUSB_ERROR_NOT_SUPPORTED; // only the bulk-in endpoints are read asynchronously
    }
    if (state.inFlight) {
        return LIBUSB_ERROR_BUSY;
    }
    const auto now = Clock::now();
    if (!alive(handle->device, now)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // Asked last, so a submission refused for another reason does not reach the instrument's fault
    // setting.
    if (handle->device->instrument->takeSubmitFailure(transfer->endpoint)) {
        return LIBUSB_ERROR_IO;
    }
    // A transfer may be submitted again, also from its own callback. The reset clears a
    // cancellation or a closed handle left from its previous run, which would otherwise end the
    // new one at once.
    state = TransferState();
    state.context = handle->device->context;
    state.inFlight = true;
    state.deadline = transfer->timeout ? now + std::chrono::milliseconds(transfer->timeout)
                                       : Clock::time_point::max();
    state.context->inFlight.push_back(transfer);
    return LIBUSB_SUCCESS;
}

int Bus::cancel(libusb_transfer *transfer)
{
    std::lock_guard<std::mutex> lock(mutex);
    const WakeOnExit wake{changed};
    TransferState &state = stateOf(transfer);
    if (!state.inFlight || state.cancelRequested) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    // This is just a request: the transfer stays in flight, and its callback runs with the
    // cancelled status once a thread handles events. A second request before that finds nothing to
    // cancel.
    state.cancelRequested = true;
    return LIBUSB_SUCCESS;
}

// Entered and left with the lock held, but released while callbacks run. If another thread is
// handling events this does nothing, unless senders are set to win; then it completes transfers
// alongside the waiting handler.
void Bus::completeOnSender(std::unique_lock<std::mutex> &lock, libusb_context *context)
{
    const bool lockFree = !context->handlingEvents;
    if (!lockFree && !sendersWin) {
        return;
    }
    context->handlingEvents = true;
    const std::vector<libusb_transfer *> done = completeReady(context, Clock::now());
    if (!done.empty()) {
        lock.unlock();
        // These transfers are already off the list, so no other thread can complete them a second
        // time. Without the lock a callback may submit, cancel or free transfers.
        for (libusb_transfer *transfer : done) {
            transfer->callback(transfer);
        }
        lock.lock();
    }
    // When the flag was set by another thread it still belongs to that thread, which clears it
    // itself.
    if (lockFree) {
        context->handlingEvents = false;
        changed.notify_all();
    }
}

bool Bus::hasOpenHandle(const libusb_context *context) const
{
    return std::any_of(handles.begin(), handles.end(), [context](const libusb_device_handle *h) {
        return h->device->context == context;
    });
}

int Bus::handleEvents(libusb_context *context, std::optional<Clock::duration> timeout)
{
    if (!context) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (entryDelay > Clock::duration::zero()) {
        // A caller held up between deciding to wait and waiting, as a preempted thread is.
        const auto delay = entryDelay;
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
    }
    // Waits for the event lock without a time limit; the caller's time-out starts counting only
    // after it, below.
    changed.wait(lock, [context] { return !context->handlingEvents; });
    context->handlingEvents = true;
    // Taken once the event lock is held, so handles closed before this moment do not cut the wait
    // short.
    const unsigned closed = context->closedHandles;
    const auto until = Clock::now() + timeout.value_or(eventWaitLimit);
    if (!context->interruptPending && context->inFlight.empty() && !hasOpenHandle(context)) {
        // Nothing can end this wait early: with libusb it would last its whole time-out.
        ++stranded;
    }
    for (;;) {
        // Tested before completions, so an interrupted call returns at once and leaves ready
        // transfers to the next one. Clearing the flag makes one interruption end one wait.
        if (context->interruptPending) {
            context->interruptPending = false;
            break;
        }
        const auto now = Clock::now();
        // With senders set to win, this thread takes just cancelled transfers and those of closed
        // handles; data, errors and time-outs are left to threads in bulkTransfer().
        const std::vector<libusb_transfer *> done = completeReady(context, now, sendersWin);
        if (!done.empty()) {
            lock.unlock();
            for (libusb_transfer *transfer : done) {
                transfer->callback(transfer);
            }
            lock.lock();
            break;
        }
        // Comes after the attempt to complete, so a time-out of zero still delivers what is ready.
        // Running out of time is reported as success too.
        if (now >= until || context->closedHandles != closed) {
            break;
        }
        // Left to the senders, ready transfers must not make this wait spin.
        changed.wait_until(lock, sendersWin ? until : std::min(until, nextEvent(context)));
    }
    // Wakes threads that are queued for the event lock at the top of this method.
    context->handlingEvents = false;
    changed.notify_all();
    return LIBUSB_SUCCESS;
}

void Bus::interruptEventHandler(libusb_context *context)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The flag stays set if nobody is waiting, so an interruption that arrives just before a wait
    // is not lost.
    context->interruptPending = true;
    changed.notify_all();
}

void Bus::setSendersWinEventLock(bool win)
{
    std::lock_guard<std::mutex> lock(mutex);
    const WakeOnExit wake{changed};
    sendersWin = win;
}

void Bus::delayEventHandling(Clock::duration delay)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Read at the start of handleEvents(), so calls already past that point are not held up.
    entryDelay = delay;
}

void Bus::setEventWaitLimit(Clock::duration limit)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Used for waits without a time-out of their own; one that is already running keeps the limit
    // it began with.
    eventWaitLimit = limit;
}

unsigned Bus::strandedEventWaits()
{
    std::lock_guard<std::mutex> lock(mutex);
    return stranded;
}

// Fills in status and length of a transfer that can complete now.
bool Bus::readyToComplete(libusb_transfer *transfer, Clock::time_point now)
{
    // Performs the read into the transfer's buffer itself, so once this returns true the transfer
    // has to be completed; completeReady() does that. The order of the checks is the priority of
    // the outcomes.
    TransferState &state = stateOf(transfer);
    transfer->actual_length = 0;
    if (state.cancelRequested) {
        transfer->status = LIBUSB_TRANSFER_CANCELLED;
        return true;
    }
    // The orphaned flag must be tested first: the handle behind dev_handle is deleted then.
    if (state.orphaned || !alive(transfer->dev_handle->device, now)) {
        transfer->status = LIBUSB_TRANSFER_NO_DEVICE;
        return true;
    }
    SimulatedInstrument &instrument = *transfer->dev_handle->device->instrument;
    if (instrument.takeTransferFailure(transfer->endpoint)) {
        transfer->status = LIBUSB_TRANSFER_ERROR;
        return true;
    }
    transfer->actual_length =
        instrument.read(transfer->endpoint, transfer->buffer, transfer->length, now);
    if (transfer->actual_length > 0) {
        transfer->status = LIBUSB_TRANSFER_COMPLETED;
        return true;
    }
    // Checked after the read, so data available at the deadline still completes the transfer
    // normally instead of timing it out.
    if (now >= state.deadline) {
        transfer->status = LIBUSB_TRANSFER_TIMED_OUT;
        return true;
    }
    return false;
}

std::vector<libusb_transfer *> Bus::completeReady(libusb_context *context, Clock::time_point now,
                                                  bool cancellationsOnly)
{
    std::vector<libusb_transfer *> done;
    auto &inFlight = context->inFlight;
    // Goes in order of submission, so when several transfers read the same endpoint the earliest
    // gets the first bytes. The finished ones are returned in that order for their callbacks.
    for (auto it = inFlight.begin(); it != inFlight.end();) {
        const TransferState &state = stateOf(*it);
        const bool eligible = !cancellationsOnly || state.cancelRequested || state.orphaned;
        if (eligible && readyToComplete(*it, now)) {
            // Cleared before the callback runs, so that submit() accepts the transfer again from
            // within it and freeTransfer() does not search the list.
            stateOf(*it).inFlight = false;
            done.push_back(*it);
            it = inFlight.erase(it);
        } else {
            ++it;
        }
    }
    return done;
}

// Earliest time at which a transfer could complete without a notification: with a deadline in 500
// ms and output due in 20 ms, it is 20 ms from now. Gives the maximum time if nothing is in
// flight. Cancelling and closing need no entry here, as they wake the waiting thread.
Bus::Clock::time_point Bus::nextEvent(libusb_context *context)
{
    Clock::time_point next = Clock::time_point::max();
    for (libusb_transfer *transfer : context->inFlight) {
        const TransferState &state = stateOf(transfer);
        next = std::min(next, state.deadline);
        if (!state.orphaned) {
            next = std::min(next, transfer->dev_handle->device->instrument->nextOutput());
        }
    }
    return next;
}

}
