// The non-zero coefficients of the species' reactions on the current basis,
// gathered from RCOEF for the correction passes and kept up to date by the
// basis exchange.
#pragma once

#include <cmath>
#include <cstdint>

#include "calculator/state/calc_state.h"
#include "calculator/state/solver_work.h"

// The non-zero coefficients of every species' reaction, gathered from
// RCOEF (a coefficient that is not a number counts as non-zero, as the
// passes' tests of c == 0 take it).
template <int32_t NEL>
void gatherRow(const CalcState& S, ReactionTerms& t, int32_t j) {
    const float* row = &S.RCOEF(j, 1);
    int32_t n = 0;
    float peak = 0.0f;
    for (int32_t k = 1; k <= NEL; ++k) {
        const float c = row[k - 1];
        if (c == 0.0f) continue;
        t.k[j][n] = uint8_t(k);
        ++n;
        const float size = std::fabs(c);
        if (size > peak || size != size) peak = size;  // a NaN stays
    }
    t.n[j] = uint8_t(n);
    t.peak[j] = peak;
}
