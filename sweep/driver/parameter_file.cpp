// Reading and validating the sweep parameter file into the sweep plan.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sweep/driver/sweep_plan.h"

namespace {

constexpr int kPieceLength = 127;        // a parameter line is read in pieces of this many characters
constexpr int kMaxEntries = 10;          // the calculator takes at most ten ingredients
constexpr int kMode1MaxRows = 1000;      // values of the one swept range in mode 1
constexpr int kMode2MaxValues = 100;     // values of each swept range in mode 2
constexpr int kMaxCases = 32000;         // cases one run may hold
constexpr int kPressureSweepCases = 49;  // 0.4 to 10.0 MPa in steps of 0.2
constexpr double kPsiPerMpa = 145.0377;
constexpr double kSumLow = 99.99;        // percentages must add up to 100 within a hundredth
constexpr double kSumHigh = 100.01;
// A chamber pressure must lie above the fixed exit pressure of 14.7 psi (else
// the calculator computes no performance) and fit the plan's 16-bit field.
constexpr double kMinChamberPsi = 15.0;
constexpr double kMaxChamberPsi = 32768.0;  // exclusive
constexpr long kMaxCode = 32767;         // ingredient codes are 16-bit record numbers

// A scanf-like reader over one line: each conversion skips blanks first.
// Unlike sscanf it refuses integers outside their type and numbers that are
// not finite ("nan", "inf"), which would otherwise reach the case file as
// silently wrong values; such a field ends the conversions there.
struct LineScanner {
    const char* p;
    bool bad = false;  // a field held a number that cannot be used
    bool readInt(int& out) {
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(p, &end, 10);
        if (end == p) return false;
        if (errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) {
            bad = true;
            return false;
        }
        out = static_cast<int>(v);
        p = end;
        return true;
    }
    bool readReal(double& out) {
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p) return false;
        if (!std::isfinite(v)) {
            bad = true;
            return false;
        }
        out = v;
        p = end;
        return true;
    }
};

// Counts the values from, from+step, ... not above `to`, by the same
// repeated addition the case writer uses; stops once past `limit`, so a step
// of zero or less ends with limit + 1.
int countRangeValues(const SweepRange& r, int limit) {
    int n = 0;
    for (double v = r.from; v <= r.to; v += r.step) {
        if (++n > limit) break;
    }
    return n;
}

// Reads one piece of a line (at most kPieceLength characters) into `buf`;
// `endsLine` tells whether the line ends with it. A line of exactly
// kPieceLength characters is one line, not a full piece followed by an
// empty one.
bool readPiece(FILE* f, char (&buf)[kPieceLength + 1], bool& endsLine) {
    if (!std::fgets(buf, sizeof buf, f)) return false;
    size_t n = std::strlen(buf);
    endsLine = n == 0 || buf[n - 1] == '\n';
    if (!endsLine) {
        int c = std::fgetc(f);
        endsLine = c == '\n' || c == EOF;
        if (c != '\n' && c != EOF) std::ungetc(c, f);
    }
    return true;
}

// Drops the rest of a line whose first piece has been read.
void skipRestOfLine(FILE* f) {
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
    }
}

// Prepares a line: false for a comment or a line that is empty once its
// trailing carriage returns, line feeds and spaces are gone.
bool isDataLine(char* line) {
    if (line[0] == '#') return false;
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n' || line[n - 1] == ' ')) line[--n] = '\0';
    return n > 0;
}

int lineWrong(int lineNumber) {
    std::fprintf(stderr, "Data on line %d are wrong.\n", lineNumber);
    return 0;
}

// `limit`: the most values a range may have in the plan's mode.
void stepMessage(int ingredient, int limit) {
    std::fprintf(stderr, "Suspicious combination from-to-step of ingredient %d.\n", ingredient);
    std::fprintf(stderr, "Number of steps have to be in <2,%d>.\n", limit);
}

bool withinHundredth(double sum) { return sum >= kSumLow && sum <= kSumHigh; }

// Stores one ingredient entry (code and optional percentage); entries past
// the tenth are only counted, so the count check names how many the file
// holds.
bool readEntry(LineScanner& s, SweepPlan& plan, int& entries, bool withPercent, int required,
               SweepRange* range) {
    int code = 0;
    if (!s.readInt(code) || code < 1 || code > kMaxCode) return false;
    int converted = 1;
    double percent = 0.0;
    SweepRange r{0.0, 0.0, 0.0};
    if (range) {
        if (s.readReal(r.from)) ++converted;
        if (converted == 2 && s.readReal(r.to)) ++converted;
        if (converted == 3 && s.readReal(r.step)) ++converted;
    } else if (withPercent && s.readReal(percent)) {
        ++converted;
    }
    if (converted < required || s.bad) return false;
    // No percentage (of the propellant or of the remainder) and no step is
    // negative; the calculator would refuse the case lines they give.
    if (percent < 0.0 || r.from < 0.0 || r.to < 0.0 || r.step < 0.0) return false;
    if (entries < kMaxEntries) {
        plan.codes[entries] = static_cast<int16_t>(code);
        plan.percent[entries] = percent;
        if (range) *range = r;
    }
    if (entries < INT_MAX) ++entries;
    return true;
}

// Reads the data line with index `k` (1 = first after the mode line).
bool readDataLine(char* line, int k, SweepPlan& plan, int& entries, int& dependentCount) {
    LineScanner s{line};
    const int mode = plan.mode;
    const int rangeLines = mode == 2 ? 2 : (mode == 1 ? 1 : 0);
    if (mode == 3) return readEntry(s, plan, entries, true, 1, nullptr);
    // In modes 1 and 2 the first lines are the pressure, the swept ranges
    // and the dependent count; every later line is an ingredient.
    if (k == 1) {
        double mpa = 0.0;
        if (!s.readReal(mpa)) return false;
        double psi = mpa * kPsiPerMpa + 0.5;
        if (!(psi >= kMinChamberPsi && psi < kMaxChamberPsi)) return false;
        plan.chamberPsi = static_cast<int16_t>(psi);
        plan.chamberMpa = mpa;
        return true;
    }
    if (k <= 1 + rangeLines) {
        SweepRange* r = (k == 2) ? &plan.sweepA : &plan.sweepB;
        return readEntry(s, plan, entries, false, 4, r);
    }
    if (k == 2 + rangeLines) {
        int n = 0;
        if (!s.readInt(n)) return false;
        dependentCount = n;
        return true;
    }
    return readEntry(s, plan, entries, true, 1, nullptr);
}

// Checks the plan after the whole file has been read, in the order whose
// first failure decides the message; sets the counts and sums.
int16_t validatePlan(SweepPlan& plan, int entries, int dependentCount) {
    const int mode = plan.mode;
    if ((mode == 2 && entries < 3) || entries < 2 || entries > kMaxEntries) {
        std::fprintf(stderr, "Unusable number of ingredients : %d\n", entries);
        return 0;
    }
    plan.ingredientCount = static_cast<int16_t>(entries);
    if (mode == 3) {
        double sum = 0.0;
        for (int e = 0; e < entries; ++e) sum += plan.percent[e];
        if (!withinHundredth(sum)) {
            std::fprintf(stderr, "Sum of ingredients is not 100%c.\n", '%');
            return 0;
        }
        plan.rowCount = kPressureSweepCases;
        plan.caseCount = kPressureSweepCases;
        plan.columnCount = 1;
        return 3;
    }
    const int swept = mode;  // entries 1 (and 2) are the swept ingredients
    int rows = countRangeValues(plan.sweepA, mode == 1 ? kMode1MaxRows : kMode2MaxValues);
    plan.rowCount = static_cast<int16_t>(rows);
    if (dependentCount < 1 || dependentCount > entries - swept) {
        std::fprintf(stderr, "Sum of dependent ingredients is not 100%c.\n", '%');
        return 0;
    }
    plan.dependentCount = static_cast<int16_t>(dependentCount);
    plan.dependentSum = 0.0;
    plan.fixedSum = 0.0;
    for (int e = swept; e < swept + dependentCount; ++e) plan.dependentSum += plan.percent[e];
    for (int e = swept + dependentCount; e < entries; ++e) plan.fixedSum += plan.percent[e];
    if (!withinHundredth(plan.dependentSum)) {
        std::fprintf(stderr, "Sum of dependent ingredients is not 100%c.\n", '%');
        return 0;
    }
    if (mode == 1) {
        if (rows < 2 || rows > kMode1MaxRows) {
            stepMessage(1, kMode1MaxRows);
            return 0;
        }
        plan.caseCount = static_cast<int16_t>(rows);
        plan.columnCount = 1;
        plan.sweepB = SweepRange{0.0, 0.0, 1.0};
        return 1;
    }
    if (rows < 2 || rows > kMode2MaxValues) {
        stepMessage(1, kMode2MaxValues);
        return 0;
    }
    int columns = countRangeValues(plan.sweepB, kMode2MaxValues);
    plan.columnCount = static_cast<int16_t>(columns);
    if (columns < 2 || columns > kMode2MaxValues) {
        stepMessage(2, kMode2MaxValues);
        return 0;
    }
    int cases = rows * columns;
    if (cases > kMaxCases) {
        std::fprintf(stderr, "Number of runs exceed 32000.\n");
        return 0;
    }
    plan.caseCount = static_cast<int16_t>(cases);
    return 2;
}

}  // namespace

// Reads the parameter file at `parameterPath` into `plan` (zeroed first) and
// validates it. Prints "Parsing %s\n" on standard output and any failure on
// standard error. Returns the mode, or 0 on failure.
int16_t readParameters(const char* parameterPath, SweepPlan& plan) {
    plan = SweepPlan{};
    std::printf("Parsing %s\n", parameterPath);
    FILE* f = std::fopen(parameterPath, "r");
    if (!f) {
        std::fprintf(stderr, "open error %s\n", parameterPath);
        return 0;
    }
    char buf[kPieceLength + 1];
    int lineNumber = 0;
    int dataIndex = 0;  // data lines after the mode line, from 1
    int entries = 0;
    int dependentCount = 0;
    bool ok = true;
    bool atLineStart = true;  // the next piece begins a line
    bool endsLine = true;
    while (ok && readPiece(f, buf, endsLine)) {
        ++lineNumber;
        const bool lineStart = atLineStart;
        atLineStart = endsLine;
        // A comment is skipped whole, however long; a longer data line is
        // read in pieces, each counted as a line.
        if (lineStart && buf[0] == '#' && !endsLine) {
            skipRestOfLine(f);
            atLineStart = true;
            continue;
        }
        if (!isDataLine(buf)) continue;
        if (plan.mode == 0) {
            LineScanner s{buf};
            int mode = 0;
            if (!s.readInt(mode) || mode < 1 || mode > 3) {
                ok = lineWrong(lineNumber) != 0;
                break;
            }
            plan.mode = static_cast<int16_t>(mode);
            continue;
        }
        ++dataIndex;
        if (!readDataLine(buf, dataIndex, plan, entries, dependentCount)) ok = lineWrong(lineNumber) != 0;
    }
    // A read error (a directory, an I/O failure) is not the end of a valid file.
    const bool readFailed = ok && std::ferror(f);
    std::fclose(f);
    if (readFailed) {
        std::fprintf(stderr, "open error %s\n", parameterPath);
        return 0;
    }
    if (!ok) return 0;
    return validatePlan(plan, entries, dependentCount);
}

// Reads and validates the parameter file, then writes the case input file
// under caseFileName(). Returns the mode, or 0 after a printed failure.
int16_t readParametersAndWriteCases(const char* parameterPath, SweepPlan& plan, bool preciseExpansion,
                                    double exitMpa) {
    if (readParameters(parameterPath, plan) == 0) return 0;
    plan.preciseExpansion = preciseExpansion;
    plan.exitMpa = exitMpa;
    std::string name = caseFileName();
    return writeCaseFile(plan, name.c_str());
}
