/*
 * Turns the state of the signal generator page into one packet and sends it, both when the device
 * is initialized and after each change the page announces; without a device nothing is sent.
 */
#include "generator.h"

#include "Device/device.h"
#include "appwindow.h"
#include "signalgeneratorwidget.h"

Generator::Generator(AppWindow *window) : Mode(window, "Signal Generator")
{
    central = new SignalgeneratorWidget();
    finalize(central);
    connect(central, &SignalgeneratorWidget::SettingsChanged, this, &Generator::updateDevice);
}

void Generator::initializeDevice()
{
    updateDevice();
}

void Generator::updateDevice()
{
    auto device = window->getDevice();
    if (!device) {
        return;
    }
    Protocol::PacketInfo packet{};
    packet.type = Protocol::PacketType::Generator;
    packet.generator = central->getDeviceStatus();
    device->SendPacket(packet, nullptr, 10);
}
