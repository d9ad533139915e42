// Constant-entropy balance: the exhaust temperature of the isentropic
// expansion to a given pressure, frozen or in shifting equilibrium.
#include <algorithm>
#include <cmath>

#include "calculator/balance/balance.h"
#include "calculator/equilibrium/equilibrium.h"
#include "calculator/equilibrium/equilibrium_constants.h"
#include "calculator/records/format_records.h"

namespace {

constexpr float kLowestTemperature = 75.0f;  // lower bracket: below every species' data
constexpr int32_t kMaxPasses = 20;           // Newton steps before giving up
constexpr float kMinRatio = 1.0f;            // the effective heat capacity is never below the frozen one
constexpr float kMaxRatio = 16.0f;           // nor more than 16 times it (strong dissociation)
constexpr float kClosedBracket = 2.0f;       // K: bracket narrow enough to interpolate
constexpr float kEntropyTolerance = 1.0E-4f; // relative entropy error accepted as converged

bool presentIn(const CalcState& S, const Vec1<float, kMaxSpecies>& X, int32_t j) {
    return condensedPresent(S, X, j);
}
bool sameFormula(const CalcState& S, int32_t j, int32_t k) {
    for (int32_t i = 1; i <= S.NEL; ++i)
        if (S.ASP(i, j) != S.ASP(i, k)) return false;
    return true;
}

}  // namespace

// PHASET: see balance.h. The temperature of a closed bracket [TL, TH] whose ends hold two condensed
// phases of one species, the lower one only at TL and the upper one only at
// TH (alumina solid and liquid across its freezing plateau): the phase change
// itself, where the upper phase's data begin. On such a plateau the entropy
// jumps at one temperature and the search only narrows the bracket around
// it, so the temperature it ends on depends on where it started; the mixture
// of the two ends lies at the transition. Otherwise T.
float PHASET(const CalcState& S, float TL, float TH, float T) {
    for (int32_t k = S.NG + 1; k <= S.NS; ++k) {
        if (!presentIn(S, S.XHIGH, k) || presentIn(S, S.XLOW, k)) continue;
        const float start = S.TMIN(k, 1);
        if (!(start >= TL && start <= TH)) continue;
        for (int32_t j = S.NG + 1; j <= S.NS; ++j)
            if (j != k && presentIn(S, S.XLOW, j) && !presentIn(S, S.XHIGH, j) && sameFormula(S, j, k)) return start;
    }
    return T;
}

// SBAL: the temperature T at pressure P where the mixture's entropy equals the
// target SS. A Newton search in ln T with the step from a learned ratio of the
// effective heat capacity T dS/dT to CPMIX, kept inside a bracket [TL, TH]
// that starts at [75 K, TC]; once the bracket is under 2 K the composition is
// interpolated between the two bracketing compositions (shifting mode only).
//   T   in/out: the shared TK; start temperature on entry, exhaust temperature on return
//   P   in: exit pressure, atm
//   H   out: exhaust enthalpy, cal, corrected for the remaining entropy error
//   SS  in: target entropy, cal/K (the chamber entropy)
//   TC  in: chamber temperature, the initial upper bracket
//   MODE 0 frozen composition, 1 shifting equilibrium (passed to EQUIL)
// Reads NS, CPMIX; writes X (shifting interpolation), XLOW, XHIGH,
// balance.CPRS(MODE). Tests and lowers condition flag 3: an unconverged
// evaluation never moves a bracket. Writes the non-convergence line.
void SBAL(CalcState& S, float& T, float& P, float& H, float& SS, float& TC, int32_t MODE) {
    static const FormatList kNoConvergence("(' *****NO TEMPERATURE CONVERGENCE-DONT TRUST RESULTS!')");
    const int32_t m = MODE > 0 ? 1 : 0;
    float TH = TC;
    float TL = kLowestTemperature;
    float SH = 0.0f, SL = 0.0f;
    float HH = 0.0f, HL = 0.0f;            // enthalpies at the brackets
    bool highSet = false, lowSet = false;  // brackets set in this call
    float SE = 0.0f;                       // entropy of the last evaluation
    EQUIL(S, T, P, H, SE, MODE);
    float CPR = S.balance.CPRS[m];

    bool interpolate = false;
    bool converged = false;
    for (int32_t pass = 1; pass <= kMaxPasses; ++pass) {
        int32_t K = 0;
        SLITET(S, kUnconverged, K);
        if (K != kRaised) {
            if (SE == SS) {
                converged = true;
                break;
            }
            if (SE < SS) {
                TL = T;
                SL = SE;
                HL = H;
                lowSet = true;
                for (int32_t i = 1; i <= S.NS; ++i) S.XLOW(i) = S.X(i);
            } else {
                TH = T;
                SH = SE;
                HH = H;
                highSet = true;
                for (int32_t i = 1; i <= S.NS; ++i) S.XHIGH(i) = S.X(i);
            }
        }
        CPR = std::min(kMaxRatio, std::max(kMinRatio, CPR));
        // Step in ln T: for a constant heat capacity dS = C dT/T, so the exact
        // downward step exp(R) - 1 keeps the temperature positive.
        const float R = (SS - SE) / (S.CPMIX * CPR);
        float DT = R < 0.0f ? (std::exp(R) - 1.0f) * T : R * T;
        DT = std::min(DT, (TH - T) / 2.0f);
        DT = std::max(DT, (TL - T) / 2.0f);
        T = T + DT;
        const float SPRV = SE;
        if (TH - TL < kClosedBracket) {
            interpolate = true;
            break;
        }
        // Relative to the target's magnitude, so that a target at or below 0
        // (which no chamber state gives) cannot pass the test by its sign.
        if (std::fabs(SE - SS) / std::fabs(SS) < kEntropyTolerance) {
            converged = true;
            break;
        }
        EQUIL(S, T, P, H, SE, MODE);
        // A step too small to change T in single precision gives no slope; keep the last ratio.
        const float dlnT = std::log(T / (T - DT));
        if (dlnT != 0.0f) CPR = (SE - SPRV) / (S.CPMIX * dlnT);
    }
    if (!converged && !interpolate) {
        WRITE(S, S.IOUT, kNoConvergence, {});
        interpolate = true;
    }
    // Entropy-weighted mixture of the bracketing compositions; an amount
    // equal at both ends (a trace held at TOLX) is kept exactly, so that
    // rounding does not lift it above the floor. A frozen composition is the
    // same at both ends and stays. When one bracket was
    // never set in this call its stored composition is not this search's, so
    // the last evaluated composition is kept.
    if (interpolate && MODE == 1 && highSet && lowSet) {
        const float WL = (SH - SS) / (SH - SL);
        const float WH = (SS - SL) / (SH - SL);
        for (int32_t i = 1; i <= S.NS; ++i)
            S.X(i) = S.XLOW(i) == S.XHIGH(i) ? S.XLOW(i) : WL * S.XLOW(i) + WH * S.XHIGH(i);
        mixtureGas(S, P);
        T = PHASET(S, TL, TH, T);
        // The mixture's enthalpy is the same mixture of the ends'. Across a
        // plateau where a phase boils the entropy jumps between the ends,
        // and the last evaluation's enthalpy corrected by T dS, with a T
        // that is neither end's, misses it by the jump times the bracket.
        H = WL * HL + WH * HH;
        S.balance.CPRS[m] = CPR;
        return;
    }
    H = H - (SE - SS) * T;
    S.balance.CPRS[m] = CPR;
}
