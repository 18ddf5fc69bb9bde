#pragma once

#include "Communication/Protocol.hpp"

#include <array>
#include <complex>
#include <deque>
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

    std::vector<std::deque<Sample>> avg;
    unsigned int averages;
};
