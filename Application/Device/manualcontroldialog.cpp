/*
 * Turns the dialog's controls into one complete control record for the instrument and writes
 * incoming status records into read-only fields. A change first passes through the coupling, which
 * keeps each LO frequency and its IF consistent, and then through UpdateDevice, which builds the
 * record with ControlRecord and sends it. Status takes the opposite path through NewStatus and
 * triggers no sending. The constructor's order matters: start values and coupling come first, the
 * connections that send come last.
 */
#include "manualcontroldialog.h"

#include "CustomWidgets/screenfit.h"
#include "Device/device.h"
#include "ui_manualcontroldialog.h"

#include <QtDebug>

#include <cmath>
#include <complex>
#include <limits>

namespace {

// Field values that do not fit their wire field are clamped to it; a negative frequency is 0.
template <typename T> T wireFrequency(double hertz)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // up as 0.
    if (!(hertz > 0.0)) {
        return 0;
    }
    constexpr T largest = std::numeric_limits<T>::max();
    // The largest value is not exactly representable as a double; compare against 2^bits.
    if (hertz >= std::ldexp(1.0, std::numeric_limits<T>::digits)) {
        return largest;
    }
    // The value now lies between 0 and 2^bits, which makes the conversion well defined; outside
    // the range it would be undefined behaviour. The fraction is dropped: 1000000.9 becomes
    // 1000000. For a 32-bit field, 5 GHz was caught above and became 4294967295.
    return static_cast<T>(hertz);
}

// The widget stays enabled, looks like an ordinary field, and only NewStatus changes it.
void MakeReadOnly(QWidget *widget)
{
    // Keeps clicks away from the widget, while the focus policy keeps the keyboard away; a
    // disabled widget would be greyed out.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
}

QString degrees(double radians, char format, int precision)
{
    return QString::number(radians * 180.0 / M_PI, format, precision);
}

// Gives the port's level and phase relative to the reference. A port reading of 0+1i against a
// reference of 10+0i has the ratio 0.1i and shows as "-20.0db@90°". A ratio of zero shows -inf as
// its level.
QString referenced(std::complex<double> port, std::complex<double> reference)
{
    const std::complex<double> ratio = port / reference;
    return QString::number(20.0 * std::log10(std::abs(ratio)), 'f', 1) + "db@" +
           degrees(std::arg(ratio), 'f', 0) + "°";
}

}

ManualControlDialog::ManualControlDialog(Device &dev, QWidget *parent)
    : QDialog(parent), ui(new Ui_ManualControlDialog), dev(&dev)
{
    ui->setupUi(this);
    // All blocks at once are taller than a small screen.
    ScreenFit::ScrollContents(this, layout());
    SetupFrequencyFields();
    // Has to precede the start values of IF1 and IF2 below, because the LO frequencies are derived
    // from them through these connections.
    ConnectCoupling();
    // Through the coupling: LO1 becomes 1.06 GHz, LO2 60.25 MHz.
    ui->IF1->setValue(60000000);
    ui->IF2->setValue(250000);
    ConnectFrequencyTypes();
    for (QWidget *readout : std::initializer_list<QWidget *>{
             ui->port1min, ui->port1max, ui->port1mag, ui->port1phase, ui->port1referenced,
             ui->port2min, ui->port2max, ui->port2mag, ui->port2phase, ui->port2referenced,
             ui->refmin, ui->refmax, ui->refmag, ui->refphase, ui->SourceLocked, ui->LO1locked}) {
        MakeReadOnly(readout);
    }
    ConnectStatus();
    // Connected only now, so that the start values above send no half-set records; the call that
    // follows sends the first complete one.
    ConnectControls();
    UpdateDevice();
}

ManualControlDialog::~ManualControlDialog()
{
    delete ui;
}

void ManualControlDialog::SetupFrequencyFields()
{
    const struct
    {
        SIUnitEdit *edit;
        const char *prefixes;
    } fields[] = {{ui->SourceHighFrequency, " kMG"}, {ui->SourceLowFrequency, " kM"},
                  {ui->LO1Frequency, " kMG"},        {ui->IF1, " kM"},
                  {ui->LO2Frequency, " kM"},         {ui->IF2, " kM"}};
    for (const auto &field : fields) {
        field.edit->setUnit("Hz");
        field.edit->setPrefixes(field.prefixes);
        field.edit->setPrecision(6);
    }
    ui->SourceLowFrequency->setValueQuiet(1000000);
    ui->SourceHighFrequency->setValueQuiet(1000000000);
}

void ManualControlDialog::ConnectCoupling()
{
    // UpdateLO2 comes second because it reads IF1, which UpdateLO1 may just have rewritten.
    const auto bothLOs = [this] {
        UpdateLO1();
        UpdateLO2();
    };
    for (SIUnitEdit *edit :
         {ui->IF1, ui->LO1Frequency, ui->SourceLowFrequency, ui->SourceHighFrequency}) {
        connect(edit, &SIUnitEdit::valueChanged, this, bothLOs);
    }
    connect(ui->SourceSwitchGroup, qOverload<QAbstractButton *, bool>(&QButtonGroup::buttonToggled),
            this, bothLOs);
    // These two fields affect only the second pair, so LO1 and IF1 need no update.
    for (SIUnitEdit *edit : {ui->IF2, ui->LO2Frequency}) {
        connect(edit, &SIUnitEdit::valueChanged, this, &ManualControlDialog::UpdateLO2);
    }
}

void ManualControlDialog::ConnectFrequencyTypes()
{
    // The entry chosen decides which field of the pair the user edits: index 0 the IF, index 1 the
    // LO frequency. The other is computed and therefore disabled. Nothing is recalculated or sent
    // on a switch, since the coupling already keeps both values in agreement.
    connect(ui->LO1FreqType, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        ui->LO1Frequency->setEnabled(index == 1);
        ui->IF1->setEnabled(index == 0);
    });
    connect(ui->LO2FreqType, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        ui->LO2Frequency->setEnabled(index == 1);
        ui->IF2->setEnabled(index == 0);
    });
}

void ManualControlDialog::ConnectStatus()
{
    qRegisterMetaType<Protocol::ManualStatus>("Status");
    // Queued whatever thread the device reports on: the readouts belong to the GUI thread.
    connect(dev, &Device::ManualStatusReceived, this, &ManualControlDialog::NewStatus,
            Qt::QueuedConnection);
    connect(dev, &QObject::destroyed, this, &ManualControlDialog::DeviceGone);
}

void ManualControlDialog::ConnectControls()
{
    for (QCheckBox *box :
         {ui->SourceCE, ui->SourceRFEN, ui->LO1CE, ui->LO1RFEN, ui->SourceLowEnable,
          ui->AmplifierEnable, ui->LO2EN, ui->Port1Enable, ui->Port2Enable, ui->RefEnable}) {
        connect(box, &QCheckBox::toggled, this, &ManualControlDialog::UpdateDevice);
    }
    // The activated signal comes from the user's choice only, so setting an index in code would
    // not send a record.
    for (QComboBox *box :
         {ui->SourceHighPower, ui->SourceLowpass, ui->SourceLowPower, ui->cbWindow}) {
        connect(box, qOverload<int>(&QComboBox::activated), this,
                &ManualControlDialog::UpdateDevice);
    }
    // Qt calls slots in the order of their connection. As ConnectCoupling ran earlier, the derived
    // fields are up to date when the record is built; connected the other way round, it would
    // carry the previous LO frequency. IF1 and IF2 are not in the record themselves but can move
    // the LO frequencies that are.
    for (SIUnitEdit *edit : {ui->SourceHighFrequency, ui->SourceLowFrequency, ui->LO1Frequency,
                             ui->IF1, ui->LO2Frequency, ui->IF2}) {
        connect(edit, &SIUnitEdit::valueChanged, this, &ManualControlDialog::UpdateDevice);
    }
    // Sent when the user commits a value (Return, leaving the field, the arrows), not per key.
    ui->Attenuator->setKeyboardTracking(false);
    ui->Samples->setKeyboardTracking(false);
    connect(ui->Attenuator, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ManualControlDialog::UpdateDevice);
    connect(ui->Samples, qOverload<int>(&QSpinBox::valueChanged), this,
            &ManualControlDialog::UpdateDevice);
    // The signal is emitted for each button that changes, so a switch within an exclusive group
    // sends the record twice, for the button going off and the one going on.
    for (QButtonGroup *group : {ui->PortSwitchGroup, ui->SourceSwitchGroup}) {
        connect(group, qOverload<QAbstractButton *, bool>(&QButtonGroup::buttonToggled), this,
                &ManualControlDialog::UpdateDevice);
    }
}

// Without its instrument the dialog can change nothing: only the last readings stay.
void ManualControlDialog::DeviceGone()
{
    ui->groupBox_10->setEnabled(false);
    ui->groupBox_11->setEnabled(false);
}

// Keeps LO1 = IF1 + source, where the source is the one the band switch selects. With IF1 at 60
// MHz and the low source at 1 MHz, LO1 becomes 61 MHz. In the other mode, LO1 at 1.1 GHz and the
// high source at 1 GHz give an IF1 of 100 MHz.
void ManualControlDialog::UpdateLO1()
{
    const double source = ui->SwitchLowband->isChecked() ? ui->SourceLowFrequency->value()
                                                         : ui->SourceHighFrequency->value();
    if (ui->LO1FreqType->currentIndex() == 0) {
        ui->LO1Frequency->setValueQuiet(ui->IF1->value() + source);
    } else {
        ui->IF1->setValueQuiet(ui->LO1Frequency->value() - source);
    }
}

// Keeps LO2 = IF2 + IF1, solved for whichever field is not being edited: LO2 at 60.25 MHz and IF1
// at 60 MHz give an IF2 of 250 kHz.
void ManualControlDialog::UpdateLO2()
{
    if (ui->LO2FreqType->currentIndex() == 0) {
        ui->LO2Frequency->setValueQuiet(ui->IF2->value() + ui->IF1->value());
    } else {
        ui->IF2->setValueQuiet(ui->LO2Frequency->value() - ui->IF1->value());
    }
}

// Reads every control afresh, so the record does not depend on which one changed. The masks fit
// values to narrow fields: two bits pass the list indexes 0 to 3 unchanged. The attenuator field
// is negated, so -10.25 becomes 41 quarter decibels, and seven bits reach 127, or 31.75 dB.
Protocol::ManualControl ManualControlDialog::ControlRecord() const
{
    Protocol::ManualControl m{};
    m.SourceHighCE = ui->SourceCE->isChecked();
    m.SourceHighRFEN = ui->SourceRFEN->isChecked();
    m.SourceHighPower = ui->SourceHighPower->currentIndex() & 0x03;
    m.SourceHighFrequency = wireFrequency<uint64_t>(ui->SourceHighFrequency->value());
    m.SourceHighLowpass = ui->SourceLowpass->currentIndex() & 0x03;
    m.SourceLowEN = ui->SourceLowEnable->isChecked();
    m.SourceLowPower = ui->SourceLowPower->currentIndex() & 0x03;
    m.SourceLowFrequency = wireFrequency<uint32_t>(ui->SourceLowFrequency->value());
    // Quarter decibels of attenuation.
    m.attenuator = static_cast<int>(std::trunc(-ui->Attenuator->value() / 0.25)) & 0x7F;
    m.SourceHighband = ui->SwitchHighband->isChecked();
    m.AmplifierEN = ui->AmplifierEnable->isChecked();
    m.PortSwitch = ui->Port2Switch->isChecked();
    m.LO1CE = ui->LO1CE->isChecked();
    m.LO1RFEN = ui->LO1RFEN->isChecked();
    m.LO1Frequency = wireFrequency<uint64_t>(ui->LO1Frequency->value());
    m.LO2EN = ui->LO2EN->isChecked();
    m.LO2Frequency = wireFrequency<uint32_t>(ui->LO2Frequency->value());
    m.Port1EN = ui->Port1Enable->isChecked();
    m.Port2EN = ui->Port2Enable->isChecked();
    m.RefEN = ui->RefEnable->isChecked();
    m.Samples = static_cast<uint32_t>(ui->Samples->value());
    m.WindowType = ui->cbWindow->currentIndex() & 0x03;
    return m;
}

void ManualControlDialog::UpdateDevice()
{
    // The controls' signals stay connected after the device is destroyed, so a late change can
    // still arrive here.
    if (!dev) {
        return;
    }
    qDebug() << "Updating manual control state";
    dev->SetManual(ControlRecord());
}

void ManualControlDialog::NewStatus(Protocol::ManualStatus status)
{
    const std::complex<double> port1(status.port1real, status.port1imag);
    const std::complex<double> port2(status.port2real, status.port2imag);
    const std::complex<double> ref(status.refreal, status.refimag);
    // Shows a complex reading as magnitude and angle in degrees: 3+4i gives 5 and 53.1301.
    const auto show = [](QLineEdit *mag, QLineEdit *phase, std::complex<double> c) {
        mag->setText(QString::number(std::abs(c), 'g', 6));
        phase->setText(degrees(std::arg(c), 'g', 6));
    };
    ui->port1min->setText(QString::number(status.port1min));
    ui->port1max->setText(QString::number(status.port1max));
    show(ui->port1mag, ui->port1phase, port1);
    // Both ports are compared with the reference from the same status record, so the ratios never
    // mix two measurements.
    ui->port1referenced->setText(referenced(port1, ref));
    ui->port2min->setText(QString::number(status.port2min));
    ui->port2max->setText(QString::number(status.port2max));
    show(ui->port2mag, ui->port2phase, port2);
    ui->port2referenced->setText(referenced(port2, ref));
    ui->refmin->setText(QString::number(status.refmin));
    ui->refmax->setText(QString::number(status.refmax));
    show(ui->refmag, ui->refphase, ref);
    // These boxes are not among those ConnectControls connects, so updating them sends nothing
    // back to the instrument.
    ui->SourceLocked->setChecked(status.source_locked);
    ui->LO1locked->setChecked(status.LO_locked);
}
