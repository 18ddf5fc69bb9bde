/*
 * Drives a TraceBodePlot in a shown window and checks it from three sides: the Qwt items and scale
 * divisions inside it, the pixels of a grabbed image, and its reaction to mouse and menu input.
 * Before each test init() builds a model with a green S11 and a yellow S21, a marker model and the
 * plot, and cleanup() takes them down again. By default the left axis shows magnitude and the
 * right one phase, so an enabled trace gives one curve on each. Pixel checks go through render()
 * first and then turn frequency and value into a position.
 */
#include "plottesting.h"
#include "testmain.h"

#include "Traces/bodeplotaxisdialog.h"
#include "Traces/tracebodeplot.h"
#include "Traces/yieldingscaledraw.h"

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QMouseEvent>

#include <algorithm>

#include <cmath>
#include <limits>
#include <memory>

using namespace PlotTesting;
using YAxisType = TraceBodePlot::YAxisType;

namespace {

// Makes the plot's context menu reachable, so tests can read and toggle its entries without
// opening it on screen.
class TestPlot : public TraceBodePlot
{
public:
    using TraceBodePlot::TraceBodePlot;
    QMenu *menu() { return contextmenu; }
};

QList<double> majorTicks(QwtPlot *plot, int axis)
{
    return plot->axisScaleDiv(axis).ticks(QwtScaleDiv::MajorTick);
}

}

// The members are rebuilt for every test and every data row, so a test may destroy the plot or
// remove traces without affecting the next one.
class TestTraceBodePlot : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TraceModel> model;
    std::unique_ptr<TraceMarkerModel> markers;
    std::unique_ptr<TestPlot> plot;
    // Found among the children of plot and destroyed with it, so it must not be used after
    // plot.reset().
    QwtPlot *qwt = nullptr;
    // Handed to the model in init(), where S11 gets index 0 and S21 index 1; removeTrace() takes
    // these indexes.
    Trace *s11 = nullptr;
    Trace *s21 = nullptr;

    // The cast holds because itemList() returns only items with the curve's type id. Curves of
    // hidden traces count too: they stay attached and merely lose their pen.
    QList<QwtPlotCurve *> curvesOn(int axis)
    {
        QList<QwtPlotCurve *> found;
        for (auto item : qwt->itemList(QwtPlotItem::Rtti_PlotCurve)) {
            auto curve = static_cast<QwtPlotCurve *>(item);
            if (curve->yAxis() == axis) {
                found.append(curve);
            }
        }
        return found;
    }

    // Finds only items attached to the plot. Markers of hidden traces are detached, so an empty
    // list means that none is shown.
    QList<QwtPlotMarker *> markerItems()
    {
        QList<QwtPlotMarker *> found;
        for (auto item : qwt->itemList(QwtPlotItem::Rtti_PlotMarker)) {
            found.append(static_cast<QwtPlotMarker *>(item));
        }
        return found;
    }

    // Where a point of the primary axis is drawn, in the plot widget's pixels.
    QPoint pixelOf(double frequency, double value, int axis = QwtPlot::yLeft)
    {
        // transform() yields canvas coordinates, while the grabbed image covers the whole plot
        // widget, so the position of the canvas has to be added. The result follows the current
        // scales and size and goes stale when either changes.
        const QPoint onCanvas(qRound(qwt->transform(QwtPlot::xBottom, frequency)),
                              qRound(qwt->transform(axis, value)));
        return qwt->canvas()->mapTo(plot.get(), onCanvas);
    }

    // Stays in canvas coordinates, as drag() sends its events straight to the canvas.
    QPoint canvasPixelOf(double frequency, double value)
    {
        return QPoint(qRound(qwt->transform(QwtPlot::xBottom, frequency)),
                      qRound(qwt->transform(QwtPlot::yLeft, value)));
    }

    // A press, one move with the button held and a release on the canvas, as a drag of the
    // mouse; whilePressed runs between the press and the move.
    void drag(QPoint from, QPoint to, const std::function<void()> &whilePressed = {})
    {
        auto canvas = qwt->canvas();
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        if (whilePressed) {
            whilePressed();
        }
        // Built by hand so that the event reports the left button as held during the move.
        // button() is NoButton, since no button changes state in a move.
        QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    }

    QImage render()
    {
        // Brings the curves and axes up to date first, so that the image and later position
        // calculations rest on the same scales.
        qwt->replot();
        return plot->grab().toImage();
    }

    // 41 points from 1 GHz to 5 GHz, all of the same value.
    static void fillConstant(Trace &t, std::complex<double> value)
    {
        fill(t, std::vector<std::complex<double>>(41, value));
    }

private slots:
    void init()
    {
        // The order matters: the marker model is built on the trace model, and the plot finds both
        // traces already present.
        model = std::make_unique<TraceModel>(nullptr);
        markers = std::make_unique<TraceMarkerModel>(*model, nullptr);
        s11 = liveTrace("S11", Qt::green, Trace::LiveParameter::S11);
        s21 = liveTrace("S21", Qt::yellow, Trace::LiveParameter::S21);
        model->addTrace(s11);
        model->addTrace(s21);
        plot = std::make_unique<TestPlot>(*model);
        plot->resize(800, 600);
        plot->show();
        // Layout is settled once the window is exposed. Before that, positions and mouse events
        // could refer to a canvas of another size.
        QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
        qwt = plot->findChild<QwtPlot *>();
        QVERIFY(qwt);
    }

    void cleanup()
    {
        // The plot goes first, since it shows the traces and markers. The traces are removed while
        // the marker model still exists, and the model that everything was built on goes last.
        plot.reset();
        empty(*model);
        markers.reset();
        model.reset();
    }

    void axisTransformation_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("re");
        QTest::addColumn<double>("im");
        QTest::addColumn<double>("expected");
        // Passed as int, so the enum needs no metatype declaration to sit in a test column.
        const int magnitude = int(YAxisType::Magnitude);
        const int phase = int(YAxisType::Phase);
        const int vswr = int(YAxisType::VSWR);
        QTest::newRow("magnitude 0.1") << magnitude << 0.1 << 0.0 << -20.0;
        QTest::newRow("magnitude 1") << magnitude << 0.0 << -1.0 << 0.0;
        // A magnitude of zero gives minus infinity and not NaN, so scaling code has to expect
        // infinite values as well.
        QTest::newRow("magnitude 0")
            << magnitude << 0.0 << 0.0 << -std::numeric_limits<double>::infinity();
        QTest::newRow("phase j") << phase << 0.0 << 1.0 << 90.0;
        QTest::newRow("phase -1") << phase << -1.0 << 0.0 << 180.0;
        QTest::newRow("phase -j") << phase << 0.0 << -0.5 << -90.0;
        // VSWR is (1 + m) / (1 - m) for the magnitude m: 1.5 / 0.5 = 3. At m = 1 the divisor is
        // zero and beyond it the result turns negative, so from 1 upwards the answer is NaN.
        QTest::newRow("vswr 0.5") << vswr << 0.5 << 0.0 << 3.0;
        QTest::newRow("vswr 0") << vswr << 0.0 << 0.0 << 1.0;
        QTest::newRow("vswr 1") << vswr << 0.0 << 1.0 << nan;
        QTest::newRow("vswr 1.5") << vswr << 1.5 << 0.0 << nan;
        QTest::newRow("vswr nan") << vswr << nan << nan << nan;
        QTest::newRow("disabled") << int(YAxisType::Disabled) << 0.5 << 0.0 << nan;
    }

    void axisTransformation()
    {
        QFETCH(int, type);
        QFETCH(double, re);
        QFETCH(double, im);
        QFETCH(double, expected);
        const double value = AxisTransformation(YAxisType(type), {re, im});
        // NaN equals nothing, itself included, and infinity minus infinity is NaN. Both cases
        // therefore need their own check before the tolerance is applied.
        if (std::isnan(expected)) {
            QVERIFY(std::isnan(value));
        } else if (std::isinf(expected)) {
            QCOMPARE(value, expected);
        } else {
            QVERIFY2(std::abs(value - expected) < 1e-9, qPrintable(QString::number(value)));
        }
    }

    void newPlotHasDefaultAxes()
    {
        QVERIFY(qwt->axisEnabled(QwtPlot::yLeft));
        QVERIFY(qwt->axisEnabled(QwtPlot::yRight));
        const auto left = qwt->axisScaleDiv(QwtPlot::yLeft);
        QCOMPARE(left.lowerBound(), -120.0);
        QCOMPARE(left.upperBound(), 20.0);
        const auto leftTicks = majorTicks(qwt, QwtPlot::yLeft);
        // 140 dB in steps of 10 make 14 intervals and so 15 ticks. The phase axis has 13 ticks
        // over 360 degrees, one every 30.
        QCOMPARE(leftTicks.size(), 15);
        QCOMPARE(leftTicks[1] - leftTicks[0], 10.0);
        const auto right = qwt->axisScaleDiv(QwtPlot::yRight);
        QCOMPARE(right.lowerBound(), -180.0);
        QCOMPARE(right.upperBound(), 180.0);
        QCOMPARE(majorTicks(qwt, QwtPlot::yRight).size(), 13);
        // No span has been announced yet, so the axis shows its stored limits of 0 to 6 GHz,
        // divided into ten parts of 600 MHz.
        const auto xTicks = majorTicks(qwt, QwtPlot::xBottom);
        QCOMPARE(xTicks.size(), 11);
        QCOMPARE(xTicks.first(), 0.0);
        QCOMPARE(xTicks.last(), 6e9);
        QCOMPARE(xTicks[1], 6e8);
        QVERIFY(curvesOn(QwtPlot::yLeft).isEmpty());
    }

    void transmissionTraceShowsMagnitudeAndPhase()
    {
        fillConstant(*s21, 0.1);
        markerAt(*markers, s21, 3e9);
        plot->enableTrace(s21, true);
        QCOMPARE(curvesOn(QwtPlot::yLeft).size(), 1);
        QCOMPARE(curvesOn(QwtPlot::yRight).size(), 1);
        QCOMPARE(curvesOn(QwtPlot::yLeft)[0]->pen().style(), Qt::SolidLine);
        QCOMPARE(curvesOn(QwtPlot::yRight)[0]->pen().style(), Qt::DashLine);
        QCOMPARE(curvesOn(QwtPlot::yLeft)[0]->pen().color(), QColor(Qt::yellow));
        const auto items = markerItems();
        // Two curves but one marker item: markers sit on the primary axis, here at the -20 dB of
        // the value 0.1.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->xValue(), 3e9);
        QVERIFY(std::abs(items[0]->yValue() + 20) < 1e-9);
    }

    void constantMinus20dBDrawnAtItsHeight()
    {
        fillConstant(*s21, 0.1);
        plot->enableTrace(s21, true);
        const QImage image = render();
        const QRect canvas(qwt->canvas()->mapTo(plot.get(), QPoint(0, 0)), qwt->canvas()->size());
        // -20 dB lies 40 of the axis' 140 dB below its top.
        const int expectedY = canvas.top() + qRound(canvas.height() * 40.0 / 140.0);
        const QPoint at3GHz = pixelOf(3e9, -20);
        QVERIFY2(std::abs(at3GHz.y() - expectedY) <= 3,
                 qPrintable(QString("%1 vs %2").arg(at3GHz.y()).arg(expectedY)));
        QVERIFY(colourNear(image, at3GHz, Qt::yellow));
        QVERIFY(colourNear(image, pixelOf(1.5e9, -20), Qt::yellow));
        QVERIFY(colourNear(image, pixelOf(4.5e9, -20), Qt::yellow));
        // Empty pixels 10 dB above and below show that the yellow came from the magnitude curve.
        // The phase of 0.1 is 0 degrees, drawn at half height, level with -50 dB and so out of the
        // way.
        QVERIFY(!colourNear(image, pixelOf(3e9, -10), Qt::yellow));
        QVERIFY(!colourNear(image, pixelOf(3e9, -30), Qt::yellow));
        // Outside the trace's span nothing is drawn.
        QVERIFY(!colourNear(image, pixelOf(5.5e9, -20), Qt::yellow));
    }

    void nanLeavesGap()
    {
        const double nan = std::nan("");
        std::vector<std::complex<double>> values(41, 0.1);
        // Points are 100 MHz apart from 1 GHz, so indexes 15 to 25 cover 2.5 to 3.5 GHz. The line
        // must break there and not bridge the gap.
        for (int i = 15; i <= 25; i++) {
            values[i] = {nan, nan};
        }
        fill(*s21, values);
        plot->enableTrace(s21, true);
        const QImage image = render();
        QVERIFY(colourNear(image, pixelOf(2e9, -20), Qt::yellow));
        QVERIFY(!colourNear(image, pixelOf(3e9, -20), Qt::yellow));
        QVERIFY(colourNear(image, pixelOf(4e9, -20), Qt::yellow));
    }

    void vswrOfFullReflectionLeavesGap()
    {
        // 0.5 is drawn at a VSWR of 3, while 1.0 has none and becomes NaN, so the curve breaks
        // between 2.5 and 3.5 GHz just as it does for measured NaN.
        std::vector<std::complex<double>> values(41, 0.5);
        for (int i = 15; i <= 25; i++) {
            values[i] = 1.0;
        }
        fill(*s11, values);
        // 3 away from the phase curve in the middle.
        plot->setYAxis(0, YAxisType::VSWR, false, false, 1, 9, 1);
        plot->enableTrace(s11, true);
        const QImage image = render();
        QVERIFY(colourNear(image, pixelOf(2e9, 3), Qt::green));
        QVERIFY(!colourNear(image, pixelOf(3e9, 3), Qt::green));
        QVERIFY(colourNear(image, pixelOf(4e9, 3), Qt::green));
    }

    void exactZeroKeepsAutomaticAxisFinite()
    {
        std::vector<std::complex<double>> values(41, 0.1);
        // In dB the first points are minus infinity, NaN and -40, and the rest are -20. Automatic
        // scaling has to skip the first two and still cover -40 to -20.
        values[0] = 0;
        values[1] = {std::nan(""), std::nan("")};
        values[2] = 0.01;
        fill(*s21, values);
        plot->setYAxis(0, YAxisType::Magnitude, false, true, 0, 0, 0);
        plot->enableTrace(s21, true);
        render();
        const auto div = qwt->axisScaleDiv(QwtPlot::yLeft);
        QVERIFY(std::isfinite(div.lowerBound()));
        QVERIFY(std::isfinite(div.upperBound()));
        QVERIFY(div.lowerBound() <= -40);
        QVERIFY(div.upperBound() >= -20);
    }

    void markerSymbolSitsOnItsPoint()
    {
        fillConstant(*s21, 0.1);
        markerAt(*markers, s21, 3e9);
        plot->enableTrace(s21, true);
        const QImage image = render();
        const QPoint point = pixelOf(3e9, -20);
        // The symbol tapers down to its point: 13 pixels above, it is filled 5 pixels to either
        // side, while 7 pixels aside at a height of 4 and straight above at a height of 20 there
        // is none of it.
        QVERIFY(colourNear(image, point + QPoint(-5, -13), Qt::yellow, 0));
        QVERIFY(colourNear(image, point + QPoint(5, -13), Qt::yellow, 0));
        QVERIFY(!colourNear(image, point + QPoint(0, -20), Qt::yellow, 0));
        QVERIFY(!colourNear(image, point + QPoint(-7, -4), Qt::yellow, 0));
    }

    void markerSymbolFollowsTraceColour()
    {
        fillConstant(*s21, 0.1);
        markerAt(*markers, s21, 3e9);
        plot->enableTrace(s21, true);
        render();
        s21->setColor(Qt::cyan);
        // S11 holds no points, so enabling it draws nothing new. It only gives the plot a reason
        // to redraw after the colour change.
        plot->enableTrace(s11, true);
        // Grabbed without render(), so the plot itself must have redrawn both the curve and the
        // marker symbol in cyan by now.
        const QImage image = plot->grab().toImage();
        const QPoint point = pixelOf(3e9, -20);
        QVERIFY(colourNear(image, point + QPoint(-5, -13), Qt::cyan, 0));
        QVERIFY(colourNear(image, pixelOf(2e9, -20), Qt::cyan));
    }

    void hidingTraceHidesCurvesAndMarkers()
    {
        fillConstant(*s21, 0.1);
        markerAt(*markers, s21, 3e9);
        plot->enableTrace(s21, true);
        s21->setVisible(false);
        // Curves stay attached without a pen, so showing the trace again only has to restore the
        // solid and the dashed style. Markers leave the plot altogether.
        QCOMPARE(curvesOn(QwtPlot::yLeft)[0]->pen().style(), Qt::NoPen);
        QCOMPARE(curvesOn(QwtPlot::yRight)[0]->pen().style(), Qt::NoPen);
        QVERIFY(markerItems().isEmpty());
        QImage image = render();
        QVERIFY(!colourNear(image, pixelOf(3e9, -20), Qt::yellow));

        s21->setVisible(true);
        QCOMPARE(curvesOn(QwtPlot::yLeft)[0]->pen().style(), Qt::SolidLine);
        QCOMPARE(curvesOn(QwtPlot::yRight)[0]->pen().style(), Qt::DashLine);
        QCOMPARE(markerItems().size(), 1);
        image = render();
        QVERIFY(colourNear(image, pixelOf(3e9, -20), Qt::yellow));
    }

    void markerOfHiddenTraceStaysHidden()
    {
        fillConstant(*s21, 0.1);
        plot->enableTrace(s21, true);
        s21->setVisible(false);
        // Added while the trace is hidden, the marker must not appear at once, but it must be
        // remembered and appear together with the trace.
        markerAt(*markers, s21, 3e9);
        QVERIFY(markerItems().isEmpty());
        s21->setVisible(true);
        QCOMPARE(markerItems().size(), 1);
    }

    void menuListsTracesInModelOrder()
    {
        TraceModel ordered(nullptr);
        // The helper adds traces so that their order in the model differs from the order of their
        // addresses. A menu built from a container sorted by pointer would fail here.
        const QStringList names = addTracesAgainstAddressOrder(ordered);
        TestPlot orderedPlot(ordered);
        const QStringList texts = entryTexts(orderedPlot.menu());
        const int primary = texts.indexOf("Primary Traces");
        const int secondary = texts.indexOf("Secondary Traces");
        // Takes the entries between the two headings, which are the traces offered for the primary
        // axis.
        QCOMPARE(texts.mid(primary + 1, secondary - primary - 1), names);
        QCOMPARE(texts.mid(secondary + 1, names.size()), names);
    }

    void destroyingPlotReleasesMarkersOfHiddenTraces()
    {
        fillConstant(*s21, 0.1);
        auto marker = markerAt(*markers, s21, 3e9);
        // isDetached() is true while no other copy shares the image data, which makes it a probe
        // for copies held elsewhere.
        QVERIFY(marker->getSymbol()->isDetached());
        plot->enableTrace(s21, true);
        // Hiding detaches the marker item, and QwtPlot deletes only attached items in its
        // destructor. The plot therefore has to delete the items of hidden traces itself.
        s21->setVisible(false);
        // The plot's marker item holds a copy of the symbol until it is deleted.
        QVERIFY(!marker->getSymbol()->isDetached());
        plot.reset();
        QVERIFY(marker->getSymbol()->isDetached());
    }

    void vswrAxisOffersReflectionTracesOnly()
    {
        plot->setYAxis(1, YAxisType::VSWR, false, false, 1, 10, 1);
        const QStringList texts = entryTexts(plot->menu());
        const int secondary = texts.indexOf("Secondary Traces");
        QVERIFY(secondary > 0);
        // S21 is a transmission parameter and is left out. The empty text after S11 belongs to the
        // separator.
        QCOMPARE(texts.mid(secondary + 1), QStringList({"S11", "", "Close"}));
    }

    void menuListsAxesAndCheckedState()
    {
        plot->enableTrace(s21, true);
        QStringList texts = entryTexts(plot->menu());
        // The traces come in the order of their addresses.
        std::sort(texts.begin() + 2, texts.begin() + 4);
        std::sort(texts.begin() + 5, texts.begin() + 7);
        QCOMPARE(texts, QStringList({"Axis setup...", "Primary Traces", "S11", "S21",
                                     "Secondary Traces", "S11", "S21", "", "Close"}));
        const auto entries = checkableEntries(plot->menu());
        // Two traces on two axes give four checkable entries. enableTrace() switches a trace on
        // for both axes, so both S21 entries are checked.
        QCOMPARE(entries.size(), 4);
        for (const auto &entry : entries) {
            QCOMPARE(entry.second, entry.first == "S21");
        }
    }

    void menuEntryShowsTraceOnOneAxis()
    {
        QAction *secondaryS11 = nullptr;
        bool secondary = false;
        for (auto action : plot->menu()->actions()) {
            // Stays true once the heading has been passed, so the S11 under the primary heading is
            // skipped and the one below the secondary heading is found.
            secondary = secondary || action->text() == "Secondary Traces";
            if (secondary && action->text() == "S11") {
                secondaryS11 = action;
            }
        }
        QVERIFY(secondaryS11);
        secondaryS11->toggle();
        QCOMPARE(curvesOn(QwtPlot::yLeft).size(), 0);
        QCOMPARE(curvesOn(QwtPlot::yRight).size(), 1);
        // Carries out pending deleteLater() calls, which would otherwise wait for the event loop,
        // before the entries are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int checked = 0;
        for (const auto &entry : checkableEntries(plot->menu())) {
            checked += entry.second;
        }
        QCOMPARE(checked, 1);
    }

    void menuRebuiltOnTraceAddedRenamedDeleted()
    {
        auto s22 = liveTrace("S22", Qt::red, Trace::LiveParameter::S22);
        model->addTrace(s22);
        QCOMPARE(checkableEntries(plot->menu()).size(), 6);
        s22->setName("Output");
        QVERIFY(entryTexts(plot->menu()).contains("Output"));
        plot->enableTrace(s22, true);
        // Index 2 is S22, the third trace added. Its removal must take its entries out of the menu
        // and both of its curves out of the plot.
        model->removeTrace(2);
        QCOMPARE(checkableEntries(plot->menu()).size(), 4);
        QVERIFY(curvesOn(QwtPlot::yLeft).isEmpty());
        QVERIFY(curvesOn(QwtPlot::yRight).isEmpty());
    }

    void closeFromMenuEmitsDeletedOnce()
    {
        // Allocated on the heap because closing from the menu deletes the plot.
        auto own = new TestPlot(*model);
        own->show();
        QPointer<TestPlot> guard(own);
        QSignalSpy spy(own, &TracePlot::deleted);
        QVERIFY(useContextMenu(own, "Close"));
        QCOMPARE(spy.count(), 1);
        // The QPointer becomes null when the plot is destroyed. QTRY_VERIFY keeps the event loop
        // running until then, so a deferred deletion passes as well.
        QTRY_VERIFY(guard.isNull());
    }

    void axisSetupOpensDialog()
    {
        // A right click on the canvas reaches the plot's menu.
        QVERIFY(useContextMenu(qwt->canvas(), "Axis setup..."));
        BodeplotAxisDialog *dialog = nullptr;
        // The plot does not hand out its dialog, so it is looked up among the top-level windows.
        // Only a visible one counts.
        for (auto widget : QApplication::topLevelWidgets()) {
            if (auto d = qobject_cast<BodeplotAxisDialog *>(widget); d && d->isVisible()) {
                dialog = d;
            }
        }
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        QPointer<BodeplotAxisDialog> guard(dialog);
        // Rejecting must also destroy the dialog, or each use of the menu entry would leave one
        // behind.
        dialog->reject();
        QTRY_VERIFY(guard.isNull());
    }

    void magnitudeToVswrKeepsReflectionTracesAndMovesMarkers()
    {
        fillConstant(*s11, 0.5);
        fillConstant(*s21, 0.1);
        markerAt(*markers, s11, 2e9);
        markerAt(*markers, s21, 3e9);
        plot->enableTrace(s11, true);
        plot->enableTrace(s21, true);
        QCOMPARE(markerItems().size(), 2);
        // S21 is not a reflection, so the change to VSWR drops its curve and marker from the
        // primary axis. S11 stays, and its 0.5 moves from about -6 dB to 3. The secondary axis
        // keeps both phase curves.
        plot->setYAxis(0, YAxisType::VSWR, false, false, 1, 5, 1);
        const auto left = curvesOn(QwtPlot::yLeft);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0]->pen().color(), QColor(Qt::green));
        QCOMPARE(left[0]->sample(0).y(), 3.0);
        const auto items = markerItems();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->yValue(), 3.0);
        QCOMPARE(curvesOn(QwtPlot::yRight).size(), 2);
    }

    void disabledAxisRemovesCurvesAndMarkers()
    {
        fillConstant(*s21, 0.1);
        markerAt(*markers, s21, 3e9);
        plot->enableTrace(s21, true);
        plot->setYAxis(0, YAxisType::Disabled, false, false, -120, 20, 10);
        QVERIFY(curvesOn(QwtPlot::yLeft).isEmpty());
        // The marker goes with the primary axis even though the trace is still drawn on the
        // secondary one.
        QVERIFY(markerItems().isEmpty());
        QVERIFY(!qwt->axisEnabled(QwtPlot::yLeft));
        QCOMPARE(curvesOn(QwtPlot::yRight).size(), 1);
        QVERIFY(!entryTexts(plot->menu()).contains("Primary Traces"));
    }

    void traceNoLongerReflectionStaysOnVswrAxis()
    {
        plot->setYAxis(1, YAxisType::VSWR, false, false, 1, 10, 1);
        plot->enableTrace(s11, true);
        QCOMPARE(curvesOn(QwtPlot::yRight).size(), 1);
        // The trace now carries S21 and would no longer be offered for VSWR. A curve already shown
        // stays all the same; only the menu stops listing the trace.
        s11->fromLivedata(Trace::LivedataType::Overwrite, Trace::LiveParameter::S21);
        QCOMPARE(curvesOn(QwtPlot::yRight).size(), 1);
        const QStringList texts = entryTexts(plot->menu());
        // The separator follows the heading directly, so no trace is on offer for this axis.
        QCOMPARE(texts.mid(texts.indexOf("Secondary Traces") + 1, 1), QStringList({""}));
        // Removal from the model must still find the curve, although the trace is no longer one
        // the axis would accept.
        model->removeTrace(0);
        QVERIFY(curvesOn(QwtPlot::yRight).isEmpty());
        QVERIFY(curvesOn(QwtPlot::yLeft).isEmpty());
    }

    void automaticFrequencyAxisFollowsSpan()
    {
        emit model->SpanChanged(1e9, 2e9);
        auto ticks = majorTicks(qwt, QwtPlot::xBottom);
        QCOMPARE(ticks.size(), 11);
        QCOMPARE(ticks.first(), 1e9);
        // Compared with a tolerance of 1 Hz, as repeated adding of the step may leave a rounding
        // error. The upper bound of the axis itself has to be exact.
        QVERIFY(std::abs(ticks.last() - 2e9) < 1);
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::xBottom).upperBound(), 2e9);
        QVERIFY(qwt->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MinorTick).isEmpty());

        // No usable span: the stored fixed limits.
        emit model->SpanChanged(2e9, 2e9);
        // Makes Qwt recompute the scale divisions now and not at the next replot, so the limits
        // read below are current.
        qwt->updateAxes();
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 0.0);
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::xBottom).upperBound(), 6e9);
    }

    void newPlotShowsSpanAnnouncedBeforeIt()
    {
        emit model->SpanChanged(1e9, 2e9);
        // Built after the signal was sent, so it cannot have received it. The plot has to pick up
        // the span that was announced earlier.
        TestPlot late(*model);
        auto lateQwt = late.findChild<QwtPlot *>();
        QCOMPARE(lateQwt->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 1e9);
        QCOMPARE(lateQwt->axisScaleDiv(QwtPlot::xBottom).upperBound(), 2e9);
        QCOMPARE(majorTicks(lateQwt, QwtPlot::xBottom).size(), 11);

        late.setXAxis(false, 1e6, 3e9, 5e8);
        // Returning to automatic brings back the span without a new signal, and not the limits
        // given in the same call.
        late.setXAxis(true, 1e6, 3e9, 5e8);
        QCOMPARE(lateQwt->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 1e9);
        QCOMPARE(lateQwt->axisScaleDiv(QwtPlot::xBottom).upperBound(), 2e9);
    }

    void fixedFrequencyAxisKeepsLimitsAndRemembersSpan()
    {
        plot->setXAxis(false, 1e6, 3e9, 5e8);
        // Must not move a fixed axis, yet the plot keeps the span and applies it once the axis is
        // automatic again.
        emit model->SpanChanged(1e9, 2e9);
        qwt->updateAxes();
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 1e6);
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::xBottom).upperBound(), 3e9);
        plot->setXAxis(true, 1e6, 3e9, 5e8);
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 1e9);
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::xBottom).upperBound(), 2e9);
    }

    void frequencyLabelsCarryPrefixesAndEnoughDigits()
    {
        const auto draw = qwt->axisScaleDraw(QwtPlot::xBottom);
        QCOMPARE(draw->label(6e8).text(), QString("600MHz"));
        QCOMPARE(draw->label(1.2e9).text(), QString("1.20GHz"));
        // Ticks are now 1 MHz apart around 2.4 GHz. With two decimals, as in 1.20GHz, neighbouring
        // ticks would carry the same text.
        emit model->SpanChanged(2.395e9, 2.405e9);
        qwt->updateAxes();
        const auto ticks = majorTicks(qwt, QwtPlot::xBottom);
        QStringList labels;
        for (double tick : ticks) {
            labels.append(draw->label(tick).text());
        }
        // If two ticks shared a label, the list would shrink and the size comparison would fail.
        labels.removeDuplicates();
        QCOMPARE(labels.size(), ticks.size());
        QCOMPARE(labels.first(), QString("2.3950GHz"));
    }

    // The stride is the step between labelled ticks: large enough that stride times spacing covers
    // the extent of a label, and if possible a divisor of the number of intervals, so that the
    // first and the last tick both keep a label.
    void labelStride_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("extent");
        QTest::addColumn<int>("stride");
        QTest::newRow("room for all") << 11 << 70.0 << 60.0 << 1;
        QTest::newRow("every other") << 11 << 40.0 << 60.0 << 2;
        // Three steps of 25 would cover 60, but neither 3 nor 4 divides the 10 intervals. 5 does,
        // and it keeps the label at both ends.
        QTest::newRow("both ends kept") << 11 << 25.0 << 60.0 << 5;
        // Three steps of 20 cover 50. The next divisor of the 14 intervals is 7, which would drop
        // too many labels, so the stride stays 3 and the last tick goes without.
        QTest::newRow("no divisor near") << 15 << 20.0 << 50.0 << 3;
        // With one tick there are no intervals and the spacing is zero, so the result must not
        // come from a division by it.
        QTest::newRow("single tick") << 1 << 0.0 << 60.0 << 1;
    }

    void labelStride()
    {
        QFETCH(int, ticks);
        QFETCH(double, spacing);
        QFETCH(double, extent);
        QFETCH(int, stride);
        QCOMPARE(YieldingScaleDraw::labelStride(ticks, spacing, extent), stride);
    }

    void labelsYieldOnNarrowPlots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("800 x 600") << 800 << 600;
        QTest::newRow("400 x 300") << 400 << 300;
        QTest::newRow("200 x 130") << 200 << 130;
    }

    void labelsYieldOnNarrowPlots()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        emit model->SpanChanged(1e6, 6e9);
        plot->resize(width, height);
        render();
        for (int axis : {QwtPlot::xBottom, QwtPlot::yLeft, QwtPlot::yRight}) {
            // The cast relies on the plot installing a YieldingScaleDraw on all three axes.
            auto draw = static_cast<const YieldingScaleDraw *>(qwt->axisScaleDraw(axis));
            const auto ticks = majorTicks(qwt, axis);
            const auto labelled = draw->labelledTicks();
            // Even the smallest plot keeps two labels, since a scale cannot be read from one.
            QVERIFY(labelled.size() >= 2);
            QCOMPARE(labelled.first(), ticks.first());
            if (width >= 800) {
                QCOMPARE(labelled, ticks);
            }
            const QFont font = qwt->axisWidget(axis)->font();
            for (int i = 1; i < labelled.size(); i++) {
                const double apart = std::abs(qwt->transform(axis, labelled[i]) -
                                              qwt->transform(axis, labelled[i - 1]));
                const QSizeF a = draw->labelSize(font, labelled[i - 1]);
                const QSizeF b = draw->labelSize(font, labelled[i]);
                // Labels are centred on their ticks, so two neighbours need half of each extent
                // between them: widths along the frequency axis, heights along the vertical ones.
                const double needed = axis == QwtPlot::xBottom ? (a.width() + b.width()) / 2
                                                               : (a.height() + b.height()) / 2;
                QVERIFY2(
                    apart >= needed,
                    qPrintable(
                        QString("axis %1: %2 apart, %3 needed").arg(axis).arg(apart).arg(needed)));
            }
        }
    }

    void plotsSideBySideFitASmallScreen()
    {
        // Four plots across and four down have to fit on 1024 x 600, which leaves 256 x 150 pixels
        // for each.
        QVERIFY(plot->minimumSizeHint().width() <= 1024 / 4);
        QVERIFY(plot->minimumSizeHint().height() <= 600 / 4);
    }

    void noisyTraceDrawnReducedShowsWhatFullDrawingShows()
    {
        const auto values = noisySpiral(4501, 0.05);
        // 4501 points end exactly at the upper limit of the span below. With several points for
        // each pixel column, the curve has something to reduce.
        fill(*s21, values, 1e6, 6e9 / 4500);
        emit model->SpanChanged(1e6, 6e9 + 1e6);
        // Solid lines only: a dash pattern runs along the drawn path, which reducing shortens.
        plot->setYAxis(1, YAxisType::Disabled, false, false, 0, 1, 1);
        plot->enableTrace(s21, true);
        const QImage reduced = render();
        for (auto curve : curvesOn(QwtPlot::yLeft) + curvesOn(QwtPlot::yRight)) {
            QVector<QPointF> samples;
            for (size_t i = 0; i < curve->dataSize(); i++) {
                samples.append(curve->sample(i));
            }
            // A plain Qwt curve with the same pen, axis and samples draws every point and serves
            // as the reference. Once attached, it belongs to the plot, which deletes it.
            auto full = new QwtPlotCurve();
            full->setPen(curve->pen());
            full->setYAxis(curve->yAxis());
            full->setSamples(samples);
            curve->hide();
            full->attach(qwt);
        }
        const QImage expected = render();
        // The images must differ, or no reduction took place and the comparison below would prove
        // nothing.
        QVERIFY(reduced != expected);
        QCOMPARE(pixelsWithoutCounterpart(reduced, expected, Qt::black), 0);
    }

    void onePointTraceIsVisible()
    {
        // A line needs two points, so a single one would leave no mark unless the plot draws it in
        // another way. Both the magnitude and the phase curve have to do so.
        fill(*s21, {0.1}, 3e9);
        plot->enableTrace(s21, true);
        const QImage image = render();
        QVERIFY(colourNear(image, pixelOf(3e9, -20), Qt::yellow, 0));
        QVERIFY(colourNear(image, pixelOf(3e9, 0, QwtPlot::yRight), Qt::yellow, 0));
    }

    void vanishingTickStepEndsTicks()
    {
        // The limits are neighbouring doubles, so a tenth of their distance added to 1e300 gives
        // 1e300 again. A loop that adds the step until it reaches the end would never finish;
        // returning at all is part of this test.
        emit model->SpanChanged(1e300, std::nextafter(1e300, 2e300));
        QVERIFY(!majorTicks(qwt, QwtPlot::xBottom).isEmpty());
    }

    void dragMovesMarkerAlongFrequency()
    {
        fillConstant(*s21, 0.1);
        auto marker = markerAt(*markers, s21, 2e9);
        plot->enableTrace(s21, true);
        render();
        // Grabs the symbol a little above its point and releases 15 dB lower. Only the horizontal
        // movement may count.
        drag(canvasPixelOf(2e9, -20) + QPoint(2, -8), canvasPixelOf(4e9, -35));
        // The axis spans 6 GHz, so a canvas 600 pixels wide would give 10 MHz per pixel. Two
        // pixels of tolerance absorb the rounding of the pointer position.
        const double hzPerPixel = 6e9 / qwt->canvas()->width();
        QVERIFY2(std::abs(marker->getFrequency() - 4e9) <= 2 * hzPerPixel,
                 qPrintable(QString::number(marker->getFrequency())));
        QCOMPARE(markerItems()[0]->xValue(), marker->getFrequency());
    }

    void dragBeyondSpanKeepsMarkerOnTrace()
    {
        fillConstant(*s21, 0.1);
        auto marker = markerAt(*markers, s21, 2e9);
        plot->enableTrace(s21, true);
        render();
        // 5.8 GHz lies on the axis but beyond the last point of the trace, so the marker stops at
        // 5 GHz.
        drag(canvasPixelOf(2e9, -20), canvasPixelOf(5.8e9, -20));
        QCOMPARE(marker->getFrequency(), 5e9);
    }

    void dragLeavesMarkerOnNearestPoint_data()
    {
        // "nearest" is the index of the point the marker must end on. 2.03 GHz is 30 MHz from
        // index 10 and 70 MHz from index 11, so taking the upper neighbour, as getData() does,
        // would fail in that row.
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("pointer");
        QTest::addColumn<int>("nearest");
        // Points 100 MHz apart from 1 GHz.
        QTest::newRow("nearer the lower") << 41 << 2.03e9 << 10;
        QTest::newRow("nearer the upper") << 41 << 2.07e9 << 11;
        QTest::newRow("below the first") << 41 << 0.4e9 << 0;
        QTest::newRow("beyond the last") << 41 << 5.6e9 << 40;
        QTest::newRow("one point") << 1 << 3e9 << 0;
    }

    void dragLeavesMarkerOnNearestPoint()
    {
        QFETCH(int, points);
        QFETCH(double, pointer);
        QFETCH(int, nearest);
        // Each point with its own phase, so that the value read tells the point.
        std::vector<std::complex<double>> values;
        for (int i = 0; i < points; i++) {
            // The magnitude is constant, so the whole curve lies at -20 dB and the pointer can
            // move along a straight line.
            values.push_back(std::polar(0.1, 0.01 * i));
        }
        fill(*s21, values);
        auto marker = markerAt(*markers, s21, 1e9);
        plot->enableTrace(s21, true);
        render();
        drag(canvasPixelOf(1e9, -20), canvasPixelOf(pointer, -20));
        QCOMPARE(marker->getFrequency(), 1e9 + 1e8 * nearest);
        // The data must come from the same point as the frequency, which the phase shows.
        QCOMPARE(marker->getData(), values[nearest]);
        QCOMPARE(markerItems()[0]->xValue(), marker->getFrequency());
    }

    void dragOnEmptiedTraceLeavesMarker()
    {
        fillConstant(*s21, 0.1);
        auto marker = markerAt(*markers, s21, 2e9);
        plot->enableTrace(s21, true);
        render();
        // The trace is emptied between press and move, so the move finds no point to go to. The
        // marker must keep its place, and the search in an empty trace must not fail.
        drag(canvasPixelOf(2e9, -20), canvasPixelOf(3e9, -20), [this]() { s21->clear(); });
        QCOMPARE(marker->getFrequency(), 2e9);
    }

    void pressFarFromMarkersMovesNothing()
    {
        fillConstant(*s21, 0.1);
        auto marker = markerAt(*markers, s21, 2e9);
        plot->enableTrace(s21, true);
        render();
        // 21 pixels below the point is out of reach for a grab, while an earlier test picks up the
        // symbol 8 pixels above it.
        drag(canvasPixelOf(2e9, -20) + QPoint(0, 21), canvasPixelOf(4e9, -20));
        QCOMPARE(marker->getFrequency(), 2e9);
    }

    void curvesReadLiveData()
    {
        plot->enableTrace(s21, true);
        QCOMPARE(curvesOn(QwtPlot::yLeft)[0]->dataSize(), size_t(0));
        // The trace is filled after it was enabled. The curves report the new points at once,
        // without enabling the trace again or replotting, because they read from the trace itself.
        fillConstant(*s21, 0.1);
        QCOMPARE(curvesOn(QwtPlot::yLeft)[0]->dataSize(), size_t(41));
        QCOMPARE(curvesOn(QwtPlot::yRight)[0]->sample(40).x(), 5e9);
    }
};

VNA_TEST_MAIN(TestTraceBodePlot)
#include "tst_tracebodeplot.moc"
