// Isentropic state at a prescribed temperature: the pressure at which the
// shifting-equilibrium mixture at T has the chamber entropy. Used to place
// the points where the set of condensed species changes along the expansion.
#include <algorithm>
#include <cmath>

#include "calculator/balance/balance.h"
#include "calculator/equilibrium/equilibrium.h"
#include "calculator/equilibrium/equilibrium_constants.h"
#include "calculator/equilibrium/nonzero_scan.h"
#include "calculator/records/format_records.h"
#include "calculator/species/species.h"

namespace {

constexpr int32_t kOuterPasses = 20;          // coupled composition/pressure passes
constexpr int32_t kPartialPasses = 3;         // partial passes after each full one
// Probes of the fallback bisection. Twenty halve a bracket of 1 to 100 atm
// to 1e-4 of its lower end; a bracket from the exit to far above the chamber
// pressure needs a few more, so the bisection goes on to forty before it
// gives up (a bisection that closes within twenty is the same either way).
constexpr int32_t kBisections = 40;
constexpr float kBisectionWidth = 8.0E-5f;    // relative bracket width of the bisection result
constexpr float kReactionKeyBase = 50.0f;     // RKEY = 50 - DGRT ranks favourable species first
constexpr int32_t kSignificantChange = 4;     // condition flag: a pass changed an amount significantly
// An unconverged probe of the bisection counts when only a trace species is
// off: below this share of the moles, and by an affinity whose product with
// the share is below kTraceMisplaced (a few cal in 100 g).
constexpr float kTraceShare = 1.0E-3f;
constexpr float kTraceMisplaced = 1.0E-5f;
// A bisection that closes with its last probe's entropy this far from the
// target (relative) closed on a jump of the entropy, not on the answer.
constexpr float kEntropyJump = 1.0E-4f;
// A probe that fails moves no end, so the next probe is at the same pressure,
// starting from the state the failure left. Once that retry has failed as
// well, every later probe would repeat it: the bisection gives up.
constexpr int32_t kRetriesHere = 1;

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
        forNonZero(&S.ASP(j, 1), S.NS, [&](int32_t k) {
            sum += S.X(k) * S.ASP(j, k);
            largest = std::max(largest, S.X(k));
        });
        // No carrier present at all counts as out of balance.
        if (largest == 0.0f || std::fabs(S.BGA(j) - sum) / largest >= kRebasisImbalance) {
            SLITE(S, kNewBasis);
            return;
        }
    }
}

// The composition WL XLOW + (1 - WL) XHIGH at (T, P) with its enthalpy H,
// gas total and heat capacity: both ends were evaluated at T, so every
// property is the same mixture of theirs.
void mixEnds(CalcState& S, float& T, float P, float& H, float WL) {
    const float WH = 1.0f - WL;
    float gas = 0.0f;
    for (int32_t k = 1; k <= S.NS; ++k) {
        S.X(k) = S.XLOW(k) == S.XHIGH(k) ? S.XLOW(k) : WL * S.XLOW(k) + WH * S.XHIGH(k);
        if (k <= S.NG && S.X(k) > 0.0f) gas += S.X(k);
    }
    S.X(S.NSV) = std::log(P / gas);
    float SE = 0.0f;
    THERMO(S, T, H, SE);
    S.X(S.NSV) = std::exp(S.X(S.NSV));
}

// A probe whose passes did not settle but whose state misses equilibrium
// only in a trace species, by an amount that shifts nothing the balance
// measures: the passes near the phase boundary of a trace condensed species
// swing its gaseous partners by a few percent without end. The species
// farthest off holds less than kTraceShare of the moles and its affinity
// times its share stays below kTraceMisplaced.
bool onlyTraceOff(const CalcState& S, float& T, float& P) {
    int32_t fail = 0, at = 0;
    float value = 0.0f, psum = 0.0f;
    EQCHECK(S, T, P, fail, at, value, psum);
    if (fail == kEquilibrium) return true;
    if (fail != kOffEquilibrium || at < 1) return false;
    float moles = 0.0f;
    for (int32_t k = 1; k <= S.NS; ++k)
        if (S.X(k) > 0.0f) moles += S.X(k);
    const float share = S.X(at) / moles;
    return share < kTraceShare && share * std::fabs(value) < kTraceMisplaced;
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
// Reads NEL, NS, ASP, BGA, DGRT, GASMOL; writes X, RKEY, ITER, IOPT(kCoupledDerivative)
// (1 only while the coupled iteration runs). Raises flag 1 for an element
// imbalance; tests and lowers flag 4 after each pass. On return GASMOL and
// CPMIX describe the returned composition.
void TSBAL(CalcState& S, float& T, float& P, float& H, float& SS, float& PA, float& PB) {
    static const FormatList kIterLine("(I5,F10.0,F12.3)");
    static const FormatList kAmounts("(1P10E13.4)");
    S.IOPT(kCoupledDerivative) = 1;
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
        const float passP = P;  // the pressure the composition was formed at
        float FAC = 1.0f;
        if (S.ITER > 5) FAC = 2.0f;
        if (S.ITER > 10) FAC = 4.0f;
        movePressure(S, P, SE, SS, FAC);
        if (!flagRaised(S, kSignificantChange)) {
            S.IOPT(kCoupledDerivative) = 0;
            // A settled composition that is no equilibrium is not taken: the
            // bisection finds the pressure from true equilibria. It is
            // checked at the pressure of its pass; the pressure returned has
            // moved on by the last correction (up to half a percent), which
            // in the check would show as an affinity of that size.
            int32_t fail = 0, at = 0;
            float value = 0.0f, psum = 0.0f;
            EQCHECK(S, T, passP, fail, at, value, psum);
            if (fail != kEquilibrium) {
                TSALT(S, T, P, H, SS, PA, PB);
                return;
            }
            return;
        }
        if (S.IOPT(kTraceIterations) == 1) {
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
    S.IOPT(kCoupledDerivative) = 0;
    TSALT(S, T, P, H, SS, PA, PB);
}

// TSALT: the same answer by bisection on pressure, every probe a full
// equilibrium at T; the entropy falls as the pressure rises. Returns the
// midpoint after the last probe, with that probe's H and composition. A
// probe whose equilibrium did not converge (flag 3, tested and lowered here)
// moves no end of the bracket, unless only a trace species is off its
// equilibrium; the next probe continues from it. Where the
// entropy jumps inside the closed bracket (a phase that forms or vanishes
// right at that pressure, as a boiling liquid does, so that no single-phase
// state has the entropy sought) the result is the mixture of the two end
// compositions that has it. Writes "TSALT STOP" and raises flag 3 when 40
// probes do not narrow the bracket to a relative 8.0E-5, or when a failed
// probe's retry at the same pressure fails too; a probe with the
// entropy sought exactly ends the search there. Arguments as TSBAL;
// uses XLOW, XHIGH as scratch.
void TSALT(CalcState& S, float& T, float& P, float& H, float& SS, float& PA, float& PB) {
    static const FormatList kProbeLine("(' TSBAL ',I5,F8.1,3F12.3)");
    static const FormatList kStop("(' TSALT STOP')");
    float PLO = PB;
    float PHI = PA;
    P = (PA + PB) / 2.0f;
    float SE = 0.0f;
    float SLO = 0.0f, SHI = 0.0f;  // entropy at the low- and high-pressure ends, when set here
    bool loSet = false, hiSet = false;
    int32_t failedHere = 0;  // probes in a row that failed at this pressure
    for (int32_t n = 1; n <= kBisections; ++n) {
        EQUIL(S, T, P, H, SE, 1);
        if (S.IOPT(kTraceIterations) != 0) WRITE(S, S.IOUT, kProbeLine, {n, T, SE, PHI, PLO});
        if (!flagRaised(S, kUnconverged) || onlyTraceOff(S, T, P)) {
            failedHere = 0;
            // A probe with the entropy sought exactly is the answer: it
            // would move neither end, and every later probe would repeat it.
            if (SE == SS) return;
            if (SE > SS) {
                PLO = P;
                SLO = SE;
                loSet = true;
                for (int32_t k = 1; k <= S.NS; ++k) S.XLOW(k) = S.X(k);
            }
            if (SE < SS) {
                PHI = P;
                SHI = SE;
                hiSet = true;
                for (int32_t k = 1; k <= S.NS; ++k) S.XHIGH(k) = S.X(k);
            }
        } else if (++failedHere > kRetriesHere) {
            break;
        }
        const float probe = P;
        P = (PHI + PLO) / 2.0f;
        if ((PHI - PLO) / PLO < kBisectionWidth) {
            if (std::fabs(SE - SS) >= kEntropyJump * std::fabs(SS) && loSet && hiSet && SLO != SHI)
                mixEnds(S, T, probe, H, (SS - SHI) / (SLO - SHI));
            return;
        }
    }
    WRITE(S, S.IOUT, kStop, {});
    SLITE(S, kUnconverged);
}
