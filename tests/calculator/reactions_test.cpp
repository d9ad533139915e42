// The reactions of the species on the basis: a basis swap rewrites every
// live species' reaction, and the free energies of the reactions follow.
// Both are computed several components or species at a time; here every
// component count is checked against the arithmetic done one at a time:
// the same floats (bit for bit, NaN included), the same kept components,
// the same largest magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "calculator/equilibrium/equilibrium.h"

namespace {

constexpr float kSubstMin = 1.0e-4f;   // rows with a smaller coefficient of K are left alone
constexpr float kSubstZero = 1.0e-5f;  // coefficients this small become 0

struct Expected {
    float row[kMaxElements];
    int32_t n;
    int32_t k[kMaxElements];
    float peak;
    bool changed;
};

// One row of the substitution, one coefficient after another.
Expected substituted(const CalcState& S, int32_t l, int32_t J, int32_t K) {
    Expected e{};
    for (int32_t m = 1; m <= S.NEL; ++m) e.row[m - 1] = S.RCOEF(l, m);
    e.changed = S.ISTAT(l) >= 0 && l != J && !(std::fabs(S.RCOEF(l, K)) < kSubstMin);
    if (!e.changed) return e;
    const float c = -S.RCOEF(l, K) / S.RCOEF(J, K);
    for (int32_t m = 1; m <= S.NEL; ++m) {
        const float product = c * S.RCOEF(J, m);
        e.row[m - 1] = e.row[m - 1] + product;
    }
    e.row[K - 1] = -c;
    for (int32_t m = 1; m <= S.NEL; ++m) {
        const float size = std::fabs(e.row[m - 1]);
        if (size <= kSubstZero) {
            e.row[m - 1] = 0.0f;
            continue;
        }
        e.k[e.n++] = m;
        if (size > e.peak || size != size) e.peak = size;
    }
    return e;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A zero-filled state of nel components and ns gaseous species.
std::unique_ptr<CalcState> stateOf(int32_t nel, int32_t ns) {
    std::unique_ptr<CalcState> S(new CalcState());
    S->NEL = nel;
    S->NS = ns;
    S->NG = ns;
    return S;
}

TEST(BasisSwap, EveryComponentCountMatchesTheArithmeticOneAtATime) {
    std::mt19937 rng(20261223);
    std::uniform_real_distribution<float> coef(-3.0f, 3.0f);
    std::uniform_int_distribution<int32_t> pick(0, 9);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t nel = 1; nel <= kMaxElements; ++nel) {
        for (int32_t K = 1; K <= nel; ++K) {
            std::unique_ptr<CalcState> S = stateOf(nel, 60);
            // Entries past the components hold what earlier propellants
            // left: no number, so a lane read past them that leaks shows.
            for (int32_t l = 1; l <= S->NS; ++l) {
                for (int32_t m = 1; m <= kMaxElements; ++m) S->RCOEF(l, m) = m <= nel ? coef(rng) : nan;
                S->ISTAT(l) = pick(rng) == 0 ? -1 : (pick(rng) < 3 ? 9 : 0);
                switch (pick(rng)) {
                    case 0: S->RCOEF(l, K) = 5.0e-5f; break;  // below the change threshold
                    case 1: S->RCOEF(l, 1 + (l % nel)) = 0.0f; break;
                    case 2: S->RCOEF(l, 1 + (l % nel)) = nan; break;
                    case 3: S->RCOEF(l, 1 + (l % nel)) = -std::numeric_limits<float>::infinity(); break;
                    default: break;
                }
            }
            const int32_t J = 7, IB = 3;
            S->RCOEF(J, K) = 1.75f;
            for (int32_t m = 1; m <= nel; ++m)
                if (m != K && std::isnan(S->RCOEF(J, m))) S->RCOEF(J, m) = 0.5f;
            // A row whose update cancels to round-off: its coefficients
            // other than K are J's times the factor.
            S->ISTAT(11) = 0;
            for (int32_t m = 1; m <= nel; ++m) S->RCOEF(11, m) = S->RCOEF(J, m) * 2.0f;
            S->ISTAT(J) = 9;
            // A basis for the free energies TABLO recomputes.
            for (int32_t m = 1; m <= nel; ++m) S->IBAS(m) = 20 + m;
            Expected e[61];
            for (int32_t l = 1; l <= S->NS; ++l) e[l] = substituted(*S, l, J, K);
            TABLO(*S, IB, J, K);
            const ReactionTerms& t = S->solver.terms;
            for (int32_t l = 1; l <= S->NS; ++l) {
                SCOPED_TRACE(testing::Message() << "NEL " << nel << " K " << K << " species " << l);
                if (l == J) {
                    for (int32_t m = 1; m <= nel; ++m) EXPECT_EQ(S->RCOEF(J, m), m == K ? 1.0f : 0.0f);
                    continue;
                }
                for (int32_t m = 1; m <= nel; ++m)
                    EXPECT_TRUE(sameBits(S->RCOEF(l, m), e[l].row[m - 1])) << "component " << m;
                for (int32_t m = nel + 1; m <= kMaxElements; ++m) EXPECT_TRUE(std::isnan(S->RCOEF(l, m)));
                if (!e[l].changed) continue;
                ASSERT_EQ(t.n[l], e[l].n);
                for (int32_t i = 0; i < e[l].n; ++i) EXPECT_EQ(t.k[l][i], e[l].k[i]);
                EXPECT_TRUE(sameBits(t.peak[l], e[l].peak) || (std::isnan(t.peak[l]) && std::isnan(e[l].peak)));
            }
            EXPECT_EQ(S->IBAS(K), J);
            EXPECT_EQ(S->ISTAT(J), 0);
            EXPECT_EQ(S->ISTAT(IB), 9);
        }
    }
}

// DGRT(j) = (GMOL(j) - sum_k RCOEF(j,k) GMOL(IBAS(k))) / (R T), the sum in
// component order, for a species count that is not a multiple of four.
TEST(ReactionFreeEnergy, EveryComponentCountMatchesOneSpeciesAtATime) {
    constexpr float kInvGasConstant = 0.5032459f;  // 1 / R, mol K / cal
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coef(-3.0f, 3.0f), energy(-9.0e4f, 3.0e4f);
    for (int32_t nel = 1; nel <= kMaxElements; ++nel) {
        std::unique_ptr<CalcState> S = stateOf(nel, 63);
        for (int32_t l = 1; l <= S->NS; ++l) {
            S->GMOL(l) = energy(rng);
            for (int32_t m = 1; m <= nel; ++m) S->RCOEF(l, m) = l % 5 == 0 ? 0.0f : coef(rng);
        }
        for (int32_t k = 1; k <= nel; ++k) S->IBAS(k) = 2 * k + 1;
        float T = 3141.5f;
        REACT(*S, T);
        for (int32_t l = 1; l <= S->NS; ++l) {
            float sum = 0.0f;
            for (int32_t k = 1; k <= nel; ++k) {
                const float product = S->RCOEF(l, k) * S->GMOL(S->IBAS(k));
                sum = sum + product;
            }
            const float scaled = (S->GMOL(l) - sum) * kInvGasConstant;
            const float expected = scaled / T;
            EXPECT_TRUE(sameBits(S->DGRT(l), expected)) << "NEL " << nel << " species " << l;
        }
    }
}

}  // namespace
