#pragma once

#include <QModelIndex>
#include <QWidget>

class TraceModel;

namespace Ui {
class TraceWidget;
}

// The trace list of a measuring mode, with buttons to add, delete, import, export and edit.
class TraceWidget : public QWidget
{
    Q_OBJECT
public:
    TraceWidget(TraceModel &model, QWidget *parent = nullptr, bool SA = false);
    ~TraceWidget();

public slots:
    void on_add_clicked();

private slots:
    void on_remove_clicked();
    void on_edit_clicked();
    void on_view_doubleClicked(const QModelIndex &index);
    void on_view_clicked(const QModelIndex &index);
    void on_bImport_clicked();
    void on_bExport_clicked();

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

private:
    void editTrace(int row);

    Ui::TraceWidget *ui;
    TraceModel &model;
    int createCount;
    bool SA;
};
