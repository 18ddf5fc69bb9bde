/*
 * Connects the kit editor's widgets to a working copy of the kit. updateEntries carries the copy
 * into the fields and parseEntries carries the fields back, which happens only on Ok and Save;
 * what is typed in between lives in the widgets alone. Text changes, file status changes and
 * choices run applyButtonRule, which marks bad fields and blocks Ok and Save, so parseEntries can
 * rely on readable text. Both directions and the check walk the table from coefficients(), so a
 * new coefficient needs its row there.
 */
#include "calkitdialog.h"

#include "Calibration/filenames.h"
#include "CustomWidgets/screenfit.h"
#include "CustomWidgets/touchstoneimport.h"
#include "savefilename.h"
#include "ui_calkitdialog.h"

#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <cmath>

namespace {

// Coefficient text as the user may type it: in the C locale or with the user's own decimal
// separator. Text that reads as neither, or not as a finite number, is refused.
bool readNumber(const QString &text, double &value)
{
    bool ok = false;
    // The C locale comes first because updateEntries writes the fields in it. For a user with a
    // decimal comma, 2,5 fails here and reads as 2.5 below.
    value = QLocale::c().toDouble(text, &ok);
    if (!ok) {
        QLocale local;
        // Without this option a German locale would take 1.234.567 for 1234567; with it the text
        // is refused.
        local.setNumberOptions(QLocale::RejectGroupSeparator);
        value = local.toDouble(text, &ok);
    }
    // Qt also reads the words inf and nan as numbers, hence the extra test.
    return ok && std::isfinite(value);
}

// A chooser without a readable file has no port chosen (-1): the stored one stays.
void takePort(int chosen, int &port)
{
    if (chosen >= 0) {
        port = chosen;
    }
}

const QString invalidStyle = "QLineEdit { background-color: #ffb4b4; }";

}

// The dialog holds a reference to this kit until it closes, so the kit must outlive it. It has no
// parent and deletes itself on closing, which is why the pointer is not kept here.
void Calkit::edit()
{
    auto dialog = new CalkitDialog(*this, nullptr);
    dialog->show();
}

CalkitDialog::CalkitDialog(Calkit &c, QWidget *parent)
    : QDialog(parent), ui(new Ui::CalkitDialog), editedKit(c)
{
    ui->setupUi(this);
    // Four standards side by side are wider than a small screen; the buttons stay in view.
    ScreenFit::ScrollContents(this, ui->standardsLayout);
    setAttribute(Qt::WA_DeleteOnClose);
    const std::vector<std::pair<QButtonGroup *, QStackedWidget *>> pages = {
        {ui->OpenType, ui->open_stack},
        {ui->ShortType, ui->short_stack},
        {ui->LoadType, ui->load_stack},
        {ui->ThroughType, ui->through_stack}};
    for (const auto &[group, stack] : pages) {
        connect(group, &QButtonGroup::idClicked, stack, &QStackedWidget::setCurrentIndex);
    }
    const std::vector<std::pair<QAbstractButton *, QAbstractButton *>> choices = {
        {ui->open_coefficients, ui->open_measurement},
        {ui->short_coefficients, ui->short_measurement},
        {ui->load_coefficients, ui->load_measurement},
        {ui->through_coefficients, ui->through_measurement}};
    for (size_t i = 0; i < choices.size(); i++) {
        // idClicked hands the id to the stack as its page index, 0 for coefficients and 1 for a
        // file. updateEntries clicks these buttons, so the ids and the connections above must be
        // in place before it runs.
        pages[i].first->setId(choices[i].first, 0);
        pages[i].first->setId(choices[i].second, 1);
    }
    ui->open_touchstone->setPorts(1);
    ui->short_touchstone->setPorts(1);
    ui->load_touchstone->setPorts(1);
    ui->through_touchstone->setPorts(2);

    // Drops the data already read, so the kit reads its files again on next use, even after
    // Cancel.
    editedKit.clearTouchstoneCache();
    workingKit = editedKit;
    updateEntries();

    // Connected only after updateEntries has run, since its clicks would otherwise arm the rule at
    // once. Until something changes, a kit whose files cannot be read can still be confirmed.
    const auto armRule = [this] {
        filesRuleArmed = true;
        applyButtonRule();
    };
    for (const auto &standard : standards()) {
        connect(standard.file, &TouchstoneImport::statusChanged, this, armRule);
    }
    for (const auto &[group, stack] : pages) {
        connect(group, &QButtonGroup::idClicked, this, armRule);
    }
    for (const auto &coefficient : coefficients()) {
        connect(coefficient.field, &QLineEdit::textChanged, this, &CalkitDialog::applyButtonRule);
    }
    connect(ui->buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] {
        parseEntries();
        // The assignment also empties the edited kit's cache, so its next use reads the files
        // chosen here. accept then closes the dialog, which deletes it.
        editedKit = workingKit;
        accept();
    });
    connect(ui->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(ui->buttonBox->button(QDialogButtonBox::Open), &QPushButton::clicked, this,
            &CalkitDialog::openKit);
    connect(ui->buttonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
            &CalkitDialog::saveKit);
    applyButtonRule();
}

CalkitDialog::~CalkitDialog()
{
    delete ui;
}

std::vector<CalkitDialog::Coefficient> CalkitDialog::coefficients() const
{
    // The last value marks the impedances, which must be above 0; the other coefficients may be
    // zero or negative.
    return {{ui->open_Z0, &Calkit::open_Z0, true},
            {ui->open_delay, &Calkit::open_delay, false},
            {ui->open_loss, &Calkit::open_loss, false},
            {ui->open_C0, &Calkit::open_C0, false},
            {ui->open_C1, &Calkit::open_C1, false},
            {ui->open_C2, &Calkit::open_C2, false},
            {ui->open_C3, &Calkit::open_C3, false},
            {ui->short_Z0, &Calkit::short_Z0, true},
            {ui->short_delay, &Calkit::short_delay, false},
            {ui->short_loss, &Calkit::short_loss, false},
            {ui->short_L0, &Calkit::short_L0, false},
            {ui->short_L1, &Calkit::short_L1, false},
            {ui->short_L2, &Calkit::short_L2, false},
            {ui->short_L3, &Calkit::short_L3, false},
            {ui->load_Z0, &Calkit::load_Z0, true},
            {ui->through_Z0, &Calkit::through_Z0, true},
            {ui->through_delay, &Calkit::through_delay, false},
            {ui->through_loss, &Calkit::through_loss, false}};
}

std::vector<CalkitDialog::Standard> CalkitDialog::standards() const
{
    return {{ui->open_measurement, ui->open_touchstone},
            {ui->short_measurement, ui->short_touchstone},
            {ui->load_measurement, ui->load_touchstone},
            {ui->through_measurement, ui->through_touchstone}};
}

void CalkitDialog::updateEntries()
{
    for (const auto &c : coefficients()) {
        c.field->setText(QString::number(workingKit.*c.member, 'g', 6));
    }
    ui->open_touchstone->setFile(QString::fromStdString(workingKit.open_file));
    ui->open_touchstone->selectPort(0, workingKit.open_Sparam);
    ui->short_touchstone->setFile(QString::fromStdString(workingKit.short_file));
    ui->short_touchstone->selectPort(0, workingKit.short_Sparam);
    ui->load_touchstone->setFile(QString::fromStdString(workingKit.load_file));
    ui->load_touchstone->selectPort(0, workingKit.load_Sparam);
    ui->through_touchstone->setFile(QString::fromStdString(workingKit.through_file));
    ui->through_touchstone->selectPort(0, workingKit.through_Sparam1);
    ui->through_touchstone->selectPort(1, workingKit.through_Sparam2);

    const std::vector<std::tuple<bool, QAbstractButton *, QAbstractButton *>> choices = {
        {workingKit.open_measurements, ui->open_measurement, ui->open_coefficients},
        {workingKit.short_measurements, ui->short_measurement, ui->short_coefficients},
        {workingKit.load_measurements, ui->load_measurement, ui->load_coefficients},
        {workingKit.through_measurements, ui->through_measurement, ui->through_coefficients}};
    // A click is used rather than setChecked because only a click emits idClicked, which turns the
    // page. When a kit is opened later, the same clicks arm the files rule, so its measurement
    // files must then have a good status before Ok is enabled.
    for (const auto &[measured, measurement, coefficients] : choices) {
        (measured ? measurement : coefficients)->click();
    }
}

void CalkitDialog::parseEntries()
{
    workingKit.open_measurements = ui->open_measurement->isChecked();
    workingKit.short_measurements = ui->short_measurement->isChecked();
    workingKit.load_measurements = ui->load_measurement->isChecked();
    workingKit.through_measurements = ui->through_measurement->isChecked();
    for (const auto &c : coefficients()) {
        // Ok and Save stay disabled while a field does not read.
        readNumber(c.field->text(), workingKit.*c.member);
    }
    // File names are taken over for standards set to coefficients too. The kit in memory remembers
    // them, while a saved file holds only those of measured standards.
    workingKit.open_file = ui->open_touchstone->getFilename().toStdString();
    workingKit.short_file = ui->short_touchstone->getFilename().toStdString();
    workingKit.load_file = ui->load_touchstone->getFilename().toStdString();
    workingKit.through_file = ui->through_touchstone->getFilename().toStdString();
    takePort(ui->open_touchstone->getPorts()[0], workingKit.open_Sparam);
    takePort(ui->short_touchstone->getPorts()[0], workingKit.short_Sparam);
    takePort(ui->load_touchstone->getPorts()[0], workingKit.load_Sparam);
    takePort(ui->through_touchstone->getPorts()[0], workingKit.through_Sparam1);
    // Index 1 is read only here, as the through is the one importer set up with setPorts(2).
    takePort(ui->through_touchstone->getPorts()[1], workingKit.through_Sparam2);
}

// Marks every field whose text is not a usable number; true when all are usable.
bool CalkitDialog::markInvalidCoefficients()
{
    bool allValid = true;
    for (const auto &c : coefficients()) {
        double value;
        // readNumber fills value before its sign is looked at. A 0 is accepted for a delay but
        // refused for a Z0.
        const bool valid = readNumber(c.field->text(), value) && (!c.impedance || value > 0.0);
        c.field->setStyleSheet(valid ? QString() : invalidStyle);
        c.field->setToolTip(valid         ? QString()
                            : c.impedance ? "Enter an impedance above 0 ohm"
                                          : "Enter a number");
        allValid = allValid && valid;
    }
    return allValid;
}

void CalkitDialog::applyButtonRule()
{
    // Every coefficient counts, even for a standard switched to a file, because parseEntries
    // stores them all. Files count only for standards set to measurement.
    bool enable = markInvalidCoefficients();
    if (filesRuleArmed) {
        for (const auto &standard : standards()) {
            if (standard.measurement->isChecked() && !standard.file->getStatus()) {
                enable = false;
            }
        }
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(enable);
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(enable);
}

void CalkitDialog::openKit()
{
    const auto filename = QFileDialog::getOpenFileName(this, "Open calibration kit coefficients",
                                                       "", "Calibration kit files (*.calkit)",
                                                       nullptr, QFileDialog::DontUseNativeDialog);
    if (filename.isEmpty()) {
        return;
    }
    try {
        // fromFile throws before anything is assigned, so a file that cannot be opened leaves the
        // working copy and the fields as they were. The edited kit still changes only on Ok.
        workingKit = Calkit::fromFile(filename.toStdString());
    } catch (const std::runtime_error &e) {
        QMessageBox::warning(this, "Unable to open calibration kit", e.what());
        return;
    }
    updateEntries();
}

void CalkitDialog::saveKit()
{
    // Open offers only kit files: a kit saved without the extension could not be opened again.
    const auto filename = chooseSaveFileName(
        this, "Save calibration kit coefficients", "Calibration kit files (*.calkit)",
        [](const QString &chosen) {
            // Turns a name such as mykit into mykit.calkit and leaves a name with an extension
            // alone.
            return QStringList{FileNames::withDefaultExtension(chosen, ".calkit")};
        });
    if (filename.isEmpty()) {
        return;
    }
    // Save takes the fields into the working copy but does not touch the edited kit, so Cancel
    // afterwards still leaves that kit's definition unchanged.
    parseEntries();
    const auto result = workingKit.toFile(filename.toStdString());
    if (!result.written()) {
        // The notes are empty or start with a blank, so they can follow the full stop directly.
        QMessageBox::warning(this, "Unable to save calibration kit",
                             "The calibration kit could not be written to " + filename + "." +
                                 QString::fromStdString(result.notes));
    }
}
