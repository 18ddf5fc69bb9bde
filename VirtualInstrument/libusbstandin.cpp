// The libusb-1.0 functions the application calls, with the installed header's signatures, each
// handed to the virtual bus.
#include "bus.h"

#include <libusb-1.0/libusb.h>

using VirtualInstrument::bus;

namespace {

// One row serves both lookups: libusb_error_name() returns `name` and libusb_strerror() returns
// `text`, so the two cannot disagree about which codes exist.
struct ErrorText
{
    int code;
    const char *name;
    const char *text;
};

// The first row carries two names because LIBUSB_SUCCESS and LIBUSB_TRANSFER_COMPLETED are both 0
// and the code alone cannot tell them apart. The errors are negative, so they never collide with
// the positive transfer statuses.
constexpr ErrorText errorTexts[] = {
    {LIBUSB_SUCCESS, "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED", "Success"},
    {LIBUSB_ERROR_IO, "LIBUSB_ERROR_IO", "Input/Output Error"},
    {LIBUSB_ERROR_INVALID_PARAM, "LIBUSB_ERROR_INVALID_PARAM", "Invalid parameter"},
    {LIBUSB_ERROR_ACCESS, "LIBUSB_ERROR_ACCESS", "Access denied (insufficient permissions)"},
    {LIBUSB_ERROR_NO_DEVICE, "LIBUSB_ERROR_NO_DEVICE",
     "No such device (it may have been disconnected)"},
    {LIBUSB_ERROR_NOT_FOUND, "LIBUSB_ERROR_NOT_FOUND", "Entity not found"},
    {LIBUSB_ERROR_BUSY, "LIBUSB_ERROR_BUSY", "Resource busy"},
    {LIBUSB_ERROR_TIMEOUT, "LIBUSB_ERROR_TIMEOUT", "Operation timed out"},
    {LIBUSB_ERROR_OVERFLOW, "LIBUSB_ERROR_OVERFLOW", "Overflow"},
    {LIBUSB_ERROR_PIPE, "LIBUSB_ERROR_PIPE", "Pipe error"},
    {LIBUSB_ERROR_INTERRUPTED, "LIBUSB_ERROR_INTERRUPTED",
     "System call interrupted (perhaps due to signal)"},
    {LIBUSB_ERROR_NO_MEM, "LIBUSB_ERROR_NO_MEM", "Insufficient memory"},
    {LIBUSB_ERROR_NOT_SUPPORTED, "LIBUSB_ERROR_NOT_SUPPORTED",
     "Operation not supported or unimplemented on this platform"},
    {LIBUSB_ERROR_OTHER, "LIBUSB_ERROR_OTHER", "Other error"},
};

// Returns a pointer into the constant table, valid for as long as the library is loaded, or null
// for a code without a row. Callers must test for null; each has its own fallback.
const ErrorText *findError(int code)
{
    for (const ErrorText &entry : errorTexts) {
        if (entry.code == code) {
            return &entry;
        }
    }
    return nullptr;
}

// libusb_error_name also names the transfer statuses, whose values are positive.
const char *transferStatusName(int status)
{
    // LIBUSB_TRANSFER_COMPLETED has no case because findError() runs first and already matches 0.
    switch (status) {
    case LIBUSB_TRANSFER_ERROR:
        return "LIBUSB_TRANSFER_ERROR";
    case LIBUSB_TRANSFER_TIMED_OUT:
        return "LIBUSB_TRANSFER_TIMED_OUT";
    case LIBUSB_TRANSFER_CANCELLED:
        return "LIBUSB_TRANSFER_CANCELLED";
    case LIBUSB_TRANSFER_STALL:
        return "LIBUSB_TRANSFER_STALL";
    case LIBUSB_TRANSFER_NO_DEVICE:
        return "LIBUSB_TRANSFER_NO_DEVICE";
    case LIBUSB_TRANSFER_OVERFLOW:
        return "LIBUSB_TRANSFER_OVERFLOW";
    default:
        return "**UNKNOWN**";
    }
}

}

// The rest of the library stays hidden, so that preloading it adds nothing but these.
#pragma GCC visibility push(default)
extern "C" {

int LIBUSB_CALL libusb_init(libusb_context **ctx)
{
    return bus().init(ctx);
}

void LIBUSB_CALL libusb_exit(libusb_context *ctx)
{
    // In libusb a null context stands for the default one; here it makes the call do nothing, and
    // the bus is not involved.
    if (ctx) {
        bus().exit(ctx);
    }
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context *ctx, libusb_device ***list)
{
    // By libusb's contract the result is a device count or a negative error, hence the signed
    // type, and the caller returns the list through libusb_free_device_list().
    return bus().deviceList(ctx, list);
}

void LIBUSB_CALL libusb_free_device_list(libusb_device **list, int unref_devices)
{
    // C callers pass an int as a flag; any nonzero value means that the devices are to be
    // unreferenced along with the list.
    bus().freeDeviceList(list, unref_devices != 0);
}

libusb_device *LIBUSB_CALL libusb_ref_device(libusb_device *dev)
{
    return bus().reference(dev);
}

void LIBUSB_CALL libusb_unref_device(libusb_device *dev)
{
    // Null is filtered out here, so cleanup code may call this for a device it never obtained.
    if (dev) {
        bus().unreference(dev);
    }
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device *dev,
                                             struct libusb_device_descriptor *desc)
{
    return bus().deviceDescriptor(dev, desc);
}

int LIBUSB_CALL libusb_open(libusb_device *dev, libusb_device_handle **dev_handle)
{
    return bus().open(dev, dev_handle);
}

void LIBUSB_CALL libusb_close(libusb_device_handle *dev_handle)
{
    bus().close(dev_handle);
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle *dev_handle,
                                                   uint8_t desc_index, unsigned char *data,
                                                   int length)
{
    return bus().stringDescriptor(dev_handle, desc_index, data, length);
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle *dev_handle, int interface_number)
{
    return bus().claim(dev_handle, interface_number);
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle *dev_handle, int interface_number)
{
    return bus().release(dev_handle, interface_number);
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle *dev_handle, unsigned char endpoint,
                                     unsigned char *data, int length, int *actual_length,
                                     unsigned int timeout)
{
    // By libusb's contract the timeout is in milliseconds, with 0 for no limit, and
    // `actual_length` can matter even after a timeout, since part of the data may have moved.
    return bus().bulkTransfer(dev_handle, endpoint, data, length, actual_length, timeout);
}

struct libusb_transfer *LIBUSB_CALL libusb_alloc_transfer(int iso_packets)
{
    return bus().allocateTransfer(iso_packets);
}

void LIBUSB_CALL libusb_free_transfer(struct libusb_transfer *transfer)
{
    bus().freeTransfer(transfer);
}

int LIBUSB_CALL libusb_submit_transfer(struct libusb_transfer *transfer)
{
    // By libusb's contract the result tells only whether the transfer was accepted. How it ended
    // shows later in the transfer's status, one of the values that transferStatusName() names.
    return bus().submit(transfer);
}

int LIBUSB_CALL libusb_cancel_transfer(struct libusb_transfer *transfer)
{
    // By libusb's contract success only starts the cancellation; the caller must keep the transfer
    // alive until its callback has run.
    return bus().cancel(transfer);
}

int LIBUSB_CALL libusb_handle_events(libusb_context *ctx)
{
    // An absent timeout is not the same as zero: a zero timeval given to the function below
    // becomes a duration of 0.
    return bus().handleEvents(ctx, std::nullopt);
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context *ctx, struct timeval *tv,
                                                       int *completed)
{
    if (!tv) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // Tested before waiting, so that a caller whose work is already done returns at once and does
    // not sit out the timeout.
    if (completed && *completed) {
        return LIBUSB_SUCCESS;
    }
    // Both parts are added in microseconds, so nothing is rounded away: 1 s and 500000 us become
    // 1500000 us.
    const auto timeout = std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec);
    return bus().handleEvents(ctx, timeout);
}

void LIBUSB_CALL libusb_interrupt_event_handler(libusb_context *ctx)
{
    if (ctx) {
        bus().interruptEventHandler(ctx);
    }
}

const char *LIBUSB_CALL libusb_error_name(int errcode)
{
    const ErrorText *entry = findError(errcode);
    // A code of 2 has no row and falls through to LIBUSB_TRANSFER_TIMED_OUT; a code unknown to
    // both gives "**UNKNOWN**".
    return entry ? entry->name : transferStatusName(errcode);
}

const char *LIBUSB_CALL libusb_strerror(int errcode)
{
    const ErrorText *entry = findError(errcode);
    // Transfer statuses have no text of their own, so a positive code reads "Unknown error" here
    // although libusb_error_name() can name it.
    return entry ? entry->text : "Unknown error";
}
}
#pragma GCC visibility pop
