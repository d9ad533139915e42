// The entropy balances on real chamber states: the exhaust temperature on
// the chamber isentrope (frozen and shifting), the isentropic pressure at a
// given temperature, and the bisection's give-up path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "calculator/balance/balance.h"
#include "calculator/equilibrium/equilibrium.h"
#include "case_run.h"

namespace {

// A chamber-only case: the state afterwards holds the chamber composition at TK.
caserun::CaseRun chamber(const std::string& codes, const std::string& weights) {
    const std::string input = "chamber.txt\nCHAMBER\n" + std::string("    ") +
                              std::to_string((codes.size()) / 5) + "    0    1\n1.\n298.\n.3\n10000000\n" + codes +
                              "\n       1000.        14.7" + weights + "\n";
    return caserun::runCases(input, "chamber.txt");
}

caserun::CaseRun aluminisedChamber() {
    return chamber("    1  160   84", "         68.         18.         14.");
}

// Largest relative element imbalance of the composition.
double elementImbalance(CalcState& S) {
    double worst = 0;
    for (int32_t j = 1; j <= S.NEL; ++j) {
        if (S.BGA(j) == 0.0f) continue;
        double sum = 0;
        for (int32_t k = 1; k <= S.NS; ++k) sum += double(S.X(k)) * S.ASP(j, k);
        worst = std::max(worst, std::fabs(sum - S.BGA(j)) / S.BGA(j));
    }
    return worst;
}

struct Report {
    FILE* f = std::tmpfile();
    explicit Report(CalcState& S) {
        S.io.report = f;
        S.io.reportIsConsole = 0;
    }
    ~Report() { std::fclose(f); }
    std::string text() { return caserun::drain(f); }
};

bool flagRaised(CalcState& S, int32_t flag) {
    int32_t K = 0;
    SLITET(S, flag, K);
    return K == 1;
}

// The balances converge on a relative entropy error of 1.0E-4 before their
// last step, which only brings the state closer.
constexpr double kEntropyTolerance = 1.0E-4;

}  // namespace

TEST(EntropyBalance, FrozenAndShiftingExitStatesHaveTheChamberEntropy) {
    caserun::CaseRun r = aluminisedChamber();
    ASSERT_EQ(r.status, 0);
    CalcState& S = *r.S;
    float PC = S.PC, H = 0, SCH = 0;
    EQUIL(S, S.TK, PC, H, SCH, 1);
    float TC = S.TK, PE = S.PE, HE = 0, SE = 0;

    SBAL(S, S.TK, PE, HE, SCH, TC, 0);
    const float TFROZEN = S.TK;
    EXPECT_LT(TFROZEN, TC);
    EQUIL(S, S.TK, PE, H, SE, 0);
    EXPECT_NEAR(SE / SCH, 1.0, kEntropyTolerance);

    S.TK = (TC + TFROZEN) * 0.5f;
    SBAL(S, S.TK, PE, HE, SCH, TC, 1);
    EXPECT_GT(S.TK, TFROZEN);  // recombination releases heat: the shifting exit is hotter
    EQUIL(S, S.TK, PE, H, SE, 1);
    EXPECT_NEAR(SE / SCH, 1.0, kEntropyTolerance);
    EXPECT_LT(elementImbalance(S), 1e-4);
}

// An upper bound below the answer: every evaluation is too cold, the upper
// bracket is never set, and the composition must stay the last evaluated
// one rather than a mixture with a stale bracket.
TEST(EntropyBalance, UpperBracketNeverSetKeepsTheLastComposition) {
    caserun::CaseRun r = aluminisedChamber();
    ASSERT_EQ(r.status, 0);
    CalcState& S = *r.S;
    float PC = S.PC, H = 0, SCH = 0;
    EQUIL(S, S.TK, PC, H, SCH, 1);
    float PE = S.PE, HE = 0, TLOW = 1000.0f;
    S.TK = TLOW;
    SBAL(S, S.TK, PE, HE, SCH, TLOW, 1);
    EXPECT_TRUE(std::isfinite(HE));
    // The equilibrium of the last evaluation: evaluating it again moves nothing
    // that matters, and no amount is negative.
    float before[kMaxSpecies + 1];
    float largest = 0;
    for (int32_t k = 1; k <= S.NS; ++k) {
        ASSERT_TRUE(std::isfinite(S.X(k))) << "species " << k;
        EXPECT_GE(S.X(k), 0.0f) << "species " << k;
        before[k] = S.X(k);
        largest = std::max(largest, S.X(k));
    }
    float SE = 0;
    EQUIL(S, S.TK, PE, H, SE, 1);
    for (int32_t k = 1; k <= S.NS; ++k)
        EXPECT_LT(std::fabs(S.X(k) - before[k]), 1e-3f * largest) << "species " << k;
}

TEST(IsentropicState, PressureAtATemperatureOnTheIsentrope) {
    caserun::CaseRun r = aluminisedChamber();
    ASSERT_EQ(r.status, 0);
    CalcState& S = *r.S;
    float PC = S.PC, H = 0, SCH = 0;
    EQUIL(S, S.TK, PC, H, SCH, 1);
    float PA = S.PC, PB = S.PE, P = 0, HT = 0;
    S.TK = S.TK - 400.0f;
    const float T = S.TK;
    TSBAL(S, S.TK, P, HT, SCH, PA, PB);
    EXPECT_EQ(S.IOPT(18), 0);
    EXPECT_EQ(S.TK, T);
    EXPECT_LT(P, PA);
    EXPECT_GT(P, PB);
    float SP = 0;
    EQUIL(S, S.TK, P, H, SP, 1);
    EXPECT_NEAR(SP / SCH, 1.0, kEntropyTolerance);
}

// The bisection closes a bracket of a factor 4 within twenty probes, and one
// of a factor 10^5 (from below the exit to far above the chamber) within its
// forty: twenty left it wider than 8.0E-5 of its lower end and the expansion
// printed "TSALT STOP" on states that were sound.
TEST(IsentropicState, BisectionClosesAWideBracket) {
    caserun::CaseRun r = aluminisedChamber();
    ASSERT_EQ(r.status, 0);
    CalcState& S = *r.S;
    float PC = S.PC, H = 0, SCH = 0;
    EQUIL(S, S.TK, PC, H, SCH, 1);
    Report rep(S);
    S.TK = S.TK - 400.0f;
    float P = 0, HT = 0;
    // A bracket of a factor 4: 20 halvings narrow it far below 8.0E-5.
    float PA = S.PC, PB = S.PC / 4;
    TSALT(S, S.TK, P, HT, SCH, PA, PB);
    EXPECT_FALSE(flagRaised(S, 3));
    EXPECT_EQ(rep.text().find("TSALT STOP"), std::string::npos);
    const float narrow = P;
    PA = S.PC * 100, PB = S.PC / 1000;
    TSALT(S, S.TK, P, HT, SCH, PA, PB);
    EXPECT_FALSE(flagRaised(S, 3));
    EXPECT_EQ(rep.text().find("TSALT STOP"), std::string::npos);
    EXPECT_NEAR(P, narrow, 2.0e-4f * narrow);  // the same answer
}
