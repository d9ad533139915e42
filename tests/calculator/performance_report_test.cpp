// The report records of the performance routines: boost velocities and the
// nozzle table, written to a captured report stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calculator/performance/performance.h"
#include "tests/calculator/case_run.h"

namespace {

struct Captured {
    std::unique_ptr<CalcState> S{new CalcState};
    FILE* f = std::tmpfile();
    Captured() {
        initCalcState(*S);
        S->io.report = f;
        S->io.reportIsConsole = 0;
        S->IOUT = kReport;
    }
    ~Captured() { std::fclose(f); }
    std::string text() { return caserun::drain(f); }
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

std::vector<double> numbers(std::string line) {
    for (char& c : line)
        if (c == '/') c = ' ';
    std::istringstream in(line);
    std::vector<double> v;
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

}  // namespace

TEST(BoostVelocities, HeadingAndRocketEquationForEveryInertDensity) {
    Captured c;
    float RHO = 0.036128f;  // water: specific gravity 1.000
    float ISP = 250.0f;
    BOOST(*c.S, RHO, ISP);
    const std::vector<std::string> L = lines(c.text());
    ASSERT_GE(L.size(), 8u);
    // Two blank lines, the heading, a blank line, three lines of pairs.
    EXPECT_EQ(L[1], "");
    EXPECT_EQ(L[2], "");
    EXPECT_NE(L[3].find("BOOST VELOCITIES FOR PROPELLANT DENSITY OF"), std::string::npos) << L[3];
    EXPECT_NE(L[3].find("(S.G. OF    1.000)"), std::string::npos) << L[3];
    EXPECT_EQ(L[4], "");
    const double RIN[] = {5, 10, 15, 25, 30, 55, 60, 69, 71, 88, 100, 150, 175, 200, 300, 1000, 3000, 5000};
    int i = 0;
    for (int row = 5; row <= 7; ++row) {
        const std::vector<double> v = numbers(L[row]);
        ASSERT_EQ(v.size(), 12u) << L[row];
        for (int p = 0; p < 6; ++p, ++i) {
            EXPECT_EQ(v[2 * p], RIN[i]);
            const double dv = 250.0 * 32.174 * std::log(1.0 + 0.036128 * 1728.0 / RIN[i]);
            EXPECT_NEAR(v[2 * p + 1], dv, 0.51) << "inert density " << RIN[i];  // printed to whole ft/s
        }
    }
    // The third line exchanges the field widths: 6 columns for 5000, 5 for its small velocity.
    EXPECT_EQ(L[7].substr(L[7].size() - 12), " 5000./ 100.");
}

TEST(NozzleTableReport, SeaLevelImpulseAndThreePages) {
    Captured c;
    CalcState& S = *c.S;
    for (int32_t KE = 1; KE <= 100; ++KE) {
        S.TAB(1, KE) = float(KE);
        S.TAB(2, KE) = 2.0f / float(KE);  // row 2 exits at 1 atm, row 4 below it
        S.TAB(3, KE) = 1000.0f;
        S.TAB(4, KE) = 200.0f + float(KE);
        S.TAB(5, KE) = 210.0f + float(KE);
    }
    S.perf.NTAB = 100;
    DESNOZ(S);
    const std::string t = c.text();
    // Rows 26 and 66 begin a page (FF CR) whose header starts with a blank line.
    size_t pages = 0;
    for (size_t at = t.find('\f'); at != std::string::npos; at = t.find('\f', at + 1)) {
        ++pages;
        EXPECT_EQ(t.substr(at, 6), "\f\r\r\n\r\n") << "page break at byte " << at;
        EXPECT_EQ(t.substr(at + 6, 5), " EXP.");
    }
    EXPECT_EQ(pages, 2u);
    std::vector<std::vector<double>> rows;
    for (const std::string& l : lines(t)) {
        const std::vector<double> v = numbers(l);
        if (v.size() == 10) rows.push_back(v);
    }
    ASSERT_EQ(rows.size(), 100u);
    // Columns: EPS, PEX, kPa, TEX, opt s, opt SI, vac s, vac SI, sea-level s, sea-level SI.
    EXPECT_EQ(rows[1][8], rows[1][4]);           // exit at 1 atm: sea level = optimum
    EXPECT_NEAR(rows[3][8], 214.0 - 10.0 / 0.5, 0.05);  // vacuum less the ambient's pressure thrust
    EXPECT_LT(rows[3][8], rows[3][4]);
    EXPECT_NEAR(rows[1][2], 101.3, 0.05);
    EXPECT_NEAR(rows[0][5], 201.0 * 9.80621, 0.5);
}

TEST(NozzleTableReport, OnlyTheRowsComputed) {
    Captured c;
    CalcState& S = *c.S;
    S.TAB(1, 1) = 1.0f;
    S.TAB(2, 1) = 3.0f;
    S.TAB(3, 1) = 2000.0f;
    S.TAB(4, 1) = 150.0f;
    S.TAB(5, 1) = 190.0f;
    S.perf.NTAB = 1;
    DESNOZ(S);
    int rows = 0;
    for (const std::string& l : lines(c.text()))
        if (numbers(l).size() == 10) ++rows;
    EXPECT_EQ(rows, 1);
}
