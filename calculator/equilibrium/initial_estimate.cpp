// Starting composition of a case: the propellant's elements carried by the
// simplest species, then every other species formed in turn, the most stable
// first, with half of what its scarcest basis species allows.
#include <cmath>

#include "calculator/equilibrium/equilibrium.h"
#include "calculator/equilibrium/equilibrium_constants.h"
#include "calculator/species/species.h"

namespace {
// Ranking key base of the first selection: 10 minus the root atom counts, so
// atoms (9) come before diatomic elements (8.59) before heteroatomic pairs (8).
constexpr float kSimplestKey = 10.0f;
// The mole-number floor is WTOT / 10^(IOPT(kTraceFloor) + 8).
constexpr int32_t kTraceExponent = 8;
// Each species takes half of the largest amount the basis amounts allow.
constexpr float kShare = 0.5f;
}  // namespace

// TRACEAMOUNT, TRACES: the mole-number floor of a case's equilibria, TOLX = WTOT /
// 10^(IOPT(kTraceFloor) + 8), the power formed with the integer exponent. A case that
// reuses the previous composition needs it as much as a new one: the
// previous case ends with the ten times higher floor of its final
// performance step, and a floor holds every trace gas at TOLX whatever its
// equilibrium amount.
float TRACEAMOUNT(const CalcState& S) {
    float power = 1.0f;
    for (int32_t n = 0; n < S.IOPT(kTraceFloor) + kTraceExponent; ++n) power *= 10.0f;
    return S.WTOT / power;
}

void TRACES(CalcState& S) { S.TOLX = TRACEAMOUNT(S); }

// GUESS: starting composition at T (K) for a new case; P is not used.
// Writes TOLX, RKEY (finally = X), X(1..NS), DGRT (left negated), IORD, and
// the basis (IBAS, ISTAT, BINV, RCOEF) through DEFIOJ and REACT. Reads WTOT,
// IOPT(kTraceFloor), ASP, GMOL (after its own GIBBS call). Lowers all flags, then
// raises flag 1 so that the first EQUIL selects its basis by amount.
void GUESS(CalcState& S, float& T, float& P) {
    (void)P;
    TRACES(S);

    for (int32_t j = 1; j <= S.NS; ++j) {
        float roots = 0.0f;
        for (int32_t i = 1; i <= S.NEL; ++i) roots += std::sqrt(std::fabs(S.ASP(i, j)));
        S.RKEY(j) = kSimplestKey - roots;
    }
    SLITE(S, kNewBasis);
    GIBBS(S, T);
    for (int32_t j = 1; j <= S.NS; ++j) S.X(j) = 0.0f;

    DEFIOJ(S);
    REACT(S, T);
    for (int32_t j = 1; j <= S.NS; ++j) S.DGRT(j) = -S.DGRT(j);
    RANK(S, S.IORD, S.DGRT, S.NS);

    Vec1<float, kMaxElements> V;
    for (int32_t l = 1; l <= S.NS; ++l) {
        const int32_t j = S.IORD(l);
        if (S.ISTAT(j) <= kBasis || unavailable(S, j)) continue;
        float dlo = 0.0f, dhi = 0.0f;
        SETUP(S, V, dlo, dhi, j);
        const float xi = kShare * dhi;
        S.X(j) = S.X(j) + xi;
        for (int32_t k = 1; k <= S.NEL; ++k) S.X(S.IBAS(k)) = S.X(S.IBAS(k)) - xi * S.RCOEF(j, k);
    }

    SLITE(S, kAllFlags);
    SLITE(S, kNewBasis);
    for (int32_t j = 1; j <= S.NS; ++j) S.RKEY(j) = S.X(j);
}
