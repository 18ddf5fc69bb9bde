/*
 * Drives the manual control dialog against a virtual instrument and checks the records that reach
 * it, as well as the readings the dialog shows. Each test starts with a fresh instrument and a
 * device connected by serial number; most then open the dialog, act on widgets found by object
 * name, and wait for the send queue to drain before looking at what arrived. Opening the dialog
 * itself sends one record, so later checks count from index 1. Status readings come in
 * asynchronously and are therefore polled with the QTRY macros.
 */
#include "CustomWidgets/siunitedit.h"
#include "Device/device.h"
#include "Device/manualcontroldialog.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "appwindow.h"
#include "screenfitting.h"
#include "sendbarrier.h"
#include "testmain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>
#include <memory>

namespace VI = VirtualInstrument;
using Type = Protocol::PacketType;

using Action = std::function<void(ManualControlDialog &)>;
using Change = std::function<void(Protocol::ManualControl &)>;
// QtTest keeps data columns in QVariant, so both function types need a metatype before addColumn
// and QFETCH can carry them.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Change)

namespace {

// Attaching, detaching and opening the device all use this one serial; they have to agree for the
// device to reach the instrument.
const char serial[] = "MANUAL-1";

// Looks through the whole child tree by object name and type. T may be a base class: asking for
// QAbstractButton finds check boxes and radio buttons alike.
template <typename T> T *widget(QObject &dialog, const char *name)
{
    auto found = dialog.findChild<T *>(name);
    if (!found) {
        // qFatal ends the program, so callers can dereference the result without a null check; a
        // renamed widget stops the run with its name.
        qFatal("no widget %s", name);
    }
    return found;
}

// Encodes a record the way it travels, so that one comparison covers all its wire fields and a
// mismatch can be printed as hex.
QByteArray frameOf(const Protocol::ManualControl &control)
{
    Protocol::PacketInfo packet{};
    packet.type = Type::ManualControl;
    packet.manual = control;
    const std::vector<uint8_t> frame = VI::frameOf(packet);
    // This QByteArray constructor copies the bytes, so the result outlives the local vector.
    return QByteArray(reinterpret_cast<const char *>(frame.data()), int(frame.size()));
}

// The helpers from here on return an action to be run later on a dialog. The lambda copies only
// the name pointer, not the text, so names must be string literals or otherwise outlive the
// action.
Action toggle(const char *name)
{
    return [=](ManualControlDialog &d) { widget<QAbstractButton>(d, name)->toggle(); };
}

// Unlike toggle(), click() does nothing on a disabled button, and on a radio button that is
// already checked it leaves the state alone.
Action click(const char *name)
{
    return [=](ManualControlDialog &d) { widget<QAbstractButton>(d, name)->click(); };
}

// As the user picks from the list: the pick is the trigger, even of the entry already shown.
Action pick(const char *name, int index)
{
    return [=](ManualControlDialog &d) {
        auto box = widget<QComboBox>(d, name);
        box->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, never from setCurrentIndex, so it has to be
        // raised by hand.
        emit box->activated(index);
    };
}

// Sets the value from code, in base units such as hertz, without going through the keyboard.
Action enter(const char *name, double value)
{
    return [=](ManualControlDialog &d) { widget<SIUnitEdit>(d, name)->setValue(value); };
}

// Typed over the whole value and committed with Return.
Action type(const char *name, const QString &text)
{
    return [=](ManualControlDialog &d) {
        auto box = widget<QAbstractSpinBox>(d, name);
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    };
}

double number(ManualControlDialog &d, const char *name)
{
    return widget<QLineEdit>(d, name)->text().toDouble();
}

}

// QtTest runs the private slots in the order they are declared, with init() and cleanup() around
// each test and around each data row. A slot ending in _data supplies the rows for the test of the
// same name.
class TestManualControlDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensWithOneRecordOfTheDefaults();
    void eachControlSendsItsField_data();
    void eachControlSendsItsField();
    void spinBoxesSendOnlyCommittedValues_data();
    void spinBoxesSendOnlyCommittedValues();
    void absoluteLO1FollowedByTheIFs();
    void absoluteLO2SetsIF2();
    void choosingAFrequencyTypeSendsNothing();
    void frequenciesOutsideTheirFieldAreClamped();
    void statusRecordShownWithItsTexts();
    void zeroReferenceShowsWithoutFailing();
    void readoutsAreInert();
    void fitsOnTheScreen();
    void readingsFollowTheSettings();
    void sendsNothingOnceItsDeviceIsGone_data();
    void sendsNothingOnceItsDeviceIsGone();
    void mainWindowSendsItsModeAgainWhenTheDialogCloses();

private:
    void open();
    std::vector<Protocol::ManualControl> records() const;
    // The records sent since `from`, once everything queued has gone out.
    std::vector<Protocol::ManualControl> sentSince(std::size_t from);

    // Members are destroyed in reverse order, so the dialog goes before the device it was built
    // on, and the device before its instrument. cleanup() keeps the same order.
    std::unique_ptr<VI::Instrument> instrument;
    std::unique_ptr<Device> device;
    std::unique_ptr<ManualControlDialog> dialog;
};

// The instrument has to be attached first, because the device is then opened by that serial. The
// dialog is left to open(), so that a test can set the instrument's status beforehand.
void TestManualControlDialog::init()
{
    instrument = std::make_unique<VI::Instrument>(VI::attach(serial));
    device = std::make_unique<Device>(serial);
}

void TestManualControlDialog::cleanup()
{
    dialog.reset();
    device.reset();
    instrument.reset();
    // Leaves no instrument attached for the next test, including after a test that detached or
    // attached one itself.
    VI::detachAll();
}

void TestManualControlDialog::open()
{
    dialog = std::make_unique<ManualControlDialog>(*device);
    dialog->show();
}

// Lists the manual control records in the order the instrument holds them, so an index into the
// list marks a point in the test.
std::vector<Protocol::ManualControl> TestManualControlDialog::records() const
{
    std::vector<Protocol::ManualControl> result;
    for (const auto &received : instrument->received(Type::ManualControl)) {
        result.push_back(received.packet.manual);
    }
    return result;
}

std::vector<Protocol::ManualControl> TestManualControlDialog::sentSince(std::size_t from)
{
    // Without this wait a check could run while a record is still queued, and "nothing was sent"
    // would pass too early. If the wait does not succeed the list is empty, which fails the
    // callers that expect records.
    if (!everythingSent(*device, *instrument)) {
        return {};
    }
    const auto all = records();
    // The min keeps the start iterator in range when fewer than `from` records have arrived; the
    // result is then empty. With 3 records and from = 1 the last two are returned.
    return {all.begin() + std::min(from, all.size()), all.end()};
}

void TestManualControlDialog::opensWithOneRecordOfTheDefaults()
{
    open();
    const auto sent = sentSince(0);
    QCOMPARE(sent.size(), std::size_t(1));
    // Multi-byte fields are little-endian: 80FF0100 reads as 0x0001FF80, which is 130944. LO1 is
    // the 1 GHz source plus a 60 MHz first IF, and LO2 is that 60 MHz plus a 250 kHz second IF.
    const QByteArray payload = QByteArray::fromHex("00"               // source enables, power
                                                   "00CA9A3B00000000" // 1 GHz
                                                   "00"               // low-band source off
                                                   "40420F00"         // 1 MHz
                                                   "80"               // high band, 0 dB
                                                   "00"               // amplifier, switch, LO1
                                                   "00512E3F00000000" // LO1 1.06 GHz
                                                   "00"               // LO2 off
                                                   "90579703"         // LO2 60.25 MHz
                                                   "00"               // receivers off
                                                   "80FF0100"         // 130944 samples
                                                   "00");             // no window
    // Skips the 4 bytes ahead of the payload and compares the 35 bytes listed above, leaving out
    // whatever follows them in the frame.
    QCOMPARE(frameOf(sent[0]).mid(4, 35).toHex(), payload.toHex());
}

// Each row gives an action, the change it should make to the opening record, and the number of
// records it should cause. Fields a row does not mention are thereby required to stay as they
// were.
void TestManualControlDialog::eachControlSendsItsField_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("records");
    using M = Protocol::ManualControl;
    QTest::newRow("high-band chip enable")
        << toggle("SourceCE") << Change([](M &m) { m.SourceHighCE = 1; }) << 1;
    QTest::newRow("high-band RF enable")
        << toggle("SourceRFEN") << Change([](M &m) { m.SourceHighRFEN = 1; }) << 1;
    QTest::newRow("high-band power")
        << pick("SourceHighPower", 3) << Change([](M &m) { m.SourceHighPower = 3; }) << 1;
    QTest::newRow("lowpass") << pick("SourceLowpass", 2)
                             << Change([](M &m) { m.SourceHighLowpass = 2; }) << 1;
    // LO1 follows the source in its default mode: 2.5 GHz + 60 MHz = 2.56 GHz. LO2 depends on the
    // IFs alone and does not move.
    QTest::newRow("high-band frequency, LO1 coupled")
        << enter("SourceHighFrequency", 2.5e9) << Change([](M &m) {
               m.SourceHighFrequency = 2500000000;
               m.LO1Frequency = 2560000000;
           })
        << 1;
    QTest::newRow("low-band enable")
        << toggle("SourceLowEnable") << Change([](M &m) { m.SourceLowEN = 1; }) << 1;
    QTest::newRow("low-band power")
        << pick("SourceLowPower", 2) << Change([](M &m) { m.SourceLowPower = 2; }) << 1;
    // With the high band active LO1 follows the high-band source, so this change must leave LO1 at
    // 1.06 GHz.
    QTest::newRow("low-band frequency, high band active")
        << enter("SourceLowFrequency", 5e6) << Change([](M &m) { m.SourceLowFrequency = 5000000; })
        << 1;
    // LO1 now tracks the 1 MHz low-band source: 1 MHz + 60 MHz = 61 MHz. This click and the port 2
    // click below produce two records, and both must already hold the final state.
    QTest::newRow("low band chosen, LO1 follows it") << click("SwitchLowband") << Change([](M &m) {
        m.SourceHighband = 0;
        m.LO1Frequency = 61000000;
    }) << 2;
    // The field counts attenuation in quarter decibels without the sign: 0.25 dB is 1, and 31.75
    // dB is 127.
    QTest::newRow("attenuator -0.25")
        << type("Attenuator", "-0.25") << Change([](M &m) { m.attenuator = 1; }) << 1;
    QTest::newRow("attenuator -31.75")
        << type("Attenuator", "-31.75") << Change([](M &m) { m.attenuator = 127; }) << 1;
    QTest::newRow("amplifier") << toggle("AmplifierEnable")
                               << Change([](M &m) { m.AmplifierEN = 1; }) << 1;
    QTest::newRow("port 2") << click("Port2Switch") << Change([](M &m) { m.PortSwitch = 1; }) << 2;
    QTest::newRow("LO1 chip enable") << toggle("LO1CE") << Change([](M &m) { m.LO1CE = 1; }) << 1;
    QTest::newRow("LO1 RF enable") << toggle("LO1RFEN") << Change([](M &m) { m.LO1RFEN = 1; }) << 1;
    // IF1 enters both sums: LO1 = 1 GHz + 70 MHz, and LO2 = 70 MHz + 250 kHz = 70.25 MHz. One edit
    // must still give a single record rather than one per LO.
    QTest::newRow("IF1, both LOs coupled") << enter("IF1", 70e6) << Change([](M &m) {
        m.LO1Frequency = 1070000000;
        m.LO2Frequency = 70250000;
    }) << 1;
    QTest::newRow("LO2 enable") << toggle("LO2EN") << Change([](M &m) { m.LO2EN = 1; }) << 1;
    QTest::newRow("IF2, LO2 coupled")
        << enter("IF2", 300e3) << Change([](M &m) { m.LO2Frequency = 60300000; }) << 1;
    QTest::newRow("port 1 receiver")
        << toggle("Port1Enable") << Change([](M &m) { m.Port1EN = 1; }) << 1;
    QTest::newRow("port 2 receiver")
        << toggle("Port2Enable") << Change([](M &m) { m.Port2EN = 1; }) << 1;
    QTest::newRow("reference receiver")
        << toggle("RefEnable") << Change([](M &m) { m.RefEN = 1; }) << 1;
    QTest::newRow("samples") << type("Samples", "1024") << Change([](M &m) { m.Samples = 1024; })
                             << 1;
    QTest::newRow("window") << pick("cbWindow", 3) << Change([](M &m) { m.WindowType = 3; }) << 1;
    // Picking the entry already shown changes no field, yet it must still send the record once
    // more.
    QTest::newRow("window picked again") << pick("cbWindow", 0) << Change([](M &) {}) << 1;
}

void TestManualControlDialog::eachControlSendsItsField()
{
    QFETCH(Action, action);
    QFETCH(Change, change);
    QFETCH(int, records);
    open();
    const std::vector<Protocol::ManualControl> initial = sentSince(0);
    QCOMPARE(initial.size(), std::size_t(1));
    action(*dialog);
    const std::vector<Protocol::ManualControl> sent = sentSince(1);
    QCOMPARE(int(sent.size()), records);
    // Starts from the record the dialog really sent on opening, so the rows need not repeat the
    // defaults.
    Protocol::ManualControl expected = initial[0];
    change(expected);
    for (const auto &record : sent) {
        // Where two records are expected, each is held to the same final state, so an intermediate
        // one with only half the change fails.
        QCOMPARE(frameOf(record).toHex(), frameOf(expected).toHex());
    }
}

void TestManualControlDialog::spinBoxesSendOnlyCommittedValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("attenuator");
    QTest::addColumn<uint>("samples");
    // Each prefix of these is a value of its own the box would otherwise send.
    QTest::newRow("attenuator") << "Attenuator"
                                << "-12.25" << 49 << 130944u;
    QTest::newRow("samples") << "Samples"
                             << "2560" << 0 << 2560u;
}

// Types without committing, then commits, and counts the records after each step. The row also
// gives the field it does not edit, which must keep its default.
void TestManualControlDialog::spinBoxesSendOnlyCommittedValues()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(int, attenuator);
    QFETCH(uint, samples);
    open();
    QCOMPARE(sentSince(0).size(), std::size_t(1));
    auto box = widget<QAbstractSpinBox>(*dialog, name.toLatin1().constData());
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, typed);
    // All characters are in the box by now but Return has not been pressed, so no partial value
    // such as -1 or -12 may have gone out.
    QVERIFY(sentSince(1).empty());
    QTest::keyClick(box, Qt::Key_Return);
    const auto sent = sentSince(1);
    QCOMPARE(sent.size(), std::size_t(1));
    // For the attenuator row, 12.25 dB / 0.25 dB = 49.
    QCOMPARE(int(sent[0].attenuator), attenuator);
    QCOMPARE(sent[0].Samples, samples);
    // The arrows commit at once.
    QTest::keyClick(box, Qt::Key_Up);
    // Two records are already accounted for, the opening one and the one from Return, so exactly
    // one more must come from the arrow key.
    QCOMPARE(sentSince(2).size(), std::size_t(1));
}

// With LO1 set directly the dependency turns round: IF1 becomes LO1 minus the source, and LO2
// follows as IF1 plus IF2.
void TestManualControlDialog::absoluteLO1FollowedByTheIFs()
{
    open();
    // Changing the type sends nothing, so the frequency edit below is still the record at index 1.
    pick("LO1FreqType", 1)(*dialog);
    auto lo1 = widget<SIUnitEdit>(*dialog, "LO1Frequency");
    auto if1 = widget<SIUnitEdit>(*dialog, "IF1");
    auto lo2 = widget<SIUnitEdit>(*dialog, "LO2Frequency");
    enter("SourceHighFrequency", 1.5e9)(*dialog);
    // 1.06 GHz - 1.5 GHz = -440 MHz, and adding the 250 kHz IF2 gives -439.75 MHz. The edits show
    // negative results as they are.
    QCOMPARE(if1->value(), -440e6);
    QCOMPARE(lo2->value(), -439.75e6);
    QCOMPARE(lo1->value(), 1.06e9);
    auto sent = sentSince(1);
    QCOMPARE(sent.size(), std::size_t(1));
    QCOMPARE(sent[0].SourceHighFrequency, uint64_t(1500000000));
    QCOMPARE(sent[0].LO1Frequency, uint64_t(1060000000));

    enter("LO1Frequency", 1.7e9)(*dialog);
    // 1.7 GHz - 1.5 GHz = 200 MHz, so LO2 becomes 200.25 MHz, which the record must carry as well.
    QCOMPARE(if1->value(), 200e6);
    QCOMPARE(lo2->value(), 200.25e6);
    sent = sentSince(2);
    QCOMPARE(sent.size(), std::size_t(1));
    QCOMPARE(sent[0].LO1Frequency, uint64_t(1700000000));
    QCOMPARE(sent[0].LO2Frequency, 200250000u);
}

void TestManualControlDialog::absoluteLO2SetsIF2()
{
    open();
    pick("LO2FreqType", 1)(*dialog);
    enter("LO2Frequency", 61e6)(*dialog);
    // IF2 is now the derived value: LO2 - IF1 = 61 MHz - 60 MHz = 1 MHz. LO1 does not depend on it
    // and stays put.
    QCOMPARE(widget<SIUnitEdit>(*dialog, "IF2")->value(), 1e6);
    const auto sent = sentSince(1);
    QCOMPARE(sent.size(), std::size_t(1));
    QCOMPARE(sent[0].LO2Frequency, 61000000u);
    QCOMPARE(sent[0].LO1Frequency, uint64_t(1060000000));
}

// A type choice only decides which edit of a pair is open for input and which is derived. The
// values do not change with it, so there is nothing new to send.
void TestManualControlDialog::choosingAFrequencyTypeSendsNothing()
{
    open();
    auto lo1 = widget<SIUnitEdit>(*dialog, "LO1Frequency");
    auto if1 = widget<SIUnitEdit>(*dialog, "IF1");
    QVERIFY(!lo1->isEnabled());
    QVERIFY(if1->isEnabled());
    pick("LO1FreqType", 1)(*dialog);
    QVERIFY(lo1->isEnabled());
    QVERIFY(!if1->isEnabled());
    pick("LO2FreqType", 1)(*dialog);
    QVERIFY(widget<SIUnitEdit>(*dialog, "LO2Frequency")->isEnabled());
    QVERIFY(!widget<SIUnitEdit>(*dialog, "IF2")->isEnabled());
    QCOMPARE(lo1->value(), 1.06e9);
    QCOMPARE(if1->value(), 60e6);
    QVERIFY(sentSince(1).empty());
    pick("LO1FreqType", 0)(*dialog);
    QVERIFY(!lo1->isEnabled());
    QVERIFY(if1->isEnabled());
}

// The edits take any number; what does not fit its wire field is sent as the nearest that does.
void TestManualControlDialog::frequenciesOutsideTheirFieldAreClamped()
{
    open();
    enter("SourceLowFrequency", 5e9)(*dialog);
    enter("SourceHighFrequency", -1e6)(*dialog);
    const auto sent = sentSince(1);
    QCOMPARE(sent.size(), std::size_t(2));
    // 5 GHz exceeds the largest unsigned 32-bit value, 4294967295, and is cut to it.
    QCOMPARE(sent[0].SourceLowFrequency, 4294967295u);
    QCOMPARE(sent[1].SourceHighFrequency, uint64_t(0));
    // LO1 = 60 MHz above a negative source: 59 MHz.
    QCOMPARE(sent[1].LO1Frequency, uint64_t(59000000));
}

void TestManualControlDialog::statusRecordShownWithItsTexts()
{
    Protocol::ManualStatus status{};
    status.port1min = -1234;
    status.port1max = 5678;
    status.port2min = -2;
    status.port2max = 3;
    status.refmin = -32768;
    status.refmax = 32767;
    status.refreal = 2.0f;
    status.refimag = 0.0f;
    // (0 + 1i) / (2 + 0i) = 0.5i: magnitude 0.5 is 20·log10(0.5) = -6.0 dB, at 90 degrees.
    status.port1real = 0.0f; // half the reference, 90 degrees ahead
    status.port1imag = 1.0f;
    // The magnitude is sqrt(0.1² + 0.1²) = 0.141421; over the reference of 2 that is 0.0707, or
    // -23.0 dB, at -45 degrees.
    status.port2real = 0.1f;
    status.port2imag = -0.1f;
    status.source_locked = 1;
    status.LO_locked = 0;
    instrument->setManualStatus(status);
    open();
    // Waits for a status record to arrive before the remaining fields are read once, without
    // polling.
    QTRY_COMPARE(widget<QLineEdit>(*dialog, "port1referenced")->text(), QString("-6.0db@90°"));
    const QStringList expected = {"-1234",  "5678",  "1",        "90",  "-6.0db@90°",
                                  "-2",     "3",     "0.141421", "-45", "-23.0db@-45°",
                                  "-32768", "32767", "2",        "0"};
    const char *names[] = {"port1min", "port1max", "port1mag", "port1phase", "port1referenced",
                           "port2min", "port2max", "port2mag", "port2phase", "port2referenced",
                           "refmin",   "refmax",   "refmag",   "refphase"};
    QStringList shown;
    for (const char *name : names) {
        shown << widget<QLineEdit>(*dialog, name)->text();
    }
    QCOMPARE(shown, expected);
    QVERIFY(widget<QCheckBox>(*dialog, "SourceLocked")->isChecked());
    QVERIFY(!widget<QCheckBox>(*dialog, "LO1locked")->isChecked());

    // Swaps the two lock flags while the dialog is open, which shows that each box follows its own
    // flag and that later records also update the display.
    status.source_locked = 0;
    status.LO_locked = 1;
    instrument->setManualStatus(status);
    QTRY_VERIFY(widget<QCheckBox>(*dialog, "LO1locked")->isChecked());
    QVERIFY(!widget<QCheckBox>(*dialog, "SourceLocked")->isChecked());
}

// The reference is 0 + 0i, so port 1 divides a non-zero value by zero and port 2 divides zero by
// zero. Only some text is required in those two fields; its wording is left open.
void TestManualControlDialog::zeroReferenceShowsWithoutFailing()
{
    Protocol::ManualStatus status{};
    status.port1real = 1.0f;
    status.port1max = 77;
    instrument->setManualStatus(status);
    open();
    QTRY_COMPARE(widget<QLineEdit>(*dialog, "port1max")->text(), QString("77"));
    QVERIFY(!widget<QLineEdit>(*dialog, "port1referenced")->text().isEmpty());
    QVERIFY(!widget<QLineEdit>(*dialog, "port2referenced")->text().isEmpty());
    QCOMPARE(widget<QLineEdit>(*dialog, "refmag")->text(), QString("0"));
}

void TestManualControlDialog::readoutsAreInert()
{
    open();
    for (const char *name : {"port1mag", "refphase", "port2referenced"}) {
        auto edit = widget<QLineEdit>(*dialog, name);
        QVERIFY(edit->isEnabled());
        QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
        QVERIFY(edit->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    auto locked = widget<QCheckBox>(*dialog, "SourceLocked");
    // Aims at the centre of the lock indicator through the dialog's window. Neither its check mark
    // nor the record count may change.
    QTest::mouseClick(dialog->window(), Qt::LeftButton, {},
                      locked->mapTo(dialog->window(), locked->rect().center()));
    QVERIFY(!locked->isChecked());
    QVERIFY(sentSince(1).empty());
}

// The virtual instrument's receivers hear the source through the attenuator and the amplifier;
// the port readings over the reference stay the same.
// The test platform's screen is lower than all blocks at once, as a small laptop's is: the
// blocks scroll, down to the reference readings.
void TestManualControlDialog::fitsOnTheScreen()
{
    open();
    QVERIFY2(offTheScreen(*dialog).isEmpty(), qPrintable(offTheScreen(*dialog)));
    auto area = dialog->findChild<QScrollArea *>();
    QVERIFY(area);
    for (const char *name : {"refphase", "IF1", "IF2"}) {
        auto field = widget<QWidget>(*dialog, name);
        const QPoint centre = field->mapTo(area->widget(), field->rect().center());
        // The margins are half the field's size plus one pixel, so scrolling to the centre brings
        // the whole field into view and not just its middle.
        area->ensureVisible(centre.x(), centre.y(), field->width() / 2 + 1,
                            field->height() / 2 + 1);
        // The position is mapped to the viewport after scrolling, so the rectangle reflects where
        // the field now appears.
        const QRect shown(field->mapTo(area->viewport(), QPoint()), field->size());
        QVERIFY2(area->viewport()->rect().contains(shown), name);
    }
}

// Settings build on one another here, and each expected ratio is relative to the first reading.
// The decibel figures therefore add up from step to step, and the order of the steps matters.
void TestManualControlDialog::readingsFollowTheSettings()
{
    open();
    // All of these are off in the opening record, so one toggle each switches them on.
    for (const char *name : {"SourceCE", "SourceRFEN", "AmplifierEnable", "LO1CE", "LO1RFEN",
                             "LO2EN", "Port1Enable", "Port2Enable", "RefEnable"}) {
        toggle(name)(*dialog);
    }
    const auto reference = [this] { return number(*dialog, "refmag"); };
    QTRY_VERIFY(reference() > 0 && widget<QCheckBox>(*dialog, "SourceLocked")->isChecked());
    const double start = reference();
    const QString referenced = widget<QLineEdit>(*dialog, "port2referenced")->text();
    const double peak = number(*dialog, "refmax");
    // Accepts a reading within 1 % of the expected multiple of the starting value.
    const auto near = [&](double expectedRatio) {
        return std::abs(reference() / start / expectedRatio - 1.0) < 0.01;
    };

    type("Attenuator", "-6")(*dialog);
    // -6 dB is a factor of about 0.50. Both ports and the reference drop together, so the
    // referenced text must not change, while the peak must fall below 0.6 of its earlier value.
    QTRY_VERIFY(near(std::pow(10.0, -6.0 / 20)));
    QCOMPARE(widget<QLineEdit>(*dialog, "port2referenced")->text(), referenced);
    QVERIFY(number(*dialog, "refmax") < 0.6 * peak);

    pick("SourceHighPower", 3)(*dialog); // 9 dB more
    // -6 dB + 9 dB leaves +3 dB, a factor of about 1.41.
    QTRY_VERIFY(near(std::pow(10.0, 3.0 / 20)));

    toggle("AmplifierEnable")(*dialog); // 40 dB less
    // +3 dB - 40 dB = -37 dB, a factor of about 0.014.
    QTRY_VERIFY(near(std::pow(10.0, -37.0 / 20)));

    toggle("AmplifierEnable")(*dialog);
    QTRY_VERIFY(near(std::pow(10.0, 3.0 / 20)));
    type("Samples", "65472")(*dialog); // half the samples, half the sum
    // 65472 is half of 130944, so the factor of 1.41 falls to about 0.71.
    QTRY_VERIFY(near(std::pow(10.0, 3.0 / 20) / 2));

    toggle("SourceCE")(*dialog); // the source is off: only noise is left
    QTRY_VERIFY(reference() < start * 1e-3);
    QVERIFY(!widget<QCheckBox>(*dialog, "SourceLocked")->isChecked());
}

void TestManualControlDialog::sendsNothingOnceItsDeviceIsGone_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("unplugged, then back") << true;
    QTest::newRow("replaced by a reconnect") << false;
}

// The dialog outlives the device it was built on, and a new device with the same serial takes its
// place. Edits made in the old dialog must neither reach the new device nor touch the destroyed
// one.
void TestManualControlDialog::sendsNothingOnceItsDeviceIsGone()
{
    QFETCH(bool, unplugged);
    Protocol::ManualStatus status{};
    status.port1min = 1;
    instrument->setManualStatus(status);
    open();
    QTRY_COMPARE(widget<QLineEdit>(*dialog, "port1min")->text(), QString("1"));
    if (unplugged) {
        bool lost = false;
        // The lambda refers to a local variable; destroying the device below ends the connection
        // before that variable goes out of scope.
        connect(device.get(), &Device::ConnectionLost, this, [&] { lost = true; });
        VI::detach(serial);
        QTRY_VERIFY(lost);
        device.reset(); // as the main window does
        instrument = std::make_unique<VI::Instrument>(VI::attach(serial));
    } else {
        device.reset();
    }
    device = std::make_unique<Device>(serial);
    // Counted after the swap, so that records already held by the instrument now attached are not
    // taken for new ones.
    const std::size_t before = records().size();

    // toggle() changes the state even of a disabled box, so this still exercises the dialog's
    // handling of the change where a real click could not.
    toggle("SourceCE")(*dialog);
    click("Port2Switch")(*dialog);
    enter("IF1", 10e6)(*dialog);
    QCOMPARE(sentSince(before).size(), std::size_t(0));
    QCOMPARE(widget<QLineEdit>(*dialog, "port1min")->text(), QString("1"));
    QVERIFY(!widget<QCheckBox>(*dialog, "SourceCE")->isEnabled());
}

// As the user opens it: from the "Device" menu of a main window on the network analyzer.
void TestManualControlDialog::mainWindowSendsItsModeAgainWhenTheDialogCloses()
{
    // Releases the fixture's device first, since the window connects to the same instrument with a
    // device of its own.
    device.reset();
    AppWindow window;
    window.resize(1280, 800);
    window.show();
    QVERIFY(window.getDevice());
    QVERIFY(everythingSent(*window.getDevice(), *instrument));
    // Drops the start-up traffic once it has all arrived, so the counts below cover only what the
    // dialog causes.
    instrument->clearReceived();
    window.findChild<QAction *>("actionManual_Control")->trigger();
    auto opened = window.findChild<ManualControlDialog *>();
    QVERIFY(opened);
    QVERIFY(opened->isVisible());
    QCOMPARE(opened->windowModality(), Qt::ApplicationModal);
    QCOMPARE(opened->windowTitle(), QString("Manual System Control"));
    toggle("SourceCE")(*opened);
    QVERIFY(everythingSent(*window.getDevice(), *instrument));
    // One record from opening the dialog and one from the toggle. No sweep settings may be sent
    // while the dialog is open.
    QCOMPARE(instrument->received(Type::ManualControl).size(), std::size_t(2));
    QVERIFY(instrument->received(Type::SweepSettings).empty());

    opened->reject();
    QVERIFY(everythingSent(*window.getDevice(), *instrument));
    const auto sweeps = instrument->received(Type::SweepSettings);
    QCOMPARE(sweeps.size(), std::size_t(1));
    // The sweep has to come after the last manual record; otherwise the instrument would be left
    // in manual mode.
    QVERIFY(sweeps[0].time > instrument->received(Type::ManualControl).back().time);
}

// The moc include below is needed because a class with Q_OBJECT is defined in this source file
// rather than in a header.
VNA_TEST_MAIN(TestManualControlDialog)

#include "tst_manualcontroldialog.moc"
