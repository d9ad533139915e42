// Run control: the driver of the calculator, above every other layer.
#pragma once

#include <cstdint>

#include "calculator/input/input.h"
#include "calculator/state/calc_state.h"

// Entry of the calculator: start-up, then the case loop. Returns the exit status.
int32_t MAIN(CalcState& S);
