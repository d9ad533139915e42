// Throats on a boiling plateau of a metal, where the isentrope runs along
// the boiling curve of magnesium and a fit of few points misses the throat
// (asterisks, a C* of a few ft/s, an optimum expansion of 0): against NASA
// CEA's throat from the reference tables, with the interval model and with
// the precise expansion. And the states the method cannot verify, said in
// the report instead of printed as figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "case_run.h"

namespace {

constexpr double kCeaPsiPerAtm = 14.69595;  // CEA's conversion; the case lines are given in atm with it

// One case of a reference family file (tests/reference/cea_table): its
// ingredient codes and its case line's values.
struct TableCase {
    std::vector<int> codes;
    std::map<std::string, std::string> kv;  // pc, pe, ions, w, shifting.cstar, ...
};

TableCase loadCase(const std::string& family, const std::string& id) {
    TableCase c;
    std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/tests/reference/cea_table/" + family + ".txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "ingredient") {
            int code = 0;
            s >> code;
            c.codes.push_back(code);
        } else if (word == "case") {
            std::string name;
            s >> name;
            if (name != id) continue;
            while (s >> word) {
                const size_t eq = word.find('=');
                if (eq != std::string::npos) c.kv[word.substr(0, eq)] = word.substr(eq + 1);
            }
        }
    }
    return c;
}

// A one-case file in atm; `precise` sets the option digit 9.
std::string caseFile(const std::vector<int>& codes, double pcPsia, double pePsia, const std::vector<double>& weights,
                     int ions, bool precise) {
    char b[200];
    std::snprintf(b, sizeof b, "r.txt\nPLATEAU\n%5d    0    1\n1.\n298.\n.3\n0%d010000%s\n", int(codes.size()), ions,
                  precise ? "1" : "");
    std::string s = b;
    for (int c : codes) {
        std::snprintf(b, sizeof b, "%5d", c);
        s += b;
    }
    std::snprintf(b, sizeof b, "\n%12.6f%12.8f", pcPsia / kCeaPsiPerAtm, pePsia / kCeaPsiPerAtm);
    s += b;
    for (double w : weights) {
        std::snprintf(b, sizeof b, "%12.6f", w);
        s += b;
    }
    return s + "\n";
}

std::vector<double> weightsOf(const std::string& list) {
    std::vector<double> w;
    std::stringstream s(list);
    std::string item;
    while (std::getline(s, item, ',')) w.push_back(std::stod(item));
    return w;
}

}  // namespace

// The cases whose throat was not a number or far from CEA's before the
// throat came from verified states. Agreement: C* within 1.5 %, T* within
// 1 % with the precise expansion and 1.5 % with the interval model (its
// throat is kept where its area is within 3 % of the state computed there).
TEST(PlateauThroat, AgreesWithCeaWithEitherMethod) {
    struct Row {
        const char* family;
        const char* id;
    } rows[] = {
        {"mg_ptfe", "mg_ptfe.mg75.p100"},   // C* ********, OPT-EX 0.00 with the interval model
        {"mg_ptfe", "mg_ptfe.mg75.p300"},   // the same
        {"mg_kclo4", "mg_kclo4.mg70.p1000"},  // C* -38.6 % (interval model), 0.2 ft/s (precise)
        {"mg_kclo4", "mg_kclo4.mg75.p300"},   // precise C* 0.1 ft/s, OPT-EX 88045
        {"mg_kclo4", "mg_kclo4.mg75.p3000"},  // C* -5.8 % (interval model)
    };
    for (const Row& row : rows) {
        const TableCase c = loadCase(row.family, row.id);
        ASSERT_TRUE(c.kv.count("shifting.cstar")) << row.id;
        const double cstar = std::stod(c.kv.at("shifting.cstar")), tstar = std::stod(c.kv.at("shifting.throat.T"));
        for (bool precise : {false, true}) {
            SCOPED_TRACE(std::string(row.id) + (precise ? " precise" : " interval model"));
            caserun::CaseRun r = caserun::runCases(
                caseFile(c.codes, std::stod(c.kv.at("pc")), std::stod(c.kv.at("pe")), weightsOf(c.kv.at("w")),
                         std::stoi(c.kv.at("ions")), precise),
                "r.txt");
            ASSERT_EQ(r.status, 0);
            const PerformanceWork& W = r.S->perf;
            EXPECT_TRUE(W.THROATSOUND[0] && W.THROATSOUND[1]);
            EXPECT_EQ(r.report.find("NO THROAT FOUND"), std::string::npos);
            EXPECT_NEAR(W.CSTAR[1], cstar, 0.015 * cstar);
            EXPECT_NEAR(W.TSTAR[1], tstar, (precise ? 0.01 : 0.015) * tstar);
            EXPECT_GT(W.OPTEX[1], 1.0f);
        }
    }
}

// A chamber the species data do not reach and a chamber without gas are
// no states to print performance figures for: each case says so in one
// line, and the run goes on to the next case.
TEST(PlateauThroat, StatesTheMethodCannotVerifyAreSaid) {
    struct Row {
        const char* what;
        std::vector<int> codes;
        double pc;
        std::vector<double> weights;
        int ions;
        std::vector<double> next;  // weights of a second case at 1000 psia that is computed
        const char* line;
    } rows[] = {
        // Li/F2 25/75 at 3000 psia: CEA 6057 K; the search stopped at 5999 K.
        {"above the data", {167, 26}, 3000.0, {25.0, 75.0}, 1, {45.0, 55.0},
         "CASE  1 CANNOT BE COMPUTED: CHAMBER TEMPERATURE ABOVE 6000 K"},
        // Mg/PTFE 80/20 at 7 MPa: all condensed (CEA finds no solution); it
        // printed a frozen impulse of 0.6 s and C* 10 ft/s.
        {"no gas", {161, 92}, 1015.26, {80.0, 20.0}, 0, {60.0, 40.0},
         "NO GAS IN THE CHAMBER (ALL PRODUCTS CONDENSED): THE CASE IS NOT EXPANDED."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The case, then one of the same propellant that is computed.
        std::string text = caseFile(row.codes, row.pc, 14.7, row.weights, row.ions, false);
        text.replace(text.find("    0    1\n"), 11, "    0    2\n");
        char next[64];
        std::snprintf(next, sizeof next, "%12.6f%12.8f%12.6f%12.6f\n", 1000.0 / kCeaPsiPerAtm, 14.7 / kCeaPsiPerAtm,
                      row.next[0], row.next[1]);
        text += next;
        caserun::CaseRun r = caserun::runCases(text, "r.txt");
        ASSERT_EQ(r.status, 0);
        EXPECT_NE(r.report.find(row.line), std::string::npos) << r.report.substr(0, 4000);
        // Only the second case has a performance block.
        const size_t first = r.report.find("IMPULSE   IS EX");
        ASSERT_NE(first, std::string::npos);
        EXPECT_GT(first, r.report.find(row.line));
        EXPECT_EQ(r.report.find("IMPULSE   IS EX", first + 1), std::string::npos);
        EXPECT_TRUE(r.S->perf.THROATSOUND[1]);
    }
}

// On a boiling plateau CEA's printed throat is not the greatest mass flux
// of its own isentrope: its rocket table (CEA2 through rocketcea 1.1.18,
// magnesium liquid, MgF2 liquid and graphite offered), sampled at Pc/P in
// steps of 0.05, gives Ae/At below 1 between the chamber and that throat.
// Its greatest mass flux is its C* times the least Ae/At:
//   Mg/PTFE 70/30, 3000 psia: printed C* 2168.4 ft/s, least Ae/At 0.8994 at
//     Pc/P 1.40 (2529 K): 1950.3 ft/s;
//   75/25, 1000 psia: 1753.2, 0.9463 at 1.45 (2107 K): 1659.0;
//   77.5/22.5, 7 MPa: 1682.8, 0.6823 at 1.20 beside 0.6831 at 1.15 and
//     0.6896 at 1.25, whose parabola has its least 0.6817 at 1.18 (2178 K):
//     1147.1.
// Both methods find that throat.
TEST(PlateauThroat, IsTheGreatestMassFluxOfCeasIsentrope) {
    struct Row {
        const char* what;
        double pc;
        std::vector<double> weights;
        double cstar, tstar;  // CEA's greatest mass flux
    } rows[] = {{"70/30, 3000 psia", 3000.0, {70.0, 30.0}, 1950.3, 2529.0},
                {"75/25, 1000 psia", 1000.0, {75.0, 25.0}, 1659.0, 2107.0},
                {"77.5/22.5, 7 MPa", 1015.26, {77.5, 22.5}, 1147.1, 2178.0}};
    for (const Row& row : rows) {
        for (bool precise : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (precise ? " precise" : " interval model"));
            caserun::CaseRun r = caserun::runCases(caseFile({161, 92}, row.pc, 14.7, row.weights, 0, precise), "r.txt");
            ASSERT_EQ(r.status, 0);
            const PerformanceWork& W = r.S->perf;
            EXPECT_TRUE(W.THROATSOUND[1]);
            // The sampled least Ae/At lies within 0.05 of Pc/P of the true one:
            // 1 % of C*, and the temperature within 0.5 %.
            EXPECT_NEAR(W.CSTAR[1], row.cstar, 0.01 * row.cstar);
            EXPECT_NEAR(W.TSTAR[1], row.tstar, 0.005 * row.tstar);
        }
    }
}
