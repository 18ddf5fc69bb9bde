/*
 * Runs a Device against simulated USB instruments and checks enumeration, opening, packet
 * delivery, the transmit queue and behaviour on faults. A typical test attaches an instrument
 * under a serial, opens a Device on it, connects a Receiver that records what is delivered, then
 * polls with QTRY macros, which run the GUI event loop that deliveries depend on. Instruments live
 * in a process-wide registry that cleanup() empties after each test function or data row. The
 * limits are also process-wide: Device::Limits() keeps its value after a Device is gone, so the
 * order of the tests matters. Log messages are announced with QTest::ignoreMessage before the step
 * that causes them, and a test fails if an announced one never comes.
 */
#include "Device/device.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "devicereceiver.h"
#include "messageboxwatcher.h"
#include "rawconnection.h"
#include "testmain.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace VI = VirtualInstrument;
using Receiver = DeviceReceiver;
using Type = Protocol::PacketType;

// Lets these structs travel through QVariant, which addColumn and QFETCH use for the data-driven
// tests.
Q_DECLARE_METATYPE(VirtualInstrument::InstrumentOptions)
Q_DECLARE_METATYPE(Protocol::DeviceLimits)

namespace {

// Value-initialised first, so that fields not set here are zero. The point count doubles as a
// marker in several tests: it tells one sweep from another in what the instrument received, and it
// is the modulus at which point numbers wrap.
Protocol::SweepSettings sweep(uint16_t points, uint32_t bandwidth = 10000)
{
    Protocol::SweepSettings s{};
    s.f_start = 1000000;
    s.f_stop = 6000000000;
    s.points = points;
    s.if_bandwidth = bandwidth;
    s.cdbm_excitation = -1000;
    s.excitePort1 = 1;
    s.excitePort2 = 1;
    return s;
}

// The payload is zeroed, which is enough for Ack, Nack and requests; for other types the caller
// fills the member that belongs to the type.
Protocol::PacketInfo packetOf(Type type)
{
    Protocol::PacketInfo packet{};
    packet.type = type;
    return packet;
}

// Compares field by field. A field added to DeviceLimits has to be added here as well, otherwise a
// difference in it goes unnoticed by the contradictory-limits test.
bool sameLimits(const Protocol::DeviceLimits &a, const Protocol::DeviceLimits &b)
{
    return a.minFreq == b.minFreq && a.maxFreq == b.maxFreq && a.minIFBW == b.minIFBW &&
           a.maxIFBW == b.maxIFBW && a.maxPoints == b.maxPoints && a.cdbm_min == b.cdbm_min &&
           a.cdbm_max == b.cdbm_max && a.minRBW == b.minRBW && a.maxRBW == b.maxRBW;
}

// Connects to an instrument that reports these limits and returns once its report is handled:
// the acknowledgement sent behind it has arrived.
void connectReporting(const Protocol::DeviceLimits &reported)
{
    VI::InstrumentOptions options;
    options.serial = "REPORTS";
    options.limits = reported;
    VI::Instrument instrument = VI::attach(options);
    {
        // The inner scope destroys the Device before the instrument is detached, so the detach is
        // not seen as a lost connection.
        Receiver r;
        Device device("REPORTS");
        r.listen(device);
        // The acknowledgement may only be sent once the request has reached the instrument; sent
        // earlier, it could overtake the limits report and prove nothing about it.
        QTRY_VERIFY(!instrument.received(Type::RequestDeviceLimits).empty());
        instrument.send(packetOf(Type::Ack));
        QTRY_COMPARE(r.acks, 1);
    }
    // Frees the serial, since the next call attaches another instrument under the same one. If a
    // check above fails, the macro returns from this helper only, and cleanup() removes the
    // instrument.
    VI::detach("REPORTS");
}

// An instrument that streams as fast as a full-speed link carries its frames.
VI::Instrument attachFullSpeed(const std::string &serial)
{
    VI::InstrumentOptions options;
    options.serial = serial;
    options.pacing = VI::Pacing::FullSpeedUsb;
    return VI::attach(options);
}

// The first digit must be 1 to 9, so a message claiming that 0 bytes were dropped does not match.
const QRegularExpression droppedBytes("^Dropped [1-9][0-9]* of the oldest received bytes$");

// Collects the warnings logged from any thread while it lives; one at a time.
class WarningLog
{
public:
    // The handler waits for the lock, so it never finds the previous one unset.
    WarningLog()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The handler that was installed before is kept for two uses: handle() forwards to it, and
        // the destructor puts it back.
        previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog()
    {
        std::lock_guard<std::mutex> lock(mutex);
        qInstallMessageHandler(previous);
        // The list is static and outlives the object, so it is emptied here for the next
        // WarningLog to start from nothing.
        warnings.clear();
    }

    QStringList startingWith(const QString &prefix) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Escaping makes the prefix literal text, and the anchor keeps messages that merely
        // contain it further on out of the result.
        return warnings.filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Runs on whichever thread logs, so the list is only touched under the lock.
        std::lock_guard<std::mutex> lock(mutex);
        if (type == QtWarningMsg) {
            warnings << message;
        }
        // Messages of every type are passed on, so the test framework still sees and prints them,
        // and its ignoreMessage bookkeeping keeps working.
        previous(type, context, message);
    }

    // Static because a Qt message handler is a plain function without an object argument. This is
    // also why two logs cannot live side by side: they would share the list and the previous
    // handler.
    static inline std::mutex mutex;
    static inline QStringList warnings;
    static inline QtMessageHandler previous = nullptr;
};

// The application object belongs to the thread that runs the GUI event loop, so its thread is the
// reference.
bool onGuiThread()
{
    return QThread::currentThread() == qApp->thread();
}

}

// Qt Test runs the private slots in the order they are declared here, and a slot ending in _data
// supplies the rows for the slot of the same name.
class TestDevice : public QObject
{
    Q_OBJECT
private slots:
    // Has to stay first: any test that connects to an instrument may replace the process-wide
    // limits, and the built-in ones could then no longer be observed.
    void limitsBeforeAnyReport();
    void cleanup();

    void getDevicesListsAttachedInstruments();
    void connectsToFirstOrToTheGivenSerial();
    void withoutInstrumentReportsNoDeviceFound();
    void openFailureIsShownAndSkipped();
    void claimFailureIsShown();
    void unusableInstrumentsAreSkipped_data();
    void unusableInstrumentsAreSkipped();
    void udevRuleCoversEachInstrumentId();

    void deliversEveryPacketTypeOnTheGuiThread();
    void limitsAreReplacedAndKept();
    void contradictoryLimitsKeepThePreviousOnes_data();
    void contradictoryLimitsKeepThePreviousOnes();
    void deviceInfoString_data();
    void deviceInfoString();
    void logLinesAreSplitAcrossTransfers();
    void firstLogLineReachesAListenerConnectedLater();
    void longLogTextWithoutLineFeedIsBounded();
    void garbageAndCorruptedFramesAreSkipped();
    void frameLongerThanTheBufferDoesNotStopReception();
    void overflowIsReportedOncePerBurst();

    void queuedPacketsLeaveInOrderAndPaced();
    void stalledInstrumentFailsTheQueueAtOnce();
    void completionsOnTheSendingThreadAreDeliveredLater();
    void disconnectEndsAWaitThatBeginsAfterIt();
    void pointsKeepTheirOrderThroughBatches();
    void deliveriesAreCoalesced();
    void answersOutlastAStalledGuiThread();
    void backlogIsBoundedForEveryKind();
    void unplugIsReportedOnce();
    void transferFailuresLoseTheConnection_data();
    void transferFailuresLoseTheConnection();
    void destroyingWhileStreamingLosesNothing();
    void removingBytesOutsideTheCallbackThrows();
};

void TestDevice::cleanup()
{
    // Also runs after a failed check, which leaves a test early. Without it, leftover instruments
    // would turn up in the next test's enumeration.
    VI::detachAll();
}

void TestDevice::limitsBeforeAnyReport()
{
    // No Device has existed in this process yet, so these are the built-in values and not ones an
    // instrument reported.
    const Protocol::DeviceLimits l = Device::Limits();
    QCOMPARE(l.minFreq, uint64_t(1000000));
    QCOMPARE(l.maxFreq, uint64_t(6000000000));
    QCOMPARE(l.minIFBW, 10u);
    QCOMPARE(l.maxIFBW, 10000u);
    QCOMPARE(l.maxPoints, uint16_t(4501));
    QCOMPARE(l.cdbm_min, int16_t(-4000));
    QCOMPARE(l.cdbm_max, int16_t(-1000));
    QCOMPARE(l.minRBW, 10u);
    QCOMPARE(l.maxRBW, 10000u);
}

void TestDevice::getDevicesListsAttachedInstruments()
{
    // Holds only if the registry is empty at the start, which cleanup() ensures.
    QVERIFY(Device::GetDevices().empty());
    VI::attach("B-0002");
    QCOMPARE(Device::GetDevices(), std::set<QString>({"B-0002"}));
    VI::Instrument first = VI::attach("A-0001");
    QCOMPARE(Device::GetDevices(), std::set<QString>({"A-0001", "B-0002"}));
    // Enumerating has to open an instrument to read its strings; the handle must be closed again
    // afterwards.
    QCOMPARE(first.openHandles(), 0);
}

void TestDevice::connectsToFirstOrToTheGivenSerial()
{
    // Attached first but last in alphabetical order, so choosing the first entry of a sorted set
    // of serials would pick the wrong instrument and be caught.
    VI::Instrument first = VI::attach("SECOND-IN-ORDER-Z");
    VI::Instrument second = VI::attach("A-LATER");
    {
        Device device("");
        QCOMPARE(device.serial(), QString("SECOND-IN-ORDER-Z"));
        QCOMPARE(first.openHandles(), 1);
        QCOMPARE(second.openHandles(), 0);
    }
    Device device("A-LATER");
    QCOMPARE(device.serial(), QString("A-LATER"));
    // The Device of the inner scope is gone by now, so its handle must have been closed by its
    // destructor.
    QCOMPARE(first.openHandles(), 0);
    QCOMPARE(second.openHandles(), 1);
}

void TestDevice::withoutInstrumentReportsNoDeviceFound()
{
    // With a different instrument present, the test also shows that a given serial does not fall
    // back to whatever is attached.
    VI::attach("OTHER");
    MessageBoxWatcher watcher;
    // The box is shown from within the constructor, so the watcher must be armed before that call.
    watcher.arm();
    QVERIFY_EXCEPTION_THROWN(Device("MISSING"), std::runtime_error);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Error opening device"));
    QCOMPARE(watcher.records()[0].text, QString("No device found"));
}

void TestDevice::openFailureIsShownAndSkipped()
{
    VI::InstrumentOptions options;
    options.serial = "LOCKED";
    options.faults.openFails = true;
    VI::attach(options);
    VI::attach("OPEN");
    const QString text =
        "Found potential device but failed to open usb connection: \"Access denied "
        "(insufficient permissions)\" On Linux this is most likely caused by a missing udev "
        "rule. On Windows it could be a missing driver. Try installing a generic USB driver for "
        "the device with a driver installation tool.";
    MessageBoxWatcher watcher;
    watcher.arm();
    // One announcement covers one message, which is why the second open further down needs its
    // own.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(text));
    QCOMPARE(Device::GetDevices(), std::set<QString>({"OPEN"}));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Error opening device"));
    QCOMPARE(watcher.records()[0].text, text);

    // Forgets the box shown during enumeration, so the count of 1 below belongs to the constructor
    // alone.
    watcher.clear();
    QTest::ignoreMessage(QtWarningMsg, qPrintable(text));
    // The locked instrument was attached first, so an empty serial meets it first; the constructor
    // must report it, go on and connect to the next one.
    Device device("");
    QCOMPARE(device.serial(), QString("OPEN"));
    QCOMPARE(watcher.count(), 1);
}

void TestDevice::claimFailureIsShown()
{
    VI::Instrument instrument = VI::attach("BUSY");
    const QString text =
        "Failed to claim interface: \"Resource busy\" Maybe you are already connected to this "
        "device?";
    // This connection holds the interface for the rest of the test, so the second attempt fails on
    // a real conflict. The part below produces the same error by a fault setting, with no other
    // connection involved.
    Device connected("BUSY");
    MessageBoxWatcher watcher;
    watcher.arm();
    QTest::ignoreMessage(QtWarningMsg, qPrintable(text));
    QVERIFY_EXCEPTION_THROWN(Device("BUSY"), std::runtime_error);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Error opening device"));
    QCOMPARE(watcher.records()[0].text, text);
    // The one open handle is that of the first connection; the failed attempt must have closed its
    // own.
    QCOMPARE(instrument.openHandles(), 1);

    VI::InstrumentOptions options;
    options.serial = "REFUSES";
    options.faults.claimFails = true;
    VI::Instrument refusing = VI::attach(options);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(text));
    QVERIFY_EXCEPTION_THROWN(Device("REFUSES"), std::runtime_error);
    // An object whose constructor throws never gets its destructor run, so the constructor itself
    // has to release the handle.
    QCOMPARE(refusing.openHandles(), 0);
}

void TestDevice::unusableInstrumentsAreSkipped_data()
{
    QTest::addColumn<VI::InstrumentOptions>("options");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    // Each row copies this base and changes one property, so a row's failure points at one cause.
    VI::InstrumentOptions o;
    o.serial = "UNUSABLE";

    VI::InstrumentOptions descriptor = o;
    descriptor.faults.descriptorFails = true;
    QTest::newRow("descriptor") << descriptor << int(QtCriticalMsg)
                                << "Failed to get device descriptor: Input/Output Error";
    VI::InstrumentOptions product = o;
    product.faults.productUnreadable = true;
    QTest::newRow("product string")
        << product << int(QtWarningMsg) << "Failed to get product descriptor: Pipe error";
    VI::InstrumentOptions serial = o;
    serial.faults.serialUnreadable = true;
    QTest::newRow("serial string")
        << serial << int(QtWarningMsg) << "Failed to get serial number descriptor: Pipe error";
    VI::InstrumentOptions foreign = o;
    foreign.product = "Some other product";
    QTest::newRow("foreign product")
        << foreign << int(QtDebugMsg) << "Opened device: Some other product";
    // Foreign ids are passed over without a message; the type -1 tells the test not to announce
    // one.
    VI::InstrumentOptions foreignIds = o;
    foreignIds.productId = 0x1234;
    QTest::newRow("foreign ids") << foreignIds << -1 << QString();
}

void TestDevice::unusableInstrumentsAreSkipped()
{
    QFETCH(VI::InstrumentOptions, options);
    QFETCH(int, type);
    QFETCH(QString, message);
    VI::Instrument unusable = VI::attach(options);
    VI::attach("GOOD");
    // The comparison includes 0 because QtDebugMsg, used by the foreign product row, has that
    // value.
    if (type >= 0) {
        QTest::ignoreMessage(QtMsgType(type), qPrintable(message));
    }
    QCOMPARE(Device::GetDevices(), std::set<QString>({"GOOD"}));
    // Whatever stage the instrument was rejected at, no handle may stay open.
    QCOMPARE(unusable.openHandles(), 0);
}

// Each line of the shipped rule gives the seat's user access to instruments of one id pair, in
// the lower-case hex that sysfs shows; together they name exactly the ids that are opened.
void TestDevice::udevRuleCoversEachInstrumentId()
{
    QFile file(TEST_DATA_DIR "/../../udev/70-vna.rules");
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // The delimiter "re" is needed because the pattern itself contains a closing parenthesis
    // followed by a quote, which would end a plain raw string. Upper-case hex digits do not match,
    // so a rule written with them fails the test.
    const QRegularExpression rule(R"re(^SUBSYSTEM=="usb", ATTR\{idVendor\}=="([0-9a-f]{4})", )re"
                                  R"re(ATTR\{idProduct\}=="([0-9a-f]{4})", .*TAG\+="uaccess")re");
    std::set<QString> serials;
    for (const auto &line : QString(file.readAll()).split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const auto match = rule.match(line);
        // A line that is neither empty nor a comment has to be a rule of this form; an unknown
        // line fails instead of being skipped.
        QVERIFY2(match.hasMatch(), qPrintable(line));
        VI::InstrumentOptions options;
        // Parsed in base 16: the text "0483" becomes 0x0483, which is 1155 in decimal.
        options.vendorId = static_cast<uint16_t>(match.captured(1).toUShort(nullptr, 16));
        options.productId = static_cast<uint16_t>(match.captured(2).toUShort(nullptr, 16));
        // The id pair serves as the serial, so the sets compared below read directly as lists of
        // ids.
        options.serial = (match.captured(1) + ":" + match.captured(2)).toStdString();
        VI::attach(options);
        serials.insert(QString::fromStdString(options.serial));
    }
    // First, each pair named in the file must be accepted by the enumeration. The next check then
    // fixes which pairs the file has to name, so neither a missing nor a surplus rule goes
    // unnoticed.
    QCOMPARE(Device::GetDevices(), serials);
    QCOMPARE(serials, std::set<QString>({"0483:564e", "0483:4121"}));
}

void TestDevice::deliversEveryPacketTypeOnTheGuiThread()
{
    VI::Instrument instrument = VI::attach("STREAM");
    Receiver r;
    Device device("STREAM");
    r.listen(device);
    // The payloads carry different numbers, 3, 1234 and 9, so a payload delivered with the wrong
    // signal or read from the wrong member would show.
    Protocol::PacketInfo point = packetOf(Type::Datapoint);
    point.datapoint.pointNum = 3;
    Protocol::PacketInfo status = packetOf(Type::Status);
    status.status.port1max = 1234;
    Protocol::PacketInfo result = packetOf(Type::SpectrumAnalyzerResult);
    result.spectrumResult.pointNum = 9;
    Protocol::PacketInfo info = packetOf(Type::DeviceInfo);
    info.info = VI::defaultDeviceInfo();
    for (const auto &packet :
         {point, status, result, info, packetOf(Type::Ack), packetOf(Type::Nack)}) {
        instrument.send(packet);
    }
    instrument.sendLogLine("a log line");
    // Log text arrives on an endpoint of its own, so its order relative to the packets is not
    // fixed; the test waits until everything is there before it looks at contents.
    QTRY_VERIFY(!r.points.empty() && !r.statuses.empty() && !r.spectrum.empty() && r.infos > 0 &&
                r.acks > 0 && r.nacks > 0 && r.lines.contains("a log line"));
    QCOMPARE(r.points[0].pointNum, uint16_t(3));
    QCOMPARE(r.statuses[0].port1max, int16_t(1234));
    QCOMPARE(r.spectrum[0].pointNum, uint16_t(9));
    QVERIFY(r.allOnGuiThread);
    QCOMPARE(r.lost, 0);
}

void TestDevice::limitsAreReplacedAndKept()
{
    VI::InstrumentOptions options;
    options.serial = "LIMITS";
    options.limits.maxPoints = 1001;
    options.limits.maxFreq = 3000000000;
    VI::attach(options);
    {
        Device device("LIMITS");
        // Polled because the report comes back some time after the constructor has returned.
        QTRY_COMPARE(Device::Limits().maxPoints, uint16_t(1001));
        QCOMPARE(Device::Limits().maxFreq, uint64_t(3000000000));
    }
    // Read after the Device has been destroyed: the limits must not go away with the connection.
    QCOMPARE(Device::Limits().maxPoints, uint16_t(1001));

    // An instrument that never gets the request leaves the limits of the earlier one.
    VI::InstrumentOptions mute;
    mute.serial = "MUTE";
    mute.faults.takesNoData = true;
    VI::attach(mute);
    // The refused packet is the limits request that a Device sends on connecting.
    QTest::ignoreMessage(QtCriticalMsg, "Error sending data: Operation timed out");
    {
        Device device("MUTE");
        // That nothing changes cannot be polled for, so a fixed time is given in which a wrong
        // update would have shown.
        QTest::qWait(50);
        QCOMPARE(Device::Limits().maxPoints, uint16_t(1001));
    }

    VI::attach("BUILT-IN");
    Device device("BUILT-IN");
    // Besides checking replacement once more, this brings the process-wide limits back to the
    // usual values, away from the 1001 points set above.
    QTRY_COMPARE(Device::Limits().maxPoints, uint16_t(4501));
    QCOMPARE(Device::Limits().maxFreq, uint64_t(6000000000));
}

void TestDevice::contradictoryLimitsKeepThePreviousOnes_data()
{
    QTest::addColumn<Protocol::DeviceLimits>("reported");
    QTest::addColumn<QString>("reason");
    const Protocol::DeviceLimits good = VI::defaultLimits();
    // Starts each row from a consistent record and lets the passed function spoil it, so the
    // expected reason can only come from the fields changed there.
    auto row = [&](const char *name, const char *reason, auto change) {
        Protocol::DeviceLimits l = good;
        change(l);
        QTest::newRow(name) << l << QString(reason);
    };
    row("level minimum above maximum", "minimum level above maximum", [](auto &l) {
        l.cdbm_min = 0;
        l.cdbm_max = -1000;
    });
    row("frequency minimum above maximum", "minimum frequency above maximum", [](auto &l) {
        l.minFreq = 5000000000;
        l.maxFreq = 1000000;
    });
    row("no points", "no points", [](auto &l) { l.maxPoints = 0; });
    row("IF bandwidths in the wrong order", "minimum IF bandwidth above maximum", [](auto &l) {
        l.minIFBW = 10000;
        l.maxIFBW = 10;
    });
    // Equal bounds pass the order check, since 0 is not above 0, so a pair of zeros needs a rule
    // and a reason of its own. The resolution bandwidth rows follow the same pattern.
    row("no IF bandwidth", "no IF bandwidth", [](auto &l) {
        l.minIFBW = 0;
        l.maxIFBW = 0;
    });
    row("resolution bandwidths in the wrong order", "minimum resolution bandwidth above maximum",
        [](auto &l) {
            l.minRBW = 5000;
            l.maxRBW = 100;
        });
    row("no resolution bandwidth", "no resolution bandwidth", [](auto &l) {
        l.minRBW = 0;
        l.maxRBW = 0;
    });
}

void TestDevice::contradictoryLimitsKeepThePreviousOnes()
{
    QFETCH(Protocol::DeviceLimits, reported);
    QFETCH(QString, reason);
    // Differs from the built-in limits in two fields, 1001 instead of 4501 points and 0 instead of
    // -1000 for the upper level. A rejected report that reset the limits to the built-in ones
    // would therefore fail the comparison.
    Protocol::DeviceLimits previous = VI::defaultLimits();
    previous.maxPoints = 1001;
    previous.cdbm_max = 0;
    connectReporting(previous);
    QVERIFY(sameLimits(Device::Limits(), previous));

    // The message has to name the reason of the row, so a record rejected by the wrong rule fails
    // too.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Ignoring contradictory device limits (" +
                                                  reason + "), keeping the previous ones"));
    connectReporting(reported);
    QVERIFY(sameLimits(Device::Limits(), previous));

    // A consistent record is taken again afterwards.
    connectReporting(VI::defaultLimits());
    // Also leaves consistent default limits in place for whichever row or test comes next.
    QVERIFY(sameLimits(Device::Limits(), VI::defaultLimits()));
}

void TestDevice::deviceInfoString_data()
{
    QTest::addColumn<Protocol::DeviceInfo>("info");
    QTest::addColumn<QString>("text");
    // The fields that appear in the text are set explicitly, so the expected strings do not depend
    // on the defaults. The other rows are derived from this one.
    Protocol::DeviceInfo example = VI::defaultDeviceInfo();
    example.HW_Revision = 'B';
    example.FW_major = 1;
    example.FW_minor = 3;
    example.temperatures = {42, 43, 38};
    example.extRefAvailable = 1;
    example.extRefInUse = 0;
    // Minor version 3 is printed as "03". The reference in use is internal while an external one
    // is present, which is the case that adds the remark in parentheses.
    QTest::newRow("example") << example
                             << QString::fromUtf8("HW Rev.B FW 1.03 Temps: 42°C/43°C/38°C "
                                                  "Reference:Internal (External available)");
    Protocol::DeviceInfo twoDigits = example;
    twoDigits.HW_Revision = 'C';
    twoDigits.FW_minor = 12;
    twoDigits.extRefAvailable = 0;
    QTest::newRow("two-digit minor")
        << twoDigits
        << QString::fromUtf8("HW Rev.C FW 1.12 Temps: 42°C/43°C/38°C Reference:Internal");
    // The minor version is padded to two digits: 2 and 5 give "2.05", which cannot be mistaken for
    // the 2.50 of a minor version 50. The temperatures, in contrast, are not padded.
    Protocol::DeviceInfo padded = twoDigits;
    padded.FW_major = 2;
    padded.FW_minor = 5;
    padded.temperatures = {7, 100, 0};
    QTest::newRow("padded minor")
        << padded << QString::fromUtf8("HW Rev.C FW 2.05 Temps: 7°C/100°C/0°C Reference:Internal");
    // The external reference is still marked as available here, but the remark is left out once it
    // is in use.
    Protocol::DeviceInfo external = example;
    external.extRefInUse = 1;
    QTest::newRow("external in use")
        << external
        << QString::fromUtf8("HW Rev.B FW 1.03 Temps: 42°C/43°C/38°C Reference:External");
}

void TestDevice::deviceInfoString()
{
    QFETCH(Protocol::DeviceInfo, info);
    QFETCH(QString, text);
    VI::Instrument instrument = VI::attach("INFO");
    // The instrument's own record is set to the same values as the packet sent below, so the text
    // is the expected one whichever of them is shown.
    instrument.setDeviceInfo(info);
    Receiver r;
    Device device("INFO");
    r.listen(device);
    // The event loop has not run since the Device was created, so no information can have been
    // delivered yet.
    QCOMPARE(device.getLastDeviceInfoString(), QString("No device information available yet"));
    Protocol::PacketInfo packet = packetOf(Type::DeviceInfo);
    packet.info = info;
    instrument.send(packet);
    QTRY_VERIFY(r.infos > 0);
    QCOMPARE(device.getLastDeviceInfoString(), text);
    QCOMPARE(device.getLastInfo().FW_minor, info.FW_minor);
}

void TestDevice::logLinesAreSplitAcrossTransfers()
{
    VI::Instrument instrument = VI::attach("LOG");
    Receiver r;
    Device device("LOG");
    r.listen(device);
    // The greeting is awaited and cleared first, so the later counts cover only the text sent by
    // this test.
    QTRY_COMPARE(r.lines, QStringList{"Virtual instrument LOG connected"});
    r.lines.clear();
    const auto bytes = [](const std::string &text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    // Ends in the middle of a word. Only the complete line may be delivered; "second li" has to be
    // kept until the next transfer brings "ne" and the line end.
    instrument.sendBytes(VI::logInEndpoint, bytes("first line\r\nsecond li"));
    QTRY_COMPARE(r.lines, QStringList{"first line"});
    const std::string longLine(150, 'L');
    // After the rest of the second line, a line end directly behind another one must give an empty
    // line instead of being swallowed. That makes five lines in all, counting the one already
    // received.
    instrument.sendBytes(VI::logInEndpoint,
                         bytes("ne\r\n\r\n" + longLine + "\r\n[   1.000,ERR] tagged\r\n"));
    QTRY_COMPARE(r.lines.size(), 5);
    QCOMPARE(r.lines, (QStringList{"first line", "second line", "",
                                   QString::fromStdString(longLine), "[   1.000,ERR] tagged"}));
    QVERIFY(r.allOnGuiThread);
}

// The window connects its log only once the constructor has returned; the instrument greets at
// once.
void TestDevice::firstLogLineReachesAListenerConnectedLater()
{
    VI::attach("GREETS");
    Receiver r;
    Device device("GREETS");
    // Blocks the thread without running the event loop, while the event thread has time to receive
    // the greeting. QTest::qWait would deliver the line here, with no listener connected yet.
    std::this_thread::sleep_for(50ms);
    r.listen(device);
    QTRY_VERIFY(!r.lines.isEmpty());
    QCOMPARE(r.lines.first(), QString("Virtual instrument GREETS connected"));
}

void TestDevice::longLogTextWithoutLineFeedIsBounded()
{
    VI::Instrument instrument = VI::attach("LONGLOG");
    Receiver r;
    Device device("LONGLOG");
    r.listen(device);
    // Waits for the greeting, which then takes index 0; the shortened text and "after" follow as 1
    // and 2.
    QTRY_COMPARE(r.lines.size(), 1);
    QTest::ignoreMessage(QtWarningMsg, "Receive buffer full, dropping the oldest bytes");
    QTest::ignoreMessage(QtWarningMsg, droppedBytes);
    // 3000 characters without a line end exceed what the receive buffer holds, so the start of the
    // text must be given up while its end and the next line survive.
    const std::string text = std::string(3000, 'x') + "\r\nafter\r\n";
    instrument.sendBytes(VI::logInEndpoint, std::vector<uint8_t>(text.begin(), text.end()));
    QTRY_COMPARE(r.lines.size(), 3);
    QCOMPARE(r.lines[2], QString("after"));
    const QString tail = r.lines[1];
    // How much is kept depends on how the bytes arrive, so only the bounds are checked, and then
    // that nothing but the sent character is in it.
    QVERIFY(!tail.isEmpty() && tail.size() < 2048);
    QCOMPARE(tail, QString(tail.size(), 'x'));
}

void TestDevice::garbageAndCorruptedFramesAreSkipped()
{
    VI::Instrument instrument = VI::attach("GARBAGE");
    Receiver r;
    Device device("GARBAGE");
    r.listen(device);
    Protocol::PacketInfo point = packetOf(Type::Datapoint);
    point.datapoint.pointNum = 7;
    instrument.sendBytes(VI::dataInEndpoint, {0x01, 0x02, 0x5A, 0x03, 0x00, 0x77});
    // Point 7 is sent only in this damaged form, so its number must not appear; the two intact
    // points behind it must both arrive, 8 before 9.
    instrument.sendCorrupted(point);
    point.datapoint.pointNum = 8;
    instrument.send(point);
    point.datapoint.pointNum = 9;
    instrument.send(point);
    QTRY_COMPARE(r.points.size(), std::size_t(2));
    QCOMPARE(r.points[0].pointNum, uint16_t(8));
    QCOMPARE(r.points[1].pointNum, uint16_t(9));
}

void TestDevice::frameLongerThanTheBufferDoesNotStopReception()
{
    VI::Instrument instrument = attachFullSpeed("LONGFRAME");
    Receiver r;
    Device device("LONGFRAME");
    r.listen(device);
    QTest::ignoreMessage(QtWarningMsg, "Receive buffer full, dropping the oldest bytes");
    QTest::ignoreMessage(QtWarningMsg, droppedBytes);
    // Begins a frame whose announced rest never comes. The sweep's bytes pile up behind it until
    // the buffer is full, and dropping the oldest bytes must then let the receiver find the real
    // frames again.
    instrument.sendBytes(VI::dataInEndpoint, {0x5A, 0xFF, 0xFF, 0x01});
    device.Configure(sweep(101));
    // A sweep has 101 points, so more than that means reception has gone on into the next sweep.
    QTRY_VERIFY(r.points.size() > 101);
}

// Noise full of false frame starts makes the receive buffer overflow over and over; each burst is
// one overflow for the log, with what it cost.
void TestDevice::overflowIsReportedOncePerBurst()
{
    VI::Instrument instrument = attachFullSpeed("NOISE");
    Receiver r;
    Device device("NOISE");
    r.listen(device);
    device.Configure(sweep(101));
    // The stream runs cleanly before the log is opened, so the warnings counted below come from
    // the noise.
    QTRY_VERIFY(r.points.size() > 101);
    const WarningLog log;
    // The fixed seed gives the same noise on each run, since the standard defines the output of
    // this generator exactly.
    std::mt19937 random(20);
    constexpr int bursts = 20;
    for (int burst = 0; burst < bursts; ++burst) {
        std::vector<uint8_t> noise(5000);
        std::generate(noise.begin(), noise.end(), [&] { return uint8_t(random()); });
        instrument.sendBytes(VI::dataInEndpoint, noise);
        // A sweep begun after the burst leaves the instrument behind it.
        Protocol::SweepSettings after = sweep(101);
        // Gives each burst its own recognisable sweep: the start frequency is 1001000 after the
        // first burst and 1020000 after the twentieth.
        after.f_start += 1000 * (burst + 1);
        device.Configure(after);
        const auto begun = [&] {
            return std::find_if(r.points.begin(), r.points.end(), [&](const auto &p) {
                return p.pointNum == 0 && p.frequency == after.f_start;
            });
        };
        // Waits not just for the start of the new sweep but for over 200 points from it on, almost
        // two sweeps. The receiver has then recovered, and the next burst counts as an overflow of
        // its own.
        QTRY_VERIFY(begun() != r.points.end() && r.points.end() - begun() > 200);
    }
    // Compared for equality: an overflow reported twice within a burst fails the test just like
    // one not reported at all.
    QCOMPARE(log.startingWith("Receive buffer full, dropping the oldest bytes").size(), bursts);
    const QStringList dropped = log.startingWith("Dropped ");
    QCOMPARE(dropped.size(), bursts);
    for (const QString &message : dropped) {
        QVERIFY2(droppedBytes.match(message).hasMatch(), qPrintable(message));
    }
}

void TestDevice::queuedPacketsLeaveInOrderAndPaced()
{
    VI::Instrument instrument = VI::attach("PACED");
    Receiver r;
    Device device("PACED");
    r.listen(device);
    std::vector<Device::TransmissionResult> results;
    const auto record = [&results](Device::TransmissionResult r) { results.push_back(r); };
    // The point counts 101 to 103 identify the packets, so their order can be read off at the
    // instrument.
    for (uint16_t points : {101, 102, 103}) {
        Protocol::PacketInfo packet = packetOf(Type::SweepSettings);
        packet.settings = sweep(points);
        device.SendPacket(packet, record, 10);
    }
    // This acknowledgement comes while packets are still waiting. It must reach the listener, yet
    // each packet still ends as Timeout and not as acknowledged.
    instrument.send(packetOf(Type::Ack));
    QTRY_COMPARE(results.size(), std::size_t(3));
    for (const auto result : results) {
        QCOMPARE(result, Device::TransmissionResult::Timeout);
    }
    QVERIFY(r.acks > 0);
    const std::vector<VI::ReceivedPacket> received = instrument.received();
    // The limits request sent on connecting comes first, followed by the three sweep packets. With
    // it at index 0, packet i carries 100 + i points, for example 101 at index 1.
    QCOMPARE(received.size(), std::size_t(4));
    QCOMPARE(received[0].packet.type, Type::RequestDeviceLimits);
    for (std::size_t i = 1; i < received.size(); ++i) {
        QCOMPARE(received[i].packet.type, Type::SweepSettings);
        QCOMPARE(received[i].packet.settings.points, uint16_t(100 + i));
        // The gap matches the 10 ms given to SendPacket: a packet holds the queue for that long
        // before the next may leave, and the first one waits behind the limits request in the same
        // way.
        QVERIFY(received[i].time - received[i - 1].time >= 10ms);
    }

    // With the queue idle, a packet leaves within the call.
    QTest::qWait(20);
    device.Configure(sweep(104));
    // Checked without polling, so the packet must have gone out before Configure returned.
    QCOMPARE(instrument.received().size(), std::size_t(5));
    QCOMPARE(instrument.received().back().packet.settings.points, uint16_t(104));
}

void TestDevice::stalledInstrumentFailsTheQueueAtOnce()
{
    VI::Instrument instrument = VI::attach("STALL");
    Receiver r;
    Device device("STALL");
    r.listen(device);
    std::vector<Device::TransmissionResult> results;
    const auto record = [&results](Device::TransmissionResult r) { results.push_back(r); };
    VI::Faults stalled;
    stalled.takesNoData = true;
    // The limits request still holds the queue, so all four wait; the instrument stops taking
    // data once the first is through, before the second goes out.
    const auto recordAndStall = [&](Device::TransmissionResult r) {
        // The fault is set from within the result callback, which is the moment between the end of
        // the first packet and the sending of the second.
        record(r);
        instrument.setFaults(stalled);
    };
    Protocol::PacketInfo packet = packetOf(Type::SweepSettings);
    packet.settings = sweep(101);
    QTest::ignoreMessage(QtCriticalMsg, "Error sending data: Operation timed out");
    // Of four packets, the first runs out of time normally and the second fails in the send
    // itself, which logs the error above. The remaining two are dropped without being tried.
    QTest::ignoreMessage(QtWarningMsg, "Instrument does not take data, dropping 2 queued packets");
    device.SendPacket(packet, recordAndStall, 10);
    for (int i = 0; i < 3; ++i) {
        device.SendPacket(packet, record, 10);
    }
    QTRY_COMPARE(results.size(), std::size_t(4));
    QCOMPARE(results[0], Device::TransmissionResult::Timeout);
    for (std::size_t i = 1; i < results.size(); ++i) {
        QCOMPARE(results[i], Device::TransmissionResult::InternalError);
    }
    // Only the first packet got through before the stall.
    QCOMPARE(instrument.received(Type::SweepSettings).size(), std::size_t(1));
    QTRY_COMPARE(r.lost, 1);

    // Later packets fail without another wait on the instrument.
    device.SendPacket(packet, record, 10);
    device.Configure(sweep(201));
    // Four results from before and one from the SendPacket call just made; Configure was given no
    // callback. Since nothing is polled, the failure must be reported within the call.
    QCOMPARE(results.size(), std::size_t(5));
    QCOMPARE(results.back(), Device::TransmissionResult::InternalError);
    // Just one send ever waited for the instrument. Trying again for each later packet would block
    // the GUI thread each time.
    QCOMPARE(instrument.timedOutSends(), 1u);
    QTest::qWait(50);
    QCOMPARE(r.lost, 1);
}

// With libusb a synchronous send handles events itself, so the receive callbacks may run on the
// GUI thread inside it. A loss of the connection reported from there, straight to a window that
// deletes the Device, would wait in the reader's destructor for the very callback it runs in.
void TestDevice::completionsOnTheSendingThreadAreDeliveredLater()
{
    VI::Instrument instrument = VI::attach("SENDER");
    Receiver r;
    // Held by pointer so that the ConnectionLost handler can delete it, as a window would.
    auto device = std::make_unique<Device>("SENDER");
    r.listen(*device);
    bool sending = false;
    int deliveredWhileSending = 0;
    bool lostWhileSending = false;
    // Adds 1 only if a point is delivered during a send, so the total must stay 0.
    connect(device.get(), &Device::DatapointReceived, &r,
            [&] { deliveredWhileSending += sending; });
    connect(device.get(), &Device::ConnectionLost, &r, [&] {
        if (sending) {
            lostWhileSending = true; // deleting the Device here would never return
        } else {
            device.reset();
        }
    });
    // Each send goes out within the call: the one before has left the queue.
    int finished = 0;
    Protocol::PacketInfo settings = packetOf(Type::SweepSettings);
    settings.settings = sweep(101);
    // The flag is set only around the call itself, not while polling. Waiting for the result
    // empties the queue, so that the next packet is sent inside its own call and not later from
    // the event loop.
    const auto send = [&] {
        const int before = finished;
        sending = true;
        device->SendPacket(
            settings, [&finished](Device::TransmissionResult) { ++finished; }, 10);
        sending = false;
        QTRY_COMPARE(finished, before + 1);
    };
    send();
    // From here on, a thread in a synchronous send is the one that handles events, which puts the
    // receive callbacks on the GUI thread.
    VI::setSendersWinEventLock(true);
    Protocol::PacketInfo point = packetOf(Type::Datapoint);
    // The two points are pending when the next send starts, so their completion can be handled
    // inside it.
    instrument.send(point);
    instrument.send(point);
    send();
    QTest::ignoreMessage(QtCriticalMsg, "LIBUSB_TRANSFER_ERROR");
    instrument.failNextTransfer(VI::dataInEndpoint);
    const std::size_t sent = instrument.received().size();
    sending = true;
    device->Configure(sweep(101));
    sending = false;
    // Shows that Configure really sent its packet instead of queueing it; otherwise the failed
    // transfer would not have met a send in progress and the test would prove nothing.
    QCOMPARE(instrument.received().size(), sent + 1);
    // The Device must have survived the call, so the loss was not reported from inside it.
    QVERIFY(device);
    // Ends on either outcome: the Device deleted by the handler, as it should be, or a loss
    // reported during a send, which the check below turns into a failure.
    QTRY_VERIFY(!device || lostWhileSending);
    VI::setSendersWinEventLock(false);
    QVERIFY(!lostWhileSending);
    QCOMPARE(deliveredWhileSending, 0);
    QVERIFY(!r.points.empty());
    QVERIFY(r.allOnGuiThread);
}

// The event thread may decide to wait just before the destructor signals it to stop; the wait
// that follows must still end at once.
void TestDevice::disconnectEndsAWaitThatBeginsAfterIt()
{
    VI::attach("RACE");
    // The counter runs on for the whole process, so only its growth during this test counts.
    const unsigned before = VI::strandedEventWaits();
    VI::setEventWaitLimit(2000ms);
    // Stretches the gap between the event thread's decision to wait and the wait itself, so the
    // destructor at the end of each round is more likely to fall into it.
    VI::delayEventHandling(30ms);
    for (int i = 0; i < 3; ++i) {
        Device device("RACE");
        QTest::qWait(40);
    }
    // These settings apply to the whole process. They are put back before the comparison, because
    // a failing one returns at once and would leave them to the tests that follow.
    VI::delayEventHandling(0ms);
    VI::setEventWaitLimit(60000ms);
    QCOMPARE(VI::strandedEventWaits(), before);
}

void TestDevice::unplugIsReportedOnce()
{
    attachFullSpeed("UNPLUG");
    Receiver r;
    bool emittedOnGuiThread = false;
    Device device("UNPLUG");
    r.listen(device);
    // Connected without a context object, so the function runs directly on the emitting thread.
    // With a receiver given, Qt would queue the call to that object's thread and hide an emission
    // from the wrong one.
    connect(&device, &Device::ConnectionLost, [&] { emittedOnGuiThread = onGuiThread(); });
    device.Configure(sweep(101));
    QTRY_VERIFY(r.points.size() > 10);
    // Announced twice because the transfers of both endpoints, data and log, fail when the
    // instrument goes away, yet only one loss may be reported.
    QTest::ignoreMessage(QtCriticalMsg, "LIBUSB_TRANSFER_ERROR");
    QTest::ignoreMessage(QtCriticalMsg, "LIBUSB_TRANSFER_ERROR");
    VI::detach("UNPLUG");
    QTRY_COMPARE(r.lost, 1);
    // Leaves time for a second report to arrive.
    QTest::qWait(200);
    QCOMPARE(r.lost, 1);
    QVERIFY(emittedOnGuiThread);
    QVERIFY(r.allOnGuiThread);
    // Announced last because the message comes from the Device's destructor, when the function
    // ends.
    QTest::ignoreMessage(QtCriticalMsg, "Error releasing interface LIBUSB_ERROR_NO_DEVICE");
}

void TestDevice::transferFailuresLoseTheConnection_data()
{
    QTest::addColumn<bool>("beforeConnecting");
    QTest::addColumn<bool>("submission");
    QTest::addColumn<QString>("detail");
    QTest::newRow("transfer error") << false << false << QString();
    QTest::newRow("resubmission refused")
        << false << true << "Failed to resubmit transfer: Input/Output Error";
    QTest::newRow("first submission refused")
        << true << true << "Failed to submit transfer: Input/Output Error";
}

void TestDevice::transferFailuresLoseTheConnection()
{
    QFETCH(bool, beforeConnecting);
    QFETCH(bool, submission);
    QFETCH(QString, detail);
    VI::Instrument instrument = VI::attach("FAULTY");
    const auto fault = [&] {
        if (submission) {
            instrument.failNextSubmit(VI::dataInEndpoint);
        } else {
            instrument.failNextTransfer(VI::dataInEndpoint);
        }
    };
    // The first submission happens while the Device is being constructed, so this fault has to be
    // armed beforehand; the others are armed only once a listener is connected.
    if (beforeConnecting) {
        fault();
    }
    QTest::ignoreMessage(QtCriticalMsg, "LIBUSB_TRANSFER_ERROR");
    // The transfer error is logged in each row, the more detailed warning only when a submission
    // was refused.
    if (!detail.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable(detail));
    }
    Receiver r;
    Device device("FAULTY");
    r.listen(device);
    if (!beforeConnecting) {
        fault();
    }
    // In the row where the first submission is refused, the failure precedes listen(). The loss
    // must still reach the listener, so it has to be delivered later from the event loop.
    QTRY_COMPARE(r.lost, 1);
    QTest::qWait(150);
    QCOMPARE(r.lost, 1);
}

void TestDevice::destroyingWhileStreamingLosesNothing()
{
    attachFullSpeed("STREAMING");
    constexpr uint16_t points = 301;
    Receiver r;
    {
        Device device("STREAMING");
        r.listen(device);
        device.Configure(sweep(points));
        // More than 602 points, so at least two whole sweeps have been delivered and the Device is
        // destroyed in the middle of the stream.
        QTRY_VERIFY(r.points.size() > 2 * points);
    }
    // Gives anything still queued for the GUI thread its chance to arrive; after that the count
    // must not change any more.
    QCoreApplication::processEvents();
    const std::size_t count = r.points.size();
    QTest::qWait(50);
    QCOMPARE(r.points.size(), count);
    QCOMPARE(r.points.front().pointNum, uint16_t(0));
    for (std::size_t i = 1; i < count; ++i) {
        const auto &previous = r.points[i - 1];
        const auto &point = r.points[i];
        // Each number follows its predecessor, and 300 is followed by 0 because 301 % 301 is 0. A
        // lost, doubled or swapped point breaks the chain.
        QCOMPARE(point.pointNum, uint16_t((previous.pointNum + 1) % points));
        if (point.pointNum == 0) {
            QCOMPARE(point.frequency, r.points.front().frequency);
        }
    }
    QCOMPARE(r.lost, 0);

    Receiver second;
    // The instrument can be opened again only if the first Device released interface and handle,
    // even though it was streaming.
    Device again("STREAMING");
    second.listen(again);
    QTRY_VERIFY(!second.points.empty());
}

// Checks one connection's points: whole sweeps of `first` from point 0, then from the first point 0
// of `second` only sweeps of that.
bool sweepsInOrder(const std::vector<Protocol::Datapoint> &points,
                   const Protocol::SweepSettings &first, const Protocol::SweepSettings &second)
{
    // Becomes the index of the first point that starts a sweep of `second`, or the size if there
    // is none. The two settings must differ in f_start, otherwise the very first point would count
    // as the change.
    std::size_t change = 0;
    while (change < points.size() &&
           !(points[change].pointNum == 0 && points[change].frequency == second.f_start)) {
        ++change;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const bool before = i < change;
        const auto &settings = before ? first : second;
        // Counting restarts at the change, so the last sweep of `first` may be cut off anywhere,
        // while each sweep before it must be complete.
        const std::size_t index = before ? i : i - change;
        if (points[i].pointNum != index % settings.points) {
            qWarning() << "point" << i << "is number" << points[i].pointNum;
            return false;
        }
        // Start points alone are checked for frequency; the numbers tie the points in between to
        // them.
        if (points[i].pointNum == 0 && points[i].frequency != settings.f_start) {
            qWarning() << "point" << i << "starts a sweep at" << points[i].frequency;
            return false;
        }
    }
    // False as well if the second sweep never began, so an unfinished change does not pass.
    return change < points.size();
}

void TestDevice::pointsKeepTheirOrderThroughBatches()
{
    VI::InstrumentOptions options;
    options.serial = "BATCHES";
    options.pacing = VI::Pacing::FullSpeedUsb;
    const Protocol::SweepSettings first = sweep(301);
    Protocol::SweepSettings second = sweep(101);
    second.f_start = 2000000;
    // The last round repeats the plain case after an unplug, to show that nothing of the lost
    // connection remains.
    for (const bool unplug : {false, true, false}) {
        VI::attach(options);
        Receiver r;
        std::size_t pointsAtLoss = 0;
        {
            Device device("BATCHES");
            r.listen(device);
            connect(&device, &Device::ConnectionLost, &r, [&] { pointsAtLoss = r.points.size(); });
            device.Configure(first);
            // Two whole sweeps of 301 points make 602, so the change falls into the third or a
            // later one.
            QTRY_VERIFY(r.points.size() > 700);
            // The change goes out while a batch of the first sweep is still on its way.
            device.Configure(second);
            // An index and not an iterator, because the vector grows while polling and may move
            // its elements.
            const std::size_t atChange = r.points.size();
            // However many points of the first sweep were still on their way, the second one's
            // start arrives behind them.
            const auto secondStarted = [&] {
                return std::any_of(r.points.begin() + atChange, r.points.end(), [&](auto &p) {
                    return p.pointNum == 0 && p.frequency == second.f_start;
                });
            };
            QTRY_VERIFY(secondStarted() && r.points.size() > atChange + 300);
            if (unplug) {
                QTest::ignoreMessage(QtCriticalMsg, "LIBUSB_TRANSFER_ERROR");
                QTest::ignoreMessage(QtCriticalMsg, "LIBUSB_TRANSFER_ERROR");
                QTest::ignoreMessage(QtCriticalMsg,
                                     "Error releasing interface LIBUSB_ERROR_NO_DEVICE");
                VI::detach("BATCHES");
                QTRY_COMPARE(r.lost, 1);
                // No point may follow the report of the loss; what was received before it has to
                // be delivered first.
                QCOMPARE(r.points.size(), pointsAtLoss);
            }
        }
        const std::size_t count = r.points.size();
        QTest::qWait(50);
        QCOMPARE(r.points.size(), count);
        // Checked in each round, so the points delivered before an unplug must be just as complete
        // as those before an orderly destruction.
        QVERIFY(sweepsInOrder(r.points, first, second));
        VI::detachAll();
    }
}

// At the link's full rate the GUI thread is woken for batches, not for every point.
void TestDevice::deliveriesAreCoalesced()
{
    attachFullSpeed("COALESCE");
    Receiver r;
    Device device("COALESCE");
    r.listen(device);
    unsigned wakeUps = 0;
    std::vector<unsigned> wakeUpOfPoint;
    // The dispatcher emits this each time it returns from waiting, so points delivered without a
    // wait in between see the same count.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &r,
            [&] { ++wakeUps; });
    connect(&device, &Device::DatapointReceived, &r, [&] { wakeUpOfPoint.push_back(wakeUps); });
    device.Configure(sweep(1001));
    QTRY_VERIFY(r.points.size() > 3000);
    std::vector<std::chrono::steady_clock::time_point> batchStarts;
    for (std::size_t i = 0; i < wakeUpOfPoint.size(); ++i) {
        // A changed count marks the first point of a new batch. Both this list and the Receiver
        // record each delivered point, so one index fits both.
        if (i == 0 || wakeUpOfPoint[i] != wakeUpOfPoint[i - 1]) {
            batchStarts.push_back(r.pointTimes[i]);
        }
    }
    // With a single batch, the loop over the gaps would check nothing.
    QVERIFY(batchStarts.size() > 1);
    // Means more than four points per batch on average.
    QVERIFY(batchStarts.size() < wakeUpOfPoint.size() / 4);
    for (std::size_t i = 1; i < batchStarts.size(); ++i) {
        QVERIFY2(batchStarts[i] - batchStarts[i - 1] >= 3ms,
                 qPrintable(QString("batch %1 follows its predecessor after %2 µs")
                                .arg(i)
                                .arg(std::chrono::duration_cast<std::chrono::microseconds>(
                                         batchStarts[i] - batchStarts[i - 1])
                                         .count())));
    }
}

// Held up long enough, the GUI thread finds more points waiting than the Device keeps; the
// instrument's answers and log lines of that time must still arrive, behind the points that were
// kept.
void TestDevice::answersOutlastAStalledGuiThread()
{
    VI::Instrument instrument = attachFullSpeed("STALL");
    Receiver r;
    Device device("STALL");
    r.listen(device);
    constexpr uint16_t points = 4501;
    // Negative, so the answers cannot be confused with point numbers in the common list, which is
    // what makes the order of the two visible.
    constexpr int ack = -1, nack = -2;
    std::vector<int> arrivals; // point numbers and answers, as delivered
    connect(&device, &Device::DatapointReceived, &r,
            [&](Protocol::Datapoint d) { arrivals.push_back(d.pointNum); });
    connect(&device, &Device::AckReceived, &r, [&] { arrivals.push_back(ack); });
    connect(&device, &Device::NackReceived, &r, [&] { arrivals.push_back(nack); });
    device.Configure(sweep(points));
    QTRY_VERIFY(r.points.size() > 1000);
    const std::size_t measuredFrom = r.points.size();
    QElapsedTimer measuring;
    measuring.start();
    QTest::qWait(500);
    // Measured on the running stream: 5000 points in 500 ms, for example, would give 10000 per
    // second.
    const double pointsPerSecond =
        double(r.points.size() - measuredFrom) * 1000 / double(measuring.elapsed());
    QVERIFY(pointsPerSecond > 0);
    // However fast this machine streams, the backlog overflows well before the answers come.
    const auto overflowed = std::max<std::chrono::duration<double>>(
        std::chrono::duration<double>(1.3 * double(ReceiveQueue::defaultLimit) / pointsPerSecond),
        3500ms);

    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("^The GUI thread fell behind the instrument: dropped \\d+ received "
                           "records$"));
    const std::size_t stallStart = arrivals.size();
    // Sleeping blocks the GUI thread completely, so nothing is taken from the queue while the
    // event thread goes on filling it.
    std::this_thread::sleep_for(overflowed);
    instrument.send(packetOf(Type::Ack));
    instrument.sendLogLine("during the stall");
    instrument.send(packetOf(Type::Nack));
    // The stall lasts on while the answers come in, so they meet a queue that is already full.
    std::this_thread::sleep_for(500ms);

    QTRY_VERIFY(r.nacks == 1 && r.lines.contains("during the stall"));
    QCOMPARE(r.acks, 1);
    const auto ackAt = std::find(arrivals.begin() + stallStart, arrivals.end(), ack);
    QVERIFY(ackAt < std::find(arrivals.begin() + stallStart, arrivals.end(), nack));
    // The points kept must continue those from before the stall without a gap, so it is the newest
    // points that give way and not the oldest. Looking one element back is valid because over 1000
    // points arrived before stallStart.
    for (auto point = arrivals.begin() + stallStart; point != ackAt; ++point) {
        QCOMPARE(*point, (point[-1] + 1) % points);
    }
    // Rules out an almost empty backlog, for which the loop above would prove little.
    QVERIFY(std::distance(arrivals.begin() + stallStart, ackAt) >
            std::ptrdiff_t(ReceiveQueue::defaultLimit / 2));
}

// Measurements give way at the limit, everything else only once the reserve behind it is full
// too, and the loss of the connection never.
void TestDevice::backlogIsBoundedForEveryKind()
{
    using Kind = ReceiveQueue::Record::Kind;
    // Room for 3 records plus a reserve of 2. The first three fill the limit, so the next
    // datapoint and spectrum result are dropped. The log line takes the first reserve place,
    // another datapoint is dropped, the device information takes the second, the Nack finds no
    // room, and the loss of the connection is kept regardless.
    ReceiveQueue queue(3, 2);
    for (const Kind kind : {Kind::Datapoint, Kind::Ack, Kind::SpectrumResult, Kind::Datapoint,
                            Kind::SpectrumResult, Kind::LogLine, Kind::Datapoint, Kind::DeviceInfo,
                            Kind::Nack, Kind::ConnectionLost}) {
        queue.push(ReceiveQueue::Record(kind));
    }
    std::vector<ReceiveQueue::Record> batch;
    QVERIFY(queue.take(batch));
    std::vector<Kind> kept;
    for (const auto &record : batch) {
        kept.push_back(record.kind);
    }
    QCOMPARE(kept, (std::vector<Kind>{Kind::Datapoint, Kind::Ack, Kind::SpectrumResult,
                                      Kind::LogLine, Kind::DeviceInfo, Kind::ConnectionLost}));
    // Two datapoints, one spectrum result and the Nack.
    QCOMPARE(queue.takeDropped(), std::size_t(4));
}

void TestDevice::removingBytesOutsideTheCallbackThrows()
{
    VI::attach("RAW");
    RawConnection raw;
    QVERIFY(raw.open());
    // Atomic because this thread writes it while the event thread reads it.
    std::atomic<bool> running{true};
    // The reader needs events handled for as long as it lives: its destructor waits for a transfer
    // callback, which only this thread can run here. The reader's scope therefore closes before
    // the thread is stopped.
    std::thread events([&] {
        while (running) {
            libusb_handle_events(raw.context);
        }
    });
    QString message;
    {
        USBInBuffer reader(raw.handle, Device::EP_Data_In_Addr, 2048);
        // Caught here because an exception that left the function would destroy a std::thread not
        // yet joined, which terminates the program.
        try {
            reader.removeBytes(1);
        } catch (const std::runtime_error &e) {
            message = e.what();
        }
    }
    // The flag is cleared before the interrupt. The other way round, the thread could wake, still
    // read true and enter another wait that nothing ends.
    running = false;
    libusb_interrupt_event_handler(raw.context);
    events.join();
    // Compared only after the join, since a failing check returns from the function and must not
    // leave the thread running.
    QCOMPARE(message, QString("Removing of bytes is only allowed from within receive callback"));
}

VNA_TEST_MAIN(TestDevice)
#include "tst_device.moc"
