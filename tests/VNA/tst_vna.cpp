/*
 * Runs the network analyzer mode inside the real main window, against a simulated instrument or
 * with none, and checks what users see and what the instrument receives. Most tests go through
 * open(), which attaches the instrument, builds the window and discards the start-up traffic; they
 * then change the sweep through widgets or setters, wait for the send queue and compare the
 * records received with the editors and status labels. Tests of the filtering of points need no
 * instrument: they push points straight into the mode and watch traces and log. Device limits and
 * settings outlive a window, so init() and cleanup() reset them around each test, and window and
 * instrument have to go in that order.
 */
#include "../Traces/plottesting.h"
#include "CustomWidgets/siunitedit.h"
#include "Device/device.h"
#include "Traces/trace.h"
#include "Traces/tracemodel.h"
#include "VNA/vna.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "appwindow.h"
#include "debuglog.h"
#include "iconcontrast.h"
#include "messageboxwatcher.h"
#include "modetesting.h"
#include "testmain.h"
#include "touchstone.h"
#include "unit.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace VI = VirtualInstrument;
using Type = Protocol::PacketType;

// Allows whole limit records as test data, as setterRules_data() and others use them.
Q_DECLARE_METATYPE(Protocol::DeviceLimits)

namespace {

// A desktop icon theme of scalable action icons in the folder, by that name.
void writeIconTheme(const QString &folder, const QString &name)
{
    // The folder must exist, since QFile creates the file but no folders. A QVERIFY that fails in
    // a helper leaves just the helper: the test counts as failed, but its caller carries on.
    QFile index(folder + "/index.theme");
    QVERIFY(index.open(QIODevice::WriteOnly));
    // The directory named here must match the path under which the test puts the icons,
    // scalable/actions. Sizes from 8 to 512 make the one drawing serve for the 16 pixels compared
    // later.
    index.write(QString("[Icon Theme]\nName=%1\nDirectories=scalable/actions\n\n"
                        "[scalable/actions]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n")
                    .arg(name)
                    .toUtf8());
}

// An icon that none of the program's own resembles.
void writeSquareIcon(const QString &file)
{
    QFile icon(file);
    QVERIFY(icon.open(QIODevice::WriteOnly));
    icon.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
               "<rect x=\"2\" y=\"2\" width=\"12\" height=\"12\" fill=\"#c00000\"/></svg>");
}

// 64 bits wide, because 6 * GHz is 6000000000 and does not fit into 32 bits. The type is also that
// of the frequency columns, so expressions can be streamed into a row without a cast.
constexpr qulonglong MHz = 1000000;
constexpr qulonglong GHz = 1000000000;

// Limits of an instrument that differ from the built-in ones in every field.
Protocol::DeviceLimits narrowLimits()
{
    auto limits = VI::defaultLimits();
    // Frequencies and points become narrower than the built-in limits, but the upper bandwidth of
    // 50 kHz and the upper level of 0 dBm become wider than the built-in 10 kHz and -10 dBm. Rows
    // can thus show both that a limit tightens and that it loosens. Levels are in hundredths of a
    // dBm, so -3000 means -30 dBm.
    limits.minFreq = 10 * MHz;
    limits.maxFreq = 3 * GHz;
    limits.minIFBW = 100;
    limits.maxIFBW = 50000;
    limits.maxPoints = 1001;
    limits.cdbm_min = -3000;
    limits.cdbm_max = 0;
    return limits;
}

// Serves as the sign that an instrument's limits have come into force: open() and
// restoreBuiltInLimits() wait until it holds. A field missing from the comparison would let those
// waits end while that field still has its old value.
bool sameLimits(const Protocol::DeviceLimits &a, const Protocol::DeviceLimits &b)
{
    return a.minFreq == b.minFreq && a.maxFreq == b.maxFreq && a.minIFBW == b.minIFBW &&
           a.maxIFBW == b.maxIFBW && a.maxPoints == b.maxPoints && a.cdbm_min == b.cdbm_min &&
           a.cdbm_max == b.cdbm_max;
}

// Six digits, as the editors show a value: 1 MHz gives 1.00000MHz. statusText() uses four, as the
// labels do, and gives 1.000MHz.
QString editorText(double frequency)
{
    return Unit::ToString(frequency, "Hz", " kMG", 6);
}

// Points fed to the mode: frequency in hertz and point number.
using Points = QList<QPair<qulonglong, int>>;

// One pass of the sweep 100 MHz to 200 MHz in 11 points, each point `offset` Hz per step away.
Points pass(qulonglong offset = 0)
{
    Points points;
    for (int i = 0; i < 11; i++) {
        // With an offset of 1000, point 1 lies at 110.001 MHz and point 10 at 200.01 MHz. That is
        // at most 10 kHz from the true place, far less than half a step of 5 MHz, so such a pass
        // still looks like the sweep itself; point 0 is the same for every offset.
        points.append({100 * MHz + qulonglong(i) * (10 * MHz + offset), i});
    }
    return points;
}

// Both ends are included: sizes(1, 3) gives 1, 2, 3. It spells out the trace sizes of a pass that
// fills up point by point.
QList<unsigned> sizes(unsigned from, unsigned to)
{
    QList<unsigned> result;
    for (unsigned size = from; size <= to; size++) {
        result.append(size);
    }
    return result;
}

QString statusText(double frequency)
{
    return Unit::ToString(frequency, "Hz", " kMG", 4);
}

// Two samples from a set in memory, so a size of 2 later shows that the trace was neither cleared
// nor added to. The caller passes the bare pointer on to the model.
Trace *fileTrace()
{
    Touchstone touchstone(1);
    touchstone.AddDatapoint({1e9, {{0.5, 0.1}}});
    touchstone.AddDatapoint({2e9, {{0.4, -0.2}}});
    auto trace = new Trace("From file", Qt::white, Trace::LiveParameter::S11);
    trace->fillFromTouchstone(touchstone, 0, "dut.s1p");
    return trace;
}

}

// Qt Test calls initTestCase() once, and init() and cleanup() around every test function and every
// data row. A row therefore starts with empty settings, no window and the built-in limits,
// whatever the row before it did.
class TestVNA : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectingSendsTheCompleteSweep();
    void statusPanelShowsTheDefaultSweep();
    void zoomButtonsStandOutOnTheToolbar_data();
    void zoomButtonsStandOutOnTheToolbar();
    void zoomButtonsCarryTheDesktopThemesIcons_data();
    void zoomButtonsCarryTheDesktopThemesIcons();
    void aBodePlotChosenInATileShowsTheSpan();
    void setterRules_data();
    void setterRules();
    void everyChangeSendsOneCompleteRecord_data();
    void everyChangeSendsOneCompleteRecord();
    void clampedSpinBoxValueGoesOutTwice_data();
    void clampedSpinBoxValueGoesOutTwice();
    void typedSpinBoxValueGoesOutWhenCommitted_data();
    void typedSpinBoxValueGoesOutWhenCommitted();
    void liveTracesCarryTheInstrumentsValues();
    void statusPanelFollowsTheLastPointOfASweep();
    void pointsOfAnotherSweepAreDropped_data();
    void pointsOfAnotherSweepAreDropped();
    void droppedPointsAreCountedInTheDebugLog();
    void lostPointsAreCountedByKind_data();
    void lostPointsAreCountedByKind();
    void rapidZoomChangesLeaveOnlyTheSweepInForce_data();
    void rapidZoomChangesLeaveOnlyTheSweepInForce();
    void repeatedInitializationConnectsOnce();
    void contradictoryLimitsLeaveSweepsWithinTheBuiltInOnes_data();
    void contradictoryLimitsLeaveSweepsWithinTheBuiltInOnes();
    void excitationFollowsPausedTraces_data();
    void excitationFollowsPausedTraces();
    void lastSweepIsStoredOnDeactivation();
    void lastSweepIsRestoredOnlyWhenRemembered_data();
    void lastSweepIsRestoredOnlyWhenRemembered();

private:
    // Opens the main window, which creates the mode; with an instrument attached, it connects at
    // start-up and the instrument's limits are in force before this returns.
    bool open(std::optional<VI::InstrumentOptions> options = VI::InstrumentOptions{});
    // Null when the active mode is not the network analyzer or there is no active mode.
    VNA *vna() const;
    template <typename T> T *widget(const QString &name) const;
    QString label(const QString &name) const;
    Trace *trace(unsigned int index) const;
    TraceModel &traceModel() const;
    // Opens the window without an instrument, on the sweep that pass() runs through.
    bool openOnElevenPoints();
    void feed(const Points &points);
    // Waits until the send queue has delivered everything to the instrument.
    void waitForSends();
    std::vector<Protocol::SweepSettings> sweepsReceived() const;
    void restoreBuiltInLimits();

    // cleanup() resets the window before the instrument. Left to the destructor, members would go
    // in reverse order of declaration and the instrument would vanish under a connected window.
    std::unique_ptr<AppWindow> window;
    // Empty in tests that open the window without an instrument; sweepsReceived() must not be
    // called then.
    std::optional<VI::Instrument> instrument;
    // The icon theme is global to the process, so cleanup() needs the name from before the tests
    // to put it back.
    QString iconThemeAtStart;
};

void TestVNA::initTestCase()
{
    // QSettings without arguments finds its store by these two names. They must be set before the
    // first such object is used, so that the tests and the window read and write the same store.
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
    iconThemeAtStart = QIcon::themeName();
}

void TestVNA::init()
{
    // Closing the window stores the sweep, and some tests write settings of their own; either
    // would change the start-up state of the next test.
    QSettings().clear();
}

// The order matters: the window lets go of its connection first, then the instruments are
// detached, and only then can restoreBuiltInLimits() attach one of its own without meeting the old
// one. After a test that failed half way this still runs, so it must cope with a missing window or
// instrument.
void TestVNA::cleanup()
{
    window.reset();
    instrument.reset();
    VI::detachAll();
    restoreBuiltInLimits();
    QIcon::setThemeName(iconThemeAtStart);
}

// The limits belong to the process and outlive every connection: an instrument with the
// built-in ones puts them back for the next test.
void TestVNA::restoreBuiltInLimits()
{
    // A connection is needed just after tests that used other limits; in the rest this returns at
    // once.
    if (sameLimits(Device::Limits(), VI::defaultLimits())) {
        return;
    }
    VI::attach("RESTORE");
    {
        // The inner block ends the connection before detachAll() takes the instrument away. The
        // limits arrive with the running event loop, hence the waiting check.
        Device device("RESTORE");
        QTRY_VERIFY(sameLimits(Device::Limits(), VI::defaultLimits()));
    }
    VI::detachAll();
}

bool TestVNA::openOnElevenPoints()
{
    if (!open(std::nullopt)) {
        return false;
    }
    // Start goes first: 100 MHz lies below the default stop of 6 GHz, so the stop is not dragged
    // along. 11 points then make ten steps of 10 MHz, the grid that pass() follows.
    vna()->SetStartFreq(100e6);
    vna()->SetStopFreq(200e6);
    vna()->SetPoints(11);
    return true;
}

// Calls the mode directly, so each point is dealt with before the next and no event loop is
// involved. The measured values stay at zero; frequency and number are what the filtering tests
// turn on.
void TestVNA::feed(const Points &points)
{
    for (const auto &[frequency, index] : points) {
        Protocol::Datapoint d{};
        d.frequency = frequency;
        // Point numbers are 16 bits wide in the record.
        d.pointNum = uint16_t(index);
        vna()->NewDatapoint(d);
    }
}

bool TestVNA::open(std::optional<VI::InstrumentOptions> options)
{
    if (options) {
        // Attached before the window is built, because the window looks for an instrument while it
        // starts.
        instrument = VI::attach(*options);
    }
    window = std::make_unique<AppWindow>();
    window->show();
    // A plain return value instead of QVERIFY, which cannot be used in a function that returns
    // bool. Callers wrap the call in QVERIFY and so stop when opening failed.
    if (!vna()) {
        return false;
    }
    if (options) {
        // Limits different from those in force show up once the reply has been handled. When they
        // are the built-in ones the comparison can hold at once, so it is no proof of a reply in
        // that case.
        if (!window->getDevice() ||
            !QTest::qWaitFor([&] { return sameLimits(Device::Limits(), options->limits); })) {
            return false;
        }
        // The first sweep is still under way here. It has to be delivered before the record is
        // cleared, or it would be counted among the sweeps of the test.
        waitForSends();
        instrument->clearReceived();
    }
    return true;
}

VNA *TestVNA::vna() const
{
    return dynamic_cast<VNA *>(Mode::getActiveMode());
}

template <typename T> T *TestVNA::widget(const QString &name) const
{
    // Matches subclasses too, so a QAbstractSpinBox can be asked for by name whether it holds
    // points or a level.
    auto w = window->findChild<T *>(name);
    if (!w) {
        // Ends the whole test run, as callers use the result without checking it; the message
        // names the widget that is missing or of another type.
        qFatal("No widget %s", qPrintable(name));
    }
    return w;
}

QString TestVNA::label(const QString &name) const
{
    return widget<QLabel>(name)->text();
}

TraceModel &TestVNA::traceModel() const
{
    // Follows the pointer unchecked, so the analyzer must be the active mode; a true result of
    // open() guarantees that much.
    return *vna()->findChild<TraceModel *>();
}

Trace *TestVNA::trace(unsigned int index) const
{
    // In a fresh window the indexes mean 0 S11, 1 S12, 2 S21 and 3 S22. An index beyond the last
    // trace throws.
    return traceModel().trace(index);
}

void TestVNA::waitForSends()
{
    const Device *device = window->getDevice();
    // Without a device there is nothing to wait for and the check passes. While waiting, the event
    // loop runs, so points from the instrument may reach the traces as well.
    QVERIFY(!device || QTest::qWaitFor([device] { return !device->isSending(); }));
}

// Lists the sweeps in the order of arrival since the last clearReceived(), so back() is the one in
// force. Other kinds of packets are left out.
std::vector<Protocol::SweepSettings> TestVNA::sweepsReceived() const
{
    std::vector<Protocol::SweepSettings> sweeps;
    for (const auto &received : instrument->received(Type::SweepSettings)) {
        sweeps.push_back(received.packet.settings);
    }
    return sweeps;
}

void TestVNA::connectingSendsTheCompleteSweep()
{
    // Does by hand what open() does, because open() discards the very packets that are examined
    // here.
    instrument = VI::attach(VI::InstrumentOptions{});
    window = std::make_unique<AppWindow>();
    QVERIFY(window->getDevice());
    waitForSends();
    const auto packets = instrument->received();
    QVERIFY(packets.size() >= 2);
    // The limits are asked for before the first sweep is sent.
    QCOMPARE(packets[0].packet.type, Type::RequestDeviceLimits);
    QCOMPARE(packets[1].packet.type, Type::SweepSettings);
    const auto sweep = packets[1].packet.settings;
    QCOMPARE(sweep.f_start, uint64_t(1 * MHz));
    QCOMPARE(sweep.f_stop, uint64_t(6 * GHz));
    QCOMPARE(sweep.points, uint16_t(501));
    QCOMPARE(sweep.if_bandwidth, 1000u);
    QCOMPARE(sweep.cdbm_excitation, int16_t(-1000));
    // Both ports are excited, since the four default traces are all running and S11 and S21 need
    // port 1, S12 and S22 port 2.
    QCOMPARE(int(sweep.excitePort1), 1);
    QCOMPARE(int(sweep.excitePort2), 1);
    QCOMPARE(int(sweep.suppressPeaks), 1);
    // Exactly one sweep: putting the defaults into the widgets at start-up must not send further
    // ones.
    QCOMPARE(sweepsReceived().size(), size_t(1));
}

void TestVNA::statusPanelShowsTheDefaultSweep()
{
    QVERIFY(open(std::nullopt));
    QCOMPARE(label("lStart"), QString("1.000MHz"));
    QCOMPARE(label("lStop"), QString("6.000GHz"));
    // 6 GHz less the 1 MHz at which the sweep starts.
    QCOMPARE(label("lSpan"), QString("5.999GHz"));
    QCOMPARE(label("lPoints"), QString("501"));
    QCOMPARE(label("lBandwidth"), QString("1.0kHz"));
    // Passes completed over passes wanted. Without an instrument no pass is ever completed.
    QCOMPARE(label("lAverages"), QString("0/1"));
    QCOMPARE(label("lCalibration"), QString("Off"));
    QCOMPARE(widget<SIUnitEdit>("eStart")->placeholderText(), QString("1.00000MHz"));
    QCOMPARE(widget<SIUnitEdit>("eStop")->placeholderText(), QString("6.00000GHz"));
    QCOMPARE(widget<QDoubleSpinBox>("dbm")->value(), -10.0);
    QCOMPARE(widget<QSpinBox>("points")->value(), 501);
}

void TestVNA::zoomButtonsStandOutOnTheToolbar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    for (const char *name : {"bFull", "bZoomIn", "bZoomOut"}) {
        QTest::addRow("%s on the toolbar", name) << QString(name) << false;
        QTest::addRow("%s on a dark toolbar", name) << QString(name) << true;
    }
}

// The icons of the desktop theme that the program falls back to are light grey on light grey.
void TestVNA::zoomButtonsStandOutOnTheToolbar()
{
    QFETCH(QString, name);
    QFETCH(bool, dark);
    QVERIFY(open(std::nullopt));
    auto button = widget<QPushButton>(name);
    // The light case asks the button for its real background. The dark one is a fixed grey, since
    // the palette of the test run is not changed.
    const QColor background = dark ? QColor(35, 35, 35) : button->palette().color(QPalette::Button);
    const int contrasting = contrastingPixels(button->icon(), background);
    QVERIFY2(contrasting >= 24, qPrintable(QString::number(contrasting)));
}

void TestVNA::zoomButtonsCarryTheDesktopThemesIcons_data()
{
    QTest::addColumn<QString>("desktopTheme");
    QTest::addColumn<bool>("themeHasZoomIcons");
    QTest::addColumn<bool>("theThemesIcons");
    // An empty name means that the test sets up no theme and leaves the one it finds.
    QTest::newRow("fallback theme named by the program") << QString() << false << false;
    QTest::newRow("desktop theme with the icons") << "Bench" << true << true;
    QTest::newRow("desktop theme without them") << "Plain" << false << false;
}

// The program's own zoom icons stand in only where the desktop's theme cannot serve.
void TestVNA::zoomButtonsCarryTheDesktopThemesIcons()
{
    QFETCH(QString, desktopTheme);
    QFETCH(bool, themeHasZoomIcons);
    QFETCH(bool, theThemesIcons);
    QTemporaryDir themes;
    // The trailing slash is needed, as file names are appended directly. For the row without a
    // theme the path is built but not used.
    const QString actions = themes.filePath(desktopTheme + "/scalable/actions/");
    if (!desktopTheme.isEmpty()) {
        QVERIFY(QDir().mkpath(actions));
        writeIconTheme(themes.filePath(desktopTheme), desktopTheme);
        // Added to the existing search paths instead of replacing them. Theme, path and icon files
        // must all be in place before the window is opened, because the buttons get their icons
        // while it is built.
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << themes.path());
        QIcon::setThemeName(desktopTheme);
    }
    const QStringList names{"zoom-fit-best", "zoom-in", "zoom-out"};
    if (themeHasZoomIcons) {
        for (const auto &name : names) {
            writeSquareIcon(actions + name + ".svg");
        }
    }
    QVERIFY(open(std::nullopt));
    const QStringList buttons{"bFull", "bZoomIn", "bZoomOut"};
    // Buttons and icon names belong together by position: bFull with zoom-fit-best, bZoomIn with
    // zoom-in and bZoomOut with zoom-out.
    for (int i = 0; i < buttons.size(); ++i) {
        const auto expected = theThemesIcons ? QIcon(actions + names[i] + ".svg")
                                             : QIcon(":/icons/" + names[i] + ".svg");
        const auto shown = widget<QPushButton>(buttons[i])->icon();
        // Compares rendered pixels. The red square looks like none of the built-in icons, so a
        // match with it proves that the theme was used.
        QCOMPARE(shown.pixmap(16).toImage(), expected.pixmap(16).toImage());
    }
}

void TestVNA::aBodePlotChosenInATileShowsTheSpan()
{
    QVERIFY(open(std::nullopt));
    // The span is set before the plot exists, so the plot cannot have heard the announcement. It
    // has to fetch the current span when it is created instead of starting on a default axis.
    vna()->SetStartFreq(10e6);
    vna()->SetStopFreq(900e6);
    auto central = window->getCentral()->currentWidget();
    auto plot = PlotTesting::replaceByNewBodePlot(central->findChild<TraceBodePlot *>());
    QVERIFY(plot);
    QCOMPARE(PlotTesting::frequencyAxis(plot).lowerBound(), 10e6);
    QCOMPARE(PlotTesting::frequencyAxis(plot).upperBound(), 900e6);
}

// Each row gives the limits, the sweep before the action, the action with its argument, and the
// result. Level and bandwidth appear twice, as sent and as shown, because the two can differ.
void TestVNA::setterRules_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("argument");
    QTest::addColumn<Protocol::DeviceLimits>("limits");
    QTest::addColumn<qulonglong>("fromStart");
    QTest::addColumn<qulonglong>("fromStop");
    QTest::addColumn<qulonglong>("start");
    QTest::addColumn<qulonglong>("stop");
    QTest::addColumn<int>("cdbm");
    QTest::addColumn<int>("points");
    QTest::addColumn<uint>("bandwidth");
    QTest::addColumn<double>("bandwidthShown");
    QTest::addColumn<double>("levelShown");

    const auto builtIn = VI::defaultLimits();
    const auto narrow = narrowLimits();
    // The defaults describe the untouched level, points and bandwidth, so a row about frequencies
    // can stop after the stop frequency. Note the order at the end: the shown level comes before
    // the bandwidth, unlike in the columns.
    auto row = [](const char *name, const QString &action, double argument,
                  Protocol::DeviceLimits limits, qulonglong fromStart, qulonglong fromStop,
                  qulonglong start, qulonglong stop, int cdbm = -1000, int points = 501,
                  double levelShown = -10, uint bandwidth = 1000, double bandwidthShown = 1000) {
        QTest::newRow(name) << action << argument << limits << fromStart << fromStop << start
                            << stop << cdbm << points << bandwidth << bandwidthShown << levelShown;
    };

    // A start above the stop takes the stop along, and both end at 200 MHz. A stop below the start
    // does the same in the other direction.
    row("start above stop", "start", 200e6, builtIn, 1 * MHz, 100 * MHz, 200 * MHz, 200 * MHz);
    row("start below the minimum", "start", 500e3, builtIn, 10 * MHz, 100 * MHz, 1 * MHz,
        100 * MHz);
    row("negative start", "start", -5e6, builtIn, 10 * MHz, 100 * MHz, 1 * MHz, 100 * MHz);
    row("stop below start and the minimum", "stop", 500e3, builtIn, 10 * MHz, 100 * MHz, 1 * MHz,
        1 * MHz);
    row("stop below start", "stop", 50e6, builtIn, 100 * MHz, 200 * MHz, 50 * MHz, 50 * MHz);
    row("stop above the maximum", "stop", 7e9, builtIn, 1 * MHz, 100 * MHz, 1 * MHz, 6 * GHz);
    row("center", "center", 1e9, builtIn, 100 * MHz, 200 * MHz, 950 * MHz, 1050 * MHz);
    // Half the span, 50 MHz, would reach below 0 Hz from a center of 10 MHz. The start ends at the
    // minimum of 1 MHz and the stop at 20 MHz, twice the center, so the center then shown is 10.5
    // MHz and not the 10 MHz asked for.
    row("center below half the span", "center", 10e6, builtIn, 50 * MHz, 150 * MHz, 1 * MHz,
        20 * MHz);
    row("span", "span", 50e6, builtIn, 100 * MHz, 200 * MHz, 125 * MHz, 175 * MHz);
    // The center is 11 MHz. 50 MHz to either side gives a stop of 61 MHz, while the lower end
    // falls below zero and becomes the minimum; in unsigned arithmetic it would wrap to a huge
    // frequency instead.
    row("span beyond 0 Hz", "span", 100e6, builtIn, 1 * MHz, 21 * MHz, 1 * MHz, 61 * MHz);
    // From a center of 4.5 GHz the span would run from 2.5 to 6.5 GHz. Only the end that is out of
    // range is cut, so the lower one stays.
    row("span beyond the maximum", "span", 4e9, builtIn, 4 * GHz, 5 * GHz, 2500 * MHz, 6 * GHz);
    row("zoom in", "zoom in", 0, builtIn, 100 * MHz, 200 * MHz, 125 * MHz, 175 * MHz);
    // Whole hertz drop their fractions: the center lies 3 / 2 = 1 Hz above the start, and a
    // quarter of the old span on either side is 0. Start and stop meet in one frequency, which is
    // a valid sweep.
    row("zoom in on 3 Hz", "zoom in", 0, builtIn, 100 * MHz, 100 * MHz + 3, 100 * MHz + 1,
        100 * MHz + 1);
    row("zoom out", "zoom out", 0, builtIn, 100 * MHz, 200 * MHz, 50 * MHz, 250 * MHz);
    // The center of 51 MHz stays and the span doubles to 200 MHz, so the upper end is 151 MHz and
    // the lower one, at -49 MHz, becomes 1 MHz.
    row("zoom out beyond 0 Hz", "zoom out", 0, builtIn, 1 * MHz, 101 * MHz, 1 * MHz, 151 * MHz);
    row("full span", "full span", 0, builtIn, 100 * MHz, 200 * MHz, 1 * MHz, 6 * GHz);
    // The record carries hundredths of a dBm, so -20.25 goes out as -2025.
    row("level", "level", -20.25, builtIn, 1 * MHz, 6 * GHz, 1 * MHz, 6 * GHz, -2025, 501, -20.25);
    row("level below the minimum", "level", -42, builtIn, 1 * MHz, 6 * GHz, 1 * MHz, 6 * GHz, -4000,
        501, -40);
    row("level above the maximum", "level", -5, builtIn, 1 * MHz, 6 * GHz, 1 * MHz, 6 * GHz, -1000,
        501, -10);
    // 100 * -39.8 lies just above -3980 in double precision; truncation toward zero keeps -3979.
    row("level off the quarter dB grid", "level", -39.8, builtIn, 1 * MHz, 6 * GHz, 1 * MHz,
        6 * GHz, -3979, 501, -39.8);
    // Zero points would be no sweep at all, so the least is 1.
    row("no points", "points", 0, builtIn, 1 * MHz, 6 * GHz, 1 * MHz, 6 * GHz, -1000, 1);
    row("points above the maximum", "points", 5000, builtIn, 1 * MHz, 6 * GHz, 1 * MHz, 6 * GHz,
        -1000, 4501);
    // The record holds whole hertz and gets 100, while the editor keeps the fraction as entered.
    row("bandwidth with a fraction", "bandwidth", 100.7, builtIn, 1 * MHz, 6 * GHz, 1 * MHz,
        6 * GHz, -1000, 501, -10, 100, 100.7);
    row("bandwidth below the minimum", "bandwidth", 5, builtIn, 1 * MHz, 6 * GHz, 1 * MHz, 6 * GHz,
        -1000, 501, -10, 10, 10);
    row("bandwidth above the maximum", "bandwidth", 20000, builtIn, 1 * MHz, 6 * GHz, 1 * MHz,
        6 * GHz, -1000, 501, -10, 10000, 10000);

    row("instrument: full span", "full span", 0, narrow, 100 * MHz, 200 * MHz, 10 * MHz, 3 * GHz);
    row("instrument: stop above its maximum", "stop", 4e9, narrow, 100 * MHz, 200 * MHz, 100 * MHz,
        3 * GHz);
    row("instrument: start below its minimum", "start", 5e6, narrow, 100 * MHz, 200 * MHz, 10 * MHz,
        200 * MHz);
    // The center is 70 MHz and the doubled span 200 MHz; -30 MHz is lifted to the instrument's own
    // minimum of 10 MHz, not to the built-in 1 MHz.
    row("instrument: zoom out beyond its minimum", "zoom out", 0, narrow, 20 * MHz, 120 * MHz,
        10 * MHz, 170 * MHz);
    // The instrument allows up to 0 dBm, so -2 dBm goes out as asked, while the spin box reads
    // -10. Sent and shown level part here.
    row("instrument: level above -10 dBm", "level", -2, narrow, 100 * MHz, 200 * MHz, 100 * MHz,
        200 * MHz, -200, 501, -10);
    row("instrument: level below its minimum", "level", -35, narrow, 100 * MHz, 200 * MHz,
        100 * MHz, 200 * MHz, -3000, 501, -30);
    row("instrument: points above its maximum", "points", 2000, narrow, 100 * MHz, 200 * MHz,
        100 * MHz, 200 * MHz, -1000, 1001);
    // 20 kHz passes unchanged because this instrument's limit is 50 kHz; under the built-in limits
    // the same entry ends at 10 kHz.
    row("instrument: bandwidth above 10 kHz", "bandwidth", 20000, narrow, 100 * MHz, 200 * MHz,
        100 * MHz, 200 * MHz, -1000, 501, -10, 20000, 20000);
    row("instrument: bandwidth below its minimum", "bandwidth", 50, narrow, 100 * MHz, 200 * MHz,
        100 * MHz, 200 * MHz, -1000, 501, -10, 100, 100);
}

void TestVNA::setterRules()
{
    QFETCH(QString, action);
    QFETCH(double, argument);
    QFETCH(Protocol::DeviceLimits, limits);
    QFETCH(qulonglong, fromStart);
    QFETCH(qulonglong, fromStop);
    QFETCH(qulonglong, start);
    QFETCH(qulonglong, stop);
    QFETCH(int, cdbm);
    QFETCH(int, points);
    QFETCH(uint, bandwidth);
    QFETCH(double, bandwidthShown);
    QFETCH(double, levelShown);

    VI::InstrumentOptions options;
    options.limits = limits;
    QVERIFY(open(options));
    auto eStart = widget<SIUnitEdit>("eStart");
    auto eCenter = widget<SIUnitEdit>("eCenter");
    auto eStop = widget<SIUnitEdit>("eStop");
    auto eSpan = widget<SIUnitEdit>("eSpan");
    auto eBandwidth = widget<SIUnitEdit>("eBandwidth");
    // The start first goes down to the minimum, so that no stop can lie below it and be moved or
    // move it. The wanted start then lies at or below the stop and leaves it alone. In another
    // order one value could drag the other.
    eStart->setValue(0);
    eStop->setValue(fromStop);
    eStart->setValue(fromStart);
    // Makes sure the sweep before the action is exactly the one the row names, or the result would
    // prove nothing.
    QCOMPARE(eStart->value(), double(fromStart));
    QCOMPARE(eStop->value(), double(fromStop));

    if (action == "start") {
        eStart->setValue(argument);
    } else if (action == "stop") {
        eStop->setValue(argument);
    } else if (action == "center") {
        eCenter->setValue(argument);
    } else if (action == "span") {
        eSpan->setValue(argument);
    } else if (action == "zoom in") {
        widget<QPushButton>("bZoomIn")->click();
    } else if (action == "zoom out") {
        widget<QPushButton>("bZoomOut")->click();
    } else if (action == "full span") {
        widget<QPushButton>("bFull")->click();
    } else if (action == "level") {
        vna()->SetSourceLevel(argument);
    } else if (action == "points") {
        vna()->SetPoints(unsigned(argument));
    } else if (action == "bandwidth") {
        eBandwidth->setValue(argument);
    }

    // Worked out in whole hertz as half the difference above the start. For 1 MHz to 6 GHz that is
    // 3000.5 MHz.
    const double center = double(start + (stop - start) / 2);
    const double span = double(stop - start);
    QCOMPARE(eStart->value(), double(start));
    QCOMPARE(eStop->value(), double(stop));
    QCOMPARE(eCenter->value(), center);
    QCOMPARE(eSpan->value(), span);
    // Value and placeholder are checked separately: the first is the number in the editor, the
    // second the text that the user sees.
    QCOMPARE(eStart->placeholderText(), editorText(start));
    QCOMPARE(eStop->placeholderText(), editorText(stop));
    QCOMPARE(eCenter->placeholderText(), editorText(center));
    QCOMPARE(eSpan->placeholderText(), editorText(span));
    QCOMPARE(eBandwidth->value(), bandwidthShown);
    QCOMPARE(widget<QSpinBox>("points")->value(), points);
    QCOMPARE(widget<QDoubleSpinBox>("dbm")->value(), levelShown);

    QCOMPARE(label("lStart"), statusText(start));
    QCOMPARE(label("lStop"), statusText(stop));
    QCOMPARE(label("lCenter"), statusText(center));
    QCOMPARE(label("lSpan"), statusText(span));
    QCOMPARE(label("lPoints"), QString::number(points));
    // Uses the bandwidth as sent, without its fraction, and two digits: 1000 gives 1.0kHz.
    QCOMPARE(label("lBandwidth"), Unit::ToString(bandwidth, "Hz", " k", 2));

    waitForSends();
    const auto sweeps = sweepsReceived();
    QVERIFY(!sweeps.empty());
    // Earlier records stem from preparing the sweep; the last one must carry the outcome of the
    // action, in all its fields.
    const auto sent = sweeps.back();
    QCOMPARE(sent.f_start, uint64_t(start));
    QCOMPARE(sent.f_stop, uint64_t(stop));
    QCOMPARE(int(sent.cdbm_excitation), cdbm);
    QCOMPARE(int(sent.points), points);
    QCOMPARE(sent.if_bandwidth, bandwidth);
}

void TestVNA::everyChangeSendsOneCompleteRecord_data()
{
    QTest::addColumn<QString>("change");
    // The name of the row is also its data, which the test compares with its list of actions.
    for (auto change : {"start", "stop", "center", "span", "zoom in", "zoom out", "full span",
                        "level", "points", "bandwidth"}) {
        QTest::newRow(change) << change;
    }
}

void TestVNA::everyChangeSendsOneCompleteRecord()
{
    QFETCH(QString, change);

    VI::InstrumentOptions options;
    options.pacing = VI::Pacing::FullSpeedUsb;
    QVERIFY(open(options));
    // A shorter sweep, so that a pass ends soon and all traces are filled before the change under
    // test.
    vna()->SetStopFreq(1e9);
    vna()->SetPoints(101);
    QTRY_COMPARE(label("lAverages"), QString("1/1"));
    auto paused = trace(3);
    // Pausing S22 leaves the excitation as it is, because S12 still needs port 2. Both ports are
    // therefore expected in the record further down.
    traceModel().togglePause(3);
    QTRY_VERIFY(trace(0)->size() > 0);
    const auto pausedPoints = paused->size();
    QVERIFY(pausedPoints > 0);
    auto file = fileTrace();
    traceModel().addTrace(file);
    waitForSends();
    // Cleared after the queue has run empty; a sweep still waiting there would be counted with the
    // one under test.
    instrument->clearReceived();

    QSignalSpy span(&traceModel(), &TraceModel::SpanChanged);
    if (change == "start") {
        vna()->SetStartFreq(10e6);
    } else if (change == "stop") {
        vna()->SetStopFreq(900e6);
    } else if (change == "center") {
        vna()->SetCenterFreq(400e6);
    } else if (change == "span") {
        vna()->SetSpan(200e6);
    } else if (change == "zoom in") {
        vna()->SpanZoomIn();
    } else if (change == "zoom out") {
        vna()->SpanZoomOut();
    } else if (change == "full span") {
        vna()->SetFullSpan();
    } else if (change == "level") {
        // -20 dBm, like the 201 points below, lies within the limits. A value out of them would be
        // corrected in the box and go out twice, as clampedSpinBoxValueGoesOutTwice() shows.
        widget<QDoubleSpinBox>("dbm")->setValue(-20);
    } else if (change == "points") {
        widget<QSpinBox>("points")->setValue(201);
    } else if (change == "bandwidth") {
        vna()->SetIFBandwidth(5000);
    }

    // No events are processed between the change and these checks, so no new point can have
    // arrived and the traces must be found empty. The fourth trace is paused and keeps its points.
    for (unsigned int live = 0; live < 3; live++) {
        QCOMPARE(trace(live)->size(), 0u);
    }
    QCOMPARE(paused->size(), pausedPoints);
    QCOMPARE(file->size(), 2u);
    QCOMPARE(label("lAverages"), QString("0/1"));

    const double start = widget<SIUnitEdit>("eStart")->value();
    const double stop = widget<SIUnitEdit>("eStop")->value();
    // Every kind of change announces the span once, also one of level, points or bandwidth that
    // leaves the frequencies alone.
    QCOMPARE(span.count(), 1);
    QCOMPARE(span[0][0].toDouble(), start);
    QCOMPARE(span[0][1].toDouble(), stop);

    waitForSends();
    const auto sweeps = sweepsReceived();
    QCOMPARE(sweeps.size(), size_t(1));
    // Counts packets of all types: nothing may go out besides the one sweep.
    QCOMPARE(instrument->received().size(), size_t(1));
    const auto sent = sweeps[0];
    QCOMPARE(double(sent.f_start), start);
    QCOMPARE(double(sent.f_stop), stop);
    QCOMPARE(int(sent.points), widget<QSpinBox>("points")->value());
    QCOMPARE(double(sent.if_bandwidth), widget<SIUnitEdit>("eBandwidth")->value());
    QCOMPARE(sent.cdbm_excitation / 100.0, widget<QDoubleSpinBox>("dbm")->value());
    QCOMPARE(int(sent.excitePort1), 1);
    QCOMPARE(int(sent.excitePort2), 1);
    QCOMPARE(int(sent.suppressPeaks), 1);
}

void TestVNA::clampedSpinBoxValueGoesOutTwice_data()
{
    QTest::addColumn<Protocol::DeviceLimits>("limits");
    QTest::addColumn<QString>("spinBox");
    QTest::addColumn<double>("entered");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("times");

    // The box accepts -42, the mode corrects it to -40, and the corrected value put back into the
    // box counts as a change of its own. Both records carry -4000, so the instrument does not see
    // the bad value. Within the limits nothing is corrected and one record is enough.
    QTest::newRow("level below the minimum") << VI::defaultLimits() << "dbm" << -42.0 << -4000 << 2;
    QTest::newRow("level within the limits") << VI::defaultLimits() << "dbm" << -20.0 << -2000 << 1;
    QTest::newRow("points above the instrument's maximum")
        << narrowLimits() << "points" << 2000.0 << 1001 << 2;
    QTest::newRow("points within the limits") << narrowLimits() << "points" << 201.0 << 201 << 1;
}

void TestVNA::clampedSpinBoxValueGoesOutTwice()
{
    QFETCH(Protocol::DeviceLimits, limits);
    QFETCH(QString, spinBox);
    QFETCH(double, entered);
    QFETCH(int, sent);
    QFETCH(int, times);

    VI::InstrumentOptions options;
    options.limits = limits;
    QVERIFY(open(options));
    if (spinBox == "dbm") {
        widget<QDoubleSpinBox>("dbm")->setValue(entered);
        QCOMPARE(widget<QDoubleSpinBox>("dbm")->value(), sent / 100.0);
    } else {
        // The points column is shared with the level and holds doubles, hence the conversion.
        widget<QSpinBox>("points")->setValue(int(entered));
        QCOMPARE(widget<QSpinBox>("points")->value(), sent);
    }
    waitForSends();
    const auto sweeps = sweepsReceived();
    // The number of records is part of the expected behaviour here: one more or one less means
    // that box and setter answer each other differently.
    QCOMPARE(int(sweeps.size()), times);
    for (const auto &sweep : sweeps) {
        QCOMPARE(spinBox == "dbm" ? int(sweep.cdbm_excitation) : int(sweep.points), sent);
    }
}

void TestVNA::typedSpinBoxValueGoesOutWhenCommitted_data()
{
    QTest::addColumn<QString>("spinBox");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<double>("sent");

    QTest::newRow("points, Return") << "points"
                                    << "201"
                                    << "Return" << 201.0;
    QTest::newRow("points, focus leaves") << "points"
                                          << "201"
                                          << "focus" << 201.0;
    // The arrow commits the typed 201 and adds a step of 100 in one go, so one record with 301
    // goes out and none with 201.
    QTest::newRow("points, arrow after typing") << "points"
                                                << "201"
                                                << "Up" << 301.0;
    QTest::newRow("level, Return") << "dbm"
                                   << "-20.5"
                                   << "Return" << -20.5;
    QTest::newRow("level, focus leaves") << "dbm"
                                         << "-20.5"
                                         << "focus" << -20.5;
}

void TestVNA::typedSpinBoxValueGoesOutWhenCommitted()
{
    QFETCH(QString, spinBox);
    QFETCH(QString, typed);
    QFETCH(QString, commit);
    QFETCH(double, sent);

    QVERIFY(open());
    // Wide enough that no toolbar folds its widgets away.
    window->resize(1920, 1080);
    // Keyboard focus is given to widgets of the active window; without waiting for that,
    // hasFocus() below might not come true.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto box = widget<QAbstractSpinBox>(spinBox);
    QVERIFY(box->isVisible());
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Typing replaces the selected text instead of adding to the value already there.
    box->selectAll();
    QTest::keyClicks(box, typed);
    waitForSends();
    // No half-typed value may go out: for 201 that would be sweeps with 2 and 20 points.
    QCOMPARE(sweepsReceived().size(), size_t(0));

    if (commit == "Return") {
        QTest::keyClick(box, Qt::Key_Return);
    } else if (commit == "Up") {
        QTest::keyClick(box, Qt::Key_Up);
    } else {
        // Any other widget that takes the focus will do; what counts is that the box loses it.
        widget<SIUnitEdit>("eStart")->setFocus();
        QTRY_VERIFY(!box->hasFocus());
    }
    waitForSends();
    const auto sweeps = sweepsReceived();
    QCOMPARE(sweeps.size(), size_t(1));
    // A level is sent in hundredths of a dBm, points as they are.
    const double value =
        spinBox == "points" ? double(sweeps[0].points) : sweeps[0].cdbm_excitation / 100.0;
    QCOMPARE(value, sent);

    // Committing again without a change sends nothing more.
    QTest::keyClick(box, Qt::Key_Return);
    waitForSends();
    QCOMPARE(sweepsReceived().size(), size_t(1));
}

void TestVNA::liveTracesCarryTheInstrumentsValues()
{
    VI::InstrumentOptions options;
    options.pacing = VI::Pacing::FullSpeedUsb;
    QVERIFY(open(options));
    const uint64_t start = 500 * MHz;
    const uint64_t stop = 1500 * MHz;
    const uint16_t points = 201;
    // Each setter sends a sweep of its own, so the instrument briefly runs sweeps that nobody
    // wants. The last of the three completes the wanted one.
    vna()->SetStartFreq(start);
    vna()->SetStopFreq(stop);
    vna()->SetPoints(points);
    waitForSends();
    // The points of the intermediate sweeps still on their way are overwritten only by a sweep
    // with the same frequencies: start over once the instrument runs the final one.
    vna()->SetPoints(points);
    QTRY_COMPARE(label("lAverages"), QString("1/1"));
    // A finished pass alone is not enough: the first and the last trace are both checked for the
    // full number of points before samples are read by index.
    QTRY_VERIFY(trace(0)->size() == points && trace(3)->size() == points);

    // The expected values come from the simulation itself, evaluated at the same frequency, so no
    // table of numbers is needed.
    const auto model = instrument->model();
    const auto connection = instrument->connection();
    // The instrument sends single precision.
    auto carries = [](std::complex<double> value, VI::Complex raw) {
        // A float close to 1 is rounded by less than 1e-7, so this bound absorbs the rounding and
        // leaves room to spare.
        return std::abs(value - raw) < 1e-6;
    };
    for (uint16_t i = 0; i < points; i++) {
        // 201 points from 500 to 1500 MHz lie 5 MHz apart, so point 1 is at 505 MHz. Being whole
        // hertz, the frequencies can be compared exactly.
        const auto frequency = VI::Acquisition::pointFrequency(start, stop, points, i);
        const auto raw = model.raw(connection, double(frequency));
        const Trace::Data s11 = trace(0)->sample(i), s12 = trace(1)->sample(i),
                          s21 = trace(2)->sample(i), s22 = trace(3)->sample(i);
        for (auto sample : {s11, s12, s21, s22}) {
            QCOMPARE(sample.frequency, double(frequency));
        }
        QVERIFY2(carries(s11.S, raw.s11), qPrintable(QString("point %1").arg(i)));
        QVERIFY2(carries(s12.S, raw.s12), qPrintable(QString("point %1").arg(i)));
        QVERIFY2(carries(s21.S, raw.s21), qPrintable(QString("point %1").arg(i)));
        QVERIFY2(carries(s22.S, raw.s22), qPrintable(QString("point %1").arg(i)));
    }

    // Zoomed in by two, the points in range fall on the new frequencies; those out of range that
    // were still on their way must not stay in the traces.
    vna()->SpanZoomIn();
    QTRY_COMPARE(label("lAverages"), QString("1/1"));
    for (unsigned int index = 0; index < 4; index++) {
        QTRY_COMPARE(trace(index)->size(), unsigned(points));
        QCOMPARE(trace(index)->minFreq(), 750e6);
        QCOMPARE(trace(index)->maxFreq(), 1250e6);
    }
}

void TestVNA::statusPanelFollowsTheLastPointOfASweep()
{
    QVERIFY(open(std::nullopt));
    // Start stays at its default of 1 MHz, so three points lie at 1, 2 and 3 MHz.
    vna()->SetStopFreq(3e6);
    vna()->SetPoints(3);
    QCOMPARE(label("lAverages"), QString("0/1"));
    Protocol::Datapoint d{};
    for (uint16_t point = 0; point < 2; point++) {
        d.pointNum = point;
        d.frequency = (1 + point) * MHz;
        vna()->NewDatapoint(d);
        // The count must not move before the last point number, 2, has come in.
        QCOMPARE(label("lAverages"), QString("0/1"));
    }
    d.pointNum = 2;
    d.frequency = 3 * MHz;
    vna()->NewDatapoint(d);
    QCOMPARE(label("lAverages"), QString("1/1"));
    // Any change starts the sweep anew, also one that leaves frequencies and points as they are.
    vna()->SetIFBandwidth(500);
    QCOMPARE(label("lAverages"), QString("0/1"));
}

void TestVNA::pointsOfAnotherSweepAreDropped_data()
{
    QTest::addColumn<Points>("fed");
    QTest::addColumn<QList<bool>>("kept");
    // The points in the traces after each point fed.
    QTest::addColumn<QList<unsigned>>("sizes");

    // The sweep: 100 MHz to 200 MHz in 11 points, 10 MHz apart.
    QTest::newRow("the sweep from its first point")
        << Points{{100 * MHz, 0}, {110 * MHz, 1}, {120 * MHz, 2}} << QList<bool>{true, true, true}
        << QList<unsigned>{1, 2, 3};
    // After a change, points count from number 0 on. Points 1 and 10 lie exactly on the grid and
    // are still refused.
    QTest::newRow("points before the first one after a change")
        << Points{{110 * MHz, 1}, {200 * MHz, 10}, {100 * MHz, 0}}
        << QList<bool>{false, false, true} << QList<unsigned>{0, 0, 1};
    // Until a whole pass has shown the exact grid, being nearest to the right place is enough:
    // within 5 MHz, half a step, to either side.
    QTest::newRow("near their places")
        << Points{{100 * MHz + 1, 0}, {110 * MHz - 1, 1}, {120 * MHz + 3000, 2}}
        << QList<bool>{true, true, true} << QList<unsigned>{1, 2, 3};
    // Whatever came before a point of another sweep was of another sweep too.
    QTest::newRow("nearer the place of another point")
        << Points{{100 * MHz, 0}, {116 * MHz, 1}, {110 * MHz, 1}} << QList<bool>{true, false, false}
        << QList<unsigned>{1, 0, 0};
    QTest::newRow("the frequency of another point")
        << Points{{100 * MHz, 0}, {120 * MHz, 1}} << QList<bool>{true, false}
        << QList<unsigned>{1, 0};
    QTest::newRow("below the start")
        << Points{{90 * MHz, 0}} << QList<bool>{false} << QList<unsigned>{0};
    // Point 11 would fit the spacing of the grid but does not exist: eleven points are numbered 0
    // to 10.
    QTest::newRow("numbered beyond the points")
        << Points{{100 * MHz, 0}, {210 * MHz, 11}} << QList<bool>{true, false}
        << QList<unsigned>{1, 0};
    // Points 2 and 3 are missing before point 4, so the pass cannot become complete. The traces
    // are emptied and filling starts again at the next point 0.
    QTest::newRow("a gap in the numbering")
        << Points{{100 * MHz, 0}, {110 * MHz, 1}, {140 * MHz, 4}, {100 * MHz, 0}}
        << QList<bool>{true, true, false, true} << QList<unsigned>{1, 2, 0, 1};
    // A new point 0 before the end discards the pass begun, so the size falls from 2 to 1 instead
    // of growing.
    QTest::newRow("begun again under way")
        << Points{{100 * MHz, 0}, {110 * MHz, 1}, {100 * MHz, 0}, {110 * MHz, 1}}
        << QList<bool>{true, true, true, true} << QList<unsigned>{1, 2, 1, 2};

    // After a whole pass only its frequencies pass: the traces never hold more points.
    auto fed = pass() << Points{{130 * MHz + 2, 3}, {150 * MHz, 5}};
    auto kept = QVector<bool>(11, true).toList() << false << true;
    // Point 3 is refused for being 2 Hz off, although half a step was allowed during the first
    // pass. Point 5 is exact and is kept, but replaces its old value, so the size stays at 11.
    QTest::newRow("off the grid of the first pass") << fed << kept << (sizes(1, 11) << 11 << 11);
    // A later whole pass on another grid is the sweep in force: nothing of an earlier one can
    // follow it.
    fed = pass(1000) + pass();
    // Point 0 at 100 MHz lies on both grids and is kept. Points 1 to 9 miss the old grid by 1 to 9
    // kHz and are refused. Point 10 completes a gapless pass on the new grid, which takes over:
    // the traces are emptied and hold that one point.
    kept = QVector<bool>(11, true).toList() << true << QVector<bool>(9, false).toList() << true;
    QTest::newRow("a later pass on another grid")
        << fed << kept << (sizes(1, 11) << QVector<unsigned>(10, 11).toList() << 1);
}

void TestVNA::pointsOfAnotherSweepAreDropped()
{
    QFETCH(Points, fed);
    QFETCH(QList<bool>, kept);
    QFETCH(QList<unsigned>, sizes);

    QVERIFY(openOnElevenPoints());
    // The signal is sent for a point that was kept and not for one that was dropped, so its count
    // tells the two apart.
    QSignalSpy processed(vna(), &VNA::dataChanged);
    int expected = 0;
    for (int i = 0; i < fed.size(); i++) {
        Protocol::Datapoint d{};
        d.real_S11 = 0.5f;
        d.frequency = fed[i].first;
        d.pointNum = uint16_t(fed[i].second);
        vna()->NewDatapoint(d);
        expected += kept[i] ? 1 : 0;
        // Checked after every point, not at the end, so that a point wrongly kept cannot make up
        // for one wrongly dropped. The message names the position in the list.
        QVERIFY2(processed.count() == expected, qPrintable(QString("point %1").arg(i)));
        for (unsigned int index = 0; index < 4; index++) {
            // All four traces must agree, as one record fills them all.
            QVERIFY2(trace(index)->size() == sizes[i], qPrintable(QString("point %1").arg(i)));
        }
    }
}

void TestVNA::droppedPointsAreCountedInTheDebugLog()
{
    QVERIFY(openOnElevenPoints());
    // Taken before any points are fed, to be compared with the same lines at the end.
    const auto deviceLog = ModeTesting::deviceLogLines(*window);
    DebugLog log;
    const auto lines = [&log] { return log.startingWith("Vector Network Analyzer: "); };
    // Once the sweep in force is found, all that came before it is counted in one line.
    feed(Points{{150 * MHz, 5}, {160 * MHz, 6}, {100 * MHz, 0}, {120 * MHz, 1}});
    feed(pass());
    const QString text = "Vector Network Analyzer: dropped %1 points of an earlier sweep";
    // The line comes when the following whole pass has settled which sweep is in force, without
    // waiting for a change.
    const QStringList found{text.arg(4)};
    QCOMPARE(lines(), found);
    // What it drops later goes into a line of its own at the next change.
    feed(Points{{130 * MHz + 2, 3}, {150 * MHz - 7, 5}});
    vna()->SetPoints(21);
    const QStringList later = found + QStringList{text.arg(2)};
    QCOMPARE(lines(), later);
    // A sweep that lost nothing leaves no line.
    vna()->SetPoints(11);
    // A complete pass on a fresh sweep, then a change: the list must be the same as before, with
    // no line saying zero.
    feed(pass());
    vna()->SetPoints(21);
    QCOMPARE(lines(), later);
    // One point is named as one.
    vna()->SetPoints(11);
    feed(Points{{150 * MHz, 5}} + pass());
    const QStringList single =
        later + QStringList{"Vector Network Analyzer: dropped 1 point of an earlier sweep"};
    QCOMPARE(lines(), single);
    // The device log shows the instrument's own log alone.
    QCOMPARE(ModeTesting::deviceLogLines(*window), deviceLog);
}

void TestVNA::lostPointsAreCountedByKind_data()
{
    QTest::addColumn<Points>("fed");
    // What the debug log tells of the sweep by the next change, after the mode's name.
    QTest::addColumn<QStringList>("lines");
    // A pass of the sweep 100 MHz to 200 MHz in 11 points that lost the points numbered so.
    auto passWithout = [](QList<int> lost) {
        Points points;
        for (const auto &point : pass()) {
            if (!lost.contains(point.second)) {
                points.append(point);
            }
        }
        return points;
    };

    QTest::newRow("a whole sweep") << pass() << QStringList{};
    QTest::newRow("an earlier sweep's points before the first point")
        << Points{{150 * MHz, 5}, {160 * MHz, 6}} + pass()
        << QStringList{"dropped 2 points of an earlier sweep"};
    // Taken as the sweep's points until one away from its place shows they were not.
    QTest::newRow("a pass that ends away from the places")
        << Points{{100 * MHz, 0}, {110 * MHz, 1}, {126 * MHz, 2}} + pass()
        << QStringList{"dropped 3 points of an earlier sweep"};
    // Eleven points less the lost one leave ten that arrived and are thrown away with their pass.
    // The pass after it is whole and takes its place.
    QTest::newRow("a point lost in the first pass")
        << passWithout({4}) + pass() << QStringList{"discarded 10 points of a broken pass"};
    QTest::newRow("points lost in the first pass")
        << passWithout({3, 7}) + pass() << QStringList{"discarded 9 points of a broken pass"};
    // Nothing in this pass looks wrong by itself; that it was broken shows when point 0 comes in
    // place of point 10.
    QTest::newRow("the last point of the first pass lost")
        << passWithout({10}) + pass() << QStringList{"discarded 10 points of a broken pass"};
    QTest::newRow("an earlier sweep's point, then a point lost")
        << Points{{150 * MHz, 5}} + passWithout({4}) + pass()
        << QStringList{"dropped 1 point of an earlier sweep",
                       "discarded 10 points of a broken pass"};
    // Point 5 comes before any point 0 and counts as an earlier sweep's. The single point 0 does
    // start a pass, but the next point 0 cuts it short, so it counts as broken.
    QTest::newRow("one of each") << Points{{150 * MHz, 5}, {100 * MHz, 0}} + pass()
                                 << QStringList{"dropped 1 point of an earlier sweep",
                                                "discarded 1 point of a broken pass"};
    // Once the grid is known, the points that arrive take their places whatever went missing.
    QTest::newRow("a point lost once the grid is known")
        << pass() + passWithout({4}) << QStringList{};
    QTest::newRow("off the grid of the first pass")
        << pass() + Points{{130 * MHz + 2, 3}, {150 * MHz - 7, 5}}
        << QStringList{"dropped 2 points of an earlier sweep"};
    // The first pass was an earlier sweep's: ten of its points left the traces, and ten of the
    // sweep in force's did not get there.
    QTest::newRow("a later pass on another grid")
        << pass(1000) + pass()
        << QStringList{"dropped 10 points of an earlier sweep",
                       "dropped 10 points of the sweep in force before its grid was known"};
}

void TestVNA::lostPointsAreCountedByKind()
{
    QFETCH(Points, fed);
    QFETCH(QStringList, lines);

    QVERIFY(openOnElevenPoints());
    const auto deviceLog = ModeTesting::deviceLogLines(*window);
    DebugLog log;
    feed(fed);
    // A change of the sweep brings out whatever count is still pending, so the log is complete
    // when it is read.
    vna()->SetPoints(21);
    QStringList expected;
    for (const QString &line : lines) {
        expected << "Vector Network Analyzer: " + line;
    }
    // Compares whole lists, so order matters and an additional line fails the row just as a
    // missing one does.
    QCOMPARE(log.startingWith("Vector Network Analyzer: "), expected);
    QCOMPARE(ModeTesting::deviceLogLines(*window), deviceLog);
}

void TestVNA::rapidZoomChangesLeaveOnlyTheSweepInForce_data()
{
    // The rows come from the shared mode tests and have a column named step, the instrument's rule
    // for spacing its points.
    ModeTesting::addFrequencyStepRows();
}

void TestVNA::rapidZoomChangesLeaveOnlyTheSweepInForce()
{
    QFETCH(VI::FrequencyStep, step);
    VI::InstrumentOptions options;
    options.pacing = VI::Pacing::FullSpeedUsb;
    options.step = step;
    QVERIFY(open(options));
    const uint16_t points = 101;
    // Steps of a fraction of a hertz more than whole ones, which the instrument's rule rounds.
    vna()->SetStartFreq(100e6 + 7);
    vna()->SetStopFreq(1100e6 + 44);
    vna()->SetPoints(points);
    // A fixed seed gives the same sequence of waits in each run; the waits range from 0 to 11 ms.
    QRandomGenerator random(16);
    for (int change = 0; change < 20; change++) {
        // Changes land anywhere in the sweep the instrument is running, also at its wrap.
        QTest::qWait(random.bounded(12));
        // Zooming in and out takes turns, so the span keeps returning to about its first size
        // instead of shrinking to nothing in twenty changes.
        if (change % 2 == 0) {
            vna()->SpanZoomIn();
        } else {
            vna()->SpanZoomOut();
        }
        // Read back from the editors, because halving in whole hertz can round. They hold the
        // sweep that was really set.
        const auto start = uint64_t(widget<SIUnitEdit>("eStart")->value());
        const auto stop = uint64_t(widget<SIUnitEdit>("eStop")->value());
        QTRY_COMPARE(label("lAverages"), QString("1/1"));
        // Points still on their way would show as extra points or points off the new grid.
        QTest::qWait(5);
        for (unsigned int index = 0; index < 4; index++) {
            // A leftover point off the new grid would add a sample and raise the size above 101;
            // one that fell on the grid would do no harm here.
            QCOMPARE(trace(index)->size(), unsigned(points));
            for (uint16_t i = 0; i < points; i++) {
                QCOMPARE(trace(index)->sample(i).frequency,
                         double(VI::Acquisition::pointFrequency(start, stop, points, i, step)));
            }
        }
    }
}

void TestVNA::repeatedInitializationConnectsOnce()
{
    QVERIFY(open());
    // The window has already initialized the mode at start-up, so this makes three times in all.
    vna()->initializeDevice();
    vna()->initializeDevice();
    QSignalSpy processed(vna(), &VNA::dataChanged);
    int received = 0;
    // Stands as the context of the connection. It is destroyed before the counter, so the lambda
    // cannot touch a counter that is gone.
    QObject receiver;
    connect(window->getDevice(), &Device::DatapointReceived, &receiver,
            [&received] { received++; });
    // Each datapoint queues one event for the mode and one for this receiver; compare what both
    // saw over a stretch that starts after the points queued before the receiver was there.
    QTRY_VERIFY(received >= 5);
    const int processedBefore = processed.count();
    const int receivedBefore = received;
    QTRY_VERIFY(received >= receivedBefore + 20);
    // If each initialization had connected anew, twenty points would be processed sixty times, a
    // difference of 40. A difference of 1 is allowed because the two events of one point may fall
    // on either side of a reading.
    QVERIFY(qAbs((processed.count() - processedBefore) - (received - receivedBefore)) <= 1);
}

void TestVNA::contradictoryLimitsLeaveSweepsWithinTheBuiltInOnes_data()
{
    QTest::addColumn<Protocol::DeviceLimits>("reported");
    auto row = [](const char *name, auto change) {
        // Starts from valid limits and spoils one pair or value, so each row shows one
        // contradiction alone.
        Protocol::DeviceLimits l = VI::defaultLimits();
        change(l);
        QTest::newRow(name) << l;
    };
    row("level minimum above maximum", [](auto &l) {
        l.cdbm_min = -1500;
        l.cdbm_max = -2000;
    });
    row("frequency minimum above maximum", [](auto &l) {
        l.minFreq = 5 * GHz;
        l.maxFreq = 1 * MHz;
    });
    row("no points", [](auto &l) { l.maxPoints = 0; });
    row("IF bandwidths in the wrong order", [](auto &l) {
        l.minIFBW = 10000;
        l.maxIFBW = 10;
    });
}

// Each edit clamps against the limits in force; with a record that contradicts itself the level
// edit used to recurse through the spin box until the stack ran out.
void TestVNA::contradictoryLimitsLeaveSweepsWithinTheBuiltInOnes()
{
    QFETCH(Protocol::DeviceLimits, reported);
    VI::InstrumentOptions options;
    options.limits = reported;
    // Does not use open(), which would wait for the reported limits to come into force. They are
    // refused, so that wait would fail.
    instrument = VI::attach(options);
    // Has to be announced before the window connects. It also makes the warning a requirement: Qt
    // Test fails the test if the message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Ignoring contradictory device limits"));
    window = std::make_unique<AppWindow>();
    window->show();
    QVERIFY(window->getDevice());
    // Counted on the GUI thread: the receive thread may report the acknowledgement before a
    // spy would start waiting for it.
    int acks = 0;
    connect(window->getDevice(), &Device::AckReceived, window.get(), [&acks] { ++acks; });
    // The acknowledgement goes out after the limits have been asked for and serves as a marker in
    // the stream: editing starts when it has been counted.
    QTRY_VERIFY(!instrument->received(Type::RequestDeviceLimits).empty());
    Protocol::PacketInfo ack{};
    ack.type = Type::Ack;
    instrument->send(ack);
    QTRY_COMPARE(acks, 1);

    // -30 dBm and 50 Hz lie within the built-in limits but outside some of the contradictory ones,
    // so a record wrongly taken over would bend them. 6000 points exceed the built-in maximum and
    // must be cut.
    widget<QDoubleSpinBox>("dbm")->setValue(-30);
    vna()->SetPoints(6000);
    vna()->SetIFBandwidth(50);
    vna()->SetFullSpan();
    waitForSends();
    const Protocol::DeviceLimits builtIn = VI::defaultLimits();
    const auto sweeps = sweepsReceived();
    QVERIFY(!sweeps.empty());
    // Looks at every sweep and not just the last, so that no intermediate one may stray out of the
    // built-in limits either.
    for (const auto &sweep : sweeps) {
        QVERIFY(sweep.f_start >= builtIn.minFreq && sweep.f_start <= sweep.f_stop &&
                sweep.f_stop <= builtIn.maxFreq);
        QVERIFY(sweep.points >= 1 && sweep.points <= builtIn.maxPoints);
        QVERIFY(sweep.if_bandwidth >= builtIn.minIFBW && sweep.if_bandwidth <= builtIn.maxIFBW);
        QVERIFY(sweep.cdbm_excitation >= builtIn.cdbm_min &&
                sweep.cdbm_excitation <= builtIn.cdbm_max);
    }
    // By the last edit all of them are in one record: level and bandwidth as asked for, points cut
    // to the maximum, and the full built-in span.
    QCOMPARE(sweeps.back().cdbm_excitation, int16_t(-3000));
    QCOMPARE(sweeps.back().points, builtIn.maxPoints);
    QCOMPARE(sweeps.back().if_bandwidth, 50u);
    QCOMPARE(sweeps.back().f_start, builtIn.minFreq);
    QCOMPARE(sweeps.back().f_stop, builtIn.maxFreq);
}

void TestVNA::excitationFollowsPausedTraces_data()
{
    QTest::addColumn<bool>("alwaysBoth");
    QTest::addColumn<QList<int>>("paused");
    QTest::addColumn<bool>("port1");
    QTest::addColumn<bool>("port2");
    // The number of sweeps sent while pausing. One goes out when the need of a port changes, not
    // for each trace.
    QTest::addColumn<int>("sent");

    // Traces in the model: 0 S11, 1 S12, 2 S21, 3 S22.
    QTest::newRow("S11 paused, S21 still needs port 1")
        << false << QList<int>{0} << true << true << 0;
    // Pausing S11 changes nothing, as S21 still needs port 1. Pausing S21 after it switches the
    // port off and sends the one sweep.
    QTest::newRow("S11 and S21 paused") << false << QList<int>{0, 2} << false << true << 1;
    QTest::newRow("S12 and S22 paused") << false << QList<int>{1, 3} << true << false << 1;
    // In the order 0 to 3, S11 and S12 change nothing, S21 switches port 1 off and S22 port 2,
    // which gives two sweeps for four pauses.
    QTest::newRow("all paused") << false << QList<int>{0, 1, 2, 3} << false << false << 2;
    QTest::newRow("always both ports") << true << QList<int>{0, 1, 2, 3} << true << true << 0;
}

void TestVNA::excitationFollowsPausedTraces()
{
    QFETCH(bool, alwaysBoth);
    QFETCH(QList<int>, paused);
    QFETCH(bool, port1);
    QFETCH(bool, port2);
    QFETCH(int, sent);

    // Written before the window is opened, so that it holds from the start; init() clears it again
    // for the next row.
    QSettings().setValue("Acquisition.alwaysExciteBothPorts", alwaysBoth);
    QVERIFY(open());
    for (int index : paused) {
        traceModel().togglePause(index);
    }
    waitForSends();
    auto sweeps = sweepsReceived();
    QCOMPARE(int(sweeps.size()), sent);
    // The sweep in force at the instrument, which also exists where no new sweep was sent; the
    // list of received ones would be empty then.
    const auto excitation = instrument->sweepSettings();
    QCOMPARE(bool(excitation.excitePort1), port1);
    QCOMPARE(bool(excitation.excitePort2), port2);

    instrument->clearReceived();
    // Resumes in the same order, and the first trace of a port switches it on. With all four, S11
    // brings back port 1 and S12 port 2 while S21 and S22 add nothing: again two sweeps, the same
    // number as for pausing.
    for (int index : paused) {
        traceModel().togglePause(index);
    }
    waitForSends();
    QCOMPARE(int(sweepsReceived().size()), sent);
    QCOMPARE(int(instrument->sweepSettings().excitePort1), 1);
    QCOMPARE(int(instrument->sweepSettings().excitePort2), 1);
}

void TestVNA::lastSweepIsStoredOnDeactivation()
{
    QVERIFY(open(std::nullopt));
    vna()->SetStartFreq(100e6);
    vna()->SetStopFreq(200e6);
    vna()->SetPoints(201);
    vna()->SetIFBandwidth(5000.5);
    vna()->SetSourceLevel(-20.25);
    QSettings settings;
    // Changing the sweep stores nothing yet; the values are written when the window closes and the
    // mode ends.
    QVERIFY(!settings.contains("SweepStart"));

    window->close();
    // The QSettings object from before sees the new values at once, as objects for the same store
    // in one process share them.
    QCOMPARE(settings.value("SweepStart").toULongLong(), 100 * MHz);
    QCOMPARE(settings.value("SweepStop").toULongLong(), 200 * MHz);
    QCOMPARE(settings.value("SweepPoints").toInt(), 201);
    // The fraction of 5000.5 is cut on storing, while the level keeps its quarter of a dB.
    QCOMPARE(settings.value("SweepBandwidth").toUInt(), 5000u);
    QCOMPARE(settings.value("SweepLevel").toDouble(), -20.25);
}

void TestVNA::lastSweepIsRestoredOnlyWhenRemembered_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("stop");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("bandwidth");
    QTest::addColumn<double>("level");

    const QVariantMap sweep{{"SweepStart", 100 * MHz},
                            {"SweepStop", 200 * MHz},
                            {"SweepPoints", 201},
                            {"SweepBandwidth", 5000u},
                            {"SweepLevel", -20.25}};
    QTest::newRow("remembered") << true << sweep << 100e6 << 200e6 << 201 << 5000.0 << -20.25;
    // The stored sweep is there but the switch is off, so the defaults must win.
    QTest::newRow("default sweep") << false << sweep << 1e6 << 6e9 << 501 << 1000.0 << -10.0;
    // Remembering is on with an empty store, as after a first start; missing values must fall back
    // to the defaults and not to zero.
    QTest::newRow("nothing stored yet")
        << true << QVariantMap{} << 1e6 << 6e9 << 501 << 1000.0 << -10.0;
    // Each value breaks a limit and ends at the nearest valid one: 0 Hz at 1 MHz, 9 GHz at 6 GHz,
    // no points at 1, 1 Hz at 10 Hz and -60 dBm at -40 dBm.
    const QVariantMap outOfLimits{{"SweepStart", 0},
                                  {"SweepStop", 9 * GHz},
                                  {"SweepPoints", 0},
                                  {"SweepBandwidth", 1},
                                  {"SweepLevel", -60}};
    QTest::newRow("stored values are clamped")
        << true << outOfLimits << 1e6 << 6e9 << 1 << 10.0 << -40.0;
}

void TestVNA::lastSweepIsRestoredOnlyWhenRemembered()
{
    QFETCH(bool, remember);
    QFETCH(QVariantMap, stored);
    QFETCH(double, start);
    QFETCH(double, stop);
    QFETCH(int, points);
    QFETCH(double, bandwidth);
    QFETCH(double, level);

    QSettings settings;
    // The switch and the stored sweep have to be there before the window opens, because they are
    // read while it starts.
    settings.setValue("Startup.RememberSweepSettings", remember);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
    QVERIFY(open(std::nullopt));
    // Start and stop are restored together; neither may drag or clamp the other on the way.
    QCOMPARE(widget<SIUnitEdit>("eStart")->value(), start);
    QCOMPARE(widget<SIUnitEdit>("eStop")->value(), stop);
    QCOMPARE(widget<QSpinBox>("points")->value(), points);
    QCOMPARE(widget<SIUnitEdit>("eBandwidth")->value(), bandwidth);
    QCOMPARE(widget<QDoubleSpinBox>("dbm")->value(), level);
}

VNA_TEST_MAIN(TestVNA)
#include "tst_vna.moc"
