// Whole reports of the bundled examples against their goldens (exact bytes),
// and the structure every complete case report must have.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "case_run.h"
#include "solver_invariants.h"

namespace {

struct Example {
    const char* stem;             // examples/<stem>.dat writes <stem>.txt; golden tests/golden/<stem>.txt
    int32_t unconverged;          // equilibria of the run that end without convergence
    const char* input = nullptr;  // the case file in examples/ when it is not <stem>.dat
    bool engine = false;          // every state from the precise method's engine: no equilibria of the other
};

std::string goldenPath(const std::string& stem) {
    return std::string(TARVO_SOURCE_DIR) + "/tests/golden/examples/" + stem + ".txt";
}

caserun::CaseRun runExample(const std::string& stem, const char* file = nullptr, EquilibriumWatch* watch = nullptr) {
    const std::string name = file ? std::string(file) : stem + ".dat";
    const std::string input = caserun::readFile(std::string(TARVO_SOURCE_DIR) + "/examples/" + name);
    caserun::CaseRun r = caserun::runCases(
        input, stem + ".txt", [](CalcState& S, void* w) { watchEquilibria(S, static_cast<EquilibriumWatch*>(w)); },
        watch);
    if (r.S) watchEquilibria(*r.S, nullptr);
    return r;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ExampleReport : public ::testing::TestWithParam<Example> {};

// With TARVO_REGEN_GOLDENS=1 (tools/regen_goldens.sh) the golden is rewritten instead.
TEST_P(ExampleReport, MatchesGolden) {
    const std::string stem = GetParam().stem;
    EquilibriumWatch watch;
    caserun::CaseRun r = runExample(stem, GetParam().input, &watch);
    ASSERT_EQ(r.status, 0);
    // Every equilibrium of the run conserves the elements and balances its
    // reactions (ions and fixed-temperature chambers included).
    if (GetParam().engine)
        EXPECT_EQ(watch.calls, 0);
    else
        EXPECT_GT(watch.calls, 0);
    EXPECT_EQ(watch.unconverged, GetParam().unconverged)
        << "last at " << watch.unconvergedT << " K, " << watch.unconvergedP << " atm";
    EXPECT_EQ(watch.notEquilibrium, 0) << watch.firstFailure;
    EXPECT_LT(watch.worstBalance, 1.0e-5f) << "at " << watch.worstBalanceT << " K";
    EXPECT_LT(watch.worstMismatch, 0.05f) << "a formation reaction that does not conserve the elements";
    EXPECT_LT(watch.worstResidual, 4.0e-3f) << "at " << watch.worstResidualT << " K";
    ASSERT_FALSE(r.report.empty());
    const char* regen = std::getenv("TARVO_REGEN_GOLDENS");
    if (regen && std::string(regen) == "1") {
        caserun::writeFile(goldenPath(stem), r.report);
        return;
    }
    const std::string golden = caserun::readFile(goldenPath(stem));
    ASSERT_FALSE(golden.empty()) << "missing golden " << goldenPath(stem);
    EXPECT_EQ(r.report, golden) << "report differs from " << goldenPath(stem);
    EXPECT_EQ(r.report.find("nan"), std::string::npos);
    EXPECT_EQ(r.report.find("inf"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleReport,
                         // Ionised: at the chamber search's second trial (3873 K) the
                         // passes keep moving the trace ions through the charge
                         // component for all 20 iterations; the ions set at the
                         // neutral species' potentials (IONBAL) make it an equilibrium
                         // that passes the check, and the report stays the same.
                         ::testing::Values(Example{"solid_boost_nozzle", 0}, Example{"biprop_two_pressures", 0},
                                           Example{"ionised", 0}, Example{"fixed_temperature", 0},
                                           Example{"exit_equals_chamber", 0}, Example{"species_list", 0},
                                           // option column 10 (default expansion), columns 9-11
                                           Example{"additional_figures", 0}, Example{"area_ratio_exit", 0, nullptr, true},
                                           // the README's own propellant: a user-defined ingredient
                                           Example{"kno3_sorbitol", 0},
                                           // the run directory's INPUT.DAT, the README's example
                                           Example{"example", 0, "INPUT.DAT"}),
                         [](const ::testing::TestParamInfo<Example>& p) { return std::string(p.param.stem); });

// The pieces of a case in their order: chamber block, exhaust block,
// performance block, boost table, nozzle table with its three pages.
TEST(ExampleReportOrder, SolidCaseHasEveryPieceInOrder) {
    caserun::CaseRun r = runExample("solid_boost_nozzle");
    ASSERT_EQ(r.status, 0);
    const std::string& t = r.report;
    const size_t chamber = t.find("CHAMBER RESULTS FOLLOW");
    const size_t exhaust = t.find("EXHAUST RESULTS FOLLOW");
    const size_t perf = t.find("**********PERFORMANCE:");
    const size_t boost = t.find("BOOST VELOCITIES FOR PROPELLANT DENSITY OF");
    const size_t nozzle = t.find(" EXP.   EXIT");
    ASSERT_NE(chamber, std::string::npos);
    EXPECT_LT(chamber, exhaust);
    EXPECT_LT(exhaust, perf);
    EXPECT_LT(perf, boost);
    EXPECT_LT(boost, nozzle);
    EXPECT_EQ(count(t, " EXP.   EXIT"), 3u);  // rows 1, 26 and 66 open a header
    EXPECT_EQ(r.S->perf.NTAB, 100);
}

// Option digit 6: the list names every species selected for the propellant's
// elements, in table order (gases, then condensed), eight 8-column names to a
// line, ahead of the case heading.
TEST(ExampleReportOrder, SpeciesListNamesTheSelectedSpecies) {
    caserun::CaseRun r = runExample("species_list");
    ASSERT_EQ(r.status, 0);
    const std::string& t = r.report;
    const std::string title = "COMPLETE SPECIES LIST FOLLOWS\r\n";
    const size_t from = t.find(title);
    const size_t heading = t.find('\f');
    ASSERT_NE(from, std::string::npos) << t;
    ASSERT_LT(from, heading);
    std::string names;  // the list's lines, joined
    for (size_t a = from + title.size(); a < heading;) {
        size_t b = t.find("\r\n", a);
        if (b == std::string::npos || b > heading) b = heading;
        const std::string line = t.substr(a, b - a);
        EXPECT_LE(line.size(), 64u) << line;
        names += line + std::string((8 - line.size() % 8) % 8, ' ');
        a = b + 2;
    }
    const CalcState& S = *r.S;
    ASSERT_GT(S.NS, S.NG);
    ASSERT_EQ(names.size(), size_t(8 * S.NS)) << names;
    for (int32_t k = 1; k <= S.NS; ++k)
        EXPECT_EQ(names.substr(size_t(8 * (k - 1)), 8), std::string(S.SNAME(k).c, 8)) << k;
    EXPECT_NE(names.find("AL2O3(L)"), std::string::npos);
    EXPECT_EQ(names.find("e-"), std::string::npos) << "no ions without option digit 2";
}

TEST(ExampleReportOrder, ExitAtChamberPressureStopsAfterTheChamber) {
    caserun::CaseRun r = runExample("exit_equals_chamber");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.report.find("WHY IS THE EXIT PRESSURE .GE. THE CHAMBER PRESSURE."), std::string::npos);
    EXPECT_EQ(r.report.find("PERFORMANCE"), std::string::npos);
}

// A fixed-temperature case that is not chamber-only ends after the chamber
// with a line saying so: its case line holds the temperature where the exit
// pressure would stand, so there is nothing to expand to (in atm, 5000 atm
// against 3000 K once expanded the chamber to "3000 atm").
TEST(ExampleReportOrder, FixedTemperatureCaseIsNotExpanded) {
    for (const char* line : {"1000.       3000.       70.         16.         14.\n",
                             "5000.       3000.       70.         16.         14.\n"}) {
        const bool atm = line[0] == '5';
        const std::string input = std::string("fixed.txt\nFIXED T\n    3    0    1\n1.\n298.\n.3\n") +
                                  (atm ? "00010001" : "00000001") + "\n    1  160   84\n" + line;
        caserun::CaseRun r = caserun::runCases(input, "fixed.txt");
        ASSERT_EQ(r.status, 0);
        EXPECT_NE(r.report.find(atm ? "\r\n3000. 4941. 5000.00 73503.4" : "\r\n3000. 4941.   68.02  1000.00"),
                  std::string::npos) << r.report;
        EXPECT_NE(r.report.find("\r\n\r\nFIXED CHAMBER TEMPERATURE: THE CASE IS NOT EXPANDED (NO EXIT PRESSURE)."),
                  std::string::npos);
        EXPECT_EQ(r.report.find("WHY IS THE EXIT PRESSURE"), std::string::npos);
        EXPECT_EQ(r.report.find("EXHAUST"), std::string::npos);
        EXPECT_EQ(r.report.find("PERFORMANCE"), std::string::npos);
    }
}

// The diagnostic digit (second option line) puts the option line and the
// frozen exit state before the shifting one.
TEST(ExampleReportOrder, DiagnosticOptionPrintsTheFrozenExitState) {
    const std::string input =
        "diag.txt\nDIAGNOSTIC\n    3    0    1\n1.\n298.\n.3\n0000001000\n20000\n    1  160   84\n"
        "1000.       14.7        70.         16.         14.\n";
    caserun::CaseRun r = caserun::runCases(input, "diag.txt");
    ASSERT_EQ(r.status, 0);
    const std::string& t = r.report;
    // WTOT in G14.4 (its first blank is the carriage control), then IOPT(1..20): psi and no tables held as 1, the diagnostic digit 2.
    const size_t options = t.find("\r\n    100.0     0 0 1 1 0 0 0 0 0 0 2 0 0 0 0");
    const size_t chamber = t.find("CHAMBER RESULTS FOLLOW");
    const size_t frozen = t.find("EXHAUST RESULTS FOLLOW");
    const size_t shifting = t.find("EXHAUST RESULTS FOLLOW", frozen + 1);
    const size_t perf = t.find("**********PERFORMANCE:");
    ASSERT_NE(options, std::string::npos) << t;
    EXPECT_LT(chamber, options);
    EXPECT_LT(options, frozen);
    ASSERT_NE(shifting, std::string::npos);
    EXPECT_LT(shifting, perf);
    EXPECT_EQ(count(t, "EXHAUST RESULTS FOLLOW"), 2u);
}

}  // namespace
