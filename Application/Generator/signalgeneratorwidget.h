#pragma once

#include "Communication/Protocol.hpp"

#include <QWidget>

namespace Ui {
class SignalgeneratorWidget;
}

// The signal generator's page: one frequency, one level (spin box and slider in step) and at most
// one enabled port. Announces every change; the mode sends it.
class SignalgeneratorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SignalgeneratorWidget(QWidget *parent = nullptr);
    ~SignalgeneratorWidget() override;

    Protocol::GeneratorSettings getDeviceStatus() const;

signals:
    void SettingsChanged();

public slots:
    void setLevel(double level);

private:
    void setFrequency(double frequency);
    void portClicked(bool port1);

    Ui::SignalgeneratorWidget *ui;
};
