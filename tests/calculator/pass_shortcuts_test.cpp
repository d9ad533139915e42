// Shortcuts of the correction passes and balance sums that must give exactly
// what the direct evaluation gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "calculator/equilibrium/minor_gas.h"
#include "calculator/equilibrium/nonzero_scan.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The threshold found for a pass decides every residual as the outcome
// itself does: right around it, float by float, far from it, and at the
// special values. The (ln(P/n), ln TOLX) pairs cover both branches of the
// bound (ln TOLX above and below -80), a threshold set by the minor-gas test
// and one set by the floor, and pressure variables that are not numbers.
TEST(TraceThreshold, DecidesEveryResidualAsTheOutcome) {
    struct Pass {
        float lnpn, lnTolx;
    };
    std::vector<Pass> passes = {{0.0f, -20.0f},  {-0.0f, -20.0f}, {3.2f, -18.4f},  {-7.5f, -25.3f},
                                {60.0f, -90.0f}, {-60.0f, -88.0f}, {1.0e-3f, -80.0f}, {kInf, -20.0f},
                                {-kInf, -20.0f}, {kNaN, -20.0f}};
    std::mt19937 gen(16);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int32_t n = 0; n < 300; ++n) passes.push_back({u(gen) * 100.0f, u(gen) * 40.0f - 60.0f});
    const float special[] = {0.0f, -0.0f, kInf, -kInf, kNaN, 5.0f, -5.0f, std::numeric_limits<float>::max()};
    int64_t wrong = 0;
    for (const Pass& p : passes) {
        TraceThreshold t;
        const float least = t.at(p.lnpn, p.lnTolx);
        auto check = [&](float a) {
            if (traceOutcome(p.lnpn, a, p.lnTolx) != (a >= least)) ++wrong;
        };
        const float from = std::isnan(least) || std::isinf(least) ? 0.0f : least;
        float up = from, down = from;
        for (int32_t k = 0; k < 500; ++k) {
            check(up);
            check(down);
            up = std::nextafter(up, kInf);
            down = std::nextafter(down, -kInf);
        }
        for (int32_t k = 0; k < 200; ++k) check(u(gen) * 400.0f);
        for (float a : special) check(a);
    }
    EXPECT_EQ(wrong, 0);
}

// The non-zero entries in order, whatever the row's length against the
// four compared at once; -0 is zero, a NaN is not.
TEST(NonZeroScan, VisitsTheNonZeroEntriesInOrder) {
    const float pattern[] = {0.0f, 2.0f, -0.0f, kNaN, 0.0f, 0.0f, 0.0f, 0.0f, -3.0f, 1.0e-30f, 0.0f, kInf, 7.0f};
    for (int32_t n = 0; n <= 13; ++n) {
        for (int32_t shift = 0; shift < 4; ++shift) {
            std::vector<float> row(n);
            for (int32_t j = 0; j < n; ++j) row[j] = pattern[(j + shift) % 13];
            std::vector<int32_t> expected, seen;
            for (int32_t j = 1; j <= n; ++j)
                if (!(row[j - 1] == 0.0f)) expected.push_back(j);
            forNonZero(row.data(), n, [&](int32_t j) { seen.push_back(j); });
            EXPECT_EQ(seen, expected) << "length " << n << ", shift " << shift;
        }
    }
}

}  // namespace
