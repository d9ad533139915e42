// Degenerate but legal inputs, end to end: each prints the figures of the
// sound input it stands for, or says in one report line that the case cannot
// be computed, and the run goes on.
//   - weights that leave an element at zero gram-atoms, or below the
//     mole-number floor: the propellant without those ingredients;
//   - the same propellant at any total weight, from 1e-20 g to 7e26 g, and the
//     heat brought in above 298 K for 7, 70 or 700 g: the figures of 100 g;
//   - a fixed chamber temperature as the first case: the state of the same
//     case run second;
//   - a species whose data overflow (the solver's temperature turns into a
//     NaN): one line for that case, the later cases as if run alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "case_run.h"

namespace {

// A case file: header with the ingredient codes and option digits, then the
// case lines (each a list of numbers, 12 columns apiece).
std::string caseFile(const char* codes, const char* options, const std::vector<std::vector<double>>& lines,
                     const char* temperature = "298.") {
    int n = 0;
    for (const char* c = codes; *c;) {
        while (*c == ' ') ++c;
        if (!*c) break;
        ++n;
        while (*c && *c != ' ') ++c;
    }
    char head[256];
    std::snprintf(head, sizeof head, "report.txt\nDEGENERATE\n%5d%5d%5d\n1.\n%s\n.3\n%s\n", n, 0,
                  int(lines.size()), temperature, options);
    std::string text = head;
    for (const char* c = codes; *c;) {
        while (*c == ' ') ++c;
        if (!*c) break;
        char code[8] = {};
        int k = 0;
        while (*c && *c != ' ' && k < 7) code[k++] = *c++;
        char field[8];
        std::snprintf(field, sizeof field, "%5s", code);
        text += field;
    }
    text += "\n";
    for (const auto& line : lines) {
        for (double v : line) {
            char field[16];
            std::snprintf(field, sizeof field, "%12.5E", v);  // always with a decimal point
            text += field;
        }
        text += "\n";
    }
    return text;
}

// The cases of a report, each from its heading (a new page) to the next.
std::vector<std::string> casesOf(const std::string& report) {
    std::vector<std::string> out;
    size_t at = report.find('\f');
    while (at != std::string::npos) {
        const size_t next = report.find('\f', at + 1);
        out.push_back(report.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return out;
}

// A case from its first state table on: the chemistry, not the heading.
std::string bodyOf(const std::string& c) {
    const size_t at = c.find(" T(K)  T(F)");
    return at == std::string::npos ? std::string() : c.substr(at);
}

// The figures that do not depend on the amount of propellant: temperatures
// of every state line, and the two performance lines.
std::vector<std::string> figuresOf(const std::string& c) {
    std::vector<std::string> out;
    for (size_t at = c.find(" T(K)  T(F)"); at != std::string::npos; at = c.find(" T(K)  T(F)", at + 1)) {
        const size_t line = c.find("\r\n", at) + 2;
        out.push_back(c.substr(line, 12));
    }
    const size_t perf = c.find("IMPULSE   IS EX");
    if (perf != std::string::npos) {
        size_t a = c.find("\r\n", perf) + 2;
        for (int k = 0; k < 2 && a < c.size(); ++k) {
            const size_t b = c.find("\r\n", a);
            out.push_back(c.substr(a, b == std::string::npos ? std::string::npos : b - a));
            a = b == std::string::npos ? c.size() : b + 2;
        }
    }
    return out;
}

// Two figure lines agree within one unit of the last printed digit of every
// number (the run before a case starts its searches elsewhere, which moves
// the last digit now and then; the faults this test is about move figures
// by whole percents).
bool agreeToLastDigit(const std::string& a, const std::string& b) {
    std::vector<std::string> ta, tb;
    for (auto* p : {&a, &b}) {
        std::vector<std::string>& t = p == &a ? ta : tb;
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s", p->c_str());
        for (char* tok = std::strtok(buf, " "); tok; tok = std::strtok(nullptr, " ")) t.push_back(tok);
    }
    if (ta.size() != tb.size()) return false;
    for (size_t k = 0; k < ta.size(); ++k) {
        const char* dot = std::strchr(ta[k].c_str(), '.');
        const int decimals = dot ? int(std::strlen(dot + 1)) : 0;
        const double unit = std::pow(10.0, -decimals);
        if (std::fabs(std::atof(ta[k].c_str()) - std::atof(tb[k].c_str())) > 1.5 * unit) return false;
    }
    return true;
}

// The bundled species file with the fits of sodium gas overflowing: its
// heat capacity coefficient a1 of 1e38 makes its enthalpy infinite, and the
// chamber search of any propellant with sodium turns into NaNs.
std::string sodiumOverflowSpecies() { return caserun::overflowingSpecies("Na      ", 2); }

enum class Part { Body, Figures, FiguresToLastDigit };

struct Degenerate {
    const char* name;
    std::string input;
    std::string reference;              // a run whose cases print the same
    Part part;                          // what must agree
    std::vector<std::pair<int, int>> pairs;  // (case of the input, case of the reference), from 1
    int failed = 0;                     // cases of the input that end with "CANNOT BE COMPUTED"
    bool brokenSodium = false;          // the input runs on sodiumOverflowSpecies()
};

const std::vector<double> kExits = {10, 16, 18, 20, 30, 50, 100, 200};

std::vector<std::vector<double>> zeroWeightLines(bool withZeros) {
    std::vector<std::vector<double>> lines;
    for (double pe : kExits) lines.push_back(withZeros ? std::vector<double>{1000, pe, 14, 0, 0}
                                                       : std::vector<double>{1000, pe, 14});
    return lines;
}

std::vector<std::vector<double>> scaled(const std::vector<double>& factors) {
    std::vector<std::vector<double>> lines;
    for (double f : factors) lines.push_back({1000, 14.7, 70 * f, 16 * f, 14 * f});
    return lines;
}

std::vector<Degenerate> table() {
    std::vector<Degenerate> t;
    std::vector<std::pair<int, int>> eight;
    for (int k = 1; k <= 8; ++k) eight.push_back({k, k});
    // Aluminium and HTPB at zero weight: AP alone, case by case (these ran
    // into TSALT STOP, asterisks, a shifting impulse of 405 s at 10 psia and
    // a run-time error "-nan K" at 20 psia).
    t.push_back({"ZeroWeightIngredients", caseFile("1 160 84", "00000000", zeroWeightLines(true)),
                 caseFile("1", "00000000", zeroWeightLines(false)), Part::Body, eight});
    // Aluminium and HTPB at 1e-12 g, far below the mole-number floor (what a
    // sweep's remainder can come to instead of 0): AP alone too (the throat
    // search stopped at 989 K with "TSALT STOP").
    t.push_back({"TraceWeightIngredients",
                 caseFile("1 160 84", "00000000", {{1000, 10, 14, 1e-12, 1e-12}, {1000, 100, 14, 1e-12, 1e-12}}),
                 caseFile("1", "00000000", {{1000, 10, 14}, {1000, 100, 14}}), Part::Body, {{1, 1}, {2, 2}}});
    // The same after a case with every ingredient: nothing of the aluminium
    // of the case before is left in it.
    t.push_back({"ZeroWeightAfterAFullCase",
                 caseFile("1 160 84", "00000000", {{1000, 10, 70, 16, 14}, {1000, 10, 14, 0, 0}}),
                 caseFile("1", "00000000", {{1000, 10, 14}}), Part::FiguresToLastDigit, {{2, 1}}});
    // Totals from 1e-20 g to 7e26 g (1e-15 g gave a C* of 1877 ft/s, 1e-20 g
    // a run-time error, 7e21 g a chamber at 76 K).
    // Each against the same case at 100 g in the same place of a run (to the
    // last digit: weights such as 7e-14 are not exactly in proportion as
    // reals).
    const std::vector<double> factors = {1e-15, 1e-20, 7e19, 1e22, 7e24, 0.07, 10};
    std::vector<std::pair<int, int>> same;
    for (size_t k = 1; k <= factors.size(); ++k) same.push_back({int(k), int(k)});
    t.push_back({"TotalWeight", caseFile("1 160 84", "00000000", scaled(factors)),
                 caseFile("1 160 84", "00000000", scaled(std::vector<double>(factors.size(), 1.0))),
                 Part::FiguresToLastDigit, same});
    // Ingredients at 400 K: the heat they bring in is for the weight they
    // have (7, 70 and 700 g of LOX/LH2 6:1 gave 3669, 3504 and 3486 K), so
    // each prints what 700 g prints in its place.
    t.push_back({"HeatAbove298ForItsWeight",
                 caseFile("16 50", "00000000", {{1000, 14.7, 6, 1}, {1000, 14.7, 60, 10}, {1000, 14.7, 600, 100}},
                          "400."),
                 caseFile("16 50", "00000000", {{1000, 14.7, 600, 100}, {1000, 14.7, 600, 100}, {1000, 14.7, 600, 100}},
                          "400."),
                 Part::Figures, {{1, 1}, {2, 2}, {3, 3}}});
    // A fixed chamber temperature as the first case of the run, where the
    // equilibrium from the initial estimate needs more than twenty
    // iterations (it printed asterisks for the pressure and an entropy of
    // 84 instead of 263): the state the same case has when run second.
    t.push_back({"FixedTemperatureFirstCase",
                 caseFile("17 74", "10000001", {{3000, 1430.34, 50, 50}}),
                 caseFile("17 74", "10000001", {{3000, 1430.34, 50, 50}, {3000, 1430.34, 50, 50}}), Part::Body,
                 {{1, 2}}});
    // A case the solver cannot compute ends with one line; the LOX/RP-1 cases
    // after it print what they print in a run of their own.
    // NaNO3/HTPB, then (chamber pressure 0) a new propellant LOX/RP-1 with
    // a case of its own weights and one that reuses them; three cases.
    std::string failing = caseFile("8 84", "00000000", {{1000, 14.7, 80, 20}, {0}});
    failing.replace(failing.find("    2    0    2"), 15, "    2    0    3");
    failing += "   16   51\n" + caseFile("16 51", "00000000", {{1000, 14.7, 72, 28}, {1000, 14.7, 0}}).substr(
                                         caseFile("16 51", "00000000", {}).size());
    t.push_back({"SolverFailureEndsOnlyItsCase", failing,
                 caseFile("16 51", "00000000", {{1000, 14.7, 72, 28}, {1000, 14.7, 0}}), Part::Body,
                 {{2, 1}, {3, 2}}, 1, true});
    return t;
}

class DegenerateInput : public ::testing::TestWithParam<Degenerate> {};

TEST_P(DegenerateInput, PrintsTheFiguresOfTheSoundInput) {
    const Degenerate& d = GetParam();
    const std::string species = sodiumOverflowSpecies();
    caserun::CaseRun r = caserun::runCases(d.input, "report.txt", nullptr, nullptr, d.brokenSodium ? &species : nullptr);
    caserun::CaseRun ref = caserun::runCases(d.reference, "report.txt");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(ref.status, 0);
    const char* never[] = {"nan", "inf", "TSALT STOP", "DONT TRUST"};
    for (const char* n : never) EXPECT_EQ(ref.report.find(n), std::string::npos) << n;
    const std::vector<std::string> cases = casesOf(r.report), refs = casesOf(ref.report);
    int failed = 0;
    for (const std::string& c : cases) {
        const size_t at = c.find("\r\n\r\nCASE");
        if (at == std::string::npos || c.find(" CANNOT BE COMPUTED: ", at) == std::string::npos) {
            for (const char* n : never) EXPECT_EQ(c.find(n), std::string::npos) << n << "\n" << c;
            continue;
        }
        // (the search may have said before that it did not converge)
        ++failed;
        // One line, and nothing of the case after it.
        EXPECT_EQ(c.find("\r\n", at + 4), std::string::npos) << c;
        EXPECT_EQ(c.find(" T(K)"), std::string::npos) << c;
    }
    EXPECT_EQ(failed, d.failed) << r.report;
    for (const auto& [k, kr] : d.pairs) {
        ASSERT_LE(size_t(k), cases.size());
        ASSERT_LE(size_t(kr), refs.size());
        const std::string& a = cases[k - 1];
        const std::string& b = refs[kr - 1];
        ASSERT_NE(bodyOf(a), "") << "case " << k << "\n" << a;
        EXPECT_EQ(a.find("IMPULSE   IS EX") == std::string::npos, b.find("IMPULSE   IS EX") == std::string::npos);
        if (d.part == Part::Body) {
            EXPECT_EQ(bodyOf(a), bodyOf(b)) << "case " << k;
            continue;
        }
        const std::vector<std::string> fa = figuresOf(a), fb = figuresOf(b);
        ASSERT_EQ(fa.size(), fb.size()) << "case " << k;
        for (size_t n = 0; n < fa.size(); ++n) {
            if (d.part == Part::Figures)
                EXPECT_EQ(fa[n], fb[n]) << "case " << k;
            else
                EXPECT_TRUE(agreeToLastDigit(fa[n], fb[n])) << "case " << k << "\n" << fa[n] << "\n" << fb[n];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DegenerateInput, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<Degenerate>& p) { return std::string(p.param.name); });

}  // namespace
