#pragma once

#include "touchstone.h"

#include <QString>
#include <QWidget>

#include <vector>

class QButtonGroup;

namespace Ui {
class TouchstoneImport;
}

// Picks a Touchstone file, reads it at once, tells whether it could be read and lets the user
// choose up to two distinct ports of it.
class TouchstoneImport : public QWidget
{
    Q_OBJECT
public:
    explicit TouchstoneImport(QWidget *parent = nullptr, int ports = 0);
    ~TouchstoneImport();

    void setPorts(int ports);
    bool getStatus() const { return status; }
    QString getFilename() const;
    std::vector<int> getPorts() const;
    Touchstone getTouchstone() const;
    void selectPort(int group, int port);

public slots:
    void setFile(QString filename);

signals:
    void statusChanged(bool status);
    void filenameChanged(QString name);

private slots:
    void on_browse_clicked();

private:
    void evaluateFile();
    void readFile();
    void preventCollisionWithGroup(QButtonGroup *group, int id);
    void enableButtons(QButtonGroup *group, bool enable, int count = 4);

    Ui::TouchstoneImport *ui;
    int ports;
    Touchstone touchstone;
    bool status;
};
