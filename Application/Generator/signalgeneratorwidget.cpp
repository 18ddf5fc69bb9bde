/*
 * Keeps the controls of the signal generator page consistent and turns them into generator
 * settings. Each user edit ends in one slot, which corrects the widgets first and then emits
 * SettingsChanged, so that a listener calling getDeviceStatus reads the corrected values. Nothing
 * is cached: the widgets themselves hold the state.
 */
#include "signalgeneratorwidget.h"

#include "Device/device.h"
#include "VNA/sweeprules.h"
#include "ui_signalgeneratorwidget.h"

SignalgeneratorWidget::SignalgeneratorWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::SignalgeneratorWidget)
{
    ui->setupUi(this);
    ui->frequency->setUnit("Hz");
    ui->frequency->setPrefixes(" kMG");
    // No frequency has been entered yet: nothing to show.
    ui->frequency->setPlaceholderText(QString());

    connect(ui->frequency, &SIUnitEdit::valueChanged, this, &SignalgeneratorWidget::setFrequency);
    connect(ui->levelSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SignalgeneratorWidget::setLevel);
    // The slider counts hundredths of a dB.
    connect(ui->levelSlider, &QSlider::valueChanged, this,
            [this](int value) { setLevel(value / 100.0); });
    connect(ui->EnablePort1, &QCheckBox::clicked, this, [this] { portClicked(true); });
    connect(ui->EnablePort2, &QCheckBox::clicked, this, [this] { portClicked(false); });
}

SignalgeneratorWidget::~SignalgeneratorWidget()
{
    delete ui;
}

Protocol::GeneratorSettings SignalgeneratorWidget::getDeviceStatus() const
{
    // Value-initialized, so activePort stays 0 when neither box is checked.
    Protocol::GeneratorSettings settings{};
    settings.frequency = SweepRules::toHertz(ui->frequency->value());
    settings.cdbm_level = SweepRules::toCentiDbm(ui->levelSpin->value());
    if (ui->EnablePort1->isChecked()) {
        settings.activePort = 1;
    } else if (ui->EnablePort2->isChecked()) {
        settings.activePort = 2;
    }
    return settings;
}

void SignalgeneratorWidget::setLevel(double level)
{
    {
        // Both widgets feed this slot, so without the blockers setting one would call it again and
        // announce a single edit more than once.
        const QSignalBlocker spinBlocker(ui->levelSpin);
        const QSignalBlocker sliderBlocker(ui->levelSlider);
        ui->levelSpin->setValue(level);
        ui->levelSlider->setValue(static_cast<int>(100 * level));
    }
    emit SettingsChanged();
}

void SignalgeneratorWidget::setFrequency(double frequency)
{
    const auto limits = Device::Limits();
    // Written as a negation so that NaN, which fails the comparison, also becomes minFreq.
    if (!(frequency >= limits.minFreq)) {
        frequency = limits.minFreq;
    } else if (frequency > limits.maxFreq) {
        frequency = limits.maxFreq;
    }
    ui->frequency->setValueQuiet(frequency);
    emit SettingsChanged();
}

// The port clicked last is the one enabled; the other is unchecked without a click of its own.
void SignalgeneratorWidget::portClicked(bool port1)
{
    // Clicking the box of an enabled port again unchecks it and leaves neither port on.
    if (ui->EnablePort1->isChecked() && ui->EnablePort2->isChecked()) {
        (port1 ? ui->EnablePort2 : ui->EnablePort1)->setChecked(false);
    }
    emit SettingsChanged();
}
