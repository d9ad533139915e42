// The result tables as CSV: columns by mode, empty fields for empty cells.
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
    // 1015 psi times 0.00689476 is the 6.998 MPa expected in the rows of modes 1 and 2.
    p.chamberPsi = 1015;
    p.ingredientCount = 3;
    p.codes[0] = 160;
    p.codes[1] = 1;
    p.codes[2] = 84;
    p.sweepA = {10.0, 20.0, 5.0};
    p.sweepB = {0.0, 0.0, 1.0};
    p.rowCount = 3;
    p.columnCount = 1;
    EXPECT_EQ(csvOf(p, "report_gap.txt"),
              "percent_160,chamber_pressure_MPa,chamber_temperature_K,impulse_s\n"
              "10,6.998,3100,245.3\n"
              "15,6.998,,\n"  // the case without a performance block
              "20,6.998,3300,255.9\n");

    // Pressure, ingredient count and codes[2] keep their mode 1 values. The second range changes
    // fastest, so 60 is paired with 10 and 12 before 62 starts.
    p.mode = 2;
    p.codes[0] = 1;
    p.codes[1] = 160;
    p.sweepA = {60.0, 62.0, 2.0};
    p.sweepB = {10.0, 12.0, 2.0};
    p.rowCount = 2;
    p.columnCount = 2;
    EXPECT_EQ(csvOf(p, "report_mode2.txt"),
              "percent_1,percent_160,chamber_pressure_MPa,chamber_temperature_K,impulse_s\n"
              "60,10,6.998,3010,241\n"
              "60,12,6.998,3020,242\n"
              "62,10,6.998,3030,243\n"
              "62,12,6.998,3040,244\n");

    // chamberPsi still holds 1015 here, yet 0.400, 0.600 and 0.800 MPa are expected: in mode 3 the
    // pressure column must not come from that field.
    p.mode = 3;
    p.codes[0] = 160;
    p.codes[1] = 1;
    p.percent[0] = 10.0;
    p.percent[1] = 75.6;
    p.percent[2] = 14.4;
    p.rowCount = 3;
    p.columnCount = 1;
    EXPECT_EQ(csvOf(p, "report_mode3.txt"),
              "chamber_pressure_MPa,chamber_temperature_K,impulse_s,optimum_expansion\n"
              "0.400,3012,245.3,9.87\n"
              "0.600,1.2,251.2,10.11\n"
              "0.800,3388,255.9,10.4\n");
}
