// The result tables as CSV: columns by mode, every figure of both
// performance lines, the planned pressures, empty fields for empty cells.
#include <gtest/gtest.h>

#include <string>

#include "sweep/driver/csv_export.h"
#include "sweep/driver/report_parsing.h"
#include "tests/sweep/sweep_test_support.h"

namespace {

// The plan is taken by value, so the case count derived here stays out of the caller's plan, which
// the test keeps changing from mode to mode.
std::string csvOf(SweepPlan plan, const char* fixture) {
    plan.caseCount = static_cast<int16_t>(plan.rowCount * plan.columnCount);
    ReportTables t{};
    std::string report = std::string(TARVO_FIXTURES) + "/sweep/" + fixture;
    // Both captures must end before the next call starts its own, since GoogleTest allows one
    // capturer per stream at a time.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(readReportFrom(report.c_str(), plan, t), 1);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    TempDir dir;
    std::string path = dir.file("r.csv");
    EXPECT_TRUE(writeResultCsv(plan, t, path.c_str()));
    freeReportTables(t);
    return readFile(path);
}

}  // namespace

TEST(CsvExport, ColumnsOfEachMode) {
    // The plans the fixtures' cases were run for.
    SweepPlan p{};
    p.mode = 1;
    p.chamberPsi = 1015;
    p.chamberMpa = 7.0;  // as planned: 1015 psi is what the case lines give
    p.ingredientCount = 3;
    p.codes[0] = 160;
    p.codes[1] = 1;
    p.codes[2] = 84;
    p.sweepA = {10.0, 20.0, 5.0};
    p.sweepB = {0.0, 0.0, 1.0};
    p.rowCount = 3;
    p.columnCount = 1;
    EXPECT_EQ(csvOf(p, "report_gap.txt"),
              "percent_160,chamber_pressure_MPa,chamber_pressure_psi,exit_pressure_psi,chamber_temperature_K,isp_frozen_s,isp_shifting_s,cstar_frozen_ft_s,cstar_shifting_ft_s,opt_ex_frozen,opt_ex_shifting,exit_temperature_shifting_K,chamber_gas_molecular_weight_g_mol\n"
              "10.000,7.0000,1015,14.70000,3100,245.3,253.3,5100.3,5150.3,9.87,10.37,1900,28.571\n"
              "15.000,7.0000,1015,14.70000,,,,,,,,,\n"  // the case without a performance block
              "20.000,7.0000,1015,14.70000,3300,255.9,263.9,5100.3,5150.3,10.40,10.90,1900,28.571\n");

    p.mode = 2;
    p.codes[0] = 1;
    p.codes[1] = 160;
    p.sweepA = {60.0, 62.0, 2.0};
    p.sweepB = {10.0, 12.0, 2.0};
    p.rowCount = 2;
    p.columnCount = 2;
    EXPECT_EQ(csvOf(p, "report_mode2.txt"),
              "percent_1,percent_160,chamber_pressure_MPa,chamber_pressure_psi,exit_pressure_psi,chamber_temperature_K,isp_frozen_s,isp_shifting_s,cstar_frozen_ft_s,cstar_shifting_ft_s,opt_ex_frozen,opt_ex_shifting,exit_temperature_shifting_K,chamber_gas_molecular_weight_g_mol\n"
              "60.000,10.000,7.0000,1015,14.70000,3010,241.0,249.0,5100.3,5150.3,10.00,10.50,1900,28.571\n"
              "60.000,12.000,7.0000,1015,14.70000,3020,242.0,250.0,5100.3,5150.3,11.00,11.50,1900,28.571\n"
              "62.000,10.000,7.0000,1015,14.70000,3030,243.0,251.0,5100.3,5150.3,12.00,12.50,1900,28.571\n"
              "62.000,12.000,7.0000,1015,14.70000,3040,244.0,252.0,5100.3,5150.3,13.00,13.50,1900,28.571\n");

    p.mode = 3;
    p.codes[0] = 160;
    p.codes[1] = 1;
    p.percent[0] = 10.0;
    p.percent[1] = 75.6;
    p.percent[2] = 14.4;
    p.rowCount = 3;
    p.columnCount = 1;
    EXPECT_EQ(csvOf(p, "report_mode3.txt"),
              "chamber_pressure_MPa,chamber_pressure_psi,exit_pressure_psi,chamber_temperature_K,isp_frozen_s,isp_shifting_s,cstar_frozen_ft_s,cstar_shifting_ft_s,opt_ex_frozen,opt_ex_shifting,exit_temperature_shifting_K,chamber_gas_molecular_weight_g_mol\n"
              "0.4000,58,14.70000,3012,245.3,253.3,5100.3,5150.3,9.87,10.37,1900,28.571\n"
              "0.6000,87,14.70000,1,251.2,259.2,5100.3,5150.3,10.11,10.61,1900,28.935\n"
              "0.8000,116,14.70000,3388,255.9,263.9,5100.3,5150.3,10.40,10.90,1900,28.571\n");

    // -pe: the exit pressure as the case lines give it, in psi.
    p.exitMpa = 0.0007;
    const std::string csv = csvOf(p, "report_mode3.txt");
    EXPECT_NE(csv.find("\n0.4000,58,0.10153,3012,"), std::string::npos) << csv;
}

// The exit pressure of -pe: in the seven characters of the case line's exit
// field, with as many decimals as fit, or refused where that text would be
// off by more than 0.05 %.
TEST(CsvExport, ExitPressureTexts) {
    struct Case {
        double mpa;
        const char* text;  // nullptr: refused
    } cases[] = {
        {0.101325, "14.6959"}, {0.0007, "0.10153"}, {1.0, "145.038"}, {68.9, "9993.10"},
        {0.00007, "0.01015"},  {0.00006, nullptr},  {69.0, nullptr},  {0.0, nullptr}, {-1.0, nullptr},
    };
    for (const Case& c : cases) {
        char text[16];
        const bool ok = exitPressureText(c.mpa, text);
        EXPECT_EQ(ok, c.text != nullptr) << c.mpa;
        if (ok && c.text) {
            EXPECT_STREQ(text, c.text) << c.mpa;
        }
    }
}
