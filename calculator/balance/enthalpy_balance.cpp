// Chamber temperature at the propellant's enthalpy: a Newton search on
// temperature with a learned equilibrium/frozen heat-capacity ratio, kept
// inside a bracket of temperatures known too low and too high.
#include <cmath>

#include "calculator/balance/balance.h"
#include "calculator/equilibrium/equilibrium.h"
#include "calculator/records/format_records.h"

namespace {
// Initial bracket, K: the span of the species data.
constexpr float kBracketHigh = 6000.0f;
constexpr float kBracketLow = 75.0f;
constexpr int32_t kPasses = 20;
// Limits of the heat-capacity ratio: dissociation can raise the equilibrium
// heat capacity far above the frozen one, never below it.
constexpr float kRatioMin = 1.0f;
constexpr float kRatioMax = 16.0f;
// A bracket narrower than this is closed: interpolate between its ends.
constexpr float kBracketClosed = 2.0f;
// A step smaller than this (K) is convergence.
constexpr float kStepConverged = 0.1f;
// Bracket ends whose gas totals differ by more than this share lie on either
// side of a boiling plateau.
constexpr float kBoilingShare = 0.01f;
// The chamber on the melting plateau of a condensed species whose lower
// phase's data end where the upper one's begin (MgO at 3100 K): the bracket
// ends lie on either side of it, and the gas's dissociation there takes
// hundreds of cal/K, so an end a kelvin off the transition moves the split
// between the phases by a few hundredths of a mole. The ends are taken
// again at the transition itself, each from its own composition (both
// phases exist there, and neither forms from the other), and mixed by the
// propellant's enthalpy. False (T as on entry) when either end does not
// converge or the enthalpy does not lie between theirs.
bool blendAtTransition(CalcState& S, float& T, float& P, float& SS, float ttr) {
    const float t0 = T;
    Vec1<float, kMaxSpecies> x[2];
    float h[2] = {0.0f, 0.0f}, s[2] = {0.0f, 0.0f};
    for (int32_t end = 0; end < 2; ++end) {
        for (int32_t i = 1; i <= S.NS; ++i) S.X(i) = end == 0 ? S.XLOW(i) : S.XHIGH(i);
        T = ttr;
        EQUIL(S, T, P, h[end], s[end], 1);
        int32_t unconverged = 0;
        SLITET(S, kUnconverged, unconverged);
        if (unconverged == kRaised) {
            T = t0;
            return false;
        }
        for (int32_t i = 1; i <= S.NS; ++i) x[end](i) = S.X(i);
    }
    if (!(h[0] < S.HPROP && S.HPROP < h[1])) {
        T = t0;
        return false;
    }
    const float wl = (h[1] - S.HPROP) / (h[1] - h[0]);
    const float wh = (S.HPROP - h[0]) / (h[1] - h[0]);
    for (int32_t i = 1; i <= S.NS; ++i) {
        S.XLOW(i) = x[0](i);
        S.XHIGH(i) = x[1](i);
        S.X(i) = x[0](i) == x[1](i) ? x[0](i) : wl * x[0](i) + wh * x[1](i);
    }
    mixtureGas(S, P);
    SS = wl * s[0] + wh * s[1];
    return true;
}

}  // namespace

// HBAL: T (= TK, in: starting temperature, out: chamber temperature, K) at
// which the equilibrium enthalpy at P (atm) equals HPROP; SS (out) the
// chamber entropy, cal/K, corrected for the remaining enthalpy error. MODE is
// passed to EQUIL. Reads HPROP, NS, CPMIX; writes X (the chamber
// composition), XLOW, XHIGH, balance.CPR (kept for the next call). Tests and
// lowers flag 3 after every evaluation: an unconverged composition moves no
// bracket. When the passes run out, "NO TEMPERATURE CONVERGENCE" is written.
// A closed bracket or exhausted passes take the enthalpy-weighted mixture of
// the two bracket compositions, but only when both brackets were set in this
// call; otherwise the last evaluated composition stays (the other bracket
// holds nothing of this case). A search that ends at the top of the bracket
// with the enthalpy still too low cannot be computed (CASEERR).
void HBAL(CalcState& S, float& T, float& P, float& SS, int32_t MODE) {
    static const FormatList fNoConv("(' *****NO TEMPERATURE CONVERGENCE-DONT TRUST RESULTS!')");
    float& CPR = S.balance.CPR;
    float& HH = S.balance.HH;
    float& HL = S.balance.HL;
    float th = kBracketHigh, tl = kBracketLow;
    bool lowSet = false, highSet = false;
    float sl = 0.0f, sh = 0.0f;  // entropies at the brackets
    float H = 0.0f;
    EQUIL(S, T, P, H, SS, MODE);

    bool interpolate = false;
    int32_t pass = 0;
    for (pass = 1; pass <= kPasses; ++pass) {
        int32_t unconverged = 0;
        SLITET(S, kUnconverged, unconverged);
        if (unconverged != kRaised) {
            if (H == S.HPROP) break;
            if (H < S.HPROP) {
                tl = T;
                HL = H;
                sl = SS;
                lowSet = true;
                for (int32_t i = 1; i <= S.NS; ++i) S.XLOW(i) = S.X(i);
            } else {
                th = T;
                HH = H;
                sh = SS;
                highSet = true;
                for (int32_t i = 1; i <= S.NS; ++i) S.XHIGH(i) = S.X(i);
            }
        }
        CPR = std::fmin(kRatioMax, std::fmax(kRatioMin, CPR));
        float dt = -(H - S.HPROP) / (CPR * S.CPMIX);
        dt = std::fmin(dt, (th - T) / 2.0f);
        dt = std::fmax(dt, (tl - T) / 2.0f);
        T = T + dt;
        const float hprv = H;
        if (th - tl < kBracketClosed) {
            interpolate = true;
            break;
        }
        if (std::fabs(dt) < kStepConverged) break;
        EQUIL(S, T, P, H, SS, MODE);
        CPR = (H - hprv) / (dt * S.CPMIX);
    }
    if (pass > kPasses) {
        WRITE(S, S.IOUT, fNoConv, {});
        interpolate = true;
    }
    // Still below the propellant's enthalpy at the top of the bracket, the
    // end of the species data: the chamber is hotter than any state the
    // data describe, and the state reached there is not the chamber's.
    if (!highSet && lowSet && T >= kBracketHigh - kBracketClosed) CASEERR(S, "CHAMBER TEMPERATURE ABOVE 6000 K");
    if (interpolate && MODE == 1 && lowSet && highSet) {
        const float ttr = PHASET(S, tl, th, 0.0f);
        if (ttr > 0.0f && blendAtTransition(S, T, P, SS, ttr)) return;
        const float wl = (HH - S.HPROP) / (HH - HL);
        const float wh = (S.HPROP - HL) / (HH - HL);
        // An amount equal in both compositions (a trace species at the floor)
        // stays exactly as it is: the weights' rounding must not lift it
        // above the floor, where the report would list it.
        for (int32_t i = 1; i <= S.NS; ++i)
            S.X(i) = S.XLOW(i) == S.XHIGH(i) ? S.XLOW(i) : wl * S.XLOW(i) + wh * S.XHIGH(i);
        mixtureGas(S, P);
        // The mixture's entropy is the same mixture of the ends' (its
        // enthalpy is the propellant's). Across a plateau where a phase
        // boils the entropy jumps between the ends, and the last
        // evaluation's entropy corrected by dH / T misses the jump's share.
        SS = wl * sl + wh * sh;
        return;
    }
    SS = SS - (H - S.HPROP) / T;
}

// mixtureGas: see balance.h. The frozen heat capacity is always the
// mixture's own: across a melting plateau (alumina freezing at the exit) the
// liquid and the solid end differ in heat capacity by a third, and the last
// evaluated end, which depends on where the search came from, printed
// CP/CV 1.1800 in one run and 1.1722 in another. Across a plateau where a
// species boils or condenses the two ends also hold very different amounts
// of gas, and the mixture's gas volume is neither end's. Elsewhere (a
// melting plateau, or one branch) the last evaluation's gas total is the
// mixture's to within the bracket's width and is kept.
void mixtureGas(CalcState& S, float& P) {
    float gasLow = 0.0f, gasHigh = 0.0f;
    for (int32_t k = 1; k <= S.NG; ++k) {
        if (S.XLOW(k) > 0.0f) gasLow += S.XLOW(k);
        if (S.XHIGH(k) > 0.0f) gasHigh += S.XHIGH(k);
    }
    float gas = 0.0f, cp = 0.0f;
    for (int32_t k = 1; k <= S.NS; ++k) {
        cp += S.CPMOL(k) * S.X(k);
        if (k <= S.NG && S.X(k) > 0.0f) gas += S.X(k);
    }
    S.CPMIX = cp;
    if (std::fabs(gasLow - gasHigh) <= kBoilingShare * std::fmax(gasLow, gasHigh)) return;
    S.GASMOL = gas;
    S.X(S.NSV) = P / gas;
}
