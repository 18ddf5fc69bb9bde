#pragma once

#include <QLineEdit>

// A line edit for one number with a unit. The value shows as placeholder text; a typed number is
// committed on Return, on leaving the field or by a prefix key, which then acts as multiplier.
class SIUnitEdit : public QLineEdit
{
    Q_OBJECT
public:
    SIUnitEdit(QString unit, QString prefixes, int precision, QWidget *parent = nullptr);
    explicit SIUnitEdit(QWidget *parent = nullptr);

    void setUnit(QString unit);
    void setPrefixes(QString prefixes);
    void setPrecision(int precision);
    double value() const { return _value; }

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

public slots:
    void setValue(double value);
    void setValueQuiet(double value);

signals:
    void valueChanged(double newvalue);

private:
    void parseNewValue(double factor);
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

    QString unit;
    QString prefixes;
    int precision;
    double _value = 0.0;
};
