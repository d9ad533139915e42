// Constant-enthalpy balance on the synthetic hydrogen-oxygen system: the
// target enthalpy is that of the equilibrium at a known temperature.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calculator/balance/balance.h"
#include "calculator/equilibrium/equilibrium.h"
#include "solver_fixture.h"
#include "solver_invariants.h"

namespace {

std::unique_ptr<CalcState> stoichiometric(float start) {
    auto S = newState();
    fillSpecies(*S, {1, 8}, hydrogenOxygen());
    setElements(*S, {2.0f, 1.0f});
    S->TK = start;
    float P = 20.0f;
    GUESS(*S, S->TK, P);
    return S;
}

// Enthalpy of the equilibrium at T, 20 atm, from a fresh estimate.
float equilibriumEnthalpy(float T, float& entropy) {
    auto S = stoichiometric(T);
    float P = 20.0f, H = 0;
    EQUIL(*S, S->TK, P, H, entropy, 1);
    return H;
}

TEST(EnthalpyBalance, FindsTheTemperatureOfTheTargetEnthalpy) {
    for (float target : {2200.0f, 3300.0f, 3900.0f}) {
        float sTarget = 0;
        const float h = equilibriumEnthalpy(target, sTarget);
        auto S = stoichiometric(3000.0f);
        S->HPROP = h;
        float P = 20.0f, SS = 0;
        HBAL(*S, S->TK, P, SS, 1);
        // The search stops on a step below 0.1 K; the composition it returns is
        // the one evaluated before that step.
        EXPECT_NEAR(S->TK, target, 0.5f) << target;
        EXPECT_NEAR(SS, sTarget, 1e-4f * std::fabs(sTarget)) << target;
        EXPECT_LT(elementBalanceError(*S), 1e-5f);
        EXPECT_GE(S->balance.CPR, 1.0f);  // learned ratio kept for the next case
    }
}

TEST(EnthalpyBalance, ExactHitReturnsTheStartUnchanged) {
    auto S = stoichiometric(3000.0f);
    float P = 20.0f, H = 0, SS = 0;
    EQUIL(*S, S->TK, P, H, SS, 1);
    std::vector<float> x(S->X.v + 1, S->X.v + 1 + S->NS);
    S->HPROP = H;
    float SB = 0;
    HBAL(*S, S->TK, P, SB, 1);
    EXPECT_EQ(S->TK, 3000.0f);
    EXPECT_EQ(SB, SS);  // no correction: the enthalpy error is zero
    for (int32_t k = 1; k <= S->NS; ++k) EXPECT_EQ(S->X(k), x[size_t(k - 1)]) << k;
}

TEST(EnthalpyBalance, LearnsTheHeatCapacityRatio) {
    // CPR starts at 0 (the limit makes it 1) and is left as the secant of the
    // last step over the frozen heat capacity: close to the equilibrium /
    // frozen heat-capacity ratio at the chamber temperature.
    float s1 = 0, s2 = 0, s0 = 0;
    const float hLow = equilibriumEnthalpy(3290.0f, s1), hHigh = equilibriumEnthalpy(3310.0f, s2);
    auto S = stoichiometric(3300.0f);
    float P = 20.0f, H = 0;
    EQUIL(*S, S->TK, P, H, s0, 1);
    const float ratio = (hHigh - hLow) / 20.0f / S->CPMIX;
    ASSERT_GT(ratio, 1.5f);  // dissociation makes the difference visible

    auto R = stoichiometric(3000.0f);
    EXPECT_EQ(R->balance.CPR, 0.0f);
    R->HPROP = H;
    float SS = 0;
    HBAL(*R, R->TK, P, SS, 1);
    // A secant over the last step (a few K) against a central difference
    // over 20 K: the ratio changes little over such spans.
    EXPECT_NEAR(R->balance.CPR, ratio, 0.05f * ratio);
}

// Temperatures of the equilibria a search evaluates, in order.
struct Trials {
    std::vector<float> T;
    static void record(const CalcState&, float t, float, int32_t, void* self) {
        static_cast<Trials*>(self)->T.push_back(t);
    }
};

TEST(EnthalpyBalance, FirstStepUsesTheRatioOfThePreviousCallLimitedTo1To16) {
    // The first Newton step is -(H - HPROP) / (CPR CPMIX) with the ratio left
    // by the previous call, limited to 1..16 (0 before the first call).
    float sT = 0;
    const float target = equilibriumEnthalpy(3300.0f, sT);
    struct Case {
        float carried, used;
    } cases[] = {{0.0f, 1.0f}, {2.5f, 2.5f}, {40.0f, 16.0f}};
    float P = 20.0f, H0 = 0, S0 = 0;
    auto R = stoichiometric(3000.0f);
    EQUIL(*R, R->TK, P, H0, S0, 1);
    for (const Case& c : cases) {
        const float step = -(H0 - target) / (c.used * R->CPMIX);
        ASSERT_LT(step, (6000.0f - 3000.0f) / 2.0f);  // not cut by the bracket
        auto S = stoichiometric(3000.0f);
        S->HPROP = target;
        S->balance.CPR = c.carried;
        Trials trials;
        S->solver.equilibriumHook = Trials::record;
        S->solver.equilibriumContext = &trials;
        float SS = 0;
        HBAL(*S, S->TK, P, SS, 1);
        S->solver.equilibriumHook = nullptr;
        ASSERT_GE(trials.T.size(), 2u);
        EXPECT_EQ(trials.T[0], 3000.0f);
        EXPECT_NEAR(trials.T[1], 3000.0f + step, 1e-3f * step) << "carried " << c.carried;
    }
}

TEST(EnthalpyBalance, OneSidedSearchKeepsTheLastEvaluatedComposition) {
    // A target above anything the products reach below 6000 K: every
    // evaluation is too cold, the upper bracket is never set in this call,
    // and the bracket closes below 2 K short of 6000 K. Stale upper-bracket
    // data from an earlier call must not enter the result.
    auto S = stoichiometric(3000.0f);
    float sHot = 0;
    S->HPROP = equilibriumEnthalpy(5990.0f, sHot) + 1.0e6f;
    S->balance.HH = 1.0e9f;
    for (int32_t k = 1; k <= S->NS; ++k) S->XHIGH(k) = 1.0e6f;
    float P = 20.0f, SS = 0;
    HBAL(*S, S->TK, P, SS, 1);
    EXPECT_LT(S->TK, 6000.0f);
    EXPECT_GT(S->TK, 5990.0f);
    for (int32_t k = 1; k <= S->NS; ++k) {
        EXPECT_TRUE(std::isfinite(S->X(k)));
        EXPECT_LT(S->X(k), 10.0f);
    }
    EXPECT_LT(elementBalanceError(*S), 1e-5f);
    EXPECT_TRUE(std::isfinite(SS));
}

// Water's upper fit lies 5 kcal/mol above its lower one, blended over
// 3390..3410 K; the search for the enthalpy of the equilibrium at 3400 K
// starts at 3000 K. With `liquid`, H2O(L) (data up to 600 K only) is in the
// table too; `exponent` is IOPT(5), which sets the trace floor.
std::unique_ptr<CalcState> steppedWaterSearch(bool liquid, int32_t exponent) {
    auto S = newState();
    std::vector<SpeciesDef> defs = hydrogenOxygen();
    if (liquid) defs.push_back({"H2O(L)", false, {2, 1}, -68.32f, 16.7f, 18.0f});
    fillSpecies(*S, {1, 8}, defs);
    if (liquid) {
        const int32_t l = speciesIndex(*S, "H2O(L)");
        S->TMAX(l, 1) = 400.0f;
        S->TMIN(l, 2) = 400.0f;
        S->TMAX(l, 2) = 600.0f;
    }
    const int32_t w = speciesIndex(*S, "H2O");
    S->TMAX(w, 1) = 3400.0f;
    S->TMIN(w, 2) = 3400.0f;
    S->CA6(w, 2) += 5.0f;
    setElements(*S, {2.0f, 1.0f});
    S->IOPT(5) = exponent;
    S->TK = 3400.0f;
    float P = 20.0f, H = 0, SS = 0;
    GUESS(*S, S->TK, P);
    EQUIL(*S, S->TK, P, H, SS, 1);
    S->HPROP = H;
    S->TK = 3000.0f;
    GUESS(*S, S->TK, P);
    HBAL(*S, S->TK, P, SS, 1);
    return S;
}

TEST(EnthalpyBalance, ClosedBracketKeepsTraceAmountsAtTheFloor) {
    // A species at the trace floor in both bracket compositions stays exactly
    // there (the report lists only amounts above the floor), whatever the
    // floor's value and the weights' rounding.
    for (int32_t exponent = 0; exponent <= 9; ++exponent) {
        auto S = steppedWaterSearch(true, exponent);
        const int32_t l = speciesIndex(*S, "H2O(L)");
        ASSERT_EQ(S->XLOW(l), S->TOLX);
        ASSERT_EQ(S->XHIGH(l), S->TOLX);
        EXPECT_EQ(S->X(l), S->TOLX) << "IOPT(5) = " << exponent;
    }
}

TEST(EnthalpyBalance, ClosedBracketInterpolatesBetweenBracketCompositions) {
    // The enthalpy climbs far faster than any ratio up to 16 predicts, the
    // steps overshoot from both sides, and the bracket closes around the
    // target. The result is the enthalpy-weighted mixture of the two bracket
    // compositions, which still conserves the elements.
    auto S = steppedWaterSearch(false, 0);
    const float hh = S->balance.HH, hl = S->balance.HL;
    ASSERT_LT(hl, S->HPROP);
    ASSERT_GT(hh, S->HPROP);
    const float wl = (hh - S->HPROP) / (hh - hl), wh = (S->HPROP - hl) / (hh - hl);
    for (int32_t k = 1; k <= S->NS; ++k)
        EXPECT_FLOAT_EQ(S->X(k), wl * S->XLOW(k) + wh * S->XHIGH(k)) << S->SNAME(k).c;
    EXPECT_NEAR(S->TK, 3400.0f, 10.0f);
    EXPECT_LT(elementBalanceError(*S), 1e-5f);
}

TEST(EnthalpyBalance, ExhaustedPassesWriteTheNonConvergenceLine) {
    // One gas whose upper fit lies 95 cal/mol below the lower one, blended
    // over 2990..3010 K: inside the blend the enthalpy rises at 0.25 cal/K
    // while its heat capacity is 5, so every Newton step (ratio limited to 1)
    // covers a twentieth of the remaining error. All 20 passes stay below the
    // target: the line is written and, with no upper bracket in this call,
    // the last evaluated composition is kept.
    auto S = newState();
    fillSpecies(*S, {18}, {{"AR", true, {1}, 0.0f, 36.98f, 5.0f}});
    S->TMAX(1, 1) = 3000.0f;
    S->TMIN(1, 2) = 3000.0f;
    S->CA6(1, 2) -= 0.095f;
    setElements(*S, {1.0f});
    FILE* report = std::tmpfile();
    ASSERT_NE(report, nullptr);
    S->io.report = report;
    S->TK = 3000.0f;
    float P = 1.0f, H = 0, SS = 0;
    GUESS(*S, S->TK, P);
    EQUIL(*S, S->TK, P, H, SS, 1);
    S->HPROP = H;
    S->TK = 2991.0f;
    S->balance.HH = 1.0e9f;
    S->XHIGH(1) = 1.0e6f;
    HBAL(*S, S->TK, P, SS, 1);
    std::fflush(report);
    std::rewind(report);
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, report);
    std::fclose(report);
    S->io.report = nullptr;
    EXPECT_EQ(std::string(buf, n), "\r\n*****NO TEMPERATURE CONVERGENCE-DONT TRUST RESULTS!");
    EXPECT_GT(S->TK, 2991.0f + 5.0f);  // 20 steps of 0.45 K shrinking by 5 % each
    EXPECT_LT(S->TK, 3000.0f);
    EXPECT_FLOAT_EQ(S->X(1), 1.0f);
}

}  // namespace
