#pragma once

#include <QWidget>

class Trace;
class TraceMarkerModel;
class TraceChooserDelegate;
class TraceFrequencyDelegate;

namespace Ui {
class MarkerWidget;
}

// The marker table of a measuring mode: number, trace (a combo box on every row), frequency and
// value, with buttons to add and delete markers.
class MarkerWidget : public QWidget
{
    Q_OBJECT
public:
    MarkerWidget(TraceMarkerModel &model, QWidget *parent = nullptr);
    ~MarkerWidget();

private slots:
    void on_bAdd_clicked();
    void on_bDelete_clicked();
    void updatePersistentEditors(Trace *dummy = nullptr);

private:
    // A marker always needs a trace to sit on.
    void enableAdd();
    void fitColumnsToContents();
    int typicalRowWidth() const;

    Ui::MarkerWidget *ui;
    TraceMarkerModel &model;
    TraceChooserDelegate *chooserDelegate;
    TraceFrequencyDelegate *frequencyDelegate;
};
