#include "sweeppointfilter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

void tell(const std::function<void(const std::string &)> &report, const char *verb, unsigned count,
          const char *what)
{
    if (count > 0) {
        report(std::string(verb) + " " + std::to_string(count) +
               (count == 1 ? " point " : " points ") + what);
    }
}

}

SweepPointFilter::SweepPointFilter(std::function<void()> discard,
                                   std::function<void(const std::string &)> report)
    : discard(std::move(discard)), report(std::move(report))
{}

void SweepPointFilter::restart(uint64_t start, uint64_t stop, uint16_t points)
{
    reportLost();
    this->start = start;
    this->points = points;
    step = points > 1 && stop > start ? double(stop - start) / (points - 1) : 0.0;
    candidate.next = 0;
    challenger.next = 0;
    brokenPass = {};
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

bool SweepPointFilter::numbersOn(Position run, uint16_t index, uint64_t frequency) const
{
    return run.next > 0 && index >= run.next && frequency >= run.frequency &&
           nearItsPlace(index, frequency);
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
        pass.refused = 0;
    }
    pass.frequencies.push_back(frequency);
    pass.next = index + 1u;
    return true;
}

bool SweepPointFilter::learn(uint16_t index, uint64_t frequency)
{
    const bool begun = candidate.next > 0;
    const bool gap =
        begun && numbersOn({candidate.next, candidate.frequencies.back()}, index, frequency);
    if (!continues(candidate, index, frequency)) {
        return refuseWhileLearning(begun, gap, index, frequency);
    }
    if (index == 0) {
        brokenPass = {};
        if (begun) {
            lost.ofBrokenPasses += discardKept();
        }
    }
    kept++;
    if (candidate.next == points) {
        learned = true;
        reportLost();
    }
    return true;
}

bool SweepPointFilter::refuseWhileLearning(bool begun, bool gap, uint16_t index, uint64_t frequency)
{
    const unsigned taken = begun ? discardKept() : 0;
    if (gap || numbersOn(brokenPass, index, frequency)) {
        lost.ofBrokenPasses += taken + 1;
        brokenPass = {index + 1u, frequency};
    } else {
        // Whatever came before a point of an earlier sweep was of an earlier sweep too.
        lost.ofEarlierSweeps += taken + 1;
    }
    return false;
}

bool SweepPointFilter::follow(uint16_t index, uint64_t frequency)
{
    const auto &grid = candidate.frequencies;
    const bool onGrid = index < points && grid[index] == frequency;
    const bool continued = continues(challenger, index, frequency);
    if (continued) {
        challenger.differs = challenger.differs || !onGrid;
        if (challenger.next == points && challenger.differs) {
            replaceGrid();
            return true;
        }
    }
    if (!onGrid) {
        // Of an earlier sweep, unless its pass turns out to replace the grid.
        challenger.refused += continued ? 1 : 0;
        lost.ofEarlierSweeps++;
        return false;
    }
    // The traces hold no more than the grid's points.
    kept = std::min<unsigned>(kept + 1, points);
    return true;
}

void SweepPointFilter::replaceGrid()
{
    candidate.frequencies.swap(challenger.frequencies);
    challenger.next = 0;
    // The grid learned was of an earlier sweep, whose points the traces held but where this pass
    // took their places. This pass's points before its last went too: those refused off that
    // grid, counted as an earlier sweep's when they came, and those taken onto it.
    const unsigned before = points - 1u;
    const unsigned taken = before - challenger.refused;
    lost.ofEarlierSweeps -= challenger.refused;
    lost.ofEarlierSweeps += discardKept() - taken;
    lost.ofTheSweepBeforeItsGrid += before;
    kept = 1;
    reportLost();
}

unsigned SweepPointFilter::discardKept()
{
    const unsigned taken = std::exchange(kept, 0);
    discard();
    return taken;
}

void SweepPointFilter::reportLost()
{
    tell(report, "dropped", lost.ofEarlierSweeps, "of an earlier sweep");
    tell(report, "discarded", lost.ofBrokenPasses, "of a broken pass");
    tell(report, "dropped", lost.ofTheSweepBeforeItsGrid,
         "of the sweep in force before its grid was known");
    lost = {};
}
