#pragma once

#include <QAbstractButton>

// An on/off switch painted as a rounded track with a knob on the right ("ON") or the left
// ("OFF"). The state is the switch's own, not the button's checked state.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr, bool state = false);

    QSize sizeHint() const override;

signals:
    void toggled(bool newstate);

public slots:
    void toggle();
    void setState(bool state);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int _height;
    int _width;
    bool state;
};
