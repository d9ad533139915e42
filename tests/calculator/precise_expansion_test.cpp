// The precise expansion (option column 9): throat and nozzle rows from states
// computed on the isentrope, against NASA CEA on the reference set, and the
// properties that set it apart from the interval model: a throat that does
// not move with the exit pressure or with the case before, and a row 1 that
// is the throat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../reference/cea_reference.h"
#include "case_run.h"
#include "solver_invariants.h"

namespace {

constexpr double kCeaPsiPerAtm = 14.69595;  // CEA's conversion; the case lines are given in atm with it
constexpr double kGravity = 32.174;         // ft/s2

// A case file of the reference's propellant: one case line per exit
// pressure (psia), the option digits `options` (line 7).
std::string caseFile(const CeaReference& ref, const std::vector<double>& exitPsia, const char* options) {
    std::string codes, weights;
    char buf[64];
    for (const auto& i : ref.ingredients) {
        std::snprintf(buf, sizeof buf, "%5d", i.code);
        codes += buf;
        std::snprintf(buf, sizeof buf, "%12.4f", i.weight);
        weights += buf;
    }
    char head[160];
    std::snprintf(head, sizeof head, "cea.txt\nCEA REFERENCE\n%5d    0%5d\n1.\n298.\n.3\n%s\n",
                  int(ref.ingredients.size()), int(exitPsia.size()), options);
    std::string text = std::string(head) + codes + "\n";
    for (size_t k = 0; k < exitPsia.size(); ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "%12.6f%12.7f", ref.condition("pc_psia") / kCeaPsiPerAtm,
                      exitPsia[k] / kCeaPsiPerAtm);
        text += std::string(line) + weights + "\n";
    }
    return text;
}

struct Worst {
    double deviation = 0;
    std::string where;
};
std::map<std::string, Worst> worst;  // by quantity, over the whole set, for the closing summary

void compare(const CeaReference& ref, const std::string& key, double actual, double want, double tolerance) {
    const double dev = (actual - want) / want;
    Worst& w = worst[key];
    if (std::fabs(dev) > std::fabs(w.deviation)) w = {dev, ref.path.substr(ref.path.rfind('/') + 1)};
    EXPECT_LE(std::fabs(dev), tolerance) << key << ": " << actual << " against CEA's " << want << " ("
                                         << dev * 100 << " %; allowed " << tolerance * 100 << " %) in " << ref.path;
}
void compare(const CeaReference& ref, const std::string& key, double actual, double tolerance) {
    if (const double* want = ref.find(key)) compare(ref, key, actual, *want, tolerance);
}

// The figures the option is for: the throat of a computed state, the area
// ratios from computed states, the nozzle rows from states solved at their
// pressures. The impulses of the exit and the exit temperature come from the
// same entropy balance as without the option.
constexpr double kThroat = 0.001;   // C*, T*, P*, A*M
constexpr double kAreaRatio = 0.003;
constexpr double kRow = 0.003;      // nozzle rows' pressure and temperature
constexpr double kImpulse = 0.001;

class PreciseCea : public ::testing::TestWithParam<const char*> {};

TEST_P(PreciseCea, AgreesWithCea) {
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(ceaReferencePath(GetParam()), ref)) << ref.error;
    EquilibriumWatch watch;
    caserun::CaseRun r = caserun::runCases(
        caseFile(ref, {ref.condition("pe_psia")}, ref.condition("ions") != 0 ? "011100001" : "001100001"),
        "cea.txt", [](CalcState& S, void* w) { watchEquilibria(S, static_cast<EquilibriumWatch*>(w)); }, &watch);
    ASSERT_EQ(r.status, 0);
    watchEquilibria(*r.S, nullptr);
    EXPECT_EQ(watch.unconverged, 0);
    EXPECT_LT(watch.worstBalance, 1.0e-5f) << "at " << watch.worstBalanceT << " K of " << watch.calls;
    EXPECT_LT(watch.worstResidual, 4.0e-3f) << "at " << watch.worstResidualT << " K";
    const CalcState& S = *r.S;
    const PerformanceWork& W = S.perf;
    const double pc = ref.condition("pc_psia");
    for (int m = 0; m <= 1; ++m) {
        const std::string mode = m ? "shifting." : "frozen.";
        compare(ref, mode + "cstar", W.CSTAR[m], kThroat);
        compare(ref, mode + "throat.T", W.TSTAR[m], kThroat);
        compare(ref, mode + "throat.P", W.PSTAR[m], kThroat);
        // A*/mdot = C* / (g Pc), in2 per lb/s.
        if (const double* c = ref.find(mode + "cstar")) compare(ref, mode + "amstar", W.AMSTAR[m], *c / (kGravity * pc), kThroat);
        // The frozen expansion of KNO3/sucrose at 300 psia ends below the
        // data of liquid K2CO3, where the frozen amount passes to the solid
        // with its heat of fusion (1172 K at the exit, CEA 1150 K with the
        // liquid kept): its exit area is not the method's (+4.96 %).
        const bool frozenPhaseChange = m == 0 && std::string(GetParam()) == "kno3_sucrose_300psia";
        compare(ref, mode + "ae_at", W.OPTEX[m], frozenPhaseChange ? 0.055 : kAreaRatio);
        compare(ref, mode + "isp", W.ISP[m], kImpulse);
    }
    compare(ref, "shifting.isp_vac_throat", W.ISPT, kImpulse);
    ASSERT_EQ(W.NTAB, 100);
    for (int row : {1, 2, 5, 10, 40, 100}) {
        const std::string key = "nozzle." + std::to_string(row) + ".";
        compare(ref, key + "P", S.TAB(2, row), kRow);
        compare(ref, key + "T", S.TAB(3, row), kRow);
        compare(ref, key + "isp_opt", S.TAB(4, row), kImpulse);
        compare(ref, key + "isp_vac", S.TAB(5, row), kImpulse);
    }
    // Row 1 is the throat itself.
    EXPECT_EQ(S.TAB(2, 1), W.PSTAR[1]);
    EXPECT_EQ(S.TAB(3, 1), W.TSTAR[1]);
}

INSTANTIATE_TEST_SUITE_P(ReferenceSet, PreciseCea, ::testing::ValuesIn(kCeaReferenceSet),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

class WorstDeviationPrinter : public ::testing::Environment {
public:
    void TearDown() override {
        if (worst.empty()) return;
        std::printf("Worst deviations of the precise expansion from CEA over the reference set:\n");
        for (const auto& w : worst)
            std::printf("  %-26s %+8.3f %%  %s\n", w.first.c_str(), w.second.deviation * 100, w.second.where.c_str());
    }
};
const auto* const kPrinter = ::testing::AddGlobalTestEnvironment(new WorstDeviationPrinter);

}  // namespace

namespace {

caserun::CaseRun runPrecise(const std::string& stem, const std::vector<double>& exitPsia, const char* options) {
    CeaReference ref;
    EXPECT_TRUE(loadCeaReference(ceaReferencePath(stem), ref)) << ref.error;
    return caserun::runCases(caseFile(ref, exitPsia, options), "cea.txt");
}

// The performance lines of every case of a report.
std::vector<std::string> performanceLines(const std::string& report) {
    std::vector<std::string> out;
    for (size_t at = report.find("IMPULSE   IS EX"); at != std::string::npos;
         at = report.find("IMPULSE   IS EX", at + 1)) {
        const size_t a = report.find('\n', at) + 1, b = report.find('\n', a) + 1, c = report.find('\n', b);
        out.push_back(report.substr(a, c - a));
    }
    return out;
}

}  // namespace

// The throat is a property of the chamber state: exit pressures giving
// pc/pe = 10, 100 and 1000 leave C*, T* and P* where they are (the
// interval model moved shifting C* by 0.8 % over this range).
TEST(PreciseExpansion, ThroatDoesNotMoveWithTheExitPressure) {
    for (const char* stem : {"lox_lh2_1000psia", "ap_al_htpb_1000psia", "kno3_sucrose_1000psia"}) {
        SCOPED_TRACE(stem);
        std::vector<float> cstar[2], tstar[2];
        for (double ratio : {10.0, 100.0, 1000.0}) {
            caserun::CaseRun r = runPrecise(stem, {1000.0 / ratio}, "001100001");
            ASSERT_EQ(r.status, 0);
            for (int m = 0; m <= 1; ++m) {
                cstar[m].push_back(r.S->perf.CSTAR[m]);
                tstar[m].push_back(r.S->perf.TSTAR[m]);
            }
        }
        for (int m = 0; m <= 1; ++m)
            for (size_t k = 1; k < 3; ++k) {
                EXPECT_NEAR(cstar[m][k], cstar[m][0], 5.0e-4 * cstar[m][0]) << "mode " << m;
                EXPECT_NEAR(tstar[m][k], tstar[m][0], 5.0e-4 * tstar[m][0]) << "mode " << m;
            }
    }
}

// The same case after different predecessors (an exit far below and one
// far above the throat) prints the same throat figures, up to the last
// digit's round-off (the interval model's C* moved by 2 % between
// predecessors).
TEST(PreciseExpansion, SameCaseAfterDifferentPredecessorsPrintsTheSameThroat) {
    caserun::CaseRun alone = runPrecise("n2o4_mmh_1000psia", {14.7}, "001100001");
    caserun::CaseRun after = runPrecise("n2o4_mmh_1000psia", {0.1, 500.0, 14.7}, "001100001");
    ASSERT_EQ(alone.status, 0);
    ASSERT_EQ(after.status, 0);
    std::vector<std::string> a = performanceLines(alone.report), b = performanceLines(after.report);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 3u);
    // Fields T*, P*, C* (3, 4, 5) of the frozen and the shifting line.
    auto field = [](const std::string& lines, int line, int k) {
        std::istringstream in(lines.substr(line == 0 ? 0 : lines.find('\n') + 1));
        std::string f;
        for (int i = 0; i <= k; ++i) in >> f;
        return std::strtod(f.c_str(), nullptr);
    };
    for (int line = 0; line <= 1; ++line) {
        EXPECT_NEAR(field(a[0], line, 2), field(b[2], line, 2), 1.0) << a[0] << b[2];
        EXPECT_NEAR(field(a[0], line, 3), field(b[2], line, 3), 0.011) << a[0] << b[2];
        EXPECT_NEAR(field(a[0], line, 4), field(b[2], line, 4), 0.11) << a[0] << b[2];
    }
}

// With the option the report says so in one line before the performance
// banner; without it the line is absent. Row 1 of the nozzle table is the
// throat of the performance line in both methods.
TEST(PreciseExpansion, MethodLineAndThroatRow) {
    for (const char* options : {"001100001", "001100000"}) {
        SCOPED_TRACE(options);
        const bool precise = options[8] == '1';
        caserun::CaseRun r = runPrecise("lox_rp1_1000psia", {14.7}, options);
        ASSERT_EQ(r.status, 0);
        const size_t method = r.report.find("EXPANSION: PRECISE");
        const size_t banner = r.report.find("**********PERFORMANCE:");
        ASSERT_NE(banner, std::string::npos);
        EXPECT_EQ(method != std::string::npos, precise);
        if (precise) {
            EXPECT_LT(method, banner);
        }
        const CalcState& S = *r.S;
        EXPECT_EQ(S.TAB(2, 1), S.perf.PSTAR[1]);
        EXPECT_EQ(S.TAB(5, 1), S.perf.ISPT);
        if (precise) {
            EXPECT_EQ(S.TAB(3, 1), S.perf.TSTAR[1]);
        }
    }
}

// An exit at or above the throat pressure: the mass flux is greatest at the
// exit, which is then the throat (area ratio 1, the nozzle table's only
// row). An exit just below the throat leaves the throat where it is.
TEST(PreciseExpansion, ExitAboveTheThroatIsTheThroat) {
    caserun::CaseRun free = runPrecise("n2o4_mmh_1000psia", {14.7}, "001100001");
    ASSERT_EQ(free.status, 0);
    const float PSTAR = free.S->perf.PSTAR[1];  // about 38.5 atm
    for (double exitPsia : {992.0, 587.8}) {    // 67.5 and 40 atm
        SCOPED_TRACE(exitPsia);
        caserun::CaseRun r = runPrecise("n2o4_mmh_1000psia", {exitPsia}, "001100001");
        ASSERT_EQ(r.status, 0);
        const PerformanceWork& W = r.S->perf;
        for (int m = 0; m <= 1; ++m) {
            EXPECT_NEAR(W.PSTAR[m], exitPsia / kCeaPsiPerAtm, 1.0e-3);
            EXPECT_EQ(W.TSTAR[m], W.EXT[m]);
            EXPECT_NEAR(W.OPTEX[m], 1.0f, 1.0e-5f);
            EXPECT_TRUE(std::isfinite(W.ISEX[m]) && W.ISEX[m] > 1.0f && W.ISEX[m] < 1.4f) << W.ISEX[m];
        }
        EXPECT_EQ(W.NTAB, 1);
    }
    caserun::CaseRun near = runPrecise("n2o4_mmh_1000psia", {0.99 * PSTAR * kCeaPsiPerAtm}, "001100001");
    ASSERT_EQ(near.status, 0);
    EXPECT_NEAR(near.S->perf.PSTAR[1], PSTAR, 1.0e-3 * PSTAR);
    EXPECT_EQ(near.S->perf.NTAB, 100);
}
