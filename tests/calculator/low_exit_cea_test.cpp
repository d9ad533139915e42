// Expansions that end cold, against NASA CEA (tests/reference/low_exit.txt,
// made by tools/cea_low_exit.py): exits near and below 298.15 K, where the
// species functions continue below the start of their data and the water of
// the exhaust condenses as liquid or as ice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "case_run.h"
#include "solver_invariants.h"

namespace {

constexpr double kCeaPsiPerAtm = 14.69595;  // CEA's conversion; the case lines are given in atm with it

struct LowExitCase {
    std::string name;
    double pc = 0, pe = 0;                       // psia
    std::vector<std::pair<int, double>> weights;  // database code, grams
    std::map<std::string, double> values;
    std::string condensed;                        // at CEA's shifting exit, "-" for none
};

std::vector<LowExitCase> loadCases() {
    std::vector<LowExitCase> cases;
    std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/tests/reference/low_exit.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream ss(line);
        std::string kind, name;
        ss >> kind >> name;
        if (kind == "case") {
            LowExitCase c;
            c.name = name;
            std::string list;
            ss >> c.pc >> c.pe >> list;
            std::istringstream ls(list);
            for (std::string item; std::getline(ls, item, ',');)
                c.weights.emplace_back(std::stoi(item.substr(0, item.find(':'))),
                                       std::stod(item.substr(item.find(':') + 1)));
            cases.push_back(c);
        } else if ((kind == "value" || kind == "condensed") && !cases.empty() && cases.back().name == name) {
            if (kind == "value") {
                std::string key;
                double v;
                ss >> key >> v;
                cases.back().values[key] = v;
            } else {
                std::getline(ss >> std::ws, cases.back().condensed);
            }
        }
    }
    return cases;
}

std::string caseFile(const LowExitCase& c) {
    std::string codes, weights;
    char buf[64];
    for (auto [code, grams] : c.weights) {
        std::snprintf(buf, sizeof buf, "%5d", code);
        codes += buf;
        std::snprintf(buf, sizeof buf, "%12.4f", grams);
        weights += buf;
    }
    char head[160];
    std::snprintf(head, sizeof head, "low.txt\nLOW EXIT\n%5d    0    1\n1.\n298.\n.3\n00010000\n", int(c.weights.size()));
    std::snprintf(buf, sizeof buf, "%12.6f%12.7f", c.pc / kCeaPsiPerAtm, c.pe / kCeaPsiPerAtm);
    return std::string(head) + codes + "\n" + buf + weights + "\n";
}

// Names of the condensed species listed in the report's exhaust block.
std::set<std::string> exhaustCondensed(const std::string& report, const CalcState& S) {
    std::set<std::string> condensed;
    for (int32_t k = S.NG + 1; k <= S.NS; ++k) condensed.insert(std::string(S.SNAME(k).c, S.SNAME(k).trimmedLength()));
    const size_t from = report.find("EXHAUST RESULTS FOLLOW"), to = report.find("PERFORMANCE:", from);
    std::set<std::string> found;
    if (from == std::string::npos) return found;
    std::istringstream block(report.substr(from, to - from));
    for (std::string word; block >> word;)
        if (condensed.count(word)) found.insert(word);
    return found;
}

// Trial states of the exit search that do not converge, measured. Through
// the melting point of ice the search tries states near 273 K where ice and
// liquid water coexist, and the correction passes move water from one to the
// other by a small step each, so that 20 iterations do not finish the
// transfer; the exit state itself (250 K, ice) converges and agrees with CEA.
int32_t knownUnconverged(const std::string& name) { return name == "lox_nh3_0.1" ? 25 : 0; }

TEST(LowExitCea, ExitTemperaturesImpulsesAndTheCondensedWater) {
    const std::vector<LowExitCase> cases = loadCases();
    ASSERT_EQ(cases.size(), 6u) << "tests/reference/low_exit.txt";
    for (const LowExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EquilibriumWatch watch;
        caserun::CaseRun r = caserun::runCases(
            caseFile(c), "low.txt",
            [](CalcState& S, void* w) { watchEquilibria(S, static_cast<EquilibriumWatch*>(w)); }, &watch);
        ASSERT_EQ(r.status, 0);
        watchEquilibria(*r.S, nullptr);
        EXPECT_LE(watch.unconverged, knownUnconverged(c.name))
            << "the last at " << watch.unconvergedT << " K, " << watch.unconvergedP << " atm";
        EXPECT_LT(watch.worstBalance, 1.0e-5f) << "at " << watch.worstBalanceT << " K";
        EXPECT_LT(watch.worstResidual, 4.0e-3f) << "at " << watch.worstResidualT << " K";
        // no field of asterisks, no search that gave up (the banner lines
        // are asterisks too)
        std::istringstream lines(r.report);
        for (std::string line; std::getline(lines, line);) {
            const bool banner =
                line.find("RESULTS FOLLOW") != std::string::npos || line.find("PERFORMANCE:") != std::string::npos;
            EXPECT_TRUE(banner || line.find("**") == std::string::npos) << line;
        }
        const PerformanceWork& W = r.S->perf;
        for (const auto& [key, want] : c.values) {
            const int m = key.compare(0, 9, "shifting.") == 0 ? 1 : 0;
            const bool isp = key.find(".isp") != std::string::npos;
            const double got = isp ? W.ISP[m] : W.EXT[m];
            // Exit temperatures within 1 %; a frozen exit below 200 K, where
            // NASA's gas data end too and both programs extrapolate (the
            // constant heat capacity at 298.15 K here), within 1.5 %.
            const double tol = isp ? 0.005 : want < 200.0 ? 0.015 : 0.01;
            EXPECT_NEAR(got, want, tol * want) << key << " against CEA's " << want;
        }
        const std::set<std::string> found = exhaustCondensed(r.report, *r.S);
        if (c.condensed == "-") {
            EXPECT_TRUE(found.empty()) << *found.begin() << " at the shifting exit; CEA has none";
        } else {
            EXPECT_EQ(found, std::set<std::string>{c.condensed}) << "CEA has " << c.condensed;
        }
    }
}

}  // namespace
