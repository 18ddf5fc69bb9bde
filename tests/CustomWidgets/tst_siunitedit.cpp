/*
 * Drives the unit field with simulated keys and focus changes and checks its value, its text and
 * its signal. The field keeps typed text apart from its value: the value is shown as the
 * placeholder, and the text is empty except while a number is being typed. Return, Enter, a listed
 * prefix key or leaving the field turns the text into a value and signals once, while Escape drops
 * it. Most tests use a bare field, but those about focus need a window that is active, with a
 * second widget to take the focus.
 */
#include "CustomWidgets/siunitedit.h"
#include "testmain.h"

#include <QDoubleValidator>
#include <QSignalSpy>
#include <QVBoxLayout>

// A shown window holding the field and a second widget to move the focus to.
class FieldWindow : public QWidget
{
public:
    // Both widgets are children of the window, which deletes them, so tests can keep the window on
    // the stack.
    FieldWindow(const QString &unit, const QString &prefixes, int precision)
        : edit(new SIUnitEdit(unit, prefixes, precision, this)), other(new QLineEdit(this))
    {
        auto layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        layout->addWidget(other);
    }

    // Has to succeed before a test relies on focus, because hasFocus() is true only in the active
    // window. Returns false if activation times out, so callers wrap it in QVERIFY.
    bool showActive()
    {
        show();
        QApplication::setActiveWindow(this);
        return QTest::qWaitForWindowActive(this);
    }

    SIUnitEdit *edit;
    QLineEdit *other;
};

class TestSIUnitEdit : public QObject
{
    Q_OBJECT
private slots:
    void formConstructorDefaults();
    void setValueQuietShowsWithoutSignal();
    void setValueShowsAndSignals();
    void settersRedisplayWithoutSignal();
    void prefixKeyCommits_data();
    void prefixKeyCommits();
    void lettersOutsideTheListAreNotPrefixes_data();
    void lettersOutsideTheListAreNotPrefixes();
    void returnCommitsTheTypedNumber();
    void keypadEnterCommitsOnce();
    void returnOnPartialTextCommitsZero();
    void escapeRestoresTheOldValue();
    void modifierKeysAloneDoNothing();
    void leavingWithTextCommits();
    void leavingEmptyEmitsNothing();
    void commitDropsTheFocus();
    void groupSeparatorsCannotBeTyped();
};

// The placeholder is empty until a value is set, although value() already reads 0. The trailing
// space in the last check is the plain prefix, followed by an empty unit.
void TestSIUnitEdit::formConstructorDefaults()
{
    SIUnitEdit edit;
    QCOMPARE(edit.alignment(), Qt::AlignCenter);
    QVERIFY(qobject_cast<const QDoubleValidator *>(edit.validator()));
    QCOMPARE(edit.placeholderText(), QString());
    QCOMPARE(edit.value(), 0.0);
    edit.setValueQuiet(12345.678);
    QCOMPARE(edit.placeholderText(), QString("12346 "));
}

void TestSIUnitEdit::setValueQuietShowsWithoutSignal()
{
    SIUnitEdit edit("Hz", " kMG", 6);
    QSignalSpy changed(&edit, &SIUnitEdit::valueChanged);
    // Leaves a half-typed number in the field, to show that setting a value from code discards it
    // instead of committing 42.
    QTest::keyClicks(&edit, "42");
    edit.setValueQuiet(1.5e9);
    QCOMPARE(edit.value(), 1.5e9);
    QCOMPARE(edit.text(), QString());
    QCOMPARE(edit.placeholderText(), QString("1.50000GHz"));
    QCOMPARE(changed.count(), 0);
}

void TestSIUnitEdit::setValueShowsAndSignals()
{
    SIUnitEdit edit("Hz", " kMG", 6);
    QSignalSpy changed(&edit, &SIUnitEdit::valueChanged);
    edit.setValue(50e3);
    QCOMPARE(edit.placeholderText(), QString("50.0000kHz"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toDouble(), 50e3);
}

// Each setter formats the stored value anew. Without a small prefix in the list 2.2 nF shows as
// zero, and once n is listed it shows in nano. The value itself stays 2.2e-9 whatever the display
// rounds away.
void TestSIUnitEdit::settersRedisplayWithoutSignal()
{
    SIUnitEdit edit;
    QSignalSpy changed(&edit, &SIUnitEdit::valueChanged);
    edit.setValueQuiet(2.2e-9);
    edit.setUnit("F");
    QCOMPARE(edit.placeholderText(), QString("0.000 F"));
    edit.setPrefixes("pnum ");
    QCOMPARE(edit.placeholderText(), QString("2.20nF"));
    edit.setPrecision(2);
    QCOMPARE(edit.placeholderText(), QString("2nF"));
    QCOMPARE(edit.value(), 2.2e-9);
    QCOMPARE(changed.count(), 0);
}

// Each row types a number and then presses a prefix key, which multiplies it: 1.5 and G give
// 1.5e9, and space means a factor of 1. Case counts, as M is mega in one list and m is milli in
// the other. The keys are cast to int because the type of the data must match the column.
void TestSIUnitEdit::prefixKeyCommits_data()
{
    QTest::addColumn<QString>("prefixes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<double>("value");
    QTest::newRow("Shift+G") << " kMG"
                             << "1.5" << int(Qt::Key_G) << true << 1.5e9;
    QTest::newRow("Shift+M") << " kMG"
                             << "2.4" << int(Qt::Key_M) << true << 2.4e6;
    QTest::newRow("k") << " kMG"
                       << "2.4" << int(Qt::Key_K) << false << 2400.0;
    QTest::newRow("k after 10") << " kMG"
                                << "10" << int(Qt::Key_K) << false << 10e3;
    QTest::newRow("space") << " kMG"
                           << "7" << int(Qt::Key_Space) << false << 7.0;
    QTest::newRow("m of pnum") << "pnum "
                               << "3" << int(Qt::Key_M) << false << 3e-3;
    QTest::newRow("n of pnum") << "pnum "
                               << "4.7" << int(Qt::Key_N) << false << 4.7e-9;
    QTest::newRow("u of pnum") << "pnum "
                               << "-1" << int(Qt::Key_U) << false << -1e-6;
    QTest::newRow("p of pnum") << "pnum "
                               << "1e2" << int(Qt::Key_P) << false << 100e-12;
    QTest::newRow("space of pnum") << "pnum "
                                   << "7" << int(Qt::Key_Space) << false << 7.0;
}

void TestSIUnitEdit::prefixKeyCommits()
{
    QFETCH(QString, prefixes);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(double, value);
    SIUnitEdit edit("Hz", prefixes, 4);
    // No row expects 1.0, so a commit that did nothing would be noticed.
    edit.setValueQuiet(1.0);
    QSignalSpy changed(&edit, &SIUnitEdit::valueChanged);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.text(), typed);
    QTest::keyClick(&edit, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(changed.count(), 1);
    // QCOMPARE compares doubles with a relative tolerance, so rounding in products such as 4.7
    // times 1e-9 does no harm.
    QCOMPARE(changed.at(0).at(0).toDouble(), value);
    QCOMPARE(edit.value(), value);
    QCOMPARE(edit.text(), QString());
}

// With " kMG" only small k and capital M and G count, so the same letters in the other case have
// to be refused, as does x, which is in neither case in the list.
void TestSIUnitEdit::lettersOutsideTheListAreNotPrefixes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::newRow("plain m") << int(Qt::Key_M) << false;
    QTest::newRow("plain g") << int(Qt::Key_G) << false;
    QTest::newRow("Shift+K") << int(Qt::Key_K) << true;
    QTest::newRow("x") << int(Qt::Key_X) << false;
}

void TestSIUnitEdit::lettersOutsideTheListAreNotPrefixes()
{
    QFETCH(int, key);
    QFETCH(bool, shift);
    SIUnitEdit edit("Hz", " kMG", 4);
    edit.setValueQuiet(1.0);
    QSignalSpy changed(&edit, &SIUnitEdit::valueChanged);
    QTest::keyClicks(&edit, "5");
    QTest::keyClick(&edit, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(changed.count(), 0);
    // The validator refuses the letter as text.
    QCOMPARE(edit.text(), QString("5"));
    QCOMPARE(edit.value(), 1.0);
}

// Return applies no prefix, so the number is taken as typed. The exponent form is valid input:
// 2.5e3 becomes 2500 and is then shown in kilo.
void TestSIUnitEdit::returnCommitsTheTypedNumber()
{
    SIUnitEdit edit("Hz", " kMG", 6);
    edit.setValueQuiet(1.0);
    QSignalSpy changed(&edit, &SIUnitEdit::valueChanged);
    QTest::keyClicks(&edit, "2.5e3");
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edit.value(), 2500.0);
    QCOMPARE(edit.text(), QString());
    QCOMPARE(edit.placeholderText(), QString("2.50000kHz"));
}

// A commit takes the focus away, and losing the focus with text in the field is a commit as well.
// The active window makes both paths live, and the count of 1 shows that a single key press
// doesn't go through both.
void TestSIUnitEdit::keypadEnterCommitsOnce()
{
    FieldWindow window("Hz", " kMG", 6);
    QVERIFY(window.showActive());
    window.edit->setFocus();
    QSignalSpy changed(window.edit, &SIUnitEdit::valueChanged);
    QTest::keyClicks(window.edit, "75");
    QTest::keyClick(window.edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(window.edit->value(), 75.0);
    QCOMPARE(window.edit->text(), QString());
}

// A lone minus sign may be typed as the start of a number but isn't one yet. Return still commits,
// and the old 5 is replaced by 0 with one signal.
void TestSIUnitEdit::returnOnPartialTextCommitsZero()
{
    SIUnitEdit edit("Hz", " kMG", 6);
    edit.setValueQuiet(5.0);
    QSignalSpy changed(&edit, &SIUnitEdit::valueChanged);
    QTest::keyClicks(&edit, "-");
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edit.value(), 0.0);
    QCOMPARE(edit.placeholderText(), QString("0 Hz"));
}

// Typing never touched the stored value, so clearing the text is enough to bring 100 back into
// view.
void TestSIUnitEdit::escapeRestoresTheOldValue()
{
    SIUnitEdit edit("Hz", " kMG", 6);
    edit.setValueQuiet(100.0);
    QSignalSpy changed(&edit, &SIUnitEdit::valueChanged);
    QTest::keyClicks(&edit, "123");
    QTest::keyClick(&edit, Qt::Key_Escape);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(edit.text(), QString());
    QCOMPARE(edit.value(), 100.0);
    QCOMPARE(edit.placeholderText(), QString("100.000 Hz"));
}

// Shift is pressed before a capital prefix such as G arrives, so on its own it must neither commit
// nor clear the 8. The same goes for Control and for moving the cursor.
void TestSIUnitEdit::modifierKeysAloneDoNothing()
{
    SIUnitEdit edit("Hz", " kMG", 6);
    edit.setValueQuiet(1.0);
    QSignalSpy changed(&edit, &SIUnitEdit::valueChanged);
    QTest::keyClicks(&edit, "8");
    QTest::keyClick(&edit, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(&edit, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Left);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(edit.text(), QString("8"));
}

void TestSIUnitEdit::leavingWithTextCommits()
{
    FieldWindow window("Hz", " kMG", 6);
    QVERIFY(window.showActive());
    window.edit->setValueQuiet(1.0);
    window.edit->setFocus();
    QVERIFY(window.edit->hasFocus());
    QSignalSpy changed(window.edit, &SIUnitEdit::valueChanged);
    QTest::keyClicks(window.edit, "33");
    // Moving the focus commits 33 without a prefix. The last check below makes sure that the
    // commit leaves the focus with the widget that just received it.
    window.other->setFocus();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(window.edit->value(), 33.0);
    QCOMPARE(window.edit->text(), QString());
    QVERIFY(window.other->hasFocus());
}

// An empty text means nothing was typed, not zero: passing through the field keeps the 10 and
// sends no signal.
void TestSIUnitEdit::leavingEmptyEmitsNothing()
{
    FieldWindow window("Hz", " kMG", 6);
    QVERIFY(window.showActive());
    window.edit->setValueQuiet(10.0);
    window.edit->setFocus();
    QSignalSpy changed(window.edit, &SIUnitEdit::valueChanged);
    window.other->setFocus();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(window.edit->placeholderText(), QString("10.0000 Hz"));
}

// After a prefix key commit the field gives up the focus by itself, with no other widget asking
// for it.
void TestSIUnitEdit::commitDropsTheFocus()
{
    FieldWindow window("Hz", " kMG", 6);
    QVERIFY(window.showActive());
    window.edit->setFocus();
    QVERIFY(window.edit->hasFocus());
    QSignalSpy changed(window.edit, &SIUnitEdit::valueChanged);
    QTest::keyClicks(window.edit, "2");
    QTest::keyClick(window.edit, Qt::Key_K);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!window.edit->hasFocus());
    QCOMPARE(window.edit->placeholderText(), QString("2.00000kHz"));
}

// The comma is refused as a key press while the digits around it are accepted, so 1,000 ends up as
// 1000 and not as 1.
void TestSIUnitEdit::groupSeparatorsCannotBeTyped()
{
    SIUnitEdit edit("Hz", " kMG", 6);
    QSignalSpy changed(&edit, &SIUnitEdit::valueChanged);
    QTest::keyClicks(&edit, "1,000");
    QCOMPARE(edit.text(), QString("1000"));
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(edit.value(), 1000.0);
}

VNA_TEST_MAIN(TestSIUnitEdit)
#include "tst_siunitedit.moc"
