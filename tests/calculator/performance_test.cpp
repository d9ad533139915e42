// Interval model, throat, phase code and nozzle table on hand-built
// expansions of an ideal gas, where every figure has a closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "calculator/performance/performance.h"

namespace {

std::unique_ptr<CalcState> newState() {
    std::unique_ptr<CalcState> S(new CalcState);
    initCalcState(*S);
    return S;
}

// An ideal gas of constant heat-capacity ratio g expanding isentropically
// from the chamber (T0, P0): n moles for WTOT grams, H = n cp T.
struct IdealGas {
    double g = 1.2, n = 3.0, T0 = 3000.0, P0 = 68.0;
    double cp() const { return g / (g - 1.0) * 1.9871; }
    double T(double P) const { return T0 * std::pow(P / P0, (g - 1.0) / g); }
    double V(double P) const { return n * 0.08205 * T(P) / P; }
    double H(double P) const { return n * cp() * T(P); }
    // Flow area per mass flow, up to a constant: V / sqrt(H0 - H).
    double area(double P) const { return V(P) / std::sqrt(H(P0) - H(P)); }
    double criticalPressure() const { return P0 * std::pow(2.0 / (g + 1.0), g / (g - 1.0)); }
};

void setPoints(CalcState& S, const IdealGas& gas, std::initializer_list<double> pressures) {
    int32_t k = 0;
    for (double P : pressures) {
        ++k;
        S.perf.TPT(k) = float(gas.T(P));
        S.perf.PPT(k) = float(P);
        S.perf.HPT(k) = float(gas.H(P));
        S.perf.VPT(k) = float(gas.V(P));
    }
    S.perf.NPT = k;
    S.WTOT = 100.0f;
}

struct OnedResult {
    float PSTAR = -1, ASTAR = -1, GT = -1, GC = -1, GV = -1;
    int32_t KIND = -1;
};

OnedResult oned(CalcState& S, float H0, float T1, float P1, float H1, float V1, float T2, float P2, float H2,
                float V2) {
    OnedResult r;
    ONED(S, H0, T1, P1, H1, V1, T2, P2, H2, V2, r.PSTAR, r.ASTAR, r.GT, r.GC, r.GV, r.KIND);
    return r;
}

}  // namespace

TEST(OneDimensionalFlow, PlateauOfThreeKelvinIsIsothermal) {
    auto S = newState();
    // Same pressures and volumes, only the temperature gap differs.
    const OnedResult at3 = oned(*S, 1000, 2000.0f, 10, 900, 50, 1997.0f, 5, 800, 99);
    const OnedResult at301 = oned(*S, 1000, 2000.0f, 10, 900, 50, 1996.99f, 5, 800, 99);
    EXPECT_EQ(at3.KIND, 2);
    EXPECT_EQ(at301.KIND, 1);
    // Isothermal: H linear in ln P through both ends.
    EXPECT_FLOAT_EQ(at3.GC, 100.0f / std::log(2.0f));
}

TEST(OneDimensionalFlow, ChamberStartIntervalGivesIdealGasCriticalPressure) {
    auto S = newState();
    IdealGas gas;
    const double P2 = 20.0;
    const float H0 = float(gas.H(gas.P0));
    const OnedResult r = oned(*S, H0, float(gas.T0), float(gas.P0), H0, float(gas.V(gas.P0)), float(gas.T(P2)),
                              float(P2), float(gas.H(P2)), float(gas.V(P2)));
    EXPECT_EQ(r.KIND, 1);
    EXPECT_NEAR(r.GV, gas.g, 1e-4);             // float logs of exact ideal-gas states
    EXPECT_NEAR(r.GT, -(gas.g - 1) / gas.g, 1e-4);
    EXPECT_NEAR(r.PSTAR / gas.criticalPressure(), 1.0, 1e-5);
    EXPECT_NEAR(r.ASTAR / gas.area(gas.criticalPressure()), 1.0, 1e-4);
}

TEST(OneDimensionalFlow, ThroatEnthalpyAboveStagnationUsesTheFloor) {
    auto S = newState();
    // Isothermal interval whose enthalpy rises as the pressure falls (GC < 0),
    // so the model's throat enthalpy lies above H0.
    float P1 = 10, V1 = 50, P2 = 5, V2 = 100;
    const OnedResult r = oned(*S, 1000, 2000.0f, P1, 990, V1, 2000.0f + 1, P2, 995, V2);
    ASSERT_EQ(r.KIND, 2);
    ASSERT_LT(r.GC, 0.0f);
    const float VSTAR = V1 * std::pow(P1 / r.PSTAR, 1.0f / r.GV);
    EXPECT_FLOAT_EQ(r.ASTAR, VSTAR / 1.0E-5f);
}

TEST(OneDimensionalFlow, DegenerateIntervalsLeaveTheModelAlone) {
    auto S = newState();
    struct Case {
        const char* what;
        float T2, P2, V2;
    } cases[] = {{"equal pressures", 2500, 10, 80}, {"equal volumes", 2500, 5, 50}, {"equal temperatures", 2000, 5, 80}};
    for (const Case& c : cases) {
        const OnedResult r = oned(*S, 1000, 2000, 10, 900, 50, c.T2, c.P2, 800, c.V2);
        EXPECT_EQ(r.PSTAR, -1) << c.what;
        EXPECT_EQ(r.ASTAR, -1) << c.what;
        EXPECT_EQ(r.GV, -1) << c.what;
        EXPECT_EQ(r.KIND, -1) << c.what;
    }
}

TEST(PhaseCode, SumsPositionsOfCondensedSpeciesAboveTheFloor) {
    auto S = newState();
    S->TOLX = 1e-6f;
    S->NG = 5;
    struct Case {
        int32_t NS;
        float x1, x2, x3;
        int32_t code;
    } cases[] = {
        {5, 0, 0, 0, 0},                // no condensed species
        {8, 1e-6f, 1e-6f, 1e-6f, 0},    // all at the floor count as absent
        {8, 0.5f, 0, 0.2f, 4},          // first and third: 1 + 3
        {8, 0, 0, 0.2f, 3},
        {8, 0.1f, 0.1f, 0.1f, 6},
    };
    for (const Case& c : cases) {
        S->NS = c.NS;
        S->X(6) = c.x1;
        S->X(7) = c.x2;
        S->X(8) = c.x3;
        EXPECT_EQ(IPHASE(*S), c.code) << "NS " << c.NS << " amounts " << c.x1 << ' ' << c.x2 << ' ' << c.x3;
    }
}

// The chamber point is recorded under the chamber's floor, where condensed
// species held at the trace amount sit just above it; its phase code counts
// only what the shifting call's floor counts.
TEST(PhaseCode, ChamberPointIgnoresTraceCondensedSpecies) {
    auto S = newState();
    S->WTOT = 100.0f;
    S->TOLX = S->WTOT * 1.0E-8f;
    S->NG = 3;
    S->NS = 5;
    S->GASMOL = 3.0f;
    float T = 3000, P = 68, H = -40000, SS = 230;
    S->X(4) = S->TOLX * 1.001f;  // trace
    S->X(5) = 0.3f;              // present
    DESIGN(*S, T, P, H, SS, 0, 1);
    EXPECT_EQ(S->perf.IPH(1), 2);
    EXPECT_EQ(IPHASE(*S), 3);  // the plain code at the chamber floor counts the trace too
}

TEST(Throat, FirstPointBelowTheModelThroatAndTemperatureOnTheModel) {
    auto S = newState();
    IdealGas gas;
    setPoints(*S, gas, {gas.P0, 30.0, 1.0});
    float ASTAR = 0;
    IntervalModel model{0, 0, 0, 0};
    bool exitIsThroat = true;
    const int32_t KT = findThroat(*S, 1, ASTAR, model, exitIsThroat);
    EXPECT_EQ(KT, 2);  // the critical pressure (38.4 atm) lies above point 2 (30 atm)
    EXPECT_FALSE(exitIsThroat);
    EXPECT_NEAR(S->perf.PSTAR[1] / gas.criticalPressure(), 1.0, 1e-5);
    // The throat temperature as the performance figures form it, on the interval model.
    const float TSTAR = S->perf.TPT(KT) * std::pow(S->perf.PPT(KT) / S->perf.PSTAR[1], model.GT);
    EXPECT_NEAR(TSTAR / gas.T(gas.criticalPressure()), 1.0, 1e-5);
}

// A point placed onto the chamber's own state (a phase-boundary probe that
// took its neighbour's state) makes a zero first interval: the search skips
// it and finds the same throat on the next one.
TEST(Throat, ZeroIntervalBeforeTheThroatIsSkipped) {
    auto S = newState();
    IdealGas gas;
    setPoints(*S, gas, {gas.P0, gas.P0, 30.0, 1.0});
    float ASTAR = 0;
    IntervalModel model{0, 0, 0, 0};
    bool exitIsThroat = true;
    const int32_t KT = findThroat(*S, 1, ASTAR, model, exitIsThroat);
    EXPECT_EQ(KT, 3);
    EXPECT_FALSE(exitIsThroat);
    EXPECT_NEAR(S->perf.PSTAR[1] / gas.criticalPressure(), 1.0, 1e-5);
    EXPECT_NEAR(ASTAR / gas.area(gas.criticalPressure()), 1.0, 1e-4);
}

TEST(Throat, ExitAboveTheThroatPressureIsTheThroat) {
    auto S = newState();
    IdealGas gas;
    setPoints(*S, gas, {gas.P0, 50.0, 45.0});
    float ASTAR = 0;
    IntervalModel model{0, 0, 0, 0};
    bool exitIsThroat = false;
    const int32_t KT = findThroat(*S, 0, ASTAR, model, exitIsThroat);
    EXPECT_TRUE(exitIsThroat);
    EXPECT_EQ(KT, 3);
    EXPECT_EQ(S->perf.PSTAR[0], 45.0f);
    EXPECT_FLOAT_EQ(ASTAR, S->perf.VPT(3) / std::sqrt(S->perf.HPT(1) - S->perf.HPT(3)));

    fillNozzleTable(*S, KT, ASTAR, model, 100, exitIsThroat);
    EXPECT_EQ(S->perf.NTAB, 1);
    EXPECT_EQ(S->TAB(2, 1), 45.0f);
    EXPECT_EQ(S->TAB(3, 1), S->perf.TPT(3));
}

// Every row's exit pressure gives the area ratio of its row number, also
// row 2, whose pressure lies more than a factor 3 below the throat's; a
// point copied onto its neighbour (a zero interval) changes nothing.
TEST(NozzleTable, EveryRowHasTheAreaRatioOfItsNumber) {
    IdealGas gas;
    for (bool duplicate : {false, true}) {
        auto S = newState();
        if (duplicate)
            setPoints(*S, gas, {gas.P0, 30.0, 5.0, 5.0, 1.0});
        else
            setPoints(*S, gas, {gas.P0, 30.0, 5.0, 1.0});
        float ASTAR = 0;
        IntervalModel model{0, 0, 0, 0};
        bool exitIsThroat = false;
        const int32_t KT = findThroat(*S, 1, ASTAR, model, exitIsThroat);
        fillNozzleTable(*S, KT, ASTAR, model, 100, exitIsThroat);
        ASSERT_EQ(S->perf.NTAB, 100);
        const double throat = gas.area(gas.criticalPressure());
        for (int32_t KE = 1; KE <= 100; ++KE) {
            const double PEX = S->TAB(2, KE);
            ASSERT_TRUE(std::isfinite(PEX)) << "row " << KE;
            EXPECT_EQ(S->TAB(1, KE), float(KE));
            EXPECT_NEAR(gas.area(PEX) / throat / KE, 1.0, 1e-3) << "row " << KE << " duplicate " << duplicate;
            EXPECT_NEAR(S->TAB(3, KE) / gas.T(PEX), 1.0, 1e-4) << "row " << KE;
            // Optimum impulse from the enthalpy drop to the exit pressure.
            const double isp = 9.3294 * std::sqrt((gas.H(gas.P0) - gas.H(PEX)) / 100.0);
            EXPECT_NEAR(S->TAB(4, KE) / isp, 1.0, 1e-4) << "row " << KE;
            EXPECT_GT(S->TAB(5, KE), S->TAB(4, KE));
        }
    }
}
