/*
 * Smooths measurement results with a running mean for each sweep point. Both process overloads
 * pack their values into one four-value sample, pass it to average and write the mean over their
 * copy of the input, whose other fields stay as they came. After a reset, points must arrive from
 * 0 upwards, because a window is created only for the next number in line; a point beyond that is
 * returned unaveraged.
 */
#include "averaging.h"

#include <algorithm>

Averaging::Averaging() : averages(1)
{}

void Averaging::reset()
{
    // The samples may stay: a new window starts with a count of 0, and only slots written since
    // then are read.
    windows.clear();
}

void Averaging::setAverages(unsigned int a)
{
    // An empty window has no mean: a depth of 0 counts as 1.
    averages = std::max(a, 1u);
    // The depth is also the stride between points, so samples stored under the old depth would sit
    // in the wrong slots.
    samples.clear();
    reset();
}

Protocol::Datapoint Averaging::process(Protocol::Datapoint d)
{
    const auto mean = average(d.pointNum, {std::complex<double>(d.real_S11, d.imag_S11),
                                           std::complex<double>(d.real_S12, d.imag_S12),
                                           std::complex<double>(d.real_S21, d.imag_S21),
                                           std::complex<double>(d.real_S22, d.imag_S22)});
    if (!mean) {
        return d;
    }
    const auto &[S11, S12, S21, S22] = *mean;
    d.real_S11 = S11.real();
    d.imag_S11 = S11.imag();
    d.real_S12 = S12.real();
    d.imag_S12 = S12.imag();
    d.real_S21 = S21.real();
    d.imag_S21 = S21.imag();
    d.real_S22 = S22.real();
    d.imag_S22 = S22.imag();
    return d;
}

Protocol::SpectrumAnalyzerResult Averaging::process(Protocol::SpectrumAnalyzerResult d)
{
    const auto mean = average(d.pointNum, {d.port1, d.port2, 0.0, 0.0});
    if (!mean) {
        return d;
    }
    d.port1 = std::abs(mean->at(0));
    d.port2 = std::abs(mean->at(1));
    return d;
}

unsigned int Averaging::getLevel()
{
    // With points in sweep order the last window has the fewest samples, so this is 1 at the first
    // sweep and then climbs to the depth.
    return windows.empty() ? 0 : windows.back().count;
}

std::optional<Averaging::Sample> Averaging::average(unsigned int pointNum, const Sample &sample)
{
    if (pointNum == windows.size()) {
        windows.emplace_back();
        samples.resize(std::max(samples.size(), windows.size() * averages));
    }
    if (pointNum >= windows.size()) {
        return std::nullopt;
    }
    auto &window = windows[pointNum];
    const auto ring = samples.begin() + std::size_t(pointNum) * averages;
    ring[window.next] = sample;
    window.next = (window.next + 1) % averages;
    window.count = std::min(window.count + 1, averages);
    // Summed from the oldest sample on.
    const unsigned int oldest = window.count < averages ? 0 : window.next;
    Sample mean{};
    for (unsigned int n = 0; n < window.count; n++) {
        // With a depth of 4, a full window and next at 1, the slots are read as 1, 2, 3, 0.
        const auto &s = ring[(oldest + n) % averages];
        for (unsigned int i = 0; i < mean.size(); i++) {
            mean[i] += s[i];
        }
    }
    for (auto &m : mean) {
        m /= static_cast<double>(window.count);
    }
    return mean;
}
