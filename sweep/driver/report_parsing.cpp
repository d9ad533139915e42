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

#include "sweep/driver/report_parsing.h"

namespace {

constexpr int kMaxLine = 127;           // characters of a report line looked at
constexpr int kNameFirst = 3;           // ingredient rows: code and name in positions 3..39
constexpr int kNameLast = 39;
constexpr int kNameChars = 37;          // a legend name is at most this long
constexpr int kMaxEntries = 10;         // ingredient rows taken per case
constexpr int kOptimumExpansionToken = 6;  // OPT-EX on the frozen line (its ISP* column is blank)
constexpr char kReportName[] = "print.txt";

const float kEmpty = std::nanf("");

// Reads one line, keeping its first kMaxLine characters and dropping the
// rest of a longer one.
bool readLine(FILE* f, char (&buf)[kMaxLine + 1]) {
    if (!std::fgets(buf, sizeof buf, f)) return false;
    size_t n = std::strlen(buf);
    if (n == static_cast<size_t>(kMaxLine) && buf[n - 1] != '\n') {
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
    if (plan.mode == 3) t.optimumExpansionTable = allocateGrid(rows, columns);
    t.visitTable = static_cast<uint8_t**>(std::calloc(static_cast<size_t>(rows), sizeof(uint8_t*)));
    bool ok = t.ispTable && t.temperatureTable && (plan.mode != 3 || t.optimumExpansionTable) && t.visitTable;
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
    float percent[kMaxEntries];         // the current case's ingredient weights
};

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
// Returns 1, 0 or kReportNotOpened as readReport does.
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
    ParserState s;
    for (float& p : s.percent) p = kEmpty;
    char line[kMaxLine + 1];
    LineTokens tok;
    while (readLine(f, line)) {
        size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
        if (n == 0) {
            if (s.inTable) storeSweptValues(s, tables);
            s.inTable = false;
            continue;
        }
        if (splitLine(line, s.inTable, tok) == 0) continue;
        const char* first = tok.text[0];
        if (s.inTable && s.tableRow < kMaxEntries) {
            const int entry = swapEntry(plan, s.tableRow);  // the rows follow the case file's order
            if (s.caseCounter == 1) storeName(first, entry, tables);
            float w = tok.count > 1 ? tokenValue(tok.text[1]) : kNotANumber;
            s.percent[entry] = (w == kNotANumber) ? kEmpty : w;
        }
        if (s.inTable) ++s.tableRow;
        if (std::strncmp(first, "Case", 4) == 0) {
            // A new case: nothing armed by the previous one may carry over.
            ++s.caseCounter;
            s.impulseArmed = false;
            s.chamberArmed = false;
            s.chamberTemperature = kEmpty;
        }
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
                if (tables.optimumExpansionTable) {
                    float v = tok.count >= kOptimumExpansionToken ? tokenValue(tok.text[kOptimumExpansionToken - 1])
                                                                  : kNotANumber;
                    tables.optimumExpansionTable[row][column] = (v == kNotANumber) ? kEmpty : v;
                }
                storeSweptValues(s, tables);
            }
            s.impulseArmed = false;
        }
    }
    std::fclose(f);
    if (s.caseCounter == plan.caseCount) return 1;
    std::fprintf(stderr, "Wrong number of cases in %s\n", path);
    return 0;
}

int16_t readReport(const SweepPlan& plan, ReportTables& tables) {
    return readReportFrom(kReportName, plan, tables);
}

void freeReportTables(ReportTables& t) {
    freeGrid(t.ispTable, t.rowCount);
    freeGrid(t.temperatureTable, t.rowCount);
    freeGrid(t.optimumExpansionTable, t.rowCount);
    freeGrid(t.visitTable, t.rowCount);
    std::free(t.rowValues);
    t.rowValues = nullptr;
    std::free(t.columnValues);
    t.columnValues = nullptr;
}
