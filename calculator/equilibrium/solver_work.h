// Values the routines of this subsystem keep between calls. Plain data only:
// the whole calculation state is zero-filled at start.
#pragma once

#include <cstdint>

#include "calculator/state/vec1.h"

struct CalcState;

struct SolverWork {
    // Gram-Schmidt record of the basis selection in progress (LINDEP): kept
    // from one candidate column to the next while DEFIOJ offers them.
    Vec1<float, 12> DSQ;       // squared length of orthogonalised column i
    Mat1<float, 12, 12> UTR;   // unit upper-triangular: column i = sum_m UTR(m,i) * accepted species m
    // When set, called at the end of every EQUIL with its temperature (K),
    // pressure (atm) and mode: the tests check the element balance and the
    // reaction equilibrium of every composition a whole run computes.
    void (*equilibriumHook)(const CalcState& S, float T, float P, int32_t MODE, void* context);
    void* equilibriumContext;
};
