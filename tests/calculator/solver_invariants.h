// Physical checks of an equilibrium composition, independent of the solver's
// own bookkeeping: element conservation and the equilibrium of every present
// species' formation reaction, recomputed from GMOL.
#pragma once

#include <cmath>

#include "calculator/run/calc_state.h"

// Largest |BGA - sum X ASP| / BGA over the elements with BGA != 0.
inline float elementBalanceError(const CalcState& S) {
    float worst = 0.0f;
    for (int32_t i = 1; i <= S.NEL; ++i) {
        if (S.BGA(i) == 0.0f) continue;
        double sum = 0.0;
        for (int32_t j = 1; j <= S.NS; ++j) sum += double(S.X(j)) * S.ASP(i, j);
        worst = std::fmax(worst, float(std::fabs(S.BGA(i) - sum) / std::fabs(S.BGA(i))));
    }
    return worst;
}

// Largest residual of the formation reactions of the non-basis species that
// are present above the trace amount: ln p_j - sum_k RCOEF ln p_k + dG/RT for
// a gas, the same without ln p_j for a condensed species (activity 1). Call
// after EQUIL returned, at its temperature T (X(NSV) then holds P/n).
inline float reactionResidual(const CalcState& S, float T) {
    float worst = 0.0f;
    const double lnpn = std::log(double(S.X(S.NSV)));
    for (int32_t j = 1; j <= S.NS; ++j) {
        if (S.ISTAT(j) == 0 || S.X(j) <= S.TOLX * 10.0f) continue;
        double dg = S.GMOL(j), sl = 0.0;
        for (int32_t k = 1; k <= S.NEL; ++k) {
            const float c = S.RCOEF(j, k);
            if (c == 0.0f) continue;
            const int32_t b = S.IBAS(k);
            dg -= c * double(S.GMOL(b));
            if (b <= S.NG) sl += c * (std::log(double(S.X(b))) + lnpn);
        }
        double r = dg / (1.9871 * T) - sl;
        if (j <= S.NG) r += std::log(double(S.X(j))) + lnpn;
        worst = std::fmax(worst, float(std::fabs(r)));
    }
    return worst;
}
