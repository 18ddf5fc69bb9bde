/*
 * Operates a MarkerWidget as a user would, with real marker and trace models behind it and in some
 * tests a TraceBodePlot beside it. Each test builds its own Fixture, adds traces, uses the
 * buttons, the combo boxes in column 1 or the frequency editor in column 2, and then checks the
 * marker model, the traces' marker sets and the plot's items. Markers are expected to stay within
 * the span of their trace, so the spans chosen decide the expected frequencies. The Fixture takes
 * the markers down before the traces they sit on.
 */
#include "Traces/markerwidget.h"
#include "Traces/tracebodeplot.h"
#include "Traces/tracemarkermodel.h"
#include "testmain.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <qwt_plot.h>
#include <qwt_plot_marker.h>

using Parameter = Trace::LiveParameter;

namespace {

// Two points are enough to define the span that marker frequencies are clamped to. Callers hand
// the new trace to the trace model and never delete it themselves.
Trace *traceSpanning(const QString &name, double first, double last)
{
    auto t = new Trace(name, Qt::yellow, Parameter::S11);
    t->fromLivedata(Trace::LivedataType::Overwrite, Parameter::S11);
    t->addData({first, 0.25});
    t->addData({last, 0.5});
    return t;
}

// A marker panel over a marker table and its trace model, shown in an active window.
struct Fixture
{
    Fixture() : panel(markers)
    {
        panel.show();
        // Keyboard focus and typed keys need an active window, so the constructor waits for it
        // before a test goes on.
        QApplication::setActiveWindow(&panel);
        QVERIFY(QTest::qWaitForWindowActive(&panel));
    }
    ~Fixture()
    {
        // The markers sit on the traces: the table goes first.
        while (markers.rowCount() > 0) {
            // Removing a row moves the later ones up, so row 0 is taken until none is left.
            markers.removeMarker(0u, true);
        }
    }

    QTableView *table() { return panel.findChild<QTableView *>("tableView"); }
    QPushButton *button(const char *name) { return panel.findChild<QPushButton *>(name); }
    // Null when the row has no combo box; tests check for that before they use the result.
    QComboBox *chooser(int row)
    {
        return qobject_cast<QComboBox *>(table()->indexWidget(markers.index(row, 1)));
    }
    // The names in the order of the combo box, or an empty list when the row has none.
    QStringList choices(int row)
    {
        QStringList names;
        auto box = chooser(row);
        for (int i = 0; box && i < box->count(); ++i) {
            names << box->itemText(i);
        }
        return names;
    }
    // Types text into the frequency cell of a row and commits it with Return.
    void typeFrequency(int row, const QString &text)
    {
        // Indexes of the marker model work directly in the view because the table shows that model
        // without a proxy.
        const auto cell = markers.index(row, 2);
        table()->setCurrentIndex(cell);
        table()->edit(cell);
        // While a cell is being edited, the view returns its open editor as the index widget.
        auto editor = qobject_cast<QLineEdit *>(table()->indexWidget(cell));
        QVERIFY(editor);
        // The editor opens with the present frequency in it; selecting all makes the typed text
        // replace it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // Qt's delegate commits only after the key press has been processed, which is why the
        // caller waits for the new frequency with QTRY_COMPARE.
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // The order of these members matters: the markers are built on the traces and the panel on the
    // markers, and destruction runs the other way round.
    TraceModel traces;
    TraceMarkerModel markers{traces};
    MarkerWidget panel;
};

// Returns -1 when the plot has no QwtPlot inside, so that this can't pass for a plot without
// markers.
int plotMarkers(TraceBodePlot &plot)
{
    auto qwt = plot.findChild<QwtPlot *>();
    return qwt ? qwt->itemList(QwtPlotItem::Rtti_PlotMarker).size() : -1;
}

}

class TestMarkerWidget : public QObject
{
    Q_OBJECT
private slots:
    void form();
    void addIsDisabledWithoutATrace();
    void addPlacesMarkerOneOnTheFirstTrace();
    void addedMarkerStaysAtDefaultOnAWideTrace();
    void chooserMovesTheMarker();
    void typedFrequenciesTakePrefixes_data();
    void typedFrequenciesTakePrefixes();
    void deleteWithoutACurrentRowDoesNothing();
    void deleteRemovesTheMarkerFromThePlots();
    void removedTraceTakesItsMarkersAlong();
    void choosersFollowARenamedTrace();
};

void TestMarkerWidget::form()
{
    Fixture f;
    QCOMPARE(f.button("bAdd")->toolTip(), QString("Add"));
    QCOMPARE(f.button("bDelete")->toolTip(), QString("Delete"));
    QVERIFY(!f.button("bAdd")->icon().isNull());
    QVERIFY(!f.button("bDelete")->icon().isNull());
    QCOMPARE(f.table()->model(), &f.markers);
    QVERIFY(f.table()->verticalHeader()->isHidden());
    QVERIFY(f.table()->horizontalHeader()->stretchLastSection());
    QCOMPARE(f.table()->selectionBehavior(), QAbstractItemView::SelectRows);
}

// The button follows the trace model both ways: it is enabled by the first trace and disabled when
// the last one goes. A click on it while disabled must add no row.
void TestMarkerWidget::addIsDisabledWithoutATrace()
{
    Fixture f;
    QVERIFY(!f.button("bAdd")->isEnabled());
    f.button("bAdd")->click();
    QCOMPARE(f.markers.rowCount(), 0);
    f.traces.addTrace(traceSpanning("S11", 1e6, 6e9));
    QVERIFY(f.button("bAdd")->isEnabled());
    f.traces.removeTrace(0);
    QVERIFY(!f.button("bAdd")->isEnabled());
}

void TestMarkerWidget::addPlacesMarkerOneOnTheFirstTrace()
{
    Fixture f;
    auto s11 = traceSpanning("S11", 1e6, 1e9);
    f.traces.addTrace(s11);
    f.traces.addTrace(traceSpanning("S21", 1e6, 6e9));
    f.button("bAdd")->click();
    QCOMPARE(f.markers.rowCount(), 1);
    auto m = f.markers.marker(0);
    QCOMPARE(m->getNumber(), 1u);
    QCOMPARE(m->trace(), s11);
    // 2.15 GHz, clamped into the trace's span.
    QCOMPARE(m->getFrequency(), 1e9);
    QVERIFY(f.chooser(0));
    QCOMPARE(f.chooser(0)->currentText(), QString("S11"));
    QCOMPARE(f.choices(0), (QStringList{"S11", "S21"}));
}

// The span from 1 MHz to 6 GHz contains the default of 2.15 GHz, so nothing is clamped, and the
// second marker takes the next free number.
void TestMarkerWidget::addedMarkerStaysAtDefaultOnAWideTrace()
{
    Fixture f;
    f.traces.addTrace(traceSpanning("S11", 1e6, 6e9));
    f.button("bAdd")->click();
    f.button("bAdd")->click();
    QCOMPARE(f.markers.marker(0)->getFrequency(), 2.15e9);
    QCOMPARE(f.markers.marker(1)->getNumber(), 2u);
    // Every row keeps its combo box after each add.
    QVERIFY(f.chooser(0));
    QVERIFY(f.chooser(1));
}

void TestMarkerWidget::chooserMovesTheMarker()
{
    Fixture f;
    f.traces.addTrace(traceSpanning("S11", 1e6, 6e9));
    // This trace starts above 2.15 GHz, so moving the marker to it has to raise the frequency to 3
    // GHz.
    auto s21 = traceSpanning("S21", 3e9, 6e9);
    f.traces.addTrace(s21);
    f.button("bAdd")->click();
    auto chooser = f.chooser(0);
    QVERIFY(chooser);
    chooser->setFocus();
    QTRY_VERIFY(chooser->hasFocus());
    chooser->setCurrentIndex(1);
    auto m = f.markers.marker(0);
    QCOMPARE(m->trace(), s21);
    QCOMPARE(m->getFrequency(), 3e9);
    QCOMPARE(f.markers.index(0, 1).data().toString(), QString("S21"));
    // The link has two sides: the marker knows its trace, and the trace lists the marker.
    QVERIFY(s21->getMarkers().count(m));
}

void TestMarkerWidget::typedFrequenciesTakePrefixes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("frequency");
    QTest::newRow("giga") << "1.5G" << 1.5e9;
    QTest::newRow("kilo") << "100k" << 100e3;
    QTest::newRow("mega with unit") << "433.92MHz" << 433.92e6;
    // The trace ends at 6 GHz, so 7 GHz is cut to that; text that is no number leaves the default
    // of 2.15 GHz in place.
    QTest::newRow("clamped") << "7G" << 6e9;
    QTest::newRow("unreadable") << "xyz" << 2.15e9;
}

void TestMarkerWidget::typedFrequenciesTakePrefixes()
{
    QFETCH(QString, text);
    QFETCH(double, frequency);
    Fixture f;
    // The span starts at 1 kHz rather than 1 MHz, as otherwise "100k" would be clamped up.
    f.traces.addTrace(traceSpanning("S11", 1e3, 6e9));
    f.button("bAdd")->click();
    f.typeFrequency(0, text);
    QTRY_COMPARE(f.markers.marker(0)->getFrequency(), frequency);
}

void TestMarkerWidget::deleteWithoutACurrentRowDoesNothing()
{
    Fixture f;
    f.traces.addTrace(traceSpanning("S11", 1e6, 6e9));
    f.button("bAdd")->click();
    // Delete acts on the current row, so the test clears it explicitly instead of relying on what
    // adding a marker leaves behind.
    f.table()->setCurrentIndex(QModelIndex());
    f.button("bDelete")->click();
    QCOMPARE(f.markers.rowCount(), 1);
}

void TestMarkerWidget::deleteRemovesTheMarkerFromThePlots()
{
    Fixture f;
    auto s11 = traceSpanning("S11", 1e6, 6e9);
    f.traces.addTrace(s11);
    // Declared after the fixture, so the plot is destroyed before the models it uses.
    TraceBodePlot plot(f.traces);
    plot.enableTrace(s11, true);
    f.button("bAdd")->click();
    f.button("bAdd")->click();
    QCOMPARE(plotMarkers(plot), 2);
    // Column 3 is neither chooser nor frequency: only the row of the current cell decides which
    // marker goes.
    f.table()->setCurrentIndex(f.markers.index(0, 3));
    f.button("bDelete")->click();
    QCOMPARE(f.markers.rowCount(), 1);
    // The remaining marker moves up to row 0 but keeps its number 2; markers aren't renumbered.
    QCOMPARE(f.markers.marker(0)->getNumber(), 2u);
    QCOMPARE(plotMarkers(plot), 1);
    QCOMPARE(s11->getMarkers().size(), std::size_t(1));
}

void TestMarkerWidget::removedTraceTakesItsMarkersAlong()
{
    Fixture f;
    auto s11 = traceSpanning("S11", 1e6, 6e9);
    auto s21 = traceSpanning("S21", 1e6, 6e9);
    f.traces.addTrace(s11);
    f.traces.addTrace(s21);
    TraceBodePlot plot(f.traces);
    plot.enableTrace(s11, true);
    plot.enableTrace(s21, true);
    f.button("bAdd")->click();
    f.button("bAdd")->click();
    // Both markers start on the first trace. Moving the second to S21 leaves one on each, so
    // removing S11 must take exactly one along.
    f.markers.setData(f.markers.index(1, 1), QVariant::fromValue(s21));
    QCOMPARE(plotMarkers(plot), 2);
    f.traces.removeTrace(0);
    QCOMPARE(f.markers.rowCount(), 1);
    QCOMPARE(f.markers.marker(0)->trace(), s21);
    QCOMPARE(plotMarkers(plot), 1);
    QCOMPARE(f.choices(0), QStringList{"S21"});
}

void TestMarkerWidget::choosersFollowARenamedTrace()
{
    Fixture f;
    f.traces.addTrace(traceSpanning("S11", 1e6, 6e9));
    auto s21 = traceSpanning("S21", 1e6, 6e9);
    f.traces.addTrace(s21);
    f.button("bAdd")->click();
    f.button("bAdd")->click();
    f.markers.setData(f.markers.index(1, 1), QVariant::fromValue(s21));

    s21->setName("Through");
    // No event loop runs between the renaming and these checks, so the choosers have to be updated
    // within setName itself. Refilling them must not change which trace a row has selected.
    QCOMPARE(f.choices(0), QStringList({"S11", "Through"}));
    QCOMPARE(f.choices(1), QStringList({"S11", "Through"}));
    QCOMPARE(f.chooser(0)->currentText(), QString("S11"));
    QCOMPARE(f.chooser(1)->currentText(), QString("Through"));
    QCOMPARE(f.markers.marker(1)->trace(), s21);
}

VNA_TEST_MAIN(TestMarkerWidget)
#include "tst_markerwidget.moc"
