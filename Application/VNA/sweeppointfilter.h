#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Tells the points of the sweep in force from those of earlier sweeps that were still on their
// way when the settings changed, for any instrument whose sweeps repeat their frequencies. What is
// known for sure is the sweep that was sent and the order of the points on the link: points of
// earlier sweeps all come before the first point of the sweep in force.
//
// After a change nothing passes until a point 0 near the new start. The points that follow must
// number on from it, each near its place between start and stop and none below the one before;
// anything else shows that the points taken so far were of an earlier sweep too, and they are to
// be discarded. The first complete pass is the sweep's grid: from then on only its frequencies
// pass, so a trace never holds more than the sweep's points. A later complete pass on another
// grid can only be the sweep in force (nothing of an earlier sweep follows it), and replaces the
// grid.
class SweepPointFilter
{
public:
    // `discard` empties what the points taken since the change went into. `report` is told how
    // many points were dropped for one sweep: once the sweep's first pass is complete, and at the
    // next change for a sweep that did not get so far or dropped more since.
    SweepPointFilter(std::function<void()> discard, std::function<void(unsigned dropped)> report);

    // The instrument was told to run this sweep from its start.
    void restart(uint64_t start, uint64_t stop, uint16_t points);
    bool accepts(uint16_t index, uint64_t frequency);

private:
    struct Pass
    {
        uint32_t next = 0; // the index the pass continues with; 0: not begun
        std::vector<uint64_t> frequencies;
        bool differs = false; // from the learned grid
    };

    bool nearItsPlace(uint16_t index, uint64_t frequency) const;
    // Whether the point continues the pass; begins it anew on a point 0.
    bool continues(Pass &pass, uint16_t index, uint64_t frequency) const;
    bool learn(uint16_t index, uint64_t frequency);
    bool follow(uint16_t index, uint64_t frequency);
    void discardKept();
    bool drop();
    void reportDropped();

    std::function<void()> discard;
    std::function<void(unsigned)> report;
    uint64_t start = 0;
    uint16_t points = 0;
    double step = 0;
    Pass candidate;
    Pass challenger; // a pass after the grid was learned
    bool learned = false;
    unsigned dropped = 0;
    unsigned kept = 0; // points taken since the change, which a discard drops too
};
