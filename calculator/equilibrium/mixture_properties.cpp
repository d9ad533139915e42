// Properties of the whole mixture from the species functions of the last
// GIBBS evaluation.
#include <algorithm>
#include <cmath>

#include "calculator/equilibrium/equilibrium.h"

// THERMO: mixture enthalpy H (cal) and entropy SS (cal/K) for WTOT grams.
// T is not used: the species functions are those GIBBS left. Reads NS, NG,
// X(1..NS), X(NSV) = ln(P/n) unchanged, HMOL, SMOL, CPMOL. Writes CPMIX (sum
// of Cp x over every species, whatever the sign of x) and GASMOL (sum of the
// positive gas amounts). Gases enter the entropy at their partial pressures,
// condensed species with their standard entropy. No flags.
void THERMO(CalcState& S, float& T, float& H, float& SS) {
    (void)T;
    // Each sum takes its terms in species order; the gases' five sums run
    // in one loop.
    float cp = 0.0f, h = 0.0f, s0 = 0.0f;
    float gas = 0.0f, lsum = 0.0f;
    const int32_t gases = std::min(S.NG, S.NS);
    for (int32_t j = 1; j <= gases; ++j) {
        const float x = S.X(j);
        cp += S.CPMOL(j) * x;
        h += S.HMOL(j) * x;
        s0 += S.SMOL(j) * x;
        if (x > 0.0f) {
            gas += x;
            lsum += x * cachedLog(S.solver.lnCache, j, x);
        }
    }
    for (int32_t j = gases + 1; j <= S.NS; ++j) {
        const float x = S.X(j);
        cp += S.CPMOL(j) * x;
        h += S.HMOL(j) * x;
        s0 += S.SMOL(j) * x;
    }
    for (int32_t j = gases + 1; j <= S.NG; ++j) {
        const float x = S.X(j);
        if (x > 0.0f) {
            gas += x;
            lsum += x * cachedLog(S.solver.lnCache, j, x);
        }
    }
    S.CPMIX = cp;
    S.GASMOL = gas;
    H = h;
    SS = s0 - kGasConstant * (lsum + gas * S.X(S.NSV));
}
