// Reading the calculator's report back: tokens, markers and the cells filled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "sweep/driver/report_parsing.h"
#include "sweep/model/report_tables.h"
#include "sweep/model/sweep_plan.h"
#include "tests/sweep/sweep_test_support.h"

namespace {

const std::string kFixtures = std::string(TARVO_FIXTURES) + "/sweep/";

// The plan each fixture's cases were run for: chamber pressure 1015 psi
// (modes 1 and 2), the ingredient codes in entry order (0: a user-defined
// ingredient) and the swept ranges.
SweepPlan planOf(int16_t mode, int16_t rows, int16_t columns) {
    SweepPlan p{};
    p.mode = mode;
    p.rowCount = rows;
    p.columnCount = columns;
    p.caseCount = static_cast<int16_t>(rows * columns);
    p.chamberPsi = 1015;
    p.ingredientCount = 3;
    const int16_t codes[3] = {160, 1, 0};  // report_mode1, report_gap (whose third is 84), report_mode3
    for (int e = 0; e < 3; ++e) p.codes[e] = codes[e];
    p.sweepA = {10.0, 10.0 + 5.0 * (rows - 1), 5.0};
    p.sweepB = {0.0, 0.0, 1.0};
    if (mode == 2) {  // report_mode2: AP 60, 62 against aluminium 10, 12
        p.codes[0] = 1;
        p.codes[1] = 160;
        p.codes[2] = 84;
        p.sweepA = {60.0, 62.0, 2.0};
        p.sweepB = {10.0, 12.0, 2.0};
    }
    if (mode == 3) {
        p.percent[0] = 10.0;
        p.percent[1] = 75.6;
        p.percent[2] = 14.4;
    }
    return p;
}

SweepPlan gapPlan(int16_t rows) {
    SweepPlan p = planOf(1, rows, 1);
    p.codes[2] = 84;
    return p;
}

struct Read {
    int16_t result;
    std::string err;
};

Read readFixture(const char* name, const SweepPlan& plan, ReportTables& t) {
    std::string path = kFixtures + name;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int16_t r = readReportFrom(path.c_str(), plan, t);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Parsing " + path + "\n");
    return {r, err};
}

}  // namespace

TEST(TokenizeLine, SplitsAtBlanksAndKeepsIngredientNamesWhole) {
    struct Case {
        const char* line;
        bool inTable;
        int count;
        const char* first;
        float firstValue;
        float secondValue;
    } cases[] = {
        {"  245.3  1.1800   2711.", false, 3, "245.3", 245.3f, 1.18f},
        {"IMPULSE   IS EX      T*", false, 4, "IMPULSE", kNotANumber, kNotANumber},
        {"   160 ALUMINUM                          10.000      0  0.09754    1AL", true, 5, " 160 ALUMINUM",
         kNotANumber, 10.0f},
        {"  User MY BINDER                         14.400", true, 2, "User MY BINDER", kNotANumber, 14.4f},
        {"   160 ALUMINUM                          10.000", false, 3, "160", 160.0f, kNotANumber},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", false, 16, "1", 1.0f, 2.0f},
        {"     ", false, 0, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        char buf[128];
        std::strncpy(buf, c.line, sizeof buf - 1);
        buf[sizeof buf - 1] = '\0';
        LineTokens tok;
        ASSERT_EQ(tokenizeLine(buf, c.inTable, tok), c.count);
        if (c.count == 0) continue;
        std::string first = tok.text[0];
        while (!first.empty() && first.back() == ' ') first.pop_back();
        EXPECT_EQ(first, c.first);
        EXPECT_FLOAT_EQ(tok.value[0], c.firstValue);
        EXPECT_FLOAT_EQ(tok.value[1], c.secondValue);
    }
}

// Three cases with three-digit case numbers, a user ingredient, and a
// chamber state line whose temperature field starts with a non-digit.
TEST(ReadReport, TakesFrozenImpulseChamberTemperatureAndNames) {
    SweepPlan plan = planOf(1, 3, 1);
    ReportTables t{};
    Read r = readFixture("report_mode1.txt", plan, t);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.err, "");
    // The frozen line's impulse, never the shifting one below it.
    EXPECT_FLOAT_EQ(t.ispTable[0][0], 245.3f);
    EXPECT_FLOAT_EQ(t.ispTable[1][0], 251.2f);
    EXPECT_FLOAT_EQ(t.ispTable[2][0], 255.9f);
    EXPECT_FLOAT_EQ(t.temperatureTable[0][0], 3012.0f);
    // The asterisk-filled state line is skipped: the next line starting with
    // a positive number is the first species line, amount 1.2.
    EXPECT_FLOAT_EQ(t.temperatureTable[1][0], 1.2f);
    EXPECT_FLOAT_EQ(t.temperatureTable[2][0], 3388.0f);
    EXPECT_FLOAT_EQ(t.rowValues[0], 10.0f);
    EXPECT_FLOAT_EQ(t.rowValues[2], 20.0f);
    EXPECT_FLOAT_EQ(t.columnValues[0], 67.2f);  // entry 2 of the last case of the one column
    EXPECT_STREQ(t.ingredientNames[0], " 160 ALUMINUM");
    EXPECT_STREQ(t.ingredientNames[1], "   1 AMMONIUM PERCHLORATE");
    EXPECT_STREQ(t.ingredientNames[2], "User MY BINDER");
    EXPECT_EQ(t.optimumExpansionTable, nullptr);
    freeReportTables(t);
    EXPECT_EQ(t.ispTable, nullptr);
    freeReportTables(t);  // a second release is harmless
}

TEST(ReadReport, Mode3TakesOptimumExpansionFromTheSixthNumber) {
    SweepPlan plan = planOf(3, 3, 1);
    ReportTables t{};
    ASSERT_EQ(readFixture("report_mode3.txt", plan, t).result, 1);
    ASSERT_NE(t.optimumExpansionTable, nullptr);
    EXPECT_FLOAT_EQ(t.optimumExpansionTable[0][0], 9.87f);
    EXPECT_FLOAT_EQ(t.optimumExpansionTable[1][0], 10.11f);
    EXPECT_FLOAT_EQ(t.optimumExpansionTable[2][0], 10.40f);
    freeReportTables(t);
}

TEST(ReadReport, Mode2FillsRowsAndColumnsInCaseOrder) {
    SweepPlan plan = planOf(2, 2, 2);
    ReportTables t{};
    ASSERT_EQ(readFixture("report_mode2.txt", plan, t).result, 1);
    EXPECT_FLOAT_EQ(t.ispTable[0][0], 241.0f);
    EXPECT_FLOAT_EQ(t.ispTable[0][1], 242.0f);
    EXPECT_FLOAT_EQ(t.ispTable[1][0], 243.0f);
    EXPECT_FLOAT_EQ(t.temperatureTable[1][1], 3040.0f);
    EXPECT_FLOAT_EQ(t.rowValues[0], 60.0f);
    EXPECT_FLOAT_EQ(t.rowValues[1], 62.0f);
    EXPECT_FLOAT_EQ(t.columnValues[0], 10.0f);
    EXPECT_FLOAT_EQ(t.columnValues[1], 12.0f);
    EXPECT_STREQ(t.ingredientNames[2], "  84 HTPB (R-45 TYPE)");
    freeReportTables(t);
}

// The second case ends after its chamber results: its cell stays empty and
// the third case's values stay in the third cell.
TEST(ReadReport, CaseWithoutPerformanceBlockLeavesItsCellEmpty) {
    SweepPlan plan = gapPlan(3);
    ReportTables t{};
    ASSERT_EQ(readFixture("report_gap.txt", plan, t).result, 1);
    EXPECT_FLOAT_EQ(t.ispTable[0][0], 245.3f);
    EXPECT_TRUE(std::isnan(t.ispTable[1][0]));
    EXPECT_TRUE(std::isnan(t.temperatureTable[1][0]));
    EXPECT_FLOAT_EQ(t.ispTable[2][0], 255.9f);
    EXPECT_FLOAT_EQ(t.temperatureTable[2][0], 3300.0f);
    EXPECT_FLOAT_EQ(t.rowValues[1], 15.0f);  // its row is still labelled
    freeReportTables(t);
}

// When the case file lists entry 1 second (it would have been 0 first),
// each ingredient row still goes to its own entry.
TEST(ReadReport, IngredientRowsGoBackToTheirEntries) {
    SweepPlan plan = planOf(1, 3, 1);
    plan.swappedEntry = 1;  // the fixture lists aluminium first: entry 2 of this plan
    plan.codes[0] = 1;
    plan.codes[1] = 160;
    plan.sweepA = {75.6, 67.2, -4.2};
    ReportTables t{};
    ASSERT_EQ(readFixture("report_mode1.txt", plan, t).result, 1);
    EXPECT_STREQ(t.ingredientNames[0], "   1 AMMONIUM PERCHLORATE");
    EXPECT_STREQ(t.ingredientNames[1], " 160 ALUMINUM");
    EXPECT_STREQ(t.ingredientNames[2], "User MY BINDER");
    EXPECT_FLOAT_EQ(t.rowValues[0], 75.6f);
    EXPECT_FLOAT_EQ(t.rowValues[2], 67.2f);
    EXPECT_FLOAT_EQ(t.columnValues[0], 20.0f);
    freeReportTables(t);
}

TEST(ReadReport, WrongNumberOfCases) {
    std::string path = kFixtures + "report_gap.txt";
    {
        // One case fewer than planned: found after the whole file.
        SweepPlan plan = gapPlan(4);
        ReportTables t{};
        Read r = readFixture("report_gap.txt", plan, t);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.err, path + ": WHY IS THE EXIT PRESSURE .GE. THE CHAMBER PRESSURE.\n" +
                             "Wrong number of cases in " + path + "\n");
        EXPECT_FLOAT_EQ(t.ispTable[2][0], 255.9f);
        freeReportTables(t);
    }
    {
        // More cases than planned: reading stops at the first surplus value.
        SweepPlan plan = gapPlan(2);
        ReportTables t{};
        Read r = readFixture("report_gap.txt", plan, t);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.err, path + ": WHY IS THE EXIT PRESSURE .GE. THE CHAMBER PRESSURE.\n" +
                             "Wrong number of cases in " + path + "\n");
        EXPECT_FLOAT_EQ(t.ispTable[0][0], 245.3f);
        freeReportTables(t);
    }
}

TEST(ReadReport, MissingReportIsAnOpenError) {
    SweepPlan plan = planOf(1, 3, 1);
    ReportTables t{};
    Read r = readFixture("no_such_report.txt", plan, t);
    EXPECT_EQ(r.result, kReportNotOpened);
    EXPECT_EQ(r.err, "open error " + kFixtures + "no_such_report.txt\n");
    freeReportTables(t);
}

namespace {

// `text` with the first `from` replaced by `to` (unchanged when there is none).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// A report holds this sweep's results only when every case is one the plan
// asked for and the last case is complete; the calculator's own messages
// are repeated whatever the outcome.
TEST(ReadReport, OnlyThisSweepsCompleteCasesAreTaken) {
    const std::string report = readFile(kFixtures + "report_mode1.txt");
    const std::string lastShifting = "  259.2  1.1600   2944.   40.05  5150.3   191.2   10.61  458.8  0.01240  1900.";
    struct Case {
        const char* what;
        std::string text;
        int16_t result;
        std::string err;  // with @ for the report's path
    } cases[] = {
        {"as planned", report, 1, ""},
        {"another chamber pressure", replaced(report, "69.05  1015.08", "20.42   300.08"), 0,
         "Case 1 in @ is not one of this sweep's cases.\n"},
        {"another ingredient",
         replaced(report, "     1 AMMONIUM PERCHLORATE              71.400",
                  "     2 AMMONIUM NITRATE                  71.400"),
         0, "Case 2 in @ is not one of this sweep's cases.\n"},
        {"another swept percentage",
         replaced(report, "ALUMINUM                          20.000", "ALUMINUM                          21.000"), 0,
         "Case 3 in @ is not one of this sweep's cases.\n"},
        {"cut after the last frozen line",
         report.substr(0, report.rfind("  255.9  1.1800")) +
             "  255.9  1.1800   3049.   39.36  5100.3           10.40  452.9\r\n",
         0, "@ ends inside case 3.\n"},
        {"cut after the last chamber block", report.substr(0, report.rfind("IMPULSE")), 0, "@ ends inside case 3.\n"},
        {"calculator message before a page heading",
         replaced(report, lastShifting, lastShifting + "\r\n\r\nINGREDIENT CODE   34 HOLDS NO INGREDIENT.\f\r lupra"),
         1, "@: INGREDIENT CODE   34 HOLDS NO INGREDIENT.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("print.txt");
        writeFile(path, c.text);
        SweepPlan plan = planOf(1, 3, 1);
        ReportTables t{};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(readReportFrom(path.c_str(), plan, t), c.result);
        std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(err, replaced(c.err, "@", path));
        freeReportTables(t);
    }
}

// Figures the calculator could not verify are not printed: a throat it did
// not find has dashes in its columns, a case it cannot compute ends with one
// line, a chamber without gas or an exit pressure at or above the chamber's
// is not expanded. None of them puts a number
// in a cell, and none fails the sweep, not even as its last case.
TEST(ReadReport, FiguresNotPrintedLeaveTheirCellsEmpty) {
    const std::string mode3 = readFile(kFixtures + "report_mode3.txt");
    const std::string mode1 = readFile(kFixtures + "report_mode1.txt");
    const std::string lastBlock = mode1.substr(mode1.rfind("****************************CHAMBER RESULTS"));
    const std::string noThroat =
        replaced(mode3, "  245.3  1.1800   2711.   39.36  5100.3            9.87  434.2  0.01230  1650.",
                 "  245.3      --      --      --      --              --  434.2       --  1650.");
    const std::string message = " *****NO THROAT FOUND ON THE FROZEN ISENTROPE: ITS THROAT FIGURES ARE NOT PRINTED";
    struct Case {
        const char* what;
        std::string text;
        int16_t mode;
        std::string err;  // with @ for the report's path
    } cases[] = {
        {"throat not found", replaced(noThroat, "IMPULSE   IS EX", message.substr(1) + "\r\n\r\nIMPULSE   IS EX"), 3,
         "@:" + message + "\n"},
        {"last case cannot be computed",
         replaced(mode1, lastBlock, "CASE  3 CANNOT BE COMPUTED: CHAMBER TEMPERATURE ABOVE 6000 K\r\n"), 1,
         "@: CASE  3 CANNOT BE COMPUTED: CHAMBER TEMPERATURE ABOVE 6000 K\n"},
        {"last chamber holds no gas",
         replaced(mode1, lastBlock.substr(lastBlock.find("****************************EXHAUST")),
                  "NO GAS IN THE CHAMBER (ALL PRODUCTS CONDENSED): THE CASE IS NOT EXPANDED.\r\n"),
         1, "@: NO GAS IN THE CHAMBER (ALL PRODUCTS CONDENSED): THE CASE IS NOT EXPANDED.\n"},
        {"last exit pressure not below the chamber's",
         replaced(mode1, lastBlock.substr(lastBlock.find("****************************EXHAUST")),
                  "WHY IS THE EXIT PRESSURE .GE. THE CHAMBER PRESSURE.\r\n"),
         1, "@: WHY IS THE EXIT PRESSURE .GE. THE CHAMBER PRESSURE.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.text, c.mode == 3 ? mode3 : mode1);
        TempDir dir;
        const std::string path = dir.file("print.txt");
        writeFile(path, c.text);
        SweepPlan plan = planOf(c.mode, 3, 1);
        ReportTables t{};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(readReportFrom(path.c_str(), plan, t), 1);
        std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(err, replaced(c.err, "@", path));
        if (c.mode == 3) {
            EXPECT_FLOAT_EQ(t.ispTable[0][0], 245.3f);  // the impulse is a verified figure
            EXPECT_TRUE(std::isnan(t.optimumExpansionTable[0][0]));
            EXPECT_FLOAT_EQ(t.optimumExpansionTable[1][0], 10.11f);
        } else {
            EXPECT_FLOAT_EQ(t.ispTable[1][0], 251.2f);
            EXPECT_TRUE(std::isnan(t.ispTable[2][0]));
            EXPECT_TRUE(std::isnan(t.temperatureTable[2][0]));  // a cell holds a case's pair or nothing
        }
        freeReportTables(t);
    }
}

// A report whose run ended on an input error: its messages are repeated
// whole, the one naming the ingredient line and the rule too, which runs
// past the results' width.
TEST(EchoReportMessages, RepeatsEachMessageWhole) {
    const std::string rule =
        "INGREDIENT CARD  3 IS RECORD   84 OF RIXCODED.DAF; COLUMNS 43-44 HOLD NO ELEMENT SYMBOL (TWO COLUMNS, "
        "A ONE-LETTER SYMBOL FOLLOWED BY A BLANK)";
    TempDir dir;
    const std::string path = dir.file("print.txt");
    writeFile(path, "\r\n\r\nWHAT,S Q \r\n" + rule + "\r\n\r\nINGREDIENT CARD  3 GOOFED UP.\f\r lupra\r\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(echoReportMessages(path.c_str()), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              path + ": WHAT,S Q\n" + path + ": " + rule + "\n" + path + ": INGREDIENT CARD  3 GOOFED UP.\n");
}
