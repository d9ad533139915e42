// The minor-gas step of the correction pass, decided without the exponential
// of its equilibrium amount wherever that can be done exactly.
#pragma once

#include <cmath>
#include <limits>

// Minor gases small against the reaction's range (1 %) are substituted
// directly with their equilibrium amount.
constexpr float kMinorShare = 0.01f;
// Direct substitution is skipped when within 0.08 % of the equilibrium amount.
constexpr float kSubstTol = 0.0008f;

// What the minor-gas step of a species comes to, decided where possible
// without its equilibrium amount xeq = (float) exp(lneq), an exponential in
// double precision and the costliest operation of a pass. The step
// substitutes xeq (at least TOLX) when X + xeq is at most 1 % of the
// reaction's range, and leaves X as it is when X is within 0.08 % of that;
// otherwise the species takes a Newton step. The answer is the one the exact
// amount gives, from bounds on it:
//   - X alone past 1 % of the range: X + xeq is too, rounded or not;
//   - far below (lneq <= -80, xeq under 2e-35): X + xeq is X itself and xeq
//     is below TOLX, so the substituted amount is TOLX;
//   - d = lneq - ln X, ln X in single precision (within 7.7e-6 when
//     |ln X| < 128): below -2e-3, xeq is under 0.9981 X, which settles both
//     tests when that is below TOLX; within 2e-3, the estimate
//     X (1 + d + d^2/2) is within 8e-6 of xeq, and each test is decided from
//     it only when it passes or fails by a relative 2e-5 or more. The tests
//     against the estimate compare products instead of quotients (a share
//     of the range against the range times the threshold, |1 - X / e|
//     against the tolerance times e): double rounding moves either side by
//     a relative 1e-16, which the margin of 2e-5 leaves no room to matter,
//     and a product costs a fraction of a division.
enum class MinorGas {
    Undecided,  // take the exact amount and decide with it
    Stepped,    // not substituted: a Newton step follows
    Unchanged,  // substituted, but within 0.08 % of the current amount
    Floor,      // substituted, and the amount is TOLX
};

// X > 0 the amount, LNX() its logarithm (called only when needed), RANGE the
// reaction's range min(-DLO, DHI), TOLX the trace amount, SHARE the float
// quotient X / RANGE as the pass forms it for its bound (used only when
// RANGE is positive and finite, where it is that quotient).
template <typename LnX>
MinorGas minorGasOutcome(float x, LnX lnX, double lneq, float range, float tolx, float share) {
    constexpr double kFarBelow = -80.0;
    constexpr double kNear = 2.0e-3;
    constexpr double kMargin = 2.0e-5;
    if (!(range > 0.0f) || !(range <= std::numeric_limits<float>::max())) return MinorGas::Undecided;
    // X + xeq is at least X, and so is its rounded value: past 1 % with X alone.
    if (share > kMinorShare) return MinorGas::Stepped;
    if (lneq <= kFarBelow) {
        if (!(x > 1.0e-27f) || !(tolx > 1.0e-30f)) return MinorGas::Undecided;
        return MinorGas::Floor;
    }
    const float lnx = lnX();
    if (!(std::fabs(lnx) < 128.0f)) return MinorGas::Undecided;
    const double d = lneq - double(lnx);
    const double r = double(range);
    if (d < -kNear) {
        // xeq below 0.9981 X: when that is below TOLX and X + 0.9981 X within
        // 1 % of the range, the substituted amount is TOLX.
        constexpr double kBelow = 0.9981;
        const double upper = double(x) * kBelow;
        if (upper < double(tolx) && double(x) * (1.0 + kBelow) < double(kMinorShare) * (1.0 - kMargin) * r)
            return MinorGas::Floor;
        return MinorGas::Undecided;
    }
    if (d > kNear) return MinorGas::Undecided;
    const double e = double(x) * (1.0 + d + 0.5 * d * d);
    const double sum = double(x) + e;
    if (sum > double(kMinorShare) * (1.0 + kMargin) * r) return MinorGas::Stepped;
    if (!(sum < double(kMinorShare) * (1.0 - kMargin) * r)) return MinorGas::Undecided;
    if (e * (1.0 + kMargin) < double(tolx)) return MinorGas::Floor;
    if (!(e > double(tolx) * (1.0 + kMargin))) return MinorGas::Undecided;
    // e > 0 here: X > 0 and |d| <= 2e-3.
    return std::fabs(e - double(x)) < (double(kSubstTol) - kMargin) * e ? MinorGas::Unchanged
                                                                         : MinorGas::Undecided;
}

// The same with the quotient X / RANGE formed here.
template <typename LnX>
MinorGas minorGasOutcome(float x, LnX lnX, double lneq, float range, float tolx) {
    const float share = range != 0.0f ? x / range : 0.0f;
    return minorGasOutcome(x, lnX, lneq, range, tolx, share);
}
