/*
 * Checks the marker table model over a real trace model, and with the delegates that edit its
 * cells in a view. A Fixture holds both models; traces go in first, and a default marker then
 * lands on the first trace and gets its row when it is added. Frequency and trace edits pass
 * through setData to the marker, which clamps and announces itself, and the table turns that into
 * dataChanged. Rows go when a marker is removed or its trace is deleted. Columns are 0 number, 1
 * trace, 2 frequency and 3 data.
 */
#include "testmain.h"

#include "Traces/tracechooserdelegate.h"
#include "Traces/tracefrequencydelegate.h"
#include "Traces/tracemarkermodel.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>

#include <climits>

using Parameter = Trace::LiveParameter;
using Complex = std::complex<double>;

Q_DECLARE_METATYPE(std::complex<double>)

namespace {

Trace *traceSpanning(const QString &name, double first, double last)
{
    auto t = new Trace(name, Qt::yellow, Parameter::S11);
    if (first <= last) {
        t->addData({first, 0.25});
        t->addData({last, 0.5});
    }
    return t;
}

// A trace model with traces and a marker table over it.
struct Fixture
{
    // The trace model takes the traces over: removing one there deletes it together with the
    // markers on it.
    Fixture(std::initializer_list<Trace *> list)
    {
        for (auto t : list) {
            traces.addTrace(t);
        }
    }
    TraceMarker *addDefaultMarker()
    {
        // Creating the marker numbers and places it but inserts no row; that comes with addMarker.
        auto m = markers.createDefaultMarker();
        markers.addMarker(m);
        return m;
    }
    std::vector<unsigned int> numbers()
    {
        std::vector<unsigned int> result;
        for (auto m : markers.getMarker()) {
            result.push_back(m->getNumber());
        }
        return result;
    }
    // Declared before the marker table, which is built on a reference to it, so that it is
    // constructed first and destroyed last.
    TraceModel traces;
    TraceMarkerModel markers{traces};
};

// The marker table, shown, with the frequency editor in its frequency column.
struct FrequencyTable
{
    explicit FrequencyTable(TraceMarkerModel &markers)
    {
        view.setModel(&markers);
        view.setItemDelegateForColumn(2, &delegate);
        view.show();
    }
    // Opens the frequency editor of the first marker.
    QLineEdit *editFirstFrequency()
    {
        // The editor is opened without a user action and then looked up by its cell. The cast
        // gives null if no line edit was opened.
        const auto cell = view.model()->index(0, 2);
        view.edit(cell);
        return qobject_cast<QLineEdit *>(view.indexWidget(cell));
    }
    // A view does not own the delegate set on it, so it is kept here, declared before the view in
    // order to outlive it.
    TraceFrequencyDelegate delegate;
    QTableView view;
};

// The cell range of one dataChanged emission as "row,column-row,column".
QString range(const QList<QVariant> &arguments)
{
    const auto from = arguments.at(0).toModelIndex();
    const auto to = arguments.at(1).toModelIndex();
    return QString("%1,%2-%3,%4").arg(from.row()).arg(from.column()).arg(to.row()).arg(to.column());
}

}

class TestTraceMarkerModel : public QObject
{
    Q_OBJECT
private slots:
    void numbersNewMarkersWithTheLowestFreeNumber();
    void placesDefaultMarkersOnTheFirstTrace_data();
    void placesDefaultMarkersOnTheFirstTrace();
    void addMarkerAppendsARow();
    void showsNumberTraceFrequencyAndData();
    void headersAndFlags();
    void setDataRenumbersWithoutDuplicateCheck();
    void setDataParsesTheFrequency_data();
    void setDataParsesTheFrequency();
    void setDataMovesTheMarkerToAnotherTrace();
    void setDataBeyondTheRowsFails();
    void deletingATraceRemovesItsMarkersRows();
    void removeMarkerDeletesTheMarker();
    void removeMarkerIgnoresRowsBeyondTheEnd();
    void getMarkerOfATrace();
    void markerChangesRefreshFrequencyAndData();
    void openFrequencyEditorKeepsItsColumn();
    void frequencyEditorStoresTypedText();
    void cancelledFrequencyEditClearsTheFlag();
    void traceChooserMovesTheMarkerAtOnce();
    void passesTheModelTester();
};

void TestTraceMarkerModel::numbersNewMarkersWithTheLowestFreeNumber()
{
    Fixture f({traceSpanning("S11", 1e6, 6e9)});
    f.addDefaultMarker();
    f.addDefaultMarker();
    f.addDefaultMarker();
    QCOMPARE(f.numbers(), std::vector<unsigned int>({1, 2, 3}));
    // Row 1 holds number 2. Its removal leaves 1 and 3, so the next marker fills the gap with 2
    // and the one after it gets 4.
    f.markers.removeMarker(1u);
    QCOMPARE(f.addDefaultMarker()->getNumber(), 2u);
    QCOMPARE(f.addDefaultMarker()->getNumber(), 4u);
}

void TestTraceMarkerModel::placesDefaultMarkersOnTheFirstTrace_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<Complex>("value");

    // A default marker starts from 2.15e9. This span ends at 1e9, so it is clamped there and reads
    // 0.5; the next span starts at 3e9, where it reads 0.25; a trace without points leaves 2.15e9
    // alone and gives 0.
    QTest::newRow("1 MHz to 1 GHz") << 1e6 << 1e9 << 1e9 << Complex(0.5);
    QTest::newRow("3 GHz to 6 GHz") << 3e9 << 6e9 << 3e9 << Complex(0.25);
    QTest::newRow("empty trace") << 1.0 << 0.0 << 2.15e9 << Complex(0);
}

void TestTraceMarkerModel::placesDefaultMarkersOnTheFirstTrace()
{
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(double, frequency);
    QFETCH(Complex, value);

    auto firstTrace = traceSpanning("first", first, last);
    Fixture f({firstTrace, traceSpanning("second", 2e9, 3e9)});
    QSignalSpy inserted(&f.markers, &QAbstractItemModel::rowsInserted);
    auto m = f.markers.createDefaultMarker();
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(m->trace(), firstTrace);
    QCOMPARE(m->getFrequency(), frequency);
    QCOMPARE(m->getData(), value);
    f.markers.addMarker(m);
}

void TestTraceMarkerModel::addMarkerAppendsARow()
{
    Fixture f({traceSpanning("S11", 1e6, 6e9)});
    QSignalSpy inserted(&f.markers, &QAbstractItemModel::rowsInserted);
    QSignalSpy added(&f.markers, &TraceMarkerModel::markerAdded);
    auto m = f.addDefaultMarker();
    QCOMPARE(f.markers.rowCount(), 1);
    QCOMPARE(f.markers.columnCount(), 4);
    QCOMPARE(f.markers.marker(0), m);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(added.at(0).at(0).value<TraceMarker *>(), m);
    QVERIFY_EXCEPTION_THROWN(f.markers.marker(1), std::out_of_range);
}

void TestTraceMarkerModel::showsNumberTraceFrequencyAndData()
{
    Fixture f({traceSpanning("S11", 1e6, 6e9)});
    f.addDefaultMarker();
    auto &model = f.markers;
    QCOMPARE(model.data(model.index(0, 0)).toUInt(), 1u);
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("S11"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QString("2.15000GHz"));
    // The marker at 2.15e9 reads the next point above, 0.5 at 6e9, and 20 * log10(0.5) is -6.021.
    QCOMPARE(model.data(model.index(0, 3)).toString(), QString("-6.021db@0"));
    QVERIFY(!model.data(model.index(0, 2), Qt::EditRole).isValid());
    QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());
}

void TestTraceMarkerModel::headersAndFlags()
{
    Fixture f({traceSpanning("S11", 1e6, 6e9)});
    f.addDefaultMarker();
    auto &model = f.markers;
    const QStringList headers = {"#", "Trace", "Frequency", "Data"};
    for (int column = 0; column < 4; column++) {
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
    }
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    for (int column = 0; column < 3; column++) {
        // The comparison is exact, so it also proves that the cells are not selectable.
        QCOMPARE(model.flags(model.index(0, column)), Qt::ItemIsEnabled | Qt::ItemIsEditable);
    }
    QCOMPARE(model.flags(model.index(0, 3)), Qt::ItemIsEnabled);
}

void TestTraceMarkerModel::setDataRenumbersWithoutDuplicateCheck()
{
    Fixture f({traceSpanning("S11", 1e6, 6e9)});
    f.addDefaultMarker();
    f.addDefaultMarker();
    auto &model = f.markers;
    QVERIFY(model.setData(model.index(0, 0), 7));
    // Text that reads as a number is accepted, even when the number is in use. Text such as seven
    // is refused and changes nothing.
    QVERIFY(model.setData(model.index(1, 0), "7"));
    QCOMPARE(f.numbers(), std::vector<unsigned int>({7, 7}));
    QVERIFY(!model.setData(model.index(1, 0), "seven"));
    QCOMPARE(f.numbers(), std::vector<unsigned int>({7, 7}));
    // The search for a free number starts at 1, so two markers numbered 7 do not push the next one
    // to 8.
    QCOMPARE(f.addDefaultMarker()->getNumber(), 1u);
}

void TestTraceMarkerModel::setDataParsesTheFrequency_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("frequency");

    QTest::newRow("prefix") << "1.2G" << 1.2e9;
    QTest::newRow("with unit") << "500MHz" << 500e6;
    // The trace spans 1e6 to 6e9, so 10e9 comes down to 6e9, and the 1e3 of the next row goes up
    // to 1e6.
    QTest::newRow("clamped above") << "10G" << 6e9;
    QTest::newRow("clamped below") << "1k" << 1e6;
    QTest::newRow("unreadable") << "xyz" << 2.15e9;
    QTest::newRow("empty") << "" << 2.15e9;
}

void TestTraceMarkerModel::setDataParsesTheFrequency()
{
    QFETCH(QString, text);
    QFETCH(double, frequency);

    Fixture f({traceSpanning("S11", 1e6, 6e9)});
    auto m = f.addDefaultMarker();
    QSignalSpy changed(&f.markers, &QAbstractItemModel::dataChanged);
    QSignalSpy markerChanged(m, &TraceMarker::dataChanged);
    // setData gives false in this column whether or not the text was taken, so the outcome is read
    // from the marker and its signals.
    QVERIFY(!f.markers.setData(f.markers.index(0, 2), text));
    QCOMPARE(m->getFrequency(), frequency);
    // Only the marker's own announcement refreshes the table.
    QCOMPARE(changed.size(), markerChanged.size());
    QCOMPARE(markerChanged.size(), frequency == 2.15e9 ? 0 : 1);
}

void TestTraceMarkerModel::setDataMovesTheMarkerToAnotherTrace()
{
    auto first = traceSpanning("first", 1e6, 6e9);
    auto second = traceSpanning("second", 3e9, 6e9);
    Fixture f({first, second});
    auto m = f.addDefaultMarker();
    QSignalSpy changed(&f.markers, &QAbstractItemModel::dataChanged);
    // The cell takes a trace pointer wrapped in a QVariant and returns false here as well. The new
    // trace starts at 3e9, so the marker moves up from 2.15e9.
    QVERIFY(!f.markers.setData(f.markers.index(0, 1), QVariant::fromValue(second)));
    QCOMPARE(m->trace(), second);
    QCOMPARE(m->getFrequency(), 3e9);
    QCOMPARE(f.markers.data(f.markers.index(0, 1)).toString(), QString("second"));
    // The table follows the marker's own announcement of its new value.
    QCOMPARE(changed.size(), 1);

    QVERIFY(!f.markers.setData(f.markers.index(0, 1), "not a trace"));
    QCOMPARE(m->trace(), second);
}

void TestTraceMarkerModel::setDataBeyondTheRowsFails()
{
    Fixture f({traceSpanning("S11", 1e6, 6e9)});
    f.addDefaultMarker();
    // Refused are a row past the single marker, an invalid index and the data column, which cannot
    // be edited.
    QVERIFY(!f.markers.setData(f.markers.index(1, 0), 3));
    QVERIFY(!f.markers.setData(QModelIndex(), 3));
    QVERIFY(!f.markers.setData(f.markers.index(0, 3), "x"));
}

void TestTraceMarkerModel::deletingATraceRemovesItsMarkersRows()
{
    auto first = traceSpanning("first", 1e6, 6e9);
    auto second = traceSpanning("second", 1e6, 6e9);
    Fixture f({first, second});
    QPointer<TraceMarker> onFirst = f.addDefaultMarker();
    auto onSecond = f.addDefaultMarker();
    // Puts a marker of the other trace between the two, so the rows to remove, 0 and 2, are not
    // adjacent and a mistake with shifted rows after the first removal would show.
    onSecond->assignTrace(second);
    QPointer<TraceMarker> alsoOnFirst = f.addDefaultMarker();
    QSignalSpy removedRows(&f.markers, &QAbstractItemModel::rowsRemoved);
    QSignalSpy markerRemoved(first, &Trace::markerRemoved);

    f.traces.removeTrace(0);

    QVERIFY(onFirst.isNull());
    QVERIFY(alsoOnFirst.isNull());
    QCOMPARE(markerRemoved.size(), 2);
    // The markers leave one by one as they delete themselves, so there are two signals and not one
    // for a range.
    QCOMPARE(removedRows.size(), 2);
    QCOMPARE(f.markers.getMarker(), std::vector<TraceMarker *>({onSecond}));
    QCOMPARE(f.markers.rowCount(), 1);
}

void TestTraceMarkerModel::removeMarkerDeletesTheMarker()
{
    auto t = traceSpanning("S11", 1e6, 6e9);
    Fixture f({t});
    QPointer<TraceMarker> m = f.addDefaultMarker();
    auto kept = f.addDefaultMarker();
    QSignalSpy removedRows(&f.markers, &QAbstractItemModel::rowsRemoved);
    QSignalSpy markerRemoved(t, &Trace::markerRemoved);
    // The suffix picks the overload for a row: a plain 0 could also convert to a null marker
    // pointer, which would make the call ambiguous.
    f.markers.removeMarker(0u);
    QVERIFY(m.isNull());
    QCOMPARE(removedRows.size(), 1);
    QCOMPARE(markerRemoved.size(), 1);
    QVERIFY(t->getMarkers() == std::set<TraceMarker *>({kept}));
    QCOMPARE(f.markers.getMarker(), std::vector<TraceMarker *>({kept}));
}

void TestTraceMarkerModel::removeMarkerIgnoresRowsBeyondTheEnd()
{
    Fixture f({traceSpanning("S11", 1e6, 6e9)});
    f.addDefaultMarker();
    QSignalSpy removedRows(&f.markers, &QAbstractItemModel::rowsRemoved);
    // Row 1 is the first past the end. UINT_MAX is the largest row, which would wrap to 0 in a
    // check that adds 1.
    f.markers.removeMarker(1u);
    f.markers.removeMarker(UINT_MAX);
    // A marker outside the table must be left alone. This one is on the stack, so a delete by the
    // model would be an error.
    TraceMarker stranger;
    f.markers.removeMarker(&stranger);
    QCOMPARE(removedRows.size(), 0);
    QCOMPARE(f.markers.rowCount(), 1);
}

void TestTraceMarkerModel::getMarkerOfATrace()
{
    auto first = traceSpanning("first", 1e6, 6e9);
    auto second = traceSpanning("second", 1e6, 6e9);
    Fixture f({first, second});
    auto a = f.addDefaultMarker();
    auto b = f.addDefaultMarker();
    auto c = f.addDefaultMarker();
    // Default markers land on the first trace, so one is moved away. The two that stay are listed
    // in table order.
    b->assignTrace(second);
    QCOMPARE(f.markers.getMarker(first), std::vector<TraceMarker *>({a, c}));
    QCOMPARE(f.markers.getMarker(second), std::vector<TraceMarker *>({b}));
    QCOMPARE(&f.markers.getModel(), &f.traces);
}

void TestTraceMarkerModel::markerChangesRefreshFrequencyAndData()
{
    auto t = traceSpanning("S11", 1e6, 6e9);
    Fixture f({t});
    // This marker sits at 1e6 and is not touched by the new value at 6e9 below, so that step gives
    // a single signal.
    f.addDefaultMarker()->setFrequency(1e6);
    auto second = f.addDefaultMarker();
    QSignalSpy changed(&f.markers, &QAbstractItemModel::dataChanged);

    // The value there is the same, but the marker has moved.
    second->setFrequency(6e9);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(range(changed.at(0)), QString("0,2-1,3"));

    // One marker being edited is enough to drop the frequency column from the refresh, here for
    // both rows.
    second->setEditing(true);
    t->addData({6e9, 0.75});
    QCOMPARE(changed.size(), 2);
    QCOMPARE(range(changed.at(1)), QString("0,3-1,3"));
}

void TestTraceMarkerModel::openFrequencyEditorKeepsItsColumn()
{
    auto t = traceSpanning("S11", 1e6, 6e9);
    Fixture f({t});
    auto m = f.addDefaultMarker();
    FrequencyTable table(f.markers);
    table.editFirstFrequency();
    QVERIFY(m->isEditing());
    QSignalSpy changed(&f.markers, &QAbstractItemModel::dataChanged);
    // The new point lies exactly at the marker, so its value goes from 0.5 to 0.75 and a refresh
    // follows. The frequency column must stay out of it, because a view reloads an open editor on
    // dataChanged and would overwrite what is being typed.
    t->addData({2.15e9, 0.75});
    QCOMPARE(range(changed.at(0)), QString("0,3-0,3"));
}

void TestTraceMarkerModel::frequencyEditorStoresTypedText()
{
    Fixture f({traceSpanning("S11", 1e6, 6e9)});
    auto m = f.addDefaultMarker();
    FrequencyTable table(f.markers);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));

    auto editor = table.editFirstFrequency();
    QVERIFY(editor);
    // The table holds text for display only, so the editor opens empty.
    QVERIFY(editor->text().isEmpty());
    editor->setText("1.2G");
    QTest::keyClick(editor, Qt::Key_Return);

    // The editor's text may be committed later through the event loop, so the result is waited
    // for.
    QTRY_COMPARE(m->getFrequency(), 1.2e9);
    QVERIFY(!m->isEditing());
    QSignalSpy changed(&f.markers, &QAbstractItemModel::dataChanged);
    m->setFrequency(2e9);
    QCOMPARE(range(changed.at(0)), QString("0,2-0,3"));
}

void TestTraceMarkerModel::cancelledFrequencyEditClearsTheFlag()
{
    Fixture f({traceSpanning("S11", 1e6, 6e9)});
    auto m = f.addDefaultMarker();
    FrequencyTable table(f.markers);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));

    auto editor = table.editFirstFrequency();
    QVERIFY(editor);
    editor->setText("1.2G");
    // Escape discards the text, but the flag has to be cleared as after Return, or the frequency
    // column would stay out of later refreshes.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!m->isEditing());
    QCOMPARE(m->getFrequency(), 2.15e9);
}

void TestTraceMarkerModel::traceChooserMovesTheMarkerAtOnce()
{
    auto first = traceSpanning("first", 1e6, 6e9);
    auto second = traceSpanning("second", 3e9, 6e9);
    Fixture f({first, second});
    auto m = f.addDefaultMarker();
    QTableView view;
    TraceChooserDelegate delegate;
    view.setModel(&f.markers);
    view.setItemDelegateForColumn(1, &delegate);
    view.show();
    // A widget has keyboard focus only in the active window, so the view is activated before the
    // chooser is given focus.
    QApplication::setActiveWindow(&view);
    QVERIFY(QTest::qWaitForWindowActive(&view));

    const auto cell = f.markers.index(0, 1);
    view.openPersistentEditor(cell);
    auto chooser = qobject_cast<QComboBox *>(view.indexWidget(cell));
    QVERIFY(chooser);
    QCOMPARE(chooser->count(), 2);
    QCOMPARE(chooser->itemText(0), QString("first"));
    QCOMPARE(chooser->itemText(1), QString("second"));
    QCOMPARE(chooser->itemData(1).value<Trace *>(), second);
    QCOMPARE(chooser->currentIndex(), 0);

    chooser->setFocus();
    QTRY_VERIFY(chooser->hasFocus());
    // The editor is persistent and stays open, so the move cannot come from closing it.
    chooser->setCurrentIndex(1);
    QCOMPARE(m->trace(), second);
    QCOMPARE(m->getFrequency(), 3e9);
}

void TestTraceMarkerModel::passesTheModelTester()
{
    auto t = traceSpanning("S11", 1e6, 6e9);
    Fixture f({t});
    QAbstractItemModelTester tester(&f.markers,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The tester follows two insertions, a frequency change and a removal by both ways: one marker
    // by its row, the last one through the deletion of its trace.
    f.addDefaultMarker();
    f.addDefaultMarker()->setFrequency(3e9);
    f.markers.removeMarker(0u);
    f.traces.removeTrace(0);
    QCOMPARE(f.markers.rowCount(), 0);
}

VNA_TEST_MAIN(TestTraceMarkerModel)
#include "tst_tracemarkermodel.moc"
