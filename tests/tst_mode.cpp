#include "VirtualInstrument/virtualinstrument.h"
#include "appwindow.h"
#include "mode.h"
#include "standinmode.h"
#include "testmain.h"

#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>

#include <memory>

class TestMode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void modeButtonsSitInTheMenuBarCorner();
    void firstActivationShowsEveryDockAndToolbar();
    void finalizeNamesDocksAndToolbarsAfterTheMode();
    void onlyTheActiveModesEntriesAreInTheWindowMenus();
    void switchingStoresTheLayoutUnderTheModeKeys();
    void comingBackRestoresVisibilityAndDockLayout();
    void storedFlagsApplyOnActivation();
    void theLayoutSurvivesANewWindow();
    void clickingTheActiveModesButtonDoesNothing();
    void withoutADeviceActivationSendsNothing();
    void withADeviceActivationInitializesIt();
    void aDestroyedModeIsNoLongerActive();
    void aLaterWindowGetsModeButtonsOfItsOwn();

private:
    void openWindow();
    QList<QPushButton *> modeButtons() const;
    static QStringList texts(const QList<QAction *> &entries);

    std::unique_ptr<AppWindow> window;
    std::unique_ptr<StandInMode> first;
    std::unique_ptr<StandInMode> second;
};

void TestMode::initTestCase()
{
    // A QSettings built without arguments picks its store by these two names, so they must be set
    // before init() first clears it.
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
}

void TestMode::init()
{
    // Layouts and hidden flags left by one test would otherwise be applied on the next test's
    // first activation.
    QSettings().clear();
}

void TestMode::cleanup()
{
    // The modes go first because they were given the window's pointer, and the instruments are
    // detached only once no window is left to use them. Resetting an empty pointer does nothing,
    // so a test may already have destroyed a mode or called cleanup() itself.
    second.reset();
    first.reset();
    window.reset();
    VirtualInstrument::detachAll();
}

void TestMode::openWindow()
{
    window = std::make_unique<AppWindow>();
    // Behind the three modes that the window creates, two stand-ins whose calls are recorded.
    first = std::make_unique<StandInMode>(window.get(), "Stand-in One");
    second = std::make_unique<StandInMode>(window.get(), "Stand-in Two");
    window->resize(1280, 800);
    // isVisible() is true only when the parents are shown too, so without this the visibility
    // checks on docks and toolbars would fail whatever the mode did.
    window->show();
    first->activate();
}

QList<QPushButton *> TestMode::modeButtons() const
{
    auto corner = window->menuBar()->cornerWidget(Qt::TopRightCorner);
    return corner ? corner->findChildren<QPushButton *>() : QList<QPushButton *>();
}

// Keeps the menu order, so a caller can check which entry comes first.
QStringList TestMode::texts(const QList<QAction *> &entries)
{
    QStringList result;
    for (auto entry : entries) {
        result << entry->text();
    }
    return result;
}

void TestMode::modeButtonsSitInTheMenuBarCorner()
{
    openWindow();
    const auto buttons = modeButtons();
    QCOMPARE(buttons.size(), 5);
    QCOMPARE(buttons[0]->text(), QString("Vector Network Analyzer"));
    QCOMPARE(buttons[1]->text(), QString("Signal Generator"));
    QCOMPARE(buttons[2]->text(), QString("Spectrum Analyzer"));
    QCOMPARE(buttons[3]->text(), QString("Stand-in One"));
    QCOMPARE(buttons[4]->text(), QString("Stand-in Two"));
    QVERIFY(buttons[3]->isCheckable() && buttons[4]->isCheckable());
    // The first mode's button is checked by its constructor; activating another leaves it so.
    QVERIFY(buttons[0]->isChecked());
    QVERIFY(!buttons[3]->isChecked());
    // The exclusive group is what unchecks button 0 when button 4 is clicked below; a button
    // outside the group would leave two checked.
    QVERIFY(buttons[0]->group() && buttons[0]->group()->exclusive());
    QCOMPARE(buttons[4]->group(), buttons[0]->group());
    QVERIFY(buttons[3]->height() <= window->menuBar()->height());

    QTest::mouseClick(buttons[4], Qt::LeftButton);
    QVERIFY(!buttons[0]->isChecked());
    QVERIFY(buttons[4]->isChecked());
    QCOMPARE(Mode::getActiveMode(), second.get());
}

void TestMode::firstActivationShowsEveryDockAndToolbar()
{
    openWindow();
    QCOMPARE(Mode::getActiveMode(), first.get());
    QCOMPARE(first->getName(), QString("Stand-in One"));
    for (auto title : {"Traces", "Marker"}) {
        QVERIFY2(first->dock(title)->isVisible(), title);
        QVERIFY(!second->dock(title)->isVisible());
    }
    for (auto title : {"Sweep", "Acquisition"}) {
        QVERIFY(first->toolbar(title)->isVisible());
        QVERIFY(!second->toolbar(title)->isVisible());
    }
    QVERIFY(first->menuAction->isVisible());
    QVERIFY(!second->menuAction->isVisible());
    QCOMPARE(window->getCentral()->currentWidget(), first->page);
    // Each mode adds one page to the central stack, active or not: three plus two.
    QCOMPARE(window->getCentral()->count(), 5);
}

void TestMode::finalizeNamesDocksAndToolbarsAfterTheMode()
{
    openWindow();
    QCOMPARE(first->dock("Traces")->objectName(), QString("TracesStand-in One"));
    QCOMPARE(second->toolbar("Sweep")->objectName(), QString("SweepStand-in Two"));
}

void TestMode::onlyTheActiveModesEntriesAreInTheWindowMenus()
{
    openWindow();
    auto docksMenu = window->findChild<QMenu *>("menuDocks");
    auto toolbarsMenu = window->findChild<QMenu *>("menuToolbars");
    auto docks = docksMenu->actions();
    // One entry of the window's own, "Device Log", plus the active mode's two docks. The toolbar
    // menu adds up the same way with "Reference".
    QCOMPARE(docks.size(), 3);
    QCOMPARE(docks[0]->text(), QString("Device Log"));
    QVERIFY(docks.contains(first->dock("Traces")->toggleViewAction()));
    QVERIFY(docks.contains(first->dock("Marker")->toggleViewAction()));
    auto toolbarEntries = toolbarsMenu->actions();
    QCOMPARE(toolbarEntries.size(), 3);
    QCOMPARE(toolbarEntries[0]->text(), QString("Reference"));
    QVERIFY(toolbarEntries.contains(first->toolbar("Sweep")->toggleViewAction()));

    second->activate();
    // The actions are fetched again because the earlier list is a copy taken before the switch.
    // The count stays 3: two entries left and two came in, behind the window's own.
    docks = docksMenu->actions();
    QCOMPARE(docks.size(), 3);
    QCOMPARE(docks[0]->text(), QString("Device Log"));
    QVERIFY(!docks.contains(first->dock("Traces")->toggleViewAction()));
    QVERIFY(docks.contains(second->dock("Traces")->toggleViewAction()));
    QCOMPARE(texts(toolbarsMenu->actions()).first(), QString("Reference"));
    QVERIFY(!toolbarsMenu->actions().contains(first->toolbar("Sweep")->toggleViewAction()));
}

void TestMode::switchingStoresTheLayoutUnderTheModeKeys()
{
    openWindow();
    // Triggering the toggle action hides a visible dock, the same path a user takes through the
    // menu.
    first->dock("Traces")->toggleViewAction()->trigger();
    QVERIFY(!first->dock("Traces")->isVisible());
    QTest::mouseClick(modeButtons()[4], Qt::LeftButton);

    // Only the leaving mode is told anything; with no device attached, no initialization is
    // recorded.
    QCOMPARE(first->calls, QStringList{"deactivate"});
    QCOMPARE(Mode::getActiveMode(), second.get());
    QSettings settings;
    // The stored flag means hidden, not visible: true for the dock just closed, false for Marker,
    // which was still showing.
    QCOMPARE(settings.value("dock_Stand-in One_Traces").toBool(), true);
    QCOMPARE(settings.value("dock_Stand-in One_Marker").toBool(), false);
    QVERIFY(settings.contains("toolbar_Stand-in One_Sweep"));
    QCOMPARE(settings.value("toolbar_Stand-in One_Acquisition").toBool(), false);
    QVERIFY(!settings.value("windowState_Stand-in One").toByteArray().isEmpty());
    // Storing happens when a mode is left, so the mode just entered has no keys yet.
    QVERIFY(!settings.contains("windowState_Stand-in Two"));
    QVERIFY(!settings.contains("dock_Stand-in Two_Traces"));
    QVERIFY(second->dock("Traces")->isVisible());
    QVERIFY(!first->dock("Marker")->isVisible());
    QVERIFY(!first->menuAction->isVisible());
    QVERIFY(second->menuAction->isVisible());
    QCOMPARE(window->getCentral()->currentWidget(), second->page);
}

void TestMode::comingBackRestoresVisibilityAndDockLayout()
{
    openWindow();
    // Three changes from the starting layout: Traces moves to the right, Marker and the
    // Acquisition toolbar are hidden. Leaving the mode must store all of them.
    window->addDockWidget(Qt::RightDockWidgetArea, first->dock("Traces"));
    first->dock("Marker")->toggleViewAction()->trigger();
    first->toolbar("Acquisition")->toggleViewAction()->trigger();

    second->activate();
    // Whatever the other mode does with the layout is its own.
    window->addDockWidget(Qt::BottomDockWidgetArea, second->dock("Traces"));
    second->dock("Marker")->hide();
    first->activate();

    QCOMPARE(window->dockWidgetArea(first->dock("Traces")), Qt::RightDockWidgetArea);
    // A hidden dock keeps its area as well; Marker was never moved, so it is still on the left.
    QCOMPARE(window->dockWidgetArea(first->dock("Marker")), Qt::LeftDockWidgetArea);
    QVERIFY(first->dock("Traces")->isVisible());
    QVERIFY(!first->dock("Marker")->isVisible());
    QVERIFY(first->toolbar("Sweep")->isVisible());
    QVERIFY(!first->toolbar("Acquisition")->isVisible());
    QVERIFY(!second->dock("Traces")->isVisible());

    // The same round trip for the other mode, whose Traces dock was put at the bottom while the
    // first mode had it on the right.
    second->activate();
    QCOMPARE(window->dockWidgetArea(second->dock("Traces")), Qt::BottomDockWidgetArea);
    QVERIFY(second->dock("Traces")->isVisible());
    QVERIFY(!second->dock("Marker")->isVisible());
}

void TestMode::storedFlagsApplyOnActivation()
{
    {
        QSettings settings;
        // True means hidden, so these two start out closed on the very first activation, while the
        // two without a key show.
        settings.setValue("dock_Stand-in One_Traces", true);
        settings.setValue("toolbar_Stand-in One_Sweep", true);
    }
    openWindow();
    QVERIFY(!first->dock("Traces")->isVisible());
    QVERIFY(first->dock("Marker")->isVisible());
    QVERIFY(!first->toolbar("Sweep")->isVisible());
    QVERIFY(first->toolbar("Acquisition")->isVisible());
}

void TestMode::theLayoutSurvivesANewWindow()
{
    openWindow();
    window->addDockWidget(Qt::RightDockWidgetArea, first->dock("Traces"));
    window->addDockWidget(Qt::BottomDockWidgetArea, first->dock("Marker"));
    first->toolbar("Sweep")->hide();
    window->close();
    // Destroys the first window and its modes but leaves QSettings alone, so the second window can
    // learn the layout only from the store. Qt Test calls cleanup() again after the test for the
    // second set.
    cleanup();

    openWindow();
    QCOMPARE(window->dockWidgetArea(first->dock("Traces")), Qt::RightDockWidgetArea);
    QCOMPARE(window->dockWidgetArea(first->dock("Marker")), Qt::BottomDockWidgetArea);
    QVERIFY(first->dock("Traces")->isVisible());
    QVERIFY(!first->toolbar("Sweep")->isVisible());
    QCOMPARE(window->dockWidgetArea(second->dock("Traces")), Qt::LeftDockWidgetArea);
}

void TestMode::clickingTheActiveModesButtonDoesNothing()
{
    openWindow();
    QTest::mouseClick(modeButtons()[3], Qt::LeftButton);
    QVERIFY(first->calls.isEmpty());
    QCOMPARE(Mode::getActiveMode(), first.get());
    QVERIFY(modeButtons()[3]->isChecked());
    QVERIFY(!QSettings().contains("windowState_Stand-in One"));
}

void TestMode::withoutADeviceActivationSendsNothing()
{
    openWindow();
    second->activate();
    first->activate();
    QVERIFY(!window->getDevice());
    QCOMPARE(first->calls, QStringList{"deactivate"});
    QCOMPARE(second->calls, QStringList{"deactivate"});
}

void TestMode::withADeviceActivationInitializesIt()
{
    auto instrument = VirtualInstrument::attach("VNA-1001");
    openWindow();
    QVERIFY(window->getDevice());
    QCOMPARE(first->calls, QStringList{"initializeDevice"});
    // Packets reach the instrument asynchronously, so the count is polled rather than read once.
    // It grows by one with each activation: 1, then 2, then 3.
    QTRY_COMPARE(instrument.received(Protocol::PacketType::Generator).size(), size_t(1));

    second->activate();
    QCOMPARE(second->calls, QStringList{"initializeDevice"});
    QTRY_COMPARE(instrument.received(Protocol::PacketType::Generator).size(), size_t(2));
    first->activate();
    QCOMPARE(first->calls, QStringList({"initializeDevice", "deactivate", "initializeDevice"}));
    QTRY_COMPARE(instrument.received(Protocol::PacketType::Generator).size(), size_t(3));
}

void TestMode::aDestroyedModeIsNoLongerActive()
{
    openWindow();
    second->activate();
    second.reset();
    // The active mode is kept as a plain pointer, so destroying that mode has to reset it to null.
    // The next activation then starts with no mode to deactivate.
    QCOMPARE(Mode::getActiveMode(), nullptr);
    first->activate();
    QCOMPARE(Mode::getActiveMode(), first.get());
}

void TestMode::aLaterWindowGetsModeButtonsOfItsOwn()
{
    openWindow();
    // Ends the first window inside the test, so that the second one is built in a process where
    // modes and buttons have existed before.
    cleanup();
    openWindow();
    const auto buttons = modeButtons();
    // Five again, not ten: nothing of the first window's row carries over, and the click below
    // must work within the new group.
    QCOMPARE(buttons.size(), 5);
    QVERIFY(buttons[0]->isChecked());
    QTest::mouseClick(buttons[4], Qt::LeftButton);
    QCOMPARE(Mode::getActiveMode(), second.get());
    QVERIFY(!buttons[0]->isChecked());
}

VNA_TEST_MAIN(TestMode)
#include "tst_mode.moc"
