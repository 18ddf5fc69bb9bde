/*
 * Drives the trace import dialog through its table and buttons and checks what reaches the trace
 * model. Each test builds a Fixture, which makes heap traces, hands them to a dialog over an empty
 * model and shows it. The test then edits cells, presses Ok or Cancel where the outcome matters,
 * and compares the model's contents. Columns go by number: 0 parameter, 1 tick, 2 colour, 3 name.
 * Guards set before the dialog gets the traces tell which of them were freed.
 */
#include "Traces/traceimportdialog.h"
#include "Traces/tracemodel.h"
#include "colordialoganswer.h"
#include "testmain.h"

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

namespace {

// Makes one heap trace per name; the caller has to pass on the ownership. The dark yellow they
// start with is none of the hues checked later, so a matching row colour must come from the
// dialog.
std::vector<Trace *> offered(const QStringList &names)
{
    std::vector<Trace *> traces;
    for (const auto &name : names) {
        traces.push_back(new Trace(name, Qt::darkYellow, Trace::LiveParameter::S11));
    }
    return traces;
}

QStringList sParameterNames()
{
    return {"S11", "S12", "S21", "S22"};
}

// An import dialog over a trace model, shown, with guards on what it may free.
struct Fixture
{
    explicit Fixture(const QStringList &names, const QString &prefix = "meas_")
    {
        auto traces = offered(names);
        // A QPointer turns null when its object is destroyed, so the tests can see what was freed
        // without touching dead memory.
        for (auto t : traces) {
            guards.append(t);
        }
        dialog = new TraceImportDialog(model, traces, prefix);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
    }
    // Deletes the dialog while the model it was given still exists. If a button press has already
    // freed the dialog, the QPointer is null and the delete does nothing.
    ~Fixture() { delete dialog; }

    QTableView *view() const { return dialog->findChild<QTableView *>("tableView"); }
    QAbstractItemModel *table() const { return view()->model(); }
    QModelIndex cell(int row, int column) const { return table()->index(row, column); }
    // Reads the colour as the table shows it, so an unticked row gives grey and not the colour
    // kept for it.
    QColor colour(int row) const { return cell(row, 2).data(Qt::BackgroundRole).value<QColor>(); }
    void untick(int row) { table()->setData(cell(row, 1), Qt::Unchecked, Qt::CheckStateRole); }
    void press(QDialogButtonBox::StandardButton which)
    {
        dialog->findChild<QDialogButtonBox *>()->button(which)->click();
    }
    void doubleClick(int row, int column)
    {
        const auto place = view()->visualRect(cell(row, column)).center();
        // The view takes a double click only on the cell that the first click pressed.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, place);
        QTest::mouseDClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, place);
    }
    QStringList modelNames()
    {
        QStringList names;
        for (auto t : model.getTraces()) {
            names << t->name();
        }
        return names;
    }

    TraceModel model;
    QPointer<TraceImportDialog> dialog;
    QList<QPointer<Trace>> guards;
};

// Expected row colour: saturation and lightness are fixed and the hue moves 30 degrees per row, so
// row 3 has hue(90).
QColor hue(int degrees)
{
    return QColor::fromHsl(degrees, 250, 128, 255);
}

}

class TestTraceImportDialog : public QObject
{
    Q_OBJECT
private slots:
    void form();
    void rowsTakeThePrefixAndHues();
    void thirteenthTraceRepeatsTheFirstHue();
    void untickedRowIsGreyAndDisabled();
    void okAddsTheChosenAndFreesTheRest();
    void cancelAddsNothingAndFreesEverything();
    void colourChosenByDoubleClick();
    void cancelledColourKeepsTheRow();
    void doubleClickOnAnUntickedRowDoesNothing();
    void renamedRowEntersTheModelByItsNewName();
    void emptyListAddsNothing();
    void emptyPrefixKeepsTheNames();
    void modelPassesTheTester();
};

void TestTraceImportDialog::form()
{
    Fixture f(sParameterNames());
    QCOMPARE(f.dialog->windowTitle(), QString("Import Traces"));
    QVERIFY(!f.dialog->isModal());
    QCOMPARE(f.view()->horizontalHeader()->defaultSectionSize(), 80);
    QVERIFY(f.view()->horizontalHeader()->stretchLastSection());
    QVERIFY(f.view()->verticalHeader()->isHidden());
    QStringList headers;
    for (int column = 0; column < f.table()->columnCount(); ++column) {
        headers << f.table()->headerData(column, Qt::Horizontal).toString();
    }
    QCOMPARE(headers, (QStringList{"Parameter", "Import", "Color", "Tracename"}));
    QCOMPARE(f.table()->headerData(0, Qt::Vertical), QVariant());
}

void TestTraceImportDialog::rowsTakeThePrefixAndHues()
{
    Fixture f(sParameterNames());
    QCOMPARE(f.table()->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(f.cell(row, 0).data().toString(), sParameterNames()[row]);
        QCOMPARE(f.cell(row, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(f.colour(row), hue(row * 30));
        QCOMPARE(f.cell(row, 3).data().toString(), "meas_" + sParameterNames()[row]);
        QVERIFY(!(f.table()->flags(f.cell(row, 0)) & Qt::ItemIsSelectable));
    }
}

void TestTraceImportDialog::thirteenthTraceRepeatsTheFirstHue()
{
    QStringList names;
    for (int i = 0; i < 13; ++i) {
        names << QString("T%1").arg(i);
    }
    Fixture f(names);
    // Twelve steps of 30 degrees fill the circle: row 11 has 330, and row 12 would have 360, which
    // is hue 0 again.
    QCOMPARE(f.colour(11), hue(330));
    QCOMPARE(f.colour(12), f.colour(0));
}

void TestTraceImportDialog::untickedRowIsGreyAndDisabled()
{
    Fixture f(sParameterNames());
    QSignalSpy changed(f.table(), &QAbstractItemModel::dataChanged);
    f.untick(1);
    QCOMPARE(changed.count(), 1);
    const auto from = changed.at(0).at(0).toModelIndex();
    const auto to = changed.at(0).at(1).toModelIndex();
    // One signal has to reach from the colour to the name, since the tick changes how both cells
    // look and whether they are enabled.
    QVERIFY(from.column() <= 2 && to.column() == 3 && from.row() == 1 && to.row() == 1);
    QCOMPARE(f.colour(1), QColor(Qt::gray));
    QVERIFY(!(f.table()->flags(f.cell(1, 2)) & Qt::ItemIsEnabled));
    QVERIFY(!(f.table()->flags(f.cell(1, 3)) & Qt::ItemIsEnabled));
    QVERIFY(f.table()->flags(f.cell(1, 1)) & Qt::ItemIsUserCheckable);
    // Ticked again, the row has its colour back.
    f.table()->setData(f.cell(1, 1), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(f.colour(1), hue(30));
}

void TestTraceImportDialog::okAddsTheChosenAndFreesTheRest()
{
    Fixture f(sParameterNames());
    QSignalSpy added(&f.model, &TraceModel::traceAdded);
    f.untick(2);
    f.press(QDialogButtonBox::Ok);
    QCOMPARE(added.count(), 3);
    QCOMPARE(f.modelNames(), (QStringList{"meas_S11", "meas_S12", "meas_S22"}));
    // The unticked row leaves no gap in the model: index 2 is S22 from row 3, and it keeps the hue
    // of that row, 3 * 30 = 90.
    QCOMPARE(f.model.trace(2)->color(), hue(90));
    QVERIFY(f.guards[0] && f.guards[1] && f.guards[3]);
    // The rejected trace is gone as soon as the press returns, while the dialog itself may go
    // later, hence the wait for it.
    QVERIFY(!f.guards[2]);
    QTRY_VERIFY(!f.dialog);
}

void TestTraceImportDialog::cancelAddsNothingAndFreesEverything()
{
    Fixture f(sParameterNames());
    f.press(QDialogButtonBox::Cancel);
    QTRY_VERIFY(!f.dialog);
    QCOMPARE(f.model.rowCount(), 0);
    for (const auto &guard : f.guards) {
        QVERIFY(!guard);
    }
}

void TestTraceImportDialog::colourChosenByDoubleClick()
{
    Fixture f(sParameterNames());
    ColorDialogAnswer answerer(Qt::cyan);
    f.doubleClick(1, 2);
    QCOMPARE(answerer.answered(), 1);
    // Compared as rgba because QColor equality also compares the colour model: a colour held as
    // HSL differs from the same one held as RGB.
    QCOMPARE(answerer.initial().rgba(), hue(30).rgba());
    QCOMPARE(answerer.title(), QString("Select color"));
    QCOMPARE(f.colour(1), QColor(Qt::cyan));
    f.press(QDialogButtonBox::Ok);
    QCOMPARE(f.model.trace(1)->color(), QColor(Qt::cyan));
}

void TestTraceImportDialog::cancelledColourKeepsTheRow()
{
    Fixture f(sParameterNames());
    // An invalid colour is what QColorDialog gives for a cancelled choice.
    ColorDialogAnswer answerer{QColor()};
    f.doubleClick(0, 2);
    QCOMPARE(answerer.answered(), 1);
    QCOMPARE(f.colour(0), hue(0));
}

void TestTraceImportDialog::doubleClickOnAnUntickedRowDoesNothing()
{
    Fixture f(sParameterNames());
    f.untick(0);
    ColorDialogAnswer answerer(Qt::cyan);
    f.doubleClick(0, 2);
    QTest::qWait(20);
    QCOMPARE(answerer.answered(), 0);
    // An unticked row shows grey whatever its colour, so it is ticked again to show that the
    // stored colour did not change.
    f.table()->setData(f.cell(0, 1), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(f.colour(0), hue(0));
}

void TestTraceImportDialog::renamedRowEntersTheModelByItsNewName()
{
    Fixture f(sParameterNames());
    QVERIFY(f.table()->flags(f.cell(0, 3)) & Qt::ItemIsEditable);
    QVERIFY(f.table()->setData(f.cell(0, 3), "input match"));
    QCOMPARE(f.cell(0, 3).data(Qt::EditRole).toString(), QString("input match"));
    QVERIFY(!f.table()->setData(f.cell(0, 0), "refused"));
    QVERIFY(!f.table()->setData(f.cell(9, 3), "refused"));
    f.press(QDialogButtonBox::Ok);
    QCOMPARE(f.model.trace(0)->name(), QString("input match"));
}

void TestTraceImportDialog::emptyListAddsNothing()
{
    Fixture f({});
    QCOMPARE(f.table()->rowCount(), 0);
    f.press(QDialogButtonBox::Ok);
    QCOMPARE(f.model.rowCount(), 0);
}

void TestTraceImportDialog::emptyPrefixKeepsTheNames()
{
    Fixture f({"e00", "e11"}, QString());
    f.press(QDialogButtonBox::Ok);
    QCOMPARE(f.modelNames(), (QStringList{"e00", "e11"}));
}

void TestTraceImportDialog::modelPassesTheTester()
{
    Fixture f(sParameterNames());
    QAbstractItemModelTester tester(f.table(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Both changes run with the tester attached. It checks the model on its signals and reports a
    // breach as a test failure, so no comparison follows.
    f.untick(3);
    f.table()->setData(f.cell(0, 2), QColor(Qt::red));
}

// The class with Q_OBJECT is declared in this source file, so its moc file is included after it;
// without that the meta-object would be undefined at link time.
VNA_TEST_MAIN(TestTraceImportDialog)
#include "tst_traceimportdialog.moc"
