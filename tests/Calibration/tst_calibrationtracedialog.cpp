/*
 * Drives the calibration trace dialog and its table model with simulated clicks and checks cells,
 * buttons, signals, message boxes and files. Tests typically build a fresh Calibration, fill it
 * with simulated standards, find the dialog's widgets by object name and act on them. One
 * MessageBoxWatcher is shared by the tests and put back into a known state before each. Where a
 * click opens a file dialog, the watcher's closing must be switched off and a FileDialogAnswer
 * created before the click, because the results are checked as soon as the click returns.
 */
#include "Calibration/calibrationtracedialog.h"
#include "Calibration/measurementmodel.h"
#include "filedialoganswer.h"
#include "messageboxwatcher.h"
#include "testmain.h"
#include "twelvetermmodel.h"
#include "unit.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

using namespace TwelveTermModel;
using Type = Calibration::Type;

// Lets QVariant carry these enums, which QFETCH of a Type column and value<Measurement>() on
// recorded signal arguments depend on. It has to stand outside any namespace.
Q_DECLARE_METATYPE(Calibration::Measurement)
Q_DECLARE_METATYPE(Calibration::Type)

namespace {

// A complete set for Type::Port1SOL: with these three stored, error terms can be constructed and
// Apply is enabled. Leaving one out keeps Apply disabled.
const std::vector<Measurement> port1Standards = {Measurement::Port1Short, Measurement::Port1Open,
                                                 Measurement::Port1Load};

// Stores simulated measurements of the given standards in the calibration, seen through the error
// model of fullErrorTerms with a default kit. Each standard gets one point per frequency.
// Standards stored by an earlier call remain, so a set can be completed in several steps, provided
// the same frequencies are used.
void measure(Calibration &cal, const std::vector<Measurement> &standards,
             const std::vector<uint64_t> &frequencies)
{
    measureStandards(cal, standardsOf(Calkit()), fullErrorTerms, frequencies, standards);
}

}

class TestCalibrationTraceDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsFollowTheType_data();
    void rowsFollowTheType();
    void formAsDesigned();
    void fitsOnTheScreen();
    void completedCaptureShowsItsStatistics();
    void applyFollowsTheStoredStandards();
    void measureAsksForTheCurrentRow();
    void withoutACurrentRowNothingHappens();
    void applyEmitsTheTypeAndCloses();
    void cancelledOpenStillApplies();
    void openLoadsAFileAndApplies();
    void saveWritesTheCalibration();
    void replacingAsksAboutTheFileThatExists_data();
    void replacingAsksAboutTheFileThatExists();
    void updateForAnUnlistedStandardChangesNothing();

private:
    QTableView *table(CalibrationTraceDialog &dialog);
    QPushButton *button(CalibrationTraceDialog &dialog, const char *name);
    QString cell(CalibrationTraceDialog &dialog, int row, int column);
    void selectRow(CalibrationTraceDialog &dialog, int row);

    // Lives as long as the test object, so a setting changed in one test would carry over to the
    // next if init() did not set it again.
    MessageBoxWatcher watcher;
};

void TestCalibrationTraceDialog::initTestCase()
{
    // Must run before a QSignalSpy is built on a signal with these argument types, since the spy
    // can record only argument types known to the meta-type system.
    qRegisterMetaType<Calibration::Measurement>();
    qRegisterMetaType<Calibration::Type>();
}

void TestCalibrationTraceDialog::init()
{
    // Records of the previous test are dropped first, so that count() starts from zero. Closing is
    // switched back on here because the tests with file dialogs turn it off and do not restore it.
    watcher.clear();
    watcher.arm();
    watcher.setClosesDialogs(true);
}

// QtTest calls this after a failed test too, where a failing check has returned early from the
// test function.
void TestCalibrationTraceDialog::cleanup()
{
    watcher.disarm();
}

// Relies on the object name given in the form. After a rename findChild returns null, and the
// callers use the result unchecked, so such a change shows up as a crash rather than a failed
// comparison.
QTableView *TestCalibrationTraceDialog::table(CalibrationTraceDialog &dialog)
{
    return dialog.findChild<QTableView *>("tableView");
}

QPushButton *TestCalibrationTraceDialog::button(CalibrationTraceDialog &dialog, const char *name)
{
    return dialog.findChild<QPushButton *>(name);
}

// Goes through the model instead of the view, so hidden or clipped columns can be read as well. A
// cell without data and a cell with empty text both come back as an empty string.
QString TestCalibrationTraceDialog::cell(CalibrationTraceDialog &dialog, int row, int column)
{
    auto model = table(dialog)->model();
    return model->data(model->index(row, column)).toString();
}

// Measure and Delete act on the current row, so the index is set directly instead of by a click at
// a position that would depend on layout and scrolling.
void TestCalibrationTraceDialog::selectRow(CalibrationTraceDialog &dialog, int row)
{
    auto view = table(dialog);
    view->setCurrentIndex(view->model()->index(row, 0));
}

void TestCalibrationTraceDialog::rowsFollowTheType_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("applyShown");
    QTest::newRow("port 1") << Type::Port1SOL
                            << QStringList({"Port 1 short", "Port 1 open", "Port 1 load"}) << true;
    QTest::newRow("port 2") << Type::Port2SOL
                            << QStringList({"Port 2 short", "Port 2 open", "Port 2 load"}) << true;
    QTest::newRow("SOLT") << Type::FullSOLT
                          << QStringList({"Port 1 short", "Port 1 open", "Port 1 load",
                                          "Port 2 short", "Port 2 open", "Port 2 load", "Through",
                                          "Isolation"})
                          << true;
    // Type::None lists the same eight standards as SOLT, but there is no type to apply, so the
    // Apply button is expected to be hidden.
    QTest::newRow("calibration data")
        << Type::None
        << QStringList({"Port 1 short", "Port 1 open", "Port 1 load", "Port 2 short", "Port 2 open",
                        "Port 2 load", "Through", "Isolation"})
        << false;
}

void TestCalibrationTraceDialog::rowsFollowTheType()
{
    QFETCH(Type, type);
    QFETCH(QStringList, names);
    QFETCH(bool, applyShown);
    Calibration cal;
    CalibrationTraceDialog dialog(&cal, type);
    // isVisible() is false for children of a window that is not shown, so without this the
    // applyShown check would fail for the rows that expect true.
    dialog.show();
    QStringList shown;
    for (int row = 0; row < table(dialog)->model()->rowCount(); row++) {
        shown << cell(dialog, row, MeasurementModel::ColIndexName);
        QCOMPARE(cell(dialog, row, MeasurementModel::ColIndexData), QString("Not available"));
        QCOMPARE(cell(dialog, row, MeasurementModel::ColIndexDate), QString());
        QCOMPARE(cell(dialog, row, MeasurementModel::ColIndexStatusSymbol), QString());
    }
    // Comparing the whole list catches a missing, an extra and a reordered row at once. Other
    // tests rely on this order when they address standards by row number.
    QCOMPARE(shown, names);
    // Row 0 is the port 1 short for three of the types and the port 2 short for Port2SOL, which is
    // why just that type expects the other text.
    QCOMPARE(cell(dialog, 0, MeasurementModel::ColIndexDescription),
             QString(type == Type::Port2SOL ? "Port 1 open, short standard connected to port 2"
                                            : "Short standard connected to port 1, port 2 open"));
    QCOMPARE(button(dialog, "bApply")->isVisible(), applyShown);
    // Nothing has been measured yet, so Apply is disabled, including in the Type::None case where
    // it is not visible either.
    QVERIFY(!button(dialog, "bApply")->isEnabled());
}

void TestCalibrationTraceDialog::formAsDesigned()
{
    Calibration cal;
    CalibrationTraceDialog dialog(&cal, Type::Port1SOL);
    QCOMPARE(dialog.windowTitle(), QString("Calibration Traces"));
    QVERIFY(dialog.isModal());
    auto view = table(dialog);
    QCOMPARE(view->model()->columnCount(), 5);
    QStringList headers;
    for (int column = 0; column < 5; column++) {
        headers << view->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY(view->model()->headerData(column, Qt::Vertical).isNull());
    }
    QCOMPARE(headers, QStringList({"Type", "Prerequisites", "Statistics", "Timestamp", "Status"}));
    // The fixed widths add up to 930 pixels; the fifth column takes what is left through
    // stretchLastSection and therefore has no width of its own to check.
    QCOMPARE(view->columnWidth(0), 100);
    QCOMPARE(view->columnWidth(1), 350);
    QCOMPARE(view->columnWidth(2), 320);
    QCOMPARE(view->columnWidth(3), 160);
    QVERIFY(view->horizontalHeader()->stretchLastSection());
    // The dialog is not shown in this test, so isVisible() would be false anyway. isVisibleTo()
    // tells whether the header would appear once the dialog does.
    QVERIFY(!view->verticalHeader()->isVisibleTo(&dialog));
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QStringList buttons;
    for (auto name : {"bMeasure", "bDelete", "bOpen", "bSave", "bApply"}) {
        buttons << button(dialog, name)->text();
        QVERIFY(!button(dialog, name)->icon().isNull());
    }
    QCOMPARE(buttons, QStringList({"Measure", "Delete", "Open", "Save", "Apply Calibration"}));
}

// The test platform's screen is narrower than the designed width, as a small laptop's is.
void TestCalibrationTraceDialog::fitsOnTheScreen()
{
    Calibration cal;
    CalibrationTraceDialog dialog(&cal, Type::FullSOLT);
    dialog.show();
    // Read after show(), because the size of the window frame, which frameGeometry() includes, is
    // not known earlier. The available geometry leaves out areas such as task bars.
    const QSize screen = dialog.screen()->availableGeometry().size();
    QVERIFY2(
        dialog.frameGeometry().width() <= screen.width(),
        qPrintable(QString("%1 > %2").arg(dialog.frameGeometry().width()).arg(screen.width())));
    QVERIFY(dialog.frameGeometry().height() <= screen.height());
}

void TestCalibrationTraceDialog::completedCaptureShowsItsStatistics()
{
    Calibration cal;
    CalibrationTraceDialog dialog(&cal, Type::Port1SOL);
    QSignalSpy changed(table(dialog)->model(), &QAbstractItemModel::dataChanged);
    // The cell shows whole seconds, so its time may lie up to a second before the capture. A
    // capture at 12:00:00.7 reads as 12:00:00, which is still after this bound of 11:59:59.7.
    const auto before = QDateTime::currentDateTime().addSecs(-1);
    measure(cal, {Measurement::Port1Open}, sweep(1000000, 6000000000, 201));
    dialog.measurementComplete(Measurement::Port1Open);
    // One completed standard gives one notification, spanning columns 0 to 4 of its own row. The
    // port 1 open is row 1 of this type.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 1);
    QCOMPARE(changed[0][0].toModelIndex().column(), 0);
    QCOMPARE(changed[0][1].toModelIndex().column(), 4);
    QCOMPARE(cell(dialog, 1, MeasurementModel::ColIndexData),
             QString("201 points from 1.00000MHz to 6.00000GHz"));
    const auto stamp = QDateTime::fromString(cell(dialog, 1, MeasurementModel::ColIndexDate),
                                             "dd.MM.yyyy hh:mm:ss");
    QVERIFY(stamp.isValid());
    QVERIFY(stamp >= before && stamp <= QDateTime::currentDateTime());
    QCOMPARE(cell(dialog, 0, MeasurementModel::ColIndexData), QString("Not available"));
}

void TestCalibrationTraceDialog::applyFollowsTheStoredStandards()
{
    Calibration cal;
    CalibrationTraceDialog dialog(&cal, Type::Port1SOL);
    const auto frequencies = sweep(1000000, 6000000000, 11);
    // Two of the three standards are stored, which is not enough for Port1SOL. The dialog
    // re-examines the set when told of a completed measurement, hence the second call after the
    // load.
    measure(cal, {Measurement::Port1Short, Measurement::Port1Open}, frequencies);
    dialog.measurementComplete(Measurement::Port1Open);
    QVERIFY(!button(dialog, "bApply")->isEnabled());
    measure(cal, {Measurement::Port1Load}, frequencies);
    dialog.measurementComplete(Measurement::Port1Load);
    QVERIFY(button(dialog, "bApply")->isEnabled());

    // Row 2 is the port 1 load. Deleting it must leave zero points for that standard and disable
    // Apply again, while the open keeps its 11 points.
    selectRow(dialog, 2);
    QTest::mouseClick(button(dialog, "bDelete"), Qt::LeftButton);
    QVERIFY(!button(dialog, "bApply")->isEnabled());
    QCOMPARE(cal.getMeasurementInfo(Measurement::Port1Load).points, 0u);
    QCOMPARE(cell(dialog, 2, MeasurementModel::ColIndexData), QString("Not available"));
    QCOMPARE(cal.getMeasurementInfo(Measurement::Port1Open).points, 11u);
}

void TestCalibrationTraceDialog::measureAsksForTheCurrentRow()
{
    Calibration cal;
    CalibrationTraceDialog dialog(&cal, Type::FullSOLT);
    QSignalSpy trigger(&dialog, &CalibrationTraceDialog::triggerMeasurement);
    // In the SOLT order row 6 is the through and row 4 the port 2 open. Two different rows show
    // that the request follows the current row at the time of each click.
    selectRow(dialog, 6);
    QTest::mouseClick(button(dialog, "bMeasure"), Qt::LeftButton);
    selectRow(dialog, 4);
    QTest::mouseClick(button(dialog, "bMeasure"), Qt::LeftButton);
    QCOMPARE(trigger.count(), 2);
    QCOMPARE(trigger[0][0].value<Measurement>(), Measurement::Through);
    QCOMPARE(trigger[1][0].value<Measurement>(), Measurement::Port2Open);
}

void TestCalibrationTraceDialog::withoutACurrentRowNothingHappens()
{
    Calibration cal;
    // The standards are stored beforehand so that a deletion without a current row would be
    // noticed: their point counts must still be 11 at the end.
    measure(cal, port1Standards, sweep(1000000, 6000000000, 11));
    CalibrationTraceDialog dialog(&cal, Type::Port1SOL);
    QSignalSpy trigger(&dialog, &CalibrationTraceDialog::triggerMeasurement);
    QTest::mouseClick(button(dialog, "bMeasure"), Qt::LeftButton);
    QTest::mouseClick(button(dialog, "bDelete"), Qt::LeftButton);
    QCOMPARE(trigger.count(), 0);
    for (auto m : port1Standards) {
        QCOMPARE(cal.getMeasurementInfo(m).points, 11u);
    }
}

void TestCalibrationTraceDialog::applyEmitsTheTypeAndCloses()
{
    Calibration cal;
    // Measured before the dialog is built, so Apply has to be enabled from the start, without a
    // call of measurementComplete(). A click on a disabled button would emit nothing.
    measure(cal, port1Standards, sweep(1000000, 6000000000, 11));
    CalibrationTraceDialog dialog(&cal, Type::Port1SOL);
    dialog.show();
    QSignalSpy apply(&dialog, &CalibrationTraceDialog::applyCalibration);
    QTest::mouseClick(button(dialog, "bApply"), Qt::LeftButton);
    QCOMPARE(apply.count(), 1);
    QCOMPARE(apply[0][0].value<Type>(), Type::Port1SOL);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestCalibrationTraceDialog::cancelledOpenStillApplies()
{
    Calibration cal;
    measure(cal, port1Standards, sweep(1000000, 6000000000, 11));
    QVERIFY(cal.constructErrorTerms(Type::Port1SOL));
    // The dialog's type differs from that of the constructed error terms on purpose: the emitted
    // Port1SOL shows that after Open the type comes from the calibration and not from the dialog.
    CalibrationTraceDialog dialog(&cal, Type::FullSOLT);
    QSignalSpy apply(&dialog, &CalibrationTraceDialog::applyCalibration);
    watcher.setClosesDialogs(false);
    // The null path stands for cancelling. Braces are needed, as round brackets around QString()
    // would declare a function instead of an object.
    FileDialogAnswer cancel{QString()};
    QTest::mouseClick(button(dialog, "bOpen"), Qt::LeftButton);
    QVERIFY(cancel.answered());
    QCOMPARE(cancel.title(), QString("Load calibration data"));
    QCOMPARE(apply.count(), 1);
    QCOMPARE(apply[0][0].value<Type>(), Type::Port1SOL);
}

void TestCalibrationTraceDialog::openLoadsAFileAndApplies()
{
    QTemporaryDir folder;
    const auto frequencies = sweep(1000000, 6000000000, 21);
    Calibration saved;
    measure(saved, port1Standards, frequencies);
    QVERIFY(saved.constructErrorTerms(Type::Port1SOL));
    QVERIFY(saved.saveToFile(folder.filePath("bench.cal")));

    Calibration cal;
    CalibrationTraceDialog dialog(&cal, Type::Port1SOL);
    QSignalSpy apply(&dialog, &CalibrationTraceDialog::applyCalibration);
    QSignalSpy changed(table(dialog)->model(), &QAbstractItemModel::dataChanged);
    watcher.setClosesDialogs(false);
    FileDialogAnswer choose(folder.filePath("bench.cal"));
    QTest::mouseClick(button(dialog, "bOpen"), Qt::LeftButton);
    QVERIFY(choose.answered());
    // No message box appeared, so the file was loaded without a complaint to the user.
    QCOMPARE(watcher.count(), 0);
    QVERIFY(button(dialog, "bApply")->isEnabled());
    // Ten characters cover "21 points " and leave the frequency range out of the comparison.
    QCOMPARE(cell(dialog, 0, MeasurementModel::ColIndexData).left(10), QString("21 points "));
    // The loaded set fills three rows, so at least three notifications are expected; the exact
    // number is left open.
    QVERIFY(changed.count() >= 3);
    QCOMPARE(apply.count(), 1);
    QCOMPARE(apply[0][0].value<Type>(), Type::Port1SOL);
}

void TestCalibrationTraceDialog::saveWritesTheCalibration()
{
    QTemporaryDir folder;
    Calibration cal;
    measure(cal, port1Standards, sweep(1000000, 6000000000, 5));
    CalibrationTraceDialog dialog(&cal, Type::Port1SOL);
    watcher.setClosesDialogs(false);
    FileDialogAnswer choose(folder.filePath("saved.cal"));
    QTest::mouseClick(button(dialog, "bSave"), Qt::LeftButton);
    QVERIFY(choose.answered());
    QCOMPARE(choose.title(), QString("Save calibration data"));
    QVERIFY(QFile::exists(folder.filePath("saved.cal")));
    // The kit is written next to the measurements under the same base name, although one path was
    // chosen.
    QVERIFY(QFile::exists(folder.filePath("saved.calkit")));
}

// "saved" is written as saved.cal and saved.calkit, so neither an earlier pair of that name nor a
// kit saved from the kit editor under it is replaced unasked.
void TestCalibrationTraceDialog::replacingAsksAboutTheFileThatExists_data()
{
    QTest::addColumn<bool>("earlierPair");
    QTest::addColumn<QString>("asked");
    QTest::newRow("earlier pair") << true << "saved.cal";
    QTest::newRow("kit alone") << false << "saved.calkit";
}

void TestCalibrationTraceDialog::replacingAsksAboutTheFileThatExists()
{
    QFETCH(bool, earlierPair);
    QFETCH(QString, asked);
    QTemporaryDir folder;
    Calibration earlier;
    measure(earlier, port1Standards, sweep(1000000, 6000000000, 3));
    // The 3 points stored here differ from the 5 saved later, which is how the final check tells
    // new data from old.
    if (earlierPair) {
        QVERIFY(earlier.saveToFile(folder.filePath("saved.cal")));
    } else {
        QVERIFY(earlier.getCalibrationKit()
                    .toFile(folder.filePath("saved.calkit").toStdString())
                    .written());
    }
    Calibration cal;
    measure(cal, port1Standards, sweep(1000000, 6000000000, 5));
    CalibrationTraceDialog dialog(&cal, Type::Port1SOL);
    watcher.setClosesDialogs(false);
    watcher.setAnswer(QMessageBox::Yes);
    // Given without an ending, so the chosen name itself matches no file in the folder. The
    // question has to be asked about the names that will really be written.
    FileDialogAnswer choose(folder.filePath("saved"));
    QTest::mouseClick(button(dialog, "bSave"), Qt::LeftButton);
    QVERIFY(choose.answered());
    // In the "earlier pair" case both files exist, yet just one question is expected, naming
    // saved.cal.
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Save calibration data"));
    QCOMPARE(watcher.records()[0].text, asked + " already exists.\nDo you want to replace it?");
    Calibration reloaded;
    QVERIFY(reloaded.openFromFile(folder.filePath("saved.cal")));
    QCOMPARE(reloaded.getMeasurementInfo(Measurement::Port1Open).points, 5u);
}

void TestCalibrationTraceDialog::updateForAnUnlistedStandardChangesNothing()
{
    Calibration cal;
    MeasurementModel model(&cal, Calibration::Measurements(Type::Port1SOL));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Port1SOL lists short, open and load of port 1, so neither of these two standards has a row
    // to report.
    model.measurementUpdated(Measurement::Through);
    model.measurementUpdated(Measurement::Port2Open);
    QCOMPARE(changed.count(), 0);
    // Counter-check that the spy does see a listed standard: the load is row 2.
    model.measurementUpdated(Measurement::Port1Load);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 2);
    QVERIFY(model.data(model.index(0, 0), Qt::EditRole).isNull());
    // Columns run from 0 to 4, so index(0, 5) is invalid and must yield no data.
    QVERIFY(model.data(model.index(0, 5)).isNull());
}

VNA_TEST_MAIN(TestCalibrationTraceDialog)
#include "tst_calibrationtracedialog.moc"
