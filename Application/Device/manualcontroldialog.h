#pragma once

#include "Communication/Protocol.hpp"

#include <QDialog>
#include <QPointer>

class Device;
class Ui_ManualControlDialog;

// Drives the instrument's hardware blocks one by one and shows its raw receiver readings. Every
// change of a control sends the complete control record; the instrument's state is the dialog's.
class ManualControlDialog : public QDialog
{
    Q_OBJECT
public:
    ManualControlDialog(Device &dev, QWidget *parent = nullptr);
    ~ManualControlDialog() override;

    // Sends the complete record the controls stand for; nothing once the device is gone.
    void UpdateDevice();

public slots:
    void NewStatus(Protocol::ManualStatus status);

private:
    void SetupFrequencyFields();
    void ConnectCoupling();
    void ConnectFrequencyTypes();
    void ConnectStatus();
    void ConnectControls();
    void DeviceGone();
    void UpdateLO1();
    void UpdateLO2();
    Protocol::ManualControl ControlRecord() const;

    Ui_ManualControlDialog *ui;
    // The main window owns the device and may destroy it at any time.
    QPointer<Device> dev;
};
