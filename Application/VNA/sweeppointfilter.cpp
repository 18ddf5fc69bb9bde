/*
 * A restart closes the gate until an on-grid point 0 arrives; after that the grid check alone
 * decides.
 */
#include "sweeppointfilter.h"

#include "sweeprules.h"

void SweepPointFilter::restart(const Protocol::SweepSettings &sweep)
{
    this->sweep = sweep;
    started = false;
}

bool SweepPointFilter::accepts(const Protocol::Datapoint &d)
{
    if (!SweepRules::onGrid(d, sweep)) {
        return false;
    }
    if (!started && d.pointNum != 0) {
        return false;
    }
    started = true;
    return true;
}
