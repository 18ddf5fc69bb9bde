#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QTimer>

// Answers the next file dialog that opens (the program's own, not the platform's) with a path, or
// cancels it when the path is empty, as a person would. Lives until it has answered or is
// destroyed; keep the MessageBoxWatcher from closing the dialog first (setClosesDialogs(false)).
class FileDialogAnswer : public QObject
{
public:
    explicit FileDialogAnswer(QString path) : path(std::move(path))
    {
        connect(&poll, &QTimer::timeout, this, &FileDialogAnswer::answer);
        poll.start(10);
    }

    bool answered() const { return done; }
    // The title of the dialog that was answered.
    QString title() const { return dialogTitle; }

private:
    void answer()
    {
        for (auto widget : QApplication::topLevelWidgets()) {
            auto dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog || !dialog->isVisible()) {
                continue;
            }
            poll.stop();
            done = true;
            dialogTitle = dialog->windowTitle();
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                // Typed, as a person does: selectFile() does not reach a save dialog's name field.
                if (auto name = dialog->findChild<QLineEdit *>("fileNameEdit")) {
                    name->setText(path);
                } else {
                    dialog->selectFile(path);
                }
                // Through the base, where it is public; the dialog checks the choice as on Ok.
                static_cast<QDialog *>(dialog)->accept();
            }
            return;
        }
    }

    QString path;
    QTimer poll;
    bool done = false;
    QString dialogTitle;
};
