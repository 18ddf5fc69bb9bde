#include "firmwareupdatedialog.h"

#include "Communication/Protocol.hpp"
#include "Device/device.h"
#include "ui_firmwareupdatedialog.h"

#include <QFileDialog>
#include <QStyle>
#include <QTextCharFormat>

#include <cstring>
#include <limits>

namespace {

constexpr int eraseTimeout = 10000;    // ms
constexpr int chunkTimeout = 1000;     // ms
constexpr int triggerTimeout = 5000;   // ms
constexpr int rebootPollPeriod = 2000; // ms
constexpr qint64 headerSize = 24;
const char magic[] = "VNA!";

// Chunks are addressed by a 32-bit byte offset, and the count of bytes sent must not wrap to an
// address already sent either.
bool fitsChunkAddress(qint64 size)
{
    return size <= qint64(std::numeric_limits<uint32_t>::max());
}

}

FirmwareUpdateDialog::FirmwareUpdateDialog(Device *dev, QWidget *parent)
    : QDialog(parent), ui(new Ui_FirmwareUpdateDialog), dev(dev)
{
    ui->setupUi(this);
    ui->bFile->setIcon(style()->standardIcon(QStyle::SP_FileDialogStart));
    ui->bStart->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    // A coarse timer may fire 5 % early: the instrument gets its full time to answer.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &FirmwareUpdateDialog::timerCallback);
    // A null device is accepted: on_bStart_clicked then returns at once and updateButtons keeps
    // the start button disabled.
    if (dev) {
        connect(dev, &QObject::destroyed, this, &FirmwareUpdateDialog::deviceGone);
    }
}

FirmwareUpdateDialog::~FirmwareUpdateDialog()
{
    delete ui;
}

void FirmwareUpdateDialog::on_bFile_clicked()
{
    ui->bStart->setEnabled(false);
    const QString name =
        QFileDialog::getOpenFileName(nullptr, "Open firmware file", "", "Firmware file (*.vnafw)",
                                     nullptr, QFileDialog::DontUseNativeDialog);
    if (name.isEmpty()) {
        return;
    }
    ui->lFile->setText(name);
    file = std::make_unique<QFile>(name);
    updateButtons();
}

void FirmwareUpdateDialog::on_bStart_clicked()
{
    if (!dev || !file || state != State::Idle) {
        return;
    }
    ui->status->clear();
    ui->bStart->setEnabled(false);
    // Choosing another file now would replace the one being sent.
    ui->bFile->setEnabled(false);
    if (!checkFile()) {
        return;
    }
    // Kept apart from the device because startRebootWait lets go of the device, and timerCallback
    // still needs the number to recognise it.
    serialnumber = dev->serial();
    connectAcknowledgements();
    addStatus("Erasing device memory...");
    enterState(State::ErasingFLASH, eraseTimeout);
    dev->SendCommandWithoutPayload(Protocol::PacketType::ClearFlash);
}

bool FirmwareUpdateDialog::checkFile()
{
    if (!file->isOpen() && !file->open(QIODevice::ReadOnly)) {
        abortWithError("Unable to open file");
        return false;
    }
    file->seek(0);
    addStatus("Evaluating file...");
    imageSize = file->size();
    if (imageSize % Protocol::FirmwareChunkSize != 0) {
        abortWithError("Invalid file size");
        return false;
    }
    if (!fitsChunkAddress(imageSize)) {
        abortWithError("File too large");
        return false;
    }
    const QByteArray header = file->read(headerSize);
    if (header.size() < 4 || std::memcmp(header.constData(), magic, 4) != 0) {
        abortWithError("Invalid magic header constant");
        return false;
    }
    // The header is sent like the rest of the image.
    file->seek(0);
    return true;
}

void FirmwareUpdateDialog::receivedAck()
{
    // An answer that was already queued when the connections were cut is still delivered, so the
    // states that expect none ignore it.
    switch (state) {
    case State::ErasingFLASH:
        if (dev) {
            transferredBytes = 0;
            addStatus("Transferring firmware...");
            enterState(State::TransferringData, chunkTimeout);
            sendNextFirmwareChunk();
        }
        break;
    case State::TransferringData:
        if (dev) {
            // One acknowledgement stands for one chunk. For a 1024-byte image the first gives 256
            // * 100 / 1024 = 25 percent; the 64-bit product keeps large images from overflowing.
            transferredBytes += Protocol::FirmwareChunkSize;
            ui->progress->setValue(int(qint64(transferredBytes) * 100 / imageSize));
            if (transferredBytes < imageSize) {
                // Gives each chunk its own full time-out. It has to precede the send, which may
                // abort on a read error: the other way round, the dialog would return to the
                // transfer state after the abort.
                enterState(State::TransferringData, chunkTimeout);
                sendNextFirmwareChunk();
            } else {
                triggerUpdate();
            }
        }
        break;
    case State::TriggeringUpdate:
        // The instrument reboots whether or not its device object is still here.
        startRebootWait();
        break;
    case State::Idle:
    case State::WaitingForReboot:
        break;
    }
}

void FirmwareUpdateDialog::receivedNack()
{
    switch (state) {
    case State::ErasingFLASH:
        abortWithError("Nack received, device does not support firmware update");
        break;
    case State::TransferringData:
    case State::TriggeringUpdate:
        abortWithError("Nack received, something went wrong");
        break;
    case State::Idle:
    case State::WaitingForReboot:
        break;
    }
}

void FirmwareUpdateDialog::timerCallback()
{
    // In the answering states the timer is a single-shot time-out, so its firing means that no
    // answer came in time.
    if (state != State::WaitingForReboot) {
        if (state != State::Idle) {
            abortWithError("Response timed out");
        }
        return;
    }
    // Repeated every 2 seconds, without a limit on the number of tries, until the serial number is
    // listed.
    if (Device::GetDevices().count(serialnumber)) {
        addStatus("...device enumerated, update complete");
        timer.stop();
        emit DeviceRebooted(serialnumber);
    }
}

void FirmwareUpdateDialog::sendNextFirmwareChunk()
{
    Protocol::FirmwarePacket chunk{};
    // The offset in the file is also the address sent: after two acknowledged chunks of 256 bytes
    // both are 512.
    chunk.address = transferredBytes;
    file->seek(transferredBytes);
    const qint64 read =
        file->read(reinterpret_cast<char *>(chunk.data), Protocol::FirmwareChunkSize);
    if (read != Protocol::FirmwareChunkSize) {
        // The file changed under the transfer: never send a chunk that is not the image's.
        abortWithError("Unable to read file");
        return;
    }
    dev->SendFirmwareChunk(chunk);
}

void FirmwareUpdateDialog::triggerUpdate()
{
    addStatus("Triggering device update...");
    enterState(State::TriggeringUpdate, triggerTimeout);
    dev->SendCommandWithoutPayload(Protocol::PacketType::PerformFirmwareUpdate);
}

void FirmwareUpdateDialog::startRebootWait()
{
    addStatus("Rebooting device...");
    // Has to come before the pointer is cleared, since it finds the connections through it.
    disconnectAcknowledgements();
    dev.clear();
    state = State::WaitingForReboot;
    // enterState left the timer single-shot, which would end the polling after one try.
    timer.setSingleShot(false);
    timer.start(rebootPollPeriod);
    updateButtons();
    emit DeviceRebooting();
}

void FirmwareUpdateDialog::enterState(State next, int timeout)
{
    // Starting a running timer restarts it, so the previous step's remaining time never carries
    // over.
    state = next;
    timer.setSingleShot(true);
    timer.start(timeout);
}

void FirmwareUpdateDialog::addStatus(QString line)
{
    ui->status->appendPlainText(line);
}

// Also serves failures before anything was sent: the state is Idle already then, and updateButtons
// gives back the buttons that on_bStart_clicked disabled.
void FirmwareUpdateDialog::abortWithError(QString error)
{
    timer.stop();
    disconnectAcknowledgements();
    QTextCharFormat format = ui->status->currentCharFormat();
    format.setForeground(Qt::red);
    ui->status->setCurrentCharFormat(format);
    ui->status->appendPlainText(error);
    // Back to black, so that the next status lines do not appear in red.
    format.setForeground(Qt::black);
    ui->status->setCurrentCharFormat(format);
    state = State::Idle;
    updateButtons();
}

// Every run connects anew, so the end of a run must disconnect. Otherwise one acknowledgement
// would be handled twice in the next run and count a chunk that was not confirmed.
void FirmwareUpdateDialog::connectAcknowledgements()
{
    // Queued whatever thread the device reports on, so that an answer never arrives inside a send.
    connect(dev, &Device::AckReceived, this, &FirmwareUpdateDialog::receivedAck,
            Qt::QueuedConnection);
    connect(dev, &Device::NackReceived, this, &FirmwareUpdateDialog::receivedNack,
            Qt::QueuedConnection);
}

void FirmwareUpdateDialog::disconnectAcknowledgements()
{
    if (dev) {
        disconnect(dev, &Device::AckReceived, this, &FirmwareUpdateDialog::receivedAck);
        disconnect(dev, &Device::NackReceived, this, &FirmwareUpdateDialog::receivedNack);
    }
}

// A running procedure ends by its time-out; an idle dialog can no longer start one.
void FirmwareUpdateDialog::deviceGone()
{
    // QPointer is already null when destroyed is emitted, so this call sees that the device is
    // gone.
    updateButtons();
}

// The file stays fixed while a procedure runs, and nothing starts without a device.
void FirmwareUpdateDialog::updateButtons()
{
    const bool running = state == State::ErasingFLASH || state == State::TransferringData ||
                         state == State::TriggeringUpdate;
    ui->bFile->setEnabled(!running);
    // Waiting for the reboot does not count as running, yet starting stays disabled because the
    // state is not Idle.
    ui->bStart->setEnabled(state == State::Idle && dev && file);
}
