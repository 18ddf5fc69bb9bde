/*
 * Exercises the trace edit dialog through its widgets, which are found by object name, and checks
 * what reaches the trace. Each test hands a new trace, live or filled from a Touchstone file, to a
 * Fixture that shows the dialog, then clicks, types or sets a file. Name and data source are
 * expected to reach the trace on Ok, while a picked colour applies at once. The trace outlives the
 * dialog, so it can still be compared after the dialog has closed and its guarded pointer has
 * become null.
 */
#include "CustomWidgets/touchstoneimport.h"
#include "Traces/trace.h"
#include "Traces/traceeditdialog.h"
#include "colordialoganswer.h"
#include "testmain.h"
#include "touchstone.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>

using Parameter = Trace::LiveParameter;
using Type = Trace::LivedataType;

// Lets the enum travel through QTest::addColumn and QFETCH, which store the values of a data row
// as QVariant.
Q_DECLARE_METATYPE(Trace::LiveParameter)

namespace {

QString dataFile(const QString &name)
{
    return QString(TEST_DATA_DIR "/") + name;
}

// The two points matter to the callers: a size of 2 later shows that the live data was left alone,
// while the files used here give 3. The caller owns the result and normally passes it on to a
// Fixture.
Trace *liveTrace(Parameter parameter)
{
    auto t = new Trace("Trace #1", Qt::yellow, parameter);
    t->fromLivedata(Type::Overwrite, parameter);
    t->addData({1e9, 0.5});
    t->addData({2e9, 0.25});
    return t;
}

// The parameter is a zero-based index into the S values of a point, row by row, so 2 means S21 in
// a two-port file. The S11 given to the constructor is only a starting value.
Trace *fileTrace(const QString &name, unsigned int parameter)
{
    auto t = new Trace("from file", Qt::green, Parameter::S11);
    auto set = Touchstone::fromFile(dataFile(name).toStdString());
    t->fillFromTouchstone(set, parameter, dataFile(name));
    return t;
}

// An edit dialog on a trace, shown; the dialog frees itself when it closes.
struct Fixture
{
    // Takes ownership of the trace. The dialog works on the same object by reference, so the tests
    // see its changes directly in the trace member.
    explicit Fixture(Trace *edited) : trace(edited), dialog(new TraceEditDialog(*edited))
    {
        dialog->show();
    }
    ~Fixture()
    {
        // The dialog goes first because it refers to the trace. If it has already freed itself the
        // guarded pointer is null, and deleting null does nothing.
        delete dialog;
        delete trace;
    }

    // Yields null when no child has this type and name. The helpers below dereference the result
    // unchecked, so a renamed widget crashes the test instead of failing a comparison.
    template <class W> W *child(const char *name) const { return dialog->findChild<W *>(name); }
    QComboBox *combo(const char *name) const { return child<QComboBox>(name); }
    QStringList items(const char *name) const
    {
        QStringList texts;
        for (int i = 0; i < combo(name)->count(); ++i) {
            texts << combo(name)->itemText(i);
        }
        return texts;
    }
    QPushButton *ok() const
    {
        return child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok);
    }
    TouchstoneImport *chooser() const { return child<TouchstoneImport>("touchstoneImport"); }
    // Page 0 holds the live capture settings and page 1 the file settings, as the tests that
    // switch the radio buttons show.
    int page() const { return child<QStackedWidget>("stack")->currentIndex(); }

    Trace *trace;
    // Becomes null when the dialog is destroyed, which is how the tests notice that it has freed
    // itself. Nothing may go through it after that.
    QPointer<TraceEditDialog> dialog;
};

}

class TestTraceEditDialog : public QObject
{
    Q_OBJECT
private slots:
    void form();
    void liveParametersOfTheMode_data();
    void liveParametersOfTheMode();
    void colourAppliesAtOnce();
    void cancelledColourChangesNothing();
    void liveTraceSwitchedToAFile();
    void fileTraceSwitchedBackToLive();
    void fileTraceOpensOnItsFile();
    void storedParameterOutOfRangeTakesTheFirst();
    void threePortFileListsNineParameters();
    void unreadableFileKeepsOkDisabled();
    void cancelledEditChangesNothing();
    void calibrationTraceChangesOnlyItsName();
};

void TestTraceEditDialog::form()
{
    Fixture f(liveTrace(Parameter::S21));
    QCOMPARE(f.dialog->windowTitle(), QString("Edit Trace"));
    QCOMPARE(f.dialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(f.child<QLineEdit>("name")->text(), QString("Trace #1"));
    QVERIFY(f.child<QRadioButton>("bLive")->isChecked());
    QCOMPARE(f.page(), 0);
    QCOMPARE(f.items("CLiveType"), (QStringList{"Overwrite", "Max hold", "Min hold"}));
    // The button shows the trace colour as its own background, so the palette is the place to read
    // it back.
    QCOMPARE(f.child<QPushButton>("color")->palette().color(QPalette::Button), QColor(Qt::yellow));
    QVERIFY(f.ok()->isEnabled());
    QVERIFY(f.chooser()->findChild<QWidget *>("port1Widget")->isHidden());
    // Ok is the single button in the box. The tests that leave without saving therefore call
    // reject() or press Escape.
    QCOMPARE(f.child<QDialogButtonBox>("buttonBox")->buttons().size(), 1);
}

// The parameter of the trace decides which list is offered: the S-parameters or the two ports,
// never a mix. The current column is the position of the parameter within its own list, so Port2
// is expected at 1.
void TestTraceEditDialog::liveParametersOfTheMode_data()
{
    QTest::addColumn<Parameter>("parameter");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("current");
    const QStringList vna{"S11", "S12", "S21", "S22"};
    const QStringList sa{"Port 1", "Port 2"};
    QTest::newRow("S11") << Parameter::S11 << vna << 0;
    QTest::newRow("S12") << Parameter::S12 << vna << 1;
    QTest::newRow("S21") << Parameter::S21 << vna << 2;
    QTest::newRow("S22") << Parameter::S22 << vna << 3;
    QTest::newRow("Port1") << Parameter::Port1 << sa << 0;
    QTest::newRow("Port2") << Parameter::Port2 << sa << 1;
}

void TestTraceEditDialog::liveParametersOfTheMode()
{
    QFETCH(Parameter, parameter);
    QFETCH(QStringList, items);
    QFETCH(int, current);
    Fixture f(liveTrace(parameter));
    QCOMPARE(f.items("CLiveParam"), items);
    QCOMPARE(f.combo("CLiveParam")->currentIndex(), current);
    // Ok with nothing changed keeps the parameter.
    f.ok()->click();
    QCOMPARE(f.trace->liveParameter(), parameter);
    // The dialog is freed from the event loop after it closes, not inside the click, so this keeps
    // processing events until the pointer is null or the time runs out.
    QTRY_VERIFY(!f.dialog);
}

void TestTraceEditDialog::colourAppliesAtOnce()
{
    Fixture f(liveTrace(Parameter::S11));
    QSignalSpy changed(f.trace, &Trace::colorChanged);
    // Has to be in place before the click, because the answer count is checked as soon as click()
    // returns.
    ColorDialogAnswer answerer(Qt::magenta);
    f.child<QPushButton>("color")->click();
    QCOMPARE(answerer.answered(), 1);
    QCOMPARE(answerer.title(), QString("Select color"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.trace->color(), QColor(Qt::magenta));
    QCOMPARE(f.child<QPushButton>("color")->palette().color(QPalette::Button), QColor(Qt::magenta));
    // Closing without Ok keeps the colour.
    f.dialog->reject();
    QCOMPARE(f.trace->color(), QColor(Qt::magenta));
}

void TestTraceEditDialog::cancelledColourChangesNothing()
{
    Fixture f(liveTrace(Parameter::S11));
    QSignalSpy changed(f.trace, &Trace::colorChanged);
    // An invalid QColor is what a cancelled colour dialog returns. The braces are needed, since
    // round ones would make this line the declaration of a function.
    ColorDialogAnswer answerer{QColor()};
    f.child<QPushButton>("color")->click();
    QCOMPARE(answerer.answered(), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(f.child<QPushButton>("color")->palette().color(QPalette::Button), QColor(Qt::yellow));
}

void TestTraceEditDialog::liveTraceSwitchedToAFile()
{
    Fixture f(liveTrace(Parameter::S11));
    f.child<QRadioButton>("bFile")->click();
    QCOMPARE(f.page(), 1);
    // Choosing the file page is not enough for Ok; a readable file has to be loaded first, and
    // until then there is no parameter to list.
    QVERIFY(!f.ok()->isEnabled());
    QCOMPARE(f.combo("CParameter")->count(), 0);
    f.chooser()->setFile(dataFile("bandpass.s2p"));
    QVERIFY(f.ok()->isEnabled());
    QCOMPARE(f.items("CParameter"), (QStringList{"S11", "S12", "S21", "S22"}));
    // Index 2 is S21, a transmission, so isReflection() must turn false, and the same index must
    // pick S[2] of each point in the file.
    f.combo("CParameter")->setCurrentIndex(2);
    f.child<QLineEdit>("name")->setText("filter S21");
    f.ok()->click();
    QVERIFY(f.trace->isTouchstone());
    QVERIFY(!f.trace->isReflection());
    QCOMPARE(f.trace->name(), QString("filter S21"));
    QCOMPARE(f.trace->getTouchstoneFilename(), dataFile("bandpass.s2p"));
    QCOMPARE(f.trace->getTouchstoneParameter(), 2u);
    // Three points are those of the file. The two live points the trace started with must have
    // been replaced, not merged.
    QCOMPARE(f.trace->size(), 3u);
    // Reads the file a second time, apart from the dialog, to have an independent value to compare
    // with.
    const auto set = Touchstone::fromFile(dataFile("bandpass.s2p").toStdString());
    QCOMPARE(f.trace->sample(1).S, set.point(1).S[2]);
    QTRY_VERIFY(!f.dialog);
}

void TestTraceEditDialog::fileTraceSwitchedBackToLive()
{
    Fixture f(fileTrace("amplifier.s2p", 2));
    f.child<QRadioButton>("bLive")->click();
    QCOMPARE(f.page(), 0);
    QVERIFY(f.ok()->isEnabled());
    // Entry 1 of the type list is Max hold and entry 3 of the parameter list is S22. Both differ
    // from the first entries, so a dialog that ignored the choice would fail below.
    f.combo("CLiveType")->setCurrentIndex(1);
    f.combo("CLiveParam")->setCurrentIndex(3);
    f.ok()->click();
    QVERIFY(!f.trace->isTouchstone());
    QVERIFY(f.trace->isLive());
    QCOMPARE(f.trace->liveParameter(), Parameter::S22);
    QCOMPARE(f.trace->liveDataType(), Type::MaxHold);
    QVERIFY(f.trace->isReflection());
    // The file's points stay until live points merge in.
    QCOMPARE(f.trace->size(), 3u);
}

void TestTraceEditDialog::fileTraceOpensOnItsFile()
{
    Fixture f(fileTrace("amplifier.s2p", 3));
    QVERIFY(f.child<QRadioButton>("bFile")->isChecked());
    QCOMPARE(f.page(), 1);
    QCOMPARE(f.chooser()->getFilename(), dataFile("amplifier.s2p"));
    QVERIFY(f.chooser()->getStatus());
    // The stored index 3 is the last of the four two-port parameters, so the box has to open on
    // S22 and not on its first entry.
    QCOMPARE(f.combo("CParameter")->currentText(), QString("S22"));
    QVERIFY(f.ok()->isEnabled());
}

void TestTraceEditDialog::storedParameterOutOfRangeTakesTheFirst()
{
    // Index 5 is S23 in a three-port file, from row 1 times 3 plus column 2. The two-port file set
    // next has indexes 0 to 3 only, so the selection must fall back to 0.
    Fixture f(fileTrace("coupler.s3p", 5));
    f.chooser()->setFile(dataFile("amplifier.s2p"));
    QCOMPARE(f.combo("CParameter")->count(), 4);
    QCOMPARE(f.combo("CParameter")->currentIndex(), 0);
}

void TestTraceEditDialog::threePortFileListsNineParameters()
{
    Fixture f(liveTrace(Parameter::S11));
    f.child<QRadioButton>("bFile")->click();
    f.chooser()->setFile(dataFile("coupler.s3p"));
    // The names run row by row with the output port first, the same order as the S values of a
    // point, so the position in the list can serve as the stored parameter.
    QCOMPARE(f.items("CParameter"),
             (QStringList{"S11", "S12", "S13", "S21", "S22", "S23", "S31", "S32", "S33"}));
}

void TestTraceEditDialog::unreadableFileKeepsOkDisabled()
{
    Fixture f(liveTrace(Parameter::S11));
    f.child<QRadioButton>("bFile")->click();
    f.chooser()->setFile(dataFile("missing.s2p"));
    QVERIFY(!f.ok()->isEnabled());
    QCOMPARE(f.chooser()->findChild<QLabel *>("status")->text(), QString("Unable to open file"));
    // Back on live capture Ok is allowed again.
    f.child<QRadioButton>("bLive")->click();
    QVERIFY(f.ok()->isEnabled());
}

void TestTraceEditDialog::cancelledEditChangesNothing()
{
    Fixture f(liveTrace(Parameter::S21));
    // Both spies are connected before any edit, so a change that was made and later undone would
    // still be counted.
    QSignalSpy renamed(f.trace, &Trace::nameChanged);
    QSignalSpy retyped(f.trace, &Trace::typeChanged);
    f.child<QLineEdit>("name")->setText("other");
    f.child<QRadioButton>("bFile")->click();
    f.chooser()->setFile(dataFile("bandpass.s2p"));
    // Escape rejects a QDialog, which stands for cancelling here. By now the name, the source and
    // the file have all been changed in the form.
    QTest::keyClick(f.dialog, Qt::Key_Escape);
    QTRY_VERIFY(!f.dialog);
    QCOMPARE(renamed.count(), 0);
    QCOMPARE(retyped.count(), 0);
    QCOMPARE(f.trace->name(), QString("Trace #1"));
    QVERIFY(f.trace->isLive());
    QCOMPARE(f.trace->size(), 2u);
}

void TestTraceEditDialog::calibrationTraceChangesOnlyItsName()
{
    auto t = new Trace("e00", Qt::red, Parameter::S11);
    t->setCalibration(true);
    t->addData({1e9, 0.1});
    Fixture f(t);
    // The source of a calibration trace is fixed, so the widgets that could change it must be
    // disabled. The name is passed as the message to tell which widget failed.
    for (const char *name : {"bLive", "bFile", "CLiveType", "CLiveParam"}) {
        QVERIFY2(!f.child<QWidget>(name)->isEnabled(), name);
    }
    QVERIFY(f.child<QLineEdit>("name")->isEnabled());
    f.child<QLineEdit>("name")->setText("directivity");
    // Ok must leave the source of the trace alone here. Writing it back, even unchanged, could
    // emit typeChanged and is what the zero count guards against.
    QSignalSpy retyped(t, &Trace::typeChanged);
    f.ok()->click();
    QCOMPARE(t->name(), QString("directivity"));
    QCOMPARE(retyped.count(), 0);
    QVERIFY(t->isCalibration());
    QCOMPARE(t->size(), 1u);
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
VNA_TEST_MAIN(TestTraceEditDialog)
#include "tst_traceeditdialog.moc"
