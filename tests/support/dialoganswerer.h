#pragma once

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

// While it lives, answers every dialog of one class that opens, as a person would, once its own
// event loop runs; counts the dialogs it answered. Made after an armed message-box watcher, it
// answers first and the watcher closes everything else (it records the answered dialog too).
class DialogAnswerer : public QObject
{
public:
    using Answer = std::function<void(QDialog *)>;

    DialogAnswerer(const char *className, Answer answer)
        : className(className), answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }
    ~DialogAnswerer() override { qApp->removeEventFilter(this); }

    int count() const { return answered; }

    // A file dialog that chooses path (an empty path cancels).
    static DialogAnswerer *chooseFile(const QString &path, QObject *parent)
    {
        auto answerer = new DialogAnswerer("QFileDialog", [path](QDialog *d) {
            auto dialog = static_cast<QFileDialog *>(d);
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(path);
            // Through the base class: the file dialog's own accept checks the name first.
            d->accept();
        });
        answerer->setParent(parent);
        return answerer;
    }

    // A colour dialog that confirms color (an invalid colour cancels).
    static DialogAnswerer *chooseColor(const QColor &color, QObject *parent)
    {
        auto answerer = new DialogAnswerer("QColorDialog", [color](QDialog *d) {
            auto dialog = static_cast<QColorDialog *>(d);
            if (!color.isValid()) {
                dialog->reject();
                return;
            }
            dialog->setCurrentColor(color);
            dialog->accept();
        });
        answerer->setParent(parent);
        return answerer;
    }

    QString lastTitle;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            watched->inherits(className) && static_cast<QWidget *>(watched)->isWindow()) {
            QPointer<QDialog> dialog = static_cast<QDialog *>(watched);
            lastTitle = dialog->windowTitle();
            QTimer::singleShot(0, this, [this, dialog] {
                if (dialog && dialog->isVisible()) {
                    ++answered;
                    answer(dialog);
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const char *className;
    Answer answer;
    int answered = 0;
};
