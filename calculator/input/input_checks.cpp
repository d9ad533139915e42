// Warnings about case input that reads, but most likely not as its writer
// meant: fixed columns forgive nothing, and a number in the wrong unit or
// the wrong columns gives a plausible figure, not an error. The report is
// the same with or without them; each is one line on standard error
// (input_notes.h) naming the line and the columns, what was read and what
// was probably meant.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calculator/input/input.h"
#include "calculator/records/format_records.h"
#include "calculator/records/input_notes.h"

namespace {

constexpr int32_t kCaseField = 12;       // columns of a case-line field
constexpr int32_t kCodeField = 5;        // columns of a database code
constexpr int32_t kUserLineEnd = 71;     // last column a user line is read to
// atm: below it a pressure was typed in MPa or bar; a chamber of one
// atmosphere written as 14.7 psi (0.99995 of this program's atmosphere) is
// no such slip, hence the margin.
constexpr float kLowestChamber = 0.999f;
constexpr float kHighestChamber = 100000.0f;  // psia
constexpr float kLowestFixedT = 300.0f;  // K, a fixed chamber temperature outside these
constexpr float kHighestFixedT = 6000.0f;  // is an option digit in the wrong column
constexpr float kLeastTotal = 0.001f;    // g: weights typed without decimal points
constexpr float kLowestHeat = -7000.0f;  // cal/g: below and above these the heat is in
constexpr float kHighestHeat = 4000.0f;  // kJ/mol or kJ/kg
constexpr float kLeastDensity = 0.002f;  // lb/in3 (0.055 g/cm3)
constexpr float kMostDensity = 0.8f;     // lb/in3 (22 g/cm3): a density in g/cm3 is 27.68 times this unit
constexpr float kGccPerLbCubicInch = 27.6799f;
constexpr float kHeatTolerance = 0.05f;  // a user heat this far from the database's for the formula
constexpr float kHeatSlack = 1.0f;       // cal/g, for a heat of formation near 0
constexpr float kStandardT = 298.0f;     // K, the state of the heats of formation
constexpr float kStandardT15 = 298.15f;
constexpr int32_t kRecordBytes = 81;

// Columns a..b (1-based) of a line, blank-padded.
std::string columns(const std::string& line, int32_t a, int32_t b) {
    std::string out;
    for (int32_t c = a; c <= b; ++c) out.push_back(size_t(c - 1) < line.size() ? line[size_t(c - 1)] : ' ');
    return out;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Non-blank text after column `last`, with its first column, or "".
std::string textPast(const std::string& line, int32_t last, int32_t& from) {
    for (size_t c = size_t(last); c < line.size(); ++c)
        if (line[c] != ' ') {
            from = int32_t(c) + 1;
            return trimmed(line.substr(c));
        }
    return std::string();
}

// True when the field's text holds a blank between two of its characters.
bool innerBlank(const std::string& field) {
    const std::string t = trimmed(field);
    return t.find(' ') != std::string::npos;
}

// Shortened for a message: outside text is shown in full up to 40 characters.
std::string quoted(const std::string& s) { return "'" + (s.size() > 40 ? s.substr(0, 40) + "..." : s) + "'"; }

// The database's records, read once per run: formula and heat of formation.
struct Record {
    int32_t code;
    std::vector<std::pair<std::string, int32_t>> formula;  // (symbol, count), sorted
    float heat;                                             // cal/g
};
struct Database {
    FileId file{0, 0, 0};  // the file it was read from
    long size = -1;
    std::vector<Record> records;
};

std::vector<std::pair<std::string, int32_t>> formulaOf(const CalcState& S, int32_t i) {
    std::vector<std::pair<std::string, int32_t>> f;
    for (int32_t m = 1; m <= kMaxSlots && S.ANUM(i, m) > 0.0f; ++m) {
        std::string sym(S.ES(i, m).c, 2);
        for (char& c : sym)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        f.emplace_back(sym, int32_t(S.ANUM(i, m)));
    }
    std::sort(f.begin(), f.end());
    return f;
}

const Database& database(CalcState& S) {
    static Database db;
    FILE* fp = S.io.database;
    if (!fp) return db;
    const FileId id = identityOf(fp);
    long size = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0) size = std::ftell(fp);
    if (id.known && db.file.known && id.device == db.file.device && id.inode == db.file.inode && size == db.size)
        return db;
    db.file = id;
    db.size = size;
    db.records.clear();
    static const FormatList FRECORD("(9X,A30,6(I3,A2),F5.0,F6.0)");
    char rec[kRecordBytes];
    std::fseek(fp, 0, SEEK_SET);
    for (int32_t code = 1; std::fread(rec, 1, kRecordBytes, fp) >= size_t(kRecordBytes - 1); ++code) {
        Text<30> name;
        int32_t n[kMaxSlots + 1] = {};
        Text<2> sym[kMaxSlots + 1];
        float heat = 0.0f, density = 0.0f;
        if (READTEXT(rec, kRecordBytes - 1, FRECORD,
                     {name, n[1], sym[1], n[2], sym[2], n[3], sym[3], n[4], sym[4], n[5], sym[5], n[6], sym[6], heat,
                      density}) != 0)
            continue;
        Record r{code, {}, heat};
        for (int32_t m = 1; m <= kMaxSlots && n[m] > 0; ++m) {
            std::string s(sym[m].c, 2);
            for (char& c : s)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            r.formula.emplace_back(s, n[m]);
        }
        if (r.formula.empty()) continue;
        std::sort(r.formula.begin(), r.formula.end());
        db.records.push_back(r);
    }
    return db;
}

void warn(CalcState& S, int32_t line, int32_t a, int32_t b, const std::string& what) {
    INWARN(S, line, a, b, what.c_str());
}

std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

}  // namespace

// CHECKOPTIONS: the option line (line `line`, text of the last line read)
// holds one digit per column in columns 1-11: text past them means that
// line is another one (the codes line, when the option line is missing),
// which is a run-time error naming the line expected.
void CHECKOPTIONS(CalcState& S, int32_t line, int32_t columnsRead) {
    int32_t from = 0;
    const std::string& text = lastCaseInputLine();
    const std::string past = textPast(text, columnsRead, from);
    if (past.empty()) return;
    char why[200];
    std::snprintf(why, sizeof why, "line %d should be the option line (a digit in each of columns 1-%d): %s is not one",
                  int(line), int(columnsRead), quoted(trimmed(text)).c_str());
    RUNERR(S, S.io.caseInputName, why);
}

// CHECKTEXTLINE: a text line of the header (the report name), line `line`,
// read from its first `columnsRead` columns: the text past them is not part
// of it, and a report name cut so names another file than the one meant.
// `meaning` says what the line's columns are and hold. (A title cut to its
// 17 columns shows so in every case heading.)
void CHECKTEXTLINE(CalcState& S, int32_t line, int32_t columnsRead, const char* meaning) {
    int32_t from = 0;
    const std::string& text = lastCaseInputLine();
    const std::string past = textPast(text, columnsRead, from);
    if (past.empty()) return;
    warn(S, line, from, int32_t(text.size()),
         quoted(past) + " is not read: " + meaning + " " + quoted(trimmed(text.substr(0, size_t(columnsRead)))));
}

// CHECKCOUNTS: the counts line (line 3): three 5-column fields, each
// right-aligned. A field with a blank inside ("3 0 1") reads as one number,
// which the counts' own checks would blame on its value: a run-time error
// about the layout instead.
void CHECKCOUNTS(CalcState& S, int32_t line) {
    const std::string text = lastCaseInputLine();
    for (int32_t k = 0; k < 3; ++k) {
        const std::string field = columns(text, kCodeField * k + 1, kCodeField * (k + 1));
        if (!innerBlank(field)) continue;
        std::string digits;
        for (char c : field)
            if (c != ' ') digits.push_back(c);
        const std::string what = "line " + std::to_string(line) +
                                 ": the counts are 5 columns each, right-aligned (columns 1-5, 6-10, 11-15): " +
                                 quoted(trimmed(field)) + " reads as " + digits;
        RUNERR(S, S.io.caseInputName, what.c_str());
    }
}

// CHECKTEMPERATURE: line 5, the ingredients' initial temperature: every
// ingredient is taken at it, so a value other than the reference state's
// is right only with heats of formation for that state.
void CHECKTEMPERATURE(CalcState& S, int32_t line, float TINGR) {
    if (TINGR == 0.0f || TINGR == kStandardT || TINGR == kStandardT15) return;
    warn(S, line, 1, 12,
         "every ingredient is taken at " + number(TINGR) +
             " K (blank, 0 or 298 is the reference state): the heats of formation must be for that state");
}

// CHECKCODES: the codes line: each code right-aligned in its 5 columns, no
// text past the codes the counts ask for. A code read from a field with a
// blank inside that names no record is a run-time error about the layout
// (the database is not at fault); one that names a record is a warning.
void CHECKCODES(CalcState& S, int32_t line, int32_t NDB) {
    const std::string text = lastCaseInputLine();
    // A decimal point where codes are read after an option line that reads
    // like codes: the option line is missing and this is the first case
    // line, whose blanks and digits would give codes that were never meant.
    if (S.reader.optionsLikeCodes && text.find('.') != std::string::npos) {
        const std::string what = "line " + std::to_string(line) + " should be the codes line (is the option line " +
                                 "missing? line " + std::to_string(line - 1) + " reads like codes): " +
                                 quoted(trimmed(text)) + " holds a decimal point";
        RUNERR(S, S.io.caseInputName, what.c_str());
    }
    long records = 0;
    if (S.io.database && std::fseek(S.io.database, 0, SEEK_END) == 0) records = std::ftell(S.io.database) / kRecordBytes;
    for (int32_t i = 1; i <= NDB; ++i) {
        const int32_t a = kCodeField * (i - 1) + 1;
        const std::string field = columns(text, a, a + kCodeField - 1);
        if (!innerBlank(field)) continue;
        const int32_t code = S.ICODE(i);
        std::string what = "codes are 5 columns each, right-aligned: " + quoted(trimmed(field)) + " reads as " +
                           std::to_string(code);
        if (code <= 0 || code > records) {
            what = "line " + std::to_string(line) + ": " + what + ", which is past the end of RIXCODED.DAF (" +
                   std::to_string(records) + " records)";
            RUNERR(S, S.io.caseInputName, what.c_str());
        }
        warn(S, line, a, a + kCodeField - 1, what);
    }
    int32_t from = 0;
    const std::string past = textPast(text, kCodeField * NDB, from);
    if (!past.empty())
        warn(S, line, from, int32_t(text.size()),
             quoted(past) + " is not read: line 3 asks for " + std::to_string(NDB) +
                 " codes (5 columns each, right-aligned, columns 1-" + std::to_string(kCodeField * NDB) + ")");
}

// CHECKUSER: user-defined ingredient i, read from line `line`: its heat of
// formation and density in their units, nothing past column 71, and its
// heat against a database record of the same formula.
void CHECKUSER(CalcState& S, int32_t i, int32_t line) {
    const std::string text = lastCaseInputLine();
    const float hf = S.HF(i);
    const float dens = S.DENS(i);
    if (!(hf >= kLowestHeat && hf <= kHighestHeat))
        warn(S, line, 61, 65,
             "the heat of formation " + number(hf) +
                 " cal/g is outside -7000 to +4000 cal/g: the field takes cal/g (1 kJ/kg is 0.239 cal/g)");
    if (!(dens >= kLeastDensity && dens <= kMostDensity)) {
        std::string what = "the density " + number(dens) + " lb/in3 is outside 0.002 to 0.8 lb/in3: the field takes lb/in3";
        if (dens > kMostDensity)
            what += " (" + number(dens) + " g/cm3 is " + number(dens / kGccPerLbCubicInch) + " lb/in3)";
        warn(S, line, 66, 71, what);
    }
    int32_t from = 0;
    const std::string past = textPast(text, kUserLineEnd, from);
    if (!past.empty())
        warn(S, line, from, int32_t(text.size()),
             quoted(past) + " is not read: a user line ends at column 71 (heat of formation 61-65, density 66-71)");

    const std::vector<std::pair<std::string, int32_t>> formula = formulaOf(S, i);
    if (formula.empty()) return;
    const Record* closest = nullptr;
    for (const Record& r : database(S).records) {
        if (r.formula != formula) continue;
        if (std::fabs(hf - r.heat) <= kHeatTolerance * std::fabs(r.heat) + kHeatSlack) return;
        if (!closest || std::fabs(hf - r.heat) < std::fabs(hf - closest->heat)) closest = &r;
    }
    if (closest)
        warn(S, line, 61, 65,
             "the heat of formation " + number(hf) + " cal/g differs by more than 5 % from that of code " +
                 std::to_string(closest->code) + " of RIXCODED.DAF, the same formula: " + number(closest->heat) +
                 " cal/g (a heat in kJ/mol or kJ/kg?)");
}

// CHECKCASE: case line `line` of a propellant of NING ingredients, its
// numbers as read (PCREAD, PEREAD before any unit conversion; IOPT as the
// options set them): decimal points, columns, and values that are most
// likely in another unit or in the wrong column.
void CHECKCASE(CalcState& S, int32_t line, float PCREAD, float PEREAD, bool givesWeights) {
    const std::string text = lastCaseInputLine();
    const int32_t fields = 2 + S.NING;
    for (int32_t k = 1; k <= fields; ++k) {
        const int32_t a = kCaseField * (k - 1) + 1;
        const std::string field = columns(text, a, a + kCaseField - 1);
        const std::string t = trimmed(field);
        if (t.empty()) continue;
        if (t.find('.') == std::string::npos) {
            float v = 0.0f;
            static const FormatList FFIELD("(E12.6)");
            READTEXT(field.c_str(), kCaseField, FFIELD, {v});
            if (v != 0.0f) {
                const bool plain = t.find_first_not_of("+-0123456789") == std::string::npos;
                warn(S, line, a, a + kCaseField - 1,
                     quoted(t) + " has no decimal point and reads as " + number(v) +
                         " (six implied decimals): write " + (plain ? t + "." : std::string("it with a point")));
            }
        }
        if (innerBlank(field))
            warn(S, line, a, a + kCaseField - 1,
                 quoted(t) + " holds a blank: its parts are read as one number (12 columns each)");
        if (k < fields && field.back() != ' ' && size_t(a + kCaseField - 1) < text.size() &&
            text[size_t(a + kCaseField - 1)] != ' ')
            warn(S, line, a, a + 2 * kCaseField - 1,
                 "the text of columns " + std::to_string(a) + "-" + std::to_string(a + kCaseField - 1) +
                     " runs into the next field: each number has 12 columns of its own");
    }
    int32_t from = 0;
    const std::string past = textPast(text, kCaseField * fields, from);
    if (!past.empty())
        warn(S, line, from, int32_t(text.size()),
             quoted(past) + " is not read: the propellant's " + std::to_string(S.NING) + " ingredients take columns 1-" +
                 std::to_string(kCaseField * fields) + " (two pressures and a weight each)");

    const bool psi = S.IOPT(kPsiPressures) == 1;
    const float pcAtm = psi ? PCREAD / kPsiPerAtm : PCREAD;
    const char* unit = psi ? " psia" : " atm";
    if (PCREAD > 0.0f && pcAtm < kLowestChamber)
        warn(S, line, 1, 12,
             "the chamber pressure " + number(PCREAD) + unit + " is below 1 atm: " +
                 (psi ? "the field takes psi (1 MPa is 145.04 psi; atm with option column 4)"
                      : "the field takes atm (option column 4 is 1)"));
    if (pcAtm * kPsiPerAtm > kHighestChamber)
        warn(S, line, 1, 12, "the chamber pressure " + number(PCREAD) + unit + " is above 100000 psia");
    if (S.IOPT(kFixedTemperature) != 0 && PEREAD > 0.0f && (PEREAD < kLowestFixedT || PEREAD > kHighestFixedT))
        warn(S, line, 13, 24,
             "the fixed chamber temperature " + number(PEREAD) +
                 " K is outside 300-6000 K (option column 8 asks for it: an option digit in the wrong column?)");
    // An expanded case whose exit pressure is above its chamber pressure has
    // nothing to expand to: the report says so and no more, which most
    // likely means the two fields were swapped (an exit equal to the
    // chamber's is a deliberate check of that message).
    const bool expanded = S.IOPT(kChamberOnly) != 1 && S.IOPT(kFixedTemperature) == 0 && S.IOPT(kAreaExitOption) != 1;
    if (expanded && PCREAD > 0.0f && PEREAD > PCREAD)
        warn(S, line, 1, 24,
             "the exit pressure " + number(PEREAD) + unit + " is above the chamber pressure " + number(PCREAD) + unit +
                 ": the case is not expanded (chamber pressure in columns 1-12, exit pressure in 13-24)");
    if (givesWeights && S.WGIVEN > 0.0f && S.WGIVEN < kLeastTotal)
        warn(S, line, 25, kCaseField * fields,
             "the weights total " + number(S.WGIVEN) + " g, below 0.001 g: weights need decimal points (70. is 70 g)");
}

// CHECKUNREAD: the run read as many case lines as line 3 counts and ends
// there; text after them is never computed, which the console says (a case
// line added without raising the count is the usual cause).
void CHECKUNREAD(CalcState& S) {
    std::string text;
    const int32_t line = unreadCaseInputLine(S, text);
    if (line == 0) return;
    const int32_t cases = S.reader.NCASEH;
    char what[200];
    std::snprintf(what, sizeof what,
                  "%s is not read: the counts of line 3 ask for %d case line%s (columns 11-15), and the run ends after "
                  "them",
                  quoted(trimmed(text)).c_str(), int(cases), cases == 1 ? "" : "s");
    warn(S, line, 0, 0, what);
}

