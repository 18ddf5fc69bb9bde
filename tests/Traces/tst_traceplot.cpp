/*
 * Tests the menu, the signals and the throttled redraws of TracePlot through a small subclass that
 * draws nothing and logs each replot. Before each test a fresh model gets a live S11 and a live
 * S21 trace; the subclass supports only reflection, so its menu offers S11 but not S21. The timing
 * tests wait until the plot is quiet, clear the log, change a trace and then look at the number of
 * entries and the gaps between them. Plots are built after their model and are gone before it is.
 */
#include "plottesting.h"
#include "testmain.h"

#include "Traces/tracemarkermodel.h"
#include "Traces/traceplot.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

using namespace PlotTesting;

namespace {

// A plot that records its redraws: when, and how many points its first shown trace had.
class RecordingPlot : public TracePlot
{
public:
    struct Redraw
    {
        // Milliseconds since the constructor started the clock.
        qint64 at;
        unsigned points;
    };

    explicit RecordingPlot(TraceModel &model) : TracePlot(nullptr)
    {
        // Started first, so that a replot during the next call would find the clock running.
        clock.start();
        // Called from the subclass because its supported() is not yet in place while the base
        // constructor runs.
        initializeTraceInfo(model);
    }

    QMenu *menu() { return contextmenu; }
    // Counts first, because indexing a map with an unknown trace would insert it and make knows()
    // true from then on.
    bool shows(Trace *t) { return traces.count(t) && traces[t]; }
    bool knows(Trace *t) { return traces.count(t) > 0; }

    std::vector<Redraw> redraws;
    QElapsedTimer clock;

protected:
    bool supported(Trace *t) override { return t->isReflection(); }
    // The loop stops at the first shown trace in the container's order, so the count is only clear
    // while a single trace is shown. With none shown it is 0.
    void replot() override
    {
        unsigned points = 0;
        for (const auto &[t, shown] : traces) {
            if (shown) {
                points = t->size();
                break;
            }
        }
        redraws.push_back({clock.elapsed(), points});
    }
};

Trace::Data point(double frequency, std::complex<double> S)
{
    Trace::Data d;
    d.frequency = frequency;
    d.S = S;
    return d;
}

}

class TestTracePlot : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TraceModel> model;
    // Borrowed from the model, which deletes a trace along with its row. Both are set anew before
    // each test.
    Trace *s11 = nullptr;
    Trace *s21 = nullptr;

    // Waits until the plot has drawn what was pending and its throttle interval has run out.
    static void settle(RecordingPlot &plot)
    {
        size_t seen;
        // Ends only when two whole intervals pass without a redraw. After a single wait a deferred
        // redraw might just have happened, and the next change would be held back instead of drawn
        // at once.
        do {
            seen = plot.redraws.size();
            // Waiting this way keeps the event loop running, which a deferred redraw needs in
            // order to fire.
            QTest::qWait(2 * TracePlot::MinUpdateInterval);
        } while (plot.redraws.size() != seen);
    }

private slots:
    // Runs before each test, as cleanup() does after it. The order matters: tests rely on S11
    // being row 0 and on the next added trace becoming row 2.
    void init()
    {
        model = std::make_unique<TraceModel>(nullptr);
        s11 = liveTrace("S11", Qt::yellow, Trace::LiveParameter::S11);
        s21 = liveTrace("S21", Qt::blue, Trace::LiveParameter::S21);
        model->addTrace(s11);
        model->addTrace(s21);
    }

    void cleanup()
    {
        empty(*model);
        model.reset();
    }

    // Compares with a count taken beforehand, so other plots do not matter. A plot that stayed
    // registered after its destruction would leave a dangling pointer behind.
    void registryHoldsLivePlots()
    {
        const auto before = TracePlot::getPlots().size();
        auto plot = std::make_unique<RecordingPlot>(*model);
        QVERIFY(TracePlot::getPlots().count(plot.get()));
        plot.reset();
        QCOMPARE(TracePlot::getPlots().size(), before);
    }

    void menuOffersSupportedTracesUnchecked()
    {
        RecordingPlot plot(*model);
        const auto entries = checkableEntries(plot.menu());
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].first, QString("S11"));
        QCOMPARE(entries[0].second, false);
        const QStringList texts = entryTexts(plot.menu());
        QCOMPARE(texts.first(), QString("Traces"));
        QCOMPARE(texts.last(), QString("Close"));
        QVERIFY(!plot.knows(s21));
    }

    // The plot keys its traces by pointer, so a menu listed from that container would not follow
    // the rows of the model. The helper returns the names in the order expected.
    void menuListsTracesInModelOrder()
    {
        TraceModel ordered(nullptr);
        const QStringList names = addTracesAgainstAddressOrder(ordered);
        RecordingPlot plot(ordered);
        QStringList listed;
        for (const auto &entry : checkableEntries(plot.menu())) {
            listed.append(entry.first);
        }
        QCOMPARE(listed, names);
    }

    void menuShowsCheckedStateAndTogglesTrace()
    {
        RecordingPlot plot(*model);
        plot.enableTrace(s11, true);
        QCOMPARE(checkableEntries(plot.menu())[0].second, true);

        for (auto action : plot.menu()->actions()) {
            if (action->text() == "S11") {
                action->toggle();
                // Leaves at once, since toggling may replace the menu and with it the actions
                // still to be visited.
                break;
            }
        }
        QVERIFY(!plot.shows(s11));
        // Carries out pending deleteLater calls, which would otherwise wait for the event loop, so
        // the menu is checked after old objects are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(checkableEntries(plot.menu())[0].second, false);
    }

    void menuFollowsAddedRenamedDeletedTraces()
    {
        RecordingPlot plot(*model);
        auto s22 = liveTrace("S22", Qt::red, Trace::LiveParameter::S22);
        model->addTrace(s22);
        QCOMPARE(checkableEntries(plot.menu()).size(), 2);
        QVERIFY(plot.knows(s22));
        QVERIFY(!plot.shows(s22));

        s22->setName("Port 2 match");
        QStringList names;
        for (const auto &entry : checkableEntries(plot.menu())) {
            names.append(entry.first);
        }
        QVERIFY(names.contains("Port 2 match"));

        plot.enableTrace(s22, true);
        // Row 2 follows the two traces from init(). It is shown at this point, so removal has to
        // clear a shown trace too; afterwards the pointer serves only as a key.
        model->removeTrace(2);
        QCOMPARE(checkableEntries(plot.menu()).size(), 1);
        QVERIFY(!plot.knows(s22));
    }

    // Support is settled when the plot first meets a trace. S21 stays unknown after becoming a
    // reflection, and S11 keeps its menu entry after ceasing to be one.
    void kindDecidedOnceMenuRebuiltOnTypeChange()
    {
        RecordingPlot plot(*model);
        s21->fromLivedata(Trace::LivedataType::Overwrite, Trace::LiveParameter::S11);
        QVERIFY(!plot.knows(s21));
        s11->fromLivedata(Trace::LivedataType::Overwrite, Trace::LiveParameter::S21);
        QVERIFY(plot.knows(s11));
        QCOMPARE(checkableEntries(plot.menu()).size(), 1);
    }

    void deletingShownTraceRedraws()
    {
        RecordingPlot plot(*model);
        plot.enableTrace(s11, true);
        // Lets the redraw from enabling finish, so that it cannot be mistaken for the one caused
        // by the removal. That one is checked without any wait.
        settle(plot);
        const auto before = plot.redraws.size();
        model->removeTrace(0);
        s11 = nullptr;
        QVERIFY(plot.redraws.size() > before);
        QCOMPARE(checkableEntries(plot.menu()).size(), 0);
    }

    void enablingTwiceAddsNoSecondConnection()
    {
        RecordingPlot plot(*model);
        plot.enableTrace(s11, true);
        plot.enableTrace(s11, true);
        settle(plot);
        plot.redraws.clear();
        // A second connection would raise a second request, which the throttle would defer.
        s11->addData(point(1e9, 0.5));
        QTest::qWait(2 * TracePlot::MinUpdateInterval);
        QCOMPARE(plot.redraws.size(), size_t(1));

        // A single disable must undo both enables: the trace still changes, but no redraw follows.
        plot.enableTrace(s11, false);
        settle(plot);
        plot.redraws.clear();
        s11->addData(point(2e9, 0.5));
        QTest::qWait(2 * TracePlot::MinUpdateInterval);
        QCOMPARE(plot.redraws.size(), size_t(0));
    }

    // The marker is older than the plot, so no signal about a new marker can reach the plot; it
    // has to find the marker already on the trace.
    void earlierMarkerRedrawsWhenMoved()
    {
        fill(*s11, {0.1, 0.2, 0.3});
        TraceMarkerModel markers(*model, nullptr);
        auto marker = markers.createDefaultMarker();
        markers.addMarker(marker);

        RecordingPlot plot(*model);
        plot.enableTrace(s11, true);
        settle(plot);
        plot.redraws.clear();
        marker->setFrequency(1.1e9);
        QCOMPARE(plot.redraws.size(), size_t(1));
    }

    // Closing destroys the plot, so it is made with new and followed by a QPointer that turns
    // null. The signal count must be 0 while the menu is open, 1 once it has closed and still 1
    // after the destruction.
    void closeEmitsDeletedOnceAfterMenu()
    {
        auto plot = new RecordingPlot(*model);
        plot->show();
        QPointer<RecordingPlot> guard(plot);
        QSignalSpy spy(plot, &TracePlot::deleted);
        int emittedWhileOpen = -1;
        QVERIFY(useContextMenu(plot, "Close", [&](QMenu *) { emittedWhileOpen = spy.count(); }));
        QCOMPARE(emittedWhileOpen, 0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].value<TracePlot *>(), static_cast<TracePlot *>(plot));
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(spy.count(), 1);
    }

    void otherChoicesLeavePlot()
    {
        RecordingPlot plot(*model);
        plot.show();
        QSignalSpy spy(&plot, &TracePlot::deleted);
        QVERIFY(useContextMenu(&plot, ""));
        QVERIFY(useContextMenu(&plot, "S11"));
        QVERIFY(plot.shows(s11));
        // Runs any deletion already scheduled, so a plot wrongly marked for closing would show up
        // within this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(spy.count(), 0);
    }

    void doubleClickAnnouncesPlot()
    {
        RecordingPlot plot(*model);
        plot.show();
        QSignalSpy spy(&plot, &TracePlot::doubleClicked);
        QTest::mouseDClick(&plot, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        // QCOMPARE needs both sides to have the same type, hence the cast to the type the signal's
        // value is read as.
        QCOMPARE(spy[0][0].value<QWidget *>(), static_cast<QWidget *>(&plot));
    }

    // After a quiet spell the redraw happens inside addData itself, before the event loop runs
    // again. The wait then shows that no deferred redraw was left over.
    void quietChangeRedrawsAtOnceAndOnlyOnce()
    {
        RecordingPlot plot(*model);
        plot.enableTrace(s11, true);
        settle(plot);
        plot.redraws.clear();
        s11->addData(point(1e9, 0.5));
        QCOMPARE(plot.redraws.size(), size_t(1));
        QTest::qWait(2 * TracePlot::MinUpdateInterval);
        QCOMPARE(plot.redraws.size(), size_t(1));
    }

    // The first point is drawn at once, and those that arrive within the interval wait for a later
    // redraw that shows all 5. That makes two redraws if the loop is quick; a slow machine may
    // need more, so the test asks for at least two.
    void droppedRequestsShareOneDeferredRedraw()
    {
        RecordingPlot plot(*model);
        plot.enableTrace(s11, true);
        settle(plot);
        plot.redraws.clear();
        for (int i = 0; i < 5; i++) {
            s11->addData(point(1e9 + i, 0.5));
        }
        QTRY_VERIFY(!plot.redraws.empty() && plot.redraws.back().points == 5u);
        // Requests dropped together share one deferred redraw: none comes sooner than the
        // interval after the previous one, and nothing more follows once the last is drawn.
        QVERIFY(plot.redraws.size() >= 2);
        for (size_t i = 1; i < plot.redraws.size(); i++) {
            QVERIFY(plot.redraws[i].at - plot.redraws[i - 1].at >= TracePlot::MinUpdateInterval);
        }
        const auto settled = plot.redraws.size();
        QTest::qWait(2 * TracePlot::MinUpdateInterval);
        QCOMPARE(plot.redraws.size(), settled);
    }

    // Spreads 40 changes over at least 400 ms, so redraws have to happen during the burst as well
    // as after it, and each must keep its distance from the one before.
    void burstRedrawsAboutOncePerInterval()
    {
        RecordingPlot plot(*model);
        plot.enableTrace(s11, true);
        settle(plot);
        plot.redraws.clear();
        constexpr unsigned changes = 40;
        for (unsigned i = 0; i < changes; i++) {
            s11->addData(point(1e9 + 1e6 * i, 0.5));
            // Runs the event loop between changes. A plain sleep would hold deferred redraws back
            // until the burst was over.
            QTest::qWait(10);
        }
        // The last change is drawn after the burst, without any further request.
        QTRY_VERIFY(!plot.redraws.empty() && plot.redraws.back().points == changes);
        QVERIFY(plot.redraws.size() >= 2);
        for (size_t i = 1; i < plot.redraws.size(); i++) {
            QVERIFY2(plot.redraws[i].at - plot.redraws[i - 1].at >= TracePlot::MinUpdateInterval,
                     qPrintable(QString("redraws %1 ms apart")
                                    .arg(plot.redraws[i].at - plot.redraws[i - 1].at)));
        }
    }
};

VNA_TEST_MAIN(TestTracePlot)
#include "tst_traceplot.moc"
