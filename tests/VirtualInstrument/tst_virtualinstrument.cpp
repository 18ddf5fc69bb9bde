// What later work relies on from the virtual instrument: its sweeps, its firmware update, its
// transfers on an unplug, its measurement model and its configuration for the preloaded program.
#include "Device/device.h"
#include "VirtualInstrument/acquisition.h"
#include "VirtualInstrument/environment.h"
#include "VirtualInstrument/measurementmodel.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "devicereceiver.h"
#include "rawconnection.h"
#include "testmain.h"

#include <chrono>
#include <cstdlib>
#include <vector>

using namespace std::chrono_literals;
namespace VI = VirtualInstrument;
using Type = Protocol::PacketType;

namespace {

// Fields not set here stay zero through the value initialisation. Both ports are excited, so a
// test that wants one measurement per point has to clear one of them. The points include both ends
// of the span: 1 MHz to 11 MHz in 11 points gives steps of 1 MHz.
Protocol::SweepSettings sweep(uint64_t start, uint64_t stop, uint16_t points)
{
    Protocol::SweepSettings s{};
    s.f_start = start;
    s.f_stop = stop;
    s.points = points;
    s.if_bandwidth = 1000;
    s.cdbm_excitation = -1000;
    s.excitePort1 = 1;
    s.excitePort2 = 1;
    return s;
}

// The pacing by IF bandwidth is replaced, so that tests waiting for many points finish soon.
// Callers may drop the returned Instrument: the virtual device stays attached until it is detached
// by serial or by cleanup().
VI::Instrument attachFast(const std::string &serial)
{
    VI::InstrumentOptions options;
    options.serial = serial;
    options.pacing = VI::Pacing::FullSpeedUsb;
    return VI::attach(options);
}

// Compares the distance in the complex plane with an absolute, inclusive tolerance. A tolerance of
// 0.0 therefore demands equal values, which noiseIsSeeded() uses.
bool near(VI::Complex a, VI::Complex b, double tolerance = 1e-12)
{
    return std::abs(a - b) <= tolerance;
}

// Counts completions of one raw transfer, for tests below the Device.
struct RawTransfer
{
    // One entry per completion, in order. Empty means that the first submission is still pending,
    // so tests can loop on it; the size shows whether a submission completed twice.
    std::vector<libusb_transfer_status> statuses;
    // Static because libusb takes a plain function pointer. The transfer's user_data must point to
    // a RawTransfer that outlives the pending transfer.
    static void LIBUSB_CALL done(libusb_transfer *transfer)
    {
        static_cast<RawTransfer *>(transfer->user_data)->statuses.push_back(transfer->status);
    }
};

}

// Qt Test runs the private slots as test functions, except that cleanup() runs after each of them
// and a slot ending in _data supplies the rows for the test of the same name.
class TestVirtualInstrument : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void sweepsAreNumberedAndRepeated();
    void newSettingsRestartTheSweep();
    void ifBandwidthPacesThePoints();
    void unexcitedPortsReadZero();
    void spectrumSweepsAreNumbered();
    void manualControlReportsStatus();
    void firmwareUpdateExchange();
    void firmwareUpdateRefusals_data();
    void firmwareUpdateRefusals();
    void transfersEndWithTheirStatus();
    void synchronousTransferCompletesOtherTransfers();
    void interruptEndsTheNextWaitForEvents();

    void neutralErrorTermsMeasureTheActualValues();
    void standardsFollowTheTwelveTermModel();
    void resonatorPassesAtItsResonance();
    void datapointsCarryTheModel();
    void noiseIsSeeded();
    void frequencyStepRules_data();
    void frequencyStepRules();
    void environmentDescribesTheInstruments_data();
    void environmentDescribesTheInstruments();
    void environmentRejectsUnknownValues();
};

// Runs after a failed test too. QVERIFY and QCOMPARE return early on failure, so tidying at the
// end of a test body could be skipped. The test's local Device or RawConnection is already
// destroyed by now.
void TestVirtualInstrument::cleanup()
{
    VI::detachAll();
    // The environment belongs to the whole process. A test that sets another variable must add it
    // to this list, or the value reaches the tests and data rows after it.
    for (const char *name : {"VNA_VIRTUAL_SERIALS", "VNA_VIRTUAL_SPEED", "VNA_VIRTUAL_CONNECTION",
                             "VNA_VIRTUAL_NOISE", "VNA_VIRTUAL_SEED", "VNA_VIRTUAL_STEP"}) {
        qunsetenv(name);
    }
}

void TestVirtualInstrument::sweepsAreNumberedAndRepeated()
{
    attachFast("SWEEP");
    DeviceReceiver r;
    Device device("SWEEP");
    // Listening starts before Configure(), so the receiver is in place for the first points.
    r.listen(device);
    constexpr uint16_t points = 11;
    device.Configure(sweep(1000000, 11000000, points));
    // Four sweeps' worth of points makes the check below cross the wrap from the last point to the
    // first several times.
    QTRY_VERIFY(r.points.size() >= 4 * points);
    const auto first = std::find_if(r.points.begin(), r.points.end(),
                                    [](const auto &p) { return p.pointNum == 0; });
    QVERIFY(first != r.points.end());
    // The last received point has no successor to compare with, hence the bound. Point 10 has to
    // be at 11 MHz, and the number after it is (10 + 1) % 11 = 0.
    for (auto p = first; p + 1 < r.points.end(); ++p) {
        QCOMPARE(p->frequency, uint64_t(1000000u + 1000000u * p->pointNum));
        QCOMPARE((p + 1)->pointNum, uint16_t((p->pointNum + 1) % points));
    }
}

void TestVirtualInstrument::newSettingsRestartTheSweep()
{
    VI::Instrument instrument = attachFast("RESTART");
    DeviceReceiver r;
    Device device("RESTART");
    r.listen(device);
    device.Configure(sweep(1000000, 2000000, 101));
    // More than 150 points of a 101-point sweep means that the new settings arrive in the middle
    // of a later sweep, not at a natural boundary.
    QTRY_VERIFY(r.points.size() > 150);
    device.Configure(sweep(3000000, 4000000, 3));
    // The two spans do not overlap: the old one ends at 2 MHz and the new one starts at 3 MHz. The
    // frequency alone tells which settings a point belongs to.
    const auto isNew = [](const Protocol::Datapoint &p) { return p.frequency >= 3000000; };
    QTRY_VERIFY(std::count_if(r.points.begin(), r.points.end(), isNew) > 5);
    QCOMPARE(instrument.sweepSettings().points, uint16_t(3));
    const auto restart = std::find_if(r.points.begin(), r.points.end(), isNew);
    // The checks below read up to restart[3], so the range is proven long enough first.
    QVERIFY(restart != r.points.end() && restart + 4 < r.points.end());
    // Continuing the old numbering under the new settings would fail here. Three points over 1 MHz
    // give steps of 500 kHz, and the fourth point begins the next sweep.
    QCOMPARE(restart->pointNum, uint16_t(0));
    QCOMPARE(restart[1].frequency, uint64_t(3500000));
    QCOMPARE(restart[2].frequency, uint64_t(4000000));
    QCOMPARE(restart[3].pointNum, uint16_t(0));
    // Once the first new point has arrived, no leftover point of the old sweep may follow.
    QVERIFY(std::all_of(restart, r.points.end(), isNew));
}

void TestVirtualInstrument::ifBandwidthPacesThePoints()
{
    // Attached without attachFast(), because the pacing by IF bandwidth is what this test
    // measures.
    VI::attach("PACED");
    DeviceReceiver r;
    Device device("PACED");
    r.listen(device);
    Protocol::SweepSettings s = sweep(1000000, 2000000, 1000);
    s.excitePort2 = 0; // one measurement of 1 ms per point
    // Taken before Configure(), so the time needed to send the settings can only lengthen the
    // measured interval. With only a lower bound checked, a slow machine cannot fail the test.
    const auto sent = std::chrono::steady_clock::now();
    device.Configure(s);
    QTRY_VERIFY(r.points.size() >= 40);
    // The points cannot come sooner than the receiver measures them.
    QVERIFY(r.pointTimes[39] - sent >= 40ms);
    // The fortieth point received carries number 39, so the sweep began at 0 and no point was
    // dropped while pacing.
    QCOMPARE(r.points[39].pointNum, uint16_t(39));
}

void TestVirtualInstrument::unexcitedPortsReadZero()
{
    attachFast("EXCITE");
    DeviceReceiver r;
    Device device("EXCITE");
    r.listen(device);
    Protocol::SweepSettings s = sweep(1000000, 2000000, 5);
    // Without excitation at port 1, the parameters driven from it, S11 and S21, have nothing to
    // measure, while S22 still comes from port 2.
    s.excitePort1 = 0;
    device.Configure(s);
    QTRY_VERIFY(r.points.size() >= 10);
    const Protocol::Datapoint &p = r.points.back();
    // QCOMPARE on floats uses a relative tolerance, so against 0.0f only an exact zero passes.
    QCOMPARE(p.real_S11, 0.0f);
    QCOMPARE(p.imag_S21, 0.0f);
    // Either part of a valid measurement may happen to be zero, so one non-zero part is enough.
    QVERIFY(p.real_S22 != 0.0f || p.imag_S22 != 0.0f);
}

void TestVirtualInstrument::spectrumSweepsAreNumbered()
{
    VI::Instrument instrument = attachFast("SPECTRUM");
    DeviceReceiver r;
    Device device("SPECTRUM");
    r.listen(device);
    const std::vector<Protocol::SpectrumAnalyzerResult> &results = r.spectrum;
    Protocol::SpectrumAnalyzerSettings s{};
    s.f_start = 950000000;
    s.f_stop = 1050000000;
    s.RBW = 10000;
    s.pointNum = 101;
    device.Configure(s);
    // The first result numbered 0 lies within the first 101, so zero[101] is at index 201 at most
    // and 250 results cover it.
    QTRY_VERIFY(results.size() >= 250);
    const auto zero =
        std::find_if(results.begin(), results.end(), [](const auto &r) { return r.pointNum == 0; });
    QCOMPARE(zero->frequency, uint64_t(950000000));
    // 100 MHz in 101 points gives steps of 1 MHz, so point 50 is at 950 + 50 = 1000 MHz, exactly
    // on the test tone.
    QCOMPARE(zero[50].frequency, uint64_t(1000000000));
    QCOMPARE(zero[101].pointNum, uint16_t(0));
    // The test tone shows at 1 GHz, far above the rest of the span.
    QVERIFY(zero[50].port1 > 100 * zero[0].port1);
    QCOMPARE(instrument.spectrumSettings().RBW, 10000u);
}

void TestVirtualInstrument::manualControlReportsStatus()
{
    VI::Instrument instrument = VI::attach("MANUAL");
    DeviceReceiver r;
    Device device("MANUAL");
    r.listen(device);
    Protocol::ManualControl manual{};
    manual.SourceHighCE = 1;
    manual.SourceHighband = 1;
    manual.SourceHighFrequency = 1000000000;
    manual.Samples = 1024;
    device.SetManual(manual);
    // Three reports after a single SetManual() show that the instrument keeps reporting by itself.
    QTRY_VERIFY(r.statuses.size() >= 3);
    QCOMPARE(instrument.manualControl().SourceHighFrequency, uint64_t(1000000000));
    QCOMPARE(instrument.manualControl().Samples, 1024u);

    Protocol::PacketInfo generator{};
    generator.type = Type::Generator;
    generator.generator.frequency = 2000000000;
    generator.generator.activePort = 2;
    device.SendPacket(generator, nullptr, 10);
    Protocol::PacketInfo reference{};
    reference.type = Type::Reference;
    reference.reference.ExtRefOuputFreq = 10000000;
    device.SendPacket(reference, nullptr, 10);
    // The reference packet was sent after the generator packet. Once its setting shows, the
    // generator setting must have arrived as well, so the next line needs no retry.
    QTRY_COMPARE(instrument.referenceSettings().ExtRefOuputFreq, 10000000u);
    QCOMPARE(instrument.generatorSettings().activePort, uint8_t(2));
    // Generating, the instrument stops reporting manual readings.
    const std::size_t reports = r.statuses.size();
    QTest::qWait(250);
    // One extra report is allowed, since it may have been on its way when the count was taken.
    QVERIFY(r.statuses.size() <= reports + 1);
}

void TestVirtualInstrument::firmwareUpdateExchange()
{
    VI::InstrumentOptions options;
    options.serial = "UPDATE";
    // The erase time delays the first acknowledgement. The leave delay keeps the instrument
    // present after the last one, long enough for the test to close its Device.
    options.firmware.eraseTime = 50ms;
    options.firmware.leaveDelay = 500ms;
    // Long enough that a busy machine still sees the instrument gone while it reboots.
    options.firmware.rebootTime = 1000ms;
    VI::Instrument instrument = VI::attach(options);
    DeviceReceiver r;
    // Held by pointer because it has to be closed in the middle of the test, before the instrument
    // reboots, while the receiver lives on.
    auto device = std::make_unique<Device>("UPDATE");
    r.listen(*device);
    device->SendCommandWithoutPayload(Type::ClearFlash);
    QTRY_COMPARE(r.acks, 1);
    // Each chunk is acknowledged before the next is sent. The count is cumulative: the erase gave
    // 1, address 0 brings it to 2 and address 256 to 2 + 256 / 256 = 3. The chunks are filled with
    // 1 and 2 so that they can be told apart in the image.
    for (uint32_t address : {0u, 256u}) {
        Protocol::FirmwarePacket chunk{};
        chunk.address = address;
        std::fill(std::begin(chunk.data), std::end(chunk.data), uint8_t(address / 256 + 1));
        device->SendFirmwareChunk(chunk);
        QTRY_COMPARE(r.acks, int(2 + address / 256));
    }
    const std::vector<uint8_t> image = instrument.firmwareImage();
    // Two chunks of 256 bytes make 512. The first and last byte show that each chunk landed at its
    // own address.
    QCOMPARE(image.size(), std::size_t(512));
    QCOMPARE(image[0], uint8_t(1));
    QCOMPARE(image[511], uint8_t(2));

    device->SendCommandWithoutPayload(Type::PerformFirmwareUpdate);
    QTRY_COMPARE(r.acks, 4);
    device.reset();
    // The absence must be seen before the return. Otherwise the next check could pass on the
    // instrument that has not left yet.
    QTRY_VERIFY(Device::GetDevices().empty());
    QTRY_COMPARE(Device::GetDevices(), std::set<QString>({"UPDATE"}));
    Device rebooted("UPDATE");
    // The Instrument handle stays usable across the reboot, and the image written before it is
    // kept.
    QCOMPARE(instrument.firmwareImage(), image);
}

void TestVirtualInstrument::firmwareUpdateRefusals_data()
{
    // The enum values travel as int, so the Reply type needs no registration with Qt's meta-type
    // system.
    QTest::addColumn<int>("clearFlash");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("acks");
    QTest::addColumn<int>("nacks");
    // When the erase is refused or unanswered no chunk is sent, so the chunk column has no effect
    // in this row and the next.
    QTest::newRow("cannot update") << int(VI::Reply::Nack) << int(VI::Reply::Ack) << 0 << 1;
    QTest::newRow("silent") << int(VI::Reply::Silence) << int(VI::Reply::Ack) << 0 << 0;
    QTest::newRow("chunk refused") << int(VI::Reply::Ack) << int(VI::Reply::Nack) << 1 << 1;
}

void TestVirtualInstrument::firmwareUpdateRefusals()
{
    QFETCH(int, clearFlash);
    QFETCH(int, chunk);
    QFETCH(int, acks);
    QFETCH(int, nacks);
    VI::Instrument instrument = VI::attach("REFUSE");
    VI::FirmwareBehaviour behaviour;
    behaviour.clearFlash = VI::Reply(clearFlash);
    behaviour.chunk = VI::Reply(chunk);
    behaviour.eraseTime = 20ms;
    instrument.setFirmwareBehaviour(behaviour);
    DeviceReceiver r;
    Device device("REFUSE");
    r.listen(device);
    // Counting both kinds of answer lets a wrong one end the wait too. The test then fails on the
    // separate counts at the end instead of on a time-out.
    const auto answers = [&r] { return r.acks + r.nacks; };
    device.SendCommandWithoutPayload(Type::ClearFlash);
    // Silence offers no event to wait for, so a fixed time well beyond the 20 ms erase has to do.
    if (VI::Reply(clearFlash) == VI::Reply::Silence) {
        QTest::qWait(100);
    } else {
        QTRY_COMPARE(answers(), 1);
    }
    // A chunk follows only an acknowledged erase. It is the second answer, whether accepted or
    // refused.
    if (r.acks > 0) {
        Protocol::FirmwarePacket data{};
        device.SendFirmwareChunk(data);
        QTRY_COMPARE(answers(), 2);
    }
    // Nothing more follows.
    QTest::qWait(100);
    QCOMPARE(r.acks, acks);
    QCOMPARE(r.nacks, nacks);
}

void TestVirtualInstrument::transfersEndWithTheirStatus()
{
    VI::attach("RAW");
    RawConnection connection;
    QVERIFY(connection.open());
    libusb_context *context = connection.context;
    libusb_device_handle *handle = connection.handle;
    QCOMPARE(libusb_claim_interface(handle, 0), 0);

    unsigned char buffer[64];
    RawTransfer raw;
    libusb_transfer *transfer = libusb_alloc_transfer(0);
    // Submitting twice checks that a pending transfer is refused as busy. The refused call must
    // not add a completion, which the final count of three confirms. A timeout of 0 means none, so
    // such a transfer ends only by an outside event.
    const auto submitAndHandle = [&](unsigned timeout) {
        libusb_fill_bulk_transfer(transfer, handle, 0x81, buffer, sizeof(buffer), RawTransfer::done,
                                  &raw, timeout);
        QCOMPARE(libusb_submit_transfer(transfer), 0);
        QCOMPARE(libusb_submit_transfer(transfer), int(LIBUSB_ERROR_BUSY));
    };
    submitAndHandle(20);
    // Handling events may return before the transfer has ended, so the loop waits for the callback
    // itself.
    while (raw.statuses.empty()) {
        libusb_handle_events(context);
    }
    QCOMPARE(raw.statuses.back(), LIBUSB_TRANSFER_TIMED_OUT);

    submitAndHandle(0);
    // Cancelling is only a request: the callback runs later, while events are handled. A second
    // request finds nothing left to cancel.
    QCOMPARE(libusb_cancel_transfer(transfer), 0);
    QCOMPARE(libusb_cancel_transfer(transfer), int(LIBUSB_ERROR_NOT_FOUND));
    libusb_handle_events(context);
    QCOMPARE(raw.statuses.back(), LIBUSB_TRANSFER_CANCELLED);

    submitAndHandle(0);
    // The unplug happens with the transfer pending, and its status reaches the callback through
    // event handling like the others.
    VI::detach("RAW");
    libusb_handle_events(context);
    QCOMPARE(raw.statuses.back(), LIBUSB_TRANSFER_NO_DEVICE);
    QCOMPARE(raw.statuses.size(), std::size_t(3));
    // The handle is still open after the unplug, but new work on it is refused. This failed
    // submission leaves nothing pending, so the transfer may be freed below.
    QCOMPARE(libusb_submit_transfer(transfer), int(LIBUSB_ERROR_NO_DEVICE));
    QCOMPARE(libusb_release_interface(handle, 0), int(LIBUSB_ERROR_NO_DEVICE));

    libusb_free_transfer(transfer);
}

// As with libusb: a thread that sends while no other handles events completes the transfers of
// its context itself.
void TestVirtualInstrument::synchronousTransferCompletesOtherTransfers()
{
    VI::Instrument instrument = VI::attach("SYNC");
    RawConnection connection;
    QVERIFY(connection.open());
    QCOMPARE(libusb_claim_interface(connection.handle, 0), 0);
    Protocol::PacketInfo ack{};
    ack.type = Type::Ack;
    // Sent before a transfer is there to receive it, so the frame has to wait in the instrument.
    instrument.send(ack);

    unsigned char buffer[64];
    RawTransfer raw;
    libusb_transfer *transfer = libusb_alloc_transfer(0);
    libusb_fill_bulk_transfer(transfer, connection.handle, 0x81, buffer, sizeof(buffer),
                              RawTransfer::done, &raw, 0);
    // Nothing in this test handles events explicitly. The callback can only come from within the
    // synchronous send below.
    QCOMPARE(libusb_submit_transfer(transfer), 0);
    const std::vector<uint8_t> frame = VI::frameOf(ack);
    // libusb_bulk_transfer() takes a non-const buffer, so a copy is sent and the original stays
    // for the comparison.
    std::vector<uint8_t> out = frame;
    int sent = 0;
    QCOMPARE(libusb_bulk_transfer(connection.handle, 0x01, out.data(), int(out.size()), &sent, 0),
             0);
    QCOMPARE(raw.statuses, std::vector<libusb_transfer_status>{LIBUSB_TRANSFER_COMPLETED});
    // Only actual_length bytes were received; the rest of the 64-byte buffer is uninitialised.
    QCOMPARE(std::vector<uint8_t>(buffer, buffer + transfer->actual_length), frame);
    libusb_free_transfer(transfer);
}

void TestVirtualInstrument::interruptEndsTheNextWaitForEvents()
{
    VI::attach("WAIT");
    RawConnection connection;
    QVERIFY(connection.open());
    // Closing leaves the context usable for the event calls below, but with no device left to
    // cause events.
    connection.close();
    // The counter is not tied to one context, so the test compares against its value here rather
    // than against zero.
    const unsigned stranded = VI::strandedEventWaits();
    VI::setEventWaitLimit(2000ms);
    // The interrupt comes before anyone waits and must be remembered. The next wait then returns
    // at once and is not counted as stranded. It is used up by that wait, so the following one
    // runs its full 20 ms and is counted.
    libusb_interrupt_event_handler(connection.context);
    QCOMPARE(libusb_handle_events(connection.context), 0);
    QCOMPARE(VI::strandedEventWaits(), stranded);

    // Nothing can end this one early; it lasts its time-out.
    timeval wait{0, 20000};
    QCOMPARE(libusb_handle_events_timeout_completed(connection.context, &wait, nullptr), 0);
    // The limit applies beyond this test and cleanup() does not reset it, so it is raised again
    // here.
    VI::setEventWaitLimit(60000ms);
    QCOMPARE(VI::strandedEventWaits(), stranded + 1);
}

void TestVirtualInstrument::neutralErrorTermsMeasureTheActualValues()
{
    VI::ErrorTerms neutral{};
    // With the tracking terms at 1 and the other terms at 0, the twelve-term equations reduce to
    // the actual S-parameters. What remains is rounding, which the tolerance of near() covers.
    neutral.fe10e01 = neutral.fe10e32 = neutral.re23e32 = neutral.re23e01 = 1.0;
    const VI::MeasurementModel model;
    for (double f : {1e6, 1e9, 6e9}) {
        const VI::SParameters actual = model.actual(VI::Connection::deviceUnderTest(), f);
        const VI::SParameters measured = VI::applyErrorTerms(neutral, actual);
        QVERIFY(near(measured.s11, actual.s11) && near(measured.s21, actual.s21));
        QVERIFY(near(measured.s12, actual.s12) && near(measured.s22, actual.s22));
    }
}

void TestVirtualInstrument::standardsFollowTheTwelveTermModel()
{
    const VI::MeasurementModel model;
    const double f = 2.5e9;
    const VI::ErrorTerms e = model.errorTerms(f);
    // Different standards on the two ports would reveal swapped ports. An ideal open reflects 1
    // and a short -1, which turns e / (1 - m) into -e / (1 + m). With no path between the ports,
    // only the leakage terms remain in transmission.
    const auto open =
        model.raw(VI::Connection::standards(VI::Standard::Open, VI::Standard::Short), f);
    QVERIFY(near(open.s11, e.fe00 + e.fe10e01 / (1.0 - e.fe11)));
    QVERIFY(near(open.s22, e.re33 - e.re23e32 / (1.0 + e.re22)));
    QVERIFY(near(open.s21, e.fe30) && near(open.s12, e.re03));
    const auto load =
        model.raw(VI::Connection::standards(VI::Standard::Load, VI::Standard::Load), f);
    // An ideal load reflects nothing, so the reflection readings show the directivity terms alone.
    QVERIFY(near(load.s11, e.fe00) && near(load.s22, e.re33));
    const auto through = model.raw(VI::Connection::through(), f);
    // The ideal through has S21 = S12 = 1 and no reflection of its own. The denominator holds the
    // signal bouncing between the two port matches, and the reverse direction has its own set of
    // terms.
    QVERIFY(near(through.s21, e.fe30 + e.fe10e32 / (1.0 - e.fe11 * e.fe22)));
    QVERIFY(near(through.s12, e.re03 + e.re23e01 / (1.0 - e.re11 * e.re22)));
    QVERIFY(near(through.s11, e.fe00 + e.fe10e01 * e.fe22 / (1.0 - e.fe11 * e.fe22)));
    // The cable delays turn the tracking terms with frequency.
    QVERIFY(std::abs(std::arg(model.errorTerms(1e9).fe10e32) -
                     std::arg(model.errorTerms(1.1e9).fe10e32)) > 0.1);
    // The directivity varies with frequency too, so error terms found at one frequency do not fit
    // another.
    QVERIFY(std::abs(e.fe00 - model.errorTerms(5e9).fe00) > 1e-3);
}

void TestVirtualInstrument::resonatorPassesAtItsResonance()
{
    const VI::MeasurementModel model;
    const VI::Connection dut = VI::Connection::deviceUnderTest();
    // Read from the model, so the test follows a changed resonance frequency.
    const double f0 = model.parameters().dut.frequency;
    const auto at = model.actual(dut, f0);
    QVERIFY(std::abs(at.s21) > 0.9);
    QVERIFY(std::abs(at.s11) < 0.1);
    // The resonator is reciprocal and symmetric: it looks the same from both ports.
    QVERIFY(near(at.s21, at.s12) && near(at.s11, at.s22));
    QVERIFY(std::abs(model.actual(dut, 0.5 * f0).s21) < 0.3);
    QVERIFY(std::abs(model.actual(dut, 2.0 * f0).s21) < 0.3);
    // Lossless but for the resistor: what is not reflected passes.
    const auto off = model.actual(dut, 0.8 * f0);
    // std::norm() is the squared magnitude, so this sums the reflected and transmitted shares of
    // the power, which cannot exceed 1 in a passive device.
    QVERIFY(std::norm(off.s11) + std::norm(off.s21) <= 1.0);
}

void TestVirtualInstrument::datapointsCarryTheModel()
{
    VI::Instrument instrument = attachFast("MODEL");
    instrument.setConnection(VI::Connection::through());
    DeviceReceiver r;
    Device device("MODEL");
    r.listen(device);
    device.Configure(sweep(1000000000, 2000000000, 3));
    QTRY_VERIFY(r.points.size() >= 6);
    const Protocol::Datapoint &p = r.points.back();
    // The last point may be any of the three, so the expectation is computed at the frequency it
    // carries. The model works in double, and the casts bring it to the precision of the
    // datapoint.
    const VI::SParameters expected =
        instrument.model().raw(VI::Connection::through(), double(p.frequency));
    QCOMPARE(p.real_S21, float(expected.s21.real()));
    QCOMPARE(p.imag_S21, float(expected.s21.imag()));
    QCOMPARE(p.real_S11, float(expected.s11.real()));
    QCOMPARE(p.imag_S22, float(expected.s22.imag()));
}

void TestVirtualInstrument::noiseIsSeeded()
{
    const VI::SParameters clean{0.5, 0.25, 0.25, 0.5};
    // The arguments are the noise level and the seed. Sources with equal seeds must give equal
    // noise, and a different seed must not.
    VI::NoiseSource a(0.01, 7), b(0.01, 7), c(0.01, 8);
    const VI::SParameters first = a.apply(clean);
    const VI::SParameters same = b.apply(clean);
    const VI::SParameters other = c.apply(clean);
    QVERIFY(near(first.s11, same.s11) && near(first.s22, same.s22));
    QVERIFY(!near(first.s11, other.s11));
    // The noise has to change the value, yet stay within ten times its level of 0.01.
    QVERIFY(!near(first.s11, clean.s11) && std::abs(first.s11 - clean.s11) < 0.1);
    VI::NoiseSource none(0.0, 7);
    QVERIFY(near(none.apply(clean).s21, clean.s21, 0.0));
}

void TestVirtualInstrument::frequencyStepRules_data()
{
    // A null array leaves the variable unset, so those rows check the default rule, while "exact"
    // names the same rule openly.
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<int>("step");
    // Qt Test checks the type of each value against its column at run time, hence the 1u literals
    // and the qulonglong casts in the rows.
    QTest::addColumn<uint>("index");
    QTest::addColumn<qulonglong>("frequency");
    // 1 GHz to 2 GHz + 37 Hz in 101 points: the exact step is 10 MHz + 0.37 Hz.
    QTest::newRow("exact, first step")
        << QByteArray() << int(VI::FrequencyStep::Exact) << 1u << qulonglong(1010000000);
    // 50 steps of 10000000.37 Hz are 500000018.5 Hz, and the half hertz is dropped.
    QTest::newRow("exact, middle")
        << QByteArray("exact") << int(VI::FrequencyStep::Exact) << 50u << qulonglong(1500000018);
    QTest::newRow("exact, last") << QByteArray() << int(VI::FrequencyStep::Exact) << 100u
                                 << qulonglong(2000000037);
    // The step is cut to 10000000 Hz before it is multiplied, so the loss grows with the index.
    // The last point ends 37 Hz short of the stop frequency.
    QTest::newRow("whole hertz, middle")
        << QByteArray("hertz") << int(VI::FrequencyStep::WholeHertz) << 50u
        << qulonglong(1500000000);
    QTest::newRow("whole hertz, last") << QByteArray("hertz") << int(VI::FrequencyStep::WholeHertz)
                                       << 100u << qulonglong(2000000000);
    // The span in single precision is 1 GHz + 64 Hz.
    QTest::newRow("single precision, first step")
        << QByteArray("float") << int(VI::FrequencyStep::SinglePrecision) << 1u
        << qulonglong(1010000001);
    // 1000000064 / 100 is 10000000.64. Single precision holds only whole numbers at that size, so
    // the step becomes 10000001 Hz and the last point lands 63 Hz beyond the stop frequency.
    QTest::newRow("single precision, last")
        << QByteArray("float") << int(VI::FrequencyStep::SinglePrecision) << 100u
        << qulonglong(2000000100);
}

void TestVirtualInstrument::frequencyStepRules()
{
    QFETCH(QByteArray, variable);
    QFETCH(int, step);
    QFETCH(uint, index);
    QFETCH(qulonglong, frequency);
    if (!variable.isNull()) {
        qputenv("VNA_VIRTUAL_STEP", variable);
    }
    const auto options = VI::instrumentsFromEnvironment();
    // Without a list of serials the environment describes one instrument.
    QCOMPARE(options.size(), size_t(1));
    QCOMPARE(int(options[0].step), step);
    QCOMPARE(VI::Acquisition::pointFrequency(1000000000, 2000000037, 101, index, options[0].step),
             uint64_t(frequency));
}

void TestVirtualInstrument::environmentDescribesTheInstruments_data()
{
    QTest::addColumn<QByteArray>("serials");
    QTest::addColumn<QByteArray>("speed");
    QTest::addColumn<QByteArray>("connection");
    QTest::addColumn<QStringList>("expectedSerials");
    QTest::addColumn<int>("pacing");
    QTest::addColumn<int>("kind");
    QTest::newRow("defaults") << QByteArray() << QByteArray() << QByteArray()
                              << QStringList{"VIRTUAL-0001"} << int(VI::Pacing::IfBandwidth)
                              << int(VI::Connection::Kind::DeviceUnderTest);
    QTest::newRow("two, fast, through")
        << QByteArray("A1,B2") << QByteArray("usb") << QByteArray("through")
        << QStringList{"A1", "B2"} << int(VI::Pacing::FullSpeedUsb)
        << int(VI::Connection::Kind::Through);
    // An empty list of serials differs from an unset one: it asks for no instruments, where the
    // unset variable gives the default one.
    QTest::newRow("none") << QByteArray("") << QByteArray("unlimited") << QByteArray("short")
                          << QStringList{} << int(VI::Pacing::Unlimited)
                          << int(VI::Connection::Kind::Standards);
}

void TestVirtualInstrument::environmentDescribesTheInstruments()
{
    QFETCH(QByteArray, serials);
    QFETCH(QByteArray, speed);
    QFETCH(QByteArray, connection);
    QFETCH(QStringList, expectedSerials);
    QFETCH(int, pacing);
    QFETCH(int, kind);
    const auto set = [](const char *name, const QByteArray &value) {
        // isNull() rather than isEmpty(), because an empty value has to be passed on as such for
        // the row without instruments.
        if (!value.isNull()) {
            qputenv(name, value);
        }
    };
    set("VNA_VIRTUAL_SERIALS", serials);
    set("VNA_VIRTUAL_SPEED", speed);
    set("VNA_VIRTUAL_CONNECTION", connection);
    qputenv("VNA_VIRTUAL_NOISE", "0.002");
    const std::vector<VI::InstrumentOptions> instruments = VI::instrumentsFromEnvironment();
    QStringList found;
    for (const auto &options : instruments) {
        found << QString::fromStdString(options.serial);
        QCOMPARE(int(options.pacing), pacing);
        QCOMPARE(int(options.connection.kind), kind);
        QCOMPARE(options.noise, 0.002);
    }
    // Comparing the lists also checks the order and number of the instruments, including none.
    QCOMPARE(found, expectedSerials);
}

void TestVirtualInstrument::environmentRejectsUnknownValues()
{
    qputenv("VNA_VIRTUAL_SPEED", "warp");
    QVERIFY_EXCEPTION_THROWN(VI::instrumentsFromEnvironment(), std::runtime_error);
    // Each bad value is removed before the next is set. Otherwise the earlier one would still
    // throw and hide a missing check of the later one.
    qunsetenv("VNA_VIRTUAL_SPEED");
    qputenv("VNA_VIRTUAL_STEP", "double");
    QVERIFY_EXCEPTION_THROWN(VI::instrumentsFromEnvironment(), std::runtime_error);
    qunsetenv("VNA_VIRTUAL_STEP");
    // A valid number at the start is not enough; trailing characters have to be rejected.
    qputenv("VNA_VIRTUAL_NOISE", "0.1x");
    QVERIFY_EXCEPTION_THROWN(VI::instrumentsFromEnvironment(), std::runtime_error);
}

// The class is defined in a source file, so the meta-object code that moc generates for Q_OBJECT
// has to be included after it.
VNA_TEST_MAIN(TestVirtualInstrument)
#include "tst_virtualinstrument.moc"
