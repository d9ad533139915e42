// Thermites and metal-rich states, nearly or wholly without gas: the
// report keeps to numbers that fit their fields, or says in a line why a
// figure is not there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "case_run.h"

namespace {

std::string caseFile(const char* options, const std::vector<int>& codes, const std::vector<std::vector<double>>& lines) {
    char b[200];
    std::snprintf(b, sizeof b, "r.txt\nGAS FREE\n%5d    0%5d\n1.\n298.\n.3\n%s\n", int(codes.size()), int(lines.size()),
                  options);
    std::string s = b;
    for (int c : codes) {
        std::snprintf(b, sizeof b, "%5d", c);
        s += b;
    }
    s += "\n";
    for (const std::vector<double>& line : lines) {
        for (double v : line) {
            std::snprintf(b, sizeof b, "%12.6f", v);
            s += b;
        }
        s += "\n";
    }
    return s;
}

// The state line after the n-th "T(K)  T(F)" header.
std::string stateLine(const std::string& report, int n) {
    size_t at = 0;
    for (int k = 0; k <= n; ++k) {
        at = report.find(" T(K)  T(F)", at + (k ? 1 : 0));
        if (at == std::string::npos) return std::string();
    }
    const size_t start = report.find('\n', at) + 1;
    return report.substr(start, report.find('\n', start) - start);
}

}  // namespace

// CuO/Al 74/26 at a fixed 2379.29 K and 1000 psia is all liquid (Cu, Al,
// Al2O3; CEA's gas is below 1e-5 of the moles). The traces at the
// mole-number floor gave it a pressure of 70.27 psi: the state is the
// case's own pressure, and the case is not expanded because it has no gas.
// A fixed-temperature case with gas (the same propellant at 4000 K, where
// copper boils) keeps its line and the pressure of its gas.
TEST(GasFreeStates, FixedTemperatureWithoutGasIsAtTheCasePressure) {
    const caserun::CaseRun r = caserun::runCases(
        caseFile("000000010", {171, 160}, {{1000.0, 2379.29, 74.0, 26.0}, {1000.0, 4000.0, 74.0, 26.0}}), "r.txt");
    ASSERT_EQ(r.status, 0);
    const size_t second = r.report.find("Case  2 of  2");
    ASSERT_NE(second, std::string::npos);
    const std::string first = r.report.substr(0, second), other = r.report.substr(second);
    const std::string state = stateLine(first, 0);
    ASSERT_FALSE(state.empty()) << first;
    EXPECT_EQ(state.substr(11, 17), "   68.02  1000.00") << state;
    EXPECT_NE(first.find("CHAMBER RESULTS FOLLOW"), std::string::npos);
    EXPECT_NE(first.find("NO GAS IN THE CHAMBER (ALL PRODUCTS CONDENSED): THE CASE IS NOT EXPANDED."), std::string::npos)
        << first;
    EXPECT_EQ(first.find("FIXED CHAMBER TEMPERATURE"), std::string::npos);
    EXPECT_NE(other.find("FIXED CHAMBER TEMPERATURE: THE CASE IS NOT EXPANDED (NO EXIT PRESSURE)."), std::string::npos)
        << other;
    EXPECT_EQ(other.find("NO GAS IN THE CHAMBER"), std::string::npos);
    const double psi = std::atof(stateLine(other, 0).substr(19, 9).c_str());
    EXPECT_NEAR(psi, 1000.0, 5.0) << stateLine(other, 0);
}

// The nozzle table of computed states ends, with a line, at the last row
// it finds:
//   - Fe2O3/Al 25.3/74.7 from 1000 to 0.01 psia: the shifting isentrope
//     loses its states past area ratio 3 (iron boiling in an almost
//     gas-free flow). A probe there gave a temperature of 0 K, which ended
//     the case with "A TEMPERATURE NOT A NUMBER ABOVE 0 K" before its
//     performance block. The exit is 1e5 times below the chamber: its area
//     ratio is a number, too large for the eight columns of OPT-EX.
//   - Li/F2 65/35 at 1000 psia with ions: on the lithium boiling plateau the
//     search for area ratio 3 ended above the chamber enthalpy (the row's
//     impulses not a number, asterisks) and the rows after it climbed back
//     towards the throat pressure.
// Both expansion methods. The precise method's engine finds every row of both
// (the two-phase states of a boiling metal are states of its Newton
// system): its tables are whole and have no such line.
TEST(GasFreeStates, NozzleTableEndsWhereItsRowsStop) {
    struct Row {
        const char* what;
        const char* options;  // default expansion; the precise one adds digit 9
        std::vector<int> codes;
        std::vector<double> line;
        float leastOptex;
    } rows[] = {{"Fe2O3/Al", "00100000", {160, 170}, {1000.0, 0.01, 25.3, 74.7}, 1.0e5f},
                {"Li/F2", "01100000", {167, 26}, {1000.0, 14.7, 65.0, 35.0}, 1.0f}};
    for (const Row& row : rows) {
        for (const char* digit : {"0", "1"}) {
            SCOPED_TRACE(std::string(row.what) + " digit 9 " + digit);
            const caserun::CaseRun r =
                caserun::runCases(caseFile((std::string(row.options) + digit).c_str(), row.codes, {row.line}), "r.txt");
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.report.find("CANNOT BE COMPUTED"), std::string::npos) << r.report;
            EXPECT_NE(r.report.find("IMPULSE   IS EX"), std::string::npos);
            const PerformanceWork& W = r.S->perf;
            const bool ends = digit[0] == '0';
            ASSERT_EQ(W.NTABENDS, ends);
            ASSERT_GE(W.NTAB, 1);
            if (!ends) {
                EXPECT_EQ(W.NTAB, kNozzleRows);
            }
            char line[80];
            std::snprintf(line, sizeof line,
                          "THE TABLE ENDS AT AREA RATIO%4d: NO STATE FOUND ON THE ISENTROPE PAST IT", int(W.NTAB));
            EXPECT_EQ(r.report.find(line) != std::string::npos, ends) << r.report;
            EXPECT_EQ(r.report.find("THE TABLE ENDS") != std::string::npos, ends);
            for (int KE = 1; KE <= W.NTAB; ++KE) {
                EXPECT_TRUE(std::isfinite(r.S->TAB(4, KE)) && r.S->TAB(4, KE) > 0.0f) << "row " << KE;
                if (KE > 1) {
                    EXPECT_LT(r.S->TAB(2, KE), r.S->TAB(2, KE - 1)) << "row " << KE;
                }
            }
            EXPECT_TRUE(std::isfinite(W.OPTEX[1]));
            EXPECT_GE(W.OPTEX[1], row.leastOptex);
        }
    }
}
