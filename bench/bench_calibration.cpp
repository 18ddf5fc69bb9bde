#include "Calibration/calibration.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <complex>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>

namespace {

constexpr int sweepPoints = 4501;
constexpr uint64_t startFrequency = 1000000;
constexpr uint64_t stopFrequency = 6000000000;

uint64_t frequencyOf(int point)
{
    return startFrequency + (stopFrequency - startFrequency) / (sweepPoints - 1) * point;
}

// Raw values only need to be distinct per standard for the terms to be finite.
Protocol::Datapoint rawPoint(std::mt19937 &random, int point)
{
    std::uniform_real_distribution<float> value(-0.9f, 0.9f);
    Protocol::Datapoint d{};
    d.real_S11 = value(random);
    d.imag_S11 = value(random);
    d.real_S21 = value(random);
    d.imag_S21 = value(random);
    d.real_S12 = value(random);
    d.imag_S12 = value(random);
    d.real_S22 = value(random);
    d.imag_S22 = value(random);
    d.frequency = frequencyOf(point);
    d.pointNum = static_cast<uint16_t>(point);
    return d;
}

void measureAllStandards(Calibration &cal)
{
    std::mt19937 random(1);
    for (auto m : Calibration::Measurements(Calibration::Type::FullSOLT)) {
        for (int i = 0; i < sweepPoints; i++) {
            auto d = rawPoint(random, i);
            cal.addMeasurement(m, d);
        }
    }
}

Calkit modelKit()
{
    Calkit kit;
    kit.open_delay = 20;
    kit.open_loss = 1.5;
    kit.open_C0 = 20;
    kit.open_C1 = 500;
    kit.short_delay = 15;
    kit.short_L0 = 5;
    kit.load_Z0 = 51;
    kit.through_delay = 40;
    return kit;
}

// Measurement files of 1001 points over the sweep, so that every standard is interpolated.
Calkit filesKit(const QString &folder)
{
    Calkit kit;
    kit.open_measurements = kit.short_measurements = kit.load_measurements =
        kit.through_measurements = true;
    kit.open_file = (folder + "/open.s1p").toStdString();
    kit.short_file = (folder + "/short.s1p").toStdString();
    kit.load_file = (folder + "/load.s1p").toStdString();
    kit.through_file = (folder + "/through.s2p").toStdString();
    Calkit model = modelKit();
    std::ofstream open(kit.open_file), shortFile(kit.short_file), load(kit.load_file),
        through(kit.through_file);
    for (auto *file : {&open, &shortFile, &load, &through}) {
        *file << "# HZ S RI R 50\n" << std::fixed << std::setprecision(12);
    }
    for (int i = 0; i <= 1000; i++) {
        const double f = startFrequency + (stopFrequency - startFrequency) / 1000.0 * i;
        const auto r = model.toReflection(f);
        const auto pair = [](std::complex<double> v) {
            std::ostringstream text;
            text << std::fixed << std::setprecision(12) << ' ' << v.real() << ' ' << v.imag();
            return text.str();
        };
        open << std::setprecision(0) << f << pair(r.Open) << '\n';
        shortFile << std::setprecision(0) << f << pair(r.Short) << '\n';
        load << std::setprecision(0) << f << pair(r.Load) << '\n';
        through << std::setprecision(0) << f << pair(r.ThroughS11) << pair(r.ThroughS21)
                << pair(r.ThroughS12) << pair(r.ThroughS22) << '\n';
    }
    return kit;
}

// One datapoint per iteration, at frequencies that fall between the calibration points.
void CorrectMeasurement(benchmark::State &state)
{
    Calibration cal;
    cal.setCalibrationKit(modelKit());
    measureAllStandards(cal);
    cal.constructErrorTerms(Calibration::Type::FullSOLT);
    std::mt19937 random(2);
    std::vector<Protocol::Datapoint> raw;
    for (int i = 0; i < 997; i++) {
        raw.push_back(rawPoint(random, 0));
        raw.back().frequency = startFrequency + (stopFrequency - startFrequency) / 997 * i + 12345;
    }
    size_t next = 0;
    for (auto _ : state) {
        auto d = raw[next];
        cal.correctMeasurement(d);
        benchmark::DoNotOptimize(d);
        next = next + 1 == raw.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CorrectMeasurement);

void ConstructFullSOLTModelKit(benchmark::State &state)
{
    Calibration cal;
    cal.setCalibrationKit(modelKit());
    measureAllStandards(cal);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cal.constructErrorTerms(Calibration::Type::FullSOLT));
    }
    state.SetItemsProcessed(state.iterations() * sweepPoints);
}
BENCHMARK(ConstructFullSOLTModelKit)->Unit(benchmark::kMillisecond);

// The kit has read its files already, as on every calibration after the first.
void ConstructFullSOLTFilesKit(benchmark::State &state)
{
    QTemporaryDir folder;
    Calibration cal;
    cal.setCalibrationKit(filesKit(folder.path()));
    measureAllStandards(cal);
    cal.constructErrorTerms(Calibration::Type::FullSOLT);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cal.constructErrorTerms(Calibration::Type::FullSOLT));
    }
    state.SetItemsProcessed(state.iterations() * sweepPoints);
}
BENCHMARK(ConstructFullSOLTFilesKit)->Unit(benchmark::kMillisecond);

// Reading the four measurement files included, as after loading a kit.
void ConstructFullSOLTFilesKitFirstUse(benchmark::State &state)
{
    QTemporaryDir folder;
    const Calkit kit = filesKit(folder.path());
    Calibration cal;
    measureAllStandards(cal);
    for (auto _ : state) {
        cal.setCalibrationKit(kit);
        benchmark::DoNotOptimize(cal.constructErrorTerms(Calibration::Type::FullSOLT));
    }
    state.SetItemsProcessed(state.iterations() * sweepPoints);
}
BENCHMARK(ConstructFullSOLTFilesKitFirstUse)->Unit(benchmark::kMillisecond);

}
