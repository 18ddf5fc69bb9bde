#pragma once

#include <libusb-1.0/libusb.h>

// The one attached instrument opened straight through libusb, for tests below the Device.
// Whatever is still open is closed when it goes.
struct RawConnection
{
    libusb_context *context = nullptr;
    libusb_device_handle *handle = nullptr;

    RawConnection() = default;
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    // False unless exactly one instrument is attached and it opens.
    bool open()
    {
        if (libusb_init(&context) != LIBUSB_SUCCESS) {
            context = nullptr;
            return false;
        }
        libusb_device **list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        const bool opened = count == 1 && libusb_open(list[0], &handle) == LIBUSB_SUCCESS;
        libusb_free_device_list(list, 1);
        return opened;
    }

    // Closing the handle wakes a thread that waits for events of the context.
    void close()
    {
        libusb_close(handle);
        handle = nullptr;
    }

    ~RawConnection()
    {
        close();
        if (context) {
            libusb_exit(context);
        }
    }
};
