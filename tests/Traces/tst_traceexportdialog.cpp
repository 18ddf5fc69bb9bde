/*
 * Tests the trace export dialog through its own widgets: combo boxes are set, Save is clicked, and
 * the Touchstone file that results is read back and compared with the traces it came from. Each
 * test builds its own Fixture, fills the model with synthetic sweeps and then opens the dialog, so
 * no state passes between tests. Saving opens a file dialog and sometimes a message box inside the
 * click, so the helpers that answer or record them must be in place before Save is clicked. The
 * dialog frees itself later from the event loop, which is why the tests wait before checking
 * whether it is gone or still there.
 */
#include "Traces/traceexportdialog.h"
#include "Traces/tracemodel.h"
#include "filedialoganswer.h"
#include "filesizelimit.h"
#include "messageboxwatcher.h"
#include "testmain.h"
#include "touchstone.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cmath>

using Parameter = Trace::LiveParameter;
using Complex = std::complex<double>;

// Makes the enums usable as QVariant types, which the addColumn and QFETCH calls of the round-trip
// test depend on.
Q_DECLARE_METATYPE(Touchstone::Unit)
Q_DECLARE_METATYPE(Touchstone::Format)

namespace {

// A live trace of points from first to last, each value distinct from every other trace's.
Trace *sweep(const QString &name, Parameter parameter, unsigned int points, double first,
             double last, double seed)
{
    auto t = new Trace(name, Qt::yellow, parameter);
    t->fromLivedata(Trace::LivedataType::Overwrite, parameter);
    for (unsigned int i = 0; i < points; ++i) {
        // Spaces the points evenly with both ends included: 11 points from 1e6 to 1e9 lie 99.9e6
        // apart. A single point is a separate case because points - 1 would be zero and the
        // division would give NaN.
        const double f = points == 1 ? first : first + (last - first) * i / (points - 1);
        // The magnitude falls as the angle grows, so traces differ even where their angles meet:
        // with seeds 0.1 and 0.2, point 10 of the first is 0.89 at angle 0.2 and point 0 of the
        // second is 0.9 at angle 0.2. The magnitude stays positive, as std::polar requires, up to
        // 900 points.
        t->addData({f, std::polar(0.9 - 0.001 * i, seed + 0.01 * i)});
    }
    return t;
}

// The trace model with an export dialog over it; the dialog frees itself when it closes.
struct Fixture
{
    Trace *add(Trace *t)
    {
        model.addTrace(t);
        return t;
    }
    void open()
    {
        dialog = new TraceExportDialog(model);
        dialog->show();
    }
    // Runs before the members are destroyed, so a dialog still open goes before the model it was
    // built on. If the dialog has already freed itself, the QPointer is null and the delete does
    // nothing.
    ~Fixture() { delete dialog; }

    // Finds a box by its place in the group, which relies on the boxes being created row by row:
    // with two ports, box(1, 0) is number 2. The port count is read from the spin box on each
    // call, so the index still fits after a change of ports. An index past the last box gives
    // null, while a column past the port count lands in the next row.
    QComboBox *box(int row, int column) const
    {
        const auto boxes = dialog->findChild<QGroupBox *>("gbTraces")->findChildren<QComboBox *>();
        const int ports = dialog->findChild<QSpinBox *>("sbPorts")->value();
        return boxes.value(row * ports + column);
    }
    // Lists every entry of a box in order, "None" included. The box must exist, since the pointer
    // is used unchecked.
    QStringList offered(int row, int column) const
    {
        QStringList items;
        auto b = box(row, column);
        for (int i = 0; i < b->count(); ++i) {
            items << b->itemText(i);
        }
        return items;
    }
    QPushButton *save() const
    {
        return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
    }
    QString info(const char *name) const { return dialog->findChild<QLineEdit *>(name)->text(); }
    // Saves through the file dialog under the name given and waits for the dialog to free itself.
    void saveAs(const QString &path)
    {
        // Must exist before the click, because click() returns only once the file dialog has been
        // dealt with.
        FileDialogAnswer answer(path);
        save()->click();
        QVERIFY(answer.answered());
        QCOMPARE(answer.title(), QString("Select file for exporting traces"));
        // Deletion happens in the event loop after the click has returned, so this keeps
        // processing events until the QPointer turns null.
        QTRY_VERIFY(!dialog);
    }
    // Each of the four live traces in its place of a two-port export.
    void chooseFourLiveTraces()
    {
        // setTrace takes the column first and the row second, the reverse of box(). For k = 1 this
        // is column 1, row 0, the place of S12; for k = 2 it is column 0, row 1, the place of S21.
        for (int k = 0; k < 4; ++k) {
            QVERIFY(dialog->setTrace(k % 2, k / 2, model.trace(k)));
        }
    }
    void choose(const char *name, int index)
    {
        dialog->findChild<QComboBox *>(name)->setCurrentIndex(index);
    }

    TraceModel model;
    QPointer<TraceExportDialog> dialog;
};

// Four live traces of one sweep, as the network analyzer starts with.
void addFourLiveTraces(Fixture &f, unsigned int points = 201)
{
    // The order of these calls fixes the indices used throughout the tests: trace(0) is S11,
    // trace(1) is S12, trace(2) is S21 and trace(3) is S22.
    f.add(sweep("S11", Parameter::S11, points, 1e6, 1e9, 0.1));
    f.add(sweep("S12", Parameter::S12, points, 1e6, 1e9, 0.2));
    f.add(sweep("S21", Parameter::S21, points, 1e6, 1e9, 0.3));
    f.add(sweep("S22", Parameter::S22, points, 1e6, 1e9, 0.4));
}

Touchstone readBack(const QString &path)
{
    return Touchstone::fromFile(path.toStdString());
}

// The message boxes among what the watcher saw.
QVector<MessageBoxWatcher::Record> messageBoxes(const MessageBoxWatcher &watcher)
{
    // The watcher records the file dialog too, so the tests that count message boxes have to
    // filter by class name first.
    QVector<MessageBoxWatcher::Record> boxes;
    for (const auto &record : watcher.records()) {
        if (record.className == "QMessageBox") {
            boxes.append(record);
        }
    }
    return boxes;
}

void compareWithin(Complex actual, Complex expected)
{
    // The values pass through decimal text, and in some formats through decibels or degrees, so
    // they come back with rounding and an exact comparison would fail.
    QVERIFY2(std::abs(actual - expected) < 1e-11,
             qPrintable(QString("%1%+2i, expected %3%+4i")
                            .arg(actual.real(), 0, 'g', 15)
                            .arg(actual.imag(), 0, 'g', 15)
                            .arg(expected.real(), 0, 'g', 15)
                            .arg(expected.imag(), 0, 'g', 15)));
}

}

// Qt Test runs the private slots in the order declared here and calls a slot ending in _data first
// to supply the rows for the slot of the same name without the suffix.
class TestTraceExportDialog : public QObject
{
    Q_OBJECT
private slots:
    void form();
    void panelsPresetWritesAllFour();
    void readsBackTheSameValues_data();
    void readsBackTheSameValues();
    void onePortOffersOnlyReflections();
    void firstChoiceHidesOtherSweeps();
    void clearingEveryBoxDisablesSave();
    void portCountChangeRebuilds();
    void noneWritesZero();
    void emptyTraceFirstChoice();
    void cancelledFileDialogKeepsTheChoices();
    void setTraceRefusesWhatIsNotOffered();
    void replacingAsksAboutTheFileWritten_data();
    void replacingAsksAboutTheFileWritten();
    void unwritableFileIsReported_data();
    void unwritableFileIsReported();
    void deletedTraceLeavesTheBoxes();
    void changedTraceIsNotWritten();
    void cancelFreesTheDialog();
};

void TestTraceExportDialog::form()
{
    Fixture f;
    f.open();
    QCOMPARE(f.dialog->windowTitle(), QString("Dialog"));
    QVERIFY(!f.dialog->isModal());
    QCOMPARE(f.dialog->findChild<QSpinBox *>("sbPorts")->value(), 2);
    QCOMPARE(f.dialog->findChild<QComboBox *>("cUnit")->currentText(), QString("GHz"));
    QCOMPARE(f.dialog->findChild<QComboBox *>("cFormat")->currentText(), QString("Real/Imag"));
    QVERIFY(!f.save()->isEnabled());
    // Box (1, 1) is the last of a two-by-two grid, so finding it shows that the grid is built for
    // the default of two ports.
    QVERIFY(f.box(1, 1));
    QCOMPARE(f.offered(0, 0), QStringList{"None"});
    QVERIFY(!f.dialog->findChild<QLineEdit *>("points")->isEnabled());
}

void TestTraceExportDialog::panelsPresetWritesAllFour()
{
    Fixture f;
    addFourLiveTraces(f);
    f.open();
    QVERIFY(f.dialog->setPortNum(2));
    f.chooseFourLiveTraces();
    // These two checks pin down the orientation of the grid; a swap of row and column would leave
    // the diagonal unchanged and show up only here.
    QCOMPARE(f.box(0, 1)->currentText(), QString("S12"));
    QCOMPARE(f.box(1, 0)->currentText(), QString("S21"));
    QVERIFY(f.save()->isEnabled());
    QCOMPARE(f.info("points"), QString("201"));
    QCOMPARE(f.info("lowerFreq"), QString("1e+06"));
    QCOMPARE(f.info("upperFreq"), QString("1e+09"));

    QTemporaryDir dir;
    f.saveAs(dir.filePath("dut.s2p"));
    const auto set = readBack(dir.filePath("dut.s2p"));
    QCOMPARE(set.points(), 201u);
    // The first, middle and last of the 201 points.
    for (unsigned int i : {0u, 100u, 200u}) {
        QVERIFY(std::abs(set.point(i).frequency - f.model.trace(0)->sample(i).frequency) < 1e-3);
        for (int k = 0; k < 4; ++k) {
            // The point holds its parameters row by row, S11, S12, S21, S22, which is also the
            // order of the traces in the model, so one index serves both.
            compareWithin(set.point(i).S[k], f.model.trace(k)->sample(i).S);
        }
    }
}

void TestTraceExportDialog::readsBackTheSameValues_data()
{
    QTest::addColumn<int>("ports");
    QTest::addColumn<Touchstone::Unit>("unit");
    QTest::addColumn<Touchstone::Format>("format");
    const std::pair<const char *, Touchstone::Unit> units[] = {{"Hz", Touchstone::Unit::Hz},
                                                               {"kHz", Touchstone::Unit::kHz},
                                                               {"MHz", Touchstone::Unit::MHz},
                                                               {"GHz", Touchstone::Unit::GHz}};
    const std::pair<const char *, Touchstone::Format> formats[] = {
        {"DB", Touchstone::Format::DBAngle},
        {"MA", Touchstone::Format::MagnitudeAngle},
        {"RI", Touchstone::Format::RealImaginary}};
    // Three port counts, four units and three formats make 36 rows.
    for (int ports : {1, 2, 4}) {
        for (const auto &unit : units) {
            for (const auto &format : formats) {
                QTest::addRow("%d ports, %s, %s", ports, unit.first, format.first)
                    << ports << unit.second << format.second;
            }
        }
    }
}

void TestTraceExportDialog::readsBackTheSameValues()
{
    QFETCH(int, ports);
    QFETCH(Touchstone::Unit, unit);
    QFETCH(Touchstone::Format, format);
    Fixture f;
    // One trace per S-parameter, reflections on the diagonal.
    std::vector<std::vector<Trace *>> chosen(ports);
    for (int i = 0; i < ports; ++i) {
        for (int j = 0; j < ports; ++j) {
            // The live parameter, not the name, decides which boxes offer a trace: diagonal boxes
            // take reflections and the others transmissions. The trace named S31 therefore carries
            // the parameter S21.
            const auto parameter = i == j ? Parameter::S11 : Parameter::S21;
            // All traces share one sweep, since the first choice hides those with another. The
            // seeds keep the angles within plus and minus pi: with four ports the last one starts
            // at 0.3 * 15 - 2.0 = 2.5 and ends 50 steps later at 3.0.
            chosen[i].push_back(f.add(sweep(QString("S%1%2").arg(i + 1).arg(j + 1), parameter, 51,
                                            3.5e5, 6.0e9, 0.3 * (i * ports + j) - 2.0)));
        }
    }
    f.open();
    QVERIFY(f.dialog->setPortNum(ports));
    for (int i = 0; i < ports; ++i) {
        for (int j = 0; j < ports; ++j) {
            QVERIFY(f.dialog->setTrace(j, i, chosen[i][j]));
        }
    }
    // The enum value serves as the index into the combo box, so the entries of cUnit and cFormat
    // must stay in the order of the enums.
    f.choose("cUnit", static_cast<int>(unit));
    f.choose("cFormat", static_cast<int>(format));
    QTemporaryDir dir;
    // The name is given without an extension, and the dialog adds the one for the port count, such
    // as .s4p for four ports.
    f.saveAs(dir.filePath("roundtrip"));
    const auto path = dir.filePath(QString("roundtrip.s%1p").arg(ports));
    const auto set = readBack(path);
    QCOMPARE(set.ports(), unsigned(ports));
    QCOMPARE(set.points(), 51u);
    for (unsigned int s = 0; s < set.points(); ++s) {
        const auto p = set.point(s);
        // Twelve decimals of the unit: a thousandth of a hertz in GHz.
        QVERIFY(std::abs(p.frequency - chosen[0][0]->sample(s).frequency) < 2e-3);
        for (int i = 0; i < ports; ++i) {
            for (int j = 0; j < ports; ++j) {
                compareWithin(p.S[i * ports + j], chosen[i][j]->sample(s).S);
            }
        }
    }
}

void TestTraceExportDialog::onePortOffersOnlyReflections()
{
    Fixture f;
    addFourLiveTraces(f);
    f.open();
    QVERIFY(f.dialog->setPortNum(1));
    QCOMPARE(f.offered(0, 0), (QStringList{"None", "S11", "S22"}));
    // trace(2) is S21, a transmission, which has no place in a one-port export; trace(3) is S22, a
    // reflection, and is accepted.
    QVERIFY(!f.dialog->setTrace(0, 0, f.model.trace(2)));
    QVERIFY(f.dialog->setTrace(0, 0, f.model.trace(3)));
    QTemporaryDir dir;
    f.saveAs(dir.filePath("reflection.s2p"));
    // The name takes the extension of the ports written.
    const auto set = readBack(dir.filePath("reflection.s1p"));
    QCOMPARE(set.ports(), 1u);
    QCOMPARE(set.point(0).S.size(), std::size_t(1));
    compareWithin(set.point(7).S[0], f.model.trace(3)->sample(7).S);
}

void TestTraceExportDialog::firstChoiceHidesOtherSweeps()
{
    Fixture f;
    addFourLiveTraces(f);
    // Each of these differs from the four live traces in just one respect, the number of points,
    // the start or the stop, so each condition of the filter is tested by itself.
    f.add(sweep("fewer points", Parameter::S11, 101, 1e6, 1e9, 0));
    f.add(sweep("other start", Parameter::S11, 201, 2e6, 1e9, 0));
    f.add(sweep("other stop", Parameter::S21, 201, 1e6, 2e9, 0));
    f.open();
    QCOMPARE(f.offered(0, 0), (QStringList{"None", "S11", "S22", "fewer points", "other start"}));
    QCOMPARE(f.offered(1, 0), (QStringList{"None", "S12", "S21", "other stop"}));
    // Index 0 is "None", so index 1 is S11. Changing the box directly takes the same route as a
    // user's choice, without setTrace.
    f.box(0, 0)->setCurrentIndex(1);
    QCOMPARE(f.offered(0, 0), (QStringList{"None", "S11", "S22"}));
    QCOMPARE(f.offered(1, 1), (QStringList{"None", "S11", "S22"}));
    QCOMPARE(f.offered(1, 0), (QStringList{"None", "S12", "S21"}));
    // The lists have just been narrowed, and the choice that caused it must survive that.
    QCOMPARE(f.box(0, 0)->currentText(), QString("S11"));
}

void TestTraceExportDialog::clearingEveryBoxDisablesSave()
{
    Fixture f;
    addFourLiveTraces(f);
    f.add(sweep("fewer points", Parameter::S11, 101, 1e6, 1e9, 0));
    f.open();
    QVERIFY(f.dialog->setTrace(0, 0, f.model.trace(0)));
    QVERIFY(f.dialog->setTrace(1, 0, f.model.trace(1)));
    QVERIFY(f.dialog->setTrace(0, 0, nullptr));
    // S12 is still chosen in the other box, and one trace is enough to save.
    QVERIFY(f.save()->isEnabled());
    QVERIFY(f.dialog->setTrace(1, 0, nullptr));
    QVERIFY(!f.save()->isEnabled());
    QCOMPARE(f.info("points"), QString());
    QCOMPARE(f.info("lowerFreq"), QString());
    QCOMPARE(f.offered(0, 0), (QStringList{"None", "S11", "S22"}));
}

void TestTraceExportDialog::portCountChangeRebuilds()
{
    Fixture f;
    addFourLiveTraces(f);
    f.add(sweep("fewer points", Parameter::S11, 101, 1e6, 1e9, 0));
    f.open();
    QVERIFY(f.dialog->setTrace(0, 0, f.model.trace(0)));
    QVERIFY(f.dialog->setPortNum(3));
    QVERIFY(!f.save()->isEnabled());
    QCOMPARE(f.info("points"), QString());
    // The long list is back, "fewer points" included: changing the port count drops the choices
    // and with them the limit to one sweep.
    QCOMPARE(f.offered(2, 2), (QStringList{"None", "S11", "S22", "fewer points"}));
    QCOMPARE(f.box(0, 0)->currentText(), QString("None"));
    QVERIFY(f.box(2, 1));
    // Counts outside 1 to 4 are refused and leave the current grid and spin box as they were.
    QVERIFY(!f.dialog->setPortNum(0));
    QVERIFY(!f.dialog->setPortNum(5));
    QCOMPARE(f.dialog->findChild<QSpinBox *>("sbPorts")->value(), 3);
}

void TestTraceExportDialog::noneWritesZero()
{
    Fixture f;
    addFourLiveTraces(f, 11);
    f.open();
    QVERIFY(f.dialog->setTrace(0, 0, f.model.trace(0)));
    // Column 0, row 1 is the place of S21, which comes back as S[2]; S[1] and S[3] stay at "None".
    QVERIFY(f.dialog->setTrace(0, 1, f.model.trace(2)));
    QTemporaryDir dir;
    f.saveAs(dir.filePath("partial.s2p"));
    const auto set = readBack(dir.filePath("partial.s2p"));
    for (unsigned int s = 0; s < set.points(); ++s) {
        const auto p = set.point(s);
        compareWithin(p.S[0], f.model.trace(0)->sample(s).S);
        // Zero is compared exactly, without the tolerance used for the measured values: the
        // default Real/Imag format writes it without any conversion.
        QCOMPARE(p.S[1], Complex(0));
        compareWithin(p.S[2], f.model.trace(2)->sample(s).S);
        QCOMPARE(p.S[3], Complex(0));
    }
}

void TestTraceExportDialog::emptyTraceFirstChoice()
{
    Fixture f;
    addFourLiveTraces(f);
    f.add(new Trace("empty", Qt::red, Parameter::S11));
    f.add(new Trace("also empty", Qt::red, Parameter::S11));
    f.open();
    // trace(4) is the first of the two traces without samples. It counts as a choice, so the point
    // count reads "0" rather than blank and Save is enabled, but there is no frequency to show.
    QVERIFY(f.dialog->setTrace(0, 0, f.model.trace(4)));
    QCOMPARE(f.info("points"), QString("0"));
    QCOMPARE(f.info("lowerFreq"), QString());
    QVERIFY(f.save()->isEnabled());
    // The sweep filter applies to an empty trace as well: only traces that also have no points
    // remain on offer.
    QCOMPARE(f.offered(1, 1), (QStringList{"None", "empty", "also empty"}));
    QTemporaryDir dir;
    f.saveAs(dir.filePath("empty.s2p"));
    QCOMPARE(readBack(dir.filePath("empty.s2p")).points(), 0u);
}

void TestTraceExportDialog::cancelledFileDialogKeepsTheChoices()
{
    Fixture f;
    addFourLiveTraces(f);
    f.open();
    QVERIFY(f.dialog->setTrace(0, 0, f.model.trace(0)));
    MessageBoxWatcher watcher;
    watcher.arm();
    f.save()->click();
    // The one record is the file dialog, which the watcher closes; a second would mean that
    // cancelling had brought up a message.
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records().at(0).title, QString("Select file for exporting traces"));
    // Gives a deletion that was wrongly scheduled time to happen, so that the next check would
    // catch it.
    QTest::qWait(10);
    QVERIFY(f.dialog);
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.box(0, 0)->currentText(), QString("S11"));
    QVERIFY(f.save()->isEnabled());
}

void TestTraceExportDialog::setTraceRefusesWhatIsNotOffered()
{
    Fixture f;
    addFourLiveTraces(f);
    Trace outside("outside", Qt::red, Parameter::S11);
    f.open();
    // In turn: a column beyond the two ports, a negative row, a trace that is not in the model,
    // and a transmission on the diagonal. Null is accepted because it stands for "None".
    QVERIFY(!f.dialog->setTrace(2, 0, f.model.trace(0)));
    QVERIFY(!f.dialog->setTrace(0, -1, f.model.trace(0)));
    QVERIFY(!f.dialog->setTrace(0, 0, &outside));
    QVERIFY(!f.dialog->setTrace(0, 0, f.model.trace(1)));
    QVERIFY(f.dialog->setTrace(0, 0, nullptr));
    QVERIFY(!f.save()->isEnabled());
}

void TestTraceExportDialog::replacingAsksAboutTheFileWritten_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::newRow("no extension") << "out";
    QTest::newRow("another extension") << "out.txt";
    QTest::newRow("the ports' extension") << "out.s2p";
}

// The export writes out.s2p for every one of these names, so that is what the question is about.
void TestTraceExportDialog::replacingAsksAboutTheFileWritten()
{
    QFETCH(QString, chosen);
    Fixture f;
    addFourLiveTraces(f);
    f.open();
    f.chooseFourLiveTraces();
    QTemporaryDir dir;
    const auto written = dir.filePath("out.s2p");
    QFile earlier(written);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier export\n");
    earlier.close();
    MessageBoxWatcher watcher;
    // The file dialog is left to the FileDialogAnswer inside saveAs; the watcher only answers the
    // question about replacing.
    watcher.setClosesDialogs(false);
    watcher.setAnswer(QMessageBox::Yes);
    watcher.arm();
    f.saveAs(dir.filePath(chosen));
    const auto boxes = messageBoxes(watcher);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QString("Select file for exporting traces"));
    QCOMPARE(boxes[0].text, QString("out.s2p already exists.\nDo you want to replace it?"));
    QCOMPARE(readBack(written).points(), 201u);
    // Nothing was created under the name as typed, such as "out" or "out.txt".
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.s2p"});
}

void TestTraceExportDialog::unwritableFileIsReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("missing folder") << "gone/out.s2p"
                                    << "gone/out.s2p" << false;
    // An absolute name passes through absoluteFilePath unchanged, so this row leaves the temporary
    // folder. /proc takes no new files, even from root.
    QTest::newRow("read-only folder") << "/proc/out.s2p"
                                      << "/proc/out.s2p" << false;
    QTest::newRow("full disk") << "full.s2p"
                               << "full.s2p" << true;
}

void TestTraceExportDialog::unwritableFileIsReported()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(bool, diskFull);
    Fixture f;
    addFourLiveTraces(f);
    f.open();
    f.chooseFourLiveTraces();
    QTemporaryDir dir;
    const auto path = QDir(dir.path()).absoluteFilePath(name);
    const auto writtenPath = QDir(dir.path()).absoluteFilePath(written);
    MessageBoxWatcher watcher;
    watcher.setClosesDialogs(false);
    watcher.arm();
    // Used here directly because saveAs would wait for the dialog to close, and after a failed
    // export it stays open.
    FileDialogAnswer answerer(path);
    {
        // Holds only for the click and is lifted at the end of the block, before the checks run.
        // With 201 points of nine numbers each, the export is far longer than 2048 bytes, so
        // writing fails partway.
        std::unique_ptr<FileSizeLimit> limit(diskFull ? new FileSizeLimit(2048) : nullptr);
        f.save()->click();
    }
    QVERIFY(answerer.answered());
    const auto boxes = messageBoxes(watcher);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QString("Export failed"));
    QVERIFY2(boxes[0].text.contains(writtenPath), qPrintable(boxes[0].text));
    QTest::qWait(10);
    QVERIFY(f.dialog);
    QVERIFY(f.dialog->isVisible());
    QVERIFY(f.save()->isEnabled());
    // In the full disk row the file was already begun, so this also shows that the incomplete
    // export is removed.
    QVERIFY(!QFileInfo::exists(writtenPath));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestTraceExportDialog::deletedTraceLeavesTheBoxes()
{
    Fixture f;
    addFourLiveTraces(f);
    f.open();
    QVERIFY(f.dialog->setTrace(0, 0, f.model.trace(0)));
    QVERIFY(f.dialog->setTrace(1, 1, f.model.trace(3)));
    f.model.removeTrace(0);
    QCOMPARE(f.offered(0, 0), (QStringList{"None", "S22"}));
    QCOMPARE(f.box(0, 0)->currentText(), QString("None"));
    // S22 is still chosen in box (1, 1), so the export remains possible.
    QVERIFY(f.save()->isEnabled());
    // Removing S11 moved the others down by one, so index 2 is now S22, the last trace chosen.
    f.model.removeTrace(2);
    QVERIFY(!f.save()->isEnabled());
    QCOMPARE(f.info("points"), QString());
}

void TestTraceExportDialog::changedTraceIsNotWritten()
{
    Fixture f;
    addFourLiveTraces(f);
    f.open();
    QVERIFY(f.dialog->setTrace(0, 0, f.model.trace(0)));
    QVERIFY(f.dialog->setTrace(0, 1, f.model.trace(2)));
    // A new sweep empties the live traces while the dialog is open.
    f.model.clearVNAData();
    QTemporaryDir dir;
    MessageBoxWatcher watcher;
    watcher.setClosesDialogs(false);
    watcher.arm();
    FileDialogAnswer answerer(dir.filePath("stale.s2p"));
    f.save()->click();
    const auto boxes = messageBoxes(watcher);
    // Both chosen traces were emptied, yet there is a single message, and it names the first of
    // them.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QString("Export failed"));
    QVERIFY(boxes[0].text.contains("\"S11\""));
    QVERIFY(f.dialog);
    QVERIFY(!QFileInfo::exists(dir.filePath("stale.s2p")));
}

void TestTraceExportDialog::cancelFreesTheDialog()
{
    Fixture f;
    addFourLiveTraces(f);
    f.open();
    f.dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!f.dialog);
    // The traces belong to the model, not the dialog, so all four outlast it.
    QCOMPARE(f.model.rowCount(), 4);
}

// The class with Q_OBJECT is defined in this source file, so the generated .moc has to be included
// after it.
VNA_TEST_MAIN(TestTraceExportDialog)
#include "tst_traceexportdialog.moc"
