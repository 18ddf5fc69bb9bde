/*
 * Measures how fast a full SOLT calibration corrects datapoints and how long its error terms take
 * to compute. Each benchmark fills a Calibration with reproducible random measurements of all the
 * standards before its timed loop. The term benchmarks differ in the kit: one described by a
 * model, one whose measurement files were read beforehand, and one set afresh in every iteration.
 */
#include "../tests/Calibration/twelvetermmodel.h"
#include "Calibration/calibration.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int sweepPoints = 4501;
constexpr uint64_t startFrequency = 1000000;
constexpr uint64_t stopFrequency = 6000000000;

uint64_t frequencyOf(int point)
{
    // The step is divided first, in whole Hz: 5999000000 / 4500 gives 1333111. The rounding adds
    // up, so the last point, 4500, lies at 5999999500 Hz, 500 Hz below stopFrequency.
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
    // The fixed seed gives every run the same data. One generator serves all standards, so each
    // gets different values.
    std::mt19937 random(1);
    for (auto m : Calibration::Measurements(Calibration::Type::FullSOLT)) {
        for (int i = 0; i < sweepPoints; i++) {
            auto d = rawPoint(random, i);
            cal.addMeasurement(m, d);
        }
    }
}

// Measurement files of 1001 points over the sweep, so that every standard is interpolated.
Calkit filesKit(const QString &folder)
{
    return TwelveTermModel::measuredKit(
        folder, TwelveTermModel::sweep(startFrequency, stopFrequency, 1001),
        TwelveTermModel::standardsOf(TwelveTermModel::nonIdealKit()));
}

// One datapoint per iteration, at frequencies that fall between the calibration points.
void CorrectMeasurement(benchmark::State &state)
{
    Calibration cal;
    cal.setCalibrationKit(TwelveTermModel::nonIdealKit());
    measureAllStandards(cal);
    // Correction needs the error terms, and these need both the kit and the measurements, so this
    // comes last in the untimed setup.
    cal.constructErrorTerms(Calibration::Type::FullSOLT);
    std::mt19937 random(2);
    std::vector<Protocol::Datapoint> raw;
    for (int i = 0; i < 997; i++) {
        raw.push_back(rawPoint(random, 0));
        // Replaces the frequency of point 0 that rawPoint filled in. The step is 6017051 Hz, so
        // the values run from 1012345 Hz to 5993995141 Hz and stay inside the calibrated range.
        raw.back().frequency = startFrequency + (stopFrequency - startFrequency) / 997 * i + 12345;
    }
    size_t next = 0;
    for (auto _ : state) {
        // A copy, so that the raw values are still uncorrected when the index wraps round and they
        // are used again.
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
    cal.setCalibrationKit(TwelveTermModel::nonIdealKit());
    measureAllStandards(cal);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cal.constructErrorTerms(Calibration::Type::FullSOLT));
    }
    // One construction covers the whole sweep, so the items are calibration points, not calls.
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
    // This untimed call makes the kit read its files, which keeps file access out of the loop.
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
    // The folder is deleted with this object, so it has to outlive the loop, where the files are
    // read.
    QTemporaryDir folder;
    const Calkit kit = filesKit(folder.path());
    Calibration cal;
    measureAllStandards(cal);
    for (auto _ : state) {
        // Setting the kit again is what brings the file reading into each iteration. The
        // measurements are added only once, before the loop, and have to survive this call.
        cal.setCalibrationKit(kit);
        benchmark::DoNotOptimize(cal.constructErrorTerms(Calibration::Type::FullSOLT));
    }
    state.SetItemsProcessed(state.iterations() * sweepPoints);
}
BENCHMARK(ConstructFullSOLTFilesKitFirstUse)->Unit(benchmark::kMillisecond);

}
