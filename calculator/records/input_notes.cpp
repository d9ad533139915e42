// Warnings and recorded input errors on standard error: see input_notes.h.
#include "calculator/records/input_notes.h"

#include <cstdio>
#include <set>

#include "calculator/state/calc_state.h"

namespace {

// The case loop reads the input in one thread; the expansions on other
// threads never read it nor give these messages.
struct Notes {
    std::set<std::string> given;  // every message given this run
    int32_t errors = 0;
    std::string lastLine;
};

Notes& notes() {
    static Notes n;
    return n;
}

// Outside text shown on a terminal: bytes that are not printable ASCII as '?'.
std::string shown(const char* s) {
    std::string out;
    for (; s && *s; ++s) {
        const unsigned char c = static_cast<unsigned char>(*s);
        out.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
    }
    return out;
}

// Gives the message once; false when it was given before.
bool give(CalcState& S, const char* kind, int32_t line, int32_t first, int32_t last, const char* what,
          const char* file) {
    const char* name = file ? file : (S.io.caseInputName[0] ? S.io.caseInputName : "case input");
    std::string text = std::string("tarvo: ") + kind + shown(name) + ": ";
    char where[64] = "";
    if (line > 0 && first > 0)
        std::snprintf(where, sizeof where, "line %d, columns %d-%d: ", int(line), int(first), int(last));
    else if (line > 0)
        std::snprintf(where, sizeof where, "line %d: ", int(line));
    text += where;
    text += shown(what);
    if (!notes().given.insert(text).second) return false;
    // The console's lines so far come first, as they were written before.
    if (S.io.console) std::fflush(S.io.console);
    std::fflush(stdout);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);  // one write: a line of its own
    std::fflush(stderr);
    return true;
}

}  // namespace

void resetInputNotes() {
    notes().given.clear();
    notes().errors = 0;
    notes().lastLine.clear();
}

void INWARN(CalcState& S, int32_t line, int32_t first, int32_t last, const char* what, const char* file) {
    give(S, "warning: ", line, first, last, what, file);
}

void INERR(CalcState& S, int32_t line, int32_t first, int32_t last, const char* what, const char* file) {
    give(S, "", line, first, last, what, file);
    ++notes().errors;
}

int32_t inputErrorCount() { return notes().errors; }

const std::string& lastCaseInputLine() { return notes().lastLine; }

void keepCaseInputLine(const std::string& line) { notes().lastLine = line; }
