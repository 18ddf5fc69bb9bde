#pragma once

#include "Device/devicelog.h"
#include "preferences.h"

#include <QLabel>
#include <QMainWindow>
#include <QString>

#include <memory>
#include <vector>

class Device;
class FirmwareUpdateDialog;
class Mode;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QStackedWidget;
class Ui_MainWindow;

// The main window: owns the preferences, the device log and the connection to the instrument,
// and hosts the measurement modes in its central stacked page.
class AppWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit AppWindow(QWidget *parent = nullptr);
    ~AppWindow() override;

    Ui_MainWindow *getUi() const { return ui.get(); }
    QStackedWidget *getCentral() const { return central; }
    Device *getDevice() const { return device.get(); }
    Preferences &getPreferenceRef() { return pref; }
    DeviceLog &getDeviceLog() { return deviceLog; }

public slots:
    void ConnectToDevice(QString serial = QString());
    void DisconnectDevice();
    int UpdateDeviceList();
    void StartManualControl();
    void UpdateReference();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void closeToolWindows();
    void CreateStatusBar();
    void CreateToolbars();
    void CreateLogDock();
    void ListWindowDocksAndToolbars();
    void ConnectActions();
    void AssignCornersToSideDocks();
    void RestoreGeometry();
    void ConnectAtStartup();

    void DeviceConnectionLost();
    void StartFirmwareUpdate();
    void EditPreferences();

    QStackedWidget *central = nullptr;
    struct
    {
        struct
        {
            QComboBox *type;
            QCheckBox *automatic;
            QCheckBox *outputEnabled;
            QComboBox *outFreq;
        } reference;
    } toolbars;
    Preferences pref;
    std::unique_ptr<Device> device;
    DeviceLog deviceLog;
    QActionGroup *deviceActionGroup;
    QLabel lConnectionStatus;
    QLabel lDeviceInfo;
    std::unique_ptr<Ui_MainWindow> ui;
    // In the order of their buttons. They go before the window's widgets, which show their pages.
    std::vector<std::unique_ptr<Mode>> modes;
    // Without a parent, and kept: a hidden one may still be waiting for its instrument's reboot.
    std::vector<std::unique_ptr<FirmwareUpdateDialog>> firmwareDialogs;
};
