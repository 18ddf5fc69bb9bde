#pragma once

#include <libusb-1.0/libusb.h>

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// Reads one bulk-in endpoint: a single transfer, resubmitted for as long as the reader lives,
// appends to a fixed receive buffer from whose front the consumer removes what it handled.
class USBInBuffer : public QObject
{
    Q_OBJECT
public:
    USBInBuffer(libusb_device_handle *handle, unsigned char endpoint, int buffer_size);
    ~USBInBuffer() override;

    // Only from a slot connected directly to DataReceived.
    void removeBytes(int handled_bytes);
    int getReceived();
    uint8_t *getBuffer();

signals:
    void DataReceived();
    void TransferError();

private:
    void Callback(libusb_transfer *transfer);
    static void LIBUSB_CALL CallbackTrampoline(libusb_transfer *transfer);
    void resubmit();
    void release();
    void keepRoomForTransfer();
    void endOverflow();

    libusb_transfer *transfer;
    std::unique_ptr<unsigned char[]> buffer;
    int buffer_size;
    int received_size;
    bool inCallback;
    bool stopRequested;
    long long droppedBytes = 0; // of the overflow going on, if any
    std::mutex mtx;
    std::condition_variable cv;
};
