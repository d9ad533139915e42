// Reading and validating the sweep parameter file into the sweep plan.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "sweep/model/sweep_plan.h"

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
// The same limits in the unit of the file, rounded for the message.
constexpr double kMinChamberMpa = 0.1;
constexpr double kMaxChamberMpa = 225.9;
constexpr long kMaxCode = 32767;         // ingredient codes are 16-bit record numbers
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";  // UTF-8

// Printf into a std::string, for the second line of a message.
template <typename... A>
std::string format(const char* f, A... a) {
    char text[256];
    std::snprintf(text, sizeof text, f, a...);
    return text;
}

// The blank-separated field that starts at `p` (blanks skipped).
std::string fieldAt(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    size_t n = std::strcspn(p, " \t");
    return std::string(p, n);
}

// A scanf-like reader over one line: each conversion skips blanks first.
// Unlike sscanf it refuses integers outside their type, numbers that are
// not finite ("nan", "inf") and numbers with a decimal comma ("7,5" would
// be read as 7), which would otherwise reach the case file as silently
// wrong values; such a field ends the conversions there, with the reason
// in `why`.
struct LineScanner {
    explicit LineScanner(const char* line) : p(line) {}
    const char* p;
    bool bad = false;  // a field held a number that cannot be used
    std::string why;   // what was wrong with it
    bool readInt(int& out) {
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(p, &end, 10);
        if (end == p) return false;
        if (errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) {
            refuse(format("'%s' is too large a number", fieldAt(p).c_str()));
            return false;
        }
        if (hasDecimalComma(end)) return false;
        out = static_cast<int>(v);
        p = end;
        return true;
    }
    bool readReal(double& out) {
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p) return false;
        if (!std::isfinite(v)) {
            refuse(format("'%s' is not a finite number", fieldAt(p).c_str()));
            return false;
        }
        if (hasDecimalComma(end)) return false;
        out = v;
        p = end;
        return true;
    }
    void refuse(const std::string& reason) {
        bad = true;
        why = reason;
    }
    // A number followed by a comma and a digit: a decimal comma, or numbers
    // separated by commas. Neither has a reading that is probably right.
    bool hasDecimalComma(const char* end) {
        if (end[0] != ',' || !std::isdigit(static_cast<unsigned char>(end[1]))) return false;
        // The number as the reader took it, from its first character (the
        // blanks it skipped are any white space) to the next blank or
        // control byte after the comma: the comma is always in it.
        const char* from = p;
        while (std::isspace(static_cast<unsigned char>(*from))) ++from;
        const char* to = end;
        while (*to != '\0' && !std::isspace(static_cast<unsigned char>(*to)) &&
               !std::iscntrl(static_cast<unsigned char>(*to)))
            ++to;
        std::string text(from, to);
        if (text.find(',') == text.rfind(',')) {
            std::string point = text;
            point[point.find(',')] = '.';
            refuse(format("'%s' holds a decimal comma: write %s", text.c_str(), point.c_str()));
        } else {
            refuse(format("'%s' holds commas: numbers take a decimal point and blanks between them", text.c_str()));
        }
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

// Consumes the end of a line whose CR has been read: a LF right after it
// belongs to it (CR LF).
void finishCr(FILE* f) {
    int c = std::fgetc(f);
    if (c != '\n' && c != EOF) std::ungetc(c, f);
}

// Reads one piece of a line (at most kPieceLength characters, the line end
// not kept) into `buf`; `endsLine` tells whether the line ends with it.
// A line ends with CR, LF or CR LF, so a file from any system is read by its
// lines. A line of exactly kPieceLength characters is one line, not a full
// piece followed by an empty one. False at the end of the file.
bool readPiece(FILE* f, char (&buf)[kPieceLength + 1], bool& endsLine) {
    size_t n = 0;
    endsLine = true;
    for (;;) {
        int c = std::fgetc(f);
        if (c == EOF) {
            if (n == 0) return false;
            break;
        }
        if (c == '\n') break;
        if (c == '\r') {
            finishCr(f);
            break;
        }
        buf[n++] = static_cast<char>(c);
        if (n == static_cast<size_t>(kPieceLength)) {
            c = std::fgetc(f);
            if (c == '\r') finishCr(f);
            endsLine = c == '\n' || c == '\r' || c == EOF;
            if (!endsLine) std::ungetc(c, f);
            break;
        }
    }
    buf[n] = '\0';
    return true;
}

// Drops the rest of a line whose first piece has been read.
void skipRestOfLine(FILE* f) {
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
        if (c == '\r') {
            finishCr(f);
            return;
        }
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

// The message of a wrong line, with the reason on a second line.
int lineWrong(int lineNumber, const std::string& why) {
    std::fprintf(stderr, "Data on line %d are wrong.\n", lineNumber);
    if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    return 0;
}

// `limit`: the most values a range may have in the plan's mode; `values`
// the count of the range (limit + 1 for more than the limit).
void stepMessage(int ingredient, int limit, const SweepRange& r, int values) {
    std::fprintf(stderr, "Suspicious combination from-to-step of ingredient %d.\n", ingredient);
    std::fprintf(stderr, "Number of steps have to be in <2,%d>.\n", limit);
    if (values > limit) {
        std::fprintf(stderr, "from %.10g to %.10g step %.10g %% gives more than %d values\n", r.from, r.to, r.step, limit);
    } else {
        std::fprintf(stderr, "from %.10g to %.10g step %.10g %% gives %d value%s\n", r.from, r.to, r.step, values,
                     values == 1 ? "" : "s");
    }
}

// A negative value of a field that takes none.
bool negative(LineScanner& s, const char* what, double v) {
    if (!(v < 0.0)) return false;
    s.refuse(format("%s %.10g %% is negative: allowed 0 %% or more", what, v));
    return true;
}

bool withinHundredth(double sum) { return sum >= kSumLow && sum <= kSumHigh; }

// Stores one ingredient entry (code and optional percentage); entries past
// the tenth are only counted, so the count check names how many the file
// holds.
bool readEntry(LineScanner& s, SweepPlan& plan, int& entries, bool withPercent, int required,
               SweepRange* range) {
    int code = 0;
    if (!s.readInt(code)) return false;
    if (code < 1 || code > kMaxCode) {
        s.refuse(format("ingredient code %d is outside the allowed 1 to %ld", code, kMaxCode));
        return false;
    }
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
    if (negative(s, "percentage", percent) || negative(s, "from", r.from) || negative(s, "to", r.to) ||
        negative(s, "step", r.step))
        return false;
    if (entries < kMaxEntries) {
        plan.codes[entries] = static_cast<int16_t>(code);
        plan.percent[entries] = percent;
        if (range) *range = r;
    }
    if (entries < INT_MAX) ++entries;
    return true;
}

// What the data line with index `k` (1 = first after the mode line) of a
// plan in `mode` should hold, for the message of a line that does not.
std::string expectedLine(int mode, int k) {
    const int rangeLines = mode == kTwoIngredients ? 2 : (mode == kOneIngredient ? 1 : 0);
    if (mode == kModeUnread) return "the mode: 1, 2 or 3";
    if (mode == kChamberPressureSweep || k > 2 + rangeLines) return "an ingredient: its code and percentage";
    if (k == 1) return "the chamber pressure, MPa";
    if (k <= 1 + rangeLines)
        return format("the swept ingredient%s: its code, from, to and step (percent)", mode == kTwoIngredients ? (k == 2 ? " A" : " B") : "");
    return "the number of dependent ingredients";
}

// The text of a line past the numbers read from it, blanks trimmed.
std::string unreadText(const LineScanner& s) {
    const char* from = s.p;
    while (std::isspace(static_cast<unsigned char>(*from))) ++from;
    const char* to = from + std::strlen(from);
    while (to > from && std::isspace(static_cast<unsigned char>(to[-1]))) --to;
    return std::string(from, to);
}

// A line that holds more than its numbers: "7.0 8.0" is swept at 7 MPa,
// "1 84 5" takes 84 %. The run goes on as read; the warning says what was
// left out. A comment after the numbers ("2   # AP and HTPB") is meant so.
void warnUnread(const char* path, int lineNumber, const std::string& unread, const std::string& expected) {
    if (unread.empty() || unread[0] == '#') return;
    std::fprintf(stderr, "lupra: warning: %s: line %d: '%s' is not read: the line should be %s\n",
                 printableText(path).c_str(), lineNumber, printableText(unread).c_str(), expected.c_str());
}

// Reads the data line with index `k` (1 = first after the mode line); false
// with the reason in `why` when the line cannot be used, else the text past
// its numbers in `unread`.
bool readDataLine(char* line, int k, int lineNumber, SweepPlan& plan, int& entries, int& dependentCount,
                  std::string& why, std::string& unread) {
    LineScanner s{line};
    const int mode = plan.mode;
    const int rangeLines = mode == kTwoIngredients ? 2 : (mode == kOneIngredient ? 1 : 0);
    bool ok = false;
    if (mode == kChamberPressureSweep || k > 2 + rangeLines) {
        ok = readEntry(s, plan, entries, true, 1, nullptr);
    } else if (k == 1) {
        // In modes 1 and 2 the first lines are the pressure, the swept
        // ranges and the dependent count; every later line is an ingredient.
        double mpa = 0.0;
        if (s.readReal(mpa)) {
            double psi = mpa * kPsiPerMpa + 0.5;
            ok = psi >= kMinChamberPsi && psi < kMaxChamberPsi;
            if (ok) {
                plan.chamberPsi = static_cast<int16_t>(psi);
                plan.chamberMpa = mpa;
            }
            if (!ok)
                s.refuse(format("chamber pressure %.10g MPa is outside the allowed %g to %g MPa", mpa, kMinChamberMpa,
                                kMaxChamberMpa));
        }
    } else if (k <= 1 + rangeLines) {
        SweepRange* r = (k == 2) ? &plan.sweepA : &plan.sweepB;
        ok = readEntry(s, plan, entries, false, 4, r);
    } else {
        int n = 0;
        ok = s.readInt(n);
        if (ok) dependentCount = n;
        // A second number: the count line is missing and this is the
        // first ingredient line.
        double next = 0.0;
        if (ok && s.readReal(next)) {
            ok = false;
            s.refuse(format("line %d should be the number of dependent ingredients alone: '%s' reads as an "
                            "ingredient line (is the count line missing?)",
                            lineNumber, line));
        }
    }
    if (!ok) why = s.bad ? s.why : format("line %d should be %s", lineNumber, expectedLine(mode, k).c_str());
    if (ok) unread = unreadText(s);
    return ok;
}

// Checks the plan after the whole file has been read, in the order whose
// first failure decides the message; sets the counts and sums.
// `missing`: the line the file ended before, when it ended before the
// lines every plan of its mode has.
int16_t validatePlan(SweepPlan& plan, int entries, int dependentCount, const std::string& missing) {
    const int mode = plan.mode;
    if ((mode == kTwoIngredients && entries < 3) || entries < 2 || entries > kMaxEntries) {
        std::fprintf(stderr, "Unusable number of ingredients : %d\n", entries);
        if (!missing.empty()) {
            std::fprintf(stderr, "%s\n", missing.c_str());
        } else {
            std::fprintf(stderr, "allowed %d to %d ingredient lines, swept ones included\n", mode == kTwoIngredients ? 3 : 2,
                         kMaxEntries);
        }
        return 0;
    }
    plan.ingredientCount = static_cast<int16_t>(entries);
    if (mode == kChamberPressureSweep) {
        double sum = 0.0;
        for (int e = 0; e < entries; ++e) sum += plan.percent[e];
        if (!withinHundredth(sum)) {
            std::fprintf(stderr, "Sum of ingredients is not 100%c.\n", '%');
            std::fprintf(stderr, "the percentages add up to %.10g %%, allowed %g to %g %%\n", sum, kSumLow, kSumHigh);
            return 0;
        }
        plan.rowCount = kPressureSweepCases;
        plan.caseCount = kPressureSweepCases;
        plan.columnCount = 1;
        return 3;
    }
    const int swept = mode;  // entries 1 (and 2) are the swept ingredients
    int rows = countRangeValues(plan.sweepA, mode == kOneIngredient ? kMode1MaxRows : kMode2MaxValues);
    plan.rowCount = static_cast<int16_t>(rows);
    if (dependentCount < 1 || dependentCount > entries - swept) {
        std::fprintf(stderr, "Sum of dependent ingredients is not 100%c.\n", '%');
        std::fprintf(stderr, "the number of dependent ingredients %d is outside the allowed 1 to %d (the ingredient lines)\n",
                     dependentCount, entries - swept);
        return 0;
    }
    plan.dependentCount = static_cast<int16_t>(dependentCount);
    plan.dependentSum = 0.0;
    plan.fixedSum = 0.0;
    for (int e = swept; e < swept + dependentCount; ++e) plan.dependentSum += plan.percent[e];
    for (int e = swept + dependentCount; e < entries; ++e) plan.fixedSum += plan.percent[e];
    if (!withinHundredth(plan.dependentSum)) {
        std::fprintf(stderr, "Sum of dependent ingredients is not 100%c.\n", '%');
        std::fprintf(stderr, "the dependent shares add up to %.10g %%, allowed %g to %g %%\n", plan.dependentSum, kSumLow,
                     kSumHigh);
        return 0;
    }
    if (mode == kOneIngredient) {
        if (rows < 2 || rows > kMode1MaxRows) {
            stepMessage(1, kMode1MaxRows, plan.sweepA, rows);
            return 0;
        }
        plan.caseCount = static_cast<int16_t>(rows);
        plan.columnCount = 1;
        plan.sweepB = SweepRange{0.0, 0.0, 1.0};
        return 1;
    }
    if (rows < 2 || rows > kMode2MaxValues) {
        stepMessage(1, kMode2MaxValues, plan.sweepA, rows);
        return 0;
    }
    int columns = countRangeValues(plan.sweepB, kMode2MaxValues);
    plan.columnCount = static_cast<int16_t>(columns);
    if (columns < 2 || columns > kMode2MaxValues) {
        stepMessage(2, kMode2MaxValues, plan.sweepB, columns);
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
        const int error = errno;
        std::fprintf(stderr, "open error %s\n", printableText(parameterPath).c_str());
        std::fprintf(stderr, "%s: %s\n", printableText(parameterPath).c_str(), std::strerror(error));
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
        // A byte-order mark some editors put at the start of a text file is
        // no part of the first line.
        if (lineNumber == 1 && std::strncmp(buf, kByteOrderMark, 3) == 0) std::memmove(buf, buf + 3, std::strlen(buf) - 2);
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
        if (plan.mode == kModeUnread) {
            LineScanner s{buf};
            int mode = 0;
            const bool read = s.readInt(mode);
            if (!read || mode < 1 || mode > 3) {
                std::string why = s.bad ? s.why : format("line %d should be the mode: 1, 2 or 3", lineNumber);
                if (read) why = format("mode %d is none of 1, 2, 3", mode);
                ok = lineWrong(lineNumber, why) != 0;
                break;
            }
            plan.mode = static_cast<int16_t>(mode);
            warnUnread(parameterPath, lineNumber, unreadText(s), expectedLine(0, 0));
            continue;
        }
        ++dataIndex;
        std::string why;
        std::string unread;
        if (!readDataLine(buf, dataIndex, lineNumber, plan, entries, dependentCount, why, unread))
            ok = lineWrong(lineNumber, why) != 0;
        else
            warnUnread(parameterPath, lineNumber, unread, expectedLine(plan.mode, dataIndex));
    }
    // A read error (a directory, an I/O failure) is not the end of a valid file.
    const bool readFailed = ok && std::ferror(f);
    const int readError = errno;
    std::fclose(f);
    if (readFailed) {
        std::fprintf(stderr, "open error %s\n", printableText(parameterPath).c_str());
        std::fprintf(stderr, "%s: %s\n", printableText(parameterPath).c_str(),
                     readError == EISDIR ? "is a directory" : std::strerror(readError));
        return 0;
    }
    if (!ok) return 0;
    // A file that ends before the lines of its mode names the line it lacks.
    const int headerLines = plan.mode == kChamberPressureSweep ? 0 : 2 + plan.mode;  // pressure, ranges, dependent count
    std::string missing;
    if (plan.mode == kModeUnread || dataIndex < headerLines)
        missing = format("%s ends before line %d, which should be %s", parameterPath, lineNumber + 1,
                         expectedLine(plan.mode, dataIndex + 1).c_str());
    return validatePlan(plan, entries, dependentCount, missing);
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
