/*
 * Supplies the limits and device information that a new InstrumentOptions starts with; fields not
 * assigned here stay zero because both structs are value-initialised.
 */
#include "instrumentoptions.h"

namespace VirtualInstrument {

Protocol::DeviceLimits defaultLimits()
{
    Protocol::DeviceLimits limits{};
    limits.minFreq = 1000000;
    limits.maxFreq = 6000000000;
    limits.minIFBW = 10;
    limits.maxIFBW = 10000;
    limits.maxPoints = 4501;
    limits.cdbm_min = -4000;
    limits.cdbm_max = -1000;
    limits.minRBW = 10;
    limits.maxRBW = 10000;
    return limits;
}

Protocol::DeviceInfo defaultDeviceInfo()
{
    Protocol::DeviceInfo info{};
    info.FW_major = 1;
    info.FW_minor = 3;
    info.HW_Revision = 'B';
    info.extRefAvailable = 0;
    info.extRefInUse = 0;
    info.FPGA_configured = 1;
    info.source_locked = 1;
    info.LO1_locked = 1;
    info.ADC_overload = 0;
    // ManualReadings::read() reports the same 42 and 43 in its own status, so change them
    // together.
    info.temperatures.source = 42;
    info.temperatures.LO1 = 43;
    info.temperatures.MCU = 38;
    return info;
}

}
