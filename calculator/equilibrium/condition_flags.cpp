// Condition flags shared by the solver and the balances: each raised flag is
// consumed by exactly one test, so a signal is never seen twice.
#include "calculator/equilibrium/equilibrium.h"

namespace {
constexpr int32_t kFlagCount = 4;  // new basis; independent column; no convergence; pass changed X
}

// SLITE: I = 0 lowers flags 1..4; I = 1..4 raises flag I (a raised flag stays
// raised). Writes LFLAG. Other values of I are ignored.
void SLITE(CalcState& S, int32_t I) {
    if (I == 0) {
        for (int32_t k = 1; k <= kFlagCount; ++k) S.LFLAG(k) = 0;
    } else if (I >= 1 && I <= kFlagCount) {
        S.LFLAG(I) = 1;
    }
}

// SLITET: tests flag I (1..4) and lowers it. J = 1 when it was raised,
// J = 2 when it was lowered already. Reads and writes LFLAG.
void SLITET(CalcState& S, int32_t I, int32_t& J) {
    J = 2;
    if (I < 1 || I > kFlagCount) return;
    if (S.LFLAG(I) != 0) {
        J = 1;
        S.LFLAG(I) = 0;
    }
}
