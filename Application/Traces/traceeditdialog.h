#pragma once

#include <QColor>
#include <QDialog>

class Trace;

namespace Ui {
class TraceEditDialog;
}

// Edits one trace: its colour at once, its name and source (live capture or a parameter of a
// Touchstone file) on Ok. Frees itself when it closes.
class TraceEditDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TraceEditDialog(Trace &t, QWidget *parent = nullptr);
    ~TraceEditDialog();

    void setColor(QColor c);

private slots:
    void on_color_clicked();
    void on_buttonBox_accepted();

private:
    void fillLiveParameters();
    void updateSource();
    void applySource();

    Ui::TraceEditDialog *ui;
    Trace &trace;
    bool VNAtrace;
};
