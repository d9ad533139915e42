// Case report: chamber and exhaust state blocks.
#pragma once

#include <cstdint>

#include "calculator/state/calc_state.h"

void OUT(CalcState& S, float& P, float& T, float& H, float& SS, int32_t K);
