/*
 * Drives the main window against a virtual instrument and checks the signal generator page from
 * both ends: what its controls show and which packets the instrument has recorded. A typical test
 * opens the window in generator mode, acts on a widget as a user would, waits for the expected
 * packet types, then compares the fields of the packets. ModeTesting supplies the window and the
 * instrument; a test must have opened them before it reaches for a control, and cleanup() closes
 * them. Stored settings are cleared before each test, so the page starts at -10 dBm with no
 * frequency and no port.
 */
#include "CustomWidgets/siunitedit.h"
#include "Generator/signalgeneratorwidget.h"
#include "messageboxwatcher.h"
#include "modetesting.h"
#include "testmain.h"
#include "unit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QToolBar>

namespace VI = VirtualInstrument;
using Type = Protocol::PacketType;

// Lets a DeviceLimits travel through a test data column, which keeps its values as QVariant. The
// macro has to stand at global scope, before the type is first used with addColumn or QFETCH.
Q_DECLARE_METATYPE(Protocol::DeviceLimits)

namespace {

// QtTest wants a row's values to have exactly the type of their column, so the constants are
// qulonglong: 2400 * MHz then fits the "sent" column without a cast.
constexpr qulonglong MHz = 1000000;
constexpr qulonglong GHz = 1000000000;

// Both bounds lie inside the built-in 1 MHz to 6 GHz, so a value held to them shows that the page
// follows the connected instrument and not fixed numbers. The remaining limits keep their
// defaults.
Protocol::DeviceLimits narrowLimits()
{
    auto limits = VI::defaultLimits();
    limits.minFreq = 10 * MHz;
    limits.maxFreq = 3 * GHz;
    return limits;
}

}

class TestGenerator : public QObject, ModeTesting
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageHoldsTheFormsControls();
    void activationSendsTheStartingStateOnce();
    void frequencyIsHeldWithinTheLimits_data();
    void frequencyIsHeldWithinTheLimits();
    void levelControlsStayInStep_data();
    void levelControlsStayInStep();
    void aTypedLevelIsSentWhenCommitted();
    void atMostOnePortIsEnabled_data();
    void atMostOnePortIsEnabled();
    void leavingTheModeSendsNothing();
    void nothingIsSentOnceTheInstrumentIsGone_data();
    void nothingIsSentOnceTheInstrumentIsGone();

private:
    // Passes on the result of open(), which callers check with QVERIFY before they touch a
    // control. The tests then expect just the packets of their own actions, so the one sent on
    // activation must not be counted any more by then.
    bool openGenerator(Protocol::DeviceLimits limits = VI::defaultLimits());
    std::vector<Protocol::GeneratorSettings> generatorPackets() const;
    // The other modes' pages have widgets of the same names.
    template <typename T> T *control(const QString &name) const
    {
        // Searches below the generator page, because a search from the window could find another
        // mode's widget. qFatal ends the program, so callers use the result without a null check.
        auto page = window->findChild<SignalgeneratorWidget *>();
        auto w = page ? page->findChild<T *>(name) : nullptr;
        if (!w) {
            qFatal("No control %s", qPrintable(name));
        }
        return w;
    }
    SIUnitEdit *frequency() const { return control<SIUnitEdit>("frequency"); }
    QDoubleSpinBox *levelSpin() const { return control<QDoubleSpinBox>("levelSpin"); }
    QSlider *levelSlider() const { return control<QSlider>("levelSlider"); }
    QCheckBox *port(int number) const
    {
        return control<QCheckBox>(number == 1 ? "EnablePort1" : "EnablePort2");
    }
    void type(QWidget *field, const QString &text);
};

void TestGenerator::initTestCase()
{
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
}

void TestGenerator::init()
{
    // Relies on the names set in initTestCase(), by which a default QSettings finds its storage.
    // QtTest runs this before each data row too, so a level stored by one row can't become the
    // starting level of the next.
    QSettings().clear();
}

void TestGenerator::cleanup()
{
    // A failed QVERIFY or QCOMPARE returns from the test function at once, so closing at the end
    // of the tests would be skipped; this still runs.
    close();
}

bool TestGenerator::openGenerator(Protocol::DeviceLimits limits)
{
    VI::InstrumentOptions options;
    options.limits = limits;
    return open(options, "Signal Generator");
}

std::vector<Protocol::GeneratorSettings> TestGenerator::generatorPackets() const
{
    std::vector<Protocol::GeneratorSettings> packets;
    for (const auto &received : instrument->received(Type::Generator)) {
        packets.push_back(received.packet.generator);
    }
    return packets;
}

// As a user types into a field that has the focus, then presses Return.
void TestGenerator::type(QWidget *field, const QString &text)
{
    field->setFocus();
    if (auto spin = qobject_cast<QAbstractSpinBox *>(field)) {
        spin->selectAll();
    }
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

void TestGenerator::pageHoldsTheFormsControls()
{
    QVERIFY(open(std::nullopt, "Signal Generator"));
    auto page = window->findChild<SignalgeneratorWidget *>();
    QVERIFY(page);
    QCOMPARE(page->objectName(), QString("SignalgeneratorWidget"));
    QCOMPARE(control<QGroupBox>("groupBox")->title(), QString("Generator"));
    QCOMPARE(control<QGroupBox>("groupBox_2")->title(), QString("Level Control"));
    QCOMPARE(control<QGroupBox>("groupBox_3")->title(), QString("Enable"));
    QCOMPARE(frequency()->placeholderText(), QString());
    QCOMPARE(levelSpin()->value(), -10.0);
    QCOMPARE(levelSpin()->minimum(), -50.0);
    QCOMPARE(levelSpin()->maximum(), 0.0);
    QCOMPARE(levelSpin()->singleStep(), 0.25);
    QCOMPARE(levelSpin()->suffix(), QString("dbm"));
    // The slider counts hundredths of a dB: -1000 matches the spin box's -10, -5000 its -50, and a
    // page step of 500 is 5 dB.
    QCOMPARE(levelSlider()->value(), -1000);
    QCOMPARE(levelSlider()->minimum(), -5000);
    QCOMPARE(levelSlider()->maximum(), 0);
    QCOMPARE(levelSlider()->pageStep(), 500);
    QCOMPARE(port(1)->text(), QString("Port 1"));
    QVERIFY(!port(1)->isChecked() && !port(2)->isChecked());
    // The generator has no toolbars or docks of its own.
    for (auto toolbar : window->findChildren<QToolBar *>()) {
        // Other modes' toolbars may exist in the window as long as they are hidden.
        QVERIFY2(!toolbar->isVisible() || toolbar->windowTitle() == "Reference",
                 qPrintable(toolbar->windowTitle()));
    }
}

void TestGenerator::activationSendsTheStartingStateOnce()
{
    VI::InstrumentOptions options;
    // Opened without naming a mode, so that the click below is what activates the generator and
    // its packet can be counted.
    QVERIFY(open(options));
    QTest::mouseClick(modeButton("Signal Generator"), Qt::LeftButton);
    QVERIFY(receivedExactly({int(Type::Generator)}));
    const auto sent = instrument->generatorSettings();
    // No frequency entered yet and no port enabled: the generator is off.
    QCOMPARE(sent.frequency, uint64_t(0));
    QCOMPARE(int(sent.cdbm_level), -1000);
    QCOMPARE(int(sent.activePort), 0);
}

void TestGenerator::frequencyIsHeldWithinTheLimits_data()
{
    QTest::addColumn<Protocol::DeviceLimits>("limits");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("shown");
    QTest::addColumn<qulonglong>("sent");

    const auto builtIn = VI::defaultLimits();
    QTest::newRow("within") << builtIn << "2400000000" << 2.4e9 << 2400 * MHz;
    QTest::newRow("above the maximum") << builtIn << "10000000000" << 6e9 << 6 * GHz;
    QTest::newRow("below the minimum") << builtIn << "500000" << 1e6 << 1 * MHz;
    QTest::newRow("negative") << builtIn << "-5000000" << 1e6 << 1 * MHz;
    // The field keeps the fraction while the packet carries whole hertz, cut and not rounded:
    // 1500000.7 goes out as 1500000.
    QTest::newRow("fraction of a hertz") << builtIn << "1500000.7" << 1500000.7 << 1500000ull;
    // 4 GHz would pass the built-in maximum of 6 GHz, so ending at 3 GHz can only come from the
    // instrument's own limit. The same holds for 5 MHz in the next row.
    QTest::newRow("instrument: above its maximum")
        << narrowLimits() << "4000000000" << 3e9 << 3 * GHz;
    QTest::newRow("instrument: below its minimum")
        << narrowLimits() << "5000000" << 10e6 << 10 * MHz;
}

void TestGenerator::frequencyIsHeldWithinTheLimits()
{
    QFETCH(Protocol::DeviceLimits, limits);
    QFETCH(QString, typed);
    QFETCH(double, shown);
    QFETCH(qulonglong, sent);

    QVERIFY(openGenerator(limits));
    type(frequency(), typed);
    QCOMPARE(frequency()->value(), shown);
    QCOMPARE(frequency()->placeholderText(), Unit::ToString(shown, "Hz", " kMG", 4));
    QVERIFY(receivedExactly({int(Type::Generator)}));
    const auto packets = generatorPackets();
    QCOMPARE(packets.size(), size_t(1));
    // The cast is needed because QCOMPARE wants equal types, and uint64_t and qulonglong differ on
    // some platforms.
    QCOMPARE(packets[0].frequency, uint64_t(sent));
    QCOMPARE(int(packets[0].cdbm_level), -1000);
    QCOMPARE(int(packets[0].activePort), 0);
}

void TestGenerator::levelControlsStayInStep_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("spin");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("cdbm");

    // "value" is in dB for the spin box and in hundredths for the slider; the two key rows don't
    // read it. They start from -10 dB: one arrow step of 0.25 gives -9.75, one page of 500 takes
    // the slider from -1000 to -1500.
    QTest::newRow("spin box") << "spin" << -20.25 << -20.25 << -2025 << -2025;
    // 100 * -39.8 lies just above -3980 in double precision; truncation toward zero keeps -3979.
    QTest::newRow("spin box off the quarter dB grid") << "spin" << -39.8 << -39.8 << -3979 << -3979;
    QTest::newRow("slider at its minimum") << "slider" << -5000.0 << -50.0 << -5000 << -5000;
    QTest::newRow("slider between steps") << "slider" << -1234.0 << -12.34 << -1234 << -1234;
    QTest::newRow("spin box arrow up") << "arrow up" << 0.0 << -9.75 << -975 << -975;
    QTest::newRow("slider page down") << "page down" << 0.0 << -15.0 << -1500 << -1500;
}

void TestGenerator::levelControlsStayInStep()
{
    QFETCH(QString, control);
    QFETCH(double, value);
    QFETCH(double, spin);
    QFETCH(int, slider);
    QFETCH(int, cdbm);

    QVERIFY(openGenerator());
    if (control == "spin") {
        levelSpin()->setValue(value);
    } else if (control == "slider") {
        levelSlider()->setValue(int(value));
    } else if (control == "arrow up") {
        levelSpin()->setFocus();
        QTest::keyClick(levelSpin(), Qt::Key_Up);
    } else if (control == "page down") {
        levelSlider()->setFocus();
        QTest::keyClick(levelSlider(), Qt::Key_PageDown);
    }
    // Also shows that the follower doesn't write back: for -39.8 the slider lands on -3979, which
    // would turn the spin box to -39.79.
    QCOMPARE(levelSpin()->value(), spin);
    QCOMPARE(levelSlider()->value(), slider);
    // One change moves two controls but may send one packet; a second one from the control that
    // follows would fail here.
    QVERIFY(receivedExactly({int(Type::Generator)}));
    const auto packets = generatorPackets();
    QCOMPARE(packets.size(), size_t(1));
    QCOMPARE(int(packets[0].cdbm_level), cdbm);
}

void TestGenerator::aTypedLevelIsSentWhenCommitted()
{
    QVERIFY(openGenerator());
    levelSpin()->setFocus();
    levelSpin()->selectAll();
    QTest::keyClicks(levelSpin(), "-25.5");
    // Gives a packet sent too early the time to arrive; without the wait the check for none could
    // pass before it came.
    waitForSends();
    QVERIFY(generatorPackets().empty());
    QCOMPARE(levelSlider()->value(), -1000);

    QTest::keyClick(levelSpin(), Qt::Key_Return);
    QVERIFY(receivedExactly({int(Type::Generator)}));
    const auto packets = generatorPackets();
    QCOMPARE(packets.size(), size_t(1));
    QCOMPARE(int(packets[0].cdbm_level), -2550);
    QCOMPARE(levelSlider()->value(), -2550);
}

void TestGenerator::atMostOnePortIsEnabled_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<bool>("port1");
    QTest::addColumn<bool>("port2");
    QTest::addColumn<QList<int>>("sent");

    QTest::newRow("port 1") << QList<int>{1} << true << false << QList<int>{1};
    QTest::newRow("port 2 after port 1") << QList<int>{1, 2} << false << true << QList<int>{1, 2};
    QTest::newRow("port 1 after port 2") << QList<int>{2, 1} << true << false << QList<int>{2, 1};
    // Traced: the first click enables port 1, the second moves to port 2 and clears port 1, the
    // third clears port 2, so the active ports sent are 1, 2, 0. Clearing the other box adds no
    // packet of its own.
    QTest::newRow("port 2 on and off")
        << QList<int>{1, 2, 2} << false << false << QList<int>{1, 2, 0};
    QTest::newRow("port 1 on and off") << QList<int>{1, 1} << false << false << QList<int>{1, 0};
}

void TestGenerator::atMostOnePortIsEnabled()
{
    QFETCH(QList<int>, clicks);
    QFETCH(bool, port1);
    QFETCH(bool, port2);
    QFETCH(QList<int>, sent);

    QVERIFY(openGenerator());
    for (int number : clicks) {
        // Clicks near the left edge, on the box itself. The default is the widget's centre, which
        // in a wide check box can lie beyond the label, where a click does not toggle it.
        QTest::mouseClick(port(number), Qt::LeftButton, {}, QPoint(4, port(number)->height() / 2));
    }
    QCOMPARE(port(1)->isChecked(), port1);
    QCOMPARE(port(2)->isChecked(), port2);
    QVERIFY(receivedExactly(QVector<int>(sent.size(), int(Type::Generator)).toList()));
    QList<int> ports;
    for (const auto &packet : generatorPackets()) {
        ports << packet.activePort;
    }
    QCOMPARE(ports, sent);
}

void TestGenerator::leavingTheModeSendsNothing()
{
    QVERIFY(openGenerator());
    QTest::mouseClick(modeButton("Vector Network Analyzer"), Qt::LeftButton);
    // The network analyzer's settings are the sole packet: leaving the generator doesn't send a
    // last one to switch it off.
    QVERIFY(receivedExactly({int(Type::SweepSettings)}));
}

void TestGenerator::nothingIsSentOnceTheInstrumentIsGone_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("disconnected") << false;
    QTest::newRow("unplugged") << true;
}

void TestGenerator::nothingIsSentOnceTheInstrumentIsGone()
{
    QFETCH(bool, unplugged);

    QVERIFY(openGenerator());
    MessageBoxWatcher watcher;
    // Armed before the instrument goes, so that the message box raised by unplugging is caught.
    watcher.arm();
    if (unplugged) {
        VI::detach(instrument->serial());
        // The loss is noticed while events are processed, hence the retry instead of a plain
        // check.
        QTRY_VERIFY(!window->getDevice());
        QCOMPARE(watcher.count(), 1);
        QCOMPARE(watcher.records()[0].title, QString("Disconnected"));
    } else {
        window->DisconnectDevice();
    }
    // Cleared once the device is gone, so whatever is recorded from here on was sent after that.
    instrument->clearReceived();

    type(frequency(), "2000000000");
    levelSpin()->setValue(-20);
    levelSlider()->setValue(-3000);
    QTest::mouseClick(port(1), Qt::LeftButton, {}, QPoint(4, port(1)->height() / 2));
    // The controls still follow one another without an instrument: the slider's -3000 replaces the
    // -20 set just before.
    QCOMPARE(levelSpin()->value(), -30.0);
    QVERIFY(port(1)->isChecked());
    QTest::qWait(100);
    QVERIFY(instrument->received().empty());
}

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
VNA_TEST_MAIN(TestGenerator)
#include "tst_generator.moc"
