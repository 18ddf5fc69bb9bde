#include "sweeppointfilter.h"

#include <algorithm>
#include <cmath>

SweepPointFilter::SweepPointFilter(std::function<void()> discard,
                                   std::function<void(unsigned)> report)
    : discard(std::move(discard)), report(std::move(report))
{}

void SweepPointFilter::restart(uint64_t start, uint64_t stop, uint16_t points)
{
    reportDropped();
    this->start = start;
    this->points = points;
    step = points > 1 && stop > start ? double(stop - start) / (points - 1) : 0.0;
    candidate.next = 0;
    challenger.next = 0;
    learned = false;
    kept = 0;
}

bool SweepPointFilter::accepts(uint16_t index, uint64_t frequency)
{
    return learned ? follow(index, frequency) : learn(index, frequency);
}

bool SweepPointFilter::nearItsPlace(uint16_t index, uint64_t frequency) const
{
    if (index >= points) {
        return false;
    }
    // Nearer its own place than its neighbours', allowing a hertz per point for an instrument
    // that rounds its step to whole hertz: no closer agreement is assumed of the instrument.
    const double place = double(start) + step * index;
    return std::abs(double(frequency) - place) <= step / 2 + index + 1.0;
}

bool SweepPointFilter::continues(Pass &pass, uint16_t index, uint64_t frequency) const
{
    const bool follows = index == 0 || (index == pass.next && frequency >= pass.frequencies.back());
    if (!follows || !nearItsPlace(index, frequency)) {
        pass.next = 0;
        return false;
    }
    if (index == 0) {
        pass.frequencies.clear();
        pass.differs = false;
    }
    pass.frequencies.push_back(frequency);
    pass.next = index + 1u;
    return true;
}

bool SweepPointFilter::learn(uint16_t index, uint64_t frequency)
{
    const bool begun = candidate.next > 0;
    if (!continues(candidate, index, frequency)) {
        // Whatever came before a point of an earlier sweep was of an earlier sweep too.
        if (begun) {
            discardKept();
        }
        return drop();
    }
    if (begun && index == 0) {
        discardKept();
    }
    kept++;
    if (candidate.next == points) {
        learned = true;
        reportDropped();
    }
    return true;
}

bool SweepPointFilter::follow(uint16_t index, uint64_t frequency)
{
    const auto &grid = candidate.frequencies;
    const bool onGrid = index < points && grid[index] == frequency;
    if (continues(challenger, index, frequency)) {
        challenger.differs = challenger.differs || !onGrid;
        if (challenger.next == points && challenger.differs) {
            candidate.frequencies.swap(challenger.frequencies);
            challenger.next = 0;
            discardKept();
            kept = 1;
            reportDropped();
            return true;
        }
    }
    if (!onGrid) {
        return drop();
    }
    // The traces hold no more than the grid's points.
    kept = std::min<unsigned>(kept + 1, points);
    return true;
}

void SweepPointFilter::discardKept()
{
    dropped += kept;
    kept = 0;
    discard();
}

bool SweepPointFilter::drop()
{
    dropped++;
    return false;
}

void SweepPointFilter::reportDropped()
{
    if (dropped > 0) {
        report(dropped);
    }
    dropped = 0;
}
