#pragma once

// What the live-road benchmarks measure alike: the GUI thread's processor time and the points
// that reach a trace.
#include "VirtualInstrument/acquisition.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

inline double guiThreadCpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The frequencies of the simulated instrument's sweep, ascending.
inline std::vector<double> sweepFrequencies(std::uint64_t start, std::uint64_t stop,
                                            std::uint32_t points)
{
    std::vector<double> frequencies;
    for (std::uint32_t i = 0; i < points; i++) {
        frequencies.push_back(
            double(VirtualInstrument::Acquisition::pointFrequency(start, stop, points, i)));
    }
    return frequencies;
}

// Follows the points that reach one trace over the sweep's frequencies and counts every one that
// is missing.
class GapCounter
{
public:
    explicit GapCounter(std::vector<double> sweepFrequencies)
        : frequencies(std::move(sweepFrequencies))
    {}

    void add(double frequency)
    {
        const auto found = std::lower_bound(frequencies.begin(), frequencies.end(), frequency);
        const long index = found - frequencies.begin();
        const long count = long(frequencies.size());
        if (last >= 0) {
            missing += (index - last - 1 + count) % count;
        }
        last = index;
        reached++;
    }

    long long reached = 0;
    long long missing = 0;

private:
    std::vector<double> frequencies;
    long last = -1;
};
