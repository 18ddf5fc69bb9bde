/*
 * Calibrates the VNA mode through its own menus, toolbar and dialogs and compares the corrected
 * traces with the true S-parameters of a simulated device. Data arrives in one of two ways: open()
 * with options attaches a simulated instrument whose sweeps stream in, while open(std::nullopt)
 * starts the window without a device and feedSweep() hands computed points straight to the mode.
 * The fixture shares the window, the optional instrument and the current sweep between its
 * helpers, and init() and cleanup() renew them around each data row. Message boxes are recorded by
 * the watcher, so tests compare their number, title and text instead of blocking on them.
 */
#include "../VirtualInstrument/kitstandards.h"
#include "../standinmode.h"
#include "Calibration/calibrationtracedialog.h"
#include "Calibration/calkitdialog.h"
#include "Calibration/measurementmodel.h"
#include "CustomWidgets/touchstoneimport.h"
#include "Device/device.h"
#include "Tools/impedancematchdialog.h"
#include "Traces/trace.h"
#include "Traces/traceimportdialog.h"
#include "Traces/tracemodel.h"
#include "VNA/vna.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "appwindow.h"
#include "filedialoganswer.h"
#include "messageboxwatcher.h"
#include "testmain.h"
#include "touchstone.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace VI = VirtualInstrument;
using namespace KitStandards;
using Measurement = Calibration::Measurement;
using Type = Calibration::Type;

// The metatype declarations let both enums travel inside a QVariant, which the test data columns,
// QFETCH and the value<>() calls on recorded signal arguments depend on.
Q_DECLARE_METATYPE(Calibration::Type)
Q_DECLARE_METATYPE(Calibration::Measurement)

namespace {

// Several expectations spell this count out, such as the "101 " at the start of a statistics text,
// so a change here has to be carried into those strings too.
constexpr unsigned sweepPoints = 101;
// Compared word for word with the message box text, both when nothing has been measured and when a
// missing standard comes together with one taken on another sweep.
const QString missingText =
    "Not all calibration traces for this type of calibration have been measured. The "
    "calibration can be enabled after the missing traces have been acquired.";

std::complex<double> valueOf(const Trace::Data &d)
{
    return d.S;
}

// The sweep the offline tests feed, as the mode has it set.
struct Sweep
{
    // open() sets just the number of points on the mode. Start and stop here therefore have to
    // equal what a window with cleared settings begins with, or the fed points would not belong to
    // the sweep the mode expects.
    uint64_t start = 1000000;
    uint64_t stop = 6000000000;
    unsigned points = sweepPoints;
};

// Point i of the sweep as the simulated instrument measures it through its error terms.
Protocol::Datapoint rawPoint(const VI::MeasurementModel &model, const VI::Connection &connection,
                             const Sweep &sweep, unsigned i)
{
    // The same whole-hertz frequency goes into the error model and into the datapoint, so a value
    // and its frequency stamp belong together. The point number is narrowed to 16 bits, which
    // limits a sweep to 65536 points.
    const uint64_t f = VI::Acquisition::pointFrequency(sweep.start, sweep.stop, sweep.points, i);
    return VI::Acquisition::datapoint(model.raw(connection, double(f)), f, uint16_t(i));
}

}

// Qt Test runs the slots below in order, with init() and cleanup() around each data row; a slot
// ending in _data supplies the rows of the test it is named after. Helpers belong in the plain
// private section, because a slot without parameters would be run as a test.
class TestVNACalibration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wholeCalibrationThroughMenusAndDialogs_data();
    void wholeCalibrationThroughMenusAndDialogs();
    void captureStoresExactlyOneSweep_data();
    void captureStoresExactlyOneSweep();
    void abortDiscardsTheCapture();
    void progressDialogDescribesTheCapture();
    void missingStandardsOpenTheDialogForTheType();
    void standardsOnAnotherSweepAreNamed_data();
    void standardsOnAnotherSweepAreNamed();
    void kitThatCoversTooLittleLeavesCorrectionOff();
    void unreadableKitFileIsACalibrationFailure();
    void nonFiniteErrorTermsAreRefused();
    void throughMeasuredWithNothingConnectedIsRefused();
    void menuToolbarAndComboAgreeWithoutApplyingTwice();
    void statusPanelRatesTheSweep();
    void statusPanelRatesAFractionalHertzStepOnItsOwnPoints();
    void errorTermsImportAsTraces();
    void toolsMenuOpensImpedanceMatching();
    void savedCalibrationCorrectsTheSameInAFreshWindow();
    void defaultCalibrationLoadsOnConnectNotOnReactivation();
    void defaultCalibrationMenuFollowsADisconnectInAnotherMode();
    void missingDefaultCalibrationIsSkippedSilently();
    void removingTheDefaultCalibration();

private:
    // The default argument attaches an instrument with standard options; std::nullopt starts
    // without one, and then connectToPorts() and the measure helpers that rely on it must not be
    // used.
    void open(std::optional<VI::InstrumentOptions> options = VI::InstrumentOptions{});
    VNA *vna() const;
    TraceModel &traceModel() const;
    QMenu *calibrationMenu() const;
    QAction *entry(QMenu *menu, const QString &text) const;
    QAction *calibrationEntry(const QString &text) const;
    template <typename T> T *widget(const QString &name) const;
    QString status() const;
    CalibrationTraceDialog *visibleCalibrationDialog() const;
    QString statistics(CalibrationTraceDialog *dialog, int row) const;
    // Swaps what is on the simulated ports and waits until the traces show only the new one.
    void connectToPorts(const VI::Connection &connection);
    void measureRow(CalibrationTraceDialog *dialog, int row);
    // The connected function decides what sits on the ports for each standard. The default
    // connects the matching one; a test can pass its own to make a wrong connection.
    void measureThroughDialog(
        CalibrationTraceDialog *dialog,
        const std::function<VI::Connection(Measurement)> &connected = connectionFor);
    double largestErrorAgainst(const VI::Connection &connection, Type type);
    // Without an instrument: what the simulated one would send for the standard, fed point by
    // point into a capture.
    void captureOffline(Measurement m, const VI::Connection &connection);
    void feedSweep(const VI::Connection &connection, unsigned from, unsigned to);
    void setSweep(const Sweep &s);
    // Edits the calibration's kit in its editor, as a user does, and closes it with Ok.
    void editKit(const std::function<void(CalkitDialog *)> &edit);
    void typeKit(CalkitDialog *editor, const Calkit &kit);
    void useLoadFile(const QString &path);
    void expectCorrectionOff();
    // With Type::None the file gets the raw measurements and the kit but no error terms are
    // constructed.
    QString writeCalibrationFile(const QString &folder, const std::vector<Measurement> &standards,
                                 Type type, const Calkit &kit = Calkit());

    // Records the message boxes. Its count runs on within a test, so a later check either expects
    // the running total or calls clear() first.
    MessageBoxWatcher watcher;
    std::unique_ptr<AppWindow> window;
    // Empty in the tests that feed their own points; largestErrorAgainst() uses this to choose the
    // model it compares with.
    std::optional<VI::Instrument> instrument;
    VI::MeasurementModel offlineModel;
    // Has to stay in step with the mode's sweep while points are being fed, which is why tests
    // change both together through setSweep().
    Sweep sweep;
};

void TestVNACalibration::initTestCase()
{
    // These two names select the store that QSettings() reads and writes. They have to be set
    // before the first init(), which clears that store.
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
    // Registration at run time lets queued signals and QSignalSpy handle arguments of these types.
    qRegisterMetaType<Calibration::Type>();
    qRegisterMetaType<Calibration::Measurement>();
}

void TestVNACalibration::init()
{
    // Without this a default calibration assigned by an earlier test could be loaded when the next
    // window connects.
    QSettings().clear();
    // A test may have left its own range or point count here through setSweep().
    sweep = Sweep();
    watcher.clear();
    watcher.arm();
    // The calibration dialogs and the capture's progress are modal: the tests drive them.
    watcher.setClosesDialogs(false);
}

void TestVNACalibration::cleanup()
{
    // topLevelWidgets() returns a copy of the list, so deleting inside the loop does not disturb
    // the iteration. The dialogs go before the window, while the mode they work on still exists.
    for (auto w : QApplication::topLevelWidgets()) {
        if (qobject_cast<CalibrationTraceDialog *>(w)) {
            delete w;
        }
    }
    // The window goes before the instrument, so the application is not left holding a device whose
    // simulated counterpart has already gone.
    window.reset();
    instrument.reset();
    VI::detachAll();
    watcher.disarm();
}

void TestVNACalibration::open(std::optional<VI::InstrumentOptions> options)
{
    if (options) {
        // Just the pacing is replaced; other options a caller has set, such as zero noise, are
        // kept.
        options->pacing = VI::Pacing::FullSpeedUsb;
        instrument = VI::attach(*options);
    }
    // The instrument has to be attached by now, because the window is expected to have its device
    // as soon as it is up: nothing here asks it to connect.
    window = std::make_unique<AppWindow>();
    window->show();
    QVERIFY(vna());
    // A device must be present exactly when options were given, so a test without an instrument
    // also fails here if the window found one.
    QVERIFY(bool(window->getDevice()) == bool(options));
    vna()->SetPoints(sweepPoints);
}

VNA *TestVNACalibration::vna() const
{
    // The cast gives null while another mode is active. Tests that switch modes therefore keep
    // their own pointer to the analyzer.
    return dynamic_cast<VNA *>(Mode::getActiveMode());
}

TraceModel &TestVNACalibration::traceModel() const
{
    // Dereferences both results, so the VNA mode has to be the active one when this is called.
    return *vna()->findChild<TraceModel *>();
}

QAction *TestVNACalibration::entry(QMenu *menu, const QString &text) const
{
    // The text is matched exactly. A missing entry ends the whole test program through qFatal(),
    // which does not return, so callers can use the result without a null check.
    for (auto action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    qFatal("No menu entry %s", qPrintable(text));
}

QMenu *TestVNACalibration::calibrationMenu() const
{
    // Looks the menu up by its visible title in the current window on each call, so no pointer is
    // left over when a test replaces its window.
    for (auto action : window->menuBar()->actions()) {
        if (action->text() == "Calibration") {
            return action->menu();
        }
    }
    qFatal("No calibration menu");
}

QAction *TestVNACalibration::calibrationEntry(const QString &text) const
{
    return entry(calibrationMenu(), text);
}

template <typename T> T *TestVNACalibration::widget(const QString &name) const
{
    // Finds the widget by object name and type at any depth below the window. A wrong name or type
    // stops the program here instead of passing a null pointer on.
    auto w = window->findChild<T *>(name);
    if (!w) {
        qFatal("No widget %s", qPrintable(name));
    }
    return w;
}

QString TestVNACalibration::status() const
{
    return widget<QLabel>("lCalibration")->text();
}

CalibrationTraceDialog *TestVNACalibration::visibleCalibrationDialog() const
{
    // A closed calibration dialog can still exist as a hidden widget, so visibility is part of the
    // search. The result is null when none is shown, which callers check where a dialog is in
    // question.
    CalibrationTraceDialog *found = nullptr;
    for (auto w : QApplication::topLevelWidgets()) {
        if (auto dialog = qobject_cast<CalibrationTraceDialog *>(w);
            dialog && dialog->isVisible()) {
            found = dialog;
        }
    }
    return found;
}

QString TestVNACalibration::statistics(CalibrationTraceDialog *dialog, int row) const
{
    // Reads the text from the table's model, for example "101 points from 1.00000MHz to
    // 6.00000GHz" or "Not available". In the tests row 1 holds the port 1 open and row 2 the port
    // 1 load.
    auto model = dialog->findChild<QTableView *>("tableView")->model();
    return model->data(model->index(row, MeasurementModel::ColIndexData)).toString();
}

void TestVNACalibration::connectToPorts(const VI::Connection &connection)
{
    instrument->setConnection(connection);
    // Everything measured before the swap has gone through once two more sweeps have.
    QSignalSpy points(vna(), &VNA::dataChanged);
    // With 101 points this waits for 222 change signals: two sweeps of 101 and 20 more as a
    // margin. The macro runs the event loop meanwhile, which is what lets the points arrive. The
    // mode has to be sweeping sweepPoints points for the count to mean two sweeps.
    QTRY_VERIFY_WITH_TIMEOUT(points.count() >= int(2 * sweepPoints + 20), 20000);
}

void TestVNACalibration::measureRow(CalibrationTraceDialog *dialog, int row)
{
    auto view = dialog->findChild<QTableView *>("tableView");
    // The Measure button acts on the selected row, so the selection has to come before the click.
    view->setCurrentIndex(view->model()->index(row, 0));
    // The spy has to exist before the click, or a completion signalled early would go uncounted.
    QSignalSpy complete(vna(), &VNA::CalibrationMeasurementComplete);
    QTest::mouseClick(dialog->findChild<QPushButton *>("bMeasure"), Qt::LeftButton);
    // wait() notices just the signals emitted after it is called, so the count is the fallback for
    // a capture that was already complete by then.
    QVERIFY(complete.wait(20000) || complete.count() == 1);
    QCOMPARE(complete.count(), 1);
}

void TestVNACalibration::measureThroughDialog(
    CalibrationTraceDialog *dialog, const std::function<VI::Connection(Measurement)> &connected)
{
    // The rows come from the dialog, so the same loop serves the short table of a one-port
    // calibration and the eight rows of SOLT. Each row is tied to its measurement by comparing the
    // displayed name with the one Calibration gives.
    auto model = dialog->findChild<QTableView *>("tableView")->model();
    for (int row = 0; row < model->rowCount(); row++) {
        const auto name = model->data(model->index(row, 0)).toString();
        for (auto m : Calibration::Measurements(Type::None)) {
            Calibration cal;
            if (cal.getMeasurementInfo(m).name == name) {
                // The standard has to be in place, with the old points flushed through, before the
                // capture begins; otherwise the stored sweep would mix two connections.
                connectToPorts(connected(m));
                measureRow(dialog, row);
                // The trailing space makes the count exact: a text starting with "1010 points" has
                // "1010" as its first four characters and fails.
                QCOMPARE(statistics(dialog, row).left(4), QString::number(sweepPoints) + " ");
            }
        }
    }
}

// The largest distance between a corrected trace and the true S-parameters of what is connected,
// over the traces the calibration type corrects. A one-port calibration sees the device with its
// other end on the analyzer's other port, whose match it cannot remove.
double TestVNACalibration::largestErrorAgainst(const VI::Connection &connection, Type type)
{
    // An attached instrument may carry its own options and standards, so its model is the
    // reference; without one the points came from offlineModel.
    const auto model = instrument ? instrument->model() : offlineModel;
    double largest = 0.0;
    // The first four traces have to be S11, S12, S21 and S22 in this order, because the expected
    // values are picked by trace number. For Type::None no trace qualifies and the result would be
    // 0, so callers pass a real calibration type.
    for (unsigned t = 0; t < 4; t++) {
        auto trace = traceModel().trace(t);
        const auto parameter = trace->liveParameter();
        const bool corrected = type == Type::FullSOLT ||
                               (type == Type::Port1SOL && parameter == Trace::LiveParameter::S11) ||
                               (type == Type::Port2SOL && parameter == Trace::LiveParameter::S22);
        if (!corrected) {
            continue;
        }
        // A trace that is not yet full counts as infinitely wrong, so a retried check for a small
        // error keeps waiting until the sweep has filled it.
        if (trace->size() != sweep.points) {
            return INFINITY;
        }
        for (unsigned i = 0; i < trace->size(); i++) {
            const auto sample = trace->sample(i);
            const auto s = model.actual(connection, sample.frequency);
            const auto e = model.errorTerms(sample.frequency);
            std::complex<double> expected[] = {s.s11, s.s12, s.s21, s.s22};
            if (type == Type::Port1SOL) {
                // Port 1 sees the device terminated by the match fe22 of port 2. With s11 = s22 =
                // 0.1, s21 = s12 = 0.9 and fe22 = 0.2 the added part is 0.81 * 0.2 / (1 - 0.02) =
                // 0.165, so about 0.265 is expected instead of 0.1. With fe22 = 0 the term
                // vanishes and plain s11 remains.
                expected[0] = s.s11 + s.s21 * s.s12 * e.fe22 / (1.0 - s.s22 * e.fe22);
            } else if (type == Type::Port2SOL) {
                // The mirror image for port 2, where the device is terminated by the match re11 of
                // port 1.
                expected[3] = s.s22 + s.s12 * s.s21 * e.re11 / (1.0 - s.s11 * e.re11);
            }
            largest = std::max(largest, std::abs(valueOf(sample) - expected[t]));
        }
    }
    return largest;
}

void TestVNACalibration::feedSweep(const VI::Connection &connection, unsigned from, unsigned to)
{
    // The range is half open: 0 to 40 feeds points 0 to 39. Each point keeps its number within the
    // sweep, so starting at 60 looks like joining a running sweep. The calls go directly into the
    // mode, so tests can check its reaction right after the loop.
    for (unsigned i = from; i < to; i++) {
        vna()->NewDatapoint(rawPoint(offlineModel, connection, sweep, i));
    }
}

void TestVNACalibration::setSweep(const Sweep &s)
{
    // The member and the mode change together, since feedSweep() computes its frequencies from the
    // member while the mode judges the points by its own settings.
    sweep = s;
    vna()->SetStartFreq(double(s.start));
    vna()->SetStopFreq(double(s.stop));
    vna()->SetPoints(s.points);
}

void TestVNACalibration::captureOffline(Measurement m, const VI::Connection &connection)
{
    QSignalSpy complete(vna(), &VNA::CalibrationMeasurementComplete);
    vna()->StartCalibrationMeasurement(m);
    // One sweep from point 0 is exactly what a capture needs, so completion must have been
    // signalled once by the time the loop returns. Capturing a standard again replaces its earlier
    // sweep.
    feedSweep(connection, 0, sweep.points);
    QCOMPARE(complete.count(), 1);
}

void TestVNACalibration::editKit(const std::function<void(CalkitDialog *)> &edit)
{
    // trigger() returns while the editor is still open, which is why it can be looked up among the
    // top-level widgets and handed to the callback.
    calibrationEntry("Edit Calibration Kit")->trigger();
    CalkitDialog *editor = nullptr;
    for (auto w : QApplication::topLevelWidgets()) {
        if (auto d = qobject_cast<CalkitDialog *>(w); d && d->isVisible()) {
            editor = d;
        }
    }
    QVERIFY(editor);
    edit(editor);
    auto ok = editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    // A disabled Ok would swallow the click, so input the editor does not accept is caught here.
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!editor->isVisible());
}

void TestVNACalibration::typeKit(CalkitDialog *editor, const Calkit &kit)
{
    // The names are the object names of the editor's line edits and have to match them, as they
    // are looked up at run time.
    const std::vector<std::pair<const char *, double>> fields = {
        {"open_Z0", kit.open_Z0},
        {"open_delay", kit.open_delay},
        {"open_loss", kit.open_loss},
        {"open_C0", kit.open_C0},
        {"open_C1", kit.open_C1},
        {"open_C2", kit.open_C2},
        {"open_C3", kit.open_C3},
        {"short_Z0", kit.short_Z0},
        {"short_delay", kit.short_delay},
        {"short_loss", kit.short_loss},
        {"short_L0", kit.short_L0},
        {"short_L1", kit.short_L1},
        {"short_L2", kit.short_L2},
        {"short_L3", kit.short_L3},
        {"load_Z0", kit.load_Z0},
        {"through_Z0", kit.through_Z0},
        {"through_delay", kit.through_delay},
        {"through_loss", kit.through_loss}};
    for (const auto &[name, value] : fields) {
        auto field = editor->findChild<QLineEdit *>(name);
        // Key clicks add to what a field already holds, so its old value has to go first.
        field->clear();
        // QString::number() writes six significant digits by default. A value such as 50.1234567
        // would be typed as 50.1235, so a kit used here needs values that fit into six digits if
        // it is to match the simulated standards.
        QTest::keyClicks(field, QString::number(value));
    }
}

void TestVNACalibration::useLoadFile(const QString &path)
{
    editKit([&](CalkitDialog *editor) {
        // Switches the load from its coefficients to a measured file, and then names the file.
        editor->findChild<QRadioButton *>("load_measurement")->click();
        editor->findChild<TouchstoneImport *>("load_touchstone")->setFile(path);
    });
}

void TestVNACalibration::expectCorrectionOff()
{
    // The menu, the toolbar box, the import entry and the status label each show the state
    // separately, so all four are checked.
    QVERIFY(calibrationEntry("Disabled")->isChecked());
    QVERIFY(!widget<QCheckBox>("cbEnableCal")->isChecked());
    QVERIFY(!calibrationEntry("Import error terms as traces")->isEnabled());
    QCOMPARE(status(), QString("Off"));
}

QString TestVNACalibration::writeCalibrationFile(const QString &folder,
                                                 const std::vector<Measurement> &standards,
                                                 Type type, const Calkit &kit)
{
    Calibration cal;
    cal.setCalibrationKit(kit);
    for (auto m : standards) {
        // Fills the calibration directly, with no window or capture involved. The points follow
        // the fixture's current sweep and the connections match the standards, so the file is as
        // good as one measured offline.
        for (unsigned i = 0; i < sweep.points; i++) {
            auto d = rawPoint(offlineModel, connectionFor(m), sweep, i);
            cal.addMeasurement(m, d);
        }
    }
    // Constructing the terms makes the type active in the saved file. A failure ends the program,
    // since a test built on such a file would have nothing to show.
    if (type != Type::None && !cal.constructErrorTerms(type)) {
        qFatal("the test calibration cannot be built");
    }
    // The name is fixed, so a test needing two such files has to use two folders.
    const QString path = folder + "/written.cal";
    cal.saveToFile(path);
    return path;
}

void TestVNACalibration::wholeCalibrationThroughMenusAndDialogs_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<bool>("nonIdealStandards");
    QTest::newRow("SOLT") << Type::FullSOLT << false;
    QTest::newRow("port 1") << Type::Port1SOL << false;
    QTest::newRow("port 2") << Type::Port2SOL << false;
    QTest::newRow("SOLT, non-ideal kit") << Type::FullSOLT << true;
    QTest::newRow("port 1, non-ideal kit") << Type::Port1SOL << true;
    QTest::newRow("port 2, non-ideal kit") << Type::Port2SOL << true;
}

void TestVNACalibration::wholeCalibrationThroughMenusAndDialogs()
{
    QFETCH(Type, type);
    QFETCH(bool, nonIdealStandards);
    open();
    if (nonIdealStandards) {
        // The simulated standards and the kit typed into the editor have to describe the same
        // parts. Changing one alone would leave an error in the corrected traces that the final
        // tolerance does not allow.
        instrument->setStandards(standardsOf(nonIdealKit()));
        editKit([this](CalkitDialog *editor) { typeKit(editor, nonIdealKit()); });
    }
    const auto dut = VI::Connection::deviceUnderTest();
    connectToPorts(dut);
    // The raw traces show the simulated errors.
    QVERIFY(largestErrorAgainst(dut, type) > 0.05);

    // Nothing has been measured yet, so choosing the type reports the missing traces and opens the
    // dialog listing what this type needs.
    calibrationEntry(Calibration::TypeToString(type))->trigger();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Missing calibration traces"));
    auto dialog = visibleCalibrationDialog();
    QVERIFY(dialog);
    measureThroughDialog(dialog);
    auto apply = dialog->findChild<QPushButton *>("bApply");
    QVERIFY(apply->isEnabled());
    QSignalSpy applied(vna(), &VNA::CalibrationApplied);
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(applied.count(), 1);
    QCOMPARE(applied[0][0].value<Type>(), type);
    QVERIFY(!dialog->isVisible());
    // Still the one message from the beginning: neither measuring nor applying has raised another.
    QCOMPARE(watcher.count(), 1);

    // The last standard is still on the ports, so the device has to be put back and its sweeps
    // awaited before the traces are compared.
    connectToPorts(dut);
    QTRY_VERIFY_WITH_TIMEOUT(largestErrorAgainst(dut, type) < 2e-6, 10000);
    QTRY_COMPARE(status(), QString("Enabled"));
}

void TestVNACalibration::captureStoresExactlyOneSweep_data()
{
    QTest::addColumn<unsigned>("points");
    // Pieces of sweeps as they arrive: first and one-past-last point number of each.
    QTest::addColumn<QList<unsigned>>("pieces");
    QTest::addColumn<QString>("stored");
    // All the rows with 101 points expect the same stored text, however the sweeps are cut up.
    const QString full = "101 points from 1.00000MHz to 6.00000GHz";
    // The first sweep completes the capture; the 30 points of the next must not be added to it.
    QTest::newRow("from point 0") << 101u << QList<unsigned>{0, 101, 0, 30} << full;
    // Points 60 to 100 are the tail of a sweep already under way and are ignored; storing begins
    // at the next point 0.
    QTest::newRow("started in the middle of a sweep")
        << 101u << QList<unsigned>{60, 101, 0, 101, 0, 30} << full;
    // The sweep starts again after 40 points. Those have to be dropped, or 141 points would be
    // stored instead of 101.
    QTest::newRow("sweep restarted under way")
        << 101u << QList<unsigned>{0, 40, 0, 101, 0, 10} << full;
    // Here the first point of a sweep is also its last, so one point both starts and ends the
    // capture, and the second must change nothing.
    QTest::newRow("one point per sweep")
        << 1u << QList<unsigned>{0, 1, 0, 1} << "1 points from 1.00000MHz to 1.00000MHz";
}

void TestVNACalibration::captureStoresExactlyOneSweep()
{
    QFETCH(unsigned, points);
    QFETCH(QList<unsigned>, pieces);
    QFETCH(QString, stored);
    open(std::nullopt);
    setSweep({1000000, 6000000000, points});
    QSignalSpy complete(vna(), &VNA::CalibrationMeasurementComplete);
    vna()->StartCalibrationMeasurement(Measurement::Port1Open);
    const auto open = VI::Connection::standards(VI::Standard::Open, VI::Standard::Nothing);
    // The list is read in pairs, so it needs an even number of entries.
    for (int i = 0; i < pieces.size(); i += 2) {
        feedSweep(open, pieces[i], pieces[i + 1]);
    }
    // Once in total, even though further points arrived after the capture was complete.
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete[0][0].value<Measurement>(), Measurement::Port1Open);
    calibrationEntry("Calibration Data")->trigger();
    auto dialog = visibleCalibrationDialog();
    QCOMPARE(statistics(dialog, 1), stored);
    // The progress dialog may be hidden or already deleted when the capture ends; either will do.
    QTRY_VERIFY(!window->findChild<QProgressDialog *>() ||
                !window->findChild<QProgressDialog *>()->isVisible());
    // findChild() sees just the widgets below the window, so a progress dialog without that parent
    // is looked for here.
    for (auto w : QApplication::topLevelWidgets()) {
        if (auto progress = qobject_cast<QProgressDialog *>(w)) {
            QVERIFY(!progress->isVisible());
        }
    }
}

void TestVNACalibration::abortDiscardsTheCapture()
{
    open(std::nullopt);
    const auto load = VI::Connection::standards(VI::Standard::Load, VI::Standard::Nothing);
    // Measured first so that the end of the test can show that aborting one capture leaves another
    // standard's data alone.
    captureOffline(Measurement::Port1Load, load);
    QSignalSpy complete(vna(), &VNA::CalibrationMeasurementComplete);
    vna()->StartCalibrationMeasurement(Measurement::Port1Open);
    const auto open = VI::Connection::standards(VI::Standard::Open, VI::Standard::Nothing);
    feedSweep(open, 0, 40);
    QProgressDialog *progress = nullptr;
    // QProgressDialog normally shows itself after a delay, so its appearance is polled for. The
    // cast in the last return gives it the same type as the first, which a lambda with a deduced
    // return type needs.
    QTRY_VERIFY((progress = [] {
        for (auto w : QApplication::topLevelWidgets()) {
            if (auto p = qobject_cast<QProgressDialog *>(w); p && p->isVisible()) {
                return p;
            }
        }
        return static_cast<QProgressDialog *>(nullptr);
    }()));
    // The bar counts stored points: 0 to 39 make 40.
    QCOMPARE(progress->value(), 40);
    auto abort = progress->findChild<QPushButton *>();
    QCOMPARE(abort->text(), QString("Abort"));
    QTest::mouseClick(abort, Qt::LeftButton);
    QVERIFY(!progress->isVisible());
    // The rest of the interrupted sweep and then a complete new one. The second would finish any
    // capture that was still waiting for a point 0.
    feedSweep(open, 40, sweepPoints);
    feedSweep(open, 0, sweepPoints);
    QCOMPARE(complete.count(), 0);
    QVERIFY(!progress->isVisible());

    calibrationEntry("Calibration Data")->trigger();
    auto dialog = visibleCalibrationDialog();
    QCOMPARE(statistics(dialog, 1), QString("Not available"));
    QCOMPARE(statistics(dialog, 2).left(4), QString("101 "));
}

void TestVNACalibration::progressDialogDescribesTheCapture()
{
    open(std::nullopt);
    vna()->StartCalibrationMeasurement(Measurement::Through);
    QProgressDialog *progress = nullptr;
    // Visibility is not part of this search, because the dialog exists before it appears; the
    // retried check after the loop waits for that.
    for (auto w : QApplication::topLevelWidgets()) {
        if (auto p = qobject_cast<QProgressDialog *>(w)) {
            progress = p;
        }
    }
    QVERIFY(progress);
    QTRY_VERIFY(progress->isVisible());
    QCOMPARE(progress->windowTitle(), QString("Taking calibration measurement..."));
    QCOMPARE(progress->labelText(), QString("Measuring \"Through\" parameters."));
    QCOMPARE(progress->minimum(), 0);
    // The maximum equals the number of points, so the value can be read as points taken.
    QCOMPARE(progress->maximum(), int(sweepPoints));
    QCOMPARE(progress->windowModality(), Qt::ApplicationModal);
    feedSweep(VI::Connection::through(), 0, 50);
    QCOMPARE(progress->value(), 50);
    feedSweep(VI::Connection::through(), 50, sweepPoints);
    // Hidden by the last point itself: no event loop runs between feeding and this check.
    QVERIFY(!progress->isVisible());
}

void TestVNACalibration::missingStandardsOpenTheDialogForTheType()
{
    open(std::nullopt);
    QSignalSpy disabled(vna(), &VNA::CalibrationDisabled);
    calibrationEntry("SOLT")->trigger();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Missing calibration traces"));
    QCOMPARE(watcher.records()[0].text, missingText);
    QCOMPARE(watcher.records()[0].className, QString("QMessageBox"));
    // The refusal is announced as a switch-off even though no correction was active before.
    QCOMPARE(disabled.count(), 1);
    QVERIFY(calibrationEntry("Disabled")->isChecked());
    // Clicking a checkable entry marks it, so the refusal has to take that mark back and return it
    // to "Disabled".
    QVERIFY(!calibrationEntry("SOLT")->isChecked());
    QVERIFY(!widget<QCheckBox>("cbEnableCal")->isChecked());
    QCOMPARE(status(), QString("Off"));
    auto dialog = visibleCalibrationDialog();
    QVERIFY(dialog);
    auto model = dialog->findChild<QTableView *>("tableView")->model();
    // Short, open and load for each of the two ports, the through and the isolation: 6 + 1 + 1 = 8
    // rows.
    QCOMPARE(model->rowCount(), 8);
    QCOMPARE(model->data(model->index(7, 0)).toString(), QString("Isolation"));
    auto apply = dialog->findChild<QPushButton *>("bApply");
    QVERIFY(apply->isVisible());
    // Without any measured standard the type cannot be applied, so the button is shown but
    // disabled.
    QVERIFY(!apply->isEnabled());
}

void TestVNACalibration::standardsOnAnotherSweepAreNamed_data()
{
    QTest::addColumn<QList<Measurement>>("remeasured");
    QTest::addColumn<QList<Measurement>>("missing");
    QTest::addColumn<QString>("text");
    const QString onOtherSweep =
        "All calibration traces for this type of calibration have been measured, but not at the "
        "same frequencies. %1 measured on another sweep than the others: %2. The calibration can "
        "be enabled after %3 been acquired again on the sweep of the others.";
    // The three arguments fill %1, %2 and %3 in a single call, which gives the wording for one
    // trace or for several.
    QTest::newRow("one standard")
        << QList<Measurement>{Measurement::Port2Load} << QList<Measurement>()
        << onOtherSweep.arg("This trace was", "Port 2 load", "it has");
    // The through is measured again before the open, yet the message names the open first: its
    // list does not follow the order of the captures.
    QTest::newRow("two standards")
        << QList<Measurement>{Measurement::Through, Measurement::Port1Open} << QList<Measurement>()
        << onOtherSweep.arg("These traces were", "Port 1 open, Through", "they have");
    // A missing standard takes precedence: the message then speaks of missing traces and leaves
    // the different sweep out.
    QTest::newRow("one missing as well")
        << QList<Measurement>{Measurement::Port2Load} << QList<Measurement>{Measurement::Port1Short}
        << missingText;
}

// Re-measuring standards on another sweep leaves nothing missing; the message says what is wrong.
void TestVNACalibration::standardsOnAnotherSweepAreNamed()
{
    QFETCH(QList<Measurement>, remeasured);
    QFETCH(QList<Measurement>, missing);
    QFETCH(QString, text);
    open(std::nullopt);
    for (auto m : Calibration::Measurements(Type::FullSOLT)) {
        if (!missing.contains(m)) {
            captureOffline(m, connectionFor(m));
        }
    }
    // The number of points stays the same and just the stop frequency is halved, so the difference
    // can be found in the frequencies alone and not in the count.
    setSweep({1000000, 3000000000, sweepPoints});
    for (auto m : remeasured) {
        captureOffline(m, connectionFor(m));
    }
    calibrationEntry("SOLT")->trigger();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Missing calibration traces"));
    QCOMPARE(watcher.records()[0].text, text);
    expectCorrectionOff();
    auto dialog = visibleCalibrationDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QTableView *>("tableView")->model()->rowCount(), 8);
}

void TestVNACalibration::kitThatCoversTooLittleLeavesCorrectionOff()
{
    QTemporaryDir folder;
    const QString load = folder.filePath("load.s1p");
    QFile file(load);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A load with a reflection of 0.01, given from 1 to 3 GHz. The default sweep runs from 1 MHz
    // to 6 GHz and so leaves this span at both ends.
    file.write("# GHZ S RI R 50\n1 0.01 0\n2 0.01 0\n3 0.01 0\n");
    // Closing writes out the buffered text before the application reads the file.
    file.close();
    open(std::nullopt);
    useLoadFile(load);
    for (auto m : {Measurement::Port1Short, Measurement::Port1Open, Measurement::Port1Load}) {
        captureOffline(m, connectionFor(m));
    }
    calibrationEntry("Port 1")->trigger();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Unable to perform calibration"));
    QCOMPARE(watcher.records()[0].text,
             QString("The calibration kit does not support the complete span. Please choose a "
                     "different calibration kit or a narrower span."));
    expectCorrectionOff();
    // Within the file's span the same kit calibrates.
    setSweep({1000000000, 3000000000, sweepPoints});
    // The standards have to be taken again, because the earlier ones still lie on the wide sweep.
    for (auto m : {Measurement::Port1Short, Measurement::Port1Open, Measurement::Port1Load}) {
        captureOffline(m, connectionFor(m));
    }
    calibrationEntry("Port 1")->trigger();
    // No message has been added to the one from the refused attempt.
    QCOMPARE(watcher.count(), 1);
    QVERIFY(calibrationEntry("Port 1")->isChecked());
}

void TestVNACalibration::unreadableKitFileIsACalibrationFailure()
{
    QTemporaryDir folder;
    const QString load = folder.filePath("load.s1p");
    QFile file(load);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // This file reaches from 1 MHz to 6000 MHz and covers the whole sweep, so the failure below
    // cannot come from the span.
    file.write("# MHZ S RI R 50\n1 0.01 0\n6000 0.01 0\n");
    file.close();
    open(std::nullopt);
    for (auto m : {Measurement::Port1Short, Measurement::Port1Open, Measurement::Port1Load}) {
        captureOffline(m, connectionFor(m));
    }
    // Calibrates with the default kit first, so that a correction is active which the later
    // failure has to switch off.
    calibrationEntry("Port 1")->trigger();
    QVERIFY(calibrationEntry("Port 1")->isChecked());
    useLoadFile(load);
    // Removed after the editor has accepted it, so the problem comes up when the calibration is
    // next constructed.
    QVERIFY(QFile::remove(load));
    QString expected;
    try {
        // Takes the expected text from the reader itself, so the test does not depend on its
        // wording. The check that follows makes sure that an error was thrown at all.
        Touchstone::fromFile(load.toStdString());
    } catch (const std::exception &e) {
        expected = e.what();
    }
    QVERIFY(!expected.isEmpty());
    calibrationEntry("Port 1")->trigger();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Calibration failure"));
    QCOMPARE(watcher.records()[0].text, expected);
    expectCorrectionOff();
}

void TestVNACalibration::nonFiniteErrorTermsAreRefused()
{
    open(std::nullopt);
    // Nothing on the port for all three: the standards cannot be told apart.
    const auto nothing = VI::Connection::standards(VI::Standard::Nothing, VI::Standard::Nothing);
    for (auto m : {Measurement::Port1Short, Measurement::Port1Open, Measurement::Port1Load}) {
        captureOffline(m, nothing);
    }
    QSignalSpy applied(vna(), &VNA::CalibrationApplied);
    calibrationEntry("Port 1")->trigger();
    // The failure must come before anything is announced as applied.
    QCOMPARE(applied.count(), 0);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Calibration failure"));
    QVERIFY(watcher.records()[0].text.startsWith(
        "The error terms of this calibration are not finite (first at 1000000 Hz)."));
    QVERIFY(calibrationEntry("Disabled")->isChecked());
    QVERIFY(!widget<QCheckBox>("cbEnableCal")->isChecked());
    QCOMPARE(status(), QString("Off"));
    // After the refusal the traces have to show usable numbers again, not values spoiled by the
    // rejected terms.
    feedSweep(VI::Connection::deviceUnderTest(), 0, sweepPoints);
    for (unsigned i = 0; i < sweepPoints; i++) {
        const auto s = valueOf(traceModel().trace(0)->sample(i));
        QVERIFY(std::isfinite(s.real()) && std::isfinite(s.imag()));
    }
}

// With nothing on the ports the noiseless instrument measures the same isolation with the through
// as with the loads: the terms stay finite, but the correction would divide by zero.
void TestVNACalibration::throughMeasuredWithNothingConnectedIsRefused()
{
    VI::InstrumentOptions options;
    // With noise the through and the isolation would differ by a tiny amount, and the tracking
    // would be small instead of exactly zero.
    options.noise = 0.0;
    open(options);
    calibrationEntry("SOLT")->trigger();
    QCOMPARE(watcher.count(), 1);
    // Drops the message about the missing traces, so the count below covers just what Apply
    // raises.
    watcher.clear();
    auto dialog = visibleCalibrationDialog();
    QVERIFY(dialog);
    // The through is the sole standard replaced; the others are connected as they should be, so
    // the zero tracking is the one thing wrong.
    measureThroughDialog(dialog, [](Measurement m) {
        return m == Measurement::Through
                   ? VI::Connection::standards(VI::Standard::Nothing, VI::Standard::Nothing)
                   : connectionFor(m);
    });
    QSignalSpy applied(vna(), &VNA::CalibrationApplied);
    QTest::mouseClick(dialog->findChild<QPushButton *>("bApply"), Qt::LeftButton);
    QCOMPARE(applied.count(), 0);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Calibration failure"));
    QVERIFY2(watcher.records()[0].text.startsWith(
                 "The error terms of this calibration make the correction divide by zero (first "
                 "at 1000000 Hz). The forward transmission tracking is zero"),
             qPrintable(watcher.records()[0].text));
    expectCorrectionOff();
    connectToPorts(VI::Connection::deviceUnderTest());
    for (unsigned t = 0; t < 4; t++) {
        const auto trace = traceModel().trace(t);
        QCOMPARE(trace->size(), sweepPoints);
        for (unsigned i = 0; i < trace->size(); i++) {
            const auto s = valueOf(trace->sample(i));
            QVERIFY(std::isfinite(s.real()) && std::isfinite(s.imag()));
        }
    }
}

void TestVNACalibration::menuToolbarAndComboAgreeWithoutApplyingTwice()
{
    open(std::nullopt);
    // With all the standards captured, any type can be applied without a message box, so the
    // signal counts below show just the switching.
    for (auto m : Calibration::Measurements(Type::None)) {
        captureOffline(m, connectionFor(m));
    }
    QStringList texts;
    for (auto action : calibrationMenu()->actions()) {
        texts << (action->isSeparator() ? "-" : action->text());
    }
    QCOMPARE(texts, QStringList({"Port 1", "Port 2", "SOLT", "Disabled", "-", "Calibration Data",
                                 "Import error terms as traces", "Edit Calibration Kit"}));
    auto cbType = widget<QComboBox>("cbType");
    auto cbEnableCal = widget<QCheckBox>("cbEnableCal");
    QCOMPARE(cbType->count(), 3);
    QCOMPARE(cbType->itemText(2), QString("SOLT"));
    QCOMPARE(cbType->itemData(2).toInt(), int(Type::FullSOLT));
    QVERIFY(cbEnableCal->text().isEmpty());
    auto import = calibrationEntry("Import error terms as traces");
    QVERIFY(!import->isEnabled());

    QSignalSpy applied(vna(), &VNA::CalibrationApplied);
    QSignalSpy disabled(vna(), &VNA::CalibrationDisabled);
    // Checks one state in all the places that show it. It takes no part in the switching, so
    // calling it must not alter the signal counts.
    const auto agree = [&](Type type) {
        for (auto t : Calibration::Types()) {
            QCOMPARE(calibrationEntry(Calibration::TypeToString(t))->isChecked(), t == type);
        }
        const bool on = type != Type::None;
        QCOMPARE(calibrationEntry("Disabled")->isChecked(), !on);
        QCOMPARE(cbEnableCal->isChecked(), on);
        QCOMPARE(import->isEnabled(), on);
        if (on) {
            QCOMPARE(cbType->currentText(), Calibration::TypeToString(type));
            QCOMPARE(status(), QString("Enabled"));
        } else {
            QCOMPARE(status(), QString("Off"));
        }
    };

    calibrationEntry("Port 1")->trigger();
    QCOMPARE(applied.count(), 1);
    agree(Type::Port1SOL);
    // While the correction is on, a new choice in the box applies at once, and with a single
    // signal although menu and box both have to follow.
    cbType->setCurrentIndex(cbType->findText("Port 2"));
    QCOMPARE(applied.count(), 2);
    QCOMPARE(applied[1][0].value<Type>(), Type::Port2SOL);
    agree(Type::Port2SOL);
    cbEnableCal->setChecked(false);
    QCOMPARE(disabled.count(), 1);
    agree(Type::None);
    // Already off: nothing to announce; the menu's "Disabled" announces all the same.
    vna()->DisableCalibration(false);
    QCOMPARE(disabled.count(), 1);
    calibrationEntry("Disabled")->trigger();
    QCOMPARE(disabled.count(), 2);
    agree(Type::None);
    // While the correction is off, the same choice just selects the type for later: neither signal
    // is sent until the check box is set.
    cbType->setCurrentIndex(cbType->findText("SOLT"));
    QCOMPARE(applied.count(), 2);
    QCOMPARE(disabled.count(), 2);
    cbEnableCal->setChecked(true);
    QCOMPARE(applied.count(), 3);
    agree(Type::FullSOLT);
    // Changing from one active type to another counts as applying, not as switching off in
    // between, so the disabled count stays at 2.
    calibrationEntry("Port 1")->trigger();
    QCOMPARE(applied.count(), 4);
    agree(Type::Port1SOL);
    QCOMPARE(disabled.count(), 2);
    QCOMPARE(watcher.count(), 0);
}

void TestVNACalibration::statusPanelRatesTheSweep()
{
    open(std::nullopt);
    setSweep({1000000, 3000000000, sweepPoints});
    for (auto m : {Measurement::Port1Short, Measurement::Port1Open, Measurement::Port1Load}) {
        captureOffline(m, connectionFor(m));
    }
    QCOMPARE(status(), QString("Off"));
    calibrationEntry("Port 1")->trigger();
    QCOMPARE(status(), QString("Enabled"));
    // Set on the mode alone, leaving the fixture's sweep behind; that is fine here because no
    // further points are fed. The range now goes beyond the calibrated 3 GHz.
    vna()->SetStopFreq(6e9);
    QCOMPARE(status(), QString("Enabled/Extrapolating"));
    vna()->SetStopFreq(3e9);
    QCOMPARE(status(), QString("Enabled"));
    // The calibrated step is 2999 MHz / 100 = 29.99 MHz. With 201 points it becomes 14.995 MHz, so
    // each second point falls between two calibrated ones.
    vna()->SetPoints(201);
    QCOMPARE(status(), QString("Enabled/Interpolating"));
    // With 51 points the step is 59.98 MHz, twice the calibrated one. Each point then meets a
    // calibrated point and nothing has to be interpolated.
    vna()->SetPoints(51);
    QCOMPARE(status(), QString("Enabled"));
    calibrationEntry("Disabled")->trigger();
    QCOMPARE(status(), QString("Off"));
}

// 4501 points from 1 MHz to 6 GHz step 1 333 111.1 Hz: the calibration's own points, not a
// whole-hertz grid beside them.
void TestVNACalibration::statusPanelRatesAFractionalHertzStepOnItsOwnPoints()
{
    open(std::nullopt);
    setSweep({1000000, 6000000000, 4501});
    for (auto m : {Measurement::Port1Short, Measurement::Port1Open, Measurement::Port1Load}) {
        captureOffline(m, connectionFor(m));
    }
    calibrationEntry("Port 1")->trigger();
    // Point 1 lies at 2 333 111.1 Hz, while the captured datapoints carry whole hertz. The
    // difference must not be rated as interpolation.
    QCOMPARE(status(), QString("Enabled"));
}

void TestVNACalibration::errorTermsImportAsTraces()
{
    open(std::nullopt);
    for (auto m : {Measurement::Port1Short, Measurement::Port1Open, Measurement::Port1Load}) {
        captureOffline(m, connectionFor(m));
    }
    calibrationEntry("Port 1")->trigger();
    calibrationEntry("Import error terms as traces")->trigger();
    TraceImportDialog *import = nullptr;
    for (auto w : QApplication::topLevelWidgets()) {
        if (auto d = qobject_cast<TraceImportDialog *>(w); d && d->isVisible()) {
            import = d;
        }
    }
    QVERIFY(import);
    QCOMPARE(import->parent(), nullptr);
    auto offered = import->findChild<QTableView *>()->model();
    QCOMPARE(offered->rowCount(), 12);
    QCOMPARE(offered->data(offered->index(0, 0)).toString(), QString("e00"));
    QCOMPARE(offered->data(offered->index(11, 0)).toString(), QString("e03"));
    QTest::mouseClick(import->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    // The 4 live traces of the window and the 12 imported terms.
    QCOMPARE(traceModel().getTraces().size(), size_t(16));
    Trace *tracking = nullptr;
    for (auto t : traceModel().getTraces()) {
        if (t->name() == "e10e32") {
            tracking = t;
        }
    }
    QVERIFY(tracking);
    QCOMPARE(tracking->size(), sweep.points);
    // Just port 1 was calibrated, so nothing determined this transmission term and it reads
    // exactly 1. That makes it easy to see whether live data has overwritten it.
    QCOMPARE(valueOf(tracking->sample(7)), std::complex<double>(1.0));
    // Calibration traces take no live data.
    feedSweep(VI::Connection::deviceUnderTest(), 0, sweep.points);
    QCOMPARE(valueOf(tracking->sample(7)), std::complex<double>(1.0));
}

void TestVNACalibration::toolsMenuOpensImpedanceMatching()
{
    open(std::nullopt);
    QMenu *tools = nullptr;
    for (auto action : window->menuBar()->actions()) {
        if (action->text() == "Tools") {
            tools = action->menu();
        }
    }
    QVERIFY(tools);
    entry(tools, "Impedance Matching")->trigger();
    ImpedanceMatchDialog *matching = nullptr;
    for (auto w : QApplication::topLevelWidgets()) {
        if (auto d = qobject_cast<ImpedanceMatchDialog *>(w); d && d->isVisible()) {
            matching = d;
        }
    }
    QVERIFY(matching);
    QCOMPARE(matching->windowTitle(), QString("Impedance Matching"));
    matching->close();
}

void TestVNACalibration::savedCalibrationCorrectsTheSameInAFreshWindow()
{
    QTemporaryDir folder;
    open(std::nullopt);
    for (auto m : Calibration::Measurements(Type::None)) {
        captureOffline(m, connectionFor(m));
    }
    calibrationEntry("SOLT")->trigger();
    const auto dut = VI::Connection::deviceUnderTest();
    feedSweep(dut, 0, sweepPoints);
    QVERIFY(largestErrorAgainst(dut, Type::FullSOLT) < 2e-6);
    // Kept as plain numbers, because the traces themselves go away with the first window.
    std::vector<std::complex<double>> before;
    for (unsigned t = 0; t < 4; t++) {
        for (unsigned i = 0; i < sweepPoints; i++) {
            before.push_back(valueOf(traceModel().trace(t)->sample(i)));
        }
    }
    calibrationEntry("Calibration Data")->trigger();
    {
        // Has to be in place before the click, which opens the file dialog it answers.
        FileDialogAnswer save(folder.filePath("bench.cal"));
        QTest::mouseClick(visibleCalibrationDialog()->findChild<QPushButton *>("bSave"),
                          Qt::LeftButton);
        QVERIFY(save.answered());
    }
    // The kit is written to a file of its own beside the calibration, under the same base name.
    QVERIFY(QFile::exists(folder.filePath("bench.calkit")));
    // Ends the first session by hand: window gone, settings cleared. What the second window
    // corrects with can then come from the saved file alone. The folder belongs to this function
    // and so survives.
    cleanup();
    init();

    open(std::nullopt);
    calibrationEntry("Calibration Data")->trigger();
    QSignalSpy applied(vna(), &VNA::CalibrationApplied);
    {
        FileDialogAnswer load(folder.filePath("bench.cal"));
        QTest::mouseClick(visibleCalibrationDialog()->findChild<QPushButton *>("bOpen"),
                          Qt::LeftButton);
        QVERIFY(load.answered());
    }
    QCOMPARE(watcher.count(), 0);
    // Opening the file applies its calibration at once; no type has to be chosen.
    QCOMPARE(applied.count(), 1);
    QCOMPARE(applied[0][0].value<Type>(), Type::FullSOLT);
    QVERIFY(calibrationEntry("SOLT")->isChecked());
    feedSweep(dut, 0, sweepPoints);
    size_t k = 0;
    double largest = 0.0;
    for (unsigned t = 0; t < 4; t++) {
        for (unsigned i = 0; i < sweepPoints; i++) {
            // The running index relies on the same loop order, traces outside and points inside,
            // as when the values were stored.
            largest = std::max(largest,
                               std::abs(valueOf(traceModel().trace(t)->sample(i)) - before[k++]));
        }
    }
    // The file holds the raw sweeps to six digits.
    QVERIFY2(largest < 1e-4, qPrintable(QString::number(largest)));
}

void TestVNACalibration::defaultCalibrationLoadsOnConnectNotOnReactivation()
{
    QTemporaryDir folder;
    const auto file = writeCalibrationFile(
        folder.path(), {Measurement::Port1Short, Measurement::Port1Open, Measurement::Port1Load},
        Type::Port1SOL);
    open();
    // The setting carries the serial number, so each device has its own default calibration.
    const QString key = "DefaultCalibration" + window->getDevice()->serial();
    auto defaultMenu =
        entry(window->findChild<QMenu *>("menuDevice"), "Default Calibration")->menu();
    QVERIFY(defaultMenu->isEnabled());
    QVERIFY(!entry(defaultMenu, "Remove")->isEnabled());
    {
        FileDialogAnswer assign(file);
        entry(defaultMenu, "Assign...")->trigger();
        QVERIFY(assign.answered());
        QCOMPARE(assign.title(), QString("Load calibration data"));
    }
    QCOMPARE(QSettings().value(key).toString(), file);
    QVERIFY(entry(defaultMenu, "Remove")->isEnabled());
    // Assigned, not loaded.
    QVERIFY(calibrationEntry("Disabled")->isChecked());

    // Connecting again is what loads the assigned file.
    window->ConnectToDevice(window->getDevice()->serial());
    QVERIFY(window->getDevice());
    QVERIFY(calibrationEntry("Port 1")->isChecked());
    calibrationEntry("Calibration Data")->trigger();
    auto dialog = visibleCalibrationDialog();
    auto view = dialog->findChild<QTableView *>("tableView");
    // Deleting the open leaves a mark in the loaded data: if the file were read again, row 1 would
    // be filled once more.
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::mouseClick(dialog->findChild<QPushButton *>("bDelete"), Qt::LeftButton);
    QCOMPARE(statistics(dialog, 1), QString("Not available"));
    dialog->close();

    // vna() gives null while the other mode is active, so the pointer is needed to switch back.
    auto analyzer = vna();
    {
        StandInMode generator(window.get(), "Signal Generator");
        generator.activate();
        analyzer->activate();
        QCOMPARE(vna(), analyzer);
    }
    calibrationEntry("Calibration Data")->trigger();
    // The row is still empty, so returning to the mode did not load the default again, and the
    // correction stayed on as well.
    QCOMPARE(statistics(visibleCalibrationDialog(), 1), QString("Not available"));
    QVERIFY(calibrationEntry("Port 1")->isChecked());
    visibleCalibrationDialog()->close();

    window->DisconnectDevice();
    QVERIFY(!defaultMenu->isEnabled());
    window->ConnectToDevice();
    QVERIFY(defaultMenu->isEnabled());
    calibrationEntry("Calibration Data")->trigger();
    // The deleted open is back, which shows that the new connection has read the file again.
    QCOMPARE(statistics(visibleCalibrationDialog(), 1).left(4), QString("101 "));
    QCOMPARE(watcher.count(), 0);
}

// Without a device the menu's entries could only do nothing.
void TestVNACalibration::defaultCalibrationMenuFollowsADisconnectInAnotherMode()
{
    open();
    auto defaultMenu =
        entry(window->findChild<QMenu *>("menuDevice"), "Default Calibration")->menu();
    QVERIFY(defaultMenu->isEnabled());
    auto analyzer = vna();
    {
        StandInMode generator(window.get(), "Signal Generator");
        generator.activate();
        // The VNA mode is inactive when the device goes, so the menu has to be right once the mode
        // is activated again.
        window->DisconnectDevice();
        analyzer->activate();
    }
    QVERIFY(!window->getDevice());
    QVERIFY(!defaultMenu->isEnabled());
    window->ConnectToDevice();
    QVERIFY(defaultMenu->isEnabled());
}

void TestVNACalibration::missingDefaultCalibrationIsSkippedSilently()
{
    // Has to be set before open(), since the default is looked up on connecting. The last part of
    // the key is the serial number of the simulated instrument.
    QSettings().setValue("DefaultCalibrationVIRTUAL-0001", "/nonexistent/folder/gone.cal");
    open();
    QCOMPARE(watcher.count(), 0);
    QVERIFY(calibrationEntry("Disabled")->isChecked());
    auto defaultMenu =
        entry(window->findChild<QMenu *>("menuDevice"), "Default Calibration")->menu();
    // The setting is kept although its file is gone, so the user can still remove it.
    QVERIFY(entry(defaultMenu, "Remove")->isEnabled());
}

void TestVNACalibration::removingTheDefaultCalibration()
{
    QSettings().setValue("DefaultCalibrationVIRTUAL-0001", "/nonexistent/folder/gone.cal");
    open();
    auto defaultMenu =
        entry(window->findChild<QMenu *>("menuDevice"), "Default Calibration")->menu();
    entry(defaultMenu, "Remove")->trigger();
    QVERIFY(!QSettings().contains("DefaultCalibrationVIRTUAL-0001"));
    QVERIFY(!entry(defaultMenu, "Remove")->isEnabled());
    // Connecting again sets the menu up anew from the settings; the entry has to stay disabled
    // because the key is gone.
    window->ConnectToDevice();
    QVERIFY(!entry(defaultMenu, "Remove")->isEnabled());
}

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code is
// included below the macro instead of being compiled from a header.
VNA_TEST_MAIN(TestVNACalibration)
#include "tst_vnacalibration.moc"
