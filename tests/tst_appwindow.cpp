/*
 * Drives the whole main window as a user would, on the offscreen platform, against virtual
 * instruments attached in the test's own process. A test usually attaches instruments and writes
 * settings first, then calls openWindow(), because the window reads both while it starts; after
 * that it clicks, triggers menu entries or sends packets and compares what shows. init() empties
 * the settings before each test, and cleanup() removes the window, then the instruments, then puts
 * the font back. The tile tests describe their clicks as lists of short text steps, which
 * changeTiles() and useWindow() carry out. Tests that expect a modal box arm a MessageBoxWatcher
 * beforehand, since such a box would otherwise block them.
 */
#include "Traces/plottesting.h"

#include "CustomWidgets/tilewidget.h"
#include "Device/device.h"
#include "Device/devicelog.h"
#include "VNA/vna.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "appwindow.h"
#include "messageboxwatcher.h"
#include "screenfitting.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <memory>

namespace {

// Filled by recordDebugLines() while it is installed; a test clears it before installing the
// handler, as lines from an earlier test would still be there.
QStringList debugLines;
QtMessageHandler handlerBefore = nullptr;

// Installing a handler replaces the one before, so every message is also passed on to it;
// otherwise the test framework would not see the output logged meanwhile.
void recordDebugLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg) {
        debugLines << message;
    }
    handlerBefore(type, context, message);
}

// Steps that fill the tile at path with a plot of this kind ("bode" or "smith"); a "chooser"
// leaves it empty.
QStringList fill(const QString &path, const QString &kind)
{
    // An empty list adds nothing when it is appended, so a tile meant to stay a chooser simply
    // gets no step: fill("221", "bode") gives "221 bode", fill("221", "chooser") gives nothing.
    return kind == "chooser" ? QStringList() : QStringList{path + " " + kind};
}

// The plot of the tile at start (a path, empty for the root) closed, then the tile split again
// and again, always the lower or right half, with the orientations given in turn; every tile that
// a split made ends up with the kind.
QStringList splitsBelow(const QString &start, int tiles, const QStringList &orientations,
                        const QString &kind)
{
    // The root's path is the empty string, which a step has to spell as a word.
    const auto named = [](const QString &path) { return path.isEmpty() ? "root" : path; };
    QStringList steps{named(start) + " plot"};
    QString path = start;
    // One split fewer than tiles, as each split adds one tile. For start "22", three tiles, {"v"}
    // and "bode" the steps are: 22 plot, 22 v, 221 bode, 222 v, 2221 bode, 2222 bode. With {"v",
    // "h"} the remainder makes even splits vertical and odd ones horizontal.
    for (int split = 0; split < tiles - 1; split++) {
        steps << named(path) + " " + orientations[split % orientations.size()];
        steps << fill(path + "1", kind);
        path += "2";
    }
    // The loop fills the first half of each split only; the second half of the last one is still
    // empty here. With a single tile the loop does not run, and this refills the start tile
    // itself.
    return steps << fill(named(path), kind);
}

// The network analyzer starts with four plots: 11 and 12 in the upper row, 21 and 22 in the lower.
// Splitting 22 into eight tiles with "v" therefore makes nine in the right column, counting 12
// above them.
QStringList splitsBelowTheBottomRight(int tiles, const QStringList &orientations,
                                      const QString &kind)
{
    return splitsBelow("22", tiles, orientations, kind);
}

}

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each one, and for a data-driven test around each row. A slot whose name ends in _data
// supplies the rows of the test named before the suffix, so the two must be renamed together.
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
    void closingEndsTheOpenToolDialogs();
    void preferencesSurviveARestart();
    void preferencesAreWrittenOnlyOnClosing();
    void geometryIsRestored();
    void defaultLayoutFitsASmallScreen();
    void toolbarsShowEverything_data();
    void toolbarsShowEverything();
    void markerDataShowsInTheDock_data();
    void markerDataShowsInTheDock();
    void changedTilesFitASmallScreen_data();
    void changedTilesFitASmallScreen();
    void tilesShowWholeOnASmallScreen_data();
    void tilesShowWholeOnASmallScreen();
    void tilesBeyondTheScreenScrollOneWay_data();
    void tilesBeyondTheScreenScrollOneWay();
    void preferencesEntryOpensTheDialog();
    void editingPreferencesLogsTheExcitationBeforeAndAfter();
    void connectsAtStartupToTheOnlyInstrument();
    void noConnectionAtStartupWhenThePreferenceIsOff();
    void twoInstrumentsAreListedInAscendingOrder();
    void choosingAnotherInstrumentDisconnectsFirst();
    void packetsAfterConnectingComeInOrder();
    void referenceToolbarSendsTheReferenceSettings();
    void unplugWarnsOnceAndLeavesTheDisconnectedState();
    void statusBarFollowsTheConnection();
    void instrumentLogLinesReachTheLogDock();
    void theFirstLogLineIsShown();
    void stalledInstrumentIsDisconnectedOnce();
    void failedConnectReturnsToTheDisconnectedState();
    void anInstrumentThatCannotBeOpenedIsNotListed();

private:
    // As the program starts: the window with its modes, then the size, then shown.
    void openWindow(QSize size = QSize(1280, 800));
    // Each step names a tile by its path from the root tile ("root", or 1 for the upper or left
    // child and 2 for the other, at each level), then what the user does there: "plot" closes
    // its plot from the plot's menu, "v" and "h" split it, "close" closes it, "bode" and "smith"
    // choose a plot on its chooser. A step may also use the window, as useWindow() takes it; the
    // tiles after it are those of the mode then shown. Empty when every step could be taken, else
    // which could not.
    QString changeTiles(const QStringList &steps);
    // "mode" and a mode's name clicks its button; "dock" and a dock's title, its entry in the
    // menu of docks, which hides or shows it.
    QString useWindow(const QString &step);
    // Destroys the window without closing it first, so nothing is saved; a test that wants the
    // settings written calls window->close() before this.
    void closeWindow();
    // The window at this size, in the desktop's usual font, with the mode chosen by its button,
    // as a user switches to it.
    bool showMode(const QString &mode, QSize size);
    // The name of a shown toolbar that runs off the window or folds items behind its extension.
    QString toolbarHidingItems() const;
    // Finds the entry by its object name, not by the text it shows.
    QAction *action(const char *name) const;
    QMenu *menu(const char *name) const;
    // The labels' order matters to the tests: the first tells of the connection, the second of the
    // device's information.
    QStringList statusTexts() const;
    QToolBar *referenceToolbar() const;
    // Entries in the order the menu shows them, which the tests rely on when they trigger one by
    // its index.
    QStringList connectEntries(bool checkedOnly = false) const;
    static QList<Protocol::PacketType>
    typesOf(const std::vector<VirtualInstrument::ReceivedPacket> &packets);
    static QStringList texts(const QList<QAction *> &entries);
    static QWidgetList visibleWindowsWithoutParent();
    // Lets closed tiles and plots go; a change of the tiles reaches the window's layout one
    // level of widgets per pass of the event loop, and no tile tree here is a hundred levels deep.
    static void settleLayouts();
    // Empty when the window's smallest size fits a 1024 x 600 screen with room for a title bar,
    // else that size.
    QString tooLargeForASmallScreen() const;

    // Null between tests. openWindow() and showMode() fill it, and the helpers that look something
    // up in it need it to be filled.
    std::unique_ptr<AppWindow> window;
    // The font before any test changed it, kept so that the tests that choose a smaller one do not
    // alter the sizes measured by the tests after them.
    QFont platformFont;
};

// QSettings() without arguments finds its store through these two names, so they have to be set
// before init() first uses it. The font is taken here because this runs once, ahead of every test.
void TestAppWindow::initTestCase()
{
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
    platformFont = QApplication::font();
}

// Runs before the window is built, so each test and each data row starts with default preferences
// and the default layout. A test that needs another preference writes it in its body, before
// openWindow().
void TestAppWindow::init()
{
    QSettings().clear();
}

// Also runs after a failed check, which leaves the test early. The window has to go before the
// instruments: detaching one that it is still connected to opens a box about the lost connection,
// and no watcher is armed here to close it.
void TestAppWindow::cleanup()
{
    closeWindow();
    VirtualInstrument::detachAll();
    QApplication::setFont(platformFont);
}

void TestAppWindow::openWindow(QSize size)
{
    // The new window is built before the old one, if there is one, is destroyed by the assignment.
    // Tests that restart the program therefore call closeWindow() first, so that two windows never
    // overlap.
    window = std::make_unique<AppWindow>();
    window->resize(size);
    window->show();
}

QString TestAppWindow::changeTiles(const QStringList &steps)
{
    // The central stack shows the page of the active mode; the cast gives null for a mode whose
    // page is not made of tiles.
    auto root = qobject_cast<TileWidget *>(window->getCentral()->currentWidget());
    if (!root) {
        return "no tiles";
    }
    for (const QString &step : steps) {
        if (step.startsWith("mode ") || step.startsWith("dock ")) {
            const QString failed = useWindow(step);
            if (!failed.isEmpty()) {
                return failed;
            }
            // Another mode has its own tile tree, so later paths start from that one. The root may
            // become null here: this is no error while no tile step follows, as in the row that
            // ends with the Signal Generator.
            root = qobject_cast<TileWidget *>(window->getCentral()->currentWidget());
            continue;
        }
        const QStringList parts = step.split(' ');
        TileWidget *tile = root;
        // Walks down one level per digit: "212" goes to the second child, its first child, then
        // that one's second. "root" walks nowhere. Once a child is missing the tile stays null for
        // the remaining digits, so a path that is too long ends in the message below.
        for (QChar child : parts[0] == "root" ? QString() : parts[0]) {
            tile = tile ? (child == '1' ? tile->Child1() : tile->Child2()) : nullptr;
        }
        if (!tile) {
            return "no tile for " + step;
        }
        // Needs a second word in each tile step, separated from the path by exactly one space.
        const QString &action = parts[1];
        if (action == "plot") {
            // The search covers everything below the tile, so the path should lead to an unsplit
            // tile; on a split one it would take a plot from further down.
            auto plot = tile->findChild<TracePlot *>();
            if (!plot || !PlotTesting::useContextMenu(plot, "Close")) {
                return "no plot to close for " + step;
            }
        } else if (action == "close") {
            tile->closeTile();
        } else if (action == "bode" || action == "smith") {
            // These buttons belong to the chooser, so a tile that still holds a plot needs its
            // "plot" step first.
            QTest::mouseClick(
                tile->findChild<QPushButton *>(action == "bode" ? "bBodeplot" : "bSmithchart"),
                Qt::LeftButton);
        } else {
            // Every word not handled above ends here, and all but "v" split horizontally. "v" puts
            // the halves one above the other, "h" side by side.
            QTest::mouseClick(tile->findChild<QPushButton *>(action == "v" ? "bSplitV" : "bSplitH"),
                              Qt::LeftButton);
        }
        // The next step's path is read from the tree as it is after this one, so closed tiles must
        // be gone and the layouts settled before the walk starts again.
        settleLayouts();
    }
    // Needed for an empty list too: the rows that test the start layout pass no steps, and the
    // freshly opened window has to settle before it is measured.
    settleLayouts();
    return {};
}

QString TestAppWindow::useWindow(const QString &step)
{
    // Takes everything after the first space, as names contain spaces themselves: "mode Spectrum
    // Analyzer" gives "Spectrum Analyzer".
    const QString name = step.section(' ', 1);
    // Stays empty when no button or entry bears the name, which tells a misspelt step apart from
    // one that was carried out. The click itself waits until the search is over, as it may change
    // the very widgets being searched.
    std::function<void()> use;
    if (step.startsWith("mode ")) {
        for (auto button : window->menuBar()->cornerWidget()->findChildren<QAbstractButton *>()) {
            if (button->text() == name) {
                use = [button] { button->click(); };
            }
        }
    } else {
        // Each entry toggles its dock, so the same step given twice hides the dock and brings it
        // back.
        for (auto entry : menu("menuDocks")->actions()) {
            if (entry->text() == name) {
                use = [entry] { entry->trigger(); };
            }
        }
    }
    if (!use) {
        return "nothing to use for " + step;
    }
    use();
    settleLayouts();
    return {};
}

void TestAppWindow::closeWindow()
{
    window.reset();
}

// The order counts: the font is chosen before the window is built, so its widgets are laid out
// with it from the start, and the size is set before the window shows. Callers measure only after
// a true result, as positions are not final until the window is exposed.
bool TestAppWindow::showMode(const QString &mode, QSize size)
{
    // The offscreen platform's font is larger; cleanup() restores it.
    QApplication::setFont(QFont("Sans Serif", 9));
    window = std::make_unique<AppWindow>();
    window->resize(size);
    window->show();
    for (auto button : window->menuBar()->cornerWidget()->findChildren<QPushButton *>()) {
        if (button->text() == mode) {
            button->click();
        }
    }
    if (!QTest::qWaitForWindowExposed(window.get())) {
        return false;
    }
    // Being exposed does not mean that the layout events posted by the change of mode have been
    // handled; this handles those pending before the caller measures.
    QCoreApplication::processEvents();
    return true;
}

QString TestAppWindow::toolbarHidingItems() const
{
    for (auto toolbar : window->findChildren<QToolBar *>()) {
        if (!toolbar->isVisible()) {
            continue;
        }
        // The object name Qt itself gives the button that unfolds items a toolbar has no room for.
        auto extension = toolbar->findChild<QWidget *>("qt_toolbar_ext_button");
        // The right edge of a QRect is its last pixel, left + width - 1. In a window 1024 wide a
        // toolbar may thus reach 1023, and 1024 is already outside.
        if (toolbar->geometry().right() >= window->width() ||
            (extension && extension->isVisible())) {
            return toolbar->objectName();
        }
    }
    return QString();
}

void TestAppWindow::settleLayouts()
{
    // Processing events can leave deferred deletions pending when no event loop is running, so
    // they are delivered by name first. Otherwise closed tiles and plots would still be found by
    // findChild() and still count in the layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int pass = 0; pass < 100; pass++) {
        QCoreApplication::processEvents();
    }
}

// Takes the larger of hint and set minimum for width and height separately, since either can keep
// the window from shrinking. 560 is the screen's 600 less 40 for the title bar. A smallest size of
// 1030 x 500 is too wide and comes back as "1030 x 500", for the failure message.
QString TestAppWindow::tooLargeForASmallScreen() const
{
    const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
    if (smallest.width() <= 1024 && smallest.height() <= 560) {
        return {};
    }
    return QString("%1 x %2").arg(smallest.width()).arg(smallest.height());
}

// A missing entry ends the whole run instead of failing one test, so callers can use the result
// without checking for null.
QAction *TestAppWindow::action(const char *name) const
{
    auto found = window->findChild<QAction *>(name);
    if (!found) {
        qFatal("no action %s", name);
    }
    return found;
}

// As with action(), the result is never null.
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

QStringList TestAppWindow::connectEntries(bool checkedOnly) const
{
    QStringList result;
    for (auto entry : menu("menuConnect_to")->actions()) {
        if (entry->isChecked() || !checkedOnly) {
            result << entry->text();
        }
    }
    return result;
}

QList<Protocol::PacketType>
TestAppWindow::typesOf(const std::vector<VirtualInstrument::ReceivedPacket> &packets)
{
    QList<Protocol::PacketType> result;
    for (const auto &received : packets) {
        result << received.packet.type;
    }
    return result;
}

// Separators have no text worth comparing and are written as "-", so that the expected lists also
// fix where the groups are divided.
QStringList TestAppWindow::texts(const QList<QAction *> &entries)
{
    QStringList result;
    for (auto entry : entries) {
        result << (entry->isSeparator() ? "-" : entry->text());
    }
    return result;
}

// No watcher is armed, so the test also depends on a start without any instrument opening no modal
// box.
void TestAppWindow::firstStartWithEmptySettings()
{
    openWindow();
    QCOMPARE(window->windowTitle(), QString("VNA"));
    QCOMPARE(window->objectName(), QString("MainWindow"));
    QCOMPARE(window->size(), QSize(1280, 800));
    auto vna = dynamic_cast<VNA *>(Mode::getActiveMode());
    QVERIFY(vna);
    QCOMPARE(vna->getName(), QString("Vector Network Analyzer"));
    QVERIFY(window->findChild<QDockWidget *>("StatusVector Network Analyzer")->isVisible());
    QVERIFY(window->findChild<QToolBar *>("SweepVector Network Analyzer")->isVisible());
    QVERIFY(window->findChild<QToolBar *>("AcquisitionVector Network Analyzer")->isVisible());

    QVERIFY(!window->getDevice());
    QVERIFY(!menu("menuConnect_to")->isEnabled());
    QVERIFY(menu("menuConnect_to")->actions().isEmpty());
    QVERIFY(action("actionUpdate_Device_List")->isEnabled());
    QVERIFY(!action("actionDisconnect")->isEnabled());
    QVERIFY(!action("actionManual_Control")->isEnabled());
    QVERIFY(!action("actionFirmware_Update")->isEnabled());
    // The labels are still blank because no connection has been tried. After a failed or ended one
    // they read "No device connected" and so on, as the connection tests expect.
    QCOMPARE(statusTexts(), QStringList({"", "", ""}));
}

void TestAppWindow::menusHoldTheFormsEntries()
{
    openWindow();
    // With the network analyzer's menus, which it shows while it is the active mode.
    QCOMPARE(texts(window->menuBar()->actions()),
             QStringList({"File", "Device", "Calibration", "Tools", "Window"}));
    QCOMPARE(texts(menu("menuFile")->actions()), QStringList{"Quit"});
    QCOMPARE(texts(menu("menuDevice")->actions()),
             QStringList({"Update Device List", "Connect to", "Disconnect", "-", "Manual Control",
                          "Firmware Update", "-", "Default Calibration"}));
    QCOMPARE(texts(menu("menuWindow")->actions()),
             QStringList({"Docks", "Toolbars", "Preferences"}));
    // The window's own entries first; the mode's follow in no particular order.
    auto docks = texts(menu("menuDocks")->actions());
    // Removes the fixed first entry from the list, so that only the mode's entries, whose order
    // may vary, are sorted and compared.
    QCOMPARE(docks.takeFirst(), QString("Device Log"));
    docks.sort();
    QCOMPARE(docks, QStringList({"Marker", "Status", "Traces"}));
    auto toolbars = texts(menu("menuToolbars")->actions());
    QCOMPARE(toolbars.takeFirst(), QString("Reference"));
    toolbars.sort();
    QCOMPARE(toolbars, QStringList({"Acquisition", "Calibration", "Sweep"}));
    // Covers every action below the window, including those of the modes, and names the offending
    // one by its text.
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
    // Writes the toolbar down as one list, so that a single comparison checks its contents, their
    // order and their initial state.
    QStringList items;
    for (auto entry : toolbar->actions()) {
        auto widget = toolbar->widgetForAction(entry);
        if (entry->isSeparator()) {
            items << "-";
        } else if (auto label = qobject_cast<QLabel *>(widget)) {
            items << label->text();
        } else if (auto check = qobject_cast<QCheckBox *>(widget)) {
            // An unchecked "Auto" gives "[Auto ]", a checked one "[Autox]"; a box without text
            // gives "[ ]".
            items << "[" + check->text() + (check->isChecked() ? "x]" : " ]");
        } else if (auto combo = qobject_cast<QComboBox *>(widget)) {
            QStringList choices;
            for (int i = 0; i < combo->count(); i++) {
                choices << combo->itemText(i);
            }
            // The current choice first, then all of them: "Int of Int/Ext". A widget that is
            // neither label, check box nor combo box adds nothing to the list.
            items << combo->currentText() + " of " + choices.join("/");
        }
    }
    QCOMPARE(items, QStringList({"Ref:", "Int of Int/Ext", "[Auto ]", "-", "Ref out:", "[ ]",
                                 "10 MHz of 10 MHz/100 MHz"}));
}

void TestAppWindow::autoDisablesTheReferenceChoice()
{
    openWindow();
    // The boxes have no object names to search for here, so the test goes by their order in the
    // toolbar; the text compared below confirms that the first is the right one.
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
    // "Log Dock" is the object name, which the search needs; "Device Log" is the title the user
    // reads, and also the text of its entry in the menu of docks.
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
    // Armed before the call because the error box is modal: ConnectToDevice() would not return
    // until somebody closed it.
    watcher.arm();
    window->ConnectToDevice();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Error opening device"));
    QCOMPARE(watcher.records()[0].text, QString("No device found"));
    QVERIFY(!window->getDevice());
    QCOMPARE(statusTexts(),
             QStringList({"No device connected", "No device information available yet", ""}));
    QVERIFY(!menu("menuConnect_to")->isEnabled());
}

QWidgetList TestAppWindow::visibleWindowsWithoutParent()
{
    QWidgetList result;
    for (auto w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->parentWidget()) {
            result << w;
        }
    }
    return result;
}

void TestAppWindow::closingWritesGeometryLayoutAndPreferences()
{
    openWindow();
    // One dock is hidden so that the stored values can be told apart at the end of the test.
    window->findChild<QDockWidget *>("StatusVector Network Analyzer")->hide();
    action("actionQuit")->trigger();
    QVERIFY(!window->isVisible());
    QCOMPARE(Mode::getActiveMode(), nullptr);

    QSettings settings;
    auto keys = settings.allKeys();
    // Sorted because the comparison needs a fixed order. The list is exact: a preference, dock or
    // toolbar added to the program has to be added here as well.
    keys.sort();
    QCOMPARE(keys, QStringList({"Acquisition.alwaysExciteBothPorts",
                                "Acquisition.suppressPeaks",
                                "Startup.ConnectToFirstDevice",
                                "Startup.DefaultSweep.bandwidth",
                                "Startup.DefaultSweep.excitation",
                                "Startup.DefaultSweep.points",
                                "Startup.DefaultSweep.start",
                                "Startup.DefaultSweep.stop",
                                "Startup.RememberSweepSettings",
                                "SweepBandwidth",
                                "SweepLevel",
                                "SweepPoints",
                                "SweepStart",
                                "SweepStop",
                                "dock_Vector Network Analyzer_Marker",
                                "dock_Vector Network Analyzer_Status",
                                "dock_Vector Network Analyzer_Traces",
                                "geometry",
                                "toolbar_Vector Network Analyzer_Acquisition",
                                "toolbar_Vector Network Analyzer_Calibration",
                                "toolbar_Vector Network Analyzer_Sweep",
                                "windowState_Vector Network Analyzer"}));
    // The stored value says whether the item is hidden, not whether it is shown: true for the
    // Status dock hidden above, false for the Sweep toolbar left visible.
    QCOMPARE(settings.value("dock_Vector Network Analyzer_Status").toBool(), true);
    QCOMPARE(settings.value("toolbar_Vector Network Analyzer_Sweep").toBool(), false);
}

// A window without parent that stays visible keeps the program running after the main window has
// gone.
void TestAppWindow::closingEndsTheOpenToolDialogs()
{
    openWindow();
    window->findChild<QDockWidget *>("TracesVector Network Analyzer")
        ->widget()
        ->findChild<QPushButton *>("bExport")
        ->click();
    // Becomes null by itself once the dialog is destroyed, which is what the last check waits for.
    QPointer<QDialog> exportDialog;
    // The dialog is recognised as the one visible window without parent besides the main window,
    // so no other such window may be open at this point.
    for (auto w : visibleWindowsWithoutParent()) {
        if (w != window.get()) {
            exportDialog = qobject_cast<QDialog *>(w);
        }
    }
    QVERIFY(exportDialog);

    action("actionQuit")->trigger();
    QVERIFY(!window->isVisible());
    QCOMPARE(visibleWindowsWithoutParent(), QWidgetList());
    // The dialog is already invisible after quitting, but its deletion may come only with a later
    // pass of the event loop, hence the waiting check.
    QTRY_VERIFY(!exportDialog);
}

void TestAppWindow::preferencesSurviveARestart()
{
    openWindow();
    auto &pref = window->getPreferenceRef();
    pref.Startup.DefaultSweep.points = 1234;
    pref.Acquisition.suppressPeaks = false;
    // Closing writes the preferences and destroying then discards the object, so the second window
    // can know the values only from the settings store.
    window->close();
    closeWindow();

    openWindow();
    QCOMPARE(window->getPreferenceRef().Startup.DefaultSweep.points, 1234);
    QCOMPARE(window->getPreferenceRef().Acquisition.suppressPeaks, false);
    // A preference nobody touched still has its default after being written and read back: 6 GHz.
    QCOMPARE(window->getPreferenceRef().Startup.DefaultSweep.stop, 6000000000.0);
}

void TestAppWindow::preferencesAreWrittenOnlyOnClosing()
{
    openWindow();
    window->getPreferenceRef().Startup.DefaultSweep.points = 1234;
    QVERIFY(!QSettings().contains("Startup.DefaultSweep.points"));
    // Destroyed without window->close(), so the changed value is lost and the second window starts
    // with the default of 501 points.
    closeWindow();

    openWindow();
    QCOMPARE(window->getPreferenceRef().Startup.DefaultSweep.points, 501);
}

// Measured in the platform's own font, which is larger than the one showMode() sets, so this is
// the stricter case.
void TestAppWindow::defaultLayoutFitsASmallScreen()
{
    openWindow();
    // The network analyzer's four plots, its toolbars and docks.
    const QString tooLarge = tooLargeForASmallScreen();
    QVERIFY2(tooLarge.isEmpty(), qPrintable(tooLarge));
}

void TestAppWindow::changedTilesFitASmallScreen_data()
{
    // Steps as changeTiles() takes them, in a window of the size a maximised one gets on a
    // 1024 x 600 screen, below its title bar (the offscreen screen itself is 800 x 600).
    QTest::addColumn<QStringList>("steps");
    // Paths into the start layout: 11 is the upper left plot, 12 the upper right, 21 the lower
    // left and 22 the lower right. A tile has to lose its plot before it can be split from its
    // chooser.
    QTest::newRow("every plot closed") << QStringList{"11 plot", "12 plot", "21 plot", "22 plot"};
    QTest::newRow("one tile split vertically") << QStringList{"11 plot", "11 v"};
    QTest::newRow("one tile split horizontally") << QStringList{"11 plot", "11 h"};
    QTest::newRow("a column split vertically") << QStringList{"11 plot", "11 v", "21 plot", "21 v"};
    QTest::newRow("a row split horizontally") << QStringList{"11 plot", "11 h", "12 plot", "12 h"};
    QTest::newRow("every tile split vertically")
        << QStringList{"11 plot", "11 v", "12 plot", "12 v", "21 plot", "21 v", "22 plot", "22 v"};
    QTest::newRow("every tile split horizontally")
        << QStringList{"11 plot", "11 h", "12 plot", "12 h", "21 plot", "21 h", "22 plot", "22 h"};
    QTest::newRow("every tile split, both ways")
        << QStringList{"11 plot", "11 v", "12 plot", "12 h", "21 plot", "21 h", "22 plot", "22 v"};
    QTest::newRow("half of each split closed")
        << QStringList{"11 plot", "11 v", "111 close", "12 plot", "12 h", "121 close"};
    // Closing a tile lets its sibling take the place of the parent that held both, so a sibling
    // that is itself split moves up one level with its halves.
    QTest::newRow("split tiles lifted by closing their siblings")
        << QStringList{"11 plot", "11 v", "12 close", "21 plot", "21 h", "22 close"};
    // Closing 11 leaves 12 in place of 1, closing 21 leaves 22 in place of 2, and closing 2 leaves
    // a single plot at the root, which the last step closes. The paths of later steps depend on
    // this order.
    QTest::newRow("one chooser left")
        << QStringList{"11 close", "21 close", "2 close", "root plot"};
    // The three splits leave the unsplit tiles 221, 2221, 22221 and 22222, four in all; none gets
    // a plot.
    QTest::newRow("four choosers below the upper right plot")
        << QStringList{"22 plot", "22 v", "222 v", "2222 v"};
    // Counts the untouched plot in 12 as the first of the three; 221 and 2221 get the others, and
    // 2222 stays a chooser.
    QTest::newRow("three Bode plots and a chooser in a column")
        << QStringList{"22 plot", "22 v", "221 bode", "222 v", "2221 bode"};
    const QList<QPair<const char *, const char *>> kinds{
        {"bode", "Bode plots"}, {"smith", "Smith charts"}, {"chooser", "choosers"}};
    for (const auto &[kind, name] : kinds) {
        QTest::addRow("nine tiles in the right column, eight of them %s", name)
            << splitsBelowTheBottomRight(8, {"v"}, kind);
    }
    QTest::newRow("splits nested both ways, each with a Bode plot")
        << splitsBelowTheBottomRight(8, {"v", "h"}, "bode");
    QTest::newRow("splits nested both ways, each with a Smith chart")
        << splitsBelowTheBottomRight(8, {"h", "v"}, "smith");
    const QStringList deep = splitsBelowTheBottomRight(8, {"v"}, "bode");
    // The docks are hidden and shown in nested order: Marker goes first and comes back last, so
    // the layout passes through one dock missing, both missing and one missing again.
    QTest::newRow("docks hidden and shown again beside deep tiles")
        << deep + QStringList{"dock Marker", "dock Device Log", "dock Device Log", "dock Marker"};
    // The Spectrum Analyzer's tiles are split from the root, after its plot is closed. The later
    // changes of mode check that each page keeps its deep tree while the other one shows.
    QTest::newRow("deep tiles in both modes")
        << deep + QStringList{"mode Spectrum Analyzer"} + splitsBelow("", 8, {"v"}, "bode") +
               QStringList{"mode Vector Network Analyzer", "dock Device Log", "dock Device Log",
                           "mode Spectrum Analyzer"};
    QTest::newRow("a mode without tiles after deep tiles")
        << deep + QStringList{"mode Signal Generator"};
}

// However the user rearranges the network analyzer's tiles, and however deep, the window still
// fits.
void TestAppWindow::changedTilesFitASmallScreen()
{
    QFETCH(QStringList, steps);
    // Opened at the largest size allowed, so any growth forced by the tiles shows up in the
    // window's size below.
    openWindow(QSize(1024, 560));
    const QString failed = changeTiles(steps);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QString tooLarge = tooLargeForASmallScreen();
    QVERIFY2(tooLarge.isEmpty(), qPrintable(tooLarge));
    // Checked besides the smallest size because a window that was pushed larger on the way would
    // not shrink again by itself.
    QVERIFY2(window->width() <= 1024 && window->height() <= 560,
             qPrintable(QString("grew to %1 x %2").arg(window->width()).arg(window->height())));
    // Nothing of the window is squeezed below the size its layout needs.
    QCOMPARE(window->minimumSize(), window->minimumSizeHint());
}

void TestAppWindow::tilesShowWholeOnASmallScreen_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QSize>("size");
    // Steps down from the full height of the screen to below the 560 that remain under a title
    // bar, to catch a layout that only just fits.
    for (int height : {600, 560, 550, 540, 530}) {
        QTest::addRow("the start layout at 1024 x %d", height)
            << QStringList() << QSize(1024, height);
    }
    const QList<QPair<const char *, QStringList>> columns{
        {"three tiles in the left column", {"11 plot", "11 v", "112 v"}},
        {"three tiles in the right column", {"22 plot", "22 h", "222 v"}}};
    for (const auto &[name, steps] : columns) {
        for (int height : {600, 560}) {
            QTest::addRow("%s at 1024 x %d", name, height) << steps << QSize(1024, height);
        }
    }
}

// Where the screen leaves room for every tile, the docks give way to them: no tile is cut off
// behind the tile area's scroll bar.
void TestAppWindow::tilesShowWholeOnASmallScreen()
{
    QFETCH(QStringList, steps);
    QFETCH(QSize, size);
    // The offscreen platform's font is larger; cleanup() restores it.
    QApplication::setFont(QFont("Sans Serif", 9));
    openWindow(size);
    const QString failed = changeTiles(steps);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // If the tiles needed more room the window might have grown to give it, and every tile would
    // then show whole for the wrong reason.
    QCOMPARE(window->size(), size);
    auto root = qobject_cast<TileWidget *>(window->getCentral()->currentWidget());
    // Limited to direct children so that the root's own scroll area is found, and not one that
    // lies deeper inside a tile or plot.
    auto area = root->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(area);
    for (auto tile : root->findChildren<TileWidget *>()) {
        // A tile with children only holds other tiles; the unsplit ones, which hold a plot or a
        // chooser, are what the user sees and are checked one by one.
        if (tile->Child1()) {
            continue;
        }
        const QRect inWindow(tile->mapTo(window.get(), QPoint()), tile->size());
        // Both conditions are needed: the tile may lie within the scroll area's viewport while
        // part of that viewport itself runs past the edge of the window.
        QVERIFY2(shownWhole(*area, *tile) && window->rect().contains(inWindow),
                 qPrintable(QString("a tile at %1,%2 of %3 x %4 is cut off")
                                .arg(inWindow.x())
                                .arg(inWindow.y())
                                .arg(inWindow.width())
                                .arg(inWindow.height())));
    }
}

void TestAppWindow::tilesBeyondTheScreenScrollOneWay_data()
{
    QTest::addColumn<QStringList>("steps");
    // The direction in which scrolling is expected; the other direction must do without a scroll
    // bar.
    QTest::addColumn<Qt::Orientation>("scrolling");
    QTest::newRow("a column of nine plots")
        << splitsBelowTheBottomRight(9, {"v"}, "bode") << Qt::Vertical;
    QTest::newRow("a row of nine plots") << splitsBelow("12", 9, {"h"}, "bode") << Qt::Horizontal;
}

// Where the tiles cannot have the room they need one way, the scroll bar that way takes its room
// from the docks, not from the tiles: they never scroll the other way.
void TestAppWindow::tilesBeyondTheScreenScrollOneWay()
{
    QFETCH(QStringList, steps);
    QFETCH(Qt::Orientation, scrolling);
    openWindow(QSize(1024, 560));
    const QString failed = changeTiles(steps);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    auto root = qobject_cast<TileWidget *>(window->getCentral()->currentWidget());
    auto area = root->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(area);
    QScrollBar *along =
        scrolling == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    // A vertical bar narrows the viewport by its own width, which can be enough to call up the
    // horizontal one, and the other way round. This is the bar that must stay away.
    QScrollBar *across =
        scrolling == Qt::Vertical ? area->horizontalScrollBar() : area->verticalScrollBar();
    QVERIFY(along->isVisible());
    QVERIFY(!across->isVisible());
}

void TestAppWindow::toolbarsShowEverything_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QSize>("size");
    // Each mode brings its own toolbars, so each is tried at both sizes.
    for (const char *mode : {"Vector Network Analyzer", "Signal Generator", "Spectrum Analyzer"}) {
        QTest::addRow("%s at the default size", mode) << QString(mode) << QSize(1280, 800);
        QTest::addRow("%s at 1024 x 600", mode) << QString(mode) << QSize(1024, 600);
    }
}

// The calibration state and the acquisition settings must not hide behind a toolbar's extension.
void TestAppWindow::toolbarsShowEverything()
{
    QFETCH(QString, mode);
    QFETCH(QSize, size);

    QVERIFY(showMode(mode, size));
    const QString hiding = toolbarHidingItems();
    // The message is the object name of the first toolbar found to hide something.
    QVERIFY2(hiding.isEmpty(), qPrintable(hiding));
}

void TestAppWindow::markerDataShowsInTheDock_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QSize>("size");
    for (const char *mode : {"Vector Network Analyzer", "Spectrum Analyzer"}) {
        QTest::addRow("%s at 1280 x 800", mode) << QString(mode) << QSize(1280, 800);
        QTest::addRow("%s at 1024 x 600", mode) << QString(mode) << QSize(1024, 600);
    }
}

// A marker's value is what the table is for: it must not be cut off by the columns before it or
// by a dock that shares the bottom with the log.
void TestAppWindow::markerDataShowsInTheDock()
{
    QFETCH(QString, mode);
    QFETCH(QSize, size);

    QVERIFY(showMode(mode, size));
    QWidget *panel = nullptr;
    for (auto dock : window->findChildren<QDockWidget *>()) {
        // Both modes have a dock with this title, so visibility decides: only the active mode's
        // dock is shown.
        if (dock->isVisible() && dock->windowTitle() == "Marker") {
            panel = dock->widget();
        }
    }
    QVERIFY(panel);
    // Adds one marker, whose row 0 is measured below: trace in column 1, frequency in column 2,
    // value in column 3.
    panel->findChild<QPushButton *>("bAdd")->click();
    auto view = panel->findChild<QTableView *>("tableView");
    const auto model = view->model();
    // The part of a cell that can be seen, not its full width: a cell from 200 to 320 in a
    // viewport 300 wide counts as 100, and one scrolled out of sight as 0.
    const auto shownWidth = [view, model](int column) {
        return view->visualRect(model->index(0, column))
            .intersected(view->viewport()->rect())
            .width();
    };
    // The trace and the frequency before it show whole too.
    const auto chooser = view->indexWidget(model->index(0, 1));
    QVERIFY(chooser);
    // The columns may get their widths only after the new row has passed through the event loop,
    // so this check waits; the ones after it then measure a settled table.
    QTRY_VERIFY2(
        shownWidth(1) >= chooser->sizeHint().width(),
        qPrintable(QString("%1 < %2").arg(shownWidth(1)).arg(chooser->sizeHint().width())));
    const int frequency =
        view->fontMetrics().horizontalAdvance(model->index(0, 2).data().toString());
    // Strictly wider than the bare text, because a cell draws its text with a margin and would
    // shorten one that fits only exactly.
    QVERIFY2(shownWidth(2) > frequency,
             qPrintable(QString("%1 of %2 shown").arg(shownWidth(2)).arg(frequency)));
    // A typical value of a marker on a measured trace.
    const int data = view->fontMetrics().horizontalAdvance("-102.9db@-179.5");
    QVERIFY2(shownWidth(3) > data,
             qPrintable(QString("%1 of %2 shown").arg(shownWidth(3)).arg(data)));
}

void TestAppWindow::geometryIsRestored()
{
    openWindow();
    // Above the smallest size that the network analyzer's page allows.
    window->setGeometry(120, 90, 1100, 700);
    window->close();
    QVERIFY(QSettings().contains("geometry"));
    closeWindow();

    // Built directly, as openWindow() would resize it to 1280 x 800 and hide what was restored.
    // Only the size is compared, not the position.
    window = std::make_unique<AppWindow>();
    QCOMPARE(window->geometry().size(), QSize(1100, 700));
}

void TestAppWindow::preferencesEntryOpensTheDialog()
{
    openWindow();
    MessageBoxWatcher watcher;
    // The entry opens a modal dialog and trigger() returns only when that is closed, which the
    // watcher does.
    watcher.arm();
    action("actionPreferences")->trigger();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Preferences"));
}

void TestAppWindow::editingPreferencesLogsTheExcitationBeforeAndAfter()
{
    openWindow();
    // The user turns the option off and confirms.
    QString answered;
    // Queued before the dialog exists: trigger() below blocks in the dialog's own event loop, and
    // that loop runs this function. No watcher may be armed here, since it would close the dialog
    // before the box is unticked.
    QTimer::singleShot(0, [&answered] {
        auto dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        // Remains empty if no dialog was found, because a failed check only leaves this inner
        // function; the comparison of the title at the end then fails too.
        answered = dialog->windowTitle();
        dialog->findChild<QCheckBox *>("AcquisitionAlwaysExciteBoth")->setChecked(false);
        auto buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    debugLines.clear();
    // Installed only around the editing, because the comparison below is exact and any other debug
    // line would break it.
    handlerBefore = qInstallMessageHandler(recordDebugLines);
    action("actionPreferences")->trigger();
    // Put back before the comparisons, since a failing one leaves the test at once and the
    // recorder would stay installed for the tests that follow.
    qInstallMessageHandler(handlerBefore);
    QCOMPARE(answered, QString("Preferences"));
    QCOMPARE(debugLines, QStringList({"Acquisition.alwaysExciteBothPorts before editing: true",
                                      "Acquisition.alwaysExciteBothPorts after editing: false"}));
}

void TestAppWindow::connectsAtStartupToTheOnlyInstrument()
{
    // Attached before the window opens, as the search for instruments is part of the start.
    auto instrument = VirtualInstrument::attach("VNA-1001");
    openWindow();
    QVERIFY(window->getDevice());
    QCOMPARE(window->getDevice()->serial(), QString("VNA-1001"));
    QCOMPARE(instrument.openHandles(), 1);
    QVERIFY(menu("menuConnect_to")->isEnabled());
    QCOMPARE(connectEntries(), QStringList{"VNA-1001"});
    QCOMPARE(connectEntries(true), QStringList{"VNA-1001"});
    QVERIFY(action("actionDisconnect")->isEnabled());
    QVERIFY(action("actionManual_Control")->isEnabled());
    QVERIFY(action("actionFirmware_Update")->isEnabled());
    // The active mode initialised the instrument after connecting.
    QTRY_COMPARE(instrument.received(Protocol::PacketType::SweepSettings).size(), size_t(1));
}

void TestAppWindow::noConnectionAtStartupWhenThePreferenceIsOff()
{
    // Has to be in the store before the window is built, since that is when the preferences are
    // read. The instrument is still listed, only not chosen.
    QSettings().setValue("Startup.ConnectToFirstDevice", false);
    auto instrument = VirtualInstrument::attach("VNA-1001");
    openWindow();
    QVERIFY(!window->getDevice());
    QCOMPARE(instrument.openHandles(), 0);
    QCOMPARE(connectEntries(), QStringList{"VNA-1001"});
    QVERIFY(connectEntries(true).isEmpty());
    QVERIFY(!action("actionDisconnect")->isEnabled());
}

void TestAppWindow::twoInstrumentsAreListedInAscendingOrder()
{
    // Attached in descending order on purpose, so that the order on the bus and the sorted order
    // of the menu differ and each can be checked.
    VirtualInstrument::attach("VNA-2002");
    VirtualInstrument::attach("VNA-1001");
    openWindow();
    // The first instrument found on the bus, not the first in the list.
    QCOMPARE(window->getDevice()->serial(), QString("VNA-2002"));
    QCOMPARE(connectEntries(), QStringList({"VNA-1001", "VNA-2002"}));
    QCOMPARE(connectEntries(true), QStringList{"VNA-2002"});
    // Updating the list builds no new connection; order and check mark must come out the same.
    action("actionUpdate_Device_List")->trigger();
    QCOMPARE(connectEntries(), QStringList({"VNA-1001", "VNA-2002"}));
    QCOMPARE(connectEntries(true), QStringList{"VNA-2002"});
}

void TestAppWindow::choosingAnotherInstrumentDisconnectsFirst()
{
    auto second = VirtualInstrument::attach("VNA-2002");
    auto first = VirtualInstrument::attach("VNA-1001");
    openWindow();
    // The menu is sorted, so entry 0 is VNA-1001, while the start connected to VNA-2002, the first
    // on the bus.
    menu("menuConnect_to")->actions()[0]->trigger();
    QTRY_COMPARE(window->getDevice()->serial(), QString("VNA-1001"));
    QTRY_COMPARE(first.received(Protocol::PacketType::SweepSettings).size(), size_t(1));
    // No open handle on the former instrument proves that it was released, not merely replaced in
    // the menu.
    QCOMPARE(second.openHandles(), 0);
    QCOMPARE(first.openHandles(), 1);
    QCOMPARE(connectEntries(true), QStringList{"VNA-1001"});
    QCOMPARE(statusTexts()[0], QString("Connected to VNA-1001"));
}

void TestAppWindow::packetsAfterConnectingComeInOrder()
{
    auto instrument = VirtualInstrument::attach("VNA-1001");
    openWindow();
    // Forgets the packets of the connection made at the start, so that the three counted below
    // belong to the new one.
    instrument.clearReceived();
    window->ConnectToDevice("VNA-1001");
    QTRY_COMPARE(instrument.received().size(), size_t(3));
    const QList<Protocol::PacketType> expected = {Protocol::PacketType::RequestDeviceLimits,
                                                  Protocol::PacketType::SweepSettings,
                                                  Protocol::PacketType::Reference};
    QCOMPARE(typesOf(instrument.received()), expected);
    const auto reference = instrument.referenceSettings();
    // Zeros match the toolbar's initial state: reference output off, Auto unticked and the
    // internal reference chosen.
    QCOMPARE(reference.ExtRefOuputFreq, 0u);
    QCOMPARE(int(reference.AutomaticSwitch), 0);
    QCOMPARE(int(reference.UseExternalRef), 0);
}

void TestAppWindow::referenceToolbarSendsTheReferenceSettings()
{
    auto instrument = VirtualInstrument::attach("VNA-1001");
    openWindow();
    auto toolbar = referenceToolbar();
    auto checks = toolbar->findChildren<QCheckBox *>();
    auto combos = toolbar->findChildren<QComboBox *>();
    // Taken by position, in the order the toolbar shows them: Auto before the output's box, and
    // the source before the output frequency.
    QCheckBox *automatic = checks[0], *outputEnabled = checks[1];
    QComboBox *type = combos[0], *outFreq = combos[1];
    // Connecting sends one Reference packet of its own, which is why the count starts at 1.
    QTRY_COMPARE(instrument.received(Protocol::PacketType::Reference).size(), size_t(1));
    size_t sent = 1;
    // The settings of the next Reference packet on the wire; all zero if none comes.
    auto nextReference = [&]() {
        // Each call expects exactly one packet more than the last, so it must follow each change
        // of a control once. The six calls below take the count from 1 to 7.
        ++sent;
        const auto arrived = QTest::qWaitFor(
            [&]() { return instrument.received(Protocol::PacketType::Reference).size() >= sent; });
        return arrived
                   ? instrument.received(Protocol::PacketType::Reference)[sent - 1].packet.reference
                   : Protocol::ReferenceSettings{};
    };

    QTest::mouseClick(outputEnabled, Qt::LeftButton);
    QCOMPARE(nextReference().ExtRefOuputFreq, 10000000u);
    outFreq->setCurrentIndex(1);
    QCOMPARE(nextReference().ExtRefOuputFreq, 100000000u);
    QTest::mouseClick(outputEnabled, Qt::LeftButton);
    // Switching the output off is sent as frequency 0, although the combo box still stands at 100
    // MHz.
    QCOMPARE(nextReference().ExtRefOuputFreq, 0u);

    type->setCurrentIndex(1);
    auto reference = nextReference();
    QCOMPARE(int(reference.UseExternalRef), 1);
    QCOMPARE(int(reference.AutomaticSwitch), 0);

    QTest::mouseClick(automatic, Qt::LeftButton);
    QVERIFY(!type->isEnabled());
    reference = nextReference();
    QCOMPARE(int(reference.AutomaticSwitch), 1);
    // Auto disables the choice of source but does not reset it, so the external reference chosen
    // before is still sent.
    QCOMPARE(int(reference.UseExternalRef), 1);
    QCOMPARE(reference.ExtRefOuputFreq, 0u);
    QTest::mouseClick(automatic, Qt::LeftButton);
    QVERIFY(type->isEnabled());
    QCOMPARE(int(nextReference().AutomaticSwitch), 0);
    // Catches surplus packets: a control that sent twice would make the total exceed the number of
    // changes.
    QCOMPARE(instrument.received(Protocol::PacketType::Reference).size(), sent);
}

void TestAppWindow::unplugWarnsOnceAndLeavesTheDisconnectedState()
{
    VirtualInstrument::attach("VNA-1001");
    openWindow();
    QVERIFY(window->getDevice());
    MessageBoxWatcher watcher;
    // Armed before the instrument goes, because the warning is a modal box.
    watcher.arm();
    VirtualInstrument::detach("VNA-1001");
    QTRY_COMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Disconnected"));
    QCOMPARE(watcher.records()[0].text, QString("The USB connection to the device has been lost"));
    QVERIFY(!window->getDevice());
    QVERIFY(!action("actionDisconnect")->isEnabled());
    QVERIFY(!action("actionManual_Control")->isEnabled());
    QVERIFY(!action("actionFirmware_Update")->isEnabled());
    QVERIFY(!menu("menuConnect_to")->isEnabled());
    QCOMPARE(statusTexts(),
             QStringList({"No device connected", "No device information available yet", ""}));
    // Gives a second warning time to appear; the count right after the first could not rule one
    // out.
    QTest::qWait(300);
    QCOMPARE(watcher.count(), 1);
}

void TestAppWindow::statusBarFollowsTheConnection()
{
    // Connecting by hand lets the test see the status bar before, during and after a connection.
    QSettings().setValue("Startup.ConnectToFirstDevice", false);
    auto instrument = VirtualInstrument::attach("VNA-1001");
    openWindow();
    QCOMPARE(statusTexts(), QStringList({"", "", ""}));

    window->ConnectToDevice("VNA-1001");
    QCOMPARE(statusTexts(),
             QStringList({"Connected to VNA-1001", "No device information available yet", ""}));
    auto info = VirtualInstrument::defaultDeviceInfo();
    info.HW_Revision = 'C';
    info.FW_major = 2;
    info.FW_minor = 5;
    info.extRefAvailable = 1;
    // Keeps the instrument's own answer in line with the packet sent below, so that a later
    // request for the information would not bring back the old values.
    instrument.setDeviceInfo(info);
    Protocol::PacketInfo packet{};
    packet.type = Protocol::PacketType::DeviceInfo;
    packet.info = info;
    instrument.send(packet);
    // The second label changes only once the packet has arrived. The minor version is written with
    // two digits: major 2 and minor 5 give 2.05. The temperatures are those of the default
    // information.
    QTRY_COMPARE(statusTexts()[1],
                 QString("HW Rev.C FW 2.05 Temps: 42°C/43°C/38°C Reference:Internal (External "
                         "available)"));

    action("actionDisconnect")->trigger();
    QCOMPARE(statusTexts(),
             QStringList({"No device connected", "No device information available yet", ""}));
    QVERIFY(connectEntries(true).isEmpty());
    QCOMPARE(instrument.openHandles(), 0);
}

void TestAppWindow::instrumentLogLinesReachTheLogDock()
{
    auto instrument = VirtualInstrument::attach("VNA-1001");
    openWindow();
    auto log = window->findChild<QDockWidget *>("Log Dock")->findChild<QPlainTextEdit *>();
    QVERIFY(log);
    instrument.sendLogLine("[   1.250,WRN] Supply voltage low");
    QTRY_VERIFY(log->toPlainText().contains("[   1.250,WRN] Supply voltage low"));
}

void TestAppWindow::theFirstLogLineIsShown()
{
    VirtualInstrument::attach("VNA-1001");
    openWindow();
    auto log = window->findChild<QDockWidget *>("Log Dock")->findChild<QPlainTextEdit *>();
    // The line is sent on connecting, so it may arrive only after the window is open; the test
    // waits for any text before it takes the first line.
    QTRY_VERIFY(!log->toPlainText().isEmpty());
    QCOMPARE(log->toPlainText().split('\n').first(),
             QString("Virtual instrument VNA-1001 connected"));
}

// Connecting sends three packets at once; only the first may wait for an instrument that takes
// nothing.
void TestAppWindow::stalledInstrumentIsDisconnectedOnce()
{
    VirtualInstrument::InstrumentOptions options;
    options.serial = "VNA-1001";
    options.faults.takesNoData = true;
    auto instrument = VirtualInstrument::attach(options);
    MessageBoxWatcher watcher;
    // Armed before the window opens, as the connection may already fail while it starts.
    watcher.arm();
    // Has to be announced before the message is logged. It also works as a check: the test fails
    // if this critical message never comes.
    QTest::ignoreMessage(QtCriticalMsg, "Error sending data: Operation timed out");
    openWindow();
    QTRY_COMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Disconnected"));
    QVERIFY(!window->getDevice());
    // One timeout, not three: after the first send fails, the packets still queued must not each
    // wait for the instrument in turn.
    QCOMPARE(instrument.timedOutSends(), 1u);
    QTest::qWait(100);
    QCOMPARE(watcher.count(), 1);
}

void TestAppWindow::failedConnectReturnsToTheDisconnectedState()
{
    QSettings().setValue("Startup.ConnectToFirstDevice", false);
    auto instrument = VirtualInstrument::attach("VNA-1001");
    openWindow();
    auto faults = instrument.faults();
    // Set only after the window has opened, so that the instrument is listed normally and the
    // failure comes when it is chosen.
    faults.claimFails = true;
    instrument.setFaults(faults);
    MessageBoxWatcher watcher;
    watcher.arm();
    menu("menuConnect_to")->actions()[0]->trigger();
    QTRY_COMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Error opening device"));
    // Only the beginning is compared, as the reason for the failure follows it.
    QVERIFY(watcher.records()[0].text.startsWith("Failed to claim interface: "));
    QVERIFY(!window->getDevice());
    QCOMPARE(instrument.openHandles(), 0);
    QCOMPARE(statusTexts()[0], QString("No device connected"));
    QCOMPARE(connectEntries(), QStringList{"VNA-1001"});
    // Triggering a checkable entry ticks it at once, so the failed connection has to take the tick
    // away again.
    QVERIFY(connectEntries(true).isEmpty());
    QVERIFY(!action("actionDisconnect")->isEnabled());
}

void TestAppWindow::anInstrumentThatCannotBeOpenedIsNotListed()
{
    VirtualInstrument::InstrumentOptions options;
    options.serial = "VNA-1001";
    // Set before attaching, so that the instrument can never be opened, not even to read its
    // serial number for the list.
    options.faults.openFails = true;
    VirtualInstrument::attach(options);
    MessageBoxWatcher watcher;
    watcher.arm();
    openWindow();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Error opening device"));
    QVERIFY(!window->getDevice());
    QVERIFY(!menu("menuConnect_to")->isEnabled());
}

// Supplies main(): the environment is prepared before the application object and the suite run
// after it. The class is declared in a source file, so the code that moc generates for it is
// included after the class.
VNA_TEST_MAIN(TestAppWindow)
#include "tst_appwindow.moc"
