// Reading the calculator's report back into the result tables.
//
// The report is not followed line by line: every line is split into
// blank-separated tokens, and a few marker tokens arm the parser for the
// number that follows them (see the case heading, the chamber block and the
// performance block the calculator writes).
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sweep/driver/report_parsing.h"

namespace {

constexpr int kMaxLine = 127;           // characters of a report line looked at
// The calculator's messages that say where an input error is run past the
// results' width (the ingredient line, its columns and the rule): they are
// repeated whole.
constexpr int kMaxMessageLine = 511;
constexpr int kNameFirst = 3;           // ingredient rows: code and name in positions 3..39
constexpr int kNameLast = 39;
constexpr int kNameChars = 37;          // a legend name is at most this long
constexpr int kMaxEntries = 10;         // ingredient rows taken per case
constexpr int kOptimumExpansionToken = 6;  // OPT-EX on the frozen line (its ISP* column is blank)
// Tokens of the performance lines, from 1: C* on both, OPT-EX and EX-T of
// the shifting line (which has its ISP* column).
constexpr int kCstarToken = 5;
constexpr int kShiftingOptimumToken = 7;
constexpr int kShiftingExitTemperatureToken = 10;
// GAS (moles of gas for the weight given) on the chamber state line, by column.
constexpr int kChamberGasFirst = 54;
constexpr int kChamberGasWidth = 7;
// P(PSI) on the chamber state line, by column (from 0): a temperature too
// large for its field runs into the next one and shifts the tokens.
constexpr int kChamberPsiFirst = 19;
constexpr int kChamberPsiWidth = 9;
constexpr double kPressureTolerance = 0.5;  // psi: the case line holds whole psi, the report two decimals
// The case file holds two decimals and the report prints three: a printed
// weight lies within half a hundredth of the weight asked for.
constexpr double kWeightTolerance = 0.0051;
constexpr int kMaxEchoedMessages = 10;   // calculator messages repeated on standard error

// How the lines start that the calculator writes into the report when an
// input is refused or a case cannot be trusted (the case heading reads
// "Case", its messages "CASE").
constexpr const char* kCalculatorMessages[] = {
    "INGREDIENT CARD", "INGREDIENT CODE", "WHAT,S", "THE PROPELLANT HAS", "HARK.", "NO ROOM FOR",
    "CASE ", "WHY IS THE EXIT PRESSURE", "CANT FIND BASIS", "*****NO TEMPERATURE CONVERGENCE", "TSALT STOP",
    "*****NO THROAT FOUND", "NO GAS IN THE CHAMBER",
};

// Lines after which a case has nothing more to print: it cannot be computed
// (its chamber is not printed either), its chamber holds no gas to expand,
// or its exit pressure is not below the chamber's (nothing to expand to).
// Such a case is complete without a performance block; its cell stays
// empty.
bool endsTheCase(const char* text) {
    while (*text == ' ') ++text;
    if (std::strncmp(text, "NO GAS IN THE CHAMBER", 21) == 0) return true;
    if (std::strncmp(text, "WHY IS THE EXIT PRESSURE", 24) == 0) return true;
    return std::strncmp(text, "CASE ", 5) == 0 && std::strstr(text, " CANNOT BE COMPUTED") != nullptr;
}

const float kEmpty = std::nanf("");

// Reads one line, keeping its first N - 1 characters and dropping the rest
// of a longer one.
template <size_t N>
bool readLine(FILE* f, char (&buf)[N]) {
    if (!std::fgets(buf, sizeof buf, f)) return false;
    size_t n = std::strlen(buf);
    if (n == N - 1 && buf[n - 1] != '\n') {
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
        }
    }
    return true;
}

float** allocateGrid(int rows, int columns) {
    float** t = static_cast<float**>(std::calloc(static_cast<size_t>(rows), sizeof(float*)));
    if (!t) return nullptr;
    for (int r = 0; r < rows; ++r) {
        t[r] = static_cast<float*>(std::malloc(static_cast<size_t>(columns) * sizeof(float)));
        if (!t[r]) {
            for (int q = 0; q < r; ++q) std::free(t[q]);
            std::free(t);
            return nullptr;
        }
        for (int c = 0; c < columns; ++c) t[r][c] = kEmpty;
    }
    return t;
}

template <typename T>
void freeGrid(T**& t, int rows) {
    if (!t) return;
    for (int r = 0; r < rows; ++r) std::free(t[r]);
    std::free(t);
    t = nullptr;
}

// Allocates every table for the plan's rows and columns, the value tables
// filled with NaN (no value yet). False when memory runs out.
bool allocateTables(const SweepPlan& plan, ReportTables& t) {
    t = ReportTables{};
    const int rows = plan.rowCount;
    const int columns = plan.columnCount;
    if (rows < 1 || columns < 1) return false;
    t.rowCount = plan.rowCount;
    t.columnCount = plan.columnCount;
    t.ispTable = allocateGrid(rows, columns);
    t.temperatureTable = allocateGrid(rows, columns);
    float*** further[] = {&t.shiftingIspTable,     &t.frozenCstarTable,    &t.shiftingCstarTable,
                          &t.frozenOptimumTable,   &t.shiftingOptimumTable, &t.shiftingExitTemperatureTable,
                          &t.chamberGasWeightTable};
    bool furtherOk = true;
    for (float*** g : further) furtherOk = (*g = allocateGrid(rows, columns)) != nullptr && furtherOk;
    if (plan.mode == kChamberPressureSweep) t.optimumExpansionTable = allocateGrid(rows, columns);
    t.visitTable = static_cast<uint8_t**>(std::calloc(static_cast<size_t>(rows), sizeof(uint8_t*)));
    bool ok = furtherOk && t.ispTable && t.temperatureTable && (plan.mode != kChamberPressureSweep || t.optimumExpansionTable) &&
              t.visitTable;
    for (int r = 0; ok && r < rows; ++r) {
        t.visitTable[r] = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(columns), 1));
        ok = t.visitTable[r] != nullptr;
    }
    t.rowValues = static_cast<float*>(std::malloc(static_cast<size_t>(rows) * sizeof(float)));
    t.columnValues = static_cast<float*>(std::malloc(static_cast<size_t>(columns) * sizeof(float)));
    ok = ok && t.rowValues && t.columnValues;
    if (!ok) {
        freeReportTables(t);
        return false;
    }
    for (int r = 0; r < rows; ++r) t.rowValues[r] = kEmpty;
    for (int c = 0; c < columns; ++c) t.columnValues[c] = kEmpty;
    return true;
}

// What the parser carries from line to line.
struct ParserState {
    int caseCounter = 0;      // "Case" lines seen
    bool inTable = false;     // inside an ingredient table
    int tableRow = 0;         // next ingredient row of the table
    bool impulseArmed = false;
    bool chamberArmed = false;
    float chamberTemperature = kEmpty;  // of the current case
    float chamberGasWeight = kEmpty;    // chamber M(1/n) of the current case, g/mol
    float totalWeight = kEmpty;         // the propellant weight the case gives, g
    float percent[kMaxEntries];         // the current case's ingredient weights
    bool pressureArmed = false;         // the chamber block's column header was just read
    bool shiftingArmed = false;         // the frozen line was just taken: the shifting line follows
    bool caseComplete = false;          // the current case's performance block has both lines
    int foreignCase = 0;                // first case that is not the plan's (0: none)
    int echoed = 0;                     // calculator messages repeated so far
};

// The values the plan asked for, case by case.
struct PlannedCases {
    std::vector<double> rowValues;     // sweepA, accumulated as the case file was written
    std::vector<double> columnValues;  // sweepB
};

PlannedCases plannedCases(const SweepPlan& plan) {
    PlannedCases p;
    double a = plan.sweepA.from;
    for (int i = 0; i < plan.rowCount; ++i, a += plan.sweepA.step) p.rowValues.push_back(a);
    double b = plan.sweepB.from;
    for (int j = 0; j < plan.columnCount; ++j, b += plan.sweepB.step) p.columnValues.push_back(b);
    return p;
}

// The weight of entry `entry` in the case file for case k (from 0), or NaN
// where the plan fixes nothing that this check compares: the swept entries
// in modes 1 and 2, every entry in mode 3.
double plannedWeight(const SweepPlan& plan, const PlannedCases& p, int k, int entry) {
    if (plan.mode == kChamberPressureSweep) return plan.percent[entry];
    const int columns = plan.columnCount > 0 ? plan.columnCount : 1;
    if (entry == 0) return p.rowValues[size_t(k / columns)];
    if (entry == 1 && plan.mode == kTwoIngredients) return p.columnValues[size_t(k % columns)];
    return NAN;
}

// The chamber pressure of case k (from 0), psi, as the case file gives it.
int plannedPsi(const SweepPlan& plan, int k) { return plan.mode == kChamberPressureSweep ? pressureSweepPsi(k) : plan.chamberPsi; }

// The chamber pressure printed on a chamber state line, psi; NaN when the
// line is too short or the field holds no number.
float chamberPsi(const char* line) {
    if (std::strlen(line) < size_t(kChamberPsiFirst + kChamberPsiWidth)) return NAN;
    char field[kChamberPsiWidth + 1];
    std::memcpy(field, line + kChamberPsiFirst, kChamberPsiWidth);
    field[kChamberPsiWidth] = '\0';
    char* end = nullptr;
    float v = std::strtof(field, &end);
    return end == field ? NAN : v;
}

// The number in columns [first, first + width) of a line; NaN when the line
// is too short or the field holds no number.
float fieldAt(const char* line, int first, int width) {
    if (std::strlen(line) < size_t(first + width)) return NAN;
    char field[16];
    std::memcpy(field, line + first, size_t(width));
    field[width] = '\0';
    char* end = nullptr;
    float v = std::strtof(field, &end);
    return end == field ? NAN : v;
}

// Token `n` (from 1) of a performance line as a number, or NaN.
float performanceToken(const LineTokens& tok, int n) {
    float v = tok.count >= n ? tokenValue(tok.text[n - 1]) : kNotANumber;
    return v == kNotANumber ? kEmpty : v;
}

// Notes the first case that does not belong to the plan.
void foreign(ParserState& s) {
    if (s.foreignCase == 0) s.foreignCase = s.caseCounter > 0 ? s.caseCounter : 1;
}

// A line of the calculator's own messages goes to standard error as well,
// without the page heading that may follow it on the same line.
void echoCalculatorMessage(const char* line, const char* path, ParserState& s) {
    const char* text = line;
    while (*text == ' ') ++text;
    bool known = false;
    for (const char* m : kCalculatorMessages) known = known || std::strncmp(text, m, std::strlen(m)) == 0;
    if (!known || s.echoed >= kMaxEchoedMessages) return;
    size_t n = std::strcspn(text, "\f\r");
    while (n > 0 && text[n - 1] == ' ') --n;
    std::fprintf(stderr, "%s: %.*s\n", path, int(n), text);
    ++s.echoed;
}

// The cell of the case being read, or false before the first case heading
// and after the last case of the plan.
bool caseCell(const ParserState& s, const ReportTables& t, int& row, int& column) {
    int k = s.caseCounter - 1;
    if (k < 0 || k >= t.rowCount * t.columnCount) return false;
    row = k / t.columnCount;
    column = k % t.columnCount;
    return true;
}

// The swept percentages of the current case label its row and column.
void storeSweptValues(const ParserState& s, ReportTables& t) {
    int row = 0;
    int column = 0;
    if (!caseCell(s, t, row, column)) return;
    if (!std::isnan(s.percent[0])) t.rowValues[row] = s.percent[0];
    if (!std::isnan(s.percent[1])) t.columnValues[column] = s.percent[1];
}

// An ingredient row of the first case names the entry for the legend: the
// token cut to kNameChars characters, trailing blanks removed.
void storeName(const char* token, int entry, ReportTables& t) {
    char* name = t.ingredientNames[entry];
    std::strncpy(name, token, kNameChars);
    name[kNameChars] = '\0';
    size_t n = std::strlen(name);
    while (n > 1 && name[n - 1] == ' ') name[--n] = '\0';
}

}  // namespace

float tokenValue(const char* token) {
    return std::isdigit(static_cast<unsigned char>(token[0])) ? std::strtof(token, nullptr) : kNotANumber;
}

int splitLine(char* line, bool inTable, LineTokens& tokens) {
    tokens.count = 0;
    const int length = static_cast<int>(std::strlen(line));
    const int guardLast = length < kNameLast ? length : kNameLast;
    if (inTable) {
        for (int i = kNameFirst - 1; i < guardLast; ++i) {
            if (line[i] == ' ') line[i] = '_';
        }
    }
    bool afterBlank = true;  // the start of the line counts as after a blank
    for (int i = 0; i < length; ++i) {
        if (line[i] == ' ') {
            line[i] = '\0';
            afterBlank = true;
        } else if (afterBlank) {
            afterBlank = false;
            if (tokens.count < kMaxTokens) tokens.text[tokens.count++] = line + i;
        }
    }
    if (inTable) {
        for (int i = kNameFirst - 1; i < guardLast; ++i) {
            if (line[i] == '_') line[i] = ' ';
        }
    }
    return tokens.count;
}

// The values are taken after the underscores are blanks again; the result
// is the same, since neither character is a digit or part of a number.
int tokenizeLine(char* line, bool inTable, LineTokens& tokens) {
    splitLine(line, inTable, tokens);
    for (int k = 0; k < tokens.count; ++k) tokens.value[k] = tokenValue(tokens.text[k]);
    return tokens.count;
}

// Reads the report at `path` into `tables` for `plan`. Each case's values go
// to the cell of that case (counted by its "Case" heading), so a case that
// printed no performance block leaves its cell NaN and shifts no other.
// Every case must be one the plan asked for (its chamber pressure, its
// ingredient codes and the weights the plan sets), and the last case must
// end with both lines of its performance block. The calculator's own
// messages are repeated on standard error. Returns 1, 0 or kReportNotOpened
// as readReport does.
int16_t readReportFrom(const char* path, const SweepPlan& plan, ReportTables& tables) {
    std::printf("Parsing %s\n", path);
    if (!allocateTables(plan, tables)) {
        std::fprintf(stderr, "Not enough memory for the result tables.\n");
        return 0;
    }
    FILE* f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "open error %s\n", path);
        return kReportNotOpened;
    }
    const PlannedCases planned = plannedCases(plan);
    ParserState s;
    for (float& p : s.percent) p = kEmpty;
    char line[kMaxLine + 1];
    char original[kMaxLine + 1];  // the line before tokenizing cut it up
    LineTokens tok;
    while (readLine(f, line)) {
        size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
        if (n == 0) {
            if (s.inTable) storeSweptValues(s, tables);
            s.inTable = false;
            continue;
        }
        std::memcpy(original, line, n + 1);
        if (splitLine(line, s.inTable, tok) == 0) continue;
        const char* first = tok.text[0];
        if (s.inTable && s.tableRow < kMaxEntries) {
            const int entry = swapEntry(plan, s.tableRow);  // the rows follow the case file's order
            if (s.caseCounter == 1) storeName(first, entry, tables);
            float w = tok.count > 1 ? tokenValue(tok.text[1]) : kNotANumber;
            s.percent[entry] = (w == kNotANumber) ? kEmpty : w;
            // The row's code (a user-defined ingredient has none) and the
            // weight the plan gave it.
            char* end = nullptr;
            long code = std::strtol(first, &end, 10);
            if (end != first && entry < plan.ingredientCount && code != plan.codes[entry]) foreign(s);
            const int k = s.caseCounter - 1;
            if (k >= 0 && k < plan.caseCount && entry < plan.ingredientCount) {
                double want = plannedWeight(plan, planned, k, entry);
                if (!std::isnan(want) && !(std::fabs(double(w) - want) <= kWeightTolerance)) foreign(s);
            }
        }
        if (s.inTable) ++s.tableRow;
        echoCalculatorMessage(original, path, s);
        if (s.caseCounter > 0 && endsTheCase(original)) {
            s.caseComplete = true;
            s.impulseArmed = false;
            s.chamberArmed = false;
        }
        if (s.pressureArmed) {
            // The chamber state line, read by its columns.
            s.pressureArmed = false;
            const int k = s.caseCounter - 1;
            const double psi = chamberPsi(original);
            if (k >= 0 && k < plan.caseCount && !(std::fabs(psi - plannedPsi(plan, k)) <= kPressureTolerance))
                foreign(s);
            const float gas = fieldAt(original, kChamberGasFirst, kChamberGasWidth);
            s.chamberGasWeight = gas > 0.0f ? s.totalWeight / gas : kEmpty;
        }
        if (s.shiftingArmed) {
            s.shiftingArmed = false;
            if (tokenValue(first) > 0.0f) {
                s.caseComplete = true;
                int row = 0;
                int column = 0;
                if (caseCell(s, tables, row, column)) {
                    tables.shiftingIspTable[row][column] = tokenValue(first);
                    tables.shiftingCstarTable[row][column] = performanceToken(tok, kCstarToken);
                    tables.shiftingOptimumTable[row][column] = performanceToken(tok, kShiftingOptimumToken);
                    tables.shiftingExitTemperatureTable[row][column] =
                        performanceToken(tok, kShiftingExitTemperatureToken);
                }
            }
        }
        if (std::strncmp(first, "Case", 4) == 0) {
            // A new case: nothing armed by the previous one may carry over.
            ++s.caseCounter;
            s.impulseArmed = false;
            s.chamberArmed = false;
            s.shiftingArmed = false;
            s.pressureArmed = false;
            s.caseComplete = false;
            s.chamberTemperature = kEmpty;
            s.chamberGasWeight = kEmpty;
            s.totalWeight = kEmpty;
        }
        if (tok.count >= 6 && std::strcmp(first, "THE") == 0 && std::strcmp(tok.text[1], "TOTAL") == 0)
            s.totalWeight = tokenValue(tok.text[5]) == kNotANumber ? kEmpty : tokenValue(tok.text[5]);
        if (std::strcmp(first, "CODE") == 0) {
            s.inTable = true;
            s.tableRow = 0;
            for (float& p : s.percent) p = kEmpty;
            continue;
        }
        if (std::strcmp(first, "IMPULSE") == 0) {
            s.impulseArmed = true;
            continue;
        }
        if (std::strstr(first, "*CH")) {
            s.chamberArmed = true;
            continue;
        }
        if (s.chamberArmed && std::strcmp(first, "T(K)") == 0) s.pressureArmed = true;
        // Only an armed parser needs the first token's value.
        const float firstValue = (s.chamberArmed || s.impulseArmed) ? tokenValue(first) : kNotANumber;
        if (s.chamberArmed && firstValue > 0.0f) {
            s.chamberTemperature = firstValue;
            s.chamberArmed = false;
            continue;
        }
        if (s.impulseArmed && firstValue > 0.0f) {
            if (s.caseCounter > plan.caseCount) break;
            int row = 0;
            int column = 0;
            if (caseCell(s, tables, row, column)) {
                tables.ispTable[row][column] = firstValue;
                tables.temperatureTable[row][column] = s.chamberTemperature;
                tables.frozenCstarTable[row][column] = performanceToken(tok, kCstarToken);
                tables.frozenOptimumTable[row][column] = performanceToken(tok, kOptimumExpansionToken);
                tables.chamberGasWeightTable[row][column] = s.chamberGasWeight;
                if (tables.optimumExpansionTable) {
                    float v = tok.count >= kOptimumExpansionToken ? tokenValue(tok.text[kOptimumExpansionToken - 1])
                                                                  : kNotANumber;
                    tables.optimumExpansionTable[row][column] = (v == kNotANumber) ? kEmpty : v;
                }
                storeSweptValues(s, tables);
            }
            s.impulseArmed = false;
            s.shiftingArmed = true;
        }
    }
    std::fclose(f);
    if (s.foreignCase != 0) {
        std::fprintf(stderr, "Case %d in %s is not one of this sweep's cases.\n", s.foreignCase, path);
        return 0;
    }
    if (s.caseCounter != plan.caseCount) {
        std::fprintf(stderr, "Wrong number of cases in %s\n", path);
        return 0;
    }
    if (!s.caseComplete) {
        std::fprintf(stderr, "%s ends inside case %d.\n", path, s.caseCounter);
        return 0;
    }
    return 1;
}

int echoReportMessages(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    ParserState s;
    char line[kMaxMessageLine + 1];
    while (readLine(f, line)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        echoCalculatorMessage(line, path, s);
    }
    std::fclose(f);
    return s.echoed;
}

int16_t readReport(const SweepPlan& plan, ReportTables& tables) {
    return readReportFrom(kReportFileName, plan, tables);
}

void freeReportTables(ReportTables& t) {
    freeGrid(t.ispTable, t.rowCount);
    freeGrid(t.temperatureTable, t.rowCount);
    freeGrid(t.optimumExpansionTable, t.rowCount);
    freeGrid(t.shiftingIspTable, t.rowCount);
    freeGrid(t.frozenCstarTable, t.rowCount);
    freeGrid(t.shiftingCstarTable, t.rowCount);
    freeGrid(t.frozenOptimumTable, t.rowCount);
    freeGrid(t.shiftingOptimumTable, t.rowCount);
    freeGrid(t.shiftingExitTemperatureTable, t.rowCount);
    freeGrid(t.chamberGasWeightTable, t.rowCount);
    freeGrid(t.visitTable, t.rowCount);
    std::free(t.rowValues);
    t.rowValues = nullptr;
    std::free(t.columnValues);
    t.columnValues = nullptr;
}
