// Chamber states of the bundled data against NASA CEA: the propellants of
// tests/reference (CEA's values committed with the CEA version they came
// from), computed in-process with the case reader, the initial estimate and
// the enthalpy balance as the driver runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "calculator/balance/balance.h"
#include "calculator/equilibrium/equilibrium.h"
#include "calculator/input/input.h"
#include "tests/reference/cea_reference.h"
#include "platform/clock.h"
#include "run_support.h"
#include "solver_invariants.h"

namespace {

// Agreement asked of the calculator, tighter than the reference files' own
// figures, which also cover the expansion:
// - chamber temperature and molecular weights 0.3 %: the species file is a
//   Shomate refit of NASA's polynomials (G within a few cal/mol), so CEA's
//   equilibrium is reproduced to a few K;
// - major species (above 1 % of all moles) 2 % of their mole fraction: the
//   composition follows the temperature error and the pruned species set;
// - mixture enthalpy at CEA's temperature 0.3 %: the fits' enthalpy error
//   over a few moles of products per 100 g.
constexpr double kTemperatureTol = 0.003;
constexpr double kWeightTol = 0.003;
constexpr double kSpeciesTol = 0.02;
constexpr double kMajor = 0.01;
constexpr double kEnthalpyTol = 0.003;
// Invariants of every equilibrium: element balance and formation reactions
// (see equilibrium_test.cpp for the reaction tolerance).
constexpr float kBalanceTol = 1.0e-5f;
constexpr float kReactionTol = 4.0e-3f;

constexpr ClockReading kFixedTime = {2026, 12, 21, 10, 5, 3, 7};

// Case input of one reference: chamber only, pressures in psi; with
// `fixedT` > 0 the chamber temperature is fixed at that value.
std::string caseFile(const CeaReference& ref, double fixedT) {
    std::string s = "report.txt\nCEA CHECK\n";
    char b[64];
    std::snprintf(b, sizeof b, "%5d%5d%5d\n", int(ref.ingredients.size()), 0, 1);
    s += b;
    s += "1.\n298.\n.3\n";
    // Option columns 1-8: chamber only, ions, then column 8 the fixed temperature.
    s += std::string("1") + (ref.condition("ions") != 0 ? "1" : "0") + "00000" + (fixedT > 0 ? "1" : "0") + "\n";
    for (const auto& ing : ref.ingredients) {
        std::snprintf(b, sizeof b, "%5d", ing.code);
        s += b;
    }
    s += "\n";
    std::snprintf(b, sizeof b, "%12.4f", ref.condition("pc_psia"));
    s += b;
    std::snprintf(b, sizeof b, "%12.4f", fixedT > 0 ? fixedT : ref.condition("pe_psia"));
    s += b;
    for (const auto& ing : ref.ingredients) {
        std::snprintf(b, sizeof b, "%12.4f", ing.weight);
        s += b;
    }
    return s + "\n";
}

struct Chamber {
    std::unique_ptr<CalcState> S;
    float H = 0, SS = 0;
    int32_t IEND = 0;
    EquilibriumWatch watch;  // every equilibrium the chamber search computed
};

// Reads the case and computes its chamber state as the driver does.
Chamber solve(const std::string& input) {
    runtest::TempDir dir;
    runtest::InDirectory here(dir.path());
    runtest::writeFile(dir.file("INPUT.DAT"), input);
    Chamber c;
    c.S.reset(new CalcState);
    CalcState& S = *c.S;
    initCalcState(S);
    fixClock(&kFixedTime);
    S.io.caseInput = std::fopen(dir.file("INPUT.DAT").c_str(), "rb");
    std::snprintf(S.io.caseInputName, sizeof S.io.caseInputName, "%s", "INPUT.DAT");
    S.io.database = std::fopen(TARVO_RUN_DIR "/RIXCODED.DAF", "rb");
    S.io.species = std::fopen(TARVO_RUN_DIR "/JANNAF.DAT", "rb");
    std::snprintf(S.io.speciesName, sizeof S.io.speciesName, "%s", "JANNAF.DAT");
    FILE* console = std::tmpfile();
    S.io.console = console;
    EXPECT_TRUE(S.io.caseInput && S.io.database && S.io.species);
    S.NCASE = 0;
    S.TK = 3000.0f;
    watchEquilibria(S, &c.watch);
    PUTIN(S, c.IEND);
    if (c.IEND == 0) {
        float P = S.PC;
        GUESS(S, S.TK, P);
        if (S.IOPT(7) != 0) {
            S.TK = S.PE;
            S.X(S.NSV) = std::log(kGasConstantVol * S.TK / S.PC);
            EQUIL(S, S.TK, P, c.H, c.SS, 1);
        } else {
            HBAL(S, S.TK, P, c.SS, 1);
            c.H = S.HPROP;
        }
    }
    watchEquilibria(S, nullptr);
    ENDRUN(S);
    fixClock(nullptr);
    std::fclose(console);
    std::fclose(S.io.caseInput);
    std::fclose(S.io.database);
    std::fclose(S.io.species);
    return c;
}

// Mole fraction of the named species among all species, or -1 if absent.
double moleFraction(const CalcState& S, const std::string& name) {
    double total = 0;
    for (int32_t k = 1; k <= S.NS; ++k) total += S.X(k);
    for (int32_t k = 1; k <= S.NS; ++k)
        if (S.SNAME(k).equals(name.c_str())) return S.X(k) / total;
    return -1;
}

double totalMoles(const CalcState& S) {
    double t = 0;
    for (int32_t k = 1; k <= S.NS; ++k) t += S.X(k);
    return t;
}

// With TARVO_CEA_DEVIATIONS set in the environment every deviation is
// printed, for the record of how close the chamber states are.
void expectRel(double got, double want, double tol, const std::string& what) {
    if (std::getenv("TARVO_CEA_DEVIATIONS")) {
        const char* reference = ::testing::UnitTest::GetInstance()->current_test_info()->value_param();
        std::printf("deviation %s %s %+.4f %%\n", reference, what.c_str(), 100.0 * (got - want) / want);
    }
    EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << ": tarvo " << got << ", CEA " << want;
}

// Element balance and reaction equilibrium after every equilibrium of the
// search.
void expectEveryEquilibriumSound(const EquilibriumWatch& w) {
    EXPECT_GT(w.calls, 0);
    EXPECT_EQ(w.unconverged, 0);
    EXPECT_EQ(w.notEquilibrium, 0) << w.firstFailure;
    EXPECT_LT(w.worstBalance, kBalanceTol) << "at " << w.worstBalanceT << " K";
    EXPECT_LT(w.worstMismatch, 0.05f) << "a formation reaction that does not conserve the elements";
    EXPECT_LT(w.worstResidual, kReactionTol) << "at " << w.worstResidualT << " K";
}

// The equilibrium at the state's temperature, for the invariants: HBAL may
// return a composition interpolated between two equilibria.
void expectInvariants(CalcState& S, const std::string& what) {
    float P = S.PC, H = 0, SS = 0;
    EQUIL(S, S.TK, P, H, SS, 1);
    int32_t flag = 0;
    SLITET(S, 3, flag);
    EXPECT_EQ(flag, 2) << what << ": no convergence";
    EXPECT_LT(elementBalanceError(S), kBalanceTol) << what;
    EXPECT_LT(reactionResidual(S, S.TK), kReactionTol) << what;
}

class ChamberAgainstCea : public ::testing::TestWithParam<const char*> {};

TEST_P(ChamberAgainstCea, AdiabaticChamber) {
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(ceaReferencePath(GetParam()), ref)) << ref.error;
    Chamber c = solve(caseFile(ref, 0));
    ASSERT_EQ(c.IEND, 0);
    CalcState& S = *c.S;
    expectRel(S.TK, *ref.find("chamber.T"), kTemperatureTol, "chamber T");
    expectRel(S.WTOT / totalMoles(S), *ref.find("chamber.mw_mix"), kWeightTol, "molecular weight");
    expectRel(S.WTOT / S.GASMOL, *ref.find("chamber.m_gas"), kWeightTol, "mass per gas mole");
    for (const std::string& key : ref.keys("chamber.x.")) {
        const double want = *ref.find(key);
        if (want < kMajor) continue;
        expectRel(moleFraction(S, key.substr(10)), want, kSpeciesTol, key);
    }
    expectEveryEquilibriumSound(c.watch);
    expectInvariants(S, "chamber");
}

TEST_P(ChamberAgainstCea, EnthalpyAtCeaTemperature) {
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(ceaReferencePath(GetParam()), ref)) << ref.error;
    Chamber c = solve(caseFile(ref, *ref.find("fixedT.T")));
    ASSERT_EQ(c.IEND, 0);
    CalcState& S = *c.S;
    ASSERT_NE(S.IOPT(7), 0) << "not read as a fixed-temperature case";
    EXPECT_FLOAT_EQ(S.TK, float(*ref.find("fixedT.T")));
    expectRel(c.H / S.WTOT, *ref.find("fixedT.h"), kEnthalpyTol, "enthalpy, cal/g");
    for (const std::string& key : ref.keys("fixedT.x.")) {
        const double want = *ref.find(key);
        if (want < kMajor) continue;
        expectRel(moleFraction(S, key.substr(9)), want, kSpeciesTol, key);
    }
    EXPECT_EQ(c.watch.calls, 1);
    expectEveryEquilibriumSound(c.watch);
}

INSTANTIATE_TEST_SUITE_P(References, ChamberAgainstCea,
                         ::testing::ValuesIn(kCeaReferenceSet));

}  // namespace
