// The block of additional figures (option column 10) and the exit by area
// ratio (column 11) against NASA CEA, with the precise expansion: one case
// to 14.7 psia and one case per supersonic area ratio of each reference
// propellant (tests/reference/figures/, made by tools/cea_figures.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../reference/cea_reference.h"
#include "case_run.h"

namespace {

constexpr double kCeaPsiPerAtm = 14.69595;  // CEA's conversion; the case lines are given in atm with it
const char* const kFamilies[] = {"lox_rp1", "n2o4_mmh", "lox_lh2", "ap_htpb", "ap_al_htpb", "kno3_sucrose"};
const double kAreaRatios[] = {2, 10, 40, 100, 500};

std::string figuresPath(const std::string& stem) {
    return std::string(TARVO_SOURCE_DIR) + "/tests/reference/figures/" + stem + ".txt";
}

// A case file of the reference's propellant at its chamber pressure (atm),
// one case per exit value, with the option digits `options`.
std::string caseFile(const CeaReference& ref, const char* options, const std::vector<double>& exits) {
    std::string codes, weights;
    char buf[64];
    for (const auto& i : ref.ingredients) {
        std::snprintf(buf, sizeof buf, "%5d", i.code);
        codes += buf;
        std::snprintf(buf, sizeof buf, "%12.4f", i.weight);
        weights += buf;
    }
    std::snprintf(buf, sizeof buf, "%5d    0%5d\n", int(ref.ingredients.size()), int(exits.size()));
    std::string text = std::string("cea.txt\nCEA FIGURES\n") + buf + "1.\n298.\n.3\n" + options + "\n" + codes + "\n";
    for (size_t k = 0; k < exits.size(); ++k) {
        std::snprintf(buf, sizeof buf, "%12.6f%12.7f", ref.condition("pc_psia") / kCeaPsiPerAtm, exits[k]);
        text += std::string(buf) + (k == 0 ? weights : std::string("          0.")) + "\n";
    }
    return text;
}

// One case's block, label -> {frozen, shifting}, with the exit temperatures
// and OPT-EX of the performance lines under "exit_t" and "optex".
using Block = std::map<std::string, std::vector<double>>;

std::vector<Block> blocks(const std::string& report) {
    static const std::map<std::string, std::string> kKeys = {
        {"EXIT PRESSURE, ATM", "exit_p"},
        {"EXIT AREA RATIO", "area_ratio"},
        {"EXIT MACH NUMBER", "mach"},
        {"VACUUM IMPULSE AT EXIT, M/S", "ivac"},
        {"THRUST COEFFICIENT AT EXIT PRESSURE", "cf"},
        {"SPECIFIC IMPULSE, M/S", "isp"},
        {"CHARACTERISTIC VELOCITY, M/S", "cstar"},
        {"GAS MOLECULAR WEIGHT M(1/N), CHAMBER", "m1n.chamber"},
        {"GAS MOLECULAR WEIGHT M(1/N), THROAT", "m1n.throat"},
        {"GAS MOLECULAR WEIGHT M(1/N), EXIT", "m1n.exit"},
        {"ISENTROPIC EXPONENT GAMMA-S, CHAMBER", "gammas.chamber"},
        {"ISENTROPIC EXPONENT GAMMA-S, THROAT", "gammas.throat"},
        {"ISENTROPIC EXPONENT GAMMA-S, EXIT", "gammas.exit"},
    };
    std::vector<Block> out;
    std::istringstream in(report);
    std::string line;
    int performance = 0;  // lines of the performance block still to read
    Block b;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 7, "IMPULSE") == 0) {
            performance = 2;
            b = Block();
            continue;
        }
        if (performance > 0) {
            std::istringstream t(line);
            std::vector<double> v;
            for (std::string w; t >> w;) v.push_back(std::atof(w.c_str()));
            if (v.size() >= 9) {
                b["exit_t"].push_back(v.back());
                b["optex"].push_back(v[v.size() - 4]);
            }
            --performance;
            continue;
        }
        if (line.size() < 62) continue;
        const std::string label = line.substr(0, 40);
        const auto k = kKeys.find(label.substr(0, label.find_last_not_of(' ') + 1));
        if (k == kKeys.end()) continue;
        b[k->second] = {std::atof(line.substr(40, 11).c_str()), std::atof(line.substr(51, 11).c_str())};
        if (k->second == "gammas.exit") out.push_back(b);
    }
    return out;
}

struct Deviation {
    double worst = 0;
    std::string where;
};
std::map<std::string, Deviation> worst;  // by quantity and family

// resolution: half the last digit of the figure as the report prints it.
void compare(const CeaReference& ref, const std::string& family, const std::string& key, double actual,
             double resolution = 0.0) {
    const double* want = ref.find(key);
    if (!want) return;  // CEA gave no value (a frozen expansion it stopped early)
    const CeaReference::Tolerance* tol = ref.toleranceOf(key);
    ASSERT_NE(tol, nullptr) << key;
    const double dev = (actual - *want) / *want;
    // By quantity: fig.<line>.<figure> or area.<line>.<figure> over the ratios.
    std::string quantity = key;
    if (key.compare(0, 5, "area.") == 0 || key.compare(0, 8, "plateau.") == 0)
        quantity = key.substr(0, key.find('.') + 1) + key.substr(key.find('.', key.find('.') + 1) + 1);
    Deviation& w = worst[quantity + " " + family];
    if (std::fabs(dev) > std::fabs(w.worst)) w = {dev, key};
    const double allowed = tol->value + resolution / std::fabs(*want);
    EXPECT_LE(std::fabs(dev), allowed) << key << ": " << actual << " against CEA's " << *want << " ("
                                          << dev * 100 << " %; allowed " << allowed * 100 << " %: " << tol->why
                                          << ") in " << ref.path;
}

// The report less its blocks of additional figures: from the line end
// before the blank line that opens a block to the end of its last line
// (gamma-s at the exit), where the next record's line end follows.
std::string withoutBlocks(const std::string& report) {
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t from = report.find("\r\n\r\nADDITIONAL FIGURES", at);
        if (from == std::string::npos) return out + report.substr(at);
        const size_t last = report.find("GAMMA-S, EXIT", from);
        const size_t end = report.find_first_of("\r\f", last);
        out += report.substr(at, from - at);
        at = end;
    }
}

class CeaFigures : public ::testing::TestWithParam<const char*> {};

// The block's states are evaluated on a copy of the case: everything else
// the report says is the same with the block as without it, with either
// expansion, over cases that start from the one before.
TEST_P(CeaFigures, BlockChangesNothingElse) {
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(figuresPath(GetParam()), ref)) << ref.error;
    const std::vector<double> exits = {14.7 / kCeaPsiPerAtm, 3.0, 0.2};
    for (const char* method : {"0", "1"}) {
        const std::string without = caserun::runCases(caseFile(ref, (std::string("00010000") + method).c_str(), exits),
                                                      "cea.txt").report;
        const std::string with = caserun::runCases(caseFile(ref, (std::string("00010000") + method + "1").c_str(), exits),
                                                   "cea.txt").report;
        EXPECT_NE(with, without);
        EXPECT_EQ(withoutBlocks(with), without) << "method digit " << method;
    }
}

TEST_P(CeaFigures, BlockAgreesWithCea) {
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(figuresPath(GetParam()), ref)) << ref.error;
    caserun::CaseRun r =
        caserun::runCases(caseFile(ref, "0001000011", {ref.condition("pe_psia") / kCeaPsiPerAtm}), "cea.txt");
    ASSERT_EQ(r.status, 0);
    const std::vector<Block> got = blocks(r.report);
    ASSERT_EQ(got.size(), 1u) << r.report;
    const Block& b = got[0];
    const char* lines[] = {"frozen", "shifting"};
    for (int m = 0; m < 2; ++m)
        for (const auto& q : b)
            if (q.first != "exit_t" && q.first != "optex")
                compare(ref, GetParam(), std::string("fig.") + lines[m] + "." + q.first, q.second[m]);
    // One chamber, one gas: the same M(1/n) on both lines.
    EXPECT_EQ(b.at("m1n.chamber")[0], b.at("m1n.chamber")[1]);
    // The frozen composition keeps its gas all the way.
    EXPECT_EQ(b.at("m1n.exit")[0], b.at("m1n.chamber")[0]);
}

TEST_P(CeaFigures, AreaRatioExitAgreesWithCea) {
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(figuresPath(GetParam()), ref)) << ref.error;
    const std::vector<double> ratios(std::begin(kAreaRatios), std::end(kAreaRatios));
    caserun::CaseRun r = caserun::runCases(caseFile(ref, "00010000111", ratios), "cea.txt");
    ASSERT_EQ(r.status, 0);
    const std::vector<Block> got = blocks(r.report);
    ASSERT_EQ(got.size(), ratios.size()) << r.report;
    const char* lines[] = {"frozen", "shifting"};
    for (size_t k = 0; k < ratios.size(); ++k) {
        char prefix[32];
        for (int m = 0; m < 2; ++m) {
            std::snprintf(prefix, sizeof prefix, "area.%g.%s.", ratios[k], lines[m]);
            const Block& b = got[k];
            compare(ref, GetParam(), std::string(prefix) + "exit_p", b.at("exit_p")[m]);
            // EX-T is printed to the kelvin.
            compare(ref, GetParam(), std::string(prefix) + "exit_t", b.at("exit_t")[m], 0.5);
            compare(ref, GetParam(), std::string(prefix) + "isp", b.at("isp")[m]);
            compare(ref, GetParam(), std::string(prefix) + "ivac", b.at("ivac")[m]);
            // OPT-EX and the block give the area ratio asked for; the exit
            // found has it within the search's tolerance.
            EXPECT_NEAR(b.at("optex")[m], ratios[k], 0.005 + 1e-9) << prefix;
            EXPECT_NEAR(b.at("area_ratio")[m], ratios[k], 5e-5) << prefix;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, CeaFigures, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// Shifting exits on the freezing plateau of alumina (the two-phase mixture
// at 2327 K): gamma-s is the isothermal exponent there, near 1, and the
// Mach number follows it; the reference's other exits are off the plateau.
TEST(CeaFiguresPlateau, AluminaFreezingExitAgreesWithCea) {
    const char* const family = "ap_al_htpb";
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(figuresPath(family), ref)) << ref.error;
    std::vector<double> psia;
    for (const std::string& key : ref.keys("plateau."))
        if (key.find(".exit_t") != std::string::npos) psia.push_back(std::atof(key.c_str() + 8));
    ASSERT_EQ(psia.size(), 2u) << ref.path;
    std::vector<double> atm;
    for (double p : psia) atm.push_back(p / kCeaPsiPerAtm);
    caserun::CaseRun r = caserun::runCases(caseFile(ref, "0001000011", atm), "cea.txt");
    ASSERT_EQ(r.status, 0);
    const std::vector<Block> got = blocks(r.report);
    ASSERT_EQ(got.size(), psia.size()) << r.report;
    for (size_t k = 0; k < psia.size(); ++k) {
        char prefix[40];
        std::snprintf(prefix, sizeof prefix, "plateau.%g.shifting.", psia[k]);
        const Block& b = got[k];
        compare(ref, family, std::string(prefix) + "exit_t", b.at("exit_t")[1], 0.5);
        compare(ref, family, std::string(prefix) + "gammas.exit", b.at("gammas.exit")[1]);
        compare(ref, family, std::string(prefix) + "mach", b.at("mach")[1]);
        compare(ref, family, std::string(prefix) + "m1n.exit", b.at("m1n.exit")[1]);
    }
}

// The exit area ratio must be above 1: the case's tables, its line in the
// report, and the run goes no further.
TEST(AreaRatioExit, RatioNotAboveOneIsACaseLineError) {
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(figuresPath("lox_rp1"), ref)) << ref.error;
    for (double ratio : {1.0, 0.5, 0.0}) {
        caserun::CaseRun r = caserun::runCases(caseFile(ref, "00010000111", {ratio, 40.0}), "cea.txt");
        EXPECT_EQ(r.status, 3);  // the report records an input error
        EXPECT_NE(r.report.find("CASE  1 NEEDS AN EXIT AREA RATIO ABOVE 1."), std::string::npos) << ratio;
        EXPECT_EQ(r.report.find("Case  2"), std::string::npos) << ratio;
        EXPECT_EQ(r.report.find("PERFORMANCE"), std::string::npos) << ratio;
    }
}

// A figure too wide for its decimals is written in the exponent form, each
// field still starting with a blank.
TEST(AreaRatioExit, WideFigureInTheExponentForm) {
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(figuresPath("lox_rp1"), ref)) << ref.error;
    caserun::CaseRun r = caserun::runCases(caseFile(ref, "00010000111", {100000.0}), "cea.txt");
    ASSERT_EQ(r.status, 0);
    const size_t at = r.report.find("EXIT AREA RATIO");
    ASSERT_NE(at, std::string::npos) << r.report;
    EXPECT_EQ(r.report.substr(at + 40, 22), " 1.0000E+05 1.0000E+05") << r.report.substr(at, 64);
}

// An area ratio no state of the isentrope reaches (1e30: past the last
// state the search computes) ends its case with the line, and the run goes
// on with the next case.
TEST(AreaRatioExit, RatioNotReachedEndsTheCase) {
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(figuresPath("lox_rp1"), ref)) << ref.error;
    std::string input = caseFile(ref, "00010000111", {2.0, 40.0});
    const size_t field = input.find("   2.0000000");
    ASSERT_NE(field, std::string::npos) << input;
    input.replace(field, 12, " 1.00000E+30");
    caserun::CaseRun r = caserun::runCases(input, "cea.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.report.find("CASE  1 CANNOT BE COMPUTED: NO EXIT STATE AT THE GIVEN AREA RATIO"), std::string::npos)
        << r.report;
    EXPECT_EQ(blocks(r.report).size(), 1u) << r.report;
}

class WorstFigurePrinter : public ::testing::Environment {
public:
    void TearDown() override {
        if (worst.empty()) return;
        std::printf("Worst deviations from CEA of the additional figures and the area-ratio exits:\n");
        for (const auto& w : worst)
            std::printf("  %-44s %+8.4f %%  %s\n", w.first.c_str(), w.second.worst * 100, w.second.where.c_str());
    }
};
const auto* const kPrinter = ::testing::AddGlobalTestEnvironment(new WorstFigurePrinter);

}  // namespace
