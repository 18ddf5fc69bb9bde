#include "Device/devicelog.h"
#include "appwindow.h"
#include "messageboxwatcher.h"
#include "standinmode.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

#include <memory>

class TestAppWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartWithEmptySettings();
    void menusHoldTheFormsEntries();
    void referenceToolbarControls();
    void autoDisablesTheReferenceChoice();
    void logDockAtTheBottom();
    void sideDocksOwnTheCorners();
    void connectingWithoutAnInstrumentReportsIt();
    void closingWritesGeometryLayoutAndPreferences();
    void preferencesSurviveARestart();
    void preferencesAreWrittenOnlyOnClosing();
    void geometryIsRestored();
    void preferencesEntryOpensTheDialog();

private:
    // As the program starts: the window, then its modes, then the size, then shown.
    void openWindow();
    void closeWindow();
    QAction *action(const char *name) const;
    QMenu *menu(const char *name) const;
    QStringList statusTexts() const;
    QToolBar *referenceToolbar() const;
    static QStringList texts(const QList<QAction *> &entries);

    std::unique_ptr<AppWindow> window;
    std::unique_ptr<StandInMode> vna;
};

void TestAppWindow::initTestCase()
{
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
}

void TestAppWindow::init()
{
    QSettings().clear();
}

void TestAppWindow::cleanup()
{
    closeWindow();
}

void TestAppWindow::openWindow()
{
    window = std::make_unique<AppWindow>();
    vna = std::make_unique<StandInMode>(window.get(), "Vector Network Analyzer");
    vna->activate();
    window->resize(1280, 800);
    window->show();
}

void TestAppWindow::closeWindow()
{
    vna.reset();
    window.reset();
}

QAction *TestAppWindow::action(const char *name) const
{
    auto found = window->findChild<QAction *>(name);
    if (!found) {
        qFatal("no action %s", name);
    }
    return found;
}

QMenu *TestAppWindow::menu(const char *name) const
{
    auto found = window->findChild<QMenu *>(name);
    if (!found) {
        qFatal("no menu %s", name);
    }
    return found;
}

QStringList TestAppWindow::statusTexts() const
{
    QStringList result;
    for (auto label : window->statusBar()->findChildren<QLabel *>()) {
        result << label->text();
    }
    return result;
}

QToolBar *TestAppWindow::referenceToolbar() const
{
    return window->findChild<QToolBar *>("Reference Toolbar");
}

QStringList TestAppWindow::texts(const QList<QAction *> &entries)
{
    QStringList result;
    for (auto entry : entries) {
        result << (entry->isSeparator() ? "-" : entry->text());
    }
    return result;
}

void TestAppWindow::firstStartWithEmptySettings()
{
    openWindow();
    QCOMPARE(window->windowTitle(), QString("VNA"));
    QCOMPARE(window->objectName(), QString("MainWindow"));
    QCOMPARE(window->size(), QSize(1280, 800));
    QCOMPARE(Mode::getActiveMode(), vna.get());
    QVERIFY(vna->dock("Traces")->isVisible());
    QVERIFY(vna->dock("Marker")->isVisible());
    QVERIFY(vna->toolbar("Sweep")->isVisible());

    QVERIFY(!window->getDevice());
    QVERIFY(!menu("menuConnect_to")->isEnabled());
    QVERIFY(menu("menuConnect_to")->actions().isEmpty());
    QVERIFY(action("actionUpdate_Device_List")->isEnabled());
    QVERIFY(!action("actionDisconnect")->isEnabled());
    QVERIFY(!action("actionManual_Control")->isEnabled());
    QVERIFY(!action("actionFirmware_Update")->isEnabled());
    QCOMPARE(statusTexts(), QStringList({"", "", ""}));
}

void TestAppWindow::menusHoldTheFormsEntries()
{
    openWindow();
    QCOMPARE(texts(window->menuBar()->actions()),
             QStringList({"File", "Device", "Vector Network Analyzer Menu", "Window"}));
    QCOMPARE(texts(menu("menuFile")->actions()), QStringList{"Quit"});
    QCOMPARE(texts(menu("menuDevice")->actions()),
             QStringList({"Update Device List", "Connect to", "Disconnect", "-", "Manual Control",
                          "Firmware Update"}));
    QCOMPARE(texts(menu("menuWindow")->actions()),
             QStringList({"Docks", "Toolbars", "Preferences"}));
    // The window's own entries first; the mode's follow in no particular order.
    auto docks = texts(menu("menuDocks")->actions());
    QCOMPARE(docks.takeFirst(), QString("Device Log"));
    docks.sort();
    QCOMPARE(docks, QStringList({"Marker", "Traces"}));
    auto toolbars = texts(menu("menuToolbars")->actions());
    QCOMPARE(toolbars.takeFirst(), QString("Reference"));
    toolbars.sort();
    QCOMPARE(toolbars, QStringList({"Acquisition", "Sweep"}));
    for (auto entry : window->findChildren<QAction *>()) {
        QVERIFY2(entry->shortcut().isEmpty(), qPrintable(entry->text()));
    }
    QVERIFY(!action("actionQuit")->icon().isNull());
    QVERIFY(!action("actionUpdate_Device_List")->icon().isNull());
}

void TestAppWindow::referenceToolbarControls()
{
    openWindow();
    auto toolbar = referenceToolbar();
    QVERIFY(toolbar);
    QCOMPARE(toolbar->windowTitle(), QString("Reference"));
    QStringList items;
    for (auto entry : toolbar->actions()) {
        auto widget = toolbar->widgetForAction(entry);
        if (entry->isSeparator()) {
            items << "-";
        } else if (auto label = qobject_cast<QLabel *>(widget)) {
            items << label->text();
        } else if (auto check = qobject_cast<QCheckBox *>(widget)) {
            items << "[" + check->text() + (check->isChecked() ? "x]" : " ]");
        } else if (auto combo = qobject_cast<QComboBox *>(widget)) {
            QStringList choices;
            for (int i = 0; i < combo->count(); i++) {
                choices << combo->itemText(i);
            }
            items << combo->currentText() + " of " + choices.join("/");
        }
    }
    QCOMPARE(items, QStringList({"Ref:", "Int of Int/Ext", "[Auto ]", "-", "Ref out:", "[ ]",
                                 "10 MHz of 10 MHz/100 MHz"}));
}

void TestAppWindow::autoDisablesTheReferenceChoice()
{
    openWindow();
    auto checks = referenceToolbar()->findChildren<QCheckBox *>();
    auto automatic = checks[0];
    auto type = referenceToolbar()->findChildren<QComboBox *>()[0];
    QCOMPARE(automatic->text(), QString("Auto"));
    QTest::mouseClick(automatic, Qt::LeftButton);
    QVERIFY(!type->isEnabled());
    QTest::mouseClick(automatic, Qt::LeftButton);
    QVERIFY(type->isEnabled());
}

void TestAppWindow::logDockAtTheBottom()
{
    openWindow();
    auto dock = window->findChild<QDockWidget *>("Log Dock");
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QString("Device Log"));
    QVERIFY(qobject_cast<DeviceLog *>(dock->widget()));
    QCOMPARE(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    QVERIFY(dock->isVisible());
}

void TestAppWindow::sideDocksOwnTheCorners()
{
    openWindow();
    QCOMPARE(window->corner(Qt::TopLeftCorner), Qt::LeftDockWidgetArea);
    QCOMPARE(window->corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
    QCOMPARE(window->corner(Qt::TopRightCorner), Qt::RightDockWidgetArea);
    QCOMPARE(window->corner(Qt::BottomRightCorner), Qt::RightDockWidgetArea);
}

void TestAppWindow::connectingWithoutAnInstrumentReportsIt()
{
    openWindow();
    MessageBoxWatcher watcher;
    watcher.arm();
    window->ConnectToDevice();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Error opening device"));
    QCOMPARE(watcher.records()[0].text, QString("No device found"));
    QVERIFY(!window->getDevice());
    QCOMPARE(statusTexts(),
             QStringList({"No device connected", "No device information available yet", ""}));
    QCOMPARE(vna->calls, QStringList{"deviceDisconnected"});
    QVERIFY(!menu("menuConnect_to")->isEnabled());
}

void TestAppWindow::closingWritesGeometryLayoutAndPreferences()
{
    openWindow();
    vna->dock("Marker")->hide();
    action("actionQuit")->trigger();
    QVERIFY(!window->isVisible());
    QCOMPARE(vna->calls, QStringList{"deactivate"});
    QCOMPARE(Mode::getActiveMode(), nullptr);

    QSettings settings;
    auto keys = settings.allKeys();
    keys.sort();
    QCOMPARE(keys,
             QStringList({"Acquisition.alwaysExciteBothPorts", "Acquisition.suppressPeaks",
                          "Startup.ConnectToFirstDevice", "Startup.DefaultSweep.bandwidth",
                          "Startup.DefaultSweep.excitation", "Startup.DefaultSweep.points",
                          "Startup.DefaultSweep.start", "Startup.DefaultSweep.stop",
                          "Startup.RememberSweepSettings", "dock_Vector Network Analyzer_Marker",
                          "dock_Vector Network Analyzer_Traces", "geometry",
                          "toolbar_Vector Network Analyzer_Acquisition",
                          "toolbar_Vector Network Analyzer_Sweep",
                          "windowState_Vector Network Analyzer"}));
    QCOMPARE(settings.value("dock_Vector Network Analyzer_Marker").toBool(), true);
    QCOMPARE(settings.value("dock_Vector Network Analyzer_Traces").toBool(), false);
}

void TestAppWindow::preferencesSurviveARestart()
{
    openWindow();
    auto &pref = window->getPreferenceRef();
    pref.Startup.DefaultSweep.points = 1234;
    pref.Acquisition.suppressPeaks = false;
    window->close();
    closeWindow();

    openWindow();
    QCOMPARE(window->getPreferenceRef().Startup.DefaultSweep.points, 1234);
    QCOMPARE(window->getPreferenceRef().Acquisition.suppressPeaks, false);
    QCOMPARE(window->getPreferenceRef().Startup.DefaultSweep.stop, 6000000000.0);
}

void TestAppWindow::preferencesAreWrittenOnlyOnClosing()
{
    openWindow();
    window->getPreferenceRef().Startup.DefaultSweep.points = 1234;
    QVERIFY(!QSettings().contains("Startup.DefaultSweep.points"));
    closeWindow();

    openWindow();
    QCOMPARE(window->getPreferenceRef().Startup.DefaultSweep.points, 501);
}

void TestAppWindow::geometryIsRestored()
{
    openWindow();
    window->setGeometry(120, 90, 900, 640);
    window->close();
    QVERIFY(QSettings().contains("geometry"));
    closeWindow();

    window = std::make_unique<AppWindow>();
    QCOMPARE(window->geometry().size(), QSize(900, 640));
}

void TestAppWindow::preferencesEntryOpensTheDialog()
{
    openWindow();
    MessageBoxWatcher watcher;
    watcher.arm();
    action("actionPreferences")->trigger();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Preferences"));
}

VNA_TEST_MAIN(TestAppWindow)
#include "tst_appwindow.moc"
