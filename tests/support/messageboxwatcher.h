#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QVector>

// While armed, closes every modal dialog and every message box that opens and records what it
// showed, so that a suite asserts on the texts and never waits for a person.
class MessageBoxWatcher : public QObject
{
    Q_OBJECT
public:
    struct Record
    {
        QString title;
        QString text;
        QString className;
    };

    explicit MessageBoxWatcher(QObject *parent = nullptr);
    ~MessageBoxWatcher() override;

    void arm();
    void disarm();
    bool isArmed() const { return armed; }

    // The button pressed on message boxes; by default the box's escape button, else its default.
    void setAnswer(QMessageBox::StandardButton button) { answer = button; }
    // The result a plain modal dialog is closed with.
    void setDialogResult(QDialog::DialogCode code) { dialogResult = code; }
    // Whether plain modal dialogs are closed too (the default), or left for the test to drive.
    void setClosesDialogs(bool closes) { closesDialogs = closes; }

    const QVector<Record> &records() const { return seen; }
    int count() const { return seen.size(); }
    void clear() { seen.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeLater(QWidget *dialog);
    void close(QWidget *dialog);

    bool armed = false;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    QDialog::DialogCode dialogResult = QDialog::Rejected;
    bool closesDialogs = true;
    QVector<Record> seen;
};
