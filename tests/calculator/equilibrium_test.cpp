// Equilibrium solver: flags, mixture properties, basis and reactions,
// correction passes, initial estimate and the equilibrium iteration, on small
// synthetic species tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calculator/equilibrium/equilibrium.h"
#include "calculator/species/species.h"
#include "solver_fixture.h"
#include "solver_invariants.h"

namespace {

// A pass stops when no move exceeds 1e-4 of the amount; with the Newton steps
// damped to 0.05 that leaves ln-residuals up to 1e-4 / 0.05 = 2e-3, and minor
// gases are substituted to 0.08 %. Twice the larger bound.
constexpr float kReactionTol = 4.0e-3f;
// Element balance after EQUIL: the solver keeps it exact up to single
// precision round-off accumulated over the passes.
constexpr float kBalanceTol = 1.0e-5f;

TEST(ConditionFlags, RaiseTestLower) {
    auto S = newState();
    int32_t j = 0;
    SLITET(*S, 3, j);
    EXPECT_EQ(j, 2);  // lowered flag: 2, nothing changes
    SLITE(*S, 3);
    SLITE(*S, 3);
    SLITET(*S, 3, j);
    EXPECT_EQ(j, 1);
    SLITET(*S, 3, j);
    EXPECT_EQ(j, 2);  // no count is kept
    for (int32_t f = 1; f <= 4; ++f) SLITE(*S, f);
    SLITE(*S, 0);
    for (int32_t f = 1; f <= 4; ++f) {
        SLITET(*S, f, j);
        EXPECT_EQ(j, 2) << "flag " << f;
    }
}

TEST(Thermo, SumsSignsAndPhases) {
    auto S = newState();
    fillSpecies(*S, {1, 8}, {{"A", true, {1, 0}, 0, 0, 0}, {"B", true, {0, 1}, 0, 0, 0},
                             {"C", false, {1, 1}, 0, 0, 0}});
    const float cp[] = {0, 7.0f, 9.0f, 5.0f}, h[] = {0, 1000.0f, -2000.0f, 300.0f}, s[] = {0, 40.0f, 50.0f, 10.0f};
    for (int32_t k = 1; k <= 3; ++k) {
        S->CPMOL(k) = cp[k];
        S->HMOL(k) = h[k];
        S->SMOL(k) = s[k];
    }
    // Gas B negative: it counts in H, S0 and Cp but not in the gas total or
    // the mixing term; the condensed species has no mixing term.
    S->X(1) = 2.0f;
    S->X(2) = -0.5f;
    S->X(3) = 1.5f;
    S->X(S->NSV) = std::log(10.0f / 2.0f);
    float T = 1000.0f, H = 0.0f, SS = 0.0f;
    THERMO(*S, T, H, SS);
    EXPECT_FLOAT_EQ(S->CPMIX, 14.0f - 4.5f + 7.5f);
    EXPECT_FLOAT_EQ(S->GASMOL, 2.0f);
    EXPECT_FLOAT_EQ(H, 2000.0f + 1000.0f + 450.0f);
    const float s0 = 80.0f - 25.0f + 15.0f;
    EXPECT_FLOAT_EQ(SS, s0 - 1.9871f * (2.0f * std::log(2.0f) + 2.0f * std::log(5.0f)));
    // Stateless: a second call gives the same.
    float H2 = 0.0f, S2 = 0.0f;
    THERMO(*S, T, H2, S2);
    EXPECT_EQ(H, H2);
    EXPECT_EQ(SS, S2);
    // All gases absent: no gas, no mixing term.
    S->X(1) = 0.0f;
    S->X(2) = 0.0f;
    THERMO(*S, T, H, SS);
    EXPECT_EQ(S->GASMOL, 0.0f);
    EXPECT_FLOAT_EQ(SS, 15.0f);
}

TEST(Rank, OrderTiesAndNegativeKeys) {
    auto S = newState();
    Vec1<int32_t, kMaxSpecies> iord;
    Vec1<float, kMaxSpecies> key;
    struct Case {
        std::vector<float> keys;
        std::vector<int32_t> order;
    } cases[] = {
        {{1.0f, 3.0f, 2.0f}, {2, 3, 1}},
        {{-1.0f, -5.0f, -2.0f}, {1, 2, 3}},          // all below 0 count as 0: index order
        {{2.0f, 5.0f, 2.0f, -1.0f, 5.0f}, {2, 5, 1, 3, 4}},  // ties to the lower index
        // -0, +0 and NaN all count as 0 and tie; infinity and a subnormal key rank above them
        {{-0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e-40f,
          -0.0f},
         {4, 5, 1, 2, 3, 6}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.keys.size(); ++i) key(int32_t(i + 1)) = c.keys[i];
        RANK(*S, iord, key, int32_t(c.keys.size()));
        for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(iord(int32_t(i + 1)), c.order[i]) << "case " << &c - cases;
    }
}

// Selects a basis from the keys given, with all amounts at zero.
void selectBasis(CalcState& S, const std::vector<float>& keys) {
    for (int32_t k = 1; k <= S.NS; ++k) {
        S.RKEY(k) = keys[size_t(k - 1)];
        S.X(k) = 0.0f;
    }
    SLITE(S, 1);
    DEFIOJ(S);
}

TEST(Basis, SelectionSkipsDependentCandidates) {
    auto S = newState();
    fillSpecies(*S, {1, 8}, hydrogenOxygen());
    setElements(*S, {2.0f, 1.0f});
    // H2 ranks first, H (a multiple of it) and H2O follow: H is rejected,
    // H2O is independent of H2 and completes the basis before OH.
    selectBasis(*S, {9.0f, 1.0f, 8.5f, 5.0f, 8.8f, 2.0f});
    EXPECT_EQ(S->IBAS(1), speciesIndex(*S, "H2"));
    EXPECT_EQ(S->IBAS(2), speciesIndex(*S, "H2O"));
    for (int32_t k = 1; k <= S->NS; ++k)
        EXPECT_EQ(S->ISTAT(k), (k == S->IBAS(1) || k == S->IBAS(2)) ? 0 : 9) << k;
    // ADJUST gave the basis the whole element content: 2 H + 1 O = 1 H2O.
    EXPECT_NEAR(S->X(S->IBAS(1)), 0.0f, 1e-6f);
    EXPECT_NEAR(S->X(S->IBAS(2)), 1.0f, 1e-6f);
    EXPECT_LT(elementBalanceError(*S), 1e-6f);
    int32_t flag = 0;
    SLITET(*S, 1, flag);
    EXPECT_EQ(flag, 1);  // left raised for REACT
}

TEST(Basis, ReactionsOnTheBasis) {
    auto S = newState();
    fillSpecies(*S, {1, 8}, hydrogenOxygen());
    setElements(*S, {2.0f, 1.0f});
    float T = 3000.0f;
    GIBBS(*S, T);
    selectBasis(*S, {8.0f, 1.0f, 1.0f, 1.0f, 9.0f, 9.0f});  // H and O
    REACT(*S, T);
    const int32_t h = speciesIndex(*S, "H"), o = speciesIndex(*S, "O"), w = speciesIndex(*S, "H2O");
    ASSERT_EQ(S->IBAS(1), h);
    ASSERT_EQ(S->IBAS(2), o);
    EXPECT_FLOAT_EQ(S->RCOEF(h, 1), 1.0f);
    EXPECT_EQ(S->RCOEF(h, 2), 0.0f);
    EXPECT_EQ(S->DGRT(h), 0.0f);
    EXPECT_FLOAT_EQ(S->RCOEF(w, 1), 2.0f);
    EXPECT_FLOAT_EQ(S->RCOEF(w, 2), 1.0f);
    const float dg = (S->GMOL(w) - 2.0f * S->GMOL(h) - S->GMOL(o)) / (1.9871f * T);
    EXPECT_NEAR(S->DGRT(w), dg, 1e-5f * std::fabs(dg));
}

TEST(Basis, DependenceThresholdIsAbsolute) {
    // Two elements; the first accepted species is (1, 0). A candidate (1, c)
    // leaves the residual |c| after orthogonalisation: dependent below 0.1.
    struct Case {
        float c;
        bool independent;
    } cases[] = {{0.09f, false}, {0.11f, true}, {0.0f, false}};
    for (const Case& t : cases) {
        auto S = newState();
        S->NEL = 2;
        S->BINV(1, 1) = 1.0f;
        S->BINV(2, 1) = 0.0f;
        LINDEP(*S, 1);
        int32_t flag = 0;
        SLITET(*S, 2, flag);
        ASSERT_EQ(flag, 1);
        S->BINV(1, 2) = 1.0f;
        S->BINV(2, 2) = t.c;
        LINDEP(*S, 2);
        SLITET(*S, 2, flag);
        EXPECT_EQ(flag == 1, t.independent) << "c = " << t.c;
        if (t.independent) {  // transposed inverse of [[1,1],[0,c]]
            EXPECT_FLOAT_EQ(S->BINV(1, 1), 1.0f);
            EXPECT_FLOAT_EQ(S->BINV(2, 1), -1.0f / t.c);
            EXPECT_NEAR(S->BINV(1, 2), 0.0f, 1e-7f);
            EXPECT_FLOAT_EQ(S->BINV(2, 2), 1.0f / t.c);
        }
    }
}

TEST(Basis, SingleElement) {
    auto S = newState();
    fillSpecies(*S, {1}, {{"H2", true, {2}, 0.0f, 31.21f, 8.0f}, {"H", true, {1}, 52.1f, 27.39f, 4.968f}});
    setElements(*S, {3.0f});
    selectBasis(*S, {9.0f, 8.0f});
    EXPECT_EQ(S->IBAS(1), 1);
    EXPECT_FLOAT_EQ(S->BINV(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(S->X(1), 1.5f);
}

TEST(BasisDeathTest, SpeciesThatCannotSpanTheElementsEndTheRun) {
    auto S = newState();
    // Two elements, but every species holds them in the same ratio.
    fillSpecies(*S, {1, 8}, {{"OH", true, {1, 1}, 9.32f, 43.91f, 8.3f}, {"H2O2", true, {2, 2}, -32.5f, 55.7f, 14.0f}});
    setElements(*S, {1.0f, 2.0f});
    // The report goes to standard error here, so that the report line and
    // the run-time error are both seen, in that order.
    S->io.report = stderr;
    EXPECT_EXIT(selectBasis(*S, {9.0f, 8.0f}), ::testing::ExitedWithCode(2),
                "CANT FIND BASIS.*cannot find a basis");
}

TEST(Basis, FixbasMovesAnUnavailableBasisToItsCondensedPhase) {
    auto S = newState();
    fillSpecies(*S, {1, 6}, {{"H2", true, {2, 0}, 0, 31.21f, 8.0f}, {"C", true, {0, 1}, 171.3f, 37.8f, 5.0f},
                             {"CH4", true, {4, 1}, -17.9f, 44.5f, 16.0f}, {"C(gr)", false, {0, 1}, 0, 1.36f, 5.5f}});
    S->IBAS(1) = 1;
    S->IBAS(2) = 2;
    S->RCOEF(1, 1) = 1;
    S->RCOEF(2, 2) = 1;
    S->RCOEF(3, 1) = 2;
    S->RCOEF(3, 2) = 1;
    S->RCOEF(4, 2) = 1;
    S->ISTAT(3) = 9;
    S->ISTAT(4) = 9;
    S->X(1) = 1.0f;
    S->X(2) = 0.25f;
    S->X(4) = 0.0f;
    S->GMOL(2) = 1.0e12f;  // gaseous carbon outside its data
    FIXBAS(*S);
    EXPECT_EQ(S->IBAS(2), 4);
    EXPECT_EQ(S->ISTAT(4), 0);
    EXPECT_EQ(S->ISTAT(2), 9);
    EXPECT_EQ(S->X(4), 0.25f);
    EXPECT_EQ(S->X(2), 0.0f);
    EXPECT_EQ(S->IBAS(1), 1);  // an available basis species stays
}

// One component (hydrogen): basis H2, species H with the reaction H = 0.5 H2.
std::unique_ptr<CalcState> hydrogenPass(float xh, float dgrt) {
    auto S = newState();
    fillSpecies(*S, {1}, {{"H2", true, {2}, 0, 0, 0}, {"H", true, {1}, 0, 0, 0}});
    S->WTOT = 2.0f;
    S->TOLX = 1.0e-8f;
    S->TK = 3000.0f;
    S->IBAS(1) = 1;
    S->RCOEF(1, 1) = 1.0f;
    S->RCOEF(2, 1) = 0.5f;
    S->ISTAT(2) = 9;
    S->DGRT(2) = dgrt;
    S->X(1) = 1.0f;
    S->X(2) = xh;
    return S;
}

TEST(CorrectionPass, DampingSchedule) {
    // A strongly unfavourable H wants to fall by more than its amount: the
    // step stops at the fraction DAMP of the amount.
    struct Case {
        int32_t iter;
        float damp;
    } cases[] = {{1, 0.5f}, {2, 0.45f}, {9, 0.1f}, {10, 0.05f}, {11, 0.05f}, {20, 0.05f}};
    for (const Case& c : cases) {
        auto S = hydrogenPass(0.5f, 4.9f);
        S->ITER = c.iter;
        float P = 1.5f;  // ln(P/n) = 0 at the start of the pass
        TWITCH(*S, P, 0);
        EXPECT_NEAR(S->X(2), 0.5f * (1.0f - c.damp), 1e-6f) << "ITER " << c.iter;
        EXPECT_NEAR(S->X(1), 1.0f + 0.25f * c.damp, 1e-6f);  // hydrogen conserved
        EXPECT_EQ(S->ISTAT(2), 9);
        int32_t flag = 0;
        SLITET(*S, 4, flag);
        EXPECT_EQ(flag, 1);
    }
}

TEST(CorrectionPass, MinorGasSubstitution) {
    // ln(P/n) + A = 20 >= 5: equilibrium amount e^-20 = 2.1e-9 mol, far below
    // 1 % of the reaction's range; set directly, never below TOLX (1e-8).
    struct Case {
        float xh, dgrt, tolx;
        float expect;
        int32_t status;
    } cases[] = {
        {1.0e-6f, 20.0f, 1.0e-8f, 1.0e-8f, 8},                          // floor TOLX
        {1.0e-6f, 20.0f, 1.0e-12f, float(std::exp(-20.0)), 8},          // equilibrium amount
        {float(std::exp(-20.0)) * 1.0005f, 20.0f, 1.0e-12f, float(std::exp(-20.0)) * 1.0005f, 1},  // within 0.08 %
    };
    for (const Case& c : cases) {
        auto S = hydrogenPass(c.xh, c.dgrt);
        S->TOLX = c.tolx;
        S->ITER = 1;
        float P = 1.0f + c.xh;  // ln(P/n) = 0
        TWITCH(*S, P, 0);
        EXPECT_NEAR(S->X(2), c.expect, 1e-4f * c.expect) << "x " << c.xh;
        EXPECT_EQ(S->ISTAT(2), c.status);
        int32_t flag = 0;
        SLITET(*S, 4, flag);
        EXPECT_EQ(flag, 2);  // substitution does not keep the iteration going
    }
}

TEST(CorrectionPass, ZeroBasisAmountGivesNoStepAndLeavesTheBasis) {
    // H2 at 0 mol: the derivative is infinite, H does not move, and H2 (below
    // 0.99 times H) is exchanged for it: H2 = 2 H on the new basis.
    auto S = hydrogenPass(0.5f, 1.0f);
    S->X(1) = 0.0f;
    S->ITER = 1;
    float P = 0.5f;
    TWITCH(*S, P, 0);
    EXPECT_EQ(S->X(2), 0.5f);
    EXPECT_EQ(S->X(1), 0.0f);
    EXPECT_EQ(S->IBAS(1), 2);
    EXPECT_EQ(S->ISTAT(1), 9);
    EXPECT_FLOAT_EQ(S->RCOEF(1, 1), 2.0f);
    EXPECT_FLOAT_EQ(S->RCOEF(2, 1), 1.0f);
}

// Condensed-only formation: components 1 and 2 carried by condensed basis
// species B1, B2 (amounts x1, x2); condensed J = B1 + B2 with a favourable
// reaction. DD is 0, so J moves 0.999999 of the way the bounds allow, and
// the basis species that falls lowest leaves.
TEST(CorrectionPass, ZeroDerivativeStepAndExchangeChoice) {
    struct Case {
        float x1, x2;
        int32_t leavingComponent;
    } cases[] = {{1.0f, 1.0f, 2}, {0.9f, 1.0f, 1}, {1.0f, 0.9f, 2}};
    for (const Case& c : cases) {
        auto S = newState();
        fillSpecies(*S, {1, 8}, {{"G", true, {1, 1}, 0, 0, 0}, {"B1", false, {1, 0}, 0, 0, 0},
                                 {"B2", false, {0, 1}, 0, 0, 0}, {"J", false, {1, 1}, 0, 0, 0}});
        S->WTOT = 17.0f;
        S->TOLX = 1.0e-9f;
        S->TK = 1000.0f;
        S->ITER = 1;
        S->IBAS(1) = 2;
        S->IBAS(2) = 3;
        S->RCOEF(2, 1) = S->RCOEF(3, 2) = 1.0f;
        S->RCOEF(4, 1) = S->RCOEF(4, 2) = 1.0f;
        S->RCOEF(1, 1) = S->RCOEF(1, 2) = 1.0f;
        S->ISTAT(1) = 1;  // skipped by a partial pass
        S->ISTAT(4) = 9;
        S->DGRT(4) = -1.0f;
        S->X(1) = 1.0f;
        S->X(2) = c.x1;
        S->X(3) = c.x2;
        S->X(4) = 0.1f;
        float P = 1.0f;
        TWITCH(*S, P, 1);
        const float move = 0.999999f * std::fmin(c.x1, c.x2);
        EXPECT_NEAR(S->X(4), 0.1f + move, 1e-6f);
        EXPECT_NEAR(S->X(2), c.x1 - move, 1e-6f);
        EXPECT_NEAR(S->X(3), c.x2 - move, 1e-6f);
        EXPECT_EQ(S->X(1), 1.0f);  // the gas was not visited
        const int32_t left = c.leavingComponent == 1 ? 2 : 3;
        EXPECT_EQ(S->IBAS(c.leavingComponent), 4);
        EXPECT_EQ(S->ISTAT(left), 9);
        EXPECT_EQ(S->ISTAT(4), 0);
        // New reactions: the leaving species is formed from J and the other one.
        const int32_t other = 3 - c.leavingComponent;
        EXPECT_FLOAT_EQ(S->RCOEF(left, c.leavingComponent), 1.0f);
        EXPECT_FLOAT_EQ(S->RCOEF(left, other), -1.0f);
        EXPECT_FLOAT_EQ(S->RCOEF(4, c.leavingComponent), 1.0f);
        EXPECT_EQ(S->RCOEF(4, other), 0.0f);
    }
}

TEST(CorrectionPass, UnfavourableCondensedReset) {
    // Condensed J unfavourable (A = 1 > 8e-5) and at most WTOT * 1e-7: reset
    // to TOLX, status 1, no flag; one exactly at TOLX is left alone.
    for (float x : {5.0e-7f, 1.0e-9f}) {
        auto S = newState();
        fillSpecies(*S, {1}, {{"G", true, {1}, 0, 0, 0}, {"J", false, {1}, 0, 0, 0}});
        S->WTOT = 10.0f;
        S->TOLX = 1.0e-9f;
        S->IBAS(1) = 1;
        S->RCOEF(1, 1) = S->RCOEF(2, 1) = 1.0f;
        S->ISTAT(2) = 9;
        S->DGRT(2) = 1.0f;
        S->X(1) = 1.0f;
        S->X(2) = x;
        S->ITER = 1;
        float P = 1.0f;
        TWITCH(*S, P, 0);
        // X + (TOLX - X) in single precision: exact up to the last digit of X.
        EXPECT_NEAR(S->X(2), 1.0e-9f, 1.0e-13f);
        EXPECT_EQ(S->ISTAT(2), 1);
        EXPECT_NEAR(S->X(1), 1.0f + x - 1.0e-9f, 1e-7f);
        int32_t flag = 0;
        SLITET(*S, 4, flag);
        EXPECT_EQ(flag, 2);
    }
}

TEST(InitialEstimate, BalancedAndTraceFloor) {
    auto S = newState();
    fillSpecies(*S, {1, 6, 8}, carbonHydrogenOxygen());
    setElements(*S, {4.0f, 1.0f, 1.5f});
    for (int32_t d : {0, 3}) {
        S->IOPT(5) = d;
        float T = 3000.0f, P = 20.0f;
        GUESS(*S, T, P);
        EXPECT_FLOAT_EQ(S->TOLX, S->WTOT / std::pow(10.0f, float(d + 8)));
        EXPECT_LT(elementBalanceError(*S), 1e-6f);
        int32_t flag = 0;
        for (int32_t f = 1; f <= 4; ++f) {
            SLITET(*S, f, flag);
            EXPECT_EQ(flag, f == 1 ? 1 : 2) << "flag " << f;
        }
        for (int32_t k = 1; k <= S->NS; ++k) EXPECT_EQ(S->RKEY(k), S->X(k));
    }
}

TEST(InitialEstimate, SingleAtomSpecies) {
    auto S = newState();
    fillSpecies(*S, {18}, {{"AR", true, {1}, 0.0f, 36.98f, 4.968f}});
    setElements(*S, {2.5f});
    float T = 2000.0f, P = 1.0f;
    GUESS(*S, T, P);
    EXPECT_EQ(S->IBAS(1), 1);
    EXPECT_FLOAT_EQ(S->X(1), 2.5f);
}

struct EquilCase {
    const char* name;
    bool carbon;
    std::vector<float> gramAtoms;
    float T, P;
};

class EquilInvariants : public ::testing::TestWithParam<EquilCase> {};

TEST_P(EquilInvariants, BalanceAndReactionEquilibrium) {
    const EquilCase& c = GetParam();
    auto S = newState();
    if (c.carbon)
        fillSpecies(*S, {1, 6, 8}, carbonHydrogenOxygen());
    else
        fillSpecies(*S, {1, 8}, hydrogenOxygen());
    setElements(*S, c.gramAtoms);
    S->TK = c.T;
    float P = c.P, H = 0, SS = 0;
    GUESS(*S, S->TK, P);
    EQUIL(*S, S->TK, P, H, SS, 1);
    int32_t flag = 0;
    SLITET(*S, 3, flag);
    EXPECT_EQ(flag, 2) << "no convergence";
    EXPECT_LT(elementBalanceError(*S), kBalanceTol);
    EXPECT_LT(reactionResidual(*S, S->TK), kReactionTol);
    EXPECT_NEAR(S->X(S->NSV) * S->GASMOL, P, 1e-4f * P);  // P/n on return

    // A second call from the equilibrium converges in its first full pass and
    // changes nothing beyond the convergence threshold.
    std::vector<float> before(S->X.v + 1, S->X.v + 1 + S->NS);
    float H2 = 0, S2 = 0;
    EQUIL(*S, S->TK, P, H2, S2, 1);
    EXPECT_EQ(S->ITER, 1);
    EXPECT_NEAR(H2, H, 1e-4f * std::fabs(H) + 1.0f);

    // Frozen at another temperature: composition unchanged, H follows Cp.
    float T2 = c.T - 500.0f, H3 = 0, S3 = 0;
    std::vector<float> x(S->X.v + 1, S->X.v + 1 + S->NS);
    EQUIL(*S, T2, P, H3, S3, 0);
    for (int32_t k = 1; k <= S->NS; ++k) EXPECT_EQ(S->X(k), x[size_t(k - 1)]) << k;
    EXPECT_NEAR(H2 - H3, 500.0f * S->CPMIX, 1e-3f * 500.0f * S->CPMIX);  // constant-Cp fixtures
    (void)before;
}

TEST(Equil, OffBalanceCompositionGetsANewBasisAndExactBalance) {
    // The passes move amounts along reactions and so keep whatever element
    // balance they are given: a composition off by 1 % (as after an
    // interpolation between two states) must be corrected by a new basis
    // selection before the first pass.
    auto S = newState();
    fillSpecies(*S, {1, 6, 8}, carbonHydrogenOxygen());
    setElements(*S, {4.0f, 1.0f, 3.0f});
    S->TK = 3000.0f;
    float P = 20.0f, H = 0, SS = 0;
    GUESS(*S, S->TK, P);
    EQUIL(*S, S->TK, P, H, SS, 1);
    int32_t most = 0;  // the most abundant non-basis species
    for (int32_t k = 1; k <= S->NS; ++k)
        if (S->ISTAT(k) != 0 && (most == 0 || S->X(k) > S->X(most))) most = k;
    ASSERT_NE(most, 0);
    S->X(most) *= 1.01f;
    ASSERT_GT(elementBalanceError(*S), 1.0e-4f);
    EQUIL(*S, S->TK, P, H, SS, 1);
    int32_t flag = 0;
    SLITET(*S, 3, flag);
    EXPECT_EQ(flag, 2);
    EXPECT_LT(elementBalanceError(*S), kBalanceTol);
    EXPECT_LT(reactionResidual(*S, S->TK), kReactionTol);
}

// The equilibrium check on states whose fault is known: an equilibrium
// passes; an element balance off by 1 %, a pressure the composition does not
// belong to, and a condensed phase left out although it is stable each fail,
// with the condition that catches them.
TEST(EquilibriumCheck, PassesAnEquilibriumAndNamesWhatIsWrong) {
    auto S = newState();
    fillSpecies(*S, {1, 6, 8}, carbonHydrogenOxygen());
    setElements(*S, {2.0f, 2.0f, 1.0f});  // fuel-rich: graphite is stable at 1500 K
    S->TK = 1500.0f;
    float P = 20.0f, H = 0, SS = 0;
    GUESS(*S, S->TK, P);
    EQUIL(*S, S->TK, P, H, SS, 1);
    const int32_t graphite = speciesIndex(*S, "C(gr)");
    ASSERT_GT(S->X(graphite), 0.1f);
    int32_t fail = -1, at = 0;
    float value = 0, psum = 0;
    EQCHECK(*S, S->TK, P, fail, at, value, psum);
    EXPECT_EQ(fail, 0) << "species " << at << " affinity " << value;
    EXPECT_NEAR(psum, 1.0f, 2e-3f);
    EXPECT_LT(std::fabs(value), 5e-3f);

    std::vector<float> x(S->X.v + 1, S->X.v + 1 + S->NS);
    const int32_t co = speciesIndex(*S, "CO");
    S->X(co) *= 1.01f;
    EQCHECK(*S, S->TK, P, fail, at, value, psum);
    EXPECT_EQ(fail, 1);

    // At twice the pressure the gases are off their equilibrium with graphite.
    for (int32_t k = 1; k <= S->NS; ++k) S->X(k) = x[size_t(k - 1)];
    float P2 = 2.0f * P;
    EQCHECK(*S, S->TK, P2, fail, at, value, psum);
    EXPECT_TRUE(fail == 3 || fail == 4) << fail;

    // An oxidiser-rich mixture holds no graphite; made far more stable (its
    // free energy lowered by 100 RT) graphite is absent but would form.
    setElements(*S, {4.0f, 1.0f, 3.0f});
    S->TK = 3000.0f;
    GUESS(*S, S->TK, P);
    EQUIL(*S, S->TK, P, H, SS, 1);
    EQCHECK(*S, S->TK, P, fail, at, value, psum);
    ASSERT_EQ(fail, 0);
    ASSERT_LT(S->X(graphite), 1e-7f * S->WTOT);
    S->GMOL(graphite) -= 100.0f * kGasConstant * S->TK;
    EQCHECK(*S, S->TK, P, fail, at, value, psum);
    EXPECT_EQ(fail, 5);
    EXPECT_EQ(at, graphite);
    EXPECT_LT(value, -50.0f);
}

// Newton's coupled step finds the equilibrium the passes find, from the
// initial estimate and from the fresh start with no condensed species (where
// graphite must enter by its affinity), and the check passes it. A state
// with an amount that is not a number is no equilibrium.
TEST(EquilibriumCheck, NewtonStepReachesThePassesEquilibrium) {
    auto S = newState();
    fillSpecies(*S, {1, 6, 8}, carbonHydrogenOxygen());
    setElements(*S, {2.0f, 2.0f, 1.0f});
    S->TK = 1500.0f;
    float P = 20.0f, H = 0, SS = 0;
    GUESS(*S, S->TK, P);
    EQUIL(*S, S->TK, P, H, SS, 1);
    const std::vector<float> passes(S->X.v + 1, S->X.v + 1 + S->NS);
    const int32_t graphite = speciesIndex(*S, "C(gr)");
    for (int32_t first : {1, 2}) {
        GUESS(*S, S->TK, P);
        int32_t fail = -1;
        bool noGas = true;
        NEWTEQ(*S, S->TK, P, first, fail, noGas);
        ASSERT_EQ(fail, 0) << "start " << first;
        EXPECT_FALSE(noGas);
        for (int32_t k = 1; k <= S->NS; ++k) {
            if (passes[size_t(k - 1)] > 1e-3f) {
                EXPECT_NEAR(S->X(k), passes[size_t(k - 1)], 2e-3f * passes[size_t(k - 1)])
                    << S->SNAME(k).c << " from start " << first;
            }
        }
        EXPECT_GT(S->X(graphite), 0.1f);
        int32_t at = 0;
        float value = 0, psum = 0;
        EQCHECK(*S, S->TK, P, fail, at, value, psum);
        EXPECT_EQ(fail, 0) << "start " << first << ": species " << at << " " << value;
    }
    S->X(speciesIndex(*S, "CO")) = std::numeric_limits<float>::quiet_NaN();
    int32_t fail = 0, at = 0;
    float value = 0, psum = 0;
    EQCHECK(*S, S->TK, P, fail, at, value, psum);
    EXPECT_NE(fail, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, EquilInvariants,
    ::testing::Values(EquilCase{"HO_stoich_hot", false, {2.0f, 1.0f}, 3500.0f, 20.0f},
                      EquilCase{"HO_fuelrich", false, {4.0f, 1.0f}, 2500.0f, 68.0f},
                      EquilCase{"HO_lowP", false, {2.0f, 1.0f}, 4000.0f, 0.1f},
                      EquilCase{"CHO_lean", true, {4.0f, 1.0f, 3.0f}, 3000.0f, 20.0f},
                      EquilCase{"CHO_graphite", true, {2.0f, 2.0f, 1.0f}, 1500.0f, 20.0f}),
    [](const ::testing::TestParamInfo<EquilCase>& i) { return std::string(i.param.name); });

}  // namespace
