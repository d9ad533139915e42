// The Gibbs-minimisation engine of the precise method (calculator/gibbs):
// its species functions against the calculator's own table, and its three
// problems (TP, HP, SP) against NASA CEA on gas-only, condensed and ionised
// propellants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calculator/gibbs/gibbs.h"
#include "calculator/species/species.h"
#include "case_run.h"

namespace {

// The state of a chamber-only case of the given ingredients (codes and
// grams, pressure in atm): its species table, gram-atoms and enthalpy.
std::unique_ptr<CalcState> caseState(const std::vector<int>& codes, const std::vector<double>& grams, double pc,
                                     int ions) {
    char b[256];
    std::snprintf(b, sizeof b, "r.txt\nENGINE\n%5d    0    1\n1.\n298.\n.3\n1%d010000\n", int(codes.size()), ions);
    std::string in = b;
    for (int c : codes) {
        std::snprintf(b, sizeof b, "%5d", c);
        in += b;
    }
    std::snprintf(b, sizeof b, "\n%12.6f%12.6f", pc, 1.0);
    in += b;
    for (double g : grams) {
        std::snprintf(b, sizeof b, "%12.6f", g);
        in += b;
    }
    caserun::CaseRun r = caserun::runCases(in + "\n", "r.txt");
    EXPECT_EQ(r.status, 0) << r.report;
    return std::move(r.S);
}

TEST(GibbsEngine, SpeciesFunctionsAreTheCalculatorsOwn) {
    struct Row {
        std::vector<int> codes;
        std::vector<double> grams;
    } rows[] = {{{1, 160, 84}, {68, 18, 14}}, {{161, 4}, {25, 75}}};
    for (const Row& row : rows) {
    std::unique_ptr<CalcState> S = caseState(row.codes, row.grams, 68.046, 0);
    ASSERT_TRUE(S);
    const gibbs::Problem p = gibbs::problemFrom(*S);
    ASSERT_EQ(p.ns, S->NS);
    for (float T : {250.0f, 298.15f, 800.0f, 1000.0f, 1995.0f, 2327.0f, 3000.0f, 3059.0f, 3098.0f, 4500.0f}) {
        float TT = T;
        GIBBS(*S, TT);
        std::vector<gibbs::Functions> all(size_t(p.ns));
        gibbs::functionsAll(p, T, all.data());
        for (int32_t k = 1; k <= S->NS; ++k) {
            const gibbs::Functions f = gibbs::functionsAt(p, k - 1, T);
            const gibbs::Functions& g1 = all[size_t(k - 1)];
            EXPECT_TRUE(g1.inData == f.inData && std::fabs(g1.h - f.h) <= 1e-12 * std::fabs(f.h) + 1e-12 &&
                        std::fabs(g1.s - f.s) <= 1e-12 * std::fabs(f.s) + 1e-12 &&
                        std::fabs(g1.cp - f.cp) <= 1e-12 * std::fabs(f.cp) + 1e-12)
                << S->SNAME(k).c << " at " << T << ": the batch differs from the species' own";
            const bool penalised = S->GMOL(k) > 9.0e11f;
            if (k > S->NG) {
                EXPECT_EQ(f.inData, !penalised) << S->SNAME(k).c << " at " << T;
            }
            if (penalised) continue;
            const double g = (f.h - f.s) * gibbs::kR * T;
            EXPECT_NEAR(g, S->GMOL(k), 2e-6 * (std::fabs(S->HMOL(k)) + T * std::fabs(S->SMOL(k))) + 0.05)
                << S->SNAME(k).c << " at " << T;
            EXPECT_NEAR(f.cp * gibbs::kR, S->CPMOL(k), 1e-4 * std::fabs(S->CPMOL(k)) + 1e-4) << S->SNAME(k).c;
        }
    }
    }
}

}  // namespace
