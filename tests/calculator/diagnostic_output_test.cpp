// The diagnostic outputs of the equilibrium routines and of the driver,
// byte for byte: reaction logarithms and basis (IOPT(14)), pass status and
// basis exchanges (IOPT(15)), the coupled derivative (IOPT(12)), the
// unconverged iterations (IOPT(13)) and the option line before the frozen
// exhaust block (IOPT(11)).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "calculator/equilibrium/equilibrium.h"
#include "case_run.h"
#include "solver_fixture.h"

namespace {

// Everything the routines wrote to the report since the report was attached.
struct Report {
    FILE* f;
    CalcState& S;
    explicit Report(CalcState& s) : f(std::tmpfile()), S(s) { S.io.report = f; }
    ~Report() {
        S.io.report = nullptr;
        if (f) std::fclose(f);
    }
    std::string text() { return caserun::drain(f); }
};

TEST(Diagnostics, ReactionLogarithmsAndBasis) {
    auto S = newState();
    fillSpecies(*S, {1, 8}, hydrogenOxygen());  // H2 O2 H2O OH H O
    S->NEL = 2;
    S->IBAS(1) = 5;  // H
    S->IBAS(2) = 6;  // O
    const float coef[7][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 1}, {1, 1}, {1, 0}, {0, 1}};
    for (int32_t j = 1; j <= 6; ++j)
        for (int32_t k = 1; k <= 2; ++k) S->RCOEF(j, k) = coef[j][k - 1];
    // Free energies chosen so that DGRT = G - sum over the basis at T = 1/R.
    const float g[7] = {0, -3.0f, 12.5f, -250.0f, 0.0625f, 0, 0};
    for (int32_t j = 1; j <= 6; ++j) S->GMOL(j) = g[j];
    S->IOPT(14) = 1;
    Report rep(*S);
    float T = 0.5032459f;
    REACT(*S, T);
    EXPECT_EQ(rep.text(),
              "\r\n\r\nLOGS OF EQUIL CONST,S"
              "\r\n-3.0000E+00  1.2500E+01 -2.5000E+02  6.2500E-02  0.0000E+00  0.0000E+00"
              "\r\n          5           6");
}

TEST(Diagnostics, PassStatusAndBasisExchange) {
    // H2 at 0 mol in the basis of hydrogen: H does not move, and H2, now
    // below 0.99 times H, is exchanged for it.
    auto S = newState();
    fillSpecies(*S, {1}, {{"H2", true, {2}, 0, 0, 0}, {"H", true, {1}, 0, 0, 0}});
    S->WTOT = 2.0f;
    S->TOLX = 1.0e-8f;
    S->TK = 3000.0f;
    S->IBAS(1) = 1;
    S->RCOEF(1, 1) = 1.0f;
    S->RCOEF(2, 1) = 0.5f;
    S->ISTAT(2) = 9;
    S->DGRT(2) = 1.0f;
    S->X(2) = 0.5f;
    S->ITER = 1;
    S->IOPT(15) = 1;
    Report rep(*S);
    float P = 0.5f;
    TWITCH(*S, P, 0);
    EXPECT_EQ(rep.text(),
              "\r\n   1    2    1   H2       REPLACED BY H       "
              "\r\n\r\n90");
}

TEST(Diagnostics, CoupledDerivativeLine) {
    // H2 formed from the basis species H in the coupled mode of the
    // condensed-phase balance: IG = 1 - 2 = -1, the reaction's entropy
    // change SJ = 31.2 - 2 * 27.4 = -23.6, WCPL = -1 / 1.5 / R * SJ = 7.918;
    // DD = 1 / 0.5 + 2^2 / 1 = 6, and WCPL > DD (not > 1.5 DD) takes the
    // factor 3: 23.75.
    auto S = newState();
    fillSpecies(*S, {1}, {{"H2", true, {2}, 0, 0, 0}, {"H", true, {1}, 0, 0, 0}});
    S->WTOT = 2.0f;
    S->TOLX = 1.0e-8f;
    S->TK = 3000.0f;
    S->IBAS(1) = 2;
    S->RCOEF(1, 1) = 2.0f;
    S->RCOEF(2, 1) = 1.0f;
    S->ISTAT(1) = 9;
    S->DGRT(1) = -1.0f;
    S->X(1) = 0.5f;
    S->X(2) = 1.0f;
    S->SMOL(1) = 31.2f;
    S->SMOL(2) = 27.4f;
    S->GASMOL = 1.5f;
    S->ITER = 1;
    S->IOPT(18) = 1;
    S->IOPT(12) = 1;
    Report rep(*S);
    float P = 1.5f;  // ln(P/n) = 0
    TWITCH(*S, P, 0);
    // A = ln 0.5 + DGRT - 2 ln 1 = -1.693.
    EXPECT_EQ(rep.text(), "\r\n    1    -1    2.375E+01    6.000E+00    1.500E+00   -1.693E+00");
}

TEST(Diagnostics, UnconvergedIterationsOnly) {
    // Each full pass that still changed the composition prints the iteration
    // line and the amounts, ten to a line; the pass that converges prints
    // nothing, so a call from the equilibrium itself prints nothing at all.
    auto S = newState();
    fillSpecies(*S, {1, 6, 8}, carbonHydrogenOxygen());  // nine species
    setElements(*S, {4.0f, 1.0f, 1.5f});
    S->TK = 3000.0f;
    float P = 20.0f, H = 0, SS = 0;
    GUESS(*S, S->TK, P);
    S->IOPT(13) = 1;
    Report rep(*S);
    EQUIL(*S, S->TK, P, H, SS, 1);
    const int32_t iter = S->ITER;
    ASSERT_GT(iter, 1);
    const std::string t = rep.text();
    std::string first = t.substr(0, t.find("\r\n", 2));
    EXPECT_EQ(first, "\r\n   1     3000.      20.000");
    size_t heads = 0, amountLines = 0;
    for (size_t a = 2, b; a <= t.size(); a = b + 2) {
        b = t.find("\r\n", a);
        if (b == std::string::npos) b = t.size();
        const std::string line = t.substr(a, b - a);
        if (line.find("3000.") != std::string::npos) {
            ++heads;
        } else {
            ++amountLines;
            EXPECT_EQ(line.size(), 9u * 13u - 1u) << line;  // nine E13.4, less the carriage control
        }
    }
    EXPECT_EQ(heads, size_t(iter - 1));
    EXPECT_EQ(amountLines, size_t(iter - 1));

    Report again(*S);
    EQUIL(*S, S->TK, P, H, SS, 1);
    EXPECT_EQ(S->ITER, 1);
    EXPECT_EQ(again.text(), "");
}

TEST(Diagnostics, OptionLineBeforeTheFrozenExhaustBlock) {
    // IOPT(11) = 2 (not 1, which would also print every species table):
    // the weight and the twenty options, then the frozen exhaust block, then
    // the shifting one.
    const std::string input =
        "diag.txt\nDIAGNOSTICS\n    2    0    1\n1.\n298.\n.3\n0000001\n20000\n   16   50\n"
        "      1000.        14.7          6.          1.\n";
    caserun::CaseRun r = caserun::runCases(input, "diag.txt");
    ASSERT_EQ(r.status, 0);
    const std::string& t = r.report;
    const size_t option = t.find("\r\n    7.000     0 0 1 1 0 0 0 0 0 0 2 0 0 0 0 0 0 0 0 0\r\n");
    ASSERT_NE(option, std::string::npos) << t;
    const size_t frozen = t.find("EXHAUST RESULTS FOLLOW", option);
    ASSERT_NE(frozen, std::string::npos);
    EXPECT_LT(t.find("CHAMBER RESULTS FOLLOW"), option);
    EXPECT_NE(t.find("EXHAUST RESULTS FOLLOW", frozen + 1), std::string::npos);
}

}  // namespace
