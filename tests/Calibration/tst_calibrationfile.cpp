/*
 * Tests how a Calibration is written to and read back from a pair of files, the calibration text
 * and a ".calkit" file with the same base name. Each test works in a fresh temporary folder, and
 * the message boxes it causes are collected by a shared watcher; a test that expects one checks it
 * and clears the watcher, because cleanup() fails on whatever is left. The loading tests feed
 * hand-built text from block() and port1Blocks() and compare point counts and type afterwards. The
 * saving tests make writing, renaming or linking fail and then compare the folder's contents and
 * the message with what each data row expects.
 */
#include "Calibration/calibration.h"
#include "failingfilecalls.h"
#include "filesizelimit.h"
#include "folderfiles.h"
#include "messageboxwatcher.h"
#include "smalldisk.h"
#include "testmain.h"
#include "textfile.h"
#include "twelvetermmodel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include <sys/mount.h>
#include <unistd.h>

using namespace TwelveTermModel;
using Type = Calibration::Type;

namespace {

// The standards from which Type::Port1SOL is built. With one of them absent the type is refused,
// as the row "incomplete type line" shows.
const std::vector<Measurement> port1Standards = {Measurement::Port1Open, Measurement::Port1Short,
                                                 Measurement::Port1Load};

// Builds the text of one measurement as the file holds it: name, seconds since the epoch, number
// of points, then a line per point. A point line has its number, its frequency and four complex
// values, each with the imaginary part before the real one, so "0.5 0.25" reads as 0.25+0.5i. With
// two points and the default start, the lines begin "0 1000000" and "1 2000000".
QString block(const QString &name, int points, uint64_t start = 1000000)
{
    QString text = name + "\n1600000000\n" + QString::number(points) + "\n";
    for (int i = 0; i < points; i++) {
        text += QString("%1 %2 0.5 0.25 0 0 0 0 0 1\n").arg(i).arg(start + 1000000 * i);
    }
    return text;
}

// Gives the three standards different first values, since three equal reflections could not be
// solved for error terms: 0.25+0.5i for the open, -0.25-0.5i for the short and -0.1+0.1i for the
// load. The spaces in the search text keep the replacement to that one pair of numbers on each
// point line.
QString port1Blocks(int points, uint64_t start = 1000000)
{
    return block("Port 1 Open", points, start) +
           block("Port 1 Short", points, start).replace(" 0.5 0.25 ", " -0.5 -0.25 ") +
           block("Port 1 Load", points, start).replace(" 0.5 0.25 ", " 0.1 -0.1 ");
}

// The order of the result is fixed as open, short, load of port 1, then load of port 2. The
// expected vectors in the data rows rely on it: {2, 0, 0, 5} means two points of the open and five
// of the port 2 load.
std::vector<unsigned> storedPoints(Calibration &cal)
{
    std::vector<unsigned> points;
    for (const auto &text : {Measurement::Port1Open, Measurement::Port1Short,
                             Measurement::Port1Load, Measurement::Port2Load}) {
        points.push_back(cal.getMeasurementInfo(text).points);
    }
    return points;
}

// Describes a file by the label of its contents, or as "other".
std::function<QString(const QByteArray &)> byLabel(const std::map<QString, QString> &labels)
{
    // The map is captured by reference, so it has to outlive the returned function; callers keep
    // it in a local variable. Contents must match a label's text completely, so a file that was
    // cut short shows up as "other".
    return [&labels](const QByteArray &bytes) {
        const auto label = labels.find(QString::fromUtf8(bytes));
        return label == labels.end() ? QString("other") : label->second;
    };
}

}

// QTest::addColumn and QFETCH pass values through the meta-type system, so both column types must
// be declared to it, outside any namespace and before their first use.
Q_DECLARE_METATYPE(std::vector<unsigned>)
Q_DECLARE_METATYPE(Calibration::Type)

class TestCalibrationFile : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around every test function and, for functions with data,
    // around every single row. No row therefore sees files or messages of an earlier one.
    void init();
    void cleanup();
    // Qt Test pairs a slot ending in "_data" with the test of the same name and runs it first to
    // fill the table. Renaming one of the two without the other breaks the pairing.
    void savesUnderTheBaseName_data();
    void savesUnderTheBaseName();
    void readsTheKitBesideTheChosenFile();
    void writesPointLines();
    void restoresAPort1Calibration();
    void reportsDamagedFiles_data();
    void reportsDamagedFiles();
    void keepsTypeOnNoneLine();
    void keepsKitWhenKitFileMissing();
    void keepsTypeWhenKitSpanTooNarrow();
    void reportsKitMeasurementErrors();
    void readsUnopenableFileAsEmpty();
    void doesNothingWhenChooserCancelled();
    void reportsUnwritableFile_data();
    void reportsUnwritableFile();
    void failedSaveKeepsTheEarlierFiles_data();
    void failedSaveKeepsTheEarlierFiles();
    void failedRenamesKeepTheEarlierPair_data();
    void failedRenamesKeepTheEarlierPair();
    void twoNamesOfOneFile_data();
    void twoNamesOfOneFile();
    void twoNamesOfOneFileThroughASecondMount();

private:
    // A one-port calibration measured on three points; what its two files and an earlier file
    // hold, labelled.
    static std::map<QString, QString> measureForTwoNames(Calibration &cal);
    // The one warning of a refused save of "cal1" in the folder.
    void checkTwoNamesRefused(const QDir &dir);

    MessageBoxWatcher watcher;
    // Replaced in init(); destroying the previous QTemporaryDir also deletes the files that the
    // last test left in it.
    std::unique_ptr<QTemporaryDir> folder;
};

void TestCalibrationFile::init()
{
    folder = std::make_unique<QTemporaryDir>();
    watcher.clear();
    watcher.arm();
}

void TestCalibrationFile::cleanup()
{
    // An unexpected message box makes an otherwise passing test fail here. Tests that expect one
    // must therefore call watcher.clear() after checking it.
    QCOMPARE(watcher.count(), 0);
}

void TestCalibrationFile::savesUnderTheBaseName_data()
{
    // The base is the chosen name without its last extension, and only dots in the file name
    // count. "cal.1.cal" loses just ".cal" and becomes "cal.1", while "run.2/cal1" stays whole
    // although its folder name has a dot.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("base");
    QTest::newRow("other extension") << "cal1.txt"
                                     << "cal1";
    QTest::newRow("no extension") << "cal1"
                                  << "cal1";
    QTest::newRow("cal extension") << "cal1.cal"
                                   << "cal1";
    QTest::newRow("two dots") << "cal.1.cal"
                              << "cal.1";
    QTest::newRow("dot in a folder name") << "run.2/cal1"
                                          << "run.2/cal1";
}

void TestCalibrationFile::savesUnderTheBaseName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, base);
    // Made for every row although only the last one saves into it; the file count below can then
    // look into both folders without distinguishing rows.
    QDir(folder->path()).mkdir("run.2");
    Calibration cal;
    QVERIFY(cal.saveToFile(folder->filePath(chosen)));
    // A calibration without measurements has no blocks to write, so its text is just the type
    // line.
    QCOMPARE(readText(folder->filePath(base + ".cal")), QString("None\n"));
    QVERIFY(QFile::exists(folder->filePath(base + ".calkit")));
    // Exactly the two files of the pair may exist. A further one, such as "cal1.txt" written under
    // the chosen name, would raise the count to three.
    const int files = QDir(folder->path()).entryList(QDir::Files).size() +
                      QDir(folder->filePath("run.2")).entryList(QDir::Files).size();
    QCOMPARE(files, 2);
}

void TestCalibrationFile::readsTheKitBesideTheChosenFile()
{
    Calkit kit;
    kit.load_Z0 = 75;
    kit.toFile(folder->filePath("cal1.calkit").toStdString());
    // The two calibration files differ in their number of points so that the test can tell which
    // was read. The result of 3 shows that the chosen "cal1.txt" is opened as it is, while the kit
    // is found by replacing the extension.
    writeText(folder->filePath("cal1.txt"), block("Through", 3));
    writeText(folder->filePath("cal1.cal"), block("Through", 5));

    Calibration cal;
    QVERIFY(cal.openFromFile(folder->filePath("cal1.txt")));
    QCOMPARE(cal.getCalibrationKit().load_Z0, 75.0);
    QCOMPARE(cal.getMeasurementInfo(Measurement::Through).points, 3u);
    QCOMPARE(cal.getMeasurementInfo(Measurement::Through).timestamp,
             QDateTime::fromSecsSinceEpoch(1600000000));
}

void TestCalibrationFile::writesPointLines()
{
    Calibration cal;
    // The values are picked to show the format: the imaginary part comes first, so Complex(0.25,
    // -0.5) is written as "-0.5 0.25".
    auto first = datapoint({Complex(0.25, -0.5), 0.0, 0.0, 1.0}, 1000000, 0);
    // Shows the rounding to six significant digits: 1234567 becomes 1.23457e+06, and 1.5e-5 stays
    // readable as 1.5e-05 instead of turning into zero.
    auto second = datapoint({Complex(150, 1.5e-5), 0.0, Complex(1234567, -0.25), 0.0}, 2000000, 1);
    cal.addMeasurement(Measurement::Port1Open, first);
    cal.addMeasurement(Measurement::Port1Open, second);
    // The timestamp is not known in advance, so the expected text takes it from the calibration
    // itself.
    const auto seconds =
        cal.getMeasurementInfo(Measurement::Port1Open).timestamp.toSecsSinceEpoch();
    std::ostringstream out;
    // The stream gets a fixed format with two decimals beforehand. If the operator used it,
    // 1.5e-05 would be written as 0.00 and the value lost; the precision must also be back at 2
    // when the operator returns, which the last check covers.
    out << std::fixed << std::setprecision(2);
    out << cal;
    QCOMPARE(QString::fromStdString(out.str()),
             QString("Port 1 Open\n%1\n2\n"
                     "0 1000000 -0.5 0.25 0 0 0 0 0 1\n"
                     "1 2000000 1.5e-05 150 -0.25 1.23457e+06 0 0 0 0\n"
                     "None\n")
                 .arg(seconds));
    QCOMPARE(out.precision(), std::streamsize(2));
}

void TestCalibrationFile::restoresAPort1Calibration()
{
    Calibration cal;
    cal.setCalibrationKit(nonIdealKit());
    measureStandards(cal, standardsOf(nonIdealKit()), port1ErrorTerms,
                     sweep(1000000, 6000000000, 51), port1Standards);
    QVERIFY(cal.constructErrorTerms(Type::Port1SOL));
    QVERIFY(cal.saveToFile(folder->filePath("port1.cal")));

    // Collects the lines that do not begin with a digit, which are the measurement names and the
    // type line; timestamps, counts and points all begin with one. The type has to come last,
    // because reading it builds the error terms from the measurements read before it.
    QStringList keys;
    for (const auto &line : readText(folder->filePath("port1.cal")).split('\n')) {
        if (!line.isEmpty() && !line.at(0).isDigit()) {
            keys << line;
        }
    }
    QCOMPARE(keys, (QStringList{"Port 1 Open", "Port 1 Short", "Port 1 Load", "Port 1"}));

    // Starts without any measurement or type, so everything compared below must have come from the
    // two files. The value of open_C1 shows that the kit was loaded as well.
    Calibration loaded;
    QVERIFY(loaded.openFromFile(folder->filePath("port1.cal")));
    QCOMPARE(loaded.getType(), Type::Port1SOL);
    QCOMPARE(loaded.getCalibrationKit().open_C1, 500.0);
    for (auto m : port1Standards) {
        const auto saved = cal.getMeasurementInfo(m);
        const auto read = loaded.getMeasurementInfo(m);
        QCOMPARE(read.points, saved.points);
        QCOMPARE(read.fmax, saved.fmax);
        // Compared in whole seconds, because the file keeps no fraction of a second.
        QCOMPARE(read.timestamp.toSecsSinceEpoch(), saved.timestamp.toSecsSinceEpoch());
    }
    const auto savedTerms = errorTerms(cal);
    const auto readTerms = errorTerms(loaded);
    QCOMPARE(readTerms.size(), savedTerms.size());
    for (size_t i = 0; i < savedTerms.size(); i++) {
        QCOMPARE(readTerms[i].frequency, savedTerms[i].frequency);
        for (auto term : terms()) {
            // The terms are computed anew from the numbers in the file, which have only six
            // significant digits. They cannot match exactly, so a small relative error is allowed.
            QVERIFY(relativeError(readTerms[i].*term, savedTerms[i].*term) < 1e-4);
        }
    }
}

void TestCalibrationFile::reportsDamagedFiles_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("error");
    // Expected result of storedPoints(). The test measures a port 2 load of five points before
    // loading, so the last entry stays 5 unless the file itself names that standard.
    QTest::addColumn<std::vector<unsigned>>("points");
    QTest::addColumn<Type>("type");
    const QString parse = "Failed to parse measurement \"%1\", aborting calibration data import.";
    const QString incomplete =
        "Incomplete calibration data, the requested \"%1\"-Calibration could not be performed.";
    // Reading stops at the damage: the open before it is kept with 2 points, the damaged short
    // ends up with 0 and not 1, and the intact load after it is no longer read.
    QTest::newRow("damaged point")
        << block("Port 1 Open", 2) + "Port 1 Short\n1600000000\n2\n0 1000000 0.5 x 0 0 0 0 0 1\n" +
               block("Port 1 Load", 2) + "Port 1\n"
        << parse.arg("Port 1 Short") << std::vector<unsigned>{2, 0, 0, 5} << Type::None;
    // Only the count line matches "\n2\n", so the short announces three points but has lines for
    // two.
    QTest::newRow("fewer points than announced")
        << block("Port 1 Open", 2) + block("Port 1 Short", 2).replace("\n2\n", "\n3\n")
        << parse.arg("Port 1 Short") << std::vector<unsigned>{2, 0, 0, 5} << Type::None;
    // The numbers are all there, but without the line break a last number that was cut off could
    // not be told from a complete one, so the whole block is refused.
    QTest::newRow("last point without line break")
        << block("Port 1 Open", 2).chopped(1) << parse.arg("Port 1 Open")
        << std::vector<unsigned>{0, 0, 0, 5} << Type::None;
    // 65536 is one more than the largest unsigned 16-bit value, 65535, and must be reported
    // instead of wrapping around to 0.
    QTest::newRow("point number beyond 16 bits")
        << "Port 1 Load\n1600000000\n1\n65536 1000000 0 0 0 0 0 0 0 0\n"
        << parse.arg("Port 1 Load") << std::vector<unsigned>{0, 0, 0, 5} << Type::None;
    // The name is recognised before the timestamp fails to parse, so the port 2 load measured
    // earlier is emptied, giving 0 instead of 5. The open after it is not read.
    QTest::newRow("damaged header")
        << "Port 2 Load\nyesterday\n3\n" + block("Port 1 Open", 2) << parse.arg("Port 2 Load")
        << std::vector<unsigned>{0, 0, 0, 0} << Type::None;
    QTest::newRow("incomplete type line")
        << block("Port 1 Open", 2) + block("Port 1 Short", 2) + "Port 1\n"
        << incomplete.arg("Port 1") << std::vector<unsigned>{2, 2, 0, 5} << Type::None;
    // The second load block replaces the first, leaving 3 points against 2 of the open and short.
    // All are kept, but the type cannot be built from them.
    QTest::newRow("inconsistent standards")
        << port1Blocks(2) + block("Port 1 Load", 3) + "Port 1\n"
        << incomplete.arg("Port 1") << std::vector<unsigned>{2, 2, 3, 5} << Type::None;
    QTest::newRow("only SOLT") << "SOLT\n"
                               << incomplete.arg("SOLT") << std::vector<unsigned>{0, 0, 0, 5}
                               << Type::None;
    // Lines that match no known name are skipped without a message. "Port 1 open" and "port 1"
    // differ from the real names only in case, which is enough to skip them.
    QTest::newRow("foreign text") << "# HZ S RI R 50\n1000 0.5 0\n\nPort 1 open\nport 1\n"
                                  << QString() << std::vector<unsigned>{0, 0, 0, 5} << Type::None;
    QTest::newRow("empty block") << block("Port 1 Open", 0) << QString()
                                 << std::vector<unsigned>{0, 0, 0, 5} << Type::None;
    // Unlike a point line, a type line at the very end of the file is accepted without its line
    // break.
    QTest::newRow("complete, no final line break")
        << port1Blocks(4) + "Port 1" << QString() << std::vector<unsigned>{4, 4, 4, 5}
        << Type::Port1SOL;
}

// A damaged file keeps what was read before the damage and never leaves a standard half-filled.
void TestCalibrationFile::reportsDamagedFiles()
{
    QFETCH(QString, content);
    QFETCH(QString, error);
    QFETCH(std::vector<unsigned>, points);
    QFETCH(Type, type);
    // A readable kit beside the file keeps the message about a missing kit from adding to the one
    // under test.
    Calkit().toFile(folder->filePath("damaged.calkit").toStdString());
    writeText(folder->filePath("damaged.cal"), content);
    Calibration cal;
    measureStandards(cal, standardsOf(Calkit()), port1ErrorTerms, sweep(1000000, 5000000, 5),
                     {Measurement::Port2Load});

    // The result is false exactly for the rows with an error text. Rows without one must not show
    // a message either; cleanup() checks that.
    QCOMPARE(cal.openFromFile(folder->filePath("damaged.cal")), error.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(watcher.count(), 1);
        QCOMPARE(watcher.records()[0].title, QString("File parsing error"));
        QCOMPARE(watcher.records()[0].text, error);
        watcher.clear();
    }
    QCOMPARE(storedPoints(cal), points);
    QCOMPARE(cal.getType(), type);
}

void TestCalibrationFile::keepsTypeOnNoneLine()
{
    Calibration cal;
    std::istringstream complete((port1Blocks(3) + "Port 1\n").toStdString());
    complete >> cal;
    QCOMPARE(cal.getType(), Type::Port1SOL);
    // A "None" line read into a finished calibration does not reset it: the type and the three
    // points of error terms remain.
    std::istringstream none("None\n");
    none >> cal;
    QCOMPARE(cal.getType(), Type::Port1SOL);
    QCOMPARE(errorTerms(cal).size(), size_t(3));
}

void TestCalibrationFile::keepsKitWhenKitFileMissing()
{
    // No kit file is written beside this one. That gives a warning but no failure: the kit set
    // before stays in use, and the type is still built with it.
    writeText(folder->filePath("nokit.cal"), port1Blocks(3) + "Port 1\n");
    Calibration cal;
    Calkit kit;
    kit.load_Z0 = 75;
    cal.setCalibrationKit(kit);
    QVERIFY(cal.openFromFile(folder->filePath("nokit.cal")));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Missing calibration kit"));
    QCOMPARE(watcher.records()[0].text,
             QString("The calibration kit file associated with the selected calibration could not "
                     "be parsed. The calibration might not be accurate. (Unable to open file)"));
    watcher.clear();
    QCOMPARE(cal.getCalibrationKit().load_Z0, 75.0);
    QCOMPARE(cal.getType(), Type::Port1SOL);
}

void TestCalibrationFile::keepsTypeWhenKitSpanTooNarrow()
{
    // The kit is measured from 1 to 3 GHz, while the blocks start at G / 2 and step by 1 MHz,
    // giving 500, 501 and 502 MHz. All three lie below the kit's span, so the type is refused, yet
    // the load succeeds and keeps the points.
    const quint64 G = 1000000000;
    auto kit = measuredKit(folder->path(), sweep(G, 3 * G, 3));
    kit.toFile(folder->filePath("narrow.calkit").toStdString());
    writeText(folder->filePath("narrow.cal"), port1Blocks(3, G / 2) + "Port 1\n");
    Calibration cal;
    QVERIFY(cal.openFromFile(folder->filePath("narrow.cal")));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Unable to perform calibration"));
    watcher.clear();
    QCOMPARE(cal.getType(), Type::None);
    QCOMPARE(cal.getMeasurementInfo(Measurement::Port1Load).points, 3u);
}

void TestCalibrationFile::reportsKitMeasurementErrors()
{
    Calkit kit;
    // The kit file itself can be read, but the measurement file it names does not exist. Unlike a
    // kit file that is missing altogether, this makes the load return false, although the points
    // are still read.
    kit.open_measurements = true;
    kit.open_file = folder->filePath("gone.s1p").toStdString();
    kit.toFile(folder->filePath("gone.calkit").toStdString());
    writeText(folder->filePath("gone.cal"), port1Blocks(3) + "Port 1\n");
    Calibration cal;
    QVERIFY(!cal.openFromFile(folder->filePath("gone.cal")));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("File parsing error"));
    QCOMPARE(watcher.records()[0].text, QString("Unable to open file"));
    watcher.clear();
    QCOMPARE(cal.getType(), Type::None);
    QCOMPARE(cal.getMeasurementInfo(Measurement::Port1Load).points, 3u);
}

void TestCalibrationFile::readsUnopenableFileAsEmpty()
{
    Calibration cal;
    measureStandards(cal, standardsOf(Calkit()), port1ErrorTerms, sweep(1000000, 5000000, 5),
                     {Measurement::Port2Load});
    // A calibration file that cannot be opened reads like an empty one: the call returns true, the
    // only message is about the kit, and the existing port 2 load keeps its 5 points.
    QVERIFY(cal.openFromFile(folder->filePath("absent.cal")));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Missing calibration kit"));
    watcher.clear();
    QCOMPARE(storedPoints(cal), (std::vector<unsigned>{0, 0, 0, 5}));
}

void TestCalibrationFile::doesNothingWhenChooserCancelled()
{
    Calibration cal;
    // Without a name, a file dialog asks for one. The watcher records the dialog, and since no
    // file gets chosen, both calls return false.
    QVERIFY(!cal.saveToFile(QString()));
    QVERIFY(!cal.openFromFile(QString()));
    QCOMPARE(watcher.count(), 2);
    QCOMPARE(watcher.records()[0].title, QString("Save calibration data"));
    QCOMPARE(watcher.records()[0].className, QString("QFileDialog"));
    QCOMPARE(watcher.records()[1].title, QString("Load calibration data"));
    watcher.clear();
}

void TestCalibrationFile::reportsUnwritableFile_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QString>("unwritten");
    QTest::newRow("missing folder")
        << "missing/folder/cal1.cal" << QString() << "missing/folder/cal1.cal";
    QTest::newRow("calibration") << "cal1.cal"
                                 << "cal1.cal"
                                 << "cal1.cal";
    QTest::newRow("kit") << "cal1.cal"
                         << "cal1.calkit"
                         << "cal1.calkit";
}

void TestCalibrationFile::reportsUnwritableFile()
{
    QFETCH(QString, chosen);
    QFETCH(QString, blocked);
    QFETCH(QString, unwritten);
    if (!blocked.isEmpty()) {
        // A folder under the file's name stops the file from being put there. This works for every
        // user, whereas removing write permission would not stop root.
        QVERIFY(QDir(folder->path()).mkdir(blocked));
    }
    Calibration cal;
    QVERIFY(!cal.saveToFile(folder->filePath(chosen)));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Unable to save calibration"));
    QCOMPARE(watcher.records()[0].text,
             "The calibration could not be written to " + folder->filePath(unwritten) + ".");
    watcher.clear();
    // Neither file of the pair is written.
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A failed save over an earlier calibration leaves that calibration and its kit as they were,
// whichever of the two new files does not fit.
void TestCalibrationFile::failedSaveKeepsTheEarlierFiles_data()
{
    QTest::addColumn<int>("newPoints");
    // Zero selects the small disk; any other value limits the size of files written in the
    // ordinary temporary folder.
    QTest::addColumn<int>("sizeLimit");
    QTest::addColumn<QString>("unwritten");
    // A point line has ten fields and so takes at least 20 bytes. Three standards of 2001 points
    // need at least 120060 bytes, well over 64k; in the next row 201 points need at least 12060,
    // over 4096.
    QTest::newRow("calibration too large for the disk") << 2001 << 0 << "cal1.cal";
    QTest::newRow("calibration too large for the file size limit") << 201 << 4096 << "cal1.cal";
    // A single point of a single standard is smaller than any kit.
    QTest::newRow("kit too large for the file size limit") << 1 << 200 << "cal1.calkit";
}

void TestCalibrationFile::failedSaveKeepsTheEarlierFiles()
{
    QFETCH(int, newPoints);
    QFETCH(int, sizeLimit);
    QFETCH(QString, unwritten);
    SmallDisk disk("64k");
    // Mounting usually needs special rights, so only the row that depends on the disk is skipped
    // without them.
    if (sizeLimit == 0 && !disk.mounted()) {
        QSKIP("Mounting a small disk is not permitted here");
    }
    const QString place = sizeLimit == 0 ? disk.path() : folder->path();
    const QString chosen = place + "/cal1.cal";
    Calibration earlier;
    measureStandards(earlier, standardsOf(Calkit()), port1ErrorTerms, sweep(1000000, 2000000, 3),
                     port1Standards);
    QVERIFY(earlier.saveToFile(chosen));
    const QString calText = readText(chosen);
    const QString kitText = readText(place + "/cal1.calkit");

    Calibration larger;
    // A kit different from the earlier one makes a wrongly replaced ".calkit" visible in the
    // comparison of texts.
    larger.setCalibrationKit(nonIdealKit());
    measureStandards(
        larger, standardsOf(nonIdealKit()), port1ErrorTerms, sweep(1000000, 6000000000, newPoints),
        newPoints == 1 ? std::vector<Measurement>{Measurement::Port1Open} : port1Standards);
    {
        // The limit lives only as long as the inner block, so it affects the save and not the
        // checks after it.
        std::unique_ptr<FileSizeLimit> limit(sizeLimit > 0 ? new FileSizeLimit(sizeLimit)
                                                           : nullptr);
        QVERIFY(!larger.saveToFile(chosen));
    }
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Unable to save calibration"));
    QCOMPARE(watcher.records()[0].text,
             "The calibration could not be written to " + place + "/" + unwritten + ".");
    watcher.clear();
    QCOMPARE(readText(chosen), calText);
    QCOMPARE(readText(place + "/cal1.calkit"), kitText);
    // Hidden files are listed too, so a temporary file left behind under a dotted name would be
    // found.
    QCOMPARE(QDir(place).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"cal1.cal", "cal1.calkit"}));

    // Starts with the other kit, so finding the default kit afterwards proves that it was read
    // from the file and not merely left in place.
    Calibration reloaded;
    reloaded.setCalibrationKit(nonIdealKit());
    QVERIFY(reloaded.openFromFile(chosen));
    QCOMPARE(reloaded.getCalibrationKit().fileText(), Calkit().fileText());
    QCOMPARE(storedPoints(reloaded), storedPoints(earlier));
}

// Renames that fail at each step of replacing a pair, on file systems with and without hard links:
// one failure leaves the earlier pair alone under its names; an earlier file that cannot go back
// is kept aside, never deleted, and the message says where. A new calibration is never left
// beside an earlier kit without the message saying so.
void TestCalibrationFile::failedRenamesKeepTheEarlierPair_data()
{
    QTest::addColumn<QStringList>("earlierFiles");
    QTest::addColumn<bool>("hardLinks");
    // Numbers of the rename calls that fail, counted from 1 within the save. With hard links, 1
    // moves the calibration into place, 2 the kit, and 3 moves the calibration back. Without links
    // the earlier files must first be moved aside: 1 and 2 are the calibration aside and into
    // place, 3 and 4 the same for the kit, then 5 moves the kit back and 6 the calibration. An
    // earlier failure shifts this: after a failed 3, call 4 already moves the calibration back.
    QTest::addColumn<QList<int>>("failingRenames");
    QTest::addColumn<QList<int>>("failingUnlinks");
    QTest::addColumn<int>("error");
    // The file the message names; an empty text means that the save succeeds.
    QTest::addColumn<QString>("unwritten");
    QTest::addColumn<QStringList>("left");
    const QStringList pair{"cal1.cal", "cal1.calkit"};
    const QStringList earlier{"cal1.cal: earlier calibration", "cal1.calkit: earlier kit"};
    const QStringList calibrationAside{"cal1.cal.XXXXXX.old: earlier calibration",
                                       "cal1.calkit: earlier kit"};
    const QStringList kitAside{"cal1.cal: earlier calibration",
                               "cal1.calkit.XXXXXX.old: earlier kit"};
    const QStringList bothAside{"cal1.cal.XXXXXX.old: earlier calibration",
                                "cal1.calkit.XXXXXX.old: earlier kit"};
    const QStringList replaced{"cal1.cal: new calibration", "cal1.calkit: new kit"};
    QTest::newRow("calibration does not move into place")
        << pair << true << QList<int>{1} << QList<int>{} << EIO << "cal1.cal" << earlier;
    QTest::newRow("kit does not move into place")
        << pair << true << QList<int>{2} << QList<int>{} << EIO << "cal1.calkit" << earlier;
    // The new calibration is already in place when the kit fails. As the earlier one cannot
    // return, the new one is removed, so that it does not stand beside the earlier kit.
    QTest::newRow("kit does not move into place, nor the calibration back")
        << pair << true << QList<int>{2, 3} << QList<int>{} << EIO << "cal1.calkit"
        << calibrationAside;
    QTest::newRow("replaced") << pair << true << QList<int>{} << QList<int>{} << EIO << QString()
                              << replaced;
    QTest::newRow("no links: calibration cannot move aside")
        << pair << false << QList<int>{1} << QList<int>{} << EIO << "cal1.cal" << earlier;
    QTest::newRow("no links: calibration does not move into place")
        << pair << false << QList<int>{2} << QList<int>{} << ENOSPC << "cal1.cal" << earlier;
    QTest::newRow("no links: calibration neither moves into place nor back")
        << pair << false << QList<int>{2, 3} << QList<int>{} << EIO << "cal1.cal"
        << calibrationAside;
    QTest::newRow("no links: kit cannot move aside")
        << pair << false << QList<int>{3} << QList<int>{} << EIO << "cal1.calkit" << earlier;
    QTest::newRow("no links: kit cannot move aside, nor the calibration back")
        << pair << false << QList<int>{3, 4} << QList<int>{} << EIO << "cal1.calkit"
        << calibrationAside;
    QTest::newRow("no links: kit does not move into place")
        << pair << false << QList<int>{4} << QList<int>{} << EACCES << "cal1.calkit" << earlier;
    QTest::newRow("no links: kit does not move into place, the calibration not back")
        << pair << false << QList<int>{4, 6} << QList<int>{} << EIO << "cal1.calkit"
        << calibrationAside;
    QTest::newRow("no links: kit neither moves into place nor back")
        << pair << false << QList<int>{4, 5} << QList<int>{} << EIO << "cal1.calkit" << kitAside;
    QTest::newRow("no links: no file moves back")
        << pair << false << QList<int>{4, 5, 6} << QList<int>{} << EIO << "cal1.calkit"
        << bothAside;
    QTest::newRow("no links: replaced")
        << pair << false << QList<int>{} << QList<int>{} << EIO << QString() << replaced;
    QTest::newRow("new calibration does not move into place")
        << QStringList() << true << QList<int>{1} << QList<int>{} << EIO << "cal1.cal"
        << QStringList();
    QTest::newRow("new kit does not move into place")
        << QStringList() << true << QList<int>{2} << QList<int>{} << EIO << "cal1.calkit"
        << QStringList();
    // As on a file system that turns read-only while saving.
    QTest::newRow("earlier kit alone: kit does not move into place, new calibration not removable")
        << QStringList{"cal1.calkit"} << true << QList<int>{2} << QList<int>{2} << EROFS
        << "cal1.calkit" << QStringList{"cal1.cal: new calibration", "cal1.calkit: earlier kit"};
    // As above, but removing the new calibration fails too. It stays beside the earlier kit, and
    // the message must then name both it and the earlier calibration kept aside.
    QTest::newRow("kit does not move into place, nor the calibration back, new one not removable")
        << pair << true << QList<int>{2, 3} << QList<int>{2} << EROFS << "cal1.calkit"
        << QStringList{"cal1.cal: new calibration", "cal1.cal.XXXXXX.old: earlier calibration",
                       "cal1.calkit: earlier kit"};
}

void TestCalibrationFile::failedRenamesKeepTheEarlierPair()
{
    QFETCH(QStringList, earlierFiles);
    QFETCH(bool, hardLinks);
    QFETCH(QList<int>, failingRenames);
    QFETCH(QList<int>, failingUnlinks);
    QFETCH(int, error);
    QFETCH(QString, unwritten);
    QFETCH(QStringList, left);
    const QString chosen = folder->filePath("cal1.cal");
    Calibration earlier;
    measureStandards(earlier, standardsOf(Calkit()), port1ErrorTerms, sweep(1000000, 2000000, 3),
                     port1Standards);
    Calibration newer;
    newer.setCalibrationKit(nonIdealKit());
    measureStandards(newer, standardsOf(nonIdealKit()), port1ErrorTerms, sweep(1000000, 3000000, 5),
                     port1Standards);
    // Maps the complete text of each possible file to a label, so the folder can be compared by
    // meaning. The two calibrations differ in points, 3 against 5, and in their kits; equal texts
    // would share one entry, and the later label would win.
    std::map<QString, QString> labels;
    for (auto [calibration, age] : {std::pair{&earlier, "earlier"}, std::pair{&newer, "new"}}) {
        std::ostringstream text;
        text << *calibration;
        labels[QString::fromStdString(text.str())] = QString(age) + " calibration";
        labels[QString::fromStdString(calibration->getCalibrationKit().fileText())] =
            QString(age) + " kit";
    }
    if (!earlierFiles.isEmpty()) {
        QVERIFY(earlier.saveToFile(chosen));
    }
    // A save writes both files, so those the row does not list are deleted afterwards. For the row
    // with the earlier kit alone, that removes "cal1.cal".
    for (const QString &name : QStringList{"cal1.cal", "cal1.calkit"}) {
        if (!earlierFiles.contains(name)) {
            QFile::remove(folder->filePath(name));
        }
    }
    bool saved;
    {
        // Set up only after the earlier save, so that the call numbers refer to the save under
        // test, and ended with the block before the folder is examined.
        FailingFileCalls calls(folder->path());
        if (!hardLinks) {
            // EPERM is what link() reports on Linux for a file system that has no hard links.
            calls.failLinks(EPERM);
        }
        for (const int call : failingRenames) {
            calls.failRename(call, error);
        }
        for (const int call : failingUnlinks) {
            calls.failUnlink(call, error);
        }
        saved = newer.saveToFile(chosen);
    }
    // Checked before the early return, so the rows that succeed are compared with the folder as
    // well.
    QCOMPARE(FolderFiles::described(folder->path(), byLabel(labels)), left);
    QCOMPARE(saved, unwritten.isEmpty());
    if (saved) {
        return;
    }
    QString text = "The calibration could not be written to " + folder->filePath(unwritten) + ".";
    for (const QString &kept : FolderFiles::keptAside(folder->path())) {
        // Removing the suffix gives back the name the file had before it was moved aside, which
        // the message mentions first.
        const QString name = QFileInfo(kept).fileName().remove(FolderFiles::keptAsideSuffix());
        text += " The earlier " + folder->filePath(name) + " is kept as " + kept + ".";
    }
    // A new file left under its name after a failed save would pass for an earlier one.
    for (const QString &file : left) {
        // Entries read "name: label". For "cal1.cal: new calibration" the part before the first ":
        // " is "cal1.cal", the file the message must name.
        if (file.contains(": new ")) {
            text += " The new " + folder->filePath(file.section(": ", 0, 0)) +
                    " could not be removed and is left over from this unfinished save.";
        }
    }
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Unable to save calibration"));
    QCOMPARE(watcher.records()[0].text, text);
    watcher.clear();
}

// Where the calibration and its kit are two names of one file, whichever is written last would
// replace the other: such a save is refused before anything is written. Hard links are names of
// their own, each replaced by its own new file.
void TestCalibrationFile::twoNamesOfOneFile_data()
{
    // The one real file; the names in "links" are made to lead to it. With "symbolic" false they
    // are hard links, and the save is expected to succeed.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<bool>("symbolic");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("kit is a symbolic link to the calibration")
        << "cal1.cal" << QStringList{"cal1.calkit"} << true
        << QStringList{"cal1.cal: earlier", "cal1.calkit: earlier"};
    QTest::newRow("calibration is a symbolic link to the kit")
        << "cal1.calkit" << QStringList{"cal1.cal"} << true
        << QStringList{"cal1.cal: earlier", "cal1.calkit: earlier"};
    QTest::newRow("both are symbolic links to one file")
        << "shared" << QStringList{"cal1.cal", "cal1.calkit"} << true
        << QStringList{"cal1.cal: earlier", "cal1.calkit: earlier", "shared: earlier"};
    // Moving a new file onto one hard link replaces only that name's directory entry, so the other
    // name is unaffected and each ends up with its own contents.
    QTest::newRow("kit is a hard link of the calibration")
        << "cal1.cal" << QStringList{"cal1.calkit"} << false
        << QStringList{"cal1.cal: calibration", "cal1.calkit: kit"};
}

void TestCalibrationFile::twoNamesOfOneFile()
{
    QFETCH(QString, file);
    QFETCH(QStringList, links);
    QFETCH(bool, symbolic);
    QFETCH(QStringList, left);
    const QDir dir(folder->path());
    writeText(dir.filePath(file), "earlier");
    for (const QString &link : links) {
        const QString target = dir.filePath(file);
        QVERIFY(symbolic ? QFile::link(target, dir.filePath(link))
                         : ::link(QFile::encodeName(target),
                                  QFile::encodeName(dir.filePath(link))) == 0);
    }
    Calibration cal;
    const auto labels = measureForTwoNames(cal);

    QCOMPARE(cal.saveToFile(dir.filePath("cal1.cal")), !symbolic);
    QCOMPARE(FolderFiles::described(dir.path(), byLabel(labels)), left);
    if (!symbolic) {
        return;
    }
    // Reading through a link shows the same text as a copy would, so the targets are checked too:
    // the refused save must leave the links themselves in place.
    for (const QString &link : links) {
        QCOMPARE(QFileInfo(dir.filePath(link)).symLinkTarget(), dir.filePath(file));
    }
    checkTwoNamesRefused(dir);
}

// The kit's name leads to the calibration through a second mount of their folder, where the
// two paths differ.
void TestCalibrationFile::twoNamesOfOneFileThroughASecondMount()
{
    const QDir dir(folder->path());
    QTemporaryDir second;
    const QByteArray secondPath = QFile::encodeName(second.path());
    // The bind mount shows the same folder under a second path. The link made below leads through
    // it, so its resolved path differs from that of "cal1.cal" although both are one file;
    // comparing paths alone would not notice.
    if (mount(QFile::encodeName(dir.path()).constData(), secondPath.constData(), nullptr, MS_BIND,
              nullptr) != 0) {
        QSKIP("mounting needs the right to mount");
    }
    // Unmounts on every way out, including the return of a failed check. It is declared after
    // "second" and "secondPath" and so is destroyed before them: the path is still valid, and the
    // temporary folder is deleted only once it no longer shows the other folder's files.
    const std::unique_ptr<const char, void (*)(const char *)> unmount(
        secondPath.constData(), [](const char *path) { umount(path); });
    writeText(dir.filePath("cal1.cal"), "earlier");
    QVERIFY(QFile::link(QDir(second.path()).filePath("cal1.cal"), dir.filePath("cal1.calkit")));
    Calibration cal;
    const auto labels = measureForTwoNames(cal);

    QVERIFY(!cal.saveToFile(dir.filePath("cal1.cal")));
    QCOMPARE(FolderFiles::described(dir.path(), byLabel(labels)),
             QStringList({"cal1.cal: earlier", "cal1.calkit: earlier"}));
    checkTwoNamesRefused(dir);
}

std::map<QString, QString> TestCalibrationFile::measureForTwoNames(Calibration &cal)
{
    // Measuring comes before the text is taken, and callers save without changing the calibration
    // again, so a written file matches its label completely.
    cal.setCalibrationKit(nonIdealKit());
    measureStandards(cal, standardsOf(nonIdealKit()), port1ErrorTerms, sweep(1000000, 2000000, 3),
                     port1Standards);
    std::ostringstream calibrationText;
    calibrationText << cal;
    return {{"earlier", "earlier"},
            {QString::fromStdString(calibrationText.str()), "calibration"},
            {QString::fromStdString(nonIdealKit().fileText()), "kit"}};
}

// Call this last in a test: a failed QCOMPARE returns only from this helper, and the caller would
// go on.
void TestCalibrationFile::checkTwoNamesRefused(const QDir &dir)
{
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Unable to save calibration"));
    // The message names the kit as the unwritten file whichever of the two is the link, and shows
    // both names as they stand in the chosen folder, not where they lead.
    QCOMPARE(watcher.records()[0].text,
             "The calibration could not be written to " + dir.filePath("cal1.calkit") +
                 ". The names " + dir.filePath("cal1.cal") + " and " + dir.filePath("cal1.calkit") +
                 " refer to the same file, so nothing was written.");
    watcher.clear();
}

// The test class has Q_OBJECT but is defined in a .cpp file, so the moc output has to be included
// here, after the class.
VNA_TEST_MAIN(TestCalibrationFile)
#include "tst_calibrationfile.moc"
