// Isentropic state at a prescribed temperature: the pressure at which the
// shifting-equilibrium mixture at T has the chamber entropy. Used to place
// the points where the set of condensed species changes along the expansion.
#include <algorithm>
#include <cmath>

#include "calculator/balance/balance.h"
#include "calculator/equilibrium/equilibrium.h"
#include "calculator/records/format_records.h"
#include "calculator/species/species.h"

namespace {

constexpr int32_t kOuterPasses = 20;          // coupled composition/pressure passes
constexpr int32_t kPartialPasses = 3;         // partial passes after each full one
constexpr int32_t kBisections = 20;           // probes of the fallback bisection
constexpr float kBisectionWidth = 8.0E-5f;    // relative bracket width of the bisection result
constexpr float kBalanceTolerance = 1.0E-5f;  // relative element imbalance that forces a new basis
constexpr float kReactionKeyBase = 50.0f;     // RKEY = 50 - DGRT ranks favourable species first
constexpr int32_t kNewBasis = 1;              // condition flag: select the basis anew
constexpr int32_t kUnconverged = 3;           // condition flag: no convergence
constexpr int32_t kSignificantChange = 4;     // condition flag: a pass changed an amount significantly
constexpr int32_t kRaised = 1;                // SLITET answer for a raised flag
constexpr int32_t kTrace = 13;                // option: iteration trace

// Ideal-gas isotherm: dS = -n R dP/P, so the pressure that removes the
// entropy error SE - S is P exp((SE - S) / (n R)); FAC damps later passes.
void movePressure(const CalcState& S, float& P, float SE, float SS, float FAC) {
    P = P * std::exp((SE - SS) / (FAC * S.GASMOL * kGasConstant));
}

// The composition's element balance against BGA; raise flag 1 when some
// element is off by a relative 1.0E-5 or more of its largest carrier amount.
void checkElementBalance(CalcState& S) {
    for (int32_t j = 1; j <= S.NEL; ++j) {
        float sum = 0.0f;
        float largest = 0.0f;
        for (int32_t k = 1; k <= S.NS; ++k) {
            if (S.ASP(j, k) == 0.0f) continue;
            sum += S.X(k) * S.ASP(j, k);
            largest = std::max(largest, S.X(k));
        }
        // No carrier present at all counts as out of balance.
        if (largest == 0.0f || std::fabs(S.BGA(j) - sum) / largest >= kBalanceTolerance) {
            SLITE(S, kNewBasis);
            return;
        }
    }
}

bool flagRaised(CalcState& S, int32_t flag) {
    int32_t K = 0;
    SLITET(S, flag, K);
    return K == kRaised;
}

}  // namespace

// TSBAL: the pressure P in [PB, PA] at which the equilibrium mixture at the
// temperature T has the entropy SS. The equilibrium iteration with a pressure
// update after every composition pass; falls back to TSALT's bisection when
// the coupled iteration does not settle.
//   T   in: the prescribed temperature; the shared TK itself (a basis
//       exchange in a pass re-evaluates reaction constants at TK)
//   P   out: the pressure found, atm
//   H   out: mixture enthalpy there, cal
//   SS  in: the prescribed entropy, cal/K
//   PA, PB in: upper and lower pressure of the bracket
// Reads NEL, NS, ASP, BGA, DGRT, GASMOL; writes X, RKEY, ITER, IOPT(18)
// (1 only while the coupled iteration runs). Raises flag 1 for an element
// imbalance; tests and lowers flag 4 after each pass. On return GASMOL and
// CPMIX describe the returned composition.
void TSBAL(CalcState& S, float& T, float& P, float& H, float& SS, float& PA, float& PB) {
    static const FormatList kIterLine("(I5,F10.0,F12.3)");
    static const FormatList kAmounts("(1P10E13.4)");
    S.IOPT(18) = 1;
    P = (PA + PB) / 2.0f;
    GIBBS(S, T);
    FIXBAS(S);
    checkElementBalance(S);
    DEFIOJ(S);
    REACT(S, T);
    for (int32_t k = 1; k <= S.NS; ++k) S.RKEY(k) = kReactionKeyBase - S.DGRT(k);

    float SE = 0.0f;
    S.ITER = 1;
    for (int32_t pass = 1; pass <= kOuterPasses; ++pass) {
        P = std::min(PA, std::max(PB, P));
        TWITCH(S, P, 0);
        THERMO(S, T, H, SE);
        float FAC = 1.0f;
        if (S.ITER > 5) FAC = 2.0f;
        if (S.ITER > 10) FAC = 4.0f;
        movePressure(S, P, SE, SS, FAC);
        if (!flagRaised(S, kSignificantChange)) {
            S.IOPT(18) = 0;
            return;
        }
        if (S.IOPT(kTrace) == 1) {
            WRITE(S, S.IOUT, kIterLine, {S.ITER, T, P});
            ValueList amounts;
            for (int32_t k = 1; k <= S.NS; ++k) amounts.add(S.X(k));
            WRITE(S, S.IOUT, kAmounts, amounts);
        }
        for (int32_t n = 1; n <= kPartialPasses; ++n) {
            TWITCH(S, P, 1);
            THERMO(S, T, H, SE);
            movePressure(S, P, SE, SS, FAC);
            if (!flagRaised(S, kSignificantChange)) break;
        }
        S.ITER = S.ITER + 1;
    }
    S.IOPT(18) = 0;
    TSALT(S, T, P, H, SS, PA, PB);
}

// TSALT: the same answer by bisection on pressure, every probe a full
// equilibrium at T; the entropy falls as the pressure rises. Returns the
// midpoint after the last probe, with that probe's H and composition.
// Writes "TSALT STOP" and raises flag 3 when 20 probes do not narrow the
// bracket to a relative 8.0E-5. Arguments as TSBAL.
void TSALT(CalcState& S, float& T, float& P, float& H, float& SS, float& PA, float& PB) {
    static const FormatList kProbeLine("(' TSBAL ',I5,F8.1,3F12.3)");
    static const FormatList kStop("(' TSALT STOP')");
    float PLO = PB;
    float PHI = PA;
    P = (PA + PB) / 2.0f;
    float SE = 0.0f;
    for (int32_t n = 1; n <= kBisections; ++n) {
        EQUIL(S, T, P, H, SE, 1);
        if (S.IOPT(kTrace) != 0) WRITE(S, S.IOUT, kProbeLine, {n, T, SE, PHI, PLO});
        if (SE > SS) PLO = P;
        if (SE < SS) PHI = P;
        P = (PHI + PLO) / 2.0f;
        if ((PHI - PLO) / PLO < kBisectionWidth) return;
    }
    WRITE(S, S.IOUT, kStop, {});
    SLITE(S, kUnconverged);
}
