// The case reader against golden report and console fragments, one case
// file per scenario, with the clock fixed; and the per-case values it sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "calculator/input/input.h"
#include "platform/clock.h"
#include "run_support.h"
#include "species_fixture.h"

namespace {

using runtest::drain;
using runtest::TempDir;

// 21 Dec 2026, 10:05:03.07 in the morning.
constexpr ClockReading kFixedTime = {2026, 12, 21, 10, 5, 3, 7};

// One gas for each element the case files use, so that the species
// selection accepts every propellant without printing anything.
FILE* elementSpecies() {
    return writeSpeciesFile({gasRecord("H2", {{2, 1}}), gasRecord("C", {{1, 6}}), gasRecord("N2", {{2, 7}}),
                             gasRecord("O2", {{2, 8}}), gasRecord("AL", {{1, 13}}), gasRecord("CL2", {{2, 17}})});
}

struct ReaderRun {
    std::string report;   // the report file named on line 1
    std::string console;  // database echo and progress lines
    std::unique_ptr<CalcState> S;
    int32_t cases = 0;    // PUTIN calls that returned a case
    int32_t IEND = 0;
};

// Call the case reader as the driver does, without the chemistry, until it
// ends the run or no case is left.
ReaderRun readAllCasesAt(const std::string& casePath) {
    TempDir dir;
    runtest::InDirectory here(dir.path());
    ReaderRun r;
    r.S.reset(new CalcState);
    CalcState& S = *r.S;
    initCalcState(S);
    fixClock(&kFixedTime);
    S.io.caseInput = std::fopen(casePath.c_str(), "rb");
    std::snprintf(S.io.caseInputName, sizeof S.io.caseInputName, "%s", "INPUT.DAT");
    S.io.database = std::fopen(TARVO_FIXTURES "/RIXCODED.DAF", "rb");
    S.io.species = elementSpecies();
    std::snprintf(S.io.speciesName, sizeof S.io.speciesName, "%s", "JANNAF.DAT");
    FILE* console = std::tmpfile();
    S.io.console = console;
    EXPECT_TRUE(S.io.caseInput && S.io.database);
    S.NCASE = 0;
    for (;;) {
        PUTIN(S, r.IEND);
        if (r.IEND == 1) break;
        ++r.cases;
        if (S.NLEFT == 0) break;
    }
    ENDRUN(S);
    fixClock(nullptr);
    r.report = runtest::readFile(dir.file("print.txt"));
    r.console = drain(console);
    std::fclose(console);
    std::fclose(S.io.caseInput);
    std::fclose(S.io.database);
    if (S.io.species) std::fclose(S.io.species);
    return r;
}

ReaderRun readAllCases(const std::string& fixture) {
    return readAllCasesAt(std::string(TARVO_FIXTURES) + "/cases/" + fixture);
}

// A one-ingredient case file (AP, code 1, unless another code is given) with
// the given option digits and case lines, one case per line.
ReaderRun readCaseLines(const std::string& options, const std::string& caseLines, const char* code = "    1") {
    TempDir dir;
    const std::string path = dir.file("cases.dat");
    const long count = std::count(caseLines.begin(), caseLines.end(), '\n');
    char counts[32];
    std::snprintf(counts, sizeof counts, "    1    0%5ld\n", count);
    runtest::writeFile(path, "print.txt\nGENERATED\n" + std::string(counts) + "1.\n298.\n.3\n" + options +
                                 "\n" + code + "\n" + caseLines);
    return readAllCasesAt(path);
}

std::string golden(const std::string& name) {
    return std::string(TARVO_SOURCE_DIR) + "/tests/golden/case_input/" + name;
}

struct Scenario {
    const char* file;  // case file in tests/fixtures/cases and stem of its goldens
    int32_t cases;     // cases returned to the driver
    int32_t IEND;      // last IEND
};

class CaseReaderGolden : public ::testing::TestWithParam<Scenario> {};

TEST_P(CaseReaderGolden, ReportAndConsoleMatch) {
    const Scenario& sc = GetParam();
    ReaderRun r = readAllCases(std::string(sc.file) + ".dat");
    EXPECT_EQ(r.cases, sc.cases);
    EXPECT_EQ(r.IEND, sc.IEND);
    runtest::expectGolden(r.report, golden(std::string(sc.file) + ".report"));
    runtest::expectGolden(r.console, golden(std::string(sc.file) + ".console"));
}

// db_user_reuse: database and user ingredients, CR LF lines, second case reuses the weights.
// new_block_atm: a chamber pressure 0 line and a new propellant; defaults of lines 4-6.
// stop_line: the run ends at the line with chamber pressure -1.
// new_block_no_weights: the first case of a new propellant block gives no
//   weights; its tables show none, not the previous block's.
// formula_errors: unknown symbols, a negative count, an empty formula; the
//   case is printed and the remaining case line skipped.
INSTANTIATE_TEST_SUITE_P(Scenarios, CaseReaderGolden,
                         ::testing::Values(Scenario{"db_user_reuse", 2, 0}, Scenario{"new_block_atm", 2, 0},
                                           Scenario{"stop_line", 1, 1}, Scenario{"formula_errors", 0, 1},
                                           Scenario{"new_block_no_weights", 1, 1}),
                         [](const ::testing::TestParamInfo<Scenario>& p) { return std::string(p.param.file); });

TEST(CaseReader, ReusedWeightsKeepThePropellantAndMarkTheCase) {
    ReaderRun r = readAllCases("db_user_reuse.dat");
    const CalcState& S = *r.S;
    EXPECT_EQ(S.IOPT(19), 1);  // last case gave no weights
    EXPECT_FLOAT_EQ(S.WTOT, 100.0f);
    EXPECT_FLOAT_EQ(S.W(1), 70.0f);
    // 70 g AP at -601 cal/g, 12 g ethanol at -1437 cal/g, no heat above 298 K.
    EXPECT_NEAR(S.HPROP, 70.0f * -601.0f + 12.0f * -1437.0f, 0.5f);  // float sum of three terms
    EXPECT_EQ(S.NLEFT, 0);
    EXPECT_EQ(S.NCASE, 0);
}

TEST(CaseReader, DefaultsOfTheHeaderLines) {
    ReaderRun r = readAllCases("new_block_atm.dat");
    const CalcState& S = *r.S;
    EXPECT_FLOAT_EQ(S.DENEXP, 1.0f);
    EXPECT_FLOAT_EQ(S.reader.TINGR, 298.0f);
    EXPECT_FLOAT_EQ(S.reader.CP1, 0.3f);
    EXPECT_EQ(S.IOPT(4), 0);  // digit 1: atm, no conversion
    EXPECT_FLOAT_EQ(S.PC, 68.0f);
    EXPECT_EQ(S.IOPT(3), 1);  // digit 0: no boost or nozzle tables
}

struct PressureCase {
    const char* options;  // option digits of line 7
    const char* line;     // the case line
    float PC, PE;         // expected, atm (PE: K in a fixed-temperature case)
    float tolPC, tolPE;   // half a unit in the last digit of the expected value as quoted
};

TEST(CaseReader, PressuresInPsiAreConvertedToAtm) {
    const PressureCase table[] = {
        {"1000000000", "1000.       14.7        100.", 68.0240f, 0.99995f, 5e-5f, 5e-6f},
        {"1000000100", "1000.       3000.       100.", 68.0240f, 3000.0f, 5e-5f, 0.0f},  // fixed temperature
        // Any non-zero digit makes the case fixed-temperature, so its temperature is never converted.
        {"1000000200", "1000.       3000.       100.", 68.0240f, 3000.0f, 5e-5f, 0.0f},
        {"1001000000", "1000.       14.7        100.", 1000.0f, 14.7f, 0.0f, 0.0f},      // already atm
    };
    for (const PressureCase& c : table) {
        ReaderRun r = readCaseLines(c.options, std::string(c.line) + "\n");
        ASSERT_EQ(r.cases, 1) << c.options;
        EXPECT_NEAR(r.S->PC, c.PC, c.tolPC) << c.options;
        EXPECT_NEAR(r.S->PE, c.PE, c.tolPE) << c.options;
    }
}

TEST(CaseReader, WeightWithoutPointIsScaled) {
    ReaderRun r = readCaseLines("1000000000", "1000.       14.7        70\n");
    ASSERT_EQ(r.cases, 1);
    EXPECT_FLOAT_EQ(r.S->W(1), 0.00007f);
}

TEST(CaseReader, HeaderCountOfZeroRunsOneCase) {
    TempDir dir;
    const std::string path = dir.file("cases.dat");
    runtest::writeFile(path, "print.txt\nCOUNT ZERO\n    1    0    0\n1.\n298.\n.3\n1000000000\n    1\n"
                             "1000.       14.7        100.\n1000.       14.7        100.\n");
    ReaderRun r = readAllCasesAt(path);
    EXPECT_EQ(r.cases, 1);
    EXPECT_EQ(r.S->NLEFT, 0);
    EXPECT_NE(r.report.find(" Case  1 of  1 "), std::string::npos) << r.report;
    EXPECT_NE(r.console.find(" Case  1 of  1 "), std::string::npos) << r.console;
}

TEST(CaseReader, DensityOfZeroIsTakenAsTheFloor) {
    ReaderRun r = readCaseLines("1000000000", "1000.       14.7        100.\n", "    6");  // blank density
    ASSERT_EQ(r.cases, 1);
    EXPECT_FLOAT_EQ(r.S->DENS(1), 1.0e-5f);
    EXPECT_FLOAT_EQ(r.S->RHO, 1.0e-5f);
    EXPECT_NE(r.report.find("THE PROPELLANT DENSITY IS 0.00001 LB/CU-IN OR  0.0003 GM/CC"), std::string::npos)
        << r.report;
}

struct BadCaseLine {
    const char* options;
    const char* lines;    // two case lines; the second must be skipped
    const char* message;  // report text, after its carriage control
};

// Case lines that would give the chemistry a state it cannot mean end the
// run after the case's tables, like a propellant error.
TEST(CaseReader, CaseLineErrorsEndTheRunAfterTheTables) {
    const BadCaseLine table[] = {
        {"0000000000", "1000.       14.7        0.\n1000.       14.7        100.\n",
         "CASE  1 GIVES NO WEIGHTS AND NO EARLIER CASE OF THIS PROPELLANT DID."},
        {"0000000000", "1000.       14.7        -5.\n1000.       14.7        100.\n",
         "CASE  1 HAS A NEGATIVE INGREDIENT WEIGHT."},
        {"0000000000", "1000.       0.          100.\n1000.       14.7        100.\n",
         "CASE  1 NEEDS A POSITIVE CHAMBER PRESSURE AND EXIT PRESSURE."},
        {"0000000000", "-5.         14.7        100.\n1000.       14.7        100.\n",
         "CASE  1 NEEDS A POSITIVE CHAMBER PRESSURE AND EXIT PRESSURE."},
        {"0000000100", "1000.       0.          100.\n1000.       3000.       100.\n",
         "CASE  1 NEEDS A POSITIVE CHAMBER PRESSURE AND TEMPERATURE."},
        // 3E38 g of AP at -601 cal/g: the enthalpy overflows.
        {"0000000000", "1000.       14.7        3.E38\n1000.       14.7        100.\n",
         "CASE  1 GIVES A WEIGHT OR ENTHALPY TOO LARGE TO COMPUTE."},
    };
    for (const BadCaseLine& c : table) {
        ReaderRun r = readCaseLines(c.options, c.lines);
        EXPECT_EQ(r.IEND, 1) << c.message;
        EXPECT_EQ(r.cases, 0) << c.message;
        EXPECT_EQ(r.S->NCASE, 0) << c.message;
        EXPECT_NE(r.report.find(std::string("\r\n\r\n") + c.message), std::string::npos) << c.message;
        EXPECT_NE(r.report.find("THE TOTAL PROPELLANT WEIGHT IS"), std::string::npos) << c.message;
    }
    // A chamber-only case never uses its exit pressure.
    ReaderRun r = readCaseLines("1000000000", "1000.       0.          100.\n");
    EXPECT_EQ(r.IEND, 0);
    EXPECT_EQ(r.cases, 1);
}

}  // namespace
