/*
 * Loads a measurement file named in a text field and turns two rows of radio buttons into port
 * indices. Setting a name leads to evaluateFile, which locks the radios, lets readFile load and
 * check the data, and turns an exception into status text. The radios hold the port choice
 * themselves, and getTouchstone applies it to a copy of the loaded data. Both rows pass through
 * preventCollisionWithGroup, which relies on the loaded port count.
 */
#include "CustomWidgets/touchstoneimport.h"

#include "ui_touchstoneimport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFileDialog>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

constexpr int radiosPerGroup = 4;

// Six significant digits: 1234567890 becomes 1.23457e+09.
QString frequencyText(double frequency)
{
    return QString::number(frequency, 'g', 6);
}

}

TouchstoneImport::TouchstoneImport(QWidget *parent, int ports)
    : QWidget(parent), ui(new Ui::TouchstoneImport), ports(ports), touchstone(ports), status(false)
{
    ui->setupUi(this);
    const QList<QAbstractButton *> port1 = {ui->port1_1, ui->port1_2, ui->port1_3, ui->port1_4};
    const QList<QAbstractButton *> port2 = {ui->port2_1, ui->port2_2, ui->port2_3, ui->port2_4};
    // The ids are zero-based port indices, so port1_3 gets id 2; getPorts, selectPort and the
    // collision check all rely on this numbering.
    for (int id = 0; id < radiosPerGroup; ++id) {
        ui->port1Group->setId(port1[id], id);
        ui->port2Group->setId(port2[id], id);
    }
    connect(ui->browse, &QPushButton::clicked, this, &TouchstoneImport::evaluateFile);
    connect(ui->port1Group, &QButtonGroup::idClicked, this,
            [this](int id) { preventCollisionWithGroup(ui->port2Group, id); });
    connect(ui->port2Group, &QButtonGroup::idClicked, this,
            [this](int id) { preventCollisionWithGroup(ui->port1Group, id); });
    setPorts(ports);
}

TouchstoneImport::~TouchstoneImport()
{
    delete ui;
}

void TouchstoneImport::setPorts(int value)
{
    ports = value;
    ui->port1Widget->setVisible(ports > 0);
    ui->port2Widget->setVisible(ports > 1);
}

QString TouchstoneImport::getFilename() const
{
    return ui->file->text();
}

std::vector<int> TouchstoneImport::getPorts() const
{
    switch (ports) {
    case 1:
        return {ui->port1Group->checkedId()};
    case 2:
        return {ui->port1Group->checkedId(), ui->port2Group->checkedId()};
    // With an empty list getTouchstone returns the data with all its ports.
    default:
        return {};
    }
}

Touchstone TouchstoneImport::getTouchstone() const
{
    // Reducing a copy keeps every port in the member, so another choice can be applied later.
    Touchstone copy = touchstone;
    const auto chosen = getPorts();
    // An unchecked group (-1) becomes a port number that the reduction refuses.
    if (chosen.size() == 1) {
        copy.reduceTo1Port(static_cast<unsigned int>(chosen[0]));
    } else if (chosen.size() == 2) {
        copy.reduceTo2Port(static_cast<unsigned int>(chosen[0]),
                           static_cast<unsigned int>(chosen[1]));
    }
    return copy;
}

void TouchstoneImport::selectPort(int group, int port)
{
    QButtonGroup *chosen = group == 0 ? ui->port1Group : group == 1 ? ui->port2Group : nullptr;
    QAbstractButton *radio = chosen ? chosen->button(port) : nullptr;
    // A group other than 0 or 1, or a port without a radio, changes nothing.
    if (!radio) {
        return;
    }
    radio->setChecked(true);
    // setChecked does not raise idClicked, so the other group has to be adjusted by hand.
    preventCollisionWithGroup(chosen == ui->port1Group ? ui->port2Group : ui->port1Group, port);
}

void TouchstoneImport::setFile(QString filename)
{
    // The text goes in first because readFile takes the name from this field.
    ui->file->setText(filename);
    evaluateFile();
}

// setupUi connects this slot by its name, so renaming it or the browse button would cut the link.
void TouchstoneImport::on_browse_clicked()
{
    const auto filename = QFileDialog::getOpenFileName(nullptr, "Open measurement file", "",
                                                       "Touchstone files (*.s1p *.s2p *.s3p *.s4p)",
                                                       nullptr, QFileDialog::DontUseNativeDialog);
    if (!filename.isEmpty()) {
        setFile(filename);
    }
}

void TouchstoneImport::evaluateFile()
{
    enableButtons(ui->port1Group, false);
    if (ports != 1) {
        enableButtons(ui->port2Group, false);
    }
    ui->points->clear();
    ui->lowerFreq->clear();
    ui->upperFreq->clear();
    ui->status->clear();
    bool success = false;
    try {
        readFile();
        success = true;
    } catch (const std::exception &e) {
        // Every failure comes before a radio or a display field is filled.
        ui->status->setText(e.what());
    }
    // Two good files in a row emit no statusChanged, only filenameChanged, which comes last so
    // that its receivers already see the new status.
    if (success != status) {
        status = success;
        emit statusChanged(status);
    }
    emit filenameChanged(ui->file->text());
}

void TouchstoneImport::readFile()
{
    touchstone = Touchstone::fromFile(ui->file->text().toStdString());
    const int filePorts = static_cast<int>(touchstone.ports());
    // With two ports wanted, a one-port file is refused; a count of 0 accepts any file.
    if (ports > 0 && filePorts < ports) {
        throw std::runtime_error("Not enough ports in file");
    }
    enableButtons(ui->port1Group, true, filePorts);
    if (ports != 1) {
        enableButtons(ui->port2Group, true, filePorts);
    }
    ui->points->setText(QString::number(touchstone.points()));
    ui->lowerFreq->setText(frequencyText(touchstone.minFreq()));
    ui->upperFreq->setText(frequencyText(touchstone.maxFreq()));
    auto checked = ui->port1Group->checkedButton();
    // An earlier choice survives if the new file has that port: id 2 is kept for a four-port file
    // but falls back to the first radio for a two-port one.
    if (!checked || !checked->isEnabled()) {
        ui->port1_1->setChecked(true);
    }
    if (ports != 1) {
        preventCollisionWithGroup(ui->port2Group, ui->port1Group->checkedId());
    }
}

// Keeps the port chosen in the other group out of this one.
void TouchstoneImport::preventCollisionWithGroup(QButtonGroup *group, int id)
{
    // Enabling all the file's ports first frees the radio that an earlier choice had blocked.
    enableButtons(group, true, static_cast<int>(touchstone.ports()));
    if (auto radio = group->button(id)) {
        radio->setEnabled(false);
    }
    const int checked = group->checkedId();
    if (checked != -1 && checked != id) {
        return;
    }
    // With a two-port file and id 0 taken, a group with nothing checked moves to id 1. If no other
    // radio is enabled, the selection stays as it is.
    for (int other = 0; other < radiosPerGroup; ++other) {
        auto radio = group->button(other);
        if (other != id && radio->isEnabled()) {
            radio->setChecked(true);
            return;
        }
    }
}

// Enables or disables the radios with ids below count; the others keep their state.
void TouchstoneImport::enableButtons(QButtonGroup *group, bool enable, int count)
{
    // The cap keeps a file with six ports from asking for radios beyond id 3.
    const int last = std::min(count, radiosPerGroup);
    for (int id = 0; id < last; ++id) {
        group->button(id)->setEnabled(enable);
    }
}
