// Rocket performance against NASA CEA: every propellant of the reference set
// at 1000 and 300 psia, expanded to 14.7 psia, shifting and frozen, with the
// nozzle table at area ratios 1, 2, 5, 10, 40 and 100.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../reference/cea_reference.h"
#include "case_run.h"

namespace {

constexpr double kCeaPsiPerAtm = 14.69595;  // CEA's conversion; the case lines are given in atm with it

// Tolerances of the comparison, relative. The chamber state agrees with CEA
// to about 0.1 % in temperature; what remains is the interval model of the
// expansion and single precision.
struct Check {
    const char* key;    // reference key after "shifting." / "frozen." / "nozzle.E."
    double tolerance;   // relative
    const char* why;
};
const Check kPerformanceChecks[] = {
    {"isp", 0.005, "impulse from the enthalpy drop of the balanced exit state"},
    {"cstar", 0.005, "throat area from the interval model through the computed points"},
    {"throat.T", 0.005, "throat temperature on the interval model"},
    {"throat.P", 0.01, "throat pressure: the critical ratio of the interval's exponent"},
    {"ae_at", 0.02, "ratio of two interpolated areas, sensitive to the throat's place"},
    {"exit.T", 0.01, "exit temperature of the isentrope; condensed phases change near it"},
};
// Nozzle rows within the computed points (2, 5, 10) and beyond the exit
// point (40, 100), where the last interval's model is extrapolated.
const std::pair<int, double> kNozzleRows[] = {{2, 0.005}, {5, 0.005}, {10, 0.005}, {40, 0.02}, {100, 0.02}};

std::string caseFile(const CeaReference& ref) {
    std::string codes, weights;
    char buf[64];
    for (const auto& i : ref.ingredients) {
        std::snprintf(buf, sizeof buf, "%5d", i.code);
        codes += buf;
        std::snprintf(buf, sizeof buf, "%12.4f", i.weight);
        weights += buf;
    }
    const int ions = ref.condition("ions") != 0 ? 1 : 0;
    char head[160];
    std::snprintf(head, sizeof head, "cea.txt\nCEA REFERENCE\n%5d    0    1\n1.\n298.\n.3\n0%d11000\n",
                  int(ref.ingredients.size()), ions);
    char line[64];
    std::snprintf(line, sizeof line, "%12.6f%12.7f", ref.condition("pc_psia") / kCeaPsiPerAtm,
                  ref.condition("pe_psia") / kCeaPsiPerAtm);
    return std::string(head) + codes + "\n" + line + weights + "\n";
}

struct Worst {
    double deviation = 0;
    std::string where;
};
std::map<std::string, Worst> worst;  // by quantity, over the whole set, for the closing summary

void compare(const CeaReference& ref, const std::string& key, double actual, double tolerance, const char* why) {
    const double* want = ref.find(key);
    if (!want) return;  // CEA gave no value (e.g. a frozen expansion it stopped early)
    const double dev = (actual - *want) / *want;
    std::string quantity = key;
    Worst& w = worst[quantity];
    if (std::fabs(dev) > std::fabs(w.deviation)) w = {dev, ref.path.substr(ref.path.rfind('/') + 1)};
    EXPECT_LE(std::fabs(dev), tolerance) << key << ": " << actual << " against CEA's " << *want << " ("
                                         << dev * 100 << " %; allowed " << tolerance * 100 << " %: " << why
                                         << ") in " << ref.path;
}

class CeaPerformance : public ::testing::TestWithParam<const char*> {};

TEST_P(CeaPerformance, AgreesWithCea) {
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(ceaReferencePath(GetParam()), ref)) << ref.error;
    caserun::CaseRun r = caserun::runCases(caseFile(ref), "cea.txt");
    ASSERT_EQ(r.status, 0);
    const CalcState& S = *r.S;
    const PerformanceWork& W = S.perf;
    for (int m = 0; m <= 1; ++m) {
        const std::string mode = m ? "shifting." : "frozen.";
        const double actual[] = {W.ISP[m], W.CSTAR[m], W.TSTAR[m], W.PSTAR[m], W.OPTEX[m], W.EXT[m]};
        for (size_t c = 0; c < sizeof kPerformanceChecks / sizeof kPerformanceChecks[0]; ++c)
            compare(ref, mode + kPerformanceChecks[c].key, actual[c], kPerformanceChecks[c].tolerance,
                    kPerformanceChecks[c].why);
    }
    compare(ref, "shifting.isp_vac_throat", W.ISPT, 0.005, "vacuum impulse of the throat row");
    ASSERT_EQ(W.NTAB, 100);
    for (const auto& row : kNozzleRows) {
        const std::string k = "nozzle." + std::to_string(row.first) + ".";
        compare(ref, k + "isp_opt", S.TAB(4, row.first), row.second, "nozzle-table optimum impulse");
        compare(ref, k + "isp_vac", S.TAB(5, row.first), row.second, "nozzle-table vacuum impulse");
    }
}

const char* const kReferenceSet[] = {
    "lox_lh2_1000psia",  "lox_lh2_300psia",  "lox_rp1_1000psia",      "lox_rp1_300psia",
    "n2o4_mmh_1000psia", "n2o4_mmh_300psia", "ap_htpb_1000psia",      "ap_htpb_300psia",
    "ap_al_htpb_1000psia", "ap_al_htpb_300psia", "kno3_sucrose_1000psia", "kno3_sucrose_300psia",
    "nc_ng_1000psia",    "nc_ng_300psia",
};

INSTANTIATE_TEST_SUITE_P(ReferenceSet, CeaPerformance, ::testing::ValuesIn(kReferenceSet),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// The worst deviation of each quantity over the set, for the record.
class WorstDeviationPrinter : public ::testing::Environment {
public:
    void TearDown() override {
        if (worst.empty()) return;
        std::printf("Worst deviations from CEA over the reference set:\n");
        for (const auto& w : worst)
            std::printf("  %-26s %+8.3f %%  %s\n", w.first.c_str(), w.second.deviation * 100, w.second.where.c_str());
    }
};
const auto* const kPrinter = ::testing::AddGlobalTestEnvironment(new WorstDeviationPrinter);

}  // namespace
