// lupra with the real calculator on the bundled parameter files: the tables
// (written out with -csv:) hold what the calculator's report says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sweep/sweep_test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kRunDir = TARVO_RUN_DIR;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> fields(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string f;
    std::istringstream in(line);
    if (sep == ' ') {
        while (in >> f) out.push_back(f);
    } else {
        while (std::getline(in, f, sep)) out.push_back(f);
    }
    return out;
}

// Per case, read straight from the report's layout: the chamber temperature
// (first field of the line after the chamber block's column header) and the
// frozen impulse and OPT-EX (fields 1 and 6 of the line after the
// performance header).
struct CaseResult {
    std::string temperature, impulse, optimumExpansion;
};

std::vector<CaseResult> resultsOfReport(const std::string& report) {
    std::vector<CaseResult> out;
    std::vector<std::string> lines = splitLines(report);
    bool chamber = false;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].find("CHAMBER RESULTS FOLLOW") != std::string::npos) chamber = true;
        if (chamber && lines[i].find("T(K)") != std::string::npos) {
            out.push_back({fields(lines[i + 1], ' ').at(0), "", ""});
            chamber = false;
        }
        if (lines[i].rfind("IMPULSE", 0) == 0 || lines[i].rfind(" IMPULSE", 0) == 0) {
            std::vector<std::string> f = fields(lines[i + 1], ' ');
            out.back().impulse = f.at(0);
            out.back().optimumExpansion = f.at(5);
        }
    }
    return out;
}

bool sameNumber(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && std::strtof(a.c_str(), nullptr) == std::strtof(b.c_str(), nullptr);
}

}  // namespace

TEST(EndToEnd, BundledSweepsFillTablesWithTheReportsValues) {
    struct Case {
        const char* parameterFile;
        int mode;
        size_t cases;
    } cases[] = {{"lupra.par", 1, 13}, {"mode2.par", 2, 169}, {"mode3.par", 3, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameterFile);
        TempDir dir;
        for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT", c.parameterFile}) {
            fs::copy_file(fs::path(kRunDir) / f, dir.path / f);
        }
        std::string cmd = "cd '" + dir.path.string() + "' && '" + kRunDir + "/lupra' -noscr -par:" + c.parameterFile +
                          " -gif:chart.gif -csv:results.csv </dev/null >out.txt 2>err.txt";
        int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        ASSERT_EQ(WEXITSTATUS(rc), 0) << readFile(dir.file("err.txt"));
        std::vector<CaseResult> report = resultsOfReport(readFile(dir.file("print.txt")));
        std::vector<std::string> csv = splitLines(readFile(dir.file("results.csv")));
        ASSERT_EQ(report.size(), c.cases);
        ASSERT_EQ(csv.size(), c.cases + 1);  // with the header row
        // Columns: the swept values (none in mode 3), pressure, temperature, impulse[, OPT-EX].
        const size_t swept = c.mode == 3 ? 0 : static_cast<size_t>(c.mode);
        for (size_t k = 0; k < c.cases; ++k) {
            SCOPED_TRACE(k + 1);
            std::vector<std::string> row = fields(csv[k + 1], ',');
            ASSERT_GE(row.size(), swept + 3);
            EXPECT_TRUE(sameNumber(row[swept + 1], report[k].temperature)) << row[swept + 1];
            EXPECT_TRUE(sameNumber(row[swept + 2], report[k].impulse)) << row[swept + 2];
            // lupra.par sweeps aluminium from 0 % in steps of 2 (the case file
            // lists it second, as a first weight of 0 means "reuse").
            if (c.mode == 1) {
                EXPECT_TRUE(sameNumber(row[0], std::to_string(2 * k))) << row[0];
            }
            if (c.mode == 3) {
                EXPECT_TRUE(sameNumber(row.at(swept + 3), report[k].optimumExpansion));
            }
        }
    }
}

// -precise writes option digit 9; its chamber comes from the precise method's
// own equilibrium, which agrees with the default one to a kelvin (the
// temperature's last digit), and the report's method line before the
// performance block leaves every value to the parser.
TEST(EndToEnd, PreciseSwitchWritesTheDigitAndKeepsTheTemperatures) {
    std::vector<std::string> csvOf[2];
    for (int precise = 0; precise <= 1; ++precise) {
        SCOPED_TRACE(precise);
        TempDir dir;
        for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT", "mode3.par"})
            fs::copy_file(fs::path(kRunDir) / f, dir.path / f);
        std::string cmd = "cd '" + dir.path.string() + "' && '" + kRunDir + "/lupra' -noscr -par:mode3.par" +
                          (precise ? " -precise" : "") + " -gif:chart.gif -csv:results.csv </dev/null >out.txt 2>err.txt";
        int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        ASSERT_EQ(WEXITSTATUS(rc), 0) << readFile(dir.file("err.txt"));
        std::vector<std::string> input = splitLines(readFile(dir.file("input.dat")));
        ASSERT_GE(input.size(), 7u);
        EXPECT_EQ(input[6], precise ? "0000000010" : "0000000000");
        const std::string report = readFile(dir.file("print.txt"));
        EXPECT_EQ(report.find("EXPANSION: PRECISE") != std::string::npos, precise == 1);
        std::vector<CaseResult> fromReport = resultsOfReport(report);
        csvOf[precise] = splitLines(readFile(dir.file("results.csv")));
        ASSERT_EQ(csvOf[precise].size(), 50u);
        for (size_t k = 0; k < 49; ++k) {
            std::vector<std::string> row = fields(csvOf[precise][k + 1], ',');
            ASSERT_GE(row.size(), 4u);
            EXPECT_TRUE(sameNumber(row[2], fromReport[k].impulse)) << row[2];
            EXPECT_TRUE(sameNumber(row[3], fromReport[k].optimumExpansion)) << row[3];
        }
    }
    for (size_t k = 1; k < 50; ++k)
        EXPECT_NEAR(std::stod(fields(csvOf[0][k], ',').at(1)), std::stod(fields(csvOf[1][k], ',').at(1)), 1.0)
            << "case " << k;
}
