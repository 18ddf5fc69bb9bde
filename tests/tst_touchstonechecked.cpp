/*
 * Qt tests check Touchstone::toFileChecked against the plain writer and against places where
 * writing fails, then look at permissions and symbolic links. largeSet builds the data, with the
 * point count setting the file size or marking which write a file came from. failureText turns an
 * exception into text that can be compared. The tests rely on POSIX features such as umask, chmod
 * and /proc, and one row needs the right to mount a disk.
 */
#include "filesizelimit.h"
#include "smalldisk.h"
#include "testmain.h"
#include "touchstone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>
#include <stdexcept>

namespace {

// A 2-port set large enough to pass any small file size limit.
Touchstone largeSet(unsigned int points)
{
    Touchstone set(2);
    for (unsigned int i = 0; i < points; ++i) {
        // Frequencies rise in steps of 1 MHz, so three points lie at 1, 2 and 3 MHz. Two ports
        // need 2 x 2 = 4 values per point.
        set.AddDatapoint({1e6 + i * 1e6, {{0.5, -0.25}, {0.125, 0.0}, {0.0, 1.0}, {-0.75, 0.5}}});
    }
    return set;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An empty result means that the write succeeded. Exceptions not derived from std::runtime_error
// pass through and fail the test.
QString failureText(const Touchstone &set, const QString &name)
{
    try {
        set.toFileChecked(name.toStdString(), Touchstone::Unit::GHz,
                          Touchstone::Format::RealImaginary);
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return QString();
}

}

class TestTouchstoneChecked : public QObject
{
    Q_OBJECT
private slots:
    void writesWhatThePlainWriterWrites();
    void unwritablePlacesAreReported_data();
    void unwritablePlacesAreReported();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void newFileGetsTheUsualPermissions();
    void replacedFileKeepsItsPermissions();
    void writesThroughASymbolicLink();
};

void TestTouchstoneChecked::writesWhatThePlainWriterWrites()
{
    QTemporaryDir dir;
    const auto set = largeSet(20);
    set.toFile(dir.filePath("plain").toStdString(), Touchstone::Unit::MHz,
               Touchstone::Format::DBAngle);
    // The .s1p ending does not fit two ports, so the file is expected as checked.s2p, and the
    // returned name must be the one really written.
    const auto written = set.toFileChecked(dir.filePath("checked.s1p").toStdString(),
                                           Touchstone::Unit::MHz, Touchstone::Format::DBAngle);
    QCOMPARE(QString::fromStdString(written), dir.filePath("checked.s2p"));
    QCOMPARE(contents(dir.filePath("checked.s2p")), contents(dir.filePath("plain.s2p")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

void TestTouchstoneChecked::unwritablePlacesAreReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("missing folder") << "no/such/folder/out"
                                    << "no/such/folder/out.s2p";
    // absoluteFilePath returns an absolute path unchanged, so this row leaves the temporary
    // folder. Ordinary files cannot be created in /proc, even by root.
    QTest::newRow("read-only folder") << "/proc/out.s2p"
                                      << "/proc/out.s2p";
    QTest::newRow("a folder by that name") << "taken"
                                           << "taken.s2p";
}

void TestTouchstoneChecked::unwritablePlacesAreReported()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QTemporaryDir dir;
    // Made for each row, though only the last one writes to this name.
    QDir(dir.path()).mkdir("taken.s2p");
    const auto path = QDir(dir.path()).absoluteFilePath(name);
    const auto writtenPath = QDir(dir.path()).absoluteFilePath(written);
    const auto text = failureText(largeSet(3), path);
    // Only the start is compared, because the reason after the colon differs between rows.
    QVERIFY2(text.startsWith("Unable to write file " + writtenPath + ": "), qPrintable(text));
    // isFile is false for a folder too, so this also holds where a folder has the name.
    QVERIFY(!QFileInfo(writtenPath).isFile());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

void TestTouchstoneChecked::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("sizeLimited");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file size limit") << true << "File too large";
    QTest::newRow("full disk") << false << "No space left on device";
}

void TestTouchstoneChecked::fullDiskKeepsTheOldFile()
{
    QFETCH(bool, sizeLimited);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    SmallDisk disk("64k");
    // Only the full disk row needs the mount; the size limit row runs without that right.
    if (!sizeLimited && !disk.mounted()) {
        QSKIP("Mounting a small disk is not permitted here");
    }
    const auto place = sizeLimited ? dir.path() : disk.path();
    const auto path = place + "/out.s2p";
    // Two points make a file small enough to be written in both rows, giving an old file to
    // protect.
    largeSet(2).toFileChecked(path.toStdString(), Touchstone::Unit::GHz,
                              Touchstone::Format::RealImaginary);
    const auto before = contents(path);
    QString text;
    {
        // The limit covers just this one write and ends before the checks. Each of the 1000 points
        // takes nine numbers, at least 18 bytes with separators, so the file needs over 18000
        // bytes against the 4096 allowed.
        std::unique_ptr<FileSizeLimit> limit(sizeLimited ? new FileSizeLimit(4096) : nullptr);
        text = failureText(largeSet(1000), path);
    }
    QCOMPARE(text, "Unable to write file " + path + ": " + reason);
    QCOMPARE(contents(path), before);
    // Hidden files are included so that a partly written temporary file would be noticed.
    QCOMPARE(QDir(place).entryList(QDir::Files | QDir::Hidden), QStringList{"out.s2p"});
}

void TestTouchstoneChecked::newFileGetsTheUsualPermissions()
{
    QTemporaryDir dir;
    // A fixed mask makes the result predictable: 0666 without the bits of 022 is 0644. The mask
    // belongs to the whole process, so it is put back after the write.
    const mode_t mask = umask(022);
    largeSet(1).toFileChecked(dir.filePath("new").toStdString(), Touchstone::Unit::GHz,
                              Touchstone::Format::RealImaginary);
    umask(mask);
    struct stat status;
    QCOMPARE(stat(QFile::encodeName(dir.filePath("new.s2p")).constData(), &status), 0);
    // The mask 07777 drops the file type bits from st_mode and keeps the permission and special
    // bits.
    QCOMPARE(status.st_mode & 07777, mode_t(0644));
}

void TestTouchstoneChecked::replacedFileKeepsItsPermissions()
{
    QTemporaryDir dir;
    const auto path = dir.filePath("kept.s2p");
    largeSet(1).toFileChecked(path.toStdString(), Touchstone::Unit::GHz,
                              Touchstone::Format::RealImaginary);
    const auto encoded = QFile::encodeName(path);
    // 0640 differs from the 0644 a new file gets under the common mask 022, so keeping it can be
    // told from starting afresh.
    chmod(encoded.constData(), 0640);
    largeSet(5).toFileChecked(path.toStdString(), Touchstone::Unit::GHz,
                              Touchstone::Format::RealImaginary);
    struct stat status;
    QCOMPARE(stat(encoded.constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
    // Five points instead of one prove that the second write really replaced the contents.
    QCOMPARE(Touchstone::fromFile(path.toStdString()).points(), 5u);
}

void TestTouchstoneChecked::writesThroughASymbolicLink()
{
    QTemporaryDir dir;
    const auto target = dir.filePath("target.s2p");
    largeSet(1).toFileChecked(target.toStdString(), Touchstone::Unit::GHz,
                              Touchstone::Format::RealImaginary);
    QVERIFY(QFile::link(target, dir.filePath("link.s2p")));
    largeSet(4).toFileChecked(dir.filePath("link.s2p").toStdString(), Touchstone::Unit::GHz,
                              Touchstone::Format::RealImaginary);
    // Renaming a new file over the link's own name would turn it into a regular file and leave the
    // target with its single point, so both the link and the target are checked.
    QVERIFY(QFileInfo(dir.filePath("link.s2p")).isSymLink());
    QCOMPARE(Touchstone::fromFile(target.toStdString()).points(), 4u);
}

VNA_TEST_MAIN(TestTouchstoneChecked)
#include "tst_touchstonechecked.moc"
