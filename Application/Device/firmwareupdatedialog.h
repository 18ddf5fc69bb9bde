#pragma once

#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

class Device;
class Ui_FirmwareUpdateDialog;

// Replaces the instrument's firmware with an image file: erase, chunks of 256 bytes each waiting
// for its acknowledgement, the trigger, and then the wait until the instrument is back on the bus.
class FirmwareUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    enum class State
    {
        Idle = 0,
        ErasingFLASH = 1,
        TransferringData = 2,
        TriggeringUpdate = 3,
        WaitingForReboot = 4,
    };

    FirmwareUpdateDialog(Device *dev, QWidget *parent = nullptr);
    ~FirmwareUpdateDialog() override;

signals:
    // The receiver may destroy the device during the emission.
    void DeviceRebooting();
    void DeviceRebooted(QString serial);

private slots:
    void on_bFile_clicked();
    void on_bStart_clicked();
    void receivedAck();
    void receivedNack();
    void timerCallback();

private:
    void addStatus(QString line);
    void abortWithError(QString error);
    bool checkFile();
    void sendNextFirmwareChunk();
    void triggerUpdate();
    void startRebootWait();
    void enterState(State next, int timeout);
    void connectAcknowledgements();
    void disconnectAcknowledgements();
    void deviceGone();
    void updateButtons();

    Ui_FirmwareUpdateDialog *ui;
    QPointer<Device> dev;
    std::unique_ptr<QFile> file;
    QTimer timer;
    State state = State::Idle;
    uint32_t transferredBytes = 0;
    // Taken when the procedure starts, so that the image sent stays the image checked.
    qint64 imageSize = 0;
    QString serialnumber;
};
