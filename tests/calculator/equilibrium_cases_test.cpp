// Propellants whose chamber or exhaust search used to accept states that are
// no equilibrium: a condensed phase kept beside its own vapour above the
// boiling point (metal/fluorocarbon, metal/nitrate, lithium/fluorine), ions
// on metallised propellants, and two coexisting condensed oxides. Each case
// runs alone through the whole calculator; its printed chamber temperature,
// shifting exit temperature and shifting impulse are compared with NASA CEA
// (rocketcea's CEA of 18 Oct 2002, the same ingredient formulas and heats of
// formation, condensed species inserted where CEA needs them), and every
// equilibrium of the run must pass the equilibrium check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "case_run.h"
#include "solver_invariants.h"

namespace {

// Tolerances of the broad CEA comparison: chamber temperature 0.3 %, shifting
// impulse 0.5 %, exit temperature 1 % (refitted data, single precision, and
// the interval model of the expansion for the impulse).
constexpr double kChamberTol = 0.003;
constexpr double kImpulseTol = 0.005;
constexpr double kExitTol = 0.01;
constexpr double kFractionTol = 0.005;  // mole fraction of a condensed species, absolute

struct Ingredient {
    int32_t code;
    float weight;
};

// The printed figures of one case.
struct Printed {
    double chamberT = NAN, exitT = NAN, impulse = NAN;
    double gasMoles = NAN, condensedMoles = NAN;
    std::string report, chamberBlock;
    EquilibriumWatch watch;
};

std::string caseFile(const std::vector<Ingredient>& ings, float pcPsi, bool ions, float pePsi) {
    std::string s = "r.txt\nCASE\n";
    char b[64];
    std::snprintf(b, sizeof b, "%5d    0    1\n", int(ings.size()));
    s += b;
    s += "1.\n298.\n.3          0.0         0.0\n";
    s += ions ? "01000000\n" : "00000000\n";
    for (const Ingredient& i : ings) {
        std::snprintf(b, sizeof b, "%5d", i.code);
        s += b;
    }
    std::snprintf(b, sizeof b, "\n%12.1f%12.1f", pcPsi, pePsi);
    s += b;
    for (const Ingredient& i : ings) {
        std::snprintf(b, sizeof b, "%12.4f", i.weight);
        s += b;
    }
    return s + "\n";
}

// The first number on the line after the next line that starts with
// `header`, from `at`.
double numberAfter(const std::string& text, const std::string& header, size_t& at) {
    at = text.find(header, at);
    if (at == std::string::npos) return NAN;
    const size_t line = text.find('\n', at);
    if (line == std::string::npos) return NAN;
    at = line + 1;
    return std::atof(text.c_str() + at);
}

Printed run(const std::vector<Ingredient>& ings, float pcPsi, bool ions, float pePsi = 14.7f) {
    Printed p;
    caserun::CaseRun r = caserun::runCases(
        caseFile(ings, pcPsi, ions, pePsi), "r.txt",
        [](CalcState& S, void* w) { watchEquilibria(S, static_cast<EquilibriumWatch*>(w)); }, &p.watch);
    if (r.S) watchEquilibria(*r.S, nullptr);
    EXPECT_EQ(r.status, 0);
    p.report = r.report;
    size_t at = p.report.find("CHAMBER RESULTS");
    const size_t exhaust = p.report.find("EXHAUST RESULTS");
    if (at == std::string::npos || exhaust == std::string::npos) return p;
    p.chamberBlock = p.report.substr(at, exhaust - at);
    p.chamberT = numberAfter(p.report, " T(K)", at);
    const size_t moles = p.chamberBlock.find("CONDENSED=");
    if (moles != std::string::npos)
        std::sscanf(p.chamberBlock.c_str() + moles + 10, "%lf %lf", &p.gasMoles, &p.condensedMoles);
    at = exhaust;
    p.exitT = numberAfter(p.report, " T(K)", at);
    // The performance block: a header line, the frozen line, the shifting line.
    at = p.report.find("IMPULSE   IS EX", at);
    if (at == std::string::npos) return p;
    at = p.report.find('\n', at);
    at = p.report.find('\n', at + 1);
    if (at == std::string::npos) return p;
    p.impulse = std::atof(p.report.substr(at + 1, 8).c_str());
    return p;
}

// Moles of a species in the chamber listing over all moles, or -1.
double chamberFraction(const Printed& p, const std::string& name) {
    std::istringstream in(p.chamberBlock.substr(p.chamberBlock.find("CONDENSED=")));
    std::string tok, prev;
    while (in >> tok) {
        if (tok == name) return std::atof(prev.c_str()) / (p.gasMoles + p.condensedMoles);
        prev = tok;
    }
    return -1.0;
}

// Nothing in the report says the result is not to be trusted, and nothing
// printed is asterisks or not a number.
void expectSound(const Printed& p, const std::string& what) {
    EXPECT_EQ(p.report.find("DONT TRUST"), std::string::npos) << what;
    EXPECT_EQ(p.report.find("TSALT STOP"), std::string::npos) << what;
    EXPECT_EQ(p.report.find("nan"), std::string::npos) << what;
    const size_t perf = p.report.find("IMPULSE   IS EX");
    ASSERT_NE(perf, std::string::npos) << what;
    EXPECT_EQ(p.report.find("***", perf), std::string::npos) << what << ": asterisks in the performance block";
    EXPECT_GT(p.watch.calls, 0) << what;
    EXPECT_EQ(p.watch.notEquilibrium, 0) << what << ": " << p.watch.firstFailure;
}

struct CeaCase {
    const char* name;
    std::vector<Ingredient> ings;
    float pcPsi;
    bool ions;
    double chamberT, exitT, impulse;  // CEA: K, K, s (shifting, to 14.7 psia)
};

class EquilibriumCases : public ::testing::TestWithParam<CeaCase> {};

TEST_P(EquilibriumCases, AgreeWithCea) {
    const CeaCase& c = GetParam();
    const Printed p = run(c.ings, c.pcPsi, c.ions);
    expectSound(p, c.name);
    EXPECT_NEAR(p.chamberT, c.chamberT, kChamberTol * c.chamberT) << "chamber temperature";
    EXPECT_NEAR(p.exitT, c.exitT, kExitTol * c.exitT) << "exit temperature";
    EXPECT_NEAR(p.impulse, c.impulse, kImpulseTol * c.impulse) << "shifting impulse";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EquilibriumCases,
    ::testing::Values(
        // Metal and fluorocarbon: with Mg(L) kept beside Mg gas the chamber
        // was 2818 K and C* four times CEA's; above 60 % Mg the chamber sits
        // on the boiling plateau of magnesium.
        CeaCase{"MgPtfe60", {{161, 60}, {92, 40}}, 1000, false, 2445.88, 1643.62, 157.9},
        CeaCase{"MgPtfe65", {{161, 65}, {92, 35}}, 1000, false, 2228.55, 1365.72, 144.6},
        CeaCase{"MgPtfe70", {{161, 70}, {92, 30}}, 1000, false, 2228.55, 1365.72, 124.1},
        CeaCase{"AlPtfe80", {{160, 80}, {92, 20}}, 1000, false, 1873.73, 1472.75, 61.2},
        // Metal and nitrate: Na(L) kept at 2269 K.
        CeaCase{"MgNaNO3_75", {{161, 75}, {8, 25}}, 1000, false, 2152.71, 1343.61, 147.8},
        // Lithium and fluorine: Li(L) kept in the chamber and at the exit.
        CeaCase{"LiF2_55", {{167, 55}, {26, 45}}, 1000, false, 2556.25, 1605.15, 256.7},
        CeaCase{"LiF2_45", {{167, 45}, {26, 55}}, 1000, false, 2991.51, 1823.07, 303.1},
        // The chamber and the exit on the boiling plateau of a metal that
        // carries most of the gas: the correction passes trade the metal
        // between its phases a damped step at a time and never converge
        // there, and the exit interpolated between failed states (shifting
        // impulse 129.2 s).
        CeaCase{"MgKClO4_70", {{161, 70}, {4, 30}}, 1000, false, 2191.93, 1357.72, 160.1},
        // All condensed below the plateau, with the potentials of potassium
        // and chlorine free (both only in KCl(L)): the state was never
        // verified, and the chamber 2212 K with NO TEMPERATURE CONVERGENCE.
        CeaCase{"MgKClO4_75", {{161, 75}, {4, 25}}, 1000, false, 2181.54, 1357.72, 136.0},
        // Two condensed species coexisting with the gas in the chamber:
        // C(gr) and MgF2(L) (shifting impulse 205.6 s).
        CeaCase{"MgPtfe32_5", {{161, 32.5f}, {92, 67.5f}}, 3000, false, 4442.58, 2547.98, 192.7},
        // Chamber and exit on lithium's boiling plateau (at 6.8 and 1 atm):
        // the exit's enthalpy, taken from the last probe corrected by T dS
        // instead of the mixture of the plateau's ends, gave 119.8 s.
        CeaCase{"LiF2_70", {{167, 70}, {26, 30}}, 100, true, 1930.5, 1605.15, 119.0},
        // Ions on metallised propellants: asterisks, TSALT STOP or a run-time
        // error before.
        CeaCase{"Kno3HtpbAlIons1000", {{7, 70}, {84, 15}, {160, 15}}, 1000, true, 2463.58, 1585.39, 190.1},
        CeaCase{"Kno3HtpbAlIons3000", {{7, 70}, {84, 15}, {160, 15}}, 3000, true, 2596.78, 1538.29, 207.8},
        CeaCase{"ApAlHtpbIons3000", {{1, 68}, {160, 18}, {84, 14}}, 3000, true, 3465.56, 1771.57, 289.0}),
    [](const ::testing::TestParamInfo<CeaCase>& i) { return std::string(i.param.name); });

// Ions change the impulse by what ionisation does, a few hundredths of a
// percent here: within 0.5 % of the same propellant without them, up to
// 1e5 psia (where the chamber used to come out at 150 K before a run-time
// error).
TEST(EquilibriumCases, IonsOnAMetallisedPropellantKeepTheImpulse) {
    const std::vector<Ingredient> kno3 = {{7, 70}, {84, 15}, {160, 15}};
    for (float pc : {1000.0f, 3000.0f, 100000.0f}) {
        const std::string what = "KNO3/HTPB/Al at " + std::to_string(int(pc)) + " psia";
        const Printed with = run(kno3, pc, true);
        const Printed without = run(kno3, pc, false);
        ASSERT_FALSE(std::isnan(with.impulse)) << what;
        EXPECT_NEAR(with.impulse, without.impulse, kImpulseTol * without.impulse) << what;
        EXPECT_NEAR(with.chamberT, without.chamberT, kChamberTol * without.chamberT) << what;
        EXPECT_EQ(with.report.find("DONT TRUST"), std::string::npos) << what;
        EXPECT_EQ(with.watch.notEquilibrium, 0) << what << ": " << with.watch.firstFailure;
    }
}

// Two coexisting condensed oxides, Ti3O5(L) and Ti4O7(L), at 10 psia: the
// iteration stopped short of converging and split them 0.076 / 0.045 (CEA
// 0.0946 / 0.0305, chamber 3348.67 K).
TEST(EquilibriumCases, CoexistingCondensedOxidesSplitAsCea) {
    const Printed p = run({{165, 33}, {4, 67}}, 10, false, 1.0f);
    EXPECT_EQ(p.watch.notEquilibrium, 0) << p.watch.firstFailure;
    EXPECT_NEAR(p.chamberT, 3348.67, kChamberTol * 3348.67);
    EXPECT_NEAR(chamberFraction(p, "Ti3O5(L)"), 0.0946, kFractionTol);
    EXPECT_NEAR(chamberFraction(p, "Ti4O7(L)"), 0.0305, kFractionTol);
}

// Aluminium in traces (0.03 to 0.1 % in AP/HTPB 84/16, the first cases of
// lupra's aluminium sweep, 1015 psia): two dozen aluminium gases whose
// equilibrium amounts are far below the trace amount share an element of
// 1e-3 mol. The performance step's higher floor held them at TOLX on
// reactions whose range (the small aluminium basis amount) is under 100
// TOLX; Newton steps took them lower and the next pass's substitution put
// them back, without end, so that every equilibrium placing the alumina
// phase change ran into the iteration limit and the pressure bisection
// took over. Every equilibrium of these runs converges now, and passes the
// check. CEA (rocketcea, as above): chamber, shifting impulse, C*.
TEST(EquilibriumCases, AnElementInTracesConverges) {
    struct Trace {
        float al, ap, htpb;
        double chamberT, impulse;
    };
    const Trace kCases[] = {{0.03f, 83.98f, 16.00f, 2734.6, 242.1},
                            {0.05f, 83.96f, 15.99f, 2735.7, 242.1},
                            {0.08f, 83.94f, 15.99f, 2736.2, 242.2},
                            {0.10f, 83.92f, 15.98f, 2737.3, 242.3}};
    for (const Trace& c : kCases) {
        const std::string what = "AP/Al/HTPB with " + std::to_string(c.al) + " % Al";
        const Printed p = run({{1, c.ap}, {160, c.al}, {84, c.htpb}}, 1015, false);
        expectSound(p, what);
        EXPECT_EQ(p.watch.unconverged, 0) << what << ": last at " << p.watch.unconvergedT << " K, "
                                          << p.watch.unconvergedP << " atm";
        EXPECT_NEAR(p.chamberT, c.chamberT, kChamberTol * c.chamberT) << what;
        EXPECT_NEAR(p.impulse, c.impulse, kImpulseTol * c.impulse) << what;
    }
}

// Mg/NaNO3 40/60 at 10 psia: the chamber on MgO's melting plateau (3100 K,
// where the solid's data end and the liquid's begin). The bracket's ends a
// kelvin either side of it split the oxide 0.417 / 0.023 (CEA 0.4279 /
// 0.0103): the gas's dissociation there moves hundreds of cal per kelvin.
TEST(EquilibriumCases, MeltingPlateauSplitsTheOxideAsCea) {
    const Printed p = run({{161, 40}, {8, 60}}, 10, false, 0.147059f);
    EXPECT_EQ(p.watch.notEquilibrium, 0) << p.watch.firstFailure;
    EXPECT_NEAR(p.chamberT, 3100.0, kChamberTol * 3100.0);
    EXPECT_NEAR(chamberFraction(p, "MgO(cr)"), 0.4279, kFractionTol);
    EXPECT_NEAR(chamberFraction(p, "MgO(L)"), 0.0103, kFractionTol);
}

// Li/F2 27/73 at 3000 psia with ions: CEA's chamber is 6048.5 K, above
// the end of the species data. The search used to stop just below 6000 K
// and print that state (with the propellant's enthalpy beside it) and its
// expansion; the case now says it cannot be computed.
TEST(EquilibriumCases, AChamberAboveTheDataIsReportedNotPrinted) {
    const Printed p = run({{167, 27}, {26, 73}}, 3000, true);
    EXPECT_NE(p.report.find("CANNOT BE COMPUTED: CHAMBER TEMPERATURE ABOVE 6000 K"), std::string::npos) << p.report;
    EXPECT_EQ(p.report.find("CHAMBER RESULTS"), std::string::npos);
    EXPECT_EQ(p.report.find("IMPULSE"), std::string::npos);
}

}  // namespace
