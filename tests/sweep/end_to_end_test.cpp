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
// (first field of the line after the chamber block's column header), the
// frozen impulse and OPT-EX (fields 1 and 6 of the line after the
// performance header) and the shifting impulse, OPT-EX and exit temperature
// (fields 1, 7 and 10 of the line after that).
struct CaseResult {
    std::string temperature, impulse, optimumExpansion, shiftingImpulse, shiftingOptimum, shiftingExitT;
};

std::vector<CaseResult> resultsOfReport(const std::string& report) {
    std::vector<CaseResult> out;
    std::vector<std::string> lines = splitLines(report);
    bool chamber = false;
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i].find("CHAMBER RESULTS FOLLOW") != std::string::npos) chamber = true;
        if (chamber && lines[i].find("T(K)") != std::string::npos) {
            out.push_back({fields(lines[i + 1], ' ').at(0), "", "", "", "", ""});
            chamber = false;
        }
        if (lines[i].rfind("IMPULSE", 0) == 0 || lines[i].rfind(" IMPULSE", 0) == 0) {
            std::vector<std::string> f = fields(lines[i + 1], ' ');
            out.back().impulse = f.at(0);
            out.back().optimumExpansion = f.at(5);
            std::vector<std::string> g = fields(lines[i + 2], ' ');
            out.back().shiftingImpulse = g.at(0);
            out.back().shiftingOptimum = g.at(6);
            out.back().shiftingExitT = g.at(9);
        }
    }
    return out;
}

// The field of `row` in the column named `name` of the CSV header.
std::string csvField(const std::string& header, const std::vector<std::string>& row, const std::string& name) {
    std::vector<std::string> names = fields(header, ',');
    for (size_t k = 0; k < names.size(); ++k)
        if (names[k] == name) return k < row.size() ? row[k] : std::string();
    ADD_FAILURE() << "no column " << name;
    return std::string();
}

// A whole output against its golden; TARVO_REGEN_GOLDENS=1 rewrites the golden.
void expectGoldenFile(const std::string& actual, const std::string& name) {
    const std::string path = std::string(TARVO_SOURCE_DIR) + "/tests/golden/sweep/" + name;
    const char* regen = std::getenv("TARVO_REGEN_GOLDENS");
    if (regen && std::string(regen) == "1") {
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, actual);
        return;
    }
    EXPECT_EQ(actual, readFile(path)) << "differs from " << path;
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
        // The CSV of each mode, whole, and each row against the report.
        expectGoldenFile(readFile(dir.file("results.csv")), std::string(c.parameterFile) + ".csv");
        for (size_t k = 0; k < c.cases; ++k) {
            SCOPED_TRACE(k + 1);
            std::vector<std::string> row = fields(csv[k + 1], ',');
            auto at = [&](const char* name) { return csvField(csv[0], row, name); };
            EXPECT_TRUE(sameNumber(at("chamber_temperature_K"), report[k].temperature));
            EXPECT_TRUE(sameNumber(at("isp_frozen_s"), report[k].impulse));
            EXPECT_TRUE(sameNumber(at("isp_shifting_s"), report[k].shiftingImpulse));
            EXPECT_TRUE(sameNumber(at("opt_ex_frozen"), report[k].optimumExpansion));
            EXPECT_TRUE(sameNumber(at("opt_ex_shifting"), report[k].shiftingOptimum));
            EXPECT_TRUE(sameNumber(at("exit_temperature_shifting_K"), report[k].shiftingExitT));
            EXPECT_EQ(at("exit_pressure_psi"), "14.70000");
            // lupra.par sweeps aluminium from 0 % in steps of 2 (the case file
            // lists it second, as a first weight of 0 means "reuse"), at 7 MPa
            // (1015 psi in the case lines).
            if (c.mode == 1) {
                EXPECT_EQ(at("percent_160"), std::to_string(2 * k) + ".000");
                EXPECT_EQ(at("chamber_pressure_MPa"), "7.0000");
                EXPECT_EQ(at("chamber_pressure_psi"), "1015");
            }
        }
    }
}

// -pe: writes the exit pressure in psi into every case line (and only
// there), and -shifting charts the second performance line: the run ends
// normally and names the chart.
TEST(EndToEnd, ExitPressureSwitchWritesEveryCaseLine) {
    TempDir dir;
    for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT", "lupra.par"})
        fs::copy_file(fs::path(kRunDir) / f, dir.path / f);
    std::string cmd = "cd '" + dir.path.string() + "' && '" + kRunDir +
                      "/lupra' -noscr -shifting -pe:0.0007 -gif:chart.gif -csv:results.csv </dev/null >out.txt 2>err.txt";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    ASSERT_EQ(WEXITSTATUS(rc), 0) << readFile(dir.file("err.txt"));
    expectGoldenFile(readFile(dir.file("input.dat")), "lupra_pe.input.dat");
    std::vector<std::string> csv = splitLines(readFile(dir.file("results.csv")));
    ASSERT_EQ(csv.size(), 14u);
    EXPECT_EQ(csvField(csv[0], fields(csv[1], ','), "exit_pressure_psi"), "0.10153");
    EXPECT_NE(readFile(dir.file("out.txt")).find("Writing chart.gif"), std::string::npos);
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
            EXPECT_TRUE(sameNumber(csvField(csvOf[precise][0], row, "isp_frozen_s"), fromReport[k].impulse));
            EXPECT_TRUE(sameNumber(csvField(csvOf[precise][0], row, "opt_ex_frozen"), fromReport[k].optimumExpansion));
        }
    }
    for (size_t k = 1; k < 50; ++k)
        EXPECT_NEAR(std::stod(csvField(csvOf[0][0], fields(csvOf[0][k], ','), "chamber_temperature_K")),
                    std::stod(csvField(csvOf[1][0], fields(csvOf[1][k], ','), "chamber_temperature_K")), 1.0)
            << "case " << k;
}
