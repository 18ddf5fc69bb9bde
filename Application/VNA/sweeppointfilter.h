#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Tells the points of the sweep in force from those of earlier sweeps that were still on their
// way when the settings changed, for any instrument whose sweeps repeat their frequencies. What is
// known for sure is the sweep that was sent and the order of the points on the link: points of
// earlier sweeps all come before the first point of the sweep in force.
//
// After a change nothing passes until a point 0 near the new start. The points that follow must
// number on from it, each near its place between start and stop and none below the one before;
// anything else ends the pass, and the points taken so far are discarded. A point away from its
// place or out of order shows that they were of an earlier sweep too. A pass that ends in a gap
// in its numbering, the point after the gap still near its place, or that a new point 0 cuts
// short is broken instead: that is how points lost on the link show, and the order does not tell
// whether it was of the sweep in force. Its points up to the next point 0 are counted with it.
// The first complete pass is the sweep's grid: from then on only its frequencies pass, so a trace
// never holds more than the sweep's points. A later complete pass on another grid can only be the
// sweep in force (nothing of an earlier sweep follows it), and replaces the grid.
class SweepPointFilter
{
public:
    // `discard` empties what the points taken since the change went into. `report` is given one
    // line for each kind of point a sweep lost: once the sweep's first pass is complete, and at
    // the next change for a sweep that did not get so far or lost more since.
    SweepPointFilter(std::function<void()> discard,
                     std::function<void(const std::string &line)> report);

    // The instrument was told to run this sweep from its start.
    void restart(uint64_t start, uint64_t stop, uint16_t points);
    bool accepts(uint16_t index, uint64_t frequency);

private:
    // Where a run of points has got to.
    struct Position
    {
        uint32_t next = 0; // 0: no run
        uint64_t frequency = 0;
    };
    struct Pass
    {
        uint32_t next = 0; // the index the pass continues with; 0: not begun
        std::vector<uint64_t> frequencies;
        bool differs = false; // from the learned grid
        unsigned refused = 0; // of its points, for being off the learned grid
    };
    struct Lost
    {
        unsigned ofEarlierSweeps = 0;
        unsigned ofBrokenPasses = 0;
        // Lost while an earlier sweep's pass stood for the grid.
        unsigned ofTheSweepBeforeItsGrid = 0;
    };

    bool nearItsPlace(uint16_t index, uint64_t frequency) const;
    // Further on in the run, allowing for points lost on the way.
    bool numbersOn(Position run, uint16_t index, uint64_t frequency) const;
    // Whether the point continues the pass; begins it anew on a point 0.
    bool continues(Pass &pass, uint16_t index, uint64_t frequency) const;
    bool learn(uint16_t index, uint64_t frequency);
    bool refuseWhileLearning(bool begun, bool gap, uint16_t index, uint64_t frequency);
    bool follow(uint16_t index, uint64_t frequency);
    void replaceGrid();
    unsigned discardKept();
    void reportLost();

    std::function<void()> discard;
    std::function<void(const std::string &)> report;
    uint64_t start = 0;
    uint16_t points = 0;
    double step = 0;
    Pass candidate;
    Pass challenger;     // a pass after the grid was learned
    Position brokenPass; // the rest of a pass broken by a gap is counted with it
    bool learned = false;
    Lost lost;
    unsigned kept = 0; // points taken since the change, which a discard drops too
};
