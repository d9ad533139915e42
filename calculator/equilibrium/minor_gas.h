// The minor-gas step of the correction pass, decided without the exponential
// of its equilibrium amount wherever that can be done exactly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// A gas whose equilibrium amount is at most e^-5 mol is a minor gas.
constexpr float kMinorGasLog = 5.0f;
constexpr double kMinorGasFloorLog = -100.0;  // ln of the smallest amount formed
// minorGasOutcome's bounds for an equilibrium amount at the floor: far below
// (ln xeq at most -80) or below ln X by more than 2e-3.
constexpr double kTraceFarBelow = -80.0;
constexpr double kTraceNear = 2.0e-3;

// The end of the trace visit's decision, from the reaction's residual A:
// the full step would take the minor-gas branch and find the substituted
// amount at the floor (the correction pass's shortcut for a gas held at the
// trace amount).
inline bool traceOutcome(float lnpn, float a, float lnTolx) {
    if (!(lnpn + a >= kMinorGasLog)) return false;
    const double lnx = -(double(lnpn) + double(a));
    const double lneq = lnx > kMinorGasFloorLog ? lnx : kMinorGasFloorLog;
    return lneq <= kTraceFarBelow || lneq - double(lnTolx) < -kTraceNear;
}

// traceOutcome is false up to some residual and true from it on: each of
// its operations (roundings, a maximum, comparisons) keeps the order of A,
// and -0 and +0 give the same answer. With LNPN and ln TOLX fixed through a
// pass, the least float for which it is true, found by bisection over the
// floats in their order, decides it for every residual by one comparison:
// traceOutcome(lnpn, a, lnTolx) == (a >= least). Where it is true for none,
// LEAST is NaN, which no residual reaches (nor does a NaN residual reach
// any). Found at the pass's first trace visit (LNPN does not change during
// a pass).
class TraceThreshold {
public:
    float at(float lnpn, float lnTolx) {
        if (!known_) {
            least_ = search(lnpn, lnTolx);
            known_ = true;
        }
        return least_;
    }

private:
    // The floats other than NaN as unsigned keys in their order.
    static uint32_t key(float f) {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return (b >> 31) != 0 ? ~b : b | 0x80000000u;
    }
    static float value(uint32_t k) {
        const uint32_t b = (k >> 31) != 0 ? k & 0x7fffffffu : ~k;
        float f;
        std::memcpy(&f, &b, sizeof f);
        return f;
    }
    static float search(float lnpn, float lnTolx) {
        constexpr float kInf = std::numeric_limits<float>::infinity();
        if (!traceOutcome(lnpn, kInf, lnTolx)) return std::numeric_limits<float>::quiet_NaN();
        if (traceOutcome(lnpn, -kInf, lnTolx)) return -kInf;
        uint32_t lo = key(-kInf), hi = key(kInf);  // false at lo, true at hi
        // The value the real numbers give (the larger of the residuals at
        // which lnpn + a reaches 5 and ln xeq falls to its bound) within a
        // thousandth, when the answers there bracket it: fewer halvings.
        const double lnxMost = std::max(kTraceFarBelow, double(lnTolx) - kTraceNear);
        const double near = std::max(double(kMinorGasLog) - double(lnpn), -lnxMost - double(lnpn));
        if (std::fabs(near) < 1.0e30) {
            const double half = (std::fabs(near) + 1.0) * 1.0e-3;
            const float below = float(near - half), above = float(near + half);
            if (!traceOutcome(lnpn, below, lnTolx) && traceOutcome(lnpn, above, lnTolx)) {
                lo = key(below);
                hi = key(above);
            }
        }
        while (hi - lo > 1) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (traceOutcome(lnpn, value(mid), lnTolx))
                hi = mid;
            else
                lo = mid;
        }
        return value(hi);
    }
    bool known_ = false;
    float least_ = 0.0f;
};
