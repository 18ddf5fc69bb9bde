#pragma once

#include "Communication/Protocol.hpp"

#include <cstdint>

// The arithmetic behind the network analyzer's sweep setters, free of widgets. Frequencies are
// whole hertz in unsigned 64-bit integers with truncating division; a double argument becomes
// hertz by truncation toward zero.
namespace SweepRules {

struct FrequencyRange
{
    uint64_t start;
    uint64_t stop;
};

// Truncates toward zero. Negative values and NaN give 0 (the limits then raise it to the
// minimum); values beyond the integer range give its maximum.
uint64_t toHertz(double frequency);

uint64_t center(FrequencyRange r);
uint64_t span(FrequencyRange r);

// Each of these moves the other end along where the range would otherwise invert; none of
// them knows the instrument's limits, constrained() applies those afterwards.
FrequencyRange withStart(FrequencyRange r, double start);
FrequencyRange withStop(FrequencyRange r, double stop);
FrequencyRange withCenter(FrequencyRange r, double center);
FrequencyRange withSpan(FrequencyRange r, double span);
FrequencyRange zoomedIn(FrequencyRange r);
FrequencyRange zoomedOut(FrequencyRange r);
FrequencyRange fullSpan(const Protocol::DeviceLimits &limits);

// Within the limits and never with the start above the stop.
FrequencyRange constrained(FrequencyRange r, const Protocol::DeviceLimits &limits);

// Levels in dBm. An undefined level (NaN) becomes the minimum, the safest stimulus.
double clampedLevel(double level, const Protocol::DeviceLimits &limits);
int16_t toCentiDbm(double level);

uint16_t clampedPoints(unsigned int points, const Protocol::DeviceLimits &limits);

// Bandwidths in Hz. An undefined bandwidth (NaN) becomes the minimum.
double clampedBandwidth(double bandwidth, const Protocol::DeviceLimits &limits);
// The spectrum analyzer's resolution bandwidth, within its own limits.
double clampedResolutionBandwidth(double bandwidth, const Protocol::DeviceLimits &limits);

}
