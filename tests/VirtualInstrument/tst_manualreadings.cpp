// What the virtual instrument's receivers read under manual control, without the USB link.
#include "VirtualInstrument/manualreadings.h"
#include "testmain.h"

#include <cmath>
#include <functional>

namespace VI = VirtualInstrument;
using Change = std::function<void(Protocol::ManualControl &)>;
// Lets each row of a test table carry a function that alters the settings.
Q_DECLARE_METATYPE(Change)

namespace {

// 1 GHz from the high-band source at -4 dBm, no lowpass, no attenuation, amplifier on: +6 dBm.
Protocol::ManualControl sourceOn()
{
    // Fields not set below are zero. That selects the -4 dBm power step, no attenuation, port 1 as
    // the driving port and no window that the later tests ask for.
    Protocol::ManualControl c{};
    c.SourceHighCE = 1;
    c.SourceHighRFEN = 1;
    c.SourceHighband = 1;
    c.SourceHighFrequency = 1000000000;
    c.SourceHighLowpass = 3;
    c.SourceLowFrequency = 1000000;
    c.AmplifierEN = 1;
    c.LO1CE = 1;
    c.LO1RFEN = 1;
    // The oscillators fit the 1 GHz source: 1060 MHz - 1000 MHz gives a first intermediate
    // frequency of 60 MHz, and 60.25 MHz - 60 MHz a second one of 250 kHz.
    c.LO1Frequency = 1060000000;
    c.LO2EN = 1;
    c.LO2Frequency = 60250000;
    c.Port1EN = 1;
    c.Port2EN = 1;
    c.RefEN = 1;
    c.Samples = 130944;
    return c;
}

// An amplitude of 1 is 0 dBm. Zero would give minus infinity, so the silent cases are compared as
// amplitudes instead.
double dBm(double amplitude)
{
    return 20.0 * std::log10(amplitude);
}

std::complex<double> reading(float real, float imag)
{
    return {real, imag};
}

}

class TestManualReadings : public QObject
{
    Q_OBJECT
private slots:
    void stimulusFollowsTheSourcePath_data();
    void stimulusFollowsTheSourcePath();
    void portsOverReferenceAreTheRawParameters_data();
    void portsOverReferenceAreTheRawParameters();
    void receiversNeedTheirEnablesAndBothOscillators();
    void sumGrowsWithSamplesAndWindowGain();
};

// Each row changes the settings of sourceOn() and gives the level that must result. The amplifier
// adds 10 dB, so the unchanged -4 dBm become +6 dBm and the +5 dBm step becomes +15 dBm.
void TestManualReadings::stimulusFollowsTheSourcePath_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<double>("level"); // dBm; NaN: no stimulus
    using M = Protocol::ManualControl;
    const double off = qQNaN();
    QTest::newRow("-4 dBm, amplifier") << Change([](M &) {}) << 6.0;
    QTest::newRow("+5 dBm") << Change([](M &m) { m.SourceHighPower = 3; }) << 15.0;
    QTest::newRow("-1 dBm") << Change([](M &m) { m.SourceHighPower = 1; }) << 9.0;
    // The attenuator counts quarter decibels: 24 steps are 6 dB, which takes +6 dBm to 0, and 127
    // steps are 31.75 dB, which leaves -25.75 dBm.
    QTest::newRow("6 dB attenuation") << Change([](M &m) { m.attenuator = 24; }) << 0.0;
    QTest::newRow("31.75 dB attenuation") << Change([](M &m) { m.attenuator = 127; }) << -25.75;
    // Switched off, the amplifier loses 30 dB instead of adding 10: -4 - 30 = -34 dBm.
    QTest::newRow("amplifier off") << Change([](M &m) { m.AmplifierEN = 0; }) << -34.0;
    QTest::newRow("below the lowpass") << Change([](M &m) { m.SourceHighLowpass = 1; }) << 6.0;
    // A lowpass that ends below 1 GHz weakens the signal by 40 dB but does not remove it: 6 - 40 =
    // -34 dBm.
    QTest::newRow("above the lowpass") << Change([](M &m) { m.SourceHighLowpass = 0; }) << -34.0;
    QTest::newRow("RF output off") << Change([](M &m) { m.SourceHighRFEN = 0; }) << off;
    QTest::newRow("chip off") << Change([](M &m) { m.SourceHighCE = 0; }) << off;
    // At 10 MHz the high-band source cannot lock, and without lock there is no stimulus.
    QTest::newRow("below the lock range")
        << Change([](M &m) { m.SourceHighFrequency = 10000000; }) << off;
    QTest::newRow("low band, 8 mA") << Change([](M &m) {
        m.SourceHighband = 0;
        m.SourceLowEN = 1;
        m.SourceLowPower = 3;
    }) << 12.0;
    // The amplitude follows the drive current, so half of 8 mA costs 20 log10(2), about 6.02 dB,
    // and leaves 5.98 dBm.
    QTest::newRow("low band, 4 mA") << Change([](M &m) {
        m.SourceHighband = 0;
        m.SourceLowEN = 1;
        m.SourceLowPower = 1;
    }) << 12.0 - 20.0 * std::log10(2.0);
    // sourceOn() leaves the low-band source disabled, so changing the band alone gives silence.
    QTest::newRow("low band off") << Change([](M &m) { m.SourceHighband = 0; }) << off;
    QTest::newRow("low band above its range") << Change([](M &m) {
        m.SourceHighband = 0;
        m.SourceLowEN = 1;
        m.SourceLowFrequency = 300000000;
    }) << off;
}

void TestManualReadings::stimulusFollowsTheSourcePath()
{
    QFETCH(Change, change);
    QFETCH(double, level);
    Protocol::ManualControl control = sourceOn();
    change(control);
    const double amplitude = VI::ManualReadings::stimulusAmplitude(control);
    if (qIsNaN(level)) {
        QCOMPARE(amplitude, 0.0);
        // Without a stimulus the source may still count as locked, but only if its high-band
        // output is disabled or the low band is selected.
        QVERIFY(!VI::ManualReadings::sourceLocked(control) || !control.SourceHighRFEN ||
                !control.SourceHighband);
    } else {
        QVERIFY2(std::abs(dBm(amplitude) - level) < 1e-9,
                 qPrintable(QString::number(dBm(amplitude))));
        QVERIFY(VI::ManualReadings::sourceLocked(control));
    }
}

void TestManualReadings::portsOverReferenceAreTheRawParameters_data()
{
    QTest::addColumn<bool>("port2Drives");
    QTest::newRow("port 1 drives") << false;
    QTest::newRow("port 2 drives") << true;
}

// Dividing by the reference removes the level and phase of the stimulus, which leaves the raw
// S-parameters. With port 1 driving, the two ports give S11 and S21; with port 2 driving, S12 and
// S22.
void TestManualReadings::portsOverReferenceAreTheRawParameters()
{
    QFETCH(bool, port2Drives);
    Protocol::ManualControl control = sourceOn();
    control.PortSwitch = port2Drives;
    const VI::MeasurementModel model;
    const VI::Connection dut = VI::Connection::deviceUnderTest();
    // Must be the frequency that sourceOn() sets, or the expected values belong to another point.
    const VI::SParameters raw = model.raw(dut, 1e9);
    VI::ManualReadings readings;
    Protocol::ManualStatus s = readings.read(control, model, dut);
    const auto ref = reading(s.refreal, s.refimag);
    const auto port1 = reading(s.port1real, s.port1imag) / ref;
    const auto port2 = reading(s.port2real, s.port2imag) / ref;
    const auto expected1 = port2Drives ? raw.s12 : raw.s11;
    const auto expected2 = port2Drives ? raw.s22 : raw.s21;
    QVERIFY(std::abs(port1 - expected1) < 1e-4);
    QVERIFY(std::abs(port2 - expected2) < 1e-4);
    QVERIFY(s.source_locked);
    QVERIFY(s.LO_locked);
    // At +6 dBm the ADC clips; 10 dB down it reads the level.
    QCOMPARE(s.refmax, std::int16_t(32767));
    QCOMPARE(s.refmin, std::int16_t(-32767));
    control.attenuator = 40;
    s = readings.read(control, model, dut);
    // 0 dBm peaks at 20000 counts. At -4 dBm that is about 12619, while +6 dBm would need about
    // 39905, more than the 32767 that 16 bits can hold.
    QVERIFY(std::abs(s.refmax - 20000 * std::pow(10.0, -4.0 / 20)) < 5);
}

void TestManualReadings::receiversNeedTheirEnablesAndBothOscillators()
{
    const VI::MeasurementModel model;
    const VI::Connection dut;
    VI::ManualReadings readings;
    Protocol::ManualControl control = sourceOn();
    const double full = std::abs(reading(readings.read(control, model, dut).refreal, 0));

    // A disabled receiver reads exactly zero, its peak included, while the other port keeps
    // reading.
    control.Port2EN = 0;
    Protocol::ManualStatus s = readings.read(control, model, dut);
    QCOMPARE(s.port2real, 0.0f);
    QCOMPARE(s.port2imag, 0.0f);
    QCOMPARE(s.port2max, std::int16_t(0));
    QVERIFY(s.port1max > 0);

    const std::function<void(Protocol::ManualControl &)> deafen[] = {
        [](Protocol::ManualControl &m) { m.LO1RFEN = 0; },
        [](Protocol::ManualControl &m) { m.LO2EN = 0; }};
    // Each case starts from fresh settings, so one disabled oscillator at a time is tested. The
    // receivers stay enabled and still read noise, hence a small limit instead of zero.
    for (const auto &off : deafen) {
        Protocol::ManualControl deaf = sourceOn();
        off(deaf);
        s = readings.read(deaf, model, dut);
        QVERIFY(std::abs(reading(s.refreal, s.refimag)) < full * 1e-4);
        QVERIFY(s.refmax < 10); // a few counts of noise
    }
    // Restores Port2EN and the rest before the first oscillator's chip is switched off, which also
    // loses the lock.
    control = sourceOn();
    control.LO1CE = 0;
    s = readings.read(control, model, dut);
    QVERIFY(!s.LO_locked);
    QVERIFY(std::abs(reading(s.refreal, s.refimag)) < full * 1e-4);
}

void TestManualReadings::sumGrowsWithSamplesAndWindowGain()
{
    const VI::MeasurementModel model;
    const VI::Connection dut;
    VI::ManualReadings readings;
    Protocol::ManualControl control = sourceOn();
    // Captures by reference, so each call reads with the current settings in control.
    const auto reference = [&] {
        const Protocol::ManualStatus s = readings.read(control, model, dut);
        return std::abs(reading(s.refreal, s.refimag));
    };
    const double full = reference();
    // The reading is a sum, not an average: a quarter of the samples, 32736, gives a quarter of
    // the value.
    control.Samples = 130944 / 4;
    QVERIFY(std::abs(reference() / full - 0.25) < 1e-4);
    // Back to the full count, so that the next ratio shows the window alone. A Hann window
    // averages 0.5, which halves the sum.
    control.Samples = 130944;
    control.WindowType = 2; // Hann
    QVERIFY(std::abs(reference() / full - 0.5) < 1e-4);
}

VNA_TEST_MAIN(TestManualReadings)

#include "tst_manualreadings.moc"
