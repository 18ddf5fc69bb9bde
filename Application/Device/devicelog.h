#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class DeviceLog;
}

// Shows the instrument's log lines, coloured by their level tags, and saves them to a file.
class DeviceLog : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceLog(QWidget *parent = nullptr);
    ~DeviceLog() override;

public slots:
    void addLine(QString line);
    void clear();

private slots:
    void on_bToFile_clicked();

private:
    Ui::DeviceLog *ui;
};
