#pragma once

#include "Communication/Protocol.hpp"
#include "Device/receivequeue.h"
#include "Device/usbinbuffer.h"

#include <libusb-1.0/libusb.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

Q_DECLARE_METATYPE(Protocol::Datapoint)
Q_DECLARE_METATYPE(Protocol::ManualStatus)
Q_DECLARE_METATYPE(Protocol::DeviceInfo)
Q_DECLARE_METATYPE(Protocol::SpectrumAnalyzerResult)

// One open connection to one instrument, with the worker thread that receives from it and the
// paced queue through which the GUI thread sends to it. Whatever thread completes a transfer (with
// libusb also a thread inside a synchronous send), every signal is emitted on the GUI thread, in
// the order the instrument sent, from batches delivered at most once per few milliseconds.
class Device : public QObject
{
    Q_OBJECT
public:
    enum class TransmissionResult
    {
        Ack = 0,
        Nack = 1,
        Timeout = 2,
        InternalError = 3,
    };

    // Connects to the instrument with this serial number, or to the first one found when it is
    // empty. Shows the reason in a message box and throws std::runtime_error on failure.
    explicit Device(QString serial);
    ~Device() override;

    bool SendPacket(Protocol::PacketInfo packet, std::function<void(TransmissionResult)> cb,
                    unsigned timeout);
    bool Configure(Protocol::SweepSettings settings);
    bool Configure(Protocol::SpectrumAnalyzerSettings settings);
    bool SetManual(Protocol::ManualControl manual);
    bool SendFirmwareChunk(Protocol::FirmwarePacket &fw);
    bool SendCommandWithoutPayload(Protocol::PacketType type);
    // True until every queued packet has gone out and the last one no longer holds the queue.
    bool isSending() const;

    QString serial() const;
    Protocol::DeviceInfo getLastInfo() const;
    QString getLastDeviceInfoString() const;

    // The serial numbers of all attached instruments.
    static std::set<QString> GetDevices();
    static Protocol::DeviceLimits Limits();

    static constexpr uint8_t EP_Data_Out_Addr = 0x01;
    static constexpr uint8_t EP_Data_In_Addr = 0x81;
    static constexpr uint8_t EP_Log_In_Addr = 0x82;

signals:
    void DatapointReceived(Protocol::Datapoint);
    void ManualStatusReceived(Protocol::ManualStatus);
    void SpectrumResultReceived(Protocol::SpectrumAnalyzerResult);
    void DeviceInfoUpdated();
    void ConnectionLost();
    void AckReceived();
    void NackReceived();
    void LogLineReceived(QString line);
    // From the receive path to the Device itself, queued: records wait for delivery.
    void receivedWaiting(QPrivateSignal);

private slots:
    void ReceivedData();
    void ReceivedLog();
    void transmissionTimeout();

private:
    struct Transmission
    {
        Protocol::PacketInfo packet;
        unsigned timeout;
        std::function<void(TransmissionResult)> callback;
    };

    static void SearchDevices(std::function<bool(libusb_device_handle *, QString)> foundCallback,
                              libusb_context *context);
    [[noreturn]] void fail(const QString &message);
    void USBHandleThread();
    void startNextTransmission();
    void transmissionFinished(TransmissionResult result);
    void finishHead(TransmissionResult result);
    void dropQueue();
    void handlePacket(const Protocol::PacketInfo &packet);
    void queueReceived(const ReceiveQueue::Record &record);
    void queueReceived(ReceiveQueue::Record::Kind kind);
    void reportConnectionLost();
    void deliverReceived();
    void emitRecord(const ReceiveQueue::Record &record);

    libusb_device_handle *m_handle = nullptr;
    libusb_context *m_context = nullptr;
    USBInBuffer *dataBuffer = nullptr;
    USBInBuffer *logBuffer = nullptr;

    std::deque<Transmission> transmissionQueue;
    QTimer transmissionTimer;
    bool transmissionActive = false;
    bool stalled = false; // a send timed out: the instrument takes no data

    ReceiveQueue received;
    std::vector<ReceiveQueue::Record> spareBatch; // keeps its capacity between deliveries
    QTimer deliveryTimer;
    bool delivering = false;
    std::atomic<bool> lossReported{false};

    QString m_serial;
    std::atomic<bool> m_connected{false};
    std::thread m_receiveThread;

    mutable std::mutex infoMutex;
    Protocol::DeviceInfo lastInfo{};
    bool lastInfoValid = false;
};
