#pragma once

#include "Communication/Protocol.hpp"

// Tells the points of the sweep in force from those of an earlier sweep that were still on their
// way when the settings changed. A point must lie on the grid of the sweep in force, and after a
// change nothing passes until a point 0: the old points that come before the instrument restarts
// can fall on the new grid by chance. An old sweep that wraps to its point 0 before the restart
// and has the same grid (only level, bandwidth or ports changed) cannot be told apart; its
// points sit on the new frequencies and the new sweep overwrites them.
class SweepPointFilter
{
public:
    // The instrument was told to run this sweep from its start.
    void restart(const Protocol::SweepSettings &sweep);
    bool accepts(const Protocol::Datapoint &d);

private:
    Protocol::SweepSettings sweep{};
    bool started = false;
};
