/*
 * Describes one set of calibration standards in two forms, so that a test can compare what a kit
 * calculates with what the simulated instrument shows.
 */
#pragma once

#include "Calibration/calkit.h"
#include "VirtualInstrument/measurementmodel.h"

// Standards that the simulated instrument and a calibration kit describe alike.
namespace KitStandards {

// A kit of imperfect standards, and the same standards as the simulated instrument has them.
inline Calkit nonIdealKit()
{
    Calkit kit;
    kit.open_Z0 = 50;
    kit.open_delay = 25;
    kit.open_loss = 1.8;
    kit.open_C0 = 30;
    kit.open_C1 = 400;
    kit.open_C2 = 80;
    kit.open_C3 = 4;
    kit.short_Z0 = 50;
    kit.short_delay = 18;
    kit.short_loss = 1.2;
    kit.short_L0 = 8;
    kit.short_L1 = 150;
    kit.short_L2 = 12;
    kit.short_L3 = 1.5;
    // Slightly off 50 ohm, so the load reflects a little: 0.5 / 100.5 is about 0.005.
    kit.load_Z0 = 50.5;
    kit.through_Z0 = 50;
    kit.through_delay = 45;
    kit.through_loss = 2.2;
    return kit;
}

// Copies the numbers without conversion, so both types must use the same units. A value left out
// here would make the two descriptions disagree.
inline VirtualInstrument::StandardModels standardsOf(const Calkit &kit)
{
    VirtualInstrument::StandardModels s;
    // The braces fill by position: impedance, delay, loss.
    s.openLine = {kit.open_Z0, kit.open_delay, kit.open_loss};
    s.openCapacitance[0] = kit.open_C0;
    s.openCapacitance[1] = kit.open_C1;
    s.openCapacitance[2] = kit.open_C2;
    s.openCapacitance[3] = kit.open_C3;
    s.shortLine = {kit.short_Z0, kit.short_delay, kit.short_loss};
    s.shortInductance[0] = kit.short_L0;
    s.shortInductance[1] = kit.short_L1;
    s.shortInductance[2] = kit.short_L2;
    s.shortInductance[3] = kit.short_L3;
    s.loadResistance = kit.load_Z0;
    s.throughLine = {kit.through_Z0, kit.through_delay, kit.through_loss};
    return s;
}

}
