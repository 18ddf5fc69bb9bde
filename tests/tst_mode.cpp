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
    std::unique_ptr<StandInMode> vna;
    std::unique_ptr<StandInMode> generator;
};

void TestMode::initTestCase()
{
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
}

void TestMode::init()
{
    QSettings().clear();
}

void TestMode::cleanup()
{
    generator.reset();
    vna.reset();
    window.reset();
    VirtualInstrument::detachAll();
}

void TestMode::openWindow()
{
    window = std::make_unique<AppWindow>();
    vna = std::make_unique<StandInMode>(window.get(), "Vector Network Analyzer");
    generator = std::make_unique<StandInMode>(window.get(), "Signal Generator");
    window->resize(1280, 800);
    window->show();
    vna->activate();
}

QList<QPushButton *> TestMode::modeButtons() const
{
    auto corner = window->menuBar()->cornerWidget(Qt::TopRightCorner);
    return corner ? corner->findChildren<QPushButton *>() : QList<QPushButton *>();
}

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
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons[0]->text(), QString("Vector Network Analyzer"));
    QCOMPARE(buttons[1]->text(), QString("Signal Generator"));
    QVERIFY(buttons[0]->isCheckable() && buttons[1]->isCheckable());
    QVERIFY(buttons[0]->isChecked());
    QVERIFY(!buttons[1]->isChecked());
    QVERIFY(buttons[0]->group() && buttons[0]->group()->exclusive());
    QCOMPARE(buttons[1]->group(), buttons[0]->group());
    QVERIFY(buttons[0]->height() <= window->menuBar()->height());

    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QVERIFY(!buttons[0]->isChecked());
    QVERIFY(buttons[1]->isChecked());
    QCOMPARE(Mode::getActiveMode(), generator.get());
}

void TestMode::firstActivationShowsEveryDockAndToolbar()
{
    openWindow();
    QCOMPARE(Mode::getActiveMode(), vna.get());
    QCOMPARE(vna->getName(), QString("Vector Network Analyzer"));
    for (auto title : {"Traces", "Marker"}) {
        QVERIFY2(vna->dock(title)->isVisible(), title);
        QVERIFY(!generator->dock(title)->isVisible());
    }
    for (auto title : {"Sweep", "Acquisition"}) {
        QVERIFY(vna->toolbar(title)->isVisible());
        QVERIFY(!generator->toolbar(title)->isVisible());
    }
    QVERIFY(vna->menuAction->isVisible());
    QVERIFY(!generator->menuAction->isVisible());
    QCOMPARE(window->getCentral()->currentWidget(), vna->page);
    QCOMPARE(window->getCentral()->count(), 2);
}

void TestMode::finalizeNamesDocksAndToolbarsAfterTheMode()
{
    openWindow();
    QCOMPARE(vna->dock("Traces")->objectName(), QString("TracesVector Network Analyzer"));
    QCOMPARE(generator->toolbar("Sweep")->objectName(), QString("SweepSignal Generator"));
}

void TestMode::onlyTheActiveModesEntriesAreInTheWindowMenus()
{
    openWindow();
    auto docksMenu = window->findChild<QMenu *>("menuDocks");
    auto toolbarsMenu = window->findChild<QMenu *>("menuToolbars");
    auto docks = docksMenu->actions();
    QCOMPARE(docks.size(), 3);
    QCOMPARE(docks[0]->text(), QString("Device Log"));
    QVERIFY(docks.contains(vna->dock("Traces")->toggleViewAction()));
    QVERIFY(docks.contains(vna->dock("Marker")->toggleViewAction()));
    auto toolbarEntries = toolbarsMenu->actions();
    QCOMPARE(toolbarEntries.size(), 3);
    QCOMPARE(toolbarEntries[0]->text(), QString("Reference"));
    QVERIFY(toolbarEntries.contains(vna->toolbar("Sweep")->toggleViewAction()));

    generator->activate();
    docks = docksMenu->actions();
    QCOMPARE(docks.size(), 3);
    QCOMPARE(docks[0]->text(), QString("Device Log"));
    QVERIFY(!docks.contains(vna->dock("Traces")->toggleViewAction()));
    QVERIFY(docks.contains(generator->dock("Traces")->toggleViewAction()));
    QCOMPARE(texts(toolbarsMenu->actions()).first(), QString("Reference"));
    QVERIFY(!toolbarsMenu->actions().contains(vna->toolbar("Sweep")->toggleViewAction()));
}

void TestMode::switchingStoresTheLayoutUnderTheModeKeys()
{
    openWindow();
    vna->dock("Traces")->toggleViewAction()->trigger();
    QVERIFY(!vna->dock("Traces")->isVisible());
    QTest::mouseClick(modeButtons()[1], Qt::LeftButton);

    QCOMPARE(vna->calls, QStringList{"deactivate"});
    QCOMPARE(Mode::getActiveMode(), generator.get());
    QSettings settings;
    QCOMPARE(settings.value("dock_Vector Network Analyzer_Traces").toBool(), true);
    QCOMPARE(settings.value("dock_Vector Network Analyzer_Marker").toBool(), false);
    QVERIFY(settings.contains("toolbar_Vector Network Analyzer_Sweep"));
    QCOMPARE(settings.value("toolbar_Vector Network Analyzer_Acquisition").toBool(), false);
    QVERIFY(!settings.value("windowState_Vector Network Analyzer").toByteArray().isEmpty());
    QVERIFY(!settings.contains("windowState_Signal Generator"));
    QVERIFY(!settings.contains("dock_Signal Generator_Traces"));
    QVERIFY(generator->dock("Traces")->isVisible());
    QVERIFY(!vna->dock("Marker")->isVisible());
    QVERIFY(!vna->menuAction->isVisible());
    QVERIFY(generator->menuAction->isVisible());
    QCOMPARE(window->getCentral()->currentWidget(), generator->page);
}

void TestMode::comingBackRestoresVisibilityAndDockLayout()
{
    openWindow();
    window->addDockWidget(Qt::RightDockWidgetArea, vna->dock("Traces"));
    vna->dock("Marker")->toggleViewAction()->trigger();
    vna->toolbar("Acquisition")->toggleViewAction()->trigger();

    generator->activate();
    // Whatever the other mode does with the layout is its own.
    window->addDockWidget(Qt::BottomDockWidgetArea, generator->dock("Traces"));
    generator->dock("Marker")->hide();
    vna->activate();

    QCOMPARE(window->dockWidgetArea(vna->dock("Traces")), Qt::RightDockWidgetArea);
    QCOMPARE(window->dockWidgetArea(vna->dock("Marker")), Qt::LeftDockWidgetArea);
    QVERIFY(vna->dock("Traces")->isVisible());
    QVERIFY(!vna->dock("Marker")->isVisible());
    QVERIFY(vna->toolbar("Sweep")->isVisible());
    QVERIFY(!vna->toolbar("Acquisition")->isVisible());
    QVERIFY(!generator->dock("Traces")->isVisible());

    generator->activate();
    QCOMPARE(window->dockWidgetArea(generator->dock("Traces")), Qt::BottomDockWidgetArea);
    QVERIFY(generator->dock("Traces")->isVisible());
    QVERIFY(!generator->dock("Marker")->isVisible());
}

void TestMode::storedFlagsApplyOnActivation()
{
    {
        QSettings settings;
        settings.setValue("dock_Vector Network Analyzer_Traces", true);
        settings.setValue("toolbar_Vector Network Analyzer_Sweep", true);
    }
    openWindow();
    QVERIFY(!vna->dock("Traces")->isVisible());
    QVERIFY(vna->dock("Marker")->isVisible());
    QVERIFY(!vna->toolbar("Sweep")->isVisible());
    QVERIFY(vna->toolbar("Acquisition")->isVisible());
}

void TestMode::theLayoutSurvivesANewWindow()
{
    openWindow();
    window->addDockWidget(Qt::RightDockWidgetArea, vna->dock("Traces"));
    window->addDockWidget(Qt::BottomDockWidgetArea, vna->dock("Marker"));
    vna->toolbar("Sweep")->hide();
    window->close();
    cleanup();

    openWindow();
    QCOMPARE(window->dockWidgetArea(vna->dock("Traces")), Qt::RightDockWidgetArea);
    QCOMPARE(window->dockWidgetArea(vna->dock("Marker")), Qt::BottomDockWidgetArea);
    QVERIFY(vna->dock("Traces")->isVisible());
    QVERIFY(!vna->toolbar("Sweep")->isVisible());
    QCOMPARE(window->dockWidgetArea(generator->dock("Traces")), Qt::LeftDockWidgetArea);
}

void TestMode::clickingTheActiveModesButtonDoesNothing()
{
    openWindow();
    QTest::mouseClick(modeButtons()[0], Qt::LeftButton);
    QVERIFY(vna->calls.isEmpty());
    QCOMPARE(Mode::getActiveMode(), vna.get());
    QVERIFY(modeButtons()[0]->isChecked());
    QVERIFY(!QSettings().contains("windowState_Vector Network Analyzer"));
}

void TestMode::withoutADeviceActivationSendsNothing()
{
    openWindow();
    generator->activate();
    vna->activate();
    QVERIFY(!window->getDevice());
    QCOMPARE(vna->calls, QStringList{"deactivate"});
    QCOMPARE(generator->calls, QStringList{"deactivate"});
}

void TestMode::withADeviceActivationInitializesIt()
{
    auto instrument = VirtualInstrument::attach("VNA-1001");
    openWindow();
    QVERIFY(window->getDevice());
    QCOMPARE(vna->calls, QStringList{"initializeDevice"});
    QTRY_COMPARE(instrument.received(Protocol::PacketType::Generator).size(), size_t(1));

    generator->activate();
    QCOMPARE(generator->calls, QStringList{"initializeDevice"});
    QTRY_COMPARE(instrument.received(Protocol::PacketType::Generator).size(), size_t(2));
    vna->activate();
    QCOMPARE(vna->calls, QStringList({"initializeDevice", "deactivate", "initializeDevice"}));
    QTRY_COMPARE(instrument.received(Protocol::PacketType::Generator).size(), size_t(3));
}

void TestMode::aDestroyedModeIsNoLongerActive()
{
    openWindow();
    generator->activate();
    generator.reset();
    QCOMPARE(Mode::getActiveMode(), nullptr);
    vna->activate();
    QCOMPARE(Mode::getActiveMode(), vna.get());
}

void TestMode::aLaterWindowGetsModeButtonsOfItsOwn()
{
    openWindow();
    cleanup();
    openWindow();
    const auto buttons = modeButtons();
    QCOMPARE(buttons.size(), 2);
    QVERIFY(buttons[0]->isChecked());
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QCOMPARE(Mode::getActiveMode(), generator.get());
    QVERIFY(!buttons[0]->isChecked());
}

VNA_TEST_MAIN(TestMode)
#include "tst_mode.moc"
