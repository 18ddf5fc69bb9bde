/*
 * Flips a two-state switch on a left-button release or from code and paints it from that one flag.
 * A release goes through toggle, which emits on each call, while setState emits only on a change.
 */
#include "toggleswitch.h"

#include <QMouseEvent>
#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget *parent, bool state)
    : QAbstractButton(parent), _height(24), _width(128), state(state)
{}

QSize ToggleSwitch::sizeHint() const
{
    return QSize(_width, _height);
}

void ToggleSwitch::toggle()
{
    state = !state;
    emit toggled(state);
}

void ToggleSwitch::setState(bool state)
{
    // Without this test, two switches wired to each other's setState would signal back and forth
    // without end.
    if (state != this->state) {
        this->state = state;
        emit toggled(state);
    }
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        toggle();
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    painter.setBrush(Qt::black);
    painter.setOpacity(enabled ? 0.38 : 0.12);
    painter.drawRoundedRect(QRect(0, 0, width(), height()), 8.0, 8.0);
    painter.setOpacity(1.0);

    const int knobWidth = width() / 2;
    // At the hinted width of 128 the knob is 64 wide and starts at x = 0 for OFF, 64 for ON.
    const QRect knob(state ? knobWidth : 0, 0, knobWidth, height());
    QColor fill;
    if (state) {
        fill = enabled ? QColor(Qt::darkGreen) : QColor(Qt::gray);
    } else {
        fill = enabled ? QColor("#AA090E") : QColor(Qt::lightGray);
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(knob, 8.0, 8.0);

    painter.setPen(QPen(enabled ? Qt::black : Qt::gray));
    painter.drawText(knob, Qt::AlignCenter, state ? "ON" : "OFF");
}
