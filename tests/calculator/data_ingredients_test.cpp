// The bundled ingredient database: record shape, field contents, and agreement
// with NASA Glenn thermo.inp where both describe the same substance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calculator/state/calc_state.h"
#include "calculator/input/input.h"
#include "tools/thermo_inp.h"

namespace {

// Parses the ingredient database independently of the calculator, then compares the result with
// simple sanity rules, with NASA enthalpies and atom ratios, and with what READDB and STOICH make
// of the same file. readDatabase collects layout faults in a string rather than asserting, so a
// test has to check that string itself. The two comparing tests stop when it is not empty; the
// well-formedness test looks at it last, so that complaints about single records are printed too.
constexpr int kRecordBytes = 81;

// Numeric fields are kept as text as well, because the tolerance of a comparison depends on how
// many decimals were written. The name keeps its full 30 columns, trailing blanks included.
struct DbRecord {
    int code = 0;
    std::string name;
    std::vector<std::pair<int, int>> formula;  // element number, count
    std::string hfText, densText;
    double hf = 0, dens = 0;
};

// A file that cannot be opened gives an empty string, which readDatabase then reports as a bad
// size. Binary mode keeps the byte count exact for the division into records.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The match is on both columns, so a one-letter symbol must carry its trailing blank. Returns -1
// for an unknown symbol.
int elementNumber(const std::string& sym) {
    for (int k = 1; k <= kElementNumbers; ++k)
        if (sym == ELTAB[k]) return k;
    return -1;
}

// Splits the database into records, checking the fixed layout as it goes.
std::vector<DbRecord> readDatabase(std::string& problems) {
    const std::string bytes = readFile(std::string(TARVO_SOURCE_DIR) + "/data/RIXCODED.DAF");
    std::vector<DbRecord> out;
    if (bytes.empty() || bytes.size() % kRecordBytes != 0) {
        problems += "file size " + std::to_string(bytes.size()) + " is not a multiple of 81\n";
        return out;
    }
    for (size_t n = 0; n < bytes.size() / kRecordBytes; ++n) {
        const std::string r = bytes.substr(n * kRecordBytes, kRecordBytes);
        DbRecord d;
        const std::string where = "record " + std::to_string(n + 1) + ": ";
        if (r[80] != '\n') problems += where + "byte 81 is not the line end\n";
        d.code = std::atoi(r.substr(0, 9).c_str());
        // Codes must run 1, 2, 3 without gaps, because the NASA comparison finds a record as
        // db[code - 1].
        if (d.code != static_cast<int>(n + 1)) problems += where + "columns 1-9 do not hold its code\n";
        d.name = r.substr(9, 30);
        // Each pair takes five columns, a three-digit count and a two-letter symbol: for p = 1 the
        // count starts at offset 44 and the symbol at 47. Six pairs end at offset 69, where the
        // enthalpy begins.
        for (int p = 0; p < 6; ++p) {
            const std::string cnt = r.substr(39 + 5 * p, 3), sym = r.substr(42 + 5 * p, 2);
            const int c = std::atoi(cnt.c_str());
            // A blank count also converts to 0, so the first unfilled pair ends the formula.
            if (c == 0) break;
            const int k = elementNumber(sym);
            if (c < 0 || k < 0) problems += where + "bad pair '" + cnt + sym + "'\n";
            // A bad pair is stored too, possibly with element -1, so users of the formula must
            // check before indexing AW or ELTAB.
            d.formula.emplace_back(k, c);
        }
        d.hfText = r.substr(69, 5);
        d.densText = r.substr(74, 6);
        d.hf = std::atof(d.hfText.c_str());
        d.dens = std::atof(d.densText.c_str());
        out.push_back(d);
    }
    return out;
}

bool unused(const DbRecord& d) { return d.name.rfind("(UNUSED)", 0) == 0; }

// Half a unit of the last digit written in an F field: the rounding of the field.
double fieldRounding(const std::string& text) {
    // For "12.50 " the dot is at 2 and the last non-blank at 4, so two decimals give 0.005. Text
    // without a dot counts as whole units and gives 0.5.
    const size_t dot = text.find('.');
    const size_t decimals = dot == std::string::npos ? 0 : text.find_last_not_of(' ') - dot;
    return 0.5 * std::pow(10.0, -static_cast<double>(decimals));
}

}  // namespace

TEST(IngredientDatabase, EveryRecordIsWellFormed) {
    std::string problems;
    const std::vector<DbRecord> db = readDatabase(problems);
    int ingredients = 0;
    for (const DbRecord& d : db) {
        if (unused(d)) {
            EXPECT_TRUE(d.formula.empty()) << "unused code " << d.code << " has a formula";
            continue;
        }
        ++ingredients;
        double mw = 0;
        for (auto [k, c] : d.formula)
            if (k > 0) mw += AW[k] * c;
        EXPECT_FALSE(d.formula.empty()) << "code " << d.code << " has no formula";
        EXPECT_GT(mw, 0.0) << "code " << d.code;
        EXPECT_GT(d.dens, 0.0) << "code " << d.code << " density '" << d.densText << "'";
        EXPECT_LT(d.dens, 1.0) << "code " << d.code << ": density in lb/in3 is below 1";
        EXPECT_NE(d.name.find_first_not_of(' '), std::string::npos) << "code " << d.code;
    }
    EXPECT_EQ(problems, "");
    EXPECT_GE(ingredients, 150);
}

// Where the source table names a thermo.inp entry, the database value is that
// entry's enthalpy per gram, and the formula has its atom ratios.
TEST(IngredientDatabase, AgreesWithNasaEntries) {
    if (std::strlen(TARVO_THERMO_INP) == 0) GTEST_SKIP() << "rocketcea is not installed: no thermo.inp to compare with";
    std::vector<nasa::Entry> entries;
    std::string err;
    ASSERT_TRUE(nasa::readThermoInp(TARVO_THERMO_INP, entries, err)) << err;
    std::map<std::string, const nasa::Entry*> byName;
    // emplace keeps the first entry when a name repeats. The map points into entries, so that
    // vector must not grow from here on.
    for (const nasa::Entry& e : entries) byName.emplace(e.name, &e);

    std::string problems;
    const std::vector<DbRecord> db = readDatabase(problems);
    ASSERT_EQ(problems, "");
    std::ifstream tsv(std::string(TARVO_SOURCE_DIR) + "/data/ingredients.tsv");
    int compared = 0;
    for (std::string line; std::getline(tsv, line);) {
        if (line.empty() || line[0] == '#' || line[0] == '*') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
        ASSERT_EQ(f.size(), 8u) << line;
        if (f[6] == "-") continue;
        const int code = std::atoi(f[0].c_str());
        ASSERT_TRUE(code >= 1 && code <= static_cast<int>(db.size())) << line;
        const DbRecord& d = db[code - 1];
        auto it = byName.find(f[6]);
        ASSERT_NE(it, byName.end()) << "no thermo.inp entry " << f[6];
        const nasa::Entry& e = *it->second;
        // J/mol over joules per calorie over g/mol gives cal/g, the unit of the database field.
        const double expect = e.hf / nasa::kCal / e.mw;
        // The atomic weights behind the two molecular weights differ in the
        // sixth digit at most: allow that on top of the field's rounding.
        EXPECT_NEAR(d.hf, expect, fieldRounding(d.hfText) + 1e-5 * std::fabs(expect))
            << "code " << code << " vs " << e.name;
        // Atom ratios of the database formula against NASA's counts.
        ASSERT_EQ(d.formula.size(), e.formula.size()) << "code " << code;
        // Pairs are compared by position, so both formulas must list their elements in the same
        // order.
        for (size_t p = 0; p < e.formula.size(); ++p) {
            EXPECT_STREQ(ELTAB[d.formula[p].first], (e.formula[p].first + "  ").substr(0, 2).c_str())
                << "code " << code;
            // Dividing by the first element's quotient cancels a common scale: counts 2 and 4
            // against 1 and 2 give 2/2 = 1.
            const double ratio = (d.formula[p].second / e.formula[p].second) /
                                 (d.formula[0].second / e.formula[0].second);
            EXPECT_NEAR(ratio, 1.0, 0.002) << "code " << code << " element " << e.formula[p].first;
        }
        ++compared;
    }
    // Rows marked "-" are skipped, so a floor on the count keeps the test from passing with little
    // compared.
    EXPECT_GE(compared, 60);
}

// Every record read by the calculator's own reader and composition step:
// the fields it gets are the ones written, every symbol is known, and the
// formula weight is positive.
TEST(IngredientDatabase, CalculatorReadsEveryRecord) {
    std::string problems;
    const std::vector<DbRecord> db = readDatabase(problems);
    ASSERT_EQ(problems, "");
    std::unique_ptr<CalcState> S(new CalcState);
    initCalcState(*S);
    S->io.database = std::fopen(TARVO_SOURCE_DIR "/data/RIXCODED.DAF", "rb");
    ASSERT_NE(S->io.database, nullptr);
    // One temporary file takes both console and report output, so it is closed once at the end.
    FILE* quiet = std::tmpfile();
    S->io.console = quiet;
    S->io.report = quiet;
    S->io.reportIsConsole = 0;
    for (const DbRecord& d : db) {
        if (unused(d)) continue;
        int32_t code = d.code, slot = 1, ierr = 0;
        READDB(*S, code, slot);
        EXPECT_TRUE(S->INGNAM(1).equals(d.name.substr(0, d.name.find_last_not_of(' ') + 1).c_str())) << d.code;
        EXPECT_FLOAT_EQ(S->HF(1), static_cast<float>(d.hf)) << d.code << " '" << d.hfText << "'";
        EXPECT_FLOAT_EQ(S->DENS(1), static_cast<float>(d.dens)) << d.code << " '" << d.densText << "'";
        for (size_t p = 0; p < d.formula.size(); ++p)
            EXPECT_EQ(S->ANUM(1, static_cast<int32_t>(p) + 1), static_cast<float>(d.formula[p].second)) << d.code;
        // STOICH is to see one ingredient, the one just read into slot 1.
        S->NING = 1;
        STOICH(*S, ierr);
        EXPECT_EQ(ierr, 0) << "code " << d.code << " has an unknown symbol";
        float mw = 0;
        for (int32_t j = 1; j <= S->NEL; ++j) mw += AW[S->IEL(j)] * S->AMAT(1, j);
        EXPECT_GT(mw, 0.0f) << d.code;
    }
    std::fclose(quiet);
    std::fclose(S->io.database);
}
