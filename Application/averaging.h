#pragma once

#include "Communication/Protocol.hpp"

#include <array>
#include <complex>
#include <optional>
#include <vector>

class Averaging
{
public:
    Averaging();

    void reset();
    void setAverages(unsigned int a);
    Protocol::Datapoint process(Protocol::Datapoint d);
    Protocol::SpectrumAnalyzerResult process(Protocol::SpectrumAnalyzerResult d);
    unsigned int getLevel();

private:
    using Sample = std::array<std::complex<double>, 4>;

    // Adds the sample to the window of its point and returns the window mean; nothing for a point
    // that skips ahead of the windows.
    std::optional<Sample> average(unsigned int pointNum, const Sample &sample);

    // The last samples of one point, in a ring of `averages` slots.
    struct Window
    {
        unsigned int count = 0;
        unsigned int next = 0;
    };

    // One window per point number reached since the reset. The slots of point k start at
    // k * averages; both vectors keep their capacity over a reset, so that once a sweep has
    // been seen no point allocates.
    std::vector<Window> windows;
    std::vector<Sample> samples;
    unsigned int averages;
};
