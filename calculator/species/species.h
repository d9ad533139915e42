// Species data: selection of the combustion species and their functions.
#pragma once

#include <cstdint>

#include "calculator/state/calc_state.h"

// Select the species of the element system from the species data file.
void SEARCH(CalcState& S, int32_t& IERR);
// Heat capacity, enthalpy, entropy and free energy of every species at T.
void GIBBS(CalcState& S, float& T);
