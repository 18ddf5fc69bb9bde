/*
 * Checks how a trace model keeps its rows, passes measurement results on to its traces and tells
 * listeners what changed. The helpers at the top build one trace per situation (live, read from a
 * file, calibration), and nearly every test hands such traces to a model of its own, so no state
 * passes from one test to the next. Measurement records are then fed straight into the model
 * without an instrument, and the traces are asked what reached them. Signal spies are created
 * after the preparatory steps wherever those would otherwise count as well. Icons are compared as
 * rendered pixels.
 */
#include "iconcontrast.h"
#include "testmain.h"

#include "Traces/tracemodel.h"
#include "touchstone.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QPainter>
#include <QSignalSpy>

#include <climits>
#include <stdexcept>

using Parameter = Trace::LiveParameter;
using Type = Trace::LivedataType;
using Complex = std::complex<double>;

// Lets the enum travel in a QVariant, which the parameter column of requiredExcitation_data() and
// its QFETCH need.
Q_DECLARE_METATYPE(Trace::LiveParameter)

namespace {

// One datapoint whose four S-parameters can be told apart.
Protocol::Datapoint datapoint(uint64_t frequency)
{
    Protocol::Datapoint d{};
    // The digits repeat the parameter's name and the imaginary part has the opposite sign. A
    // mix-up of S12 and S21 would show as 0.12 against 0.21, and a swap of real and imaginary part
    // as a wrong sign.
    d.real_S11 = 0.11f;
    d.imag_S11 = -0.11f;
    d.real_S12 = 0.12f;
    d.imag_S12 = -0.12f;
    d.real_S21 = 0.21f;
    d.imag_S21 = -0.21f;
    d.real_S22 = 0.22f;
    d.imag_S22 = -0.22f;
    d.frequency = frequency;
    return d;
}

Protocol::SpectrumAnalyzerResult spectrumResult(uint64_t frequency)
{
    Protocol::SpectrumAnalyzerResult d{};
    // Both levels are exact in binary, so they can later be compared with double literals without
    // a tolerance.
    d.port1 = 0.25f;
    d.port2 = -0.5f;
    d.frequency = frequency;
    return d;
}

// The caller gets a bare pointer and hands it to a model, whose removeTrace() also ends the
// trace's life. The trace starts without samples, so a size of 1 after one record means that this
// record arrived.
Trace *liveTrace(const QString &name, Parameter parameter)
{
    auto t = new Trace(name, Qt::yellow, parameter);
    t->fromLivedata(Type::Overwrite, parameter);
    return t;
}

// Holds exactly one sample, 0.5 at 1 GHz. Tests count from there: a size still at 1 means nothing
// was added, and 2 means one more sample got in.
Trace *touchstoneTrace()
{
    Touchstone set(1);
    set.AddDatapoint({1e9, {Complex(0.5)}});
    auto t = new Trace("file", Qt::gray, Parameter::S11);
    t->fillFromTouchstone(set, 0, "/data/dut.s1p");
    return t;
}

// Carries S11 like an ordinary live trace, so what sets it apart in the routing tests is the
// calibration flag.
Trace *calibrationTrace()
{
    auto t = new Trace("term", Qt::red, Parameter::S11);
    t->setCalibration(true);
    return t;
}

// QIcon has no equality operator, so icons are compared by the pixels they give at 16 by 16.
QImage iconImage(const QVariant &decoration)
{
    return decoration.value<QIcon>().pixmap(16, 16).toImage();
}

// Renders at the same size and by the same steps as iconImage(); otherwise equal icons could give
// unequal images.
QImage resourceImage(const QString &name)
{
    return QIcon(name).pixmap(16, 16).toImage();
}

// Widens the floats exactly as a float record is widened. 0.11f becomes about 0.1099999994 as a
// double, so an exact comparison with Complex(0.11, -0.11) would fail.
Complex complex(float real, float imag)
{
    return Complex(real, imag);
}

}

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name without that ending. A new test has to be declared in
// this section to be run.
class TestTraceModel : public QObject
{
    Q_OBJECT
private slots:
    void addTraceAppendsARow();
    void removeTraceDeletesTheTrace();
    void removeTraceIgnoresRowsBeyondTheEnd();
    void traceBeyondTheEndThrows();
    void showsVisibilityPauseAndName();
    void iconsAreDrawn();
    void iconsStandOutOnLightAndDark_data();
    void iconsStandOutOnLightAndDark();
    void togglesVisibility();
    void announcesChangedTraces_data();
    void announcesChangedTraces();
    void togglePauseReportsRequiredExcitation();
    void requiredExcitation_data();
    void requiredExcitation();
    void addingOrRemovingTracesReportsNoExcitation();
    void routesDatapointsOnlyToLiveSParameterTraces();
    void routesSpectrumResultsOnlyToLivePortTraces();
    void clearVNADataSparesFilesAndPausedTraces();
    void remembersTheLastAnnouncedSpan();
    void passesTheModelTester();
};

void TestTraceModel::addTraceAppendsARow()
{
    TraceModel model(nullptr);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy added(&model, &TraceModel::traceAdded);
    auto first = liveTrace("S11", Parameter::S11);
    auto second = liveTrace("S21", Parameter::S21);
    model.addTrace(first);
    model.addTrace(second);

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.trace(1), second);
    QCOMPARE(model.getTraces(), std::vector<Trace *>({first, second}));
    QCOMPARE(inserted.size(), 2);
    // rowsInserted carries the parent, the first and the last row. The second trace must therefore
    // be announced as row 1 to row 1, not as a reset of the whole list.
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(inserted.at(1).at(2).toInt(), 1);
    QCOMPARE(added.at(1).at(0).value<Trace *>(), second);
}

// Fixes the order in which a removal becomes known: views are warned first, then the trace goes,
// then views hear that the row is gone, and traceRemoved comes last.
void TestTraceModel::removeTraceDeletesTheTrace()
{
    TraceModel model(nullptr);
    auto first = liveTrace("S11", Parameter::S11);
    auto second = liveTrace("S21", Parameter::S21);
    model.addTrace(first);
    model.addTrace(second);
    QStringList order;
    connect(first, &Trace::deleted, this, [&]() { order << "deleted"; });
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [&]() { order << "aboutToBeRemoved"; });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [&]() { order << "removed"; });
    connect(&model, &TraceModel::traceRemoved, this, [&](Trace *t) {
        order << "traceRemoved";
        // The trace has already sent its deleted signal at this point, so the pointer serves for
        // comparison and must not be followed.
        QCOMPARE(t, first);
    });

    model.removeTrace(0);
    QCOMPARE(order, QStringList({"aboutToBeRemoved", "deleted", "removed", "traceRemoved"}));
    QCOMPARE(model.getTraces(), std::vector<Trace *>({second}));
}

void TestTraceModel::removeTraceIgnoresRowsBeyondTheEnd()
{
    TraceModel model(nullptr);
    model.addTrace(liveTrace("S11", Parameter::S11));
    QSignalSpy removed(&model, &TraceModel::traceRemoved);
    // With one trace in the model, row 1 is the first row that does not exist, the edge where a
    // bounds check is most easily off by one.
    model.removeTrace(1);
    // The row of an empty selection, -1, arrives as the largest unsigned number.
    model.removeTrace(UINT_MAX);
    // Adding one to this value wraps round to 0, so a bounds check of the form row + 1 > size
    // would let it through.
    model.toggleVisibility(UINT_MAX);
    model.togglePause(UINT_MAX);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(removed.size(), 0);
}

// Reading differs from removing and toggling: those ignore a row that does not exist, while
// trace() has no pointer to give and throws.
void TestTraceModel::traceBeyondTheEndThrows()
{
    TraceModel model(nullptr);
    QVERIFY_EXCEPTION_THROWN(model.trace(0), std::out_of_range);
}

void TestTraceModel::showsVisibilityPauseAndName()
{
    TraceModel model(nullptr);
    auto live = liveTrace("S21", Parameter::S21);
    auto paused = liveTrace("S12", Parameter::S12);
    // State is changed before the model knows the trace, so data() has to ask the trace itself and
    // cannot rely on signals seen earlier.
    paused->pause();
    paused->setVisible(false);
    model.addTrace(live);
    model.addTrace(paused);
    model.addTrace(touchstoneTrace());
    model.addTrace(calibrationTrace());

    const auto visible = resourceImage(":/icons/visible.svg");
    const auto invisible = resourceImage(":/icons/invisible.svg");
    const auto play = resourceImage(":/icons/play.svg");
    const auto pause = resourceImage(":/icons/pause.svg");
    QCOMPARE(iconImage(model.data(model.index(0, 0), Qt::DecorationRole)), visible);
    QCOMPARE(iconImage(model.data(model.index(1, 0), Qt::DecorationRole)), invisible);
    QCOMPARE(iconImage(model.data(model.index(0, 1), Qt::DecorationRole)), play);
    QCOMPARE(iconImage(model.data(model.index(1, 1), Qt::DecorationRole)), pause);
    // A trace read from a file has nothing to pause, so its cell stays without an icon.
    QVERIFY(!model.data(model.index(2, 1), Qt::DecorationRole).isValid());
    // A calibration trace shows the play icon although measurement results pass it by.
    QCOMPARE(iconImage(model.data(model.index(3, 1), Qt::DecorationRole)), play);

    QCOMPARE(model.data(model.index(0, 2), Qt::DisplayRole).toString(), QString("S21"));
    QCOMPARE(model.data(model.index(0, 2), Qt::ForegroundRole).value<QColor>(), QColor(Qt::yellow));
    // Each column answers to its own roles: icons in columns 0 and 1, text and colour in column 2.
    // Anything else, column 3 and an invalid index included, has to give an invalid QVariant.
    QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(model.index(0, 2), Qt::DecorationRole).isValid());
    QVERIFY(!model.data(model.index(0, 3), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
}

// Supports the icon comparisons in showsVisibilityPauseAndName(): if two icons were missing or
// looked alike, their images would compare equal and a wrong icon would go unnoticed there.
void TestTraceModel::iconsAreDrawn()
{
    const QStringList names = {":/icons/visible.svg", ":/icons/invisible.svg", ":/icons/pause.svg",
                               ":/icons/play.svg"};
    QSet<QByteArray> distinct;
    for (const auto &name : names) {
        const auto image = resourceImage(name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        // The byte array copies the pixels, so the entry outlives the image of this round. Equal
        // icons fall together in the set and make it smaller than the list of names.
        distinct.insert(
            QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    }
    QCOMPARE(distinct.size(), names.size());
}

void TestTraceModel::iconsStandOutOnLightAndDark_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("background");

    // Four icons on two backgrounds give eight rows, each named after its icon and background.
    for (const char *name : {":/icons/visible.svg", ":/icons/invisible.svg", ":/icons/pause.svg",
                             ":/icons/play.svg"}) {
        QTest::addRow("%s on light", name) << QString(name) << QColor(240, 240, 240);
        QTest::addRow("%s on dark", name) << QString(name) << QColor(35, 35, 35);
    }
}

// A dark theme must not swallow the icons: enough of each one contrasts with the background.
void TestTraceModel::iconsStandOutOnLightAndDark()
{
    QFETCH(QString, name);
    QFETCH(QColor, background);

    const int contrasting = contrastingPixels(QIcon(name), background);
    // The message is the number of contrasting pixels, so a failed row tells how far below 24 it
    // fell.
    QVERIFY2(contrasting >= 24, qPrintable(QString::number(contrasting)));
}

void TestTraceModel::togglesVisibility()
{
    TraceModel model(nullptr);
    auto t = liveTrace("S21", Parameter::S21);
    model.addTrace(t);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy visibility(t, &Trace::visibilityChanged);
    model.toggleVisibility(0);
    QVERIFY(!t->isVisible());
    QCOMPARE(visibility.size(), 1);
    // One toggle must give one announcement, even though the trace sends visibilityChanged of its
    // own as well.
    QCOMPARE(changed.size(), 1);
    // Top left and bottom right are the same cell, so a view repaints just the icon in column 0.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(0, 0));
    model.toggleVisibility(0);
    QVERIFY(t->isVisible());
}

void TestTraceModel::announcesChangedTraces_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("column");

    QTest::newRow("renamed") << "name" << 2;
    QTest::newRow("recoloured") << "color" << 2;
    QTest::newRow("hidden") << "visibility" << 0;
    // Reading a file turns a live trace into one without a play or pause icon, hence column 1.
    QTest::newRow("read from a file") << "file" << 1;
}

// Views repaint a changed row at once only when the model announces it.
void TestTraceModel::announcesChangedTraces()
{
    QFETCH(QString, change);
    QFETCH(int, column);

    TraceModel model(nullptr);
    model.addTrace(liveTrace("first", Parameter::S11));
    auto t = liveTrace("S21", Parameter::S21);
    model.addTrace(t);
    model.addTrace(liveTrace("last", Parameter::S22));
    // Moves the trace under test from row 1 to row 0. A model that had kept the row from when the
    // trace was added would now announce row 1, which still exists but belongs to the trace named
    // last.
    model.removeTrace(0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    if (change == "name") {
        t->setName("through");
    } else if (change == "color") {
        t->setColor(Qt::cyan);
    } else if (change == "visibility") {
        t->setVisible(false);
    } else {
        Touchstone set(2);
        set.AddDatapoint({1e9, {0.1, 0.2, 0.3, 0.4}});
        t->fillFromTouchstone(set, 2, "/data/dut.s2p");
    }

    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, column));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(0, column));
}

void TestTraceModel::togglePauseReportsRequiredExcitation()
{
    TraceModel model(nullptr);
    auto s21 = liveTrace("S21", Parameter::S21);
    model.addTrace(s21);
    model.addTrace(liveTrace("S22", Parameter::S22));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy excitation(&model, &TraceModel::requiredExcitation);

    model.togglePause(0);
    QVERIFY(s21->isPaused());
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 1));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(0, 1));
    QCOMPARE(excitation.size(), 1);
    // The arguments stand for port 1 and port 2. With S21 paused nothing needs port 1 any more,
    // while S22 still needs port 2.
    QCOMPARE(excitation.at(0), QVariantList({false, true}));

    model.togglePause(0);
    QVERIFY(!s21->isPaused());
    QCOMPARE(excitation.at(1), QVariantList({true, true}));
}

// The second digit of an S-parameter names the port that is driven: S21 needs port 1, S12 needs
// port 2. Spectrum traces need neither, and a trace that is paused, read from a file or used for
// calibration makes no demand.
void TestTraceModel::requiredExcitation_data()
{
    QTest::addColumn<Trace::LiveParameter>("parameter");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("port1");
    QTest::addColumn<bool>("port2");

    QTest::newRow("S11 live") << Parameter::S11 << "live" << true << false;
    QTest::newRow("S21 live") << Parameter::S21 << "live" << true << false;
    QTest::newRow("S12 live") << Parameter::S12 << "live" << false << true;
    QTest::newRow("S22 live") << Parameter::S22 << "live" << false << true;
    QTest::newRow("Port1 live") << Parameter::Port1 << "live" << false << false;
    QTest::newRow("Port2 live") << Parameter::Port2 << "live" << false << false;
    QTest::newRow("S21 paused") << Parameter::S21 << "paused" << false << false;
    QTest::newRow("S12 from file") << Parameter::S12 << "file" << false << false;
    QTest::newRow("S11 calibration") << Parameter::S11 << "calibration" << false << false;
}

void TestTraceModel::requiredExcitation()
{
    QFETCH(Trace::LiveParameter, parameter);
    QFETCH(QString, state);
    QFETCH(bool, port1);
    QFETCH(bool, port2);

    TraceModel model(nullptr);
    auto t = liveTrace("t", parameter);
    if (state == "paused") {
        t->pause();
    } else if (state == "calibration") {
        t->setCalibration(true);
    } else if (state == "file") {
        Touchstone set(2);
        set.AddDatapoint({1e9, {0.1, 0.2, 0.3, 0.4}});
        t->fillFromTouchstone(set, 1, "/data/dut.s2p");
    }
    model.addTrace(t);
    QCOMPARE(model.PortExcitationRequired(1), port1);
    QCOMPARE(model.PortExcitationRequired(2), port2);
    // Ports that do not exist are answered with false instead of an exception.
    QCOMPARE(model.PortExcitationRequired(0), false);
    QCOMPARE(model.PortExcitationRequired(3), false);
}

// The need for excitation does change when an S21 trace comes or goes, yet no signal tells of it.
// Whoever adds or removes a trace has to ask PortExcitationRequired() for the new state.
void TestTraceModel::addingOrRemovingTracesReportsNoExcitation()
{
    TraceModel model(nullptr);
    QSignalSpy excitation(&model, &TraceModel::requiredExcitation);
    model.addTrace(liveTrace("S21", Parameter::S21));
    model.removeTrace(0);
    QCOMPARE(excitation.size(), 0);
}

void TestTraceModel::routesDatapointsOnlyToLiveSParameterTraces()
{
    TraceModel model(nullptr);
    auto s11 = liveTrace("S11", Parameter::S11);
    auto s12 = liveTrace("S12", Parameter::S12);
    auto s21 = liveTrace("S21", Parameter::S21);
    auto s22 = liveTrace("S22", Parameter::S22);
    // A second trace of the same parameter shows that a record goes to every match and not just to
    // the first.
    auto secondS21 = liveTrace("S21 again", Parameter::S21);
    auto paused = liveTrace("paused", Parameter::S21);
    paused->pause();
    auto file = touchstoneTrace();
    auto calibration = calibrationTrace();
    auto port1 = liveTrace("Port1", Parameter::Port1);
    auto port2 = liveTrace("Port2", Parameter::Port2);
    for (auto t : {s11, s12, s21, s22, secondS21, paused, file, calibration, port1, port2}) {
        model.addTrace(t);
    }

    // The odd last hertz exposes a detour through single precision, where values of this size lie
    // 128 apart and the frequency would come back as 1500000000.
    model.addVNAData(datapoint(1500000001));

    QCOMPARE(s11->size(), 1u);
    QCOMPARE(s11->sample(0).frequency, 1500000001.0);
    QCOMPARE(s11->sample(0).S, complex(0.11f, -0.11f));
    QCOMPARE(s12->sample(0).S, complex(0.12f, -0.12f));
    QCOMPARE(s21->sample(0).S, complex(0.21f, -0.21f));
    QCOMPARE(s22->sample(0).S, complex(0.22f, -0.22f));
    QCOMPARE(secondS21->sample(0).S, complex(0.21f, -0.21f));
    QCOMPARE(paused->size(), 0u);
    QCOMPARE(file->size(), 1u);
    QCOMPARE(file->sample(0).frequency, 1e9);
    QCOMPARE(calibration->size(), 0u);
    QCOMPARE(port1->size(), 0u);
    QCOMPARE(port2->size(), 0u);
}

void TestTraceModel::routesSpectrumResultsOnlyToLivePortTraces()
{
    TraceModel model(nullptr);
    auto port1 = liveTrace("Port1", Parameter::Port1);
    auto port2 = liveTrace("Port2", Parameter::Port2);
    auto paused = liveTrace("paused", Parameter::Port1);
    paused->pause();
    auto calibration = calibrationTrace();
    // Gives the calibration trace the very parameter that is being fed, so that its flag alone
    // accounts for it staying empty.
    calibration->fromLivedata(Type::Overwrite, Parameter::Port1);
    auto s11 = liveTrace("S11", Parameter::S11);
    for (auto t : {port1, port2, paused, calibration, s11}) {
        model.addTrace(t);
    }

    model.addSAData(spectrumResult(2000000));

    QCOMPARE(port1->size(), 1u);
    QCOMPARE(port1->sample(0).frequency, 2e6);
    // A spectrum result has one real value per port; it lands in the real part and the imaginary
    // part is 0.
    QCOMPARE(port1->sample(0).S, Complex(0.25, 0));
    QCOMPARE(port2->sample(0).S, Complex(-0.5, 0));
    QCOMPARE(paused->size(), 0u);
    QCOMPARE(calibration->size(), 0u);
    QCOMPARE(s11->size(), 0u);
}

void TestTraceModel::clearVNADataSparesFilesAndPausedTraces()
{
    TraceModel model(nullptr);
    auto live = liveTrace("S11", Parameter::S11);
    auto paused = liveTrace("paused", Parameter::S21);
    auto file = touchstoneTrace();
    auto calibration = calibrationTrace();
    for (auto t : {live, paused, file, calibration}) {
        // Each trace gets one sample, which makes two for the file trace with the one it came
        // with.
        t->addData({3e9, 1.0});
        model.addTrace(t);
    }
    // Pausing follows the filling, so the paused trace holds a sample that clearing has to spare.
    paused->pause();

    model.clearVNAData();
    QCOMPARE(live->size(), 0u);
    // Being a calibration trace is no protection: without being paused or read from a file, it is
    // emptied like a live one.
    QCOMPARE(calibration->size(), 0u);
    QCOMPARE(paused->size(), 1u);
    QCOMPARE(file->size(), 2u);
}

void TestTraceModel::remembersTheLastAnnouncedSpan()
{
    TraceModel model(nullptr);
    // Empty until the first announcement, so a reader must test the result before following it.
    QVERIFY(!model.lastSpan());
    // The test emits the signal from outside, so the model has to take the span from the signal
    // itself. The second pair replaces the first.
    emit model.SpanChanged(1e6, 6e9);
    emit model.SpanChanged(950e6, 1050e6);
    QVERIFY(model.lastSpan());
    QCOMPARE(model.lastSpan()->fmin, 950e6);
    QCOMPARE(model.lastSpan()->fmax, 1050e6);
}

void TestTraceModel::passesTheModelTester()
{
    TraceModel model(nullptr);
    // The tester listens to the model's signals and checks after each that rows, indexes and
    // parents fit together; in this mode an inconsistency fails the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.addTrace(liveTrace("S11", Parameter::S11));
    model.addTrace(touchstoneTrace());
    model.togglePause(0);
    model.toggleVisibility(1);
    model.removeTrace(0);
    // Row 0 again, because the remaining trace moved up. The last removal leaves an empty model, a
    // case the tester checks too.
    model.removeTrace(0);
}

// The class with Q_OBJECT lives in a source file and not in a header, so its generated moc code
// has to be included at the end, after the class is complete.
VNA_TEST_MAIN(TestTraceModel)
#include "tst_tracemodel.moc"
