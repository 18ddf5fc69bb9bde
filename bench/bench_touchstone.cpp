/*
 * Measures how fast a two-port Touchstone file of 100000 points is read and written in each of
 * three number formats. Both benchmarks draw on one random sweep, built at first use, and share
 * one file per format in a folder named after the process. Reading can reuse a file that writing
 * left there, since both hold the same sweep.
 */
#include "touchstone.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr unsigned int points = 100000;

Touchstone sweep()
{
    Touchstone set(2);
    // The fixed seed repeats the same values from run to run, so timings and file sizes stay
    // comparable.
    std::mt19937 random(4501);
    std::uniform_real_distribution<double> magnitude(0.0, 1.0);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    for (unsigned int i = 0; i < points; ++i) {
        Touchstone::Datapoint p;
        // Evenly spaced from 1 MHz at i = 0 to 6 GHz at i = 99999, about 59.99 kHz apart.
        p.frequency = 1e6 + i * (6e9 - 1e6) / (points - 1);
        for (int v = 0; v < 4; ++v) {
            p.S.push_back(std::polar(magnitude(random), angle(random)));
        }
        set.AddDatapoint(std::move(p));
    }
    return set;
}

const Touchstone &data()
{
    static const Touchstone set = sweep();
    return set;
}

// One file per format, written once and removed when the program ends.
class Files
{
public:
    Files()
        : folder(std::filesystem::temp_directory_path() /
                 ("bench_touchstone_" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(folder);
    }
    ~Files() { std::filesystem::remove_all(folder); }

    std::string base(Touchstone::Format format) const
    {
        return (folder / ("sweep" + std::to_string(int(format)))).string();
    }

    std::string written(Touchstone::Format format)
    {
        const auto name = base(format) + ".s2p";
        // The library may call a benchmark several times to settle its iteration count; a file
        // already there is not written again.
        if (!std::filesystem::exists(name)) {
            data().toFile(base(format), Touchstone::Unit::GHz, format);
        }
        return name;
    }

private:
    std::filesystem::path folder;
};

Files files;

// Call this after the timed loop, once the file exists, as file_size throws otherwise. The rates
// scale with the iterations: 10 passes in 2 s give 500000 points/s.
void addRates(benchmark::State &state, const std::string &file)
{
    const double megabytes = std::filesystem::file_size(file) / 1e6;
    state.counters["points/s"] =
        benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] =
        benchmark::Counter(megabytes, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = megabytes;
}

void readFile(benchmark::State &state)
{
    const auto format = static_cast<Touchstone::Format>(state.range(0));
    const auto file = files.written(format);
    for (auto _ : state) {
        auto set = Touchstone::fromFile(file);
        benchmark::DoNotOptimize(set);
    }
    addRates(state, file);
}

void writeFile(benchmark::State &state)
{
    const auto format = static_cast<Touchstone::Format>(state.range(0));
    for (auto _ : state) {
        data().toFile(files.base(format), Touchstone::Unit::GHz, format);
    }
    addRates(state, files.base(format) + ".s2p");
}

// Argument: 0 decibel and angle, 1 magnitude and angle, 2 real and imaginary.
BENCHMARK(readFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(writeFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}
