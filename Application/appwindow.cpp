/*
 * Builds the main window and keeps the single instrument connection that its modes share. The
 * pointer device is the central state: null means not connected, and the methods that talk to the
 * instrument check it first. ConnectToDevice and DisconnectDevice change it and bring the labels,
 * the menu actions and the active mode into line; startup, the device menu, a lost connection and
 * a firmware update all go through these two. On closing, the window saves its geometry and the
 * preferences, then closes the parentless windows still open.
 */
#include "appwindow.h"

#include "Communication/Protocol.hpp"
#include "Device/device.h"
#include "Device/firmwareupdatedialog.h"
#include "Device/manualcontroldialog.h"
#include "Generator/generator.h"
#include "SpectrumAnalyzer/spectrumanalyzer.h"
#include "VNA/vna.h"
#include "mode.h"
#include "ui_main.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QMessageBox>
#include <QSettings>
#include <QStackedWidget>
#include <QToolBar>
#include <QtDebug>

#include <stdexcept>

AppWindow::AppWindow(QWidget *parent)
    : QMainWindow(parent), deviceLog(nullptr), deviceActionGroup(new QActionGroup(this)),
      ui(new Ui_MainWindow)
{
    // Every default-constructed QSettings of the program uses this scope.
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
    pref.load();

    ui->setupUi(this);
    CreateStatusBar();
    CreateToolbars();
    CreateLogDock();
    // Lists whatever docks and toolbars exist at this point, so it has to follow the creation of
    // the window's own and come before the modes are built.
    ListWindowDocksAndToolbars();

    central = new QStackedWidget;
    setCentralWidget(central);
    // The first mode in the list is the one activated at the end of the constructor. The modes
    // reach into the window's menus, so setupUi must have run before.
    modes.push_back(std::make_unique<VNA>(this));
    modes.push_back(std::make_unique<Generator>(this));
    modes.push_back(std::make_unique<SpectrumAnalyzer>(this));

    ConnectActions();
    setWindowTitle("VNA");
    AssignCornersToSideDocks();
    RestoreGeometry();
    modes.front()->activate();

    // Lets queued signals carry a Datapoint between threads under this name. It is registered
    // before ConnectAtStartup can create the first device.
    qRegisterMetaType<Protocol::Datapoint>("Datapoint");
    // Comes last, since connecting hands the device to the active mode and updates widgets created
    // above.
    ConnectAtStartup();
}

AppWindow::~AppWindow()
{
    // Stops the receive thread while the application object still exists.
    device.reset();
}

void AppWindow::CreateStatusBar()
{
    ui->statusbar->addWidget(&lConnectionStatus);
    auto separator = new QFrame;
    separator->setFrameShape(QFrame::VLine);
    ui->statusbar->addWidget(separator);
    ui->statusbar->addWidget(&lDeviceInfo);
    // The empty label takes all the remaining width and so keeps the two texts at the left.
    ui->statusbar->addWidget(new QLabel, 1);
}

void AppWindow::CreateToolbars()
{
    auto &reference = toolbars.reference;
    auto toolbar = new QToolBar("Reference");
    toolbar->addWidget(new QLabel("Ref:"));
    reference.type = new QComboBox;
    // UpdateReference recognizes the external reference by the text "Ext", so renaming this item
    // alone would break the selection.
    reference.type->addItems({"Int", "Ext"});
    toolbar->addWidget(reference.type);
    reference.automatic = new QCheckBox("Auto");
    toolbar->addWidget(reference.automatic);
    toolbar->addSeparator();
    toolbar->addWidget(new QLabel("Ref out:"));
    reference.outputEnabled = new QCheckBox;
    toolbar->addWidget(reference.outputEnabled);
    reference.outFreq = new QComboBox;
    // UpdateReference picks the frequency by position, so the order here must match the cases of
    // its switch.
    reference.outFreq->addItems({"10 MHz", "100 MHz"});
    toolbar->addWidget(reference.outFreq);
    addToolBar(toolbar);
    toolbar->setObjectName("Reference Toolbar");

    // clicked reports user clicks only. Code that sets this box must itself enable or disable the
    // type list and call UpdateReference.
    connect(reference.automatic, &QCheckBox::clicked, this, [this](bool checked) {
        toolbars.reference.type->setEnabled(!checked);
        UpdateReference();
    });
    connect(reference.type, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &AppWindow::UpdateReference);
    connect(reference.outFreq, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &AppWindow::UpdateReference);
    connect(reference.outputEnabled, &QCheckBox::clicked, this, &AppWindow::UpdateReference);
}

void AppWindow::CreateLogDock()
{
    auto dock = new QDockWidget("Device Log");
    // The log is a member of the window, not a heap object. Members are destroyed before the
    // QMainWindow base deletes its children, and the log then leaves the dock, so it is not
    // deleted twice.
    dock->setWidget(&deviceLog);
    dock->setObjectName("Log Dock");
    addDockWidget(Qt::BottomDockWidgetArea, dock);
}

// The window's own dock and toolbar stay in these menus; the modes add and remove theirs.
void AppWindow::ListWindowDocksAndToolbars()
{
    ui->menuDocks->clear();
    for (auto dock : findChildren<QDockWidget *>()) {
        ui->menuDocks->addAction(dock->toggleViewAction());
    }
    ui->menuToolbars->clear();
    for (auto toolbar : findChildren<QToolBar *>()) {
        ui->menuToolbars->addAction(toolbar->toggleViewAction());
    }
}

void AppWindow::ConnectActions()
{
    connect(ui->actionUpdate_Device_List, &QAction::triggered, this, &AppWindow::UpdateDeviceList);
    connect(ui->actionDisconnect, &QAction::triggered, this, &AppWindow::DisconnectDevice);
    connect(ui->actionQuit, &QAction::triggered, this, &AppWindow::close);
    connect(ui->actionManual_Control, &QAction::triggered, this, &AppWindow::StartManualControl);
    connect(ui->actionFirmware_Update, &QAction::triggered, this, &AppWindow::StartFirmwareUpdate);
    connect(ui->actionPreferences, &QAction::triggered, this, &AppWindow::EditPreferences);
}

// Side docks get the full height of the window, and docks at the bottom, such as the log, fit
// between them.
void AppWindow::AssignCornersToSideDocks()
{
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
}

void AppWindow::RestoreGeometry()
{
    QSettings settings;
    // On a first start there is no entry; the empty array makes restoreGeometry return false and
    // the default size stays.
    restoreGeometry(settings.value("geometry").toByteArray());
}

void AppWindow::ConnectAtStartup()
{
    // The list is updated first whatever the preference says, because the call also fills the
    // device menu. With the two conditions swapped, the menu would stay empty when connecting at
    // startup is off.
    if (UpdateDeviceList() > 0 && pref.Startup.ConnectToFirstDevice) {
        ConnectToDevice();
    }
}

void AppWindow::ConnectToDevice(QString serial)
{
    // The old connection is released before a new one is opened, which also holds when the same
    // instrument is chosen again.
    if (device) {
        DisconnectDevice();
    }
    qDebug() << "Attempting to connect to device...";
    try {
        device = std::make_unique<Device>(serial);
        // Uses the serial the device reports, since ConnectAtStartup connects without naming one.
        lConnectionStatus.setText("Connected to " + device->serial());
        qInfo().noquote() << "Connected to" << device->serial();
        lDeviceInfo.setText(device->getLastDeviceInfoString());
        connect(device.get(), &Device::LogLineReceived, &deviceLog, &DeviceLog::addLine);
        connect(device.get(), &Device::ConnectionLost, this, &AppWindow::DeviceConnectionLost);
        connect(device.get(), &Device::DeviceInfoUpdated, this, [this]() {
            // Queued from the receive thread: the device may be gone by now.
            if (device) {
                lDeviceInfo.setText(device->getLastDeviceInfoString());
            }
        });
        ui->actionDisconnect->setEnabled(true);
        ui->actionManual_Control->setEnabled(true);
        ui->actionFirmware_Update->setEnabled(true);
        if (auto mode = Mode::getActiveMode()) {
            mode->initializeDevice();
        }
        UpdateReference();
        // Ticks the menu entry here because the list may have been built before the connection
        // existed, as it is at startup.
        for (auto action : ui->menuConnect_to->actions()) {
            if (action->text() == device->serial()) {
                const QSignalBlocker blocker(action);
                action->setChecked(true);
            }
        }
    } catch (const std::runtime_error &) {
        // Reached when opening the device fails, but also when a later step in the block throws a
        // runtime_error. DisconnectDevice then undoes whatever part was already set up, and the
        // list is read again.
        DisconnectDevice();
        UpdateDeviceList();
    }
}

void AppWindow::DisconnectDevice()
{
    // Goes first, so that the active mode finds no device in the window when it is told below.
    // Without a device it does nothing, and the method then just puts the controls back.
    device.reset();
    ui->actionDisconnect->setEnabled(false);
    ui->actionManual_Control->setEnabled(false);
    ui->actionFirmware_Update->setEnabled(false);
    for (auto action : ui->menuConnect_to->actions()) {
        action->setChecked(false);
    }
    lConnectionStatus.setText("No device connected");
    lDeviceInfo.setText("No device information available yet");
    if (auto mode = Mode::getActiveMode()) {
        mode->deviceDisconnected();
    }
    qDebug() << "Disconnected device";
}

void AppWindow::DeviceConnectionLost()
{
    // Done before the message box, whose event loop keeps timers and user actions running: they
    // must already find the window without a device.
    DisconnectDevice();
    QMessageBox::warning(this, "Disconnected", "The USB connection to the device has been lost");
    UpdateDeviceList();
}

int AppWindow::UpdateDeviceList()
{
    deviceActionGroup->setExclusive(true);
    // Deletes the entries the menu owns, which also takes them out of the action group, so
    // repeated updates don't pile up old serials.
    ui->menuConnect_to->clear();
    const auto serials = Device::GetDevices();
    for (const auto &serial : serials) {
        auto entry = ui->menuConnect_to->addAction(serial);
        entry->setCheckable(true);
        deviceActionGroup->addAction(entry);
        entry->setChecked(device && device->serial() == serial);
        // Queued: connecting may rebuild this menu, which deletes the entry being triggered.
        connect(
            entry, &QAction::triggered, this, [this, serial]() { ConnectToDevice(serial); },
            Qt::QueuedConnection);
    }
    ui->menuConnect_to->setEnabled(!serials.empty());
    return int(serials.size());
}

void AppWindow::StartManualControl()
{
    if (!device) {
        return;
    }
    auto control = new ManualControlDialog(*device, this);
    connect(control, &QDialog::finished, this, [this]() {
        // The manual settings replaced the mode's: send those again.
        if (device) {
            if (auto mode = Mode::getActiveMode()) {
                mode->initializeDevice();
            }
        }
    });
    control->show();
}

void AppWindow::StartFirmwareUpdate()
{
    if (!device) {
        return;
    }
    // The dialog stays in the list after exec returns, so it outlives the disconnect and reconnect
    // that its own signals cause while it is running.
    firmwareDialogs.push_back(std::make_unique<FirmwareUpdateDialog>(device.get()));
    FirmwareUpdateDialog *update = firmwareDialogs.back().get();
    connect(update, &FirmwareUpdateDialog::DeviceRebooting, this, &AppWindow::DisconnectDevice);
    // The signal passes on the serial to connect to, so the window returns to the updated
    // instrument rather than to whichever is found first.
    connect(update, &FirmwareUpdateDialog::DeviceRebooted, this, &AppWindow::ConnectToDevice);
    update->exec();
}

void AppWindow::UpdateReference()
{
    if (!device) {
        return;
    }
    Protocol::PacketInfo packet;
    packet.type = Protocol::PacketType::Reference;
    // Starts from zeros, so the output frequency stays 0 when the output box is unticked. With the
    // box ticked and the second item chosen, index 1 gives 100000000.
    packet.reference = {};
    packet.reference.AutomaticSwitch = toolbars.reference.automatic->isChecked();
    packet.reference.UseExternalRef = toolbars.reference.type->currentText() == "Ext";
    if (toolbars.reference.outputEnabled->isChecked()) {
        switch (toolbars.reference.outFreq->currentIndex()) {
        case 0:
            packet.reference.ExtRefOuputFreq = 10000000;
            break;
        case 1:
            packet.reference.ExtRefOuputFreq = 100000000;
            break;
        }
    }
    device->SendPacket(packet, nullptr, 10);
}

void AppWindow::EditPreferences()
{
    qDebug() << "Acquisition.alwaysExciteBothPorts before editing:"
             << pref.Acquisition.alwaysExciteBothPorts;
    pref.edit();
    qDebug() << "Acquisition.alwaysExciteBothPorts after editing:"
             << pref.Acquisition.alwaysExciteBothPorts;
}

void AppWindow::closeEvent(QCloseEvent *event)
{
    QSettings settings;
    settings.setValue("geometry", saveGeometry());
    if (auto mode = Mode::getActiveMode()) {
        // Comes before pref.store, so preference values that change during deactivation are still
        // saved.
        mode->deactivate();
    }
    pref.store();
    QMainWindow::closeEvent(event);
    // If the close was refused, the window stays open and so must the tool windows.
    if (event->isAccepted()) {
        closeToolWindows();
    }
}

// The trace, calibration and tool dialogs open without parent; left open, they would keep the
// program running after the main window has gone.
void AppWindow::closeToolWindows()
{
    for (auto w : QApplication::topLevelWidgets()) {
        // Windows with a parent are left out, as they are tied to it. A window set to delete
        // itself on closing does so later through the event loop, so the pointers in this list
        // stay valid during the loop.
        if (w != this && !w->parentWidget() && w->isVisible()) {
            w->close();
        }
    }
}
