#include "usbinbuffer.h"

#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int transferSize = 64;
constexpr unsigned transferTimeout = 100; // ms; only keeps the transfer cycling

}

USBInBuffer::USBInBuffer(libusb_device_handle *handle, unsigned char endpoint, int buffer_size)
    : transfer(libusb_alloc_transfer(0)), buffer(std::make_unique<unsigned char[]>(buffer_size)),
      buffer_size(buffer_size), received_size(0), inCallback(false), stopRequested(false)
{
    int result = LIBUSB_ERROR_NO_MEM;
    if (transfer) {
        libusb_fill_bulk_transfer(transfer, handle, endpoint, buffer.get(),
                                  std::min(transferSize, buffer_size), CallbackTrampoline, this,
                                  transferTimeout);
        result = libusb_submit_transfer(transfer);
    }
    if (result != LIBUSB_SUCCESS) {
        qCritical() << "LIBUSB_TRANSFER_ERROR";
        qWarning().noquote() << "Failed to submit transfer:" << libusb_strerror(result);
        libusb_free_transfer(transfer);
        transfer = nullptr;
        // Nobody is connected yet; the failure is reported once the event loop runs.
        QTimer::singleShot(0, this, &USBInBuffer::TransferError);
    }
}

USBInBuffer::~USBInBuffer()
{
    std::unique_lock<std::mutex> lock(mtx);
    stopRequested = true;
    if (transfer) {
        // Fails while the completion handler runs; the handler then sees the request instead.
        libusb_cancel_transfer(transfer);
        cv.wait(lock, [this] { return transfer == nullptr; });
    }
}

void USBInBuffer::removeBytes(int handled_bytes)
{
    if (!inCallback) {
        throw std::runtime_error("Removing of bytes is only allowed from within receive callback");
    }
    if (handled_bytes <= 0) {
        return;
    }
    if (handled_bytes < received_size) {
        std::memmove(buffer.get(), buffer.get() + handled_bytes,
                     std::size_t(received_size - handled_bytes));
        received_size -= handled_bytes;
    } else {
        received_size = 0;
    }
}

int USBInBuffer::getReceived()
{
    return received_size;
}

uint8_t *USBInBuffer::getBuffer()
{
    return buffer.get();
}

void LIBUSB_CALL USBInBuffer::CallbackTrampoline(libusb_transfer *transfer)
{
    static_cast<USBInBuffer *>(transfer->user_data)->Callback(transfer);
}

void USBInBuffer::Callback(libusb_transfer *completed)
{
    switch (completed->status) {
    case LIBUSB_TRANSFER_COMPLETED:
        received_size += completed->actual_length;
        inCallback = true;
        emit DataReceived();
        inCallback = false;
        if (received_size < transferSize) {
            endOverflow(); // the consumer has caught up
        }
        keepRoomForTransfer();
        completed->buffer = buffer.get() + received_size;
        resubmit();
        break;
    case LIBUSB_TRANSFER_TIMED_OUT:
        endOverflow(); // the line has gone quiet
        resubmit();
        break;
    case LIBUSB_TRANSFER_CANCELLED:
        release();
        break;
    default:
        qCritical() << "LIBUSB_TRANSFER_ERROR";
        // Reported while the transfer still counts as in flight, so the destructor waits.
        emit TransferError();
        release();
        break;
    }
}

// Each transfer needs room behind the valid bytes. When a consumer cannot make progress (a frame
// longer than the buffer, a log text without line feed, a burst of noise full of false frame
// starts) the oldest bytes give way. An overflow is reported when it begins and, with what it
// cost, when it ends, however many transfers it lasts.
void USBInBuffer::keepRoomForTransfer()
{
    const int needed = std::min(transferSize, buffer_size);
    const int excess = received_size + needed - buffer_size;
    if (excess <= 0) {
        return;
    }
    if (droppedBytes == 0) {
        qWarning() << "Receive buffer full, dropping the oldest bytes";
    }
    droppedBytes += excess;
    std::memmove(buffer.get(), buffer.get() + excess, std::size_t(received_size - excess));
    received_size -= excess;
}

// An overflow lasts until the consumer has caught up with the line or the line has gone quiet.
void USBInBuffer::endOverflow()
{
    if (droppedBytes > 0) {
        qWarning().noquote() << QString("Dropped %1 of the oldest received bytes").arg(droppedBytes);
        droppedBytes = 0;
    }
}

void USBInBuffer::resubmit()
{
    int result = LIBUSB_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(mtx);
        if (!stopRequested) {
            result = libusb_submit_transfer(transfer);
            if (result == LIBUSB_SUCCESS) {
                return;
            }
        }
    }
    if (result != LIBUSB_SUCCESS) {
        // Like a failed transfer: after an unplug either may come first.
        qCritical() << "LIBUSB_TRANSFER_ERROR";
        qWarning().noquote() << "Failed to resubmit transfer:" << libusb_strerror(result);
        emit TransferError();
    }
    release();
}

// The transfer has ended for good. After this the destructor may run at once.
void USBInBuffer::release()
{
    endOverflow();
    std::lock_guard<std::mutex> lock(mtx);
    libusb_free_transfer(transfer);
    transfer = nullptr;
    cv.notify_all();
}
