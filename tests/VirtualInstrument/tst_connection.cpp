// What is connected to the simulated instrument's ports: the standards follow a calibration kit's
// model, and a named pipe swaps them while the instrument runs.
#include "VirtualInstrument/controlchannel.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "kitstandards.h"
#include "testmain.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VI = VirtualInstrument;
using VI::Connection;
using VI::Standard;

// Lets the test tables store a Connection in a column and QFETCH read it back.
Q_DECLARE_METATYPE(VI::Connection)

namespace {

// The ports count only for the Standards kind. For a through or the device under test they have no
// meaning, so differing port values still compare as equal.
bool same(const Connection &a, const Connection &b)
{
    if (a.kind != b.kind) {
        return false;
    }
    return a.kind != Connection::Kind::Standards || (a.port1 == b.port1 && a.port2 == b.port2);
}

// Writes to the pipe as a shell's echo does: open, write, close.
void writeToPipe(const QString &path, const std::string &text)
{
    // With O_NONBLOCK, opening for writing fails at once when nobody has the pipe open for
    // reading; a plain open would block the test.
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    // A failed check returns from this helper alone; the calling test goes on, already marked as
    // failed.
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
}

}

class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void commandsChangeTheConnection_data();
    void commandsChangeTheConnection();
    void standardsFollowTheKitModel_data();
    void standardsFollowTheKitModel();
    void idealStandardsAndNothingConnected();
    void pipeSwapsWhatIsConnected();
    void linesThatAreNotCommandsChangeNothing();
    void closingAndOpeningTheChannelAgain();
};

// Runs after each test, because several of them attach an instrument under the same serial,
// CONTROL-1.
void TestConnection::cleanup()
{
    VI::detachAll();
}

// Rows that are not understood repeat the starting connection as the expected one, so a rejected
// command must not leave a partial change behind.
void TestConnection::commandsChangeTheConnection_data()
{
    QTest::addColumn<Connection>("before");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("understood");
    QTest::addColumn<Connection>("after");
    const auto dut = Connection::deviceUnderTest();
    const auto standards = [](Standard a, Standard b) { return Connection::standards(a, b); };
    // A port command given while no standards are connected starts from two empty ports, so port 2
    // ends up as Nothing here.
    QTest::newRow("short on port 1 after the device")
        << dut << "port1 short" << true << standards(Standard::Short, Standard::Nothing);
    QTest::newRow("load on port 2 keeps port 1")
        << standards(Standard::Open, Standard::Nothing) << "port2 load" << true
        << standards(Standard::Open, Standard::Load);
    QTest::newRow("nothing on port 1")
        << standards(Standard::Load, Standard::Load) << "port1 nothing" << true
        << standards(Standard::Nothing, Standard::Load);
    QTest::newRow("through") << standards(Standard::Load, Standard::Load) << "through" << true
                             << Connection::through();
    QTest::newRow("device under test") << Connection::through() << "dut" << true << dut;
    // Blanks around and between the words don't matter, and neither does the carriage return of a
    // line with Windows line ends.
    QTest::newRow("blanks and a carriage return")
        << dut << "  port2   open \r" << true << standards(Standard::Nothing, Standard::Open);
    QTest::newRow("unknown standard") << dut << "port1 match" << false << dut;
    QTest::newRow("unknown port") << dut << "port3 open" << false << dut;
    QTest::newRow("missing standard") << dut << "port1" << false << dut;
    // A valid beginning is not enough: one word too many rejects the whole command.
    QTest::newRow("extra word") << dut << "through now" << false << dut;
    QTest::newRow("extra word after a port") << dut << "port1 open now" << false << dut;
    QTest::newRow("empty") << dut << "" << false << dut;
}

void TestConnection::commandsChangeTheConnection()
{
    QFETCH(Connection, before);
    QFETCH(QString, command);
    QFETCH(bool, understood);
    QFETCH(Connection, after);
    // applyCommand() changes its argument in place and returns whether it understood the text, so
    // both results are checked.
    Connection connection = before;
    QCOMPARE(VI::applyCommand(command.toStdString(), connection), understood);
    QVERIFY(same(connection, after));
}

void TestConnection::standardsFollowTheKitModel_data()
{
    QTest::addColumn<double>("frequency");
    for (double f : {1e6, 150e6, 1e9, 2.345e9, 6e9}) {
        QTest::newRow(qPrintable(QString::number(f))) << f;
    }
}

// Both sides start from the same kit values, so the tolerance of 1e-12 leaves room for rounding
// only. Placing the open on port 1 and the short on port 2 checks two standards with one call,
// through s11 and s22.
void TestConnection::standardsFollowTheKitModel()
{
    QFETCH(double, frequency);
    auto kit = KitStandards::nonIdealKit();
    VI::MeasurementModel::Parameters parameters;
    parameters.standards = KitStandards::standardsOf(kit);
    const VI::MeasurementModel model(parameters);
    const auto expected = kit.toReflection(frequency);
    const auto openShort =
        model.actual(Connection::standards(Standard::Open, Standard::Short), frequency);
    const auto load =
        model.actual(Connection::standards(Standard::Load, Standard::Load), frequency);
    const auto through = model.actual(Connection::through(), frequency);
    QVERIFY(std::abs(openShort.s11 - expected.Open) < 1e-12);
    QVERIFY(std::abs(openShort.s22 - expected.Short) < 1e-12);
    QVERIFY(std::abs(load.s11 - expected.Load) < 1e-12);
    QVERIFY(std::abs(through.s21 - expected.ThroughS21) < 1e-12);
    QVERIFY(std::abs(through.s12 - expected.ThroughS12) < 1e-12);
    // These are exact zeros: the through's line has 50 ohm and reflects nothing, and separate
    // standards on the two ports pass no signal between them.
    QCOMPARE(through.s11, std::complex<double>(0.0));
    QCOMPARE(openShort.s21, std::complex<double>(0.0));
    // Not the ideal standards.
    QVERIFY(std::abs(openShort.s11 - 1.0) > 1e-4);
}

void TestConnection::idealStandardsAndNothingConnected()
{
    // Default parameters mean ideal standards at every tested frequency: 1 for an open, -1 for a
    // short, 0 for a load. An empty port reflects like an ideal open.
    const VI::MeasurementModel model;
    for (double f : {1e6, 3e9}) {
        const auto a = model.actual(Connection::standards(Standard::Open, Standard::Short), f);
        QCOMPARE(a.s11, std::complex<double>(1.0));
        QCOMPARE(a.s22, std::complex<double>(-1.0));
        const auto b = model.actual(Connection::standards(Standard::Load, Standard::Nothing), f);
        QCOMPARE(b.s11, std::complex<double>(0.0));
        QCOMPARE(b.s22, std::complex<double>(1.0));
        QCOMPARE(model.actual(Connection::through(), f).s21, std::complex<double>(1.0));
    }
    // An open with a kit's capacitance differs from nothing at all.
    VI::MeasurementModel::Parameters parameters;
    parameters.standards.openCapacitance[0] = 50;
    const VI::MeasurementModel capacitive(parameters);
    const auto c = capacitive.actual(Connection::standards(Standard::Open, Standard::Nothing), 1e9);
    // A capacitance without loss turns the phase of the reflection but keeps its magnitude at 1.
    QVERIFY(std::abs(std::abs(c.s11) - 1.0) < 1e-12);
    // The angle is -2 atan(2 pi f C Z0). With 50 fF, 1 GHz and 50 ohm the product is 0.0157, which
    // gives -1.80 degrees, so adding 1.80 must leave nearly zero.
    QVERIFY(std::abs(std::arg(c.s11) * 180 / M_PI + 1.80) < 0.01);
    QCOMPARE(c.s22, std::complex<double>(1.0));
}

void TestConnection::pipeSwapsWhatIsConnected()
{
    // Declared before the channel and therefore destroyed after it, so the folder outlives the
    // channel that uses the pipe in it.
    QTemporaryDir folder;
    const QString path = folder.filePath("control");
    auto instrument = VI::attach("CONTROL-1");
    auto second = VI::attach("CONTROL-2");
    // One channel serves both instruments, so a single line changes what is connected to each.
    VI::ControlChannel channel(path.toStdString(), {instrument, second});
    struct stat info;
    // The pipe must exist as soon as the constructor returns, as this check does not wait.
    QCOMPARE(stat(path.toLocal8Bit().constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));

    writeToPipe(path, "port1 short\n");
    // The command takes effect some time after the write, so the connection is polled.
    QTRY_VERIFY(
        same(instrument.connection(), Connection::standards(Standard::Short, Standard::Nothing)));
    // The line is split over two openings of the pipe, and the first half has to wait for its end.
    // Joined, the text puts a load on port 2, replaces both standards by the through, then starts
    // from empty ports with an open on port 1. Without the through, port 2 would still have the
    // load.
    writeToPipe(path, "port2 lo");
    writeToPipe(path, "ad\nthrough\nport1 open\n");
    QTRY_VERIFY(
        same(instrument.connection(), Connection::standards(Standard::Open, Standard::Nothing)));
    QVERIFY(same(second.connection(), instrument.connection()));
    writeToPipe(path, "dut\n");
    QTRY_VERIFY(same(instrument.connection(), Connection::deviceUnderTest()));
}

void TestConnection::linesThatAreNotCommandsChangeNothing()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("control");
    auto instrument = VI::attach("CONTROL-1");
    VI::ControlChannel channel(path.toStdString(), {instrument});
    // The valid command comes last, so its effect also shows that the lines before it have been
    // read. Port 1 must still be Nothing, which it would not be if the unknown standard had been
    // accepted.
    writeToPipe(path, "port1 mismatch\n\n   \nport2 short\n");
    QTRY_VERIFY(
        same(instrument.connection(), Connection::standards(Standard::Nothing, Standard::Short)));
}

void TestConnection::closingAndOpeningTheChannelAgain()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("control");
    auto instrument = VI::attach("CONTROL-1");
    {
        // Its reader waits for the pipe; closing must end that wait.
        VI::ControlChannel channel(path.toStdString(), {instrument});
    }
    // A pipe that already exists is used as it is.
    VI::ControlChannel again(path.toStdString(), {instrument});
    writeToPipe(path, "through\n");
    QTRY_VERIFY(same(instrument.connection(), Connection::through()));
    // A pipe cannot be created in a folder that does not exist, and the constructor reports this
    // by throwing.
    QVERIFY_EXCEPTION_THROWN(
        VI::ControlChannel(folder.filePath("no/such/folder/control").toStdString(), {instrument}),
        std::runtime_error);
}

VNA_TEST_MAIN(TestConnection)
#include "tst_connection.moc"
