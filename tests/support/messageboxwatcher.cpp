/*
 * While armed, a filter on the whole application sees each show event, records the windows that
 * qualify and queues their closing for the event loop. Closing presses a button on a message box
 * and ends any other dialog with the preset result. The records stay after disarming, until they
 * are cleared.
 */
#include "messageboxwatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

MessageBoxWatcher::MessageBoxWatcher(QObject *parent) : QObject(parent)
{}

MessageBoxWatcher::~MessageBoxWatcher()
{
    disarm();
}

void MessageBoxWatcher::arm()
{
    // The flag keeps calls idempotent, so the destructor can call disarm() in either state.
    if (!armed) {
        qApp->installEventFilter(this);
        armed = true;
    }
}

void MessageBoxWatcher::disarm()
{
    if (armed) {
        qApp->removeEventFilter(this);
        armed = false;
    }
}

bool MessageBoxWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto widget = static_cast<QWidget *>(watched);
        const bool isBox = qobject_cast<QMessageBox *>(widget) != nullptr;
        // A message box counts even when it is not modal and closesDialogs is off.
        const bool isModalDialog =
            closesDialogs && qobject_cast<QDialog *>(widget) && widget->isModal();
        if (widget->isWindow() && (isBox || isModalDialog)) {
            auto box = qobject_cast<QMessageBox *>(widget);
            seen.append({widget->windowTitle(), box ? box->text() : QString(),
                         widget->metaObject()->className()});
            closeLater(widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

// The dialog is shown before its own event loop runs; closing it from that loop ends exec().
void MessageBoxWatcher::closeLater(QWidget *dialog)
{
    QPointer<QWidget> guard(dialog);
    QTimer::singleShot(0, this, [this, guard] {
        if (guard && guard->isVisible()) {
            close(guard);
        }
    });
}

void MessageBoxWatcher::close(QWidget *dialog)
{
    if (auto box = qobject_cast<QMessageBox *>(dialog)) {
        // A button the box does not have gives null here and falls back like NoButton: escape
        // button first, then the default one.
        QAbstractButton *button = answer != QMessageBox::NoButton ? box->button(answer) : nullptr;
        if (!button) {
            button = box->escapeButton() ? box->escapeButton()
                                         : static_cast<QAbstractButton *>(box->defaultButton());
        }
        if (button) {
            button->click();
            return;
        }
        // With no button to press, the box still has to end, or its exec() would never return.
        box->done(QMessageBox::Cancel);
        return;
    }
    static_cast<QDialog *>(dialog)->done(dialogResult);
}
