// Run control: the driver of the calculator, above every other layer.
#pragma once

#include <cstdint>

#include "calculator/input/input.h"
#include "calculator/state/calc_state.h"

// Entry of the calculator: start-up, then the case loop. Returns the exit status.
int32_t MAIN(CalcState& S);

// tarvo's arguments: -1 when the run goes on (S.io.caseInputArg set when a
// case input is named), else the exit status after the usage or version.
int32_t COMMANDLINE(CalcState& S, int argc, char** argv);
