#pragma once

#include "instrumentoptions.h"

#include <string>
#include <vector>

namespace VirtualInstrument {

// The instruments that the environment asks for, when the stand-in is preloaded into the program:
//   VNA_VIRTUAL_SERIALS     comma-separated serial numbers; unset: one instrument "VIRTUAL-0001",
//                           empty: none
//   VNA_VIRTUAL_SPEED       "ifbw" (paced by the IF bandwidth, default), "usb" (full-speed USB)
//                           or "unlimited"
//   VNA_VIRTUAL_STEP        how the points of a sweep are placed: "exact" (default), "hertz" (the
//                           step rounded to whole hertz) or "float" (the step in single precision)
//   VNA_VIRTUAL_CONNECTION  "dut" (default), "through", "open", "short" or "load"
//   VNA_VIRTUAL_NOISE       standard deviation of the added noise, linear (default 0)
//   VNA_VIRTUAL_SEED        seed of the noise (default 1)
//   VNA_VIRTUAL_TONE        the signals that the spectrum analyzer sees at port 1 (port 2 sees
//                           them through what is connected): "FREQUENCY,LEVEL" in Hz and dBm,
//                           several separated by ";", or "none" (default "1e9,-30")
//   VNA_VIRTUAL_CONTROL     path of a named pipe (created if missing) through which a person or a
//                           script changes what is connected while the program runs, one command
//                           a line, for every instrument above: "port1 open", "port2 short",
//                           "port1 load", "port2 nothing", "through", "dut" (see controlchannel.h);
//                           for example: echo "port1 short" > "$VNA_VIRTUAL_CONTROL"
// Throws std::runtime_error naming the variable whose value is not understood.
std::vector<InstrumentOptions> instrumentsFromEnvironment();

// The path of the control pipe, or empty when there is none.
std::string controlPathFromEnvironment();

}
