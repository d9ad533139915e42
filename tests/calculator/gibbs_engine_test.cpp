// The Gibbs-minimisation engine of the precise method (calculator/gibbs):
// its species functions against the calculator's own table, and its three
// problems (TP, HP, SP) against NASA CEA on gas-only, condensed and ionised
// propellants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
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
    // The option string's second digit is `ions`, so 0 or 1 switches ionised species for the whole
    // case. The zero and one after the ingredient count match the single line of pressures and
    // weights written below.
    std::snprintf(b, sizeof b, "r.txt\nENGINE\n%5d    0    1\n1.\n298.\n.3\n1%d010000\n", int(codes.size()), ions);
    std::string in = b;
    for (int c : codes) {
        std::snprintf(b, sizeof b, "%5d", c);
        in += b;
    }
    // The leading newline closes the line of codes. The weights then follow the two pressures on
    // the same line, in the order of the codes, so `codes` and `grams` must have equal length.
    std::snprintf(b, sizeof b, "\n%12.6f%12.6f", pc, 1.0);
    in += b;
    for (double g : grams) {
        std::snprintf(b, sizeof b, "%12.6f", g);
        in += b;
    }
    caserun::CaseRun r = caserun::runCases(in + "\n", "r.txt");
    // A function that returns a value can't use ASSERT_EQ, so a failed run is only recorded here
    // and the callers test the returned pointer before using it.
    EXPECT_EQ(r.status, 0) << r.report;
    return std::move(r.S);
}

// Runs one chamber case per propellant to get a filled species table, then evaluates the same
// species at fixed temperatures with GIBBS, with functionsAll and with functionsAt, and compares
// the three.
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
        // The calculator counts species from 1 and the engine from 0, hence k - 1 in every engine
        // call; gases come first, so k > NG means condensed.
        for (int32_t k = 1; k <= S->NS; ++k) {
            const gibbs::Functions f = gibbs::functionsAt(p, k - 1, T);
            const gibbs::Functions& g1 = all[size_t(k - 1)];
            // The absolute 1e-12 beside the relative one lets a function that is zero or nearly so
            // pass.
            EXPECT_TRUE(g1.inData == f.inData && std::fabs(g1.h - f.h) <= 1e-12 * std::fabs(f.h) + 1e-12 &&
                        std::fabs(g1.s - f.s) <= 1e-12 * std::fabs(f.s) + 1e-12 &&
                        std::fabs(g1.cp - f.cp) <= 1e-12 * std::fabs(f.cp) + 1e-12)
                << S->SNAME(k).c << " at " << T << ": the batch differs from the species' own";
            // A huge GMOL marks a species as barred at this temperature. For a condensed species
            // that must coincide with the engine's inData being false; the number itself is no
            // free energy, so such a species is left out of the comparisons below.
            const bool penalised = S->GMOL(k) > 9.0e11f;
            if (k > S->NG) {
                EXPECT_EQ(f.inData, !penalised) << S->SNAME(k).c << " at " << T;
            }
            if (penalised) continue;
            // The engine's h and s are dimensionless, H/RT and S/R, so their difference times RT
            // is the molar free energy.
            const double g = (f.h - f.s) * gibbs::kR * T;
            // G is a small difference of large terms, so the tolerance scales with the terms and
            // not with G: with |H| = 50000 and T|S| = 200000 it is 2e-6 * 250000 + 0.05 = 0.55.
            EXPECT_NEAR(g, S->GMOL(k), 2e-6 * (std::fabs(S->HMOL(k)) + T * std::fabs(S->SMOL(k))) + 0.05)
                << S->SNAME(k).c << " at " << T;
            EXPECT_NEAR(f.cp * gibbs::kR, S->CPMOL(k), 1e-4 * std::fabs(S->CPMOL(k)) + 1e-4) << S->SNAME(k).c;
        }
    }
    }
}

// One state of tests/reference/gibbs_engine.txt (tools/cea_gibbs.py).
struct CeaState {
    // `given` is tp, hp or sp and selects the problem. Lower-case t and s are its inputs;
    // upper-case T is the temperature CEA found, used only as the expected result.
    std::string id, given;
    std::vector<int> codes;
    std::vector<double> grams;
    int ions = 0;
    double psia = 0, t = 0, s = 0, T = 0;
    std::map<std::string, double> condensed, gases;  // upper-case names, mole fractions
};

std::string upper(std::string v) {
    // The cast is needed because toupper is undefined for negative char values.
    for (char& c : v) c = char(std::toupper(static_cast<unsigned char>(c)));
    return v;
}

std::vector<CeaState> ceaStates() {
    std::vector<CeaState> out;
    std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/tests/reference/gibbs_engine.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        // Only lines whose first word is "case" hold a state; the rest of such a line is an id
        // followed by key=value words in any order.
        if (word != "case") continue;
        CeaState c;
        ls >> c.id;
        while (ls >> word) {
            const size_t eq = word.find('=');
            const std::string k = word.substr(0, eq), v = word.substr(eq + 1);
            auto list = [&](auto put) {
                std::stringstream vs(v);
                std::string item;
                while (std::getline(vs, item, ',')) put(item);
            };
            if (k == "codes") list([&](const std::string& i) { c.codes.push_back(std::stoi(i)); });
            else if (k == "w") list([&](const std::string& i) { c.grams.push_back(std::stod(i)); });
            else if (k == "ions") c.ions = std::stoi(v);
            else if (k == "given") c.given = v;
            else if (k == "psia") c.psia = std::stod(v);
            else if (k == "t") c.t = std::stod(v);
            else if (k == "s") c.s = std::stod(v);
            else if (k == "T") c.T = std::stod(v);
            else if (k == "condensed" && v != "-")
                list([&](const std::string& i) {
                    // The split is at the last colon, so a name may hold colons itself:
                    // "AL2O3(L):0.08" gives the key AL2O3(L) and the value 0.08. A lone "-" leaves
                    // the map empty.
                    c.condensed[upper(i.substr(0, i.rfind(':')))] = std::stod(i.substr(i.rfind(':') + 1));
                });
            else if (k.compare(0, 2, "x.") == 0) c.gases[upper(k.substr(2))] = std::stod(v);
        }
        out.push_back(c);
    }
    return out;
}

// Each problem type against CEA: the temperature within 0.05 % (and half a
// kelvin: the refitted data), the condensed species the same (a trace below
// 1e-4 aside), every major gas within 0.003 of CEA's mole fraction and
// every condensed one within 0.005. The entropy states start from the
// chamber, as the expansion's do; the state at 30 psia lies on alumina's
// melting point with both phases, found by the Newton system itself.
TEST(GibbsEngine, EachProblemAgreesWithCea) {
    const std::vector<CeaState> states = ceaStates();
    // An unreadable reference file gives an empty list, which would pass the loop below without
    // testing anything; the fixed count stops that.
    ASSERT_EQ(states.size(), 18u);
    // Solved chambers by case id. An sp state starts from a copy, so several can share one
    // chamber, but the hp line must precede them in the file.
    std::map<std::string, gibbs::State> chambers;
    for (const CeaState& c : states) {
        SCOPED_TRACE(c.id + " " + c.given + " " + std::to_string(c.psia) + " psia");
        // For example, 1000 psia / 14.69595 = 68.046 atm, the unit caseState takes.
        const double atm = c.psia / 14.69595;
        std::unique_ptr<CalcState> S = caseState(c.codes, c.grams, atm, c.ions);
        ASSERT_TRUE(S);
        const gibbs::Problem p = gibbs::problemFrom(*S);
        gibbs::Target t;
        for (int32_t j = 1; j <= S->NEL; ++j) t.b0.push_back(S->BGA(j));
        t.P = atm;
        t.h0 = S->HPROP;
        gibbs::State st;
        if (c.given == "tp") {
            t.given = gibbs::Given::TP;
            t.T = c.t;
            gibbs::startState(p, t, c.t, st);
        } else if (c.given == "hp") {
            t.given = gibbs::Given::HP;
            // Temperature is an unknown of this problem, so 3800 K is only the first estimate.
            gibbs::startState(p, t, 3800.0, st);
        } else {
            t.given = gibbs::Given::SP;
            // CEA's entropy is per unit mass; WTOT scales it to the whole propellant, the basis of
            // the gram-atoms in b0.
            t.s0 = c.s * S->WTOT;
            ASSERT_TRUE(chambers.count(c.id)) << "an entropy state before its chamber";
            st = chambers.at(c.id);
        }
        ASSERT_TRUE(gibbs::solve(p, t, st));
        ASSERT_TRUE(gibbs::verify(p, t, st));
        if (c.given == "hp") chambers[c.id] = st;
        // At 3000 K this allows 1.5 + 0.5 = 2 K.
        EXPECT_NEAR(st.T, c.T, 5e-4 * c.T + 0.5);
        double total = 0.0;
        // The sum includes condensed species, so the fractions below are of all products, not of
        // the gas alone.
        for (int32_t k = 0; k < p.ns; ++k) total += gibbs::moles(p, st, k);
        std::map<std::string, double> ours;
        for (int32_t k = 0; k < p.ns; ++k) {
            const double x = gibbs::moles(p, st, k) / total;
            if (k >= p.ng && x > 1e-4) ours[upper(std::string(S->SNAME(k + 1).c, S->SNAME(k + 1).trimmedLength()))] = x;
            if (k < p.ng) {
                const std::string n = upper(std::string(S->SNAME(k + 1).c, S->SNAME(k + 1).trimmedLength()));
                if (c.gases.count(n)) {
                    EXPECT_NEAR(x, c.gases.at(n), 0.003) << n;
                }
            }
        }
        for (const auto& cc : c.condensed) {
            if (cc.second < 1e-4) continue;
            ASSERT_TRUE(ours.count(cc.first)) << cc.first << " missing";
            EXPECT_NEAR(ours.at(cc.first), cc.second, 0.005) << cc.first;
        }
        // The loop above catches condensed species that are missing here; this one catches extra
        // ones.
        for (const auto& o : ours) EXPECT_TRUE(c.condensed.count(o.first)) << o.first << " not in CEA's state";
        // Every gas CEA lists is one of ours.
        for (const auto& g : c.gases) {
            // The gas comparison skips names it can't match, so without this check a differently
            // spelled gas would go untested unnoticed.
            bool have = false;
            for (int32_t k = 1; k <= S->NG; ++k)
                have = have || upper(std::string(S->SNAME(k).c, S->SNAME(k).trimmedLength())) == g.first;
            EXPECT_TRUE(have) << g.first;
        }
        if (c.ions) {
            // The charge balances: the charge row holds no more than a trace.
            ASSERT_GE(p.charge, 0);
            double q = 0.0, ionsSeen = 0.0;
            for (int32_t k = 0; k < p.ng; ++k) {
                q += p.a(k, p.charge) * gibbs::moles(p, st, k);
                if (p.a(k, p.charge) != 0.0) ionsSeen += gibbs::moles(p, st, k);
            }
            EXPECT_LT(std::fabs(q), 1e-9 * total);
            // Without ions the charge sum would be zero trivially, so some must be present for the
            // balance to mean anything.
            EXPECT_GT(ionsSeen, 0.0);
        }
    }
}

}  // namespace
