// The state block of the report, byte for byte, on a hand-filled state.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "calculator/report/report.h"
#include "tests/calculator/case_run.h"
#include "solver_fixture.h"

namespace {

std::string drainReport(CalcState& S, FILE* f) {
    std::string s = caserun::drain(f);
    std::fclose(f);
    S.io.report = nullptr;
    return s;
}

// Seven gases and one condensed species; amounts exercise the ranking (a
// tie), the trace floor (one species exactly at TOLX) and both line forms.
std::unique_ptr<CalcState> sampleState(float pc, float pe) {
    auto S = newState();
    std::vector<SpeciesDef> defs;
    const char* names[] = {"H2O", "CO", "H2", "CO2", "OH", "H", "O2", "AL2O3(L)"};
    const float x[] = {0.3f, 0.5f, 0.3f, 0.02f, 0.00999f, 1.0e-4f, 0.004f, 0.001f};
    const float cp[] = {14.0f, 9.0f, 8.9f, 15.0f, 9.1f, 5.0f, 9.5f, 34.0f};
    for (int i = 0; i < 8; ++i) defs.push_back({names[i], i < 7, {1}, 0, 0, 0});
    fillSpecies(*S, {1}, defs);
    S->TOLX = 1.0e-4f;
    S->WTOT = 25.0f;
    S->WGIVEN = S->WTOT;
    S->PC = pc;
    S->PE = pe;
    for (int32_t k = 1; k <= S->NS; ++k) {
        S->X(k) = x[k - 1];
        S->CPMOL(k) = cp[k - 1];
    }
    S->GASMOL = 0.3f + 0.5f + 0.3f + 0.02f + 0.00999f + 1.0e-4f + 0.004f;
    S->CPMIX = 0.0f;
    for (int32_t k = 1; k <= S->NS; ++k) S->CPMIX += S->X(k) * S->CPMOL(k);
    S->X(S->NSV) = 20.0f / S->GASMOL;
    return S;
}

TEST(StateBlock, ChamberAndExhaustBannersOverOneBlock) {
    auto S = sampleState(20.0f, 20.0f);  // exit pressure equal to the chamber pressure
    S->io.report = std::tmpfile();
    FILE* f = S->io.report;
    float P = 20.0f, T = 3000.0f, H = -12345.6f, SS = 54.321f;
    OUT(*S, P, T, H, SS, 1);
    const std::string want =
        "\r\n"
        "\r\n****************************CHAMBER RESULTS FOLLOW    *****************************"
        "\r\n"
        "\r\n****************************EXHAUST RESULTS FOLLOW    *****************************"
        "\r\n"
        "\r\n T(K)  T(F)  P(ATM)   P(PSI) ENTHALPY  ENTROPY   CP/CV     GAS   RT/V"
        "\r\n3000. 4941.   20.00   294.01   -12.35    54.32  1.2352  1.134   17.635"
        "\r\n"
        "\r\nSPECIFIC HEAT (MOLAR) OF GAS AND TOTAL=   10.404   10.425"
        "\r\nNUMBER MOLS GAS AND CONDENSED=   1.1341   0.0010"
        "\r\n"
        "\r\n  0.50000 CO         0.30000 H2O        0.30000 H2         0.02000 CO2     "
        "\r\n 9.99E-03 OH        4.00E-03 O2        1.00E-03 AL2O3(L)"
        "\r\n"
        "\r\nTHE MOLECULAR WEIGHT OF THE MIXTURE IS   22.025";
    EXPECT_EQ(drainReport(*S, f), want);
}

TEST(StateBlock, NoBannerWhenThePressureIsNeither) {
    // A fixed-temperature chamber state: its pressure is recomputed from the
    // gas and matches neither case pressure exactly.
    auto S = sampleState(20.0f, 1.0f);
    S->io.report = std::tmpfile();
    FILE* f = S->io.report;
    float P = 19.99f, T = 3000.0f, H = 0.0f, SS = 0.0f;
    OUT(*S, P, T, H, SS, 1);
    const std::string got = drainReport(*S, f);
    EXPECT_EQ(got.find("RESULTS FOLLOW"), std::string::npos);
    EXPECT_EQ(got.compare(0, 9, "\r\n\r\n T(K)"), 0) << got.substr(0, 40);
}

TEST(StateBlock, GasOnlyMixtureAndShortLastLine) {
    // No condensed species: 0 moles condensed and a total heat capacity equal
    // to the gas one. Three species make one short line in exponent form
    // even though the largest is above 0.009995.
    auto S = newState();
    fillSpecies(*S, {1}, {{"N2", true, {1}, 0, 0, 0}, {"H2", true, {1}, 0, 0, 0}, {"H", true, {1}, 0, 0, 0}});
    S->TOLX = 1.0e-9f;
    S->WTOT = 30.0f;
    S->WGIVEN = S->WTOT;
    S->PC = 50.0f;
    S->PE = 1.0f;
    S->X(1) = 1.0f;
    S->X(2) = 0.5f;
    S->X(3) = 0.25f;
    for (int32_t k = 1; k <= 3; ++k) S->CPMOL(k) = 8.0f;
    S->GASMOL = 1.75f;
    S->CPMIX = 14.0f;
    S->X(S->NSV) = 1.0f / 1.75f;
    S->io.report = std::tmpfile();
    FILE* f = S->io.report;
    float P = 1.0f, T = 1500.0f, H = 0.0f, SS = 0.0f;
    OUT(*S, P, T, H, SS, 2);
    const std::string got = drainReport(*S, f);
    EXPECT_NE(got.find("EXHAUST RESULTS FOLLOW"), std::string::npos);
    EXPECT_EQ(got.find("CHAMBER RESULTS FOLLOW"), std::string::npos);
    EXPECT_NE(got.find("\r\nSPECIFIC HEAT (MOLAR) OF GAS AND TOTAL=    8.000    8.000"
                       "\r\nNUMBER MOLS GAS AND CONDENSED=   1.7500   0.0000"),
              std::string::npos);
    EXPECT_NE(got.find("\r\n 1.00E+00 N2        5.00E-01 H2        2.50E-01 H       \r\n"), std::string::npos) << got;
}

}  // namespace
