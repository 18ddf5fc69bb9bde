/*
 * Runs the firmware update dialog against a virtual instrument whose replies and delays a test can
 * set, then compares what the dialog shows with the packets the instrument received. A typical
 * case calls attach(), open(), choose() and start() in that order, since the device is opened by
 * serial and the dialog is built on the device. The fixture owns instrument, device and dialog,
 * and drops the device when the connection is lost or a reboot is announced, so a null device is
 * itself a result. The last case leaves the fixture's device and dialog aside and goes through the
 * main window.
 */
#include "Device/device.h"
#include "Device/firmwareupdatedialog.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "appwindow.h"
#include "filedialoganswer.h"
#include "messageboxwatcher.h"
#include "sendbarrier.h"
#include "testmain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace VI = VirtualInstrument;
using Type = Protocol::PacketType;
using namespace std::chrono_literals;

namespace {

// Shared by the attached instrument and every Device opened here, which is how the instrument is
// found again after a reboot.
const char serial[] = "FIRMWARE-1";

// One line of the status pane. Red marks the message that ended a procedure.
struct StatusLine
{
    QString text;
    bool red;
};

// The image: the magic and header, then bytes that differ from chunk to chunk.
QByteArray image(int size, const QByteArray &magic = "VNA!")
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        // The term i * 7 alone repeats every 256 bytes. Adding i / 256 shifts each chunk by one:
        // byte 256 gives 1792 + 1, which is 1 after masking, where byte 0 gives 0. Swapped or
        // repeated chunks therefore change the image.
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    }
    // Both lengths are cut to the size, so an image shorter than the magic keeps its requested
    // length.
    bytes.replace(0, std::min(size, magic.size()), magic.left(size));
    return bytes;
}

// Ends the whole test program when the name is unknown, so callers can use the result without a
// null check.
template <typename T> T *part(QObject &dialog, const char *name)
{
    auto found = dialog.findChild<T *>(name);
    if (!found) {
        qFatal("no widget %s", name);
    }
    return found;
}

}

class TestFirmwareUpdateDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startsIdleWithoutAFile();
    void imageReachesTheInstrumentWhole();
    void abortsWithItsMessage_data();
    void abortsWithItsMessage();
    void imageBeyondTheChunkAddressIsRefused_data();
    void imageBeyondTheChunkAddressIsRefused();
    void startsAgainAfterAnAbort();
    void cancellingTheChooserLeavesStartDisabled();
    void fileStaysFixedWhileAProcedureRuns();
    void neverSendsOnceItsDeviceIsGone_data();
    void neverSendsOnceItsDeviceIsGone();
    void mainWindowReconnectsAfterTheReboot();

private:
    void attach(const VI::FirmwareBehaviour &behaviour = fastBehaviour());
    void open();
    QString write(const QByteArray &bytes, const QString &name = "image.vnafw");
    void choose(const QString &path);
    void start();
    std::vector<StatusLine> statusLines() const;
    QStringList statusTexts() const;
    static VI::FirmwareBehaviour fastBehaviour();

    // One folder for the whole run. Cases reuse the default file name, and write() truncates what
    // an earlier case left there.
    QTemporaryDir files;
    // Declared in order of dependence, so that destruction runs the other way: dialog, device,
    // instrument.
    std::unique_ptr<VI::Instrument> instrument;
    std::unique_ptr<Device> device;
    std::unique_ptr<FirmwareUpdateDialog> dialog;
};

void TestFirmwareUpdateDialog::initTestCase()
{
    QVERIFY(files.isValid());
}

// Short delays that keep the cases quick. Cases change single fields of the returned copy; the
// reply fields keep their defaults.
VI::FirmwareBehaviour TestFirmwareUpdateDialog::fastBehaviour()
{
    VI::FirmwareBehaviour behaviour;
    behaviour.eraseTime = 20ms;
    behaviour.leaveDelay = 50ms;
    behaviour.rebootTime = 500ms;
    return behaviour;
}

void TestFirmwareUpdateDialog::init()
{
    // Settings stored by one case must not influence the next.
    QSettings().clear();
}

void TestFirmwareUpdateDialog::cleanup()
{
    // The dialog was given a plain pointer to the device, so it goes first, and the device goes
    // before the instrument it talks to. Cases may already have dropped the device; resetting an
    // empty pointer does nothing.
    dialog.reset();
    device.reset();
    instrument.reset();
    VI::detachAll();
}

void TestFirmwareUpdateDialog::attach(const VI::FirmwareBehaviour &behaviour)
{
    VI::InstrumentOptions options;
    options.serial = serial;
    options.firmware = behaviour;
    // The new instrument is attached before the assignment destroys the old handle. A case that
    // attaches a second time under the same serial therefore detaches first.
    instrument = std::make_unique<VI::Instrument>(VI::attach(options));
}

// With a device as the main window holds it: destroyed when the connection is lost or the
// instrument announces its reboot.
void TestFirmwareUpdateDialog::open()
{
    device = std::make_unique<Device>(serial);
    // Tests see a lost connection or an announced reboot by this pointer becoming null.
    connect(device.get(), &Device::ConnectionLost, this, [this] { device.reset(); });
    dialog = std::make_unique<FirmwareUpdateDialog>(device.get());
    connect(dialog.get(), &FirmwareUpdateDialog::DeviceRebooting, this, [this] { device.reset(); });
    dialog->show();
}

// Returns the full path inside the temporary folder. A short write ends the program, because a
// truncated image would make a case fail for the wrong reason.
QString TestFirmwareUpdateDialog::write(const QByteArray &bytes, const QString &name)
{
    const QString path = files.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

void TestFirmwareUpdateDialog::choose(const QString &path)
{
    // Has to be in place before the click, which opens the chooser. An empty path cancels it.
    FileDialogAnswer answer(path);
    part<QPushButton>(*dialog, "bFile")->click();
}

void TestFirmwareUpdateDialog::start()
{
    part<QPushButton>(*dialog, "bStart")->click();
}

// Turns each block of the pane into one line, judging its colour by the first fragment.
std::vector<StatusLine> TestFirmwareUpdateDialog::statusLines() const
{
    std::vector<StatusLine> lines;
    const QTextDocument *document = part<QPlainTextEdit>(*dialog, "status")->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // A text document has at least one block even when it is empty. A single empty block
        // therefore counts as no lines, while empty lines anywhere else are kept.
        if (block.text().isEmpty() && !block.next().isValid() && lines.empty()) {
            break; // an empty pane
        }
        const QColor color = block.begin().fragment().charFormat().foreground().color();
        lines.push_back({block.text(), color == QColor(Qt::red)});
    }
    return lines;
}

QStringList TestFirmwareUpdateDialog::statusTexts() const
{
    QStringList texts;
    for (const StatusLine &line : statusLines()) {
        texts << line.text;
    }
    return texts;
}

void TestFirmwareUpdateDialog::startsIdleWithoutAFile()
{
    attach();
    open();
    QCOMPARE(dialog->windowTitle(), QString("Firmware Update"));
    QVERIFY(!part<QPushButton>(*dialog, "bStart")->isEnabled());
    QVERIFY(part<QPushButton>(*dialog, "bFile")->isEnabled());
    QCOMPARE(part<QProgressBar>(*dialog, "progress")->value(), 0);
    QVERIFY(statusTexts().isEmpty());
    // Choosing a file is enough to enable Start. Its size and magic are judged only once the
    // procedure runs, which is why the abort cases can start with broken files.
    choose(write(image(512)));
    QCOMPARE(part<QLineEdit>(*dialog, "lFile")->text(), files.filePath("image.vnafw"));
    QVERIFY(part<QPushButton>(*dialog, "bStart")->isEnabled());
}

void TestFirmwareUpdateDialog::imageReachesTheInstrumentWhole()
{
    VI::FirmwareBehaviour behaviour = fastBehaviour();
    // Back only after the first poll, which must find nothing and write nothing.
    behaviour.rebootTime = 2500ms;
    attach(behaviour);
    open();
    // Five chunks, so each acknowledged one moves the progress by 20.
    const QByteArray bytes = image(5 * 256);
    choose(write(bytes));
    QList<int> progress;
    connect(part<QProgressBar>(*dialog, "progress"), &QProgressBar::valueChanged, this,
            [&](int value) { progress << value; });
    // Both spies are set up before the start so that neither signal can be missed.
    QSignalSpy rebooting(dialog.get(), &FirmwareUpdateDialog::DeviceRebooting);
    QSignalSpy rebooted(dialog.get(), &FirmwareUpdateDialog::DeviceRebooted);
    start();
    QVERIFY(!part<QPushButton>(*dialog, "bStart")->isEnabled());
    QVERIFY(rebooting.wait(10000));
    // The bar already stands at 0, and valueChanged is emitted only on a change, so the list
    // begins with 20.
    QCOMPARE(progress, QList<int>({20, 40, 60, 80, 100}));
    // The handler from open() was connected before the spy and has already dropped the device when
    // the spy records the signal.
    QVERIFY(!device);
    QVERIFY(rebooted.wait(10000));
    QCOMPARE(rebooted.count(), 1);
    QCOMPARE(rebooted.at(0).at(0).toString(), QString(serial));
    QCOMPARE(rebooting.count(), 1);

    const std::vector<uint8_t> kept = instrument->firmwareImage();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(kept.data()), int(kept.size())), bytes);
    QList<uint32_t> addresses;
    for (const auto &received : instrument->received(Type::FirmwarePacket)) {
        addresses << received.packet.firmware.address;
    }
    // Each chunk arrives once and in ascending order, addressed by its byte offset.
    QCOMPARE(addresses, QList<uint32_t>({0, 256, 512, 768, 1024}));
    QCOMPARE(instrument->received(Type::ClearFlash).size(), std::size_t(1));
    QCOMPARE(instrument->received(Type::PerformFirmwareUpdate).size(), std::size_t(1));

    QCOMPARE(statusTexts(),
             QStringList({"Evaluating file...", "Erasing device memory...",
                          "Transferring firmware...", "Triggering device update...",
                          "Rebooting device...", "...device enumerated, update complete"}));
    for (const StatusLine &line : statusLines()) {
        QVERIFY2(!line.red, qPrintable(line.text));
    }
    // Start stays off after a success too: the device this dialog was built on no longer exists.
    QVERIFY(!part<QPushButton>(*dialog, "bStart")->isEnabled());
    QCOMPARE(part<QProgressBar>(*dialog, "progress")->value(), 100);
    // It is the same instrument, back with the same serial.
    Device back(serial);
    QCOMPARE(back.serial(), QString(serial));
}

void TestFirmwareUpdateDialog::abortsWithItsMessage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("clearFlash");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("trigger");
    // Here and in the next column, -1 leaves the address unset, so that no chunk is singled out.
    QTest::addColumn<int>("nackAddress");
    QTest::addColumn<int>("unplugAddress");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("progress");
    // A lower bound on the run time, which shows that a timeout was really waited for. It is 0
    // where the abort needs no waiting.
    QTest::addColumn<int>("atLeastMs");
    // The replies travel as int and are cast back in the test, so the enum needs no metatype
    // declaration.
    const int ack = int(VI::Reply::Ack), nack = int(VI::Reply::Nack),
              silence = int(VI::Reply::Silence);
    const QStringList started = {"Evaluating file...", "Erasing device memory..."};
    const QStringList transferring = started + QStringList{"Transferring firmware..."};
    // 300 is 256 + 44. The magic is correct here, so only the size can stop the update.
    QTest::newRow("size not a multiple of 256")
        << image(300) << ack << ack << ack << -1 << -1
        << QStringList({"Evaluating file...", "Invalid file size"}) << 0 << 0;
    QTest::newRow("wrong magic") << image(512, "VNB!") << ack << ack << ack << -1 << -1
                                 << QStringList(
                                        {"Evaluating file...", "Invalid magic header constant"})
                                 << 0 << 0;
    // Differs from the magic in its first byte alone, as the row above does in its third, so a
    // comparison of only part of the magic would let one of them through.
    QTest::newRow("wrong first byte")
        << image(512, "XNA!") << ack << ack << ack << -1 << -1
        << QStringList({"Evaluating file...", "Invalid magic header constant"}) << 0 << 0;
    // Zero is a multiple of 256, so an empty file passes the size check and is stopped by the
    // magic.
    QTest::newRow("empty file") << QByteArray() << ack << ack << ack << -1 << -1
                                << QStringList(
                                       {"Evaluating file...", "Invalid magic header constant"})
                                << 0 << 0;
    QTest::newRow("erase refused")
        << image(1024) << nack << ack << ack << -1 << -1
        << started + QStringList{"Nack received, device does not support firmware update"} << 0
        << 0;
    // Four chunks at 0, 256, 512 and 768. Two are acknowledged before the refusal, which leaves
    // the progress at 50.
    QTest::newRow("third chunk refused")
        << image(1024) << ack << ack << ack << 512 << -1
        << transferring + QStringList{"Nack received, something went wrong"} << 50 << 0;
    // Both chunks are acknowledged before the trigger, so the progress has reached 100 when the
    // abort comes.
    QTest::newRow("trigger refused")
        << image(512) << ack << ack << nack << -1 << -1
        << transferring +
               QStringList{"Triggering device update...", "Nack received, something went wrong"}
        << 100 << 0;
    // The erase is given at least 10 seconds to answer, a chunk only at least one.
    QTest::newRow("no answer to the erase")
        << image(512) << silence << ack << ack << -1 << -1
        << started + QStringList{"Response timed out"} << 0 << 10000;
    QTest::newRow("no answer to a chunk")
        << image(512) << ack << silence << ack << -1 << -1
        << transferring + QStringList{"Response timed out"} << 0 << 1000;
    // Pulling the cable is reported as a timeout, not with a message of its own. One of four
    // chunks was acknowledged, hence 25.
    QTest::newRow("unplugged at the second chunk")
        << image(1024) << ack << ack << ack << -1 << 256
        << transferring + QStringList{"Response timed out"} << 25 << 1000;
}

void TestFirmwareUpdateDialog::abortsWithItsMessage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, clearFlash);
    QFETCH(int, chunk);
    QFETCH(int, trigger);
    QFETCH(int, nackAddress);
    QFETCH(int, unplugAddress);
    QFETCH(QStringList, messages);
    QFETCH(int, progress);
    QFETCH(int, atLeastMs);
    VI::FirmwareBehaviour behaviour = fastBehaviour();
    behaviour.clearFlash = VI::Reply(clearFlash);
    behaviour.chunk = VI::Reply(chunk);
    behaviour.trigger = VI::Reply(trigger);
    if (nackAddress >= 0) {
        behaviour.nackAddress = uint32_t(nackAddress);
    }
    if (unplugAddress >= 0) {
        behaviour.unplugAddress = uint32_t(unplugAddress);
    }
    attach(behaviour);
    open();
    const QString path = write(bytes);
    choose(path);
    QElapsedTimer elapsed;
    elapsed.start();
    start();
    // Waits for the number of lines only, so that a wrong message fails in the comparison below
    // with both texts shown. The limit has to exceed the longest bound in the table, 10000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(statusTexts().size(), messages.size(), 15000);
    const qint64 took = elapsed.elapsed();
    QCOMPARE(statusTexts(), messages);
    QVERIFY2(took >= atLeastMs, qPrintable(QString::number(took)));
    const auto lines = statusLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The message that ended the procedure is red, and the steps before it are not.
        QCOMPARE(lines[i].red, i + 1 == lines.size());
    }
    QCOMPARE(part<QProgressBar>(*dialog, "progress")->value(), progress);
    // The file stays chosen; Start is there again unless the instrument went with the cable.
    QCOMPARE(part<QLineEdit>(*dialog, "lFile")->text(), path);
    QVERIFY(part<QPushButton>(*dialog, "bFile")->isEnabled());
    QCOMPARE(part<QPushButton>(*dialog, "bStart")->isEnabled(), unplugAddress < 0);
    QCOMPARE(bool(device), unplugAddress < 0);
    if (device) {
        QVERIFY(everythingSent(*device, *instrument));
        // Two messages mean that the file itself was rejected, before anything was erased. With
        // more, the erase was requested exactly once, even if it was refused or left unanswered.
        const bool checked = messages.size() > 2;
        QCOMPARE(instrument->received(Type::ClearFlash).size(), std::size_t(checked ? 1 : 0));
    }
}

void TestFirmwareUpdateDialog::imageBeyondTheChunkAddressIsRefused_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    // One more than a 32-bit value can hold, which is the type of the chunk address.
    const qint64 fourGiB = qint64(1) << 32;
    QTest::newRow("4 GiB") << fourGiB << false;
    // Cut to 32 bits this size would be 1 GiB and look valid, while the row above would become 0.
    QTest::newRow("5 GiB") << fourGiB + fourGiB / 4 << false;
    // 4294967040 bytes, still a multiple of 256, so the size check does not interfere.
    QTest::newRow("largest that fits") << fourGiB - 256 << true;
}

// A sparse image of the size, so that the test writes only its header.
void TestFirmwareUpdateDialog::imageBeyondTheChunkAddressIsRefused()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    attach();
    open();
    const QString path = write(image(512));
    QFile sparse(path);
    // Growing the file keeps the 512 bytes already written, magic included, so only the size
    // differs from a good image.
    QVERIFY2(sparse.resize(size), qPrintable(sparse.errorString()));
    choose(path);
    start();
    if (accepted) {
        // The first chunk proves that the size was accepted. The transfer is not awaited;
        // cleanup() destroys the dialog while it is still running.
        QTRY_VERIFY(!instrument->received(Type::FirmwarePacket).empty());
        QCOMPARE(instrument->received(Type::FirmwarePacket).front().packet.firmware.address,
                 uint32_t(0));
        QCOMPARE(statusTexts(), QStringList({"Evaluating file...", "Erasing device memory...",
                                             "Transferring firmware..."}));
        return;
    }
    // Checked without waiting: the refusal comes within the click itself, and Start is available
    // again at once.
    QCOMPARE(statusTexts(), QStringList({"Evaluating file...", "File too large"}));
    QVERIFY(statusLines().back().red);
    QVERIFY(part<QPushButton>(*dialog, "bStart")->isEnabled());
    // Comes before the two checks for absence, which would prove little if a packet were still on
    // its way.
    QVERIFY(everythingSent(*device, *instrument));
    QVERIFY(instrument->received(Type::ClearFlash).empty());
    QVERIFY(instrument->received(Type::FirmwarePacket).empty());
}

void TestFirmwareUpdateDialog::startsAgainAfterAnAbort()
{
    VI::FirmwareBehaviour behaviour = fastBehaviour();
    // Refuses the second of three chunks, so the first run ends with part of the image already
    // sent.
    behaviour.nackAddress = 256;
    attach(behaviour);
    open();
    const QByteArray bytes = image(768);
    choose(write(bytes));
    start();
    // Start is disabled during a procedure, so its return marks the end of the aborted run.
    QTRY_VERIFY(part<QPushButton>(*dialog, "bStart")->isEnabled());
    QCOMPARE(statusTexts().last(), QString("Nack received, something went wrong"));

    behaviour.nackAddress.reset();
    // Changes the replies of the instrument already attached; dialog and device stay the same for
    // the second run.
    instrument->setFirmwareBehaviour(behaviour);
    QSignalSpy rebooted(dialog.get(), &FirmwareUpdateDialog::DeviceRebooted);
    start();
    QCOMPARE(statusTexts().first(), QString("Evaluating file..."));
    QVERIFY(rebooted.wait(10000));
    const std::vector<uint8_t> kept = instrument->firmwareImage();
    // The complete image must be there, with nothing left over from the chunk sent in the aborted
    // run.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(kept.data()), int(kept.size())), bytes);
    // The received packets cover both runs, and each run erases the memory anew.
    QCOMPARE(instrument->received(Type::ClearFlash).size(), std::size_t(2));
}

void TestFirmwareUpdateDialog::cancellingTheChooserLeavesStartDisabled()
{
    attach();
    open();
    const QString path = write(image(512));
    choose(path);
    QVERIFY(part<QPushButton>(*dialog, "bStart")->isEnabled());
    choose(QString()); // nothing chosen: the dialog is cancelled
    QVERIFY(!part<QPushButton>(*dialog, "bStart")->isEnabled());
    // The old path stays visible although Start is off, so the text in this field does not mean
    // that a file is ready.
    QCOMPARE(part<QLineEdit>(*dialog, "lFile")->text(), path);
}

// Another file chosen mid-transfer would replace the one being read.
void TestFirmwareUpdateDialog::fileStaysFixedWhileAProcedureRuns()
{
    VI::FirmwareBehaviour behaviour = fastBehaviour();
    // Without an answer the procedure stays in the transfer until its timeout, which leaves time
    // to look at the button.
    behaviour.chunk = VI::Reply::Silence;
    attach(behaviour);
    open();
    choose(write(image(1024)));
    auto file = part<QPushButton>(*dialog, "bFile");
    start();
    // Locked from the click on, not only once the transfer begins.
    QVERIFY(!file->isEnabled());
    QTRY_VERIFY(statusTexts().contains("Transferring firmware..."));
    QVERIFY(!file->isEnabled());
    // The timeout ends the procedure, and the chooser button must come back together with Start.
    QTRY_VERIFY_WITH_TIMEOUT(part<QPushButton>(*dialog, "bStart")->isEnabled(), 5000);
    QVERIFY(file->isEnabled());
}

void TestFirmwareUpdateDialog::neverSendsOnceItsDeviceIsGone_data()
{
    QTest::addColumn<bool>("unplugged");
    // The two rows lose the device in different ways: through the lost connection, or by its owner
    // destroying it while the instrument stays attached.
    QTest::newRow("unplugged, then back") << true;
    QTest::newRow("replaced by a reconnect") << false;
}

void TestFirmwareUpdateDialog::neverSendsOnceItsDeviceIsGone()
{
    QFETCH(bool, unplugged);
    attach();
    open();
    const QString path = write(image(512));
    choose(path);
    QVERIFY(part<QPushButton>(*dialog, "bStart")->isEnabled());
    if (unplugged) {
        VI::detach(serial);
        // The handler from open() has to drop the device before an instrument with the same serial
        // is attached again.
        QTRY_VERIFY(!device);
        attach();
    } else {
        device.reset();
    }
    QVERIFY(!part<QPushButton>(*dialog, "bStart")->isEnabled());
    // A new device with the same serial is not taken over by the open dialog, which stays tied to
    // the one it was built on.
    device = std::make_unique<Device>(serial);
    // With a live device this would enable Start, so the button now stays off because of the
    // device and not for want of a file.
    choose(path);
    QVERIFY(!part<QPushButton>(*dialog, "bStart")->isEnabled());
    // Even a click that reached the handler sends nothing.
    emit part<QPushButton>(*dialog, "bStart")->clicked();
    // The signal was emitted directly because click() does nothing on a disabled button.
    QVERIFY(everythingSent(*device, *instrument));
    QVERIFY(instrument->received(Type::ClearFlash).empty());
    // Not even the first status line appears, so the handler gave up before looking at the file.
    QVERIFY(statusTexts().isEmpty());
}

// As the user runs it: from the "Device" menu of a main window on the network analyzer.
void TestFirmwareUpdateDialog::mainWindowReconnectsAfterTheReboot()
{
    // The instrument has to be there before the window, which is expected to hold a device as soon
    // as it is shown.
    attach();
    AppWindow window;
    window.resize(1280, 800);
    window.show();
    QVERIFY(window.getDevice());
    const QString path = write(image(1024));
    FirmwareUpdateDialog *shown = nullptr;
    bool modal = false;
    // Queued before the menu action is triggered, because trigger() returns only after the dialog
    // has been dismissed. The lambda runs in the event loop inside that call, and its results are
    // checked right after it.
    QTimer::singleShot(0, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto update = qobject_cast<FirmwareUpdateDialog *>(w); update && w->isVisible()) {
                shown = update;
            }
        }
        if (!shown) {
            return;
        }
        // Forgets the packets of the update, so that what is received from here on belongs to the
        // reconnect.
        connect(shown, &FirmwareUpdateDialog::DeviceRebooting, this,
                [&] { instrument->clearReceived(); });
        FileDialogAnswer answer(path);
        part<QPushButton>(*shown, "bFile")->click();
        part<QPushButton>(*shown, "bStart")->click();
        // Read while the dialog is still open, before reject() hides it.
        modal = shown->isModal();
        // Hidden, it goes on; the window gets its input back.
        shown->reject();
    });
    window.findChild<QAction *>("actionFirmware_Update")->trigger();
    QVERIFY(shown);
    QVERIFY(modal);
    // The dialog outlives its rejection and finishes the update hidden, so its signal can still be
    // awaited here.
    QSignalSpy rebooted(shown, &FirmwareUpdateDialog::DeviceRebooted);
    MessageBoxWatcher watcher;
    // No box is expected: losing the device to an announced reboot must not be reported to the
    // user as an error.
    watcher.arm();
    QVERIFY(rebooted.wait(10000));
    // The window must have its device back by the time the signal arrives.
    QVERIFY(window.getDevice());
    QCOMPARE(window.getDevice()->serial(), QString(serial));
    QVERIFY(window.findChild<QAction *>("actionManual_Control")->isEnabled());
    // The limits request, the active mode's sweep, the reference: the network analyzer runs again.
    QTRY_VERIFY(!instrument->received(Type::Reference).empty());
    QList<Type> types;
    for (const auto &received : instrument->received()) {
        types << received.packet.type;
    }
    // The wait for the reference above ensures that the packets before it are there too. Only the
    // first three are compared, as more may follow.
    QCOMPARE(types.mid(0, 3),
             QList<Type>({Type::RequestDeviceLimits, Type::SweepSettings, Type::Reference}));
    QCOMPARE(watcher.count(), 0);
    const std::vector<uint8_t> kept = instrument->firmwareImage();
    QCOMPARE(kept.size(), std::size_t(1024));
}

VNA_TEST_MAIN(TestFirmwareUpdateDialog)

#include "tst_firmwareupdatedialog.moc"
