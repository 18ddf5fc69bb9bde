#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <memory>

namespace {

// Smaller than what the program stores at close.
constexpr rlim_t smallLimit = 64;

// The program as users start it, optionally under a lower file-size limit. A child inherits an
// ignored signal, and this suite ignores the file-size signal as the program does: the child gets
// the default action back, as from a shell.
class Program : public QProcess
{
public:
    explicit Program(rlim_t sizeLimit = RLIM_INFINITY) : sizeLimit(sizeLimit) {}

protected:
    void setupChildProcess() override
    {
        std::signal(SIGXFSZ, SIG_DFL);
        if (sizeLimit != RLIM_INFINITY) {
            const rlimit lower{sizeLimit, sizeLimit};
            setrlimit(RLIMIT_FSIZE, &lower);
        }
    }

private:
    rlim_t sizeLimit;
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

class TestMain : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void storesItsSettingsAtClose();
    void writePastTheFileSizeLimitKeepsTheProgramAndTheEarlierFile();

private:
    void runUntilClosed(Program &program);
    QString settingsFile() const { return home->filePath("config/VNA/Application.conf"); }

    std::unique_ptr<QTemporaryDir> home;
};

void TestMain::init()
{
    home = std::make_unique<QTemporaryDir>();
}

// The window is closed as soon as it shows; the virtual instrument is attached meanwhile.
void TestMain::runUntilClosed(Program &program)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", home->filePath("config"));
    environment.insert("XDG_CACHE_HOME", home->filePath("cache"));
    environment.insert("LD_PRELOAD", VIRTUAL_INSTRUMENT " " CLOSE_WHEN_SHOWN);
    // The preloaded libraries come before a sanitizer runtime that the program links.
    environment.insert("ASAN_OPTIONS",
                       environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    program.setProcessEnvironment(environment);
    program.setProgram(VNA_EXECUTABLE);
    program.start();
    QVERIFY2(program.waitForFinished(180000), "the program did not end after its window closed");
    const QByteArray output = program.readAllStandardError();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit,
             qPrintable(QString("ended by signal %1: %2")
                            .arg(program.exitCode())
                            .arg(QString::fromLocal8Bit(output))));
    QVERIFY2(program.exitCode() == 0, output.constData());
}

void TestMain::storesItsSettingsAtClose()
{
    Program program;
    runUntilClosed(program);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(QFileInfo(settingsFile()).size() > static_cast<qint64>(smallLimit));
}

// The settings store at close writes past the limit; the program ends as after any failed write.
void TestMain::writePastTheFileSizeLimitKeepsTheProgramAndTheEarlierFile()
{
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).path()));
    const QByteArray earlier = "[General]\nkept=1\n";
    {
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    Program program(smallLimit);
    runUntilClosed(program);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(contents(settingsFile()), earlier);
    QCOMPARE(QDir(QFileInfo(settingsFile()).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Application.conf"});
}

VNA_TEST_MAIN(TestMain)
#include "tst_main.moc"
