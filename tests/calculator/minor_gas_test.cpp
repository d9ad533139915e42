// The minor-gas step decided without its exponential must give the answer the
// exact equilibrium amount gives, whenever it gives one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "calculator/equilibrium/minor_gas.h"

namespace {

// The step as the correction pass takes it with the exact amount.
MinorGas exactOutcome(float x, double lneq, float range, float tolx) {
    float xeq = float(std::exp(lneq));
    if (!((x + xeq) / range <= kMinorShare)) return MinorGas::Stepped;
    if (!(xeq > tolx)) xeq = tolx;
    if (std::fabs(1.0f - x / xeq) < kSubstTol) return MinorGas::Unchanged;
    return xeq == tolx ? MinorGas::Floor : MinorGas::Undecided;  // substituted with a value of its own
}

struct Tally {
    int64_t decided = 0, wrong = 0;
};

// One sample: X, ln xeq and the range; the shortcut's answer checked when it
// gives one. A Floor answer is right when the exact amount is TOLX, whether
// or not X already is.
void check(Tally& t, float x, double lneq, float range, float tolx) {
    if (!(x > 0.0f) || lneq > -5.0 || lneq < -100.0) return;
    const MinorGas got = minorGasOutcome(x, [x] { return std::log(x); }, lneq, range, tolx);
    if (got == MinorGas::Undecided) return;
    ++t.decided;
    MinorGas want = exactOutcome(x, lneq, range, tolx);
    if (got == MinorGas::Floor && want == MinorGas::Unchanged && float(std::fmax(std::exp(lneq), 0.0)) <= tolx)
        want = MinorGas::Floor;
    if (got != want) {
        if (++t.wrong <= 5)
            ADD_FAILURE() << "x " << x << " lneq " << lneq << " range " << range << " tolx " << tolx << ": got "
                          << int(got) << ", exact " << int(want);
    }
}

TEST(MinorGasShortcut, AgreesWithTheExactAmountNearEveryThreshold) {
    std::mt19937_64 rng(20261223);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const float tolxs[] = {1.0e-8f, 1.0e-10f, 1.0e-13f};
    Tally t;
    for (int n = 0; n < 400000; ++n) {
        const float tolx = tolxs[n % 3];
        // Amounts from the trace amount up to ~1 mol, ln xeq from far below to
        // just around ln X; ranges that put X + xeq on either side of 1 %.
        const float x = n % 4 == 0 ? tolx : float(std::exp(std::log(double(tolx)) + u(rng) * 20.0));
        const double lnx = std::log(double(x));
        double lneq;
        switch (n % 5) {
            case 0: lneq = lnx + (u(rng) - 0.5) * 4.0e-3; break;           // within the estimate's reach
            case 1: lneq = lnx + (u(rng) - 0.5) * 1.7e-3; break;           // around the 0.08 % test
            case 2: lneq = std::log(double(tolx)) + (u(rng) - 0.5) * 1e-4; break;  // xeq near TOLX
            case 3: lneq = -100.0 + u(rng) * 95.0; break;                  // anywhere
            default: lneq = lnx - 2.0e-3 - u(rng) * 30.0; break;           // well below X
        }
        if (lneq < -100.0) lneq = -100.0;
        const double share = n % 2 == 0 ? 0.01 * (1.0 + (u(rng) - 0.5) * 1e-3) : std::exp((u(rng) - 0.5) * 12.0);
        const float range = float((double(x) + std::exp(lneq)) / share);
        check(t, x, lneq, range, tolx);
    }
    EXPECT_EQ(t.wrong, 0);
    // The shortcut must also decide most of them, or it saves nothing.
    EXPECT_GT(t.decided, 200000);
}

TEST(MinorGasShortcut, LeavesInvalidRangesToTheExactAmount) {
    const auto ln = [] { return std::log(1.0e-6f); };
    for (float range : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(minorGasOutcome(1.0e-6f, ln, -13.8, range, 1.0e-10f), MinorGas::Undecided) << range;
}

}  // namespace
