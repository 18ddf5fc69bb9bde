#pragma once

#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>

// Answers every colour dialog (the program's own) that opens while it lives, as a person would:
// confirms the given colour, or cancels for an invalid one. Keep the MessageBoxWatcher from
// closing the dialog first (setClosesDialogs(false)).
class ColorDialogAnswer : public QObject
{
public:
    explicit ColorDialogAnswer(QColor color) : color(color) { qApp->installEventFilter(this); }
    ~ColorDialogAnswer() override { qApp->removeEventFilter(this); }

    int answered() const { return count; }
    QString title() const { return dialogTitle; }
    // The colour the last dialog opened with.
    QColor initial() const { return initialColor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto dialog = qobject_cast<QColorDialog *>(watched);
        if (dialog && event->type() == QEvent::Show) {
            dialogTitle = dialog->windowTitle();
            initialColor = dialog->currentColor();
            // Once the dialog's own event loop runs, so that closing it ends that loop.
            QTimer::singleShot(0, this, [this, guard = QPointer<QColorDialog>(dialog)] {
                if (guard && guard->isVisible()) {
                    ++count;
                    answer(guard);
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void answer(QColorDialog *dialog) const
    {
        if (!color.isValid()) {
            dialog->reject();
            return;
        }
        dialog->setCurrentColor(color);
        dialog->accept();
    }

    QColor color;
    int count = 0;
    QString dialogTitle;
    QColor initialColor;
};
