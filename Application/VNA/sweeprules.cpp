/*
 * Works out sweep settings as plain values: each function takes a range or number and returns an
 * adjusted one, keeping no state. Edits arrive as double and pass through toHertz() into unsigned
 * hertz, so the arithmetic guards against going below zero. The edits and zooms know nothing of
 * the instrument; constrained() and the clamping functions apply its limits.
 */
#include "sweeprules.h"

#include <cmath>
#include <limits>

namespace SweepRules {

uint64_t toHertz(double frequency)
{
    constexpr double beyondRange = 18446744073709551616.0; // 2^64
    // Written as a negation so that NaN, which fails every comparison, also gives 0. Converting
    // NaN or an out-of-range double to an integer is undefined; fractions are dropped, 1.9 giving
    // 1.
    if (!(frequency > 0)) {
        return 0;
    }
    if (frequency >= beyondRange) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(frequency);
}

uint64_t center(FrequencyRange r)
{
    // Equal to (start + stop) / 2 for start <= stop, without the overflow of the sum.
    return r.start <= r.stop ? r.start + (r.stop - r.start) / 2 : r.stop + (r.start - r.stop) / 2;
}

uint64_t span(FrequencyRange r)
{
    // A reversed range counts as empty; the unsigned subtraction would wrap to a huge span.
    return r.stop >= r.start ? r.stop - r.start : 0;
}

FrequencyRange withStart(FrequencyRange r, double start)
{
    r.start = toHertz(start);
    // A start above the stop drags the stop along: 10 to 20 with start 25 becomes 25 to 25.
    if (start > static_cast<double>(r.stop)) {
        r.stop = r.start;
    }
    return r;
}

FrequencyRange withStop(FrequencyRange r, double stop)
{
    r.stop = toHertz(stop);
    if (static_cast<double>(r.start) > stop) {
        r.start = r.stop;
    }
    return r;
}

FrequencyRange withCenter(FrequencyRange r, double center)
{
    const double halfSpan = static_cast<double>(span(r) / 2);
    if (center > halfSpan) {
        return {toHertz(center - halfSpan), toHertz(center + halfSpan)};
    }
    // Too near zero for the old span, so the span shrinks to keep the centre: 0 to 4 moved to
    // centre 1 becomes 0 to 2.
    return {0, toHertz(2 * center)};
}

FrequencyRange withSpan(FrequencyRange r, double span)
{
    const double c = static_cast<double>(center(r));
    const double halfSpan = span / 2;
    // Here the start is cut at 0 and the stop stays, so the centre can move: 2 to 4 with span 10
    // becomes 0 to 8.
    return {c > halfSpan ? toHertz(c - halfSpan) : 0, toHertz(c + halfSpan)};
}

FrequencyRange zoomedIn(FrequencyRange r)
{
    const uint64_t c = center(r);
    const uint64_t quarterSpan = span(r) / 4;
    // Half the span about the same centre: 100 to 200 becomes 125 to 175.
    return {c - quarterSpan, c + quarterSpan};
}

FrequencyRange zoomedOut(FrequencyRange r)
{
    const uint64_t c = center(r);
    const uint64_t width = span(r);
    // Twice the span, 100 to 200 becoming 50 to 250, unless the start would pass below zero.
    return {c > width ? c - width : 0, c + width};
}

FrequencyRange fullSpan(const Protocol::DeviceLimits &limits)
{
    return {limits.minFreq, limits.maxFreq};
}

FrequencyRange constrained(FrequencyRange r, const Protocol::DeviceLimits &limits)
{
    if (r.stop > limits.maxFreq) {
        r.stop = limits.maxFreq;
    }
    // After this start is at most stop, so a stop below the minimum implies such a start, and the
    // last step catches both. With limits 10 to 100, 150 to 200 ends as 100 to 100 and 1 to 5 as
    // 10 to 10.
    if (r.start > r.stop) {
        r.start = r.stop;
    }
    if (r.start < limits.minFreq) {
        r.start = limits.minFreq;
        if (r.stop < r.start) {
            r.stop = r.start;
        }
    }
    return r;
}

double clampedLevel(double level, const Protocol::DeviceLimits &limits)
{
    const double max = limits.cdbm_max / 100.0;
    const double min = limits.cdbm_min / 100.0;
    // NaN would slip through both comparisons below, so it gets the lowest level.
    if (std::isnan(level)) {
        return min;
    }
    if (level > max) {
        return max;
    }
    if (level < min) {
        return min;
    }
    return level;
}

int16_t toCentiDbm(double level)
{
    // Truncates toward zero; the scaled level must fit int16_t, as the conversion is undefined
    // otherwise.
    return static_cast<int16_t>(100 * level);
}

uint16_t clampedPoints(unsigned int points, const Protocol::DeviceLimits &limits)
{
    if (points == 0) {
        return 1;
    }
    // Compared at full width before narrowing: 65537 cast first would wrap to 1.
    if (points > limits.maxPoints) {
        return limits.maxPoints;
    }
    return static_cast<uint16_t>(points);
}

namespace {

double clampedBandwidth(double bandwidth, uint32_t min, uint32_t max)
{
    if (std::isnan(bandwidth)) {
        return min;
    }
    if (bandwidth > max) {
        return max;
    }
    if (bandwidth < min) {
        return min;
    }
    return bandwidth;
}

}

double clampedBandwidth(double bandwidth, const Protocol::DeviceLimits &limits)
{
    return clampedBandwidth(bandwidth, limits.minIFBW, limits.maxIFBW);
}

double clampedResolutionBandwidth(double bandwidth, const Protocol::DeviceLimits &limits)
{
    return clampedBandwidth(bandwidth, limits.minRBW, limits.maxRBW);
}

}
