// Fixed sweep plans and result tables for chart tests, goldens and benches.
// The tables are allocated as readReport allocates them (malloc'd rows), so
// that the chart's freeReportTables releases them.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sweep/model/report_tables.h"
#include "sweep/model/sweep_plan.h"

struct ChartFixture {
    SweepPlan plan;
    ReportTables tables;
};

template <typename T>
T** fixtureGrid(int rows, int columns, T fill) {
    T** g = static_cast<T**>(std::calloc(size_t(rows), sizeof(T*)));
    for (int i = 0; i < rows; ++i) {
        g[i] = static_cast<T*>(std::malloc(size_t(columns) * sizeof(T)));
        for (int j = 0; j < columns; ++j) g[i][j] = fill;
    }
    return g;
}

// Empty tables (every value NaN) of the given size.
inline void allocateFixtureTables(ReportTables& t, int rows, int columns, bool optimum) {
    std::memset(&t, 0, sizeof t);
    t.rowCount = int16_t(rows);
    t.columnCount = int16_t(columns);
    t.ispTable = fixtureGrid<float>(rows, columns, NAN);
    t.temperatureTable = fixtureGrid<float>(rows, columns, NAN);
    t.optimumExpansionTable = optimum ? fixtureGrid<float>(rows, columns, NAN) : nullptr;
    t.visitTable = fixtureGrid<uint8_t>(rows, columns, 0);
    t.rowValues = static_cast<float*>(std::malloc(size_t(rows) * sizeof(float)));
    t.columnValues = static_cast<float*>(std::malloc(size_t(columns) * sizeof(float)));
    for (int i = 0; i < rows; ++i) t.rowValues[i] = NAN;
    for (int j = 0; j < columns; ++j) t.columnValues[j] = NAN;
}

inline void setFixtureEntry(ChartFixture& f, int e, int code, double percent, const char* name) {
    f.plan.codes[e] = int16_t(code);
    f.plan.percent[e] = percent;
    std::strncpy(f.tables.ingredientNames[e], name, 47);
    f.tables.ingredientNames[e][47] = '\0';
}

// Mode 1: aluminium 10 to 20 % in steps of 0.5 (so every other row is not a
// whole number), two dependent ingredients 84:16 and one fixed at 2 %;
// temperature rising 3012 to 3388 K, impulse with a maximum of 262 s.
inline ChartFixture mode1Fixture(int rows = 21) {
    ChartFixture f;
    std::memset(&f, 0, sizeof f);
    SweepPlan& p = f.plan;
    p.mode = 1;
    p.chamberPsi = 1015;
    p.ingredientCount = 4;
    p.dependentCount = 2;
    p.dependentSum = 100.0;
    p.fixedSum = 2.0;
    p.sweepA = {10.0, 10.0 + 0.5 * (rows - 1), 0.5};
    p.sweepB = {0.0, 0.0, 1.0};
    p.rowCount = int16_t(rows);
    p.columnCount = 1;
    p.caseCount = int16_t(rows);
    allocateFixtureTables(f.tables, rows, 1, false);
    setFixtureEntry(f, 0, 160, 0.0, " 160 ALUMINUM");
    setFixtureEntry(f, 1, 1, 84.0, "   1 AMMONIUM PERCHLORATE");
    setFixtureEntry(f, 2, 84, 16.0, "  84 HTPB (R-45 TYPE)");
    setFixtureEntry(f, 3, 37, 2.0, "  37 IRON OXIDE");
    double value = p.sweepA.from;
    for (int i = 0; i < rows; ++i, value += p.sweepA.step) {
        float u = float(i) / float(rows - 1);
        f.tables.rowValues[i] = float(value);
        f.tables.temperatureTable[i][0] = 3012.0f + 376.0f * (1.0f - (1.0f - u) * (1.0f - u));
        f.tables.ispTable[i][0] = 250.0f + 48.0f * u * (1.0f - u);
    }
    return f;
}

// Mode 2: AP 60..75 % by 1 (rows) against aluminium 4..20 % by 1 (columns),
// HTPB taking the remainder; temperature and impulse as smooth hills whose
// tops lie inside the map: the 3500 K contour is closed, the others open.
inline ChartFixture mode2Fixture(int rows = 16, int columns = 17) {
    ChartFixture f;
    std::memset(&f, 0, sizeof f);
    SweepPlan& p = f.plan;
    p.mode = 2;
    p.chamberPsi = 1015;
    p.ingredientCount = 3;
    p.dependentCount = 1;
    p.dependentSum = 100.0;
    p.fixedSum = 0.0;
    double aStep = 15.0 / (rows - 1);
    double bStep = 16.0 / (columns - 1);
    p.sweepA = {60.0, 75.0, aStep};
    p.sweepB = {4.0, 20.0, bStep};
    p.rowCount = int16_t(rows);
    p.columnCount = int16_t(columns);
    p.caseCount = int16_t(rows * columns);
    allocateFixtureTables(f.tables, rows, columns, false);
    setFixtureEntry(f, 0, 1, 0.0, "   1 AMMONIUM PERCHLORATE");
    setFixtureEntry(f, 1, 160, 0.0, " 160 ALUMINUM");
    setFixtureEntry(f, 2, 84, 100.0, "  84 HTPB (R-45 TYPE)");
    for (int i = 0; i < rows; ++i) f.tables.rowValues[i] = float(60.0 + aStep * i);
    for (int j = 0; j < columns; ++j) f.tables.columnValues[j] = float(4.0 + bStep * j);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            float a = f.tables.rowValues[i];
            float b = f.tables.columnValues[j];
            f.tables.temperatureTable[i][j] =
                3550.0f - 3.0f * (a - 69.0f) * (a - 69.0f) - 2.5f * (b - 14.0f) * (b - 14.0f);
            f.tables.ispTable[i][j] = 262.0f - 0.08f * (a - 71.0f) * (a - 71.0f) - 0.05f * (b - 17.0f) * (b - 17.0f);
        }
    return f;
}

// Mode 3: 68/18/14 composition over the 49 pressures 0.4 .. 10 MPa; all
// three quantities rise with pressure and level off.
inline ChartFixture mode3Fixture() {
    ChartFixture f;
    std::memset(&f, 0, sizeof f);
    SweepPlan& p = f.plan;
    const int rows = 49;
    p.mode = 3;
    p.chamberPsi = 1450;
    p.ingredientCount = 3;
    p.percent[0] = 68.0;
    p.sweepB = {0.0, 0.0, 1.0};
    p.rowCount = rows;
    p.columnCount = 1;
    p.caseCount = rows;
    allocateFixtureTables(f.tables, rows, 1, true);
    setFixtureEntry(f, 0, 1, 68.0, "   1 AMMONIUM PERCHLORATE");
    setFixtureEntry(f, 1, 160, 18.0, " 160 ALUMINUM");
    setFixtureEntry(f, 2, 84, 14.0, "  84 HTPB (R-45 TYPE)");
    for (int i = 0; i < rows; ++i) {
        float u = float(i) / float(rows - 1);
        f.tables.rowValues[i] = 68.0f;
        f.tables.columnValues[0] = 18.0f;
        f.tables.temperatureTable[i][0] = 3150.0f + 330.0f * u / (u + 0.15f);
        f.tables.ispTable[i][0] = 205.0f + 80.0f * u / (u + 0.2f);
        f.tables.optimumExpansionTable[i][0] = 1.2f + 11.0f * u / (u + 0.25f);
    }
    return f;
}

// A chart fixture from a real sweep: the plan read from <name>.par in
// `directory`, the tables from the CSV file lupra wrote for that sweep
// (-csv:) and the legend names, as the report gives them, from the
// ingredient database `database`. Empty tables when a file is missing.
inline ChartFixture runFixture(const std::string& directory, const std::string& name, const std::string& database) {
    ChartFixture f;
    std::memset(&f, 0, sizeof f);
    const std::string par = directory + "/" + name + ".par";
    const int16_t mode = readParameters(par.c_str(), f.plan);  // says "Parsing" on standard output
    const int rows = mode == 0 ? 1 : f.plan.rowCount;
    const int columns = mode == 0 ? 1 : f.plan.columnCount;
    allocateFixtureTables(f.tables, rows, columns, mode == 3);
    // Names: "%4d %s" of the code and the record's name (columns 10 to 39).
    std::ifstream db(database);
    std::vector<std::string> records;
    for (std::string line; std::getline(db, line);) records.push_back(line);
    for (int e = 0; e < f.plan.ingredientCount; ++e) {
        const int code = f.plan.codes[e];
        std::string record = code >= 1 && size_t(code) <= records.size() ? records[size_t(code - 1)] : "";
        std::string name = record.size() > 9 ? record.substr(9, 30) : "";
        char text[64];
        std::snprintf(text, sizeof text, "%4d %s", code, name.c_str());
        std::string trimmed(text);
        while (trimmed.size() > 1 && trimmed.back() == ' ') trimmed.pop_back();
        std::strncpy(f.tables.ingredientNames[e], trimmed.c_str(), 47);
    }
    std::ifstream csv(directory + "/" + name + ".csv");
    std::string line;
    std::getline(csv, line);  // the header: the columns by name, in either of lupra's CSV formats
    std::vector<std::string> names;
    {
        std::stringstream header(line);
        for (std::string n; std::getline(header, n, ',');) names.push_back(n);
    }
    auto columnOf = [&](const char* current, const char* earlier) {
        for (size_t c = 0; c < names.size(); ++c)
            if (names[c] == current || names[c] == earlier) return c;
        return names.size();
    };
    const size_t temperature = columnOf("chamber_temperature_K", "chamber_temperature_K");
    const size_t impulse = columnOf("isp_frozen_s", "impulse_s");
    const size_t optimum = columnOf("opt_ex_frozen", "optimum_expansion");
    for (int k = 0; k < rows * columns && std::getline(csv, line); ++k) {
        std::vector<float> v;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            v.push_back(field.empty() ? NAN : std::strtof(field.c_str(), nullptr));
        const int i = k / columns;
        const int j = k % columns;
        v.resize(names.size() + 1, NAN);  // a last empty field has no text after its comma
        if (mode != 3) f.tables.rowValues[i] = v[0];
        if (mode == 2) f.tables.columnValues[j] = v[1];
        f.tables.temperatureTable[i][j] = v[temperature];
        f.tables.ispTable[i][j] = v[impulse];
        if (mode == 3) f.tables.optimumExpansionTable[i][j] = v[optimum];
    }
    return f;
}

// Mode 2 over a 100 x 100 grid: the hills of mode2Fixture with the values
// rounded as the report prints them (1 K, 0.1 s), so that many grid values
// equal contour levels, above 256 s as well.
inline ChartFixture fineMapFixture() {
    ChartFixture f = mode2Fixture(100, 100);
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            f.tables.temperatureTable[i][j] = std::round(f.tables.temperatureTable[i][j]);
            f.tables.ispTable[i][j] = std::round(f.tables.ispTable[i][j] * 10.0f) / 10.0f;
        }
    return f;
}

// Every golden chart: its name (tests/golden/charts/<name>.gif) and how its
// fixture is made, given the source directory.
struct ChartGoldenCase {
    const char* name;
    ChartFixture (*make)(const std::string& source);
};

inline ChartFixture fromRun(const std::string& source, const char* name) {
    return runFixture(source + "/tests/fixtures/sweep/charts", name, source + "/data/RIXCODED.DAF");
}

inline const std::vector<ChartGoldenCase>& chartGoldens() {
    static const std::vector<ChartGoldenCase> goldens = {
        {"mode1_aluminium", [](const std::string&) { return mode1Fixture(); }},
        {"mode2_map", [](const std::string&) { return mode2Fixture(); }},
        {"mode3_pressure", [](const std::string&) { return mode3Fixture(); }},
        // The bundled sweeps (data/lupra.par, examples/mode2.par, mode3.par).
        {"bundled_lupra", [](const std::string& s) { return fromRun(s, "bundled_lupra"); }},
        {"bundled_mode2", [](const std::string& s) { return fromRun(s, "bundled_mode2"); }},
        {"bundled_mode3", [](const std::string& s) { return fromRun(s, "bundled_mode3"); }},
        // Layouts beyond the specified one's reach: impulse 77 to 155 s, 1000
        // rows, a map with many levels of both quantities, 100 x 100 cells
        // with levels on grid values, a legend of nine ingredients.
        {"kno3_sucrose", [](const std::string& s) { return fromRun(s, "kno3_sucrose"); }},
        {"thousand_rows", [](const std::string& s) { return fromRun(s, "thousand_rows"); }},
        {"ap_al_map", [](const std::string& s) { return fromRun(s, "ap_al_map"); }},
        {"fine_map", [](const std::string&) { return fineMapFixture(); }},
        {"ten_ingredients", [](const std::string& s) { return fromRun(s, "ten_ingredients"); }},
        // lupra -shifting (the tables hold what it charts) and -pe:
        {"mode1_shifting",
         [](const std::string&) {
             ChartFixture f = mode1Fixture();
             f.plan.shiftingChart = true;
             return f;
         }},
        {"mode3_shifting_exit",
         [](const std::string&) {
             ChartFixture f = mode3Fixture();
             f.plan.shiftingChart = true;
             f.plan.exitMpa = 0.0007;
             return f;
         }},
    };
    return goldens;
}
