#include "device.h"

#include <QMessageBox>
#include <QPointer>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

struct USBID
{
    uint16_t VID;
    uint16_t PID;
};

constexpr USBID IDs[] = {{0x0483, 0x564E}, {0x0483, 0x4121}};

constexpr int receiveBufferSize = 2048;
constexpr unsigned defaultPacketTimeout = 10; // ms
// A send blocks the GUI thread until the instrument takes the frame; one that does not take it
// within this time is taken to have stopped taking data.
constexpr unsigned sendTimeout = 1000; // ms
// Points arrive every 40 µs at full speed; handing them over in batches at most this often keeps
// the GUI thread from waking for each of them.
constexpr int deliveryInterval = 4; // ms
// The event thread wakes at least this often, so that a disconnect never waits for libusb's own
// limit of 60 s.
constexpr long eventWaitMicroseconds = 100000;

const char *const errorTitle = "Error opening device";

// The process-wide instrument limits, shared by every Device and kept after a disconnection.
std::mutex limitsMutex;
Protocol::DeviceLimits limits = {
    1000000,    // minFreq
    6000000000, // maxFreq
    10,         // minIFBW
    10000,      // maxIFBW
    4501,       // maxPoints
    -4000,      // cdbm_min
    -1000,      // cdbm_max
    10,         // minRBW
    10000,      // maxRBW
};

// What makes a limits record unusable, or nothing when it is consistent. Each range must hold at
// least one value: a sweep clamped into an empty one would leave every limit.
const char *contradiction(const Protocol::DeviceLimits &l)
{
    if (l.minFreq > l.maxFreq) {
        return "minimum frequency above maximum";
    }
    if (l.minIFBW > l.maxIFBW) {
        return "minimum IF bandwidth above maximum";
    }
    if (l.maxIFBW == 0) {
        return "no IF bandwidth";
    }
    if (l.maxPoints == 0) {
        return "no points";
    }
    if (l.cdbm_min > l.cdbm_max) {
        return "minimum level above maximum";
    }
    if (l.minRBW > l.maxRBW) {
        return "minimum resolution bandwidth above maximum";
    }
    if (l.maxRBW == 0) {
        return "no resolution bandwidth";
    }
    return nullptr;
}

// Limits come from the wire: a record that contradicts itself leaves the previous ones in force.
void storeLimits(const Protocol::DeviceLimits &reported)
{
    if (const char *reason = contradiction(reported)) {
        qWarning().noquote() << QString("Ignoring contradictory device limits (%1), keeping the "
                                        "previous ones")
                                    .arg(reason);
        return;
    }
    std::lock_guard<std::mutex> lock(limitsMutex);
    limits = reported;
}

bool isInstrumentId(uint16_t vendor, uint16_t product)
{
    return std::any_of(std::begin(IDs), std::end(IDs),
                       [&](const USBID &id) { return id.VID == vendor && id.PID == product; });
}

void showOpenError(const QString &message)
{
    QMessageBox::warning(nullptr, errorTitle, message);
}

// Reads a string descriptor; empty when it cannot be read. Only the bytes the call reports as
// written are taken, never the rest of the buffer.
QString readString(libusb_device_handle *handle, uint8_t index, int &result)
{
    unsigned char text[256];
    result = libusb_get_string_descriptor_ascii(handle, index, text, sizeof(text));
    if (result <= 0) {
        return QString();
    }
    return QString::fromLatin1(reinterpret_cast<const char *>(text), result);
}

}

void Device::SearchDevices(std::function<bool(libusb_device_handle *, QString)> foundCallback,
                           libusb_context *context)
{
    libusb_device **devList = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devList);
    if (count < 0) {
        qWarning().noquote() << "Failed to get device list:" << libusb_strerror(int(count));
        return;
    }
    for (ssize_t i = 0; i < count; i++) {
        libusb_device *device = devList[i];
        libusb_device_descriptor desc;
        int ret = libusb_get_device_descriptor(device, &desc);
        if (ret) {
            qCritical().noquote() << "Failed to get device descriptor: " +
                                         QString(libusb_strerror(ret));
            continue;
        }
        if (!isInstrumentId(desc.idVendor, desc.idProduct)) {
            continue;
        }
        libusb_device_handle *handle = nullptr;
        ret = libusb_open(device, &handle);
        if (ret) {
            const QString message =
                QString("Found potential device but failed to open usb connection: \"") +
                libusb_strerror(ret) +
                "\" On Linux this is most likely caused by a missing udev rule. On Windows it "
                "could be a missing driver. Try installing a generic USB driver for the device "
                "with a driver installation tool.";
            qWarning().noquote() << message;
            showOpenError(message);
            continue;
        }
        const QString serial = readString(handle, desc.iSerialNumber, ret);
        if (ret <= 0) {
            qWarning().noquote() << "Failed to get serial number descriptor: " +
                                        QString(libusb_strerror(ret));
            libusb_close(handle);
            continue;
        }
        const QString product = readString(handle, desc.iProduct, ret);
        if (ret <= 0) {
            qWarning().noquote() << "Failed to get product descriptor: " +
                                        QString(libusb_strerror(ret));
            libusb_close(handle);
            continue;
        }
        qDebug().noquote() << "Opened device: " + product;
        if (product == "VNA" && !foundCallback(handle, serial)) {
            // The handle now belongs to the caller.
            libusb_free_device_list(devList, 1);
            return;
        }
        libusb_close(handle);
    }
    libusb_free_device_list(devList, 1);
}

std::set<QString> Device::GetDevices()
{
    std::set<QString> serials;
    libusb_context *context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) {
        qWarning() << "Failed to initialize libusb";
        return serials;
    }
    SearchDevices(
        [&serials](libusb_device_handle *, QString serial) {
            serials.insert(serial);
            return true;
        },
        context);
    libusb_exit(context);
    return serials;
}

Protocol::DeviceLimits Device::Limits()
{
    std::lock_guard<std::mutex> lock(limitsMutex);
    return limits;
}

Device::Device(QString serial)
{
    qDebug() << "Starting device connection...";
    // Receivers register these too; without them a queued record would be dropped silently.
    qRegisterMetaType<Protocol::Datapoint>("Datapoint");
    qRegisterMetaType<Protocol::SpectrumAnalyzerResult>("SpectrumResult");
    qRegisterMetaType<Protocol::ManualStatus>("Status");
    const int initResult = libusb_init(&m_context);
    if (initResult != LIBUSB_SUCCESS) {
        m_context = nullptr;
        fail(QString("Failed to initialize libusb: ") + libusb_strerror(initResult));
    }
    SearchDevices(
        [this, &serial](libusb_device_handle *handle, QString found) {
            if (serial.isEmpty() || serial == found) {
                m_serial = found;
                m_handle = handle;
                return false;
            }
            return true;
        },
        m_context);
    if (!m_handle) {
        fail("No device found");
    }
    const int ret = libusb_claim_interface(m_handle, 0);
    if (ret < 0) {
        libusb_close(m_handle);
        m_handle = nullptr;
        const QString message = QString("Failed to claim interface: \"") + libusb_strerror(ret) +
                                "\" Maybe you are already connected to this device?";
        qWarning().noquote() << message;
        fail(message);
    }
    qInfo() << "USB connection established";
    m_connected = true;
    deliveryTimer.setSingleShot(true);
    deliveryTimer.setTimerType(Qt::PreciseTimer);
    deliveryTimer.setInterval(deliveryInterval);
    connect(&deliveryTimer, &QTimer::timeout, this, &Device::deliverReceived);
    connect(this, &Device::receivedWaiting, this, &Device::deliverReceived, Qt::QueuedConnection);
    // Wired before the event thread starts, so that not even the first transfer finds nobody.
    // They run on whichever thread completes the transfer and only queue what they found.
    dataBuffer = new USBInBuffer(m_handle, EP_Data_In_Addr, receiveBufferSize);
    logBuffer = new USBInBuffer(m_handle, EP_Log_In_Addr, receiveBufferSize);
    connect(dataBuffer, &USBInBuffer::DataReceived, this, &Device::ReceivedData,
            Qt::DirectConnection);
    connect(logBuffer, &USBInBuffer::DataReceived, this, &Device::ReceivedLog,
            Qt::DirectConnection);
    connect(
        dataBuffer, &USBInBuffer::TransferError, this, [this] { reportConnectionLost(); },
        Qt::DirectConnection);
    m_receiveThread = std::thread(&Device::USBHandleThread, this);
    connect(&transmissionTimer, &QTimer::timeout, this, &Device::transmissionTimeout);
    transmissionTimer.setSingleShot(true);
    // The spacing of packets is a lower bound: the timer must never fire early.
    transmissionTimer.setTimerType(Qt::PreciseTimer);
    SendCommandWithoutPayload(Protocol::PacketType::RequestDeviceLimits);
}

// Shows the reason, releases what the constructor holds so far and gives up.
void Device::fail(const QString &message)
{
    showOpenError(message);
    if (m_context) {
        libusb_exit(m_context);
    }
    throw std::runtime_error(message.toStdString());
}

Device::~Device()
{
    delete dataBuffer;
    delete logBuffer;
    m_connected = false;
    // Also ends a wait that begins only after this, when the thread has just seen the flag set.
    libusb_interrupt_event_handler(m_context);
    const int ret = libusb_release_interface(m_handle, 0);
    if (ret < 0) {
        qCritical().noquote() << "Error releasing interface" << libusb_error_name(ret);
    }
    libusb_close(m_handle);
    if (m_receiveThread.joinable()) {
        m_receiveThread.join();
    }
    libusb_exit(m_context);
}

void Device::USBHandleThread()
{
    qInfo() << "Receive thread started";
    while (m_connected) {
        timeval wait{0, eventWaitMicroseconds};
        libusb_handle_events_timeout_completed(m_context, &wait, nullptr);
    }
    qDebug() << "Disconnected, receive thread exiting";
}

bool Device::SendPacket(Protocol::PacketInfo packet, std::function<void(TransmissionResult)> cb,
                        unsigned timeout)
{
    transmissionQueue.push_back({packet, timeout, std::move(cb)});
    if (!transmissionActive) {
        startNextTransmission();
    }
    return true;
}

bool Device::isSending() const
{
    return transmissionActive;
}

bool Device::Configure(Protocol::SweepSettings settings)
{
    Protocol::PacketInfo packet{};
    packet.type = Protocol::PacketType::SweepSettings;
    packet.settings = settings;
    return SendPacket(packet, nullptr, defaultPacketTimeout);
}

bool Device::Configure(Protocol::SpectrumAnalyzerSettings settings)
{
    Protocol::PacketInfo packet{};
    packet.type = Protocol::PacketType::SpectrumAnalyzerSettings;
    packet.spectrumSettings = settings;
    return SendPacket(packet, nullptr, defaultPacketTimeout);
}

bool Device::SetManual(Protocol::ManualControl manual)
{
    Protocol::PacketInfo packet{};
    packet.type = Protocol::PacketType::ManualControl;
    packet.manual = manual;
    return SendPacket(packet, nullptr, defaultPacketTimeout);
}

bool Device::SendFirmwareChunk(Protocol::FirmwarePacket &fw)
{
    Protocol::PacketInfo packet{};
    packet.type = Protocol::PacketType::FirmwarePacket;
    packet.firmware = fw;
    return SendPacket(packet, nullptr, defaultPacketTimeout);
}

bool Device::SendCommandWithoutPayload(Protocol::PacketType type)
{
    Protocol::PacketInfo packet{};
    packet.type = type;
    return SendPacket(packet, nullptr, defaultPacketTimeout);
}

QString Device::serial() const
{
    return m_serial;
}

Protocol::DeviceInfo Device::getLastInfo() const
{
    std::lock_guard<std::mutex> lock(infoMutex);
    return lastInfo;
}

QString Device::getLastDeviceInfoString() const
{
    Protocol::DeviceInfo info;
    {
        std::lock_guard<std::mutex> lock(infoMutex);
        if (!lastInfoValid) {
            return "No device information available yet";
        }
        info = lastInfo;
    }
    const QString degrees = QString::fromUtf8("°C");
    QString text = "HW Rev." + QString(QChar::fromLatin1(info.HW_Revision));
    text += " FW " + QString::number(info.FW_major) + "." +
            QString("%1").arg(info.FW_minor, 2, 10, QChar('0'));
    text += " Temps: " + QString::number(info.temperatures.source) + degrees + "/" +
            QString::number(info.temperatures.LO1) + degrees + "/" +
            QString::number(info.temperatures.MCU) + degrees;
    text += " Reference:";
    if (info.extRefInUse) {
        text += "External";
    } else {
        text += "Internal";
        if (info.extRefAvailable) {
            text += " (External available)";
        }
    }
    return text;
}

void Device::ReceivedData()
{
    uint16_t handled;
    do {
        Protocol::PacketInfo packet;
        handled = Protocol::DecodeBuffer(dataBuffer->getBuffer(),
                                         uint16_t(dataBuffer->getReceived()), &packet);
        dataBuffer->removeBytes(handled);
        handlePacket(packet);
    } while (handled > 0);
}

void Device::handlePacket(const Protocol::PacketInfo &packet)
{
    using Kind = ReceiveQueue::Record::Kind;
    switch (packet.type) {
    case Protocol::PacketType::Datapoint: {
        ReceiveQueue::Record record(Kind::Datapoint);
        record.datapoint = packet.datapoint;
        queueReceived(record);
        break;
    }
    case Protocol::PacketType::Status: {
        ReceiveQueue::Record record(Kind::ManualStatus);
        record.status = packet.status;
        queueReceived(record);
        break;
    }
    case Protocol::PacketType::DeviceInfo: {
        {
            std::lock_guard<std::mutex> lock(infoMutex);
            lastInfo = packet.info;
            lastInfoValid = true;
        }
        queueReceived(Kind::DeviceInfo);
        break;
    }
    case Protocol::PacketType::Ack:
        queueReceived(Kind::Ack);
        break;
    case Protocol::PacketType::Nack:
        queueReceived(Kind::Nack);
        break;
    case Protocol::PacketType::SpectrumAnalyzerResult: {
        ReceiveQueue::Record record(Kind::SpectrumResult);
        record.spectrum = packet.spectrumResult;
        queueReceived(record);
        break;
    }
    case Protocol::PacketType::DeviceLimits:
        storeLimits(packet.limits);
        break;
    default:
        break;
    }
}

void Device::queueReceived(ReceiveQueue::Record::Kind kind)
{
    queueReceived(ReceiveQueue::Record(kind));
}

// Any thread. Only the first record after an idle spell posts a wake-up; while records keep
// coming, the delivery timer collects them.
void Device::queueReceived(const ReceiveQueue::Record &record)
{
    if (received.push(record)) {
        emit receivedWaiting(QPrivateSignal());
    }
}

// A failed reader and a stalled instrument may both report it; the window hears it once.
void Device::reportConnectionLost()
{
    if (!lossReported.exchange(true)) {
        queueReceived(ReceiveQueue::Record::Kind::ConnectionLost);
    }
}

void Device::deliverReceived()
{
    if (delivering) {
        // A handler runs a nested event loop; the outer delivery goes on when it returns.
        return;
    }
    std::vector<ReceiveQueue::Record> batch;
    batch.swap(spareBatch);
    if (!received.take(batch)) {
        spareBatch.swap(batch);
        return;
    }
    if (const std::size_t dropped = received.takeDropped()) {
        qWarning() << "The GUI thread fell behind the instrument: dropped" << dropped
                   << "received records";
    }
    const QPointer<Device> alive(this);
    delivering = true;
    for (const ReceiveQueue::Record &record : batch) {
        emitRecord(record);
        if (!alive) {
            return; // a receiver deleted this Device
        }
    }
    delivering = false;
    spareBatch.swap(batch);
    deliveryTimer.start();
}

void Device::emitRecord(const ReceiveQueue::Record &record)
{
    using Kind = ReceiveQueue::Record::Kind;
    switch (record.kind) {
    case Kind::Datapoint:
        emit DatapointReceived(record.datapoint);
        break;
    case Kind::ManualStatus:
        emit ManualStatusReceived(record.status);
        break;
    case Kind::SpectrumResult:
        emit SpectrumResultReceived(record.spectrum);
        break;
    case Kind::DeviceInfo:
        emit DeviceInfoUpdated();
        break;
    case Kind::Ack:
        emit AckReceived();
        break;
    case Kind::Nack:
        emit NackReceived();
        break;
    case Kind::LogLine:
        emit LogLineReceived(record.line);
        break;
    case Kind::ConnectionLost:
        emit ConnectionLost();
        break;
    }
}

// Every complete line is delivered; the byte in front of each line feed is the instrument's
// carriage return and is dropped.
void Device::ReceivedLog()
{
    for (;;) {
        const auto *begin = logBuffer->getBuffer();
        const auto *lineFeed = static_cast<const uint8_t *>(
            std::memchr(begin, '\n', std::size_t(logBuffer->getReceived())));
        if (!lineFeed) {
            return;
        }
        const int index = int(lineFeed - begin);
        ReceiveQueue::Record record(ReceiveQueue::Record::Kind::LogLine);
        record.line =
            QString::fromLatin1(reinterpret_cast<const char *>(begin), std::max(index - 1, 0));
        queueReceived(record);
        logBuffer->removeBytes(index + 1);
    }
}

void Device::startNextTransmission()
{
    while (!transmissionQueue.empty() && m_connected) {
        transmissionActive = true;
        if (stalled) {
            // Another send would hold the GUI thread for the whole time-out again.
            finishHead(TransmissionResult::InternalError);
            continue;
        }
        const Transmission head = transmissionQueue.front();
        unsigned char buffer[1024];
        const uint16_t length = Protocol::EncodePacket(head.packet, buffer, sizeof(buffer));
        if (!length) {
            qCritical() << "Failed to encode packet";
            finishHead(TransmissionResult::InternalError);
            continue;
        }
        int actual_length = 0;
        const int ret = libusb_bulk_transfer(m_handle, EP_Data_Out_Addr, buffer, length,
                                             &actual_length, sendTimeout);
        if (ret < 0) {
            qCritical().noquote() << "Error sending data: " + QString(libusb_strerror(ret));
            finishHead(TransmissionResult::InternalError);
            if (ret == LIBUSB_ERROR_TIMEOUT) {
                stalled = true;
                dropQueue();
                reportConnectionLost();
            }
            continue;
        }
        transmissionTimer.start(int(head.timeout));
        return;
    }
    transmissionActive = false;
}

void Device::transmissionTimeout()
{
    transmissionFinished(TransmissionResult::Timeout);
}

void Device::transmissionFinished(TransmissionResult result)
{
    transmissionTimer.stop();
    if (transmissionQueue.empty()) {
        transmissionActive = false;
        return;
    }
    finishHead(result);
    startNextTransmission();
}

void Device::finishHead(TransmissionResult result)
{
    const Transmission head = transmissionQueue.front();
    transmissionQueue.pop_front();
    if (head.callback) {
        head.callback(result);
    }
}

// The instrument does not take data: sending each waiting packet would block the GUI thread
// once more, so they all fail now.
void Device::dropQueue()
{
    if (!transmissionQueue.empty()) {
        qWarning() << "Instrument does not take data, dropping" << transmissionQueue.size()
                   << "queued packets";
    }
    while (!transmissionQueue.empty()) {
        finishHead(TransmissionResult::InternalError);
    }
}
