#pragma once

#include "Calibration/calkit.h"

#include <QDialog>
#include <vector>

class QAbstractButton;
class QLineEdit;
class TouchstoneImport;
namespace Ui {
class CalkitDialog;
}

// Edits a copy of a calibration kit: each standard by coefficients or by a Touchstone file, open
// and save .calkit files; Ok writes the copy back, Cancel drops it.
class CalkitDialog : public QDialog
{
    Q_OBJECT
public:
    CalkitDialog(Calkit &c, QWidget *parent);
    ~CalkitDialog() override;

private:
    struct Coefficient
    {
        QLineEdit *field;
        double Calkit::*member;
        // An offset line or a load of no impedance divides by zero.
        bool impedance;
    };
    struct Standard
    {
        QAbstractButton *measurement;
        TouchstoneImport *file;
    };

    std::vector<Coefficient> coefficients() const;
    std::vector<Standard> standards() const;
    void updateEntries();
    void parseEntries();
    void applyButtonRule();
    bool markInvalidCoefficients();
    void openKit();
    void saveKit();

    Ui::CalkitDialog *ui;
    Calkit workingKit;
    Calkit &editedKit;
    // Ok and Save follow the measurement files only once a file or a choice has changed.
    bool filesRuleArmed = false;
};
