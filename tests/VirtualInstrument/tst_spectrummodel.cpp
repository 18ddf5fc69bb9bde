/*
 * Checks the spectrum model of the virtual instrument: the level of its noise, the shape of its
 * tones, what each detector makes of a point, what a port sees and how the environment chooses the
 * tones. Most tests build a model directly, give it sweep settings and a list of tones, and judge
 * the readings, which are powers in mW, after turning them into dBm. One test takes the whole path
 * through an attached instrument and a Device. Attached instruments and the environment variable
 * belong to the process, not to a test, so they are cleared after each test function.
 */
#include "VirtualInstrument/acquisition.h"
#include "VirtualInstrument/environment.h"
#include "VirtualInstrument/spectrummodel.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "devicereceiver.h"
#include "testmain.h"

#include <cmath>
#include <numeric>

namespace VI = VirtualInstrument;

namespace {

// Whole hertz in 64 bits, so band edges are exact and a reported frequency can be compared with ==
// GHz.
constexpr std::uint64_t MHz = 1000000;
constexpr std::uint64_t GHz = 1000000000;

// The numbers are passed on unchanged, as WindowType in the settings and as plain int to
// noisePower and WindowShape, so they must stay those the model uses.
enum Window
{
    None = 0,
    Kaiser = 1,
    Hann = 2,
    FlatTop = 3
};

// Besides filling the Detector setting, these values index the floor array in
// peakDetectorsSpreadTheNoise. Its five slots suffice because the highest value is 4.
enum Detector
{
    PositivePeak = 0,
    NegativePeak = 1,
    Sample = 2,
    Normal = 3,
    Average = 4
};

// With the default 1001 points, a sweep from 950 to 1050 MHz has 1000 steps of 100 kHz. Point 100
// is then 960 MHz and point 500 is 1 GHz; tests that read a single point rely on these indices.
Protocol::SpectrumAnalyzerSettings sweep(std::uint64_t start, std::uint64_t stop, std::uint32_t rbw,
                                         int window, int detector, std::uint16_t points = 1001)
{
    Protocol::SpectrumAnalyzerSettings s{};
    s.f_start = start;
    s.f_stop = stop;
    s.RBW = rbw;
    s.pointNum = points;
    s.WindowType = std::uint8_t(window);
    s.Detector = std::uint8_t(detector);
    return s;
}

// 0.001 mW gives -30 dBm. Zero gives minus infinity, so a reading without any power would not be
// finite.
double dBm(double milliwatts)
{
    return 10 * std::log10(milliwatts);
}

// The reading of every point of one sweep, in mW.
std::vector<double> readSweep(VI::SpectrumModel &model, const Protocol::SpectrumAnalyzerSettings &s,
                              const std::vector<VI::Tone> &tones)
{
    std::vector<double> readings;
    for (std::uint16_t i = 0; i < s.pointNum; i++) {
        // read takes the index as well as the frequency, so the two must belong together. The
        // index matters by itself: the normal detector treats even and odd points differently.
        const auto f = VI::Acquisition::pointFrequency(s.f_start, s.f_stop, s.pointNum, i);
        readings.push_back(model.read(s, i, double(f), tones));
    }
    return readings;
}

// Averages powers, not decibels; the mean of dB values of noise would lie below its mean power.
// The list must not be empty, or the division is 0/0.
double mean(const std::vector<double> &values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

}

class TestSpectrumModel : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void noiseIsThermalNoiseInTheResolutionBandwidth_data();
    void noiseIsThermalNoiseInTheResolutionBandwidth();
    void noiseFloorFallsWithTheResolutionBandwidth_data();
    void noiseFloorFallsWithTheResolutionBandwidth();
    void peakDetectorsSpreadTheNoise();
    void everyWindowShowsAToneAsWideAsTheResolutionBandwidth_data();
    void everyWindowShowsAToneAsWideAsTheResolutionBandwidth();
    void windowsDifferInScallopingAndSideLobes_data();
    void windowsDifferInScallopingAndSideLobes();
    void detectorsReduceAWidePointToOneValue_data();
    void detectorsReduceAWidePointToOneValue();
    void normalDetectorAlternatesOnNoise();
    void signalIdentificationRemovesTheImage();
    void aPortThatSeesNoSignalShowsNoise();
    void port2SeesTheToneThroughWhatIsConnected_data();
    void port2SeesTheToneThroughWhatIsConnected();
    void environmentChoosesTheTones_data();
    void environmentChoosesTheTones();
    void environmentRejectsMalformedTones_data();
    void environmentRejectsMalformedTones();
};

// Qt Test runs this after each test function and each data row, even when a check failed and
// returned early, so no tone setting or instrument reaches the next one.
void TestSpectrumModel::cleanup()
{
    qunsetenv("VNA_VIRTUAL_TONE");
    VI::detachAll();
}

void TestSpectrumModel::noiseIsThermalNoiseInTheResolutionBandwidth_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<double>("noiseBandwidth"); // in resolution bandwidths

    // Each value is the equivalent noise bandwidth of the window in bins divided by its half-power
    // width in bins. No window has 1 and 0.886 bins, hence a factor of 1.13, or 0.53 dB more noise
    // than in an ideal filter of the same width.
    QTest::newRow("none") << int(None) << 1.0 / 0.886;
    QTest::newRow("Kaiser") << int(Kaiser) << 1.05;
    QTest::newRow("Hann") << int(Hann) << 1.5 / 1.44;
    QTest::newRow("flat top") << int(FlatTop) << 3.77 / 3.72;
}

void TestSpectrumModel::noiseIsThermalNoiseInTheResolutionBandwidth()
{
    QFETCH(int, window);
    QFETCH(double, noiseBandwidth);

    VI::SpectrumModel model({}, 1);
    // Thermal noise is -174 dBm in 1 Hz at room temperature. 10 kHz adds 40 dB, which gives -134
    // dBm, and the noise figure and the window's factor come on top.
    const double expected = -174 + model.parameters().noiseFigure + 10 * std::log10(10000.0) +
                            10 * std::log10(noiseBandwidth);
    QVERIFY2(std::abs(dBm(model.noisePower(10000, window)) - expected) < 0.1,
             qPrintable(QString::number(dBm(model.noisePower(10000, window)))));
}

void TestSpectrumModel::noiseFloorFallsWithTheResolutionBandwidth_data()
{
    QTest::addColumn<int>("detector");
    QTest::addColumn<double>("fallPerDecade"); // dB, at least
    QTest::addColumn<double>("fallAtMost");

    // The mean power falls with the bandwidth; the peak of ever more bins in a point less so.
    QTest::newRow("average") << int(Average) << 9.7 << 10.3;
    // Ideal is 10 dB per decade for this row as for the average, but the limits are wider: 1 dB
    // either way instead of 0.3 dB.
    QTest::newRow("sample") << int(Sample) << 9.0 << 11.0;
    QTest::newRow("+peak") << int(PositivePeak) << 6.0 << 10.0;
}

void TestSpectrumModel::noiseFloorFallsWithTheResolutionBandwidth()
{
    QFETCH(int, detector);
    QFETCH(double, fallPerDecade);
    QFETCH(double, fallAtMost);

    VI::SpectrumModel model({}, 7);
    // Zero stands for no earlier bandwidth, as a noise floor is nowhere near 0 dBm. Three
    // bandwidths therefore give two comparisons, 10 kHz with 1 kHz and 1 kHz with 100 Hz.
    double previous = 0;
    for (std::uint32_t rbw : {10000u, 1000u, 100u}) {
        const auto readings =
            readSweep(model, sweep(950 * MHz, 1050 * MHz, rbw, Kaiser, detector), {});
        const double floor = dBm(mean(readings));
        if (previous != 0) {
            QVERIFY2(previous - floor >= fallPerDecade && previous - floor <= fallAtMost,
                     qPrintable(QString("%1 dB from %2 Hz").arg(previous - floor).arg(rbw)));
        }
        previous = floor;
    }
}

void TestSpectrumModel::peakDetectorsSpreadTheNoise()
{
    VI::SpectrumModel model({}, 3);
    double floor[5];
    // Normal is left out, so its slot in the array stays unset and must not be read below.
    for (int detector : {PositivePeak, NegativePeak, Sample, Average}) {
        const auto s = sweep(950 * MHz, 1050 * MHz, 10000, Kaiser, detector);
        floor[detector] = dBm(mean(readSweep(model, s, {})));
    }
    // The average detector has to agree with the computed noise power. The other detectors are
    // then placed relative to it: the highest bin above, the lowest far below and a sample between
    // the two.
    const double noise = dBm(model.noisePower(10000, Kaiser));
    QVERIFY(std::abs(floor[Average] - noise) < 0.3);
    QVERIFY(floor[PositivePeak] > floor[Average] + 3);
    QVERIFY(floor[NegativePeak] < floor[Average] - 10);
    QVERIFY(floor[Sample] > floor[NegativePeak] && floor[Sample] < floor[PositivePeak]);
}

void TestSpectrumModel::everyWindowShowsAToneAsWideAsTheResolutionBandwidth_data()
{
    QTest::addColumn<int>("window");
    QTest::newRow("none") << int(None);
    QTest::newRow("Kaiser") << int(Kaiser);
    QTest::newRow("Hann") << int(Hann);
    QTest::newRow("flat top") << int(FlatTop);
}

void TestSpectrumModel::everyWindowShowsAToneAsWideAsTheResolutionBandwidth()
{
    QFETCH(int, window);

    VI::SpectrumModel model({}, 1);
    // 100 kHz around the tone in 10 Hz steps, much finer than the 10 kHz resolution bandwidth.
    const auto s = sweep(GHz - 50000, GHz + 50000, 10000, window, Sample, 10001);
    const auto readings = readSweep(model, s, {{1e9, -30}});
    // The middle point, 5000, lies exactly on the tone, so the highest reading is the full -30 dBm
    // without any loss from the filter shape.
    const double top = *std::max_element(readings.begin(), readings.end());
    QVERIFY(std::abs(dBm(top) + 30) < 0.01);
    const auto above =
        std::count_if(readings.begin(), readings.end(), [top](double r) { return r >= top / 2; });
    // Counts the points at or above half the top power, which is the -3 dB width, at 10 Hz each.
    // About 1000 points make 10 kHz; the check allows 500 Hz, or some 50 points, either way.
    const double width = double(above) * 10;
    QVERIFY2(std::abs(width - 10000) < 500, qPrintable(QString::number(width)));
}

void TestSpectrumModel::windowsDifferInScallopingAndSideLobes_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<double>("scalloping");   // dB half a bin from the tone
    QTest::addColumn<double>("lobesAtLeast"); // dB, the highest six bins away or further
    QTest::addColumn<double>("lobesAtMost");

    // Half a bin off, the response without a window is (2/pi) squared, or 0.405, which is -3.92
    // dB. The smoother windows lose less there and have lower side lobes.
    QTest::newRow("none") << int(None) << -3.92 << -28.0 << -24.0;
    QTest::newRow("Kaiser") << int(Kaiser) << -1.07 << -85.0 << -70.0;
    QTest::newRow("Hann") << int(Hann) << -1.42 << -62.0 << -55.0;
    QTest::newRow("flat top") << int(FlatTop) << -0.01 << -100.0 << -85.0;
}

void TestSpectrumModel::windowsDifferInScallopingAndSideLobes()
{
    QFETCH(int, window);
    QFETCH(double, scalloping);
    QFETCH(double, lobesAtLeast);
    QFETCH(double, lobesAtMost);

    const VI::WindowShape shape(window);
    // The response is normalized to its centre, so power(0.5) and envelope(6) read directly as dB
    // relative to the tone.
    QCOMPARE(shape.power(0), 1.0);
    QVERIFY2(std::abs(dBm(shape.power(0.5)) - scalloping) < 0.05,
             qPrintable(QString::number(dBm(shape.power(0.5)))));
    const double lobes = dBm(shape.envelope(6));
    QVERIFY2(lobes >= lobesAtLeast && lobes <= lobesAtMost, qPrintable(QString::number(lobes)));
    QVERIFY(shape.envelope(100) < shape.envelope(6));
    // The response holds the energy its noise bandwidth says.
    QVERIFY(std::abs(2 * shape.energy(1e6) - shape.equivalentNoiseBins()) < 0.01);
}

void TestSpectrumModel::detectorsReduceAWidePointToOneValue_data()
{
    QTest::addColumn<int>("detector");
    QTest::addColumn<double>("atLeast");
    QTest::addColumn<double>("atMost");

    // The 1 GHz tone at -30 dBm in the point that holds it, 100 kHz wide at 10 kHz RBW.
    QTest::newRow("+peak") << int(PositivePeak) << -31.2 << -29.9;
    QTest::newRow("normal") << int(Normal) << -31.2 << -29.9;
    QTest::newRow("sample") << int(Sample) << -30.1 << -29.9;
    // Spread over the point: the share of the point that the filter covers.
    QTest::newRow("average") << int(Average) << -40.5 << -39.0;
    // The least of the bins lies where the tone is far away.
    QTest::newRow("-peak") << int(NegativePeak) << -200.0 << -90.0;
}

void TestSpectrumModel::detectorsReduceAWidePointToOneValue()
{
    QFETCH(int, detector);
    QFETCH(double, atLeast);
    QFETCH(double, atMost);

    VI::SpectrumModel model({}, 5);
    const auto s = sweep(950 * MHz, 1050 * MHz, 10000, Kaiser, detector);
    // Index and frequency both name the middle of the sweep. The index is even, where the normal
    // detector shows the higher of its two values, so that row has the limits of the positive
    // peak.
    const double reading = dBm(model.read(s, 500, 1e9, {{1e9, -30}}));
    QVERIFY2(reading >= atLeast && reading <= atMost, qPrintable(QString::number(reading)));
}

void TestSpectrumModel::normalDetectorAlternatesOnNoise()
{
    VI::SpectrumModel model({}, 9);
    const auto readings = readSweep(model, sweep(950 * MHz, 1050 * MHz, 10000, Kaiser, Normal), {});
    std::vector<double> even, odd;
    for (size_t i = 0; i < readings.size(); i++) {
        (i % 2 ? odd : even).push_back(readings[i]);
    }
    // On noise alone the even points carry the high readings and the odd points the low ones, so
    // their means must lie more than 10 dB apart.
    QVERIFY(dBm(mean(even)) > dBm(mean(odd)) + 10);
}

void TestSpectrumModel::signalIdentificationRemovesTheImage()
{
    VI::SpectrumModel model({}, 1);
    // The function tells how much of a tone at a given frequency reaches the port; 1.0 passes it
    // unchanged. The second argument of signalsAt turns signal identification on.
    const auto unity = [](double) { return 1.0; };
    const auto withImage = model.signalsAt(unity, false);
    QCOMPARE(withImage.size(), size_t(2));
    QCOMPARE(withImage[0].frequency, 1e9);
    QCOMPARE(withImage[0].level, -30.0);
    // The default tone of 1 GHz at -30 dBm brings an image 40 MHz lower and 40 dB weaker.
    QCOMPARE(withImage[1].frequency, 960e6);
    QCOMPARE(withImage[1].level, -70.0);
    const auto identified = model.signalsAt(unity, true);
    QCOMPARE(identified.size(), size_t(1));
    QCOMPARE(identified[0].frequency, 1e9);

    const auto s = sweep(950 * MHz, 1050 * MHz, 10000, Kaiser, PositivePeak);
    // Point 100 lies on the image. Scalloping may take 1.07 dB from its -70 dBm, which stays above
    // -72; with the image removed only noise is left there.
    QVERIFY(dBm(model.read(s, 100, 960e6, withImage)) > -72);
    QVERIFY(dBm(model.read(s, 100, 960e6, identified)) < -85);
}

void TestSpectrumModel::aPortThatSeesNoSignalShowsNoise()
{
    VI::SpectrumModel model({}, 1);
    // A factor of zero has no finite level in dB. The reading must still be a finite noise value
    // and not minus infinity or NaN.
    const auto blocked = model.signalsAt([](double) { return 0.0; }, true);
    const auto s = sweep(950 * MHz, 1050 * MHz, 10000, Kaiser, PositivePeak);
    const double reading = dBm(model.read(s, 500, 1e9, blocked));
    QVERIFY2(std::isfinite(reading) && reading < -85, qPrintable(QString::number(reading)));
}

void TestSpectrumModel::port2SeesTheToneThroughWhatIsConnected_data()
{
    QTest::addColumn<int>("connection");
    QTest::addColumn<double>("port2AtLeast");
    QTest::addColumn<double>("port2AtMost");

    QTest::newRow("through") << 0 << -31.5 << -29.0;
    QTest::newRow("open ports") << 1 << -200.0 << -85.0;
}

void TestSpectrumModel::port2SeesTheToneThroughWhatIsConnected()
{
    QFETCH(int, connection);
    QFETCH(double, port2AtLeast);
    QFETCH(double, port2AtMost);

    // The instrument has to be attached before the Device is created, since the Device finds it by
    // its serial, and the receiver must listen before the sweep is configured.
    VI::InstrumentOptions options;
    options.serial = "TONE";
    options.pacing = VI::Pacing::FullSpeedUsb;
    options.connection = connection == 0
                             ? VI::Connection::through()
                             : VI::Connection::standards(VI::Standard::Open, VI::Standard::Open);
    VI::attach(options);
    DeviceReceiver r;
    Device device("TONE");
    r.listen(device);
    device.Configure(sweep(950 * MHz, 1050 * MHz, 10000, Kaiser, PositivePeak, 101));
    // With 101 points the step is 1 MHz and 1 GHz is point 50. After two readings there, the
    // search from the end takes the latest one.
    QTRY_VERIFY(std::count_if(r.spectrum.begin(), r.spectrum.end(),
                              [](const auto &p) { return p.frequency == GHz; }) >= 2);
    const auto tone = std::find_if(r.spectrum.rbegin(), r.spectrum.rend(),
                                   [](const auto &p) { return p.frequency == GHz; });
    // Reported as the square root of the power in mW, scaled by 10^7.5.
    const auto level = [](float reported) { return 20 * std::log10(reported / 31622776.6); };
    // By the scaling above, -30 dBm is reported as 1000000, since the root of 0.001 is 0.0316.
    // Port 1 must show the tone with either connection.
    QVERIFY2(std::abs(level(tone->port1) + 30) < 1.5,
             qPrintable(QString::number(level(tone->port1))));
    QVERIFY2(level(tone->port2) >= port2AtLeast && level(tone->port2) <= port2AtMost,
             qPrintable(QString::number(level(tone->port2))));
}

void TestSpectrumModel::environmentChoosesTheTones_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QList<double>>("frequencies");
    QTest::addColumn<QList<double>>("levels");

    // A null value leaves the variable unset and the default tone applies. That differs from an
    // empty value, which is an error, and from the word none, which gives an empty list.
    QTest::newRow("unset") << QByteArray() << QList<double>{1e9} << QList<double>{-30};
    QTest::newRow("one") << QByteArray("2.4e9,-20") << QList<double>{2.4e9} << QList<double>{-20};
    QTest::newRow("two") << QByteArray("100e6,-40;433.92e6,-55") << QList<double>{100e6, 433.92e6}
                         << QList<double>{-40, -55};
    QTest::newRow("none") << QByteArray("none") << QList<double>{} << QList<double>{};
}

void TestSpectrumModel::environmentChoosesTheTones()
{
    QFETCH(QByteArray, value);
    QFETCH(QList<double>, frequencies);
    QFETCH(QList<double>, levels);

    if (!value.isNull()) {
        qputenv("VNA_VIRTUAL_TONE", value);
    }
    const auto instruments = VI::instrumentsFromEnvironment();
    // Guards the access to the first element below. With no serials set, one default instrument is
    // described.
    QVERIFY(!instruments.empty());
    QList<double> foundFrequencies, foundLevels;
    for (const auto &tone : instruments[0].spectrum.tones) {
        foundFrequencies << tone.frequency;
        foundLevels << tone.level;
    }
    QCOMPARE(foundFrequencies, frequencies);
    QCOMPARE(foundLevels, levels);
}

void TestSpectrumModel::environmentRejectsMalformedTones_data()
{
    QTest::addColumn<QByteArray>("value");
    // A value counts only when all of it parses: a partly numeric text such as 1e9,-30dBm is
    // refused. The last row parses well but is refused for its frequency of zero.
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("no level") << QByteArray("1e9");
    QTest::newRow("not a number") << QByteArray("1 GHz,-30");
    QTest::newRow("trailing text") << QByteArray("1e9,-30dBm");
    QTest::newRow("zero frequency") << QByteArray("0,-30");
}

void TestSpectrumModel::environmentRejectsMalformedTones()
{
    QFETCH(QByteArray, value);
    qputenv("VNA_VIRTUAL_TONE", value);
    QVERIFY_EXCEPTION_THROWN(VI::instrumentsFromEnvironment(), std::runtime_error);
}

// A class with Q_OBJECT in a source file needs its generated moc code included here, after the
// class definition.
VNA_TEST_MAIN(TestSpectrumModel)
#include "tst_spectrummodel.moc"
