/*
 * Implements a number field whose text is empty except while the user types; the committed value
 * is shown as the placeholder. The widget filters its own events, so handleKey sees a key before
 * QLineEdit does. Committing runs through parseNewValue and setValue, which emits valueChanged,
 * while cancelling and reformatting use setValueQuiet, which does not.
 */
#include "siunitedit.h"

#include "unit.h"

#include <QDoubleValidator>
#include <QKeyEvent>

SIUnitEdit::SIUnitEdit(QString unit, QString prefixes, int precision, QWidget *parent)
    : QLineEdit(parent), unit(std::move(unit)), prefixes(std::move(prefixes)), precision(precision)
{
    setAlignment(Qt::AlignCenter);
    installEventFilter(this);
    // The typed text is read in the C locale, as the value is shown: the validator must not let
    // through a decimal comma or a group separator that would then read as 0.
    auto validator = new QDoubleValidator(this);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(c);
    setValidator(validator);
    // Serves the keypad's Enter, whose key code differs from Key_Return and is not taken by
    // handleKey.
    connect(this, &QLineEdit::editingFinished, this, [this] { parseNewValue(1.0); });
}

SIUnitEdit::SIUnitEdit(QWidget *parent) : SIUnitEdit("", " ", 4, parent)
{}

// Like the other two setters, this also discards half-typed text and gives up the focus.
void SIUnitEdit::setUnit(QString unit)
{
    this->unit = std::move(unit);
    setValueQuiet(_value);
}

void SIUnitEdit::setPrefixes(QString prefixes)
{
    this->prefixes = std::move(prefixes);
    setValueQuiet(_value);
}

void SIUnitEdit::setPrecision(int precision)
{
    this->precision = precision;
    setValueQuiet(_value);
}

void SIUnitEdit::setValue(double value)
{
    // The value is stored before the signal, so a slot that calls value() already gets the new
    // one.
    setValueQuiet(value);
    emit valueChanged(value);
}

void SIUnitEdit::setValueQuiet(double value)
{
    _value = value;
    // Must precede clearFocus(): the FocusOut it causes re-enters eventFilter, which would parse
    // remaining text again with factor 1.0.
    clear();
    setPlaceholderText(Unit::ToString(value, unit, prefixes, precision));
    clearFocus();
}

bool SIUnitEdit::eventFilter(QObject *obj, QEvent *event)
{
    if (obj != this) {
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto keyEvent = static_cast<QKeyEvent *>(event);
        return handleKey(keyEvent->key(), keyEvent->modifiers());
    }
    if (event->type() == QEvent::FocusOut) {
        if (!text().isEmpty()) {
            parseNewValue(1.0);
        } else {
            setValueQuiet(_value);
        }
    }
    return false;
}

// True when the key was taken as a command rather than typed.
bool SIUnitEdit::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Escape) {
        setValueQuiet(_value);
        return true;
    }
    if (key == Qt::Key_Return) {
        parseNewValue(1.0);
        return true;
    }
    if (key < 0 || key >= 256) {
        return false;
    }
    // Qt reports a letter key by its upper-case code, so Shift decides between prefixes such as
    // 'm' and 'M'.
    QChar character(key);
    if (!(modifiers & Qt::ShiftModifier)) {
        character = character.toLower();
    }
    if (character.unicode() < 256 && prefixes.contains(character)) {
        // Typing 2.5 and then a prefix with factor 1000 commits 2500; the prefix character never
        // enters the text.
        parseNewValue(Unit::SIPrefixToFactor(character.toLatin1()));
        return true;
    }
    return false;
}

void SIUnitEdit::parseNewValue(double factor)
{
    setValue(text().toDouble() * factor);
}
