/*
 * Builds a fresh application window for each test and checks where its Traces and Marker docks sit
 * and that their panels work on the active mode's own trace model. init() starts from cleared
 * settings and waits until the window is exposed; cleanup() destroys the window before it detaches
 * the virtual instruments. Docks are found by title and inner widgets by object name, so renaming
 * either breaks the tests.
 */
#include "Traces/markerwidget.h"
#include "Traces/tracemarkermodel.h"
#include "Traces/tracemodel.h"
#include "Traces/tracewidget.h"
#include "VNA/vna.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "appwindow.h"
#include "testmain.h"

#include <QDockWidget>
#include <QPushButton>
#include <QSettings>
#include <QTableView>

#include <memory>

class TestVNADocks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tracesDockSitsBelowTheStatus();
    void markerDockSitsAtTheBottom();
    void tracePanelShowsTheModesTraces();
    void markerPanelPlacesMarkersOnTheModesTraces();

private:
    QDockWidget *dock(const QString &title) const;
    TraceModel &traceModel() const;

    std::unique_ptr<AppWindow> window;
};

void TestVNADocks::initTestCase()
{
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
}

void TestVNADocks::init()
{
    // Settings saved by an earlier run could change the layout or the traces. QSettings() finds
    // its store through the names set in initTestCase(), so those must be set first.
    QSettings().clear();
    window = std::make_unique<AppWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestVNADocks::cleanup()
{
    window.reset();
    VirtualInstrument::detachAll();
}

// The title must match exactly; without a match the result is null.
QDockWidget *TestVNADocks::dock(const QString &title) const
{
    for (auto d : window->findChildren<QDockWidget *>()) {
        if (d->windowTitle() == title) {
            return d;
        }
    }
    return nullptr;
}

TraceModel &TestVNADocks::traceModel() const
{
    // Needs a VNA as the active mode, with a TraceModel among its children.
    return *dynamic_cast<VNA *>(Mode::getActiveMode())->findChild<TraceModel *>();
}

void TestVNADocks::tracesDockSitsBelowTheStatus()
{
    auto traces = dock("Traces");
    auto status = dock("Status");
    QVERIFY(traces && status);
    QCOMPARE(window->dockWidgetArea(traces), Qt::LeftDockWidgetArea);
    QVERIFY(traces->isVisible());
    QVERIFY(qobject_cast<TraceWidget *>(traces->widget()));
    // The layout may settle after the window is exposed, so the positions are polled.
    QTRY_VERIFY(traces->geometry().top() >= status->geometry().bottom());
}

void TestVNADocks::markerDockSitsAtTheBottom()
{
    auto marker = dock("Marker");
    QVERIFY(marker);
    QCOMPARE(window->dockWidgetArea(marker), Qt::BottomDockWidgetArea);
    QVERIFY(marker->isVisible());
    QVERIFY(qobject_cast<MarkerWidget *>(marker->widget()));
}

void TestVNADocks::tracePanelShowsTheModesTraces()
{
    auto panel = dock("Traces")->widget();
    auto view = panel->findChild<QTableView *>("view");
    // Comparing addresses shows that the table uses the mode's model itself, not a copy.
    QCOMPARE(view->model(), &traceModel());
    // With indices 0 to 3 taken, the trace added below gets index 4.
    QCOMPARE(view->model()->rowCount(), 4);
    panel->findChild<QPushButton *>("add")->click();
    auto added = traceModel().trace(4);
    QCOMPARE(added->name(), QString("Trace #1"));
    // The network analyzer's panel adds S-parameter traces.
    QCOMPARE(added->liveParameter(), Trace::LiveParameter::S11);
}

void TestVNADocks::markerPanelPlacesMarkersOnTheModesTraces()
{
    auto panel = dock("Marker")->widget();
    auto add = panel->findChild<QPushButton *>("bAdd");
    QVERIFY(add->isEnabled());
    add->click();
    auto markers =
        qobject_cast<TraceMarkerModel *>(panel->findChild<QTableView *>("tableView")->model());
    QVERIFY(markers);
    QCOMPARE(markers->rowCount(), 1);
    QCOMPARE(markers->marker(0)->trace(), traceModel().trace(0));
    QCOMPARE(&markers->getModel(), &traceModel());
}

VNA_TEST_MAIN(TestVNADocks)
#include "tst_vnadocks.moc"
