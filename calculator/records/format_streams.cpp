// The calculator's text streams seen through format lists: writing records
// to the console and the report, reading lines of the case input, the
// settings and the console, and the run-time error that ends a run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calculator/state/calc_state.h"
#include "calculator/records/format_internal.h"
#include "calculator/records/input_notes.h"

namespace {

[[noreturn]] void streamFault(const char* what, int32_t unit) {
    std::fprintf(stderr, "tarvo: internal error: %s stream %d\n", what, unit);
    std::abort();
}

// Text from outside (file names, lines of the input files, database
// records) written to a terminal: a control byte there could move the
// cursor, retitle the window or worse, so every byte that is not printable
// ASCII is shown as '?', as the bad-number messages show their field.
void writeShown(FILE* fp, const char* s, size_t n) {
    char buf[256];
    while (n > 0) {
        const size_t k = n < sizeof buf ? n : sizeof buf;
        for (size_t i = 0; i < k; ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            buf[i] = (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
        }
        std::fwrite(buf, 1, k, fp);
        s += k;
        n -= k;
    }
}

// Console records: the text (the database echo holds outside text), then CR LF.
struct ConsoleSink : fmt_detail::RecordSink {
    FILE* fp;
    explicit ConsoleSink(FILE* f) : fp(f) {}
    void record(const char* s, size_t n) override {
        writeShown(fp, s, n);
        std::fwrite("\r\n", 1, 2, fp);
    }
};

// Report records: the first character is carriage control and selects what
// is written before the rest of the text; the line end comes with the next
// record, or from closeReport.
struct ReportSink : fmt_detail::RecordSink {
    FILE* fp;
    int32_t& lineOpen;
    ReportSink(FILE* f, int32_t& open) : fp(f), lineOpen(open) {}
    void record(const char* s, size_t n) override {
        lineOpen = 1;
        if (n == 0) {
            std::fwrite("\r\n", 1, 2, fp);
            return;
        }
        switch (s[0]) {
        case '0': std::fwrite("\r\n\r\n", 1, 4, fp); break;  // one empty line first
        case '1': std::fwrite("\f\r", 1, 2, fp); break;      // new page, text on its first line
        case '+': std::fwrite("\r", 1, 1, fp); break;        // overprint the current line
        default: std::fwrite("\r\n", 1, 2, fp); break;
        }
        std::fwrite(s + 1, 1, n - 1, fp);
    }
};

// Nothing attached (a zero-filled state, as the solver tests build one):
// the records are formed and dropped.
struct NoSink : fmt_detail::RecordSink {
    void record(const char*, size_t) override {}
};

void writeUnit(CalcState& S, int32_t unit, const FormatList& f, const FmtValue* values, size_t count) {
    if (unit == kReport && S.io.report) {
        ReportSink sink(S.io.report, S.io.reportLineOpen);
        fmt_detail::writeRecords(*f.impl(), values, count, sink);
    } else if (unit == kConsole && S.io.console) {
        ConsoleSink sink(S.io.console);
        fmt_detail::writeRecords(*f.impl(), values, count, sink);
    } else if (unit == kReport || unit == kConsole) {
        NoSink sink;
        fmt_detail::writeRecords(*f.impl(), values, count, sink);
    } else {
        streamFault("write to the read-only or unknown", unit);
    }
}

// Longest line the calculator reads: far beyond any record of its files
// (the longest, a case line, has 144 columns), short enough that a case
// input that never ends its line (a link to /dev/zero) stops at once.
constexpr size_t kMaxLineLength = 65536;

// Lines of a text file: LF, CR LF or a CR alone ends a line (files from
// every system read alike), a last line without its end counts, and a
// byte-order mark at the start of the file is not part of its first line;
// a line longer than kMaxLineLength ends the input with `tooLong` set.
struct FileLines : fmt_detail::LineSource {
    FILE* fp;
    int32_t* counter;      // lines read so far from this file, or null
    bool endIsEmptyLine;   // the console: end of input reads as Enter
    bool keep;             // the case input: its last line is kept for the warnings
    bool tooLong = false;  // the last line asked for was longer than allowed
    int32_t longLine = 0;  // its number
    FileLines(FILE* f, int32_t* c, bool console, bool keepLine)
        : fp(f), counter(c), endIsEmptyLine(console), keep(keepLine) {}
    bool next(std::string& line, int32_t& number) override {
        line.clear();
        const bool first = counter && *counter == 0;
        int c = std::getc(fp);
        if (c == EOF) {
            number = counter ? *counter : 0;
            if (!endIsEmptyLine) return false;
            return true;
        }
        while (c != EOF && c != '\n' && c != '\r') {
            if (line.size() >= kMaxLineLength) {
                tooLong = true;
                longLine = counter ? *counter + 1 : 0;
                return false;
            }
            line.push_back(static_cast<char>(c));
            c = std::getc(fp);
        }
        if (c == '\r') {
            const int after = std::getc(fp);
            if (after != '\n' && after != EOF) std::ungetc(after, fp);
        }
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (counter) number = ++*counter;
        else number = 0;
        if (keep) keepCaseInputLine(line);
        return true;
    }
};

// The file, its line counter and its name in messages for a readable unit.
struct ReadUnit {
    FILE* fp = nullptr;
    int32_t* counter = nullptr;
    const char* name = "";
    bool console = false;
};

ReadUnit readUnit(CalcState& S, int32_t unit) {
    ReadUnit u;
    Streams& io = S.io;
    if (unit == kCaseInput) {
        u.fp = io.caseInput;
        if (io.caseInputCounted != io.caseInput) {
            io.caseInputCounted = io.caseInput;
            io.caseInputLines = 0;
        }
        u.counter = &io.caseInputLines;
        u.name = io.caseInputName[0] ? io.caseInputName : "case input";
    } else if (unit == kSettings) {
        u.fp = io.settings;
        if (io.settingsCounted != io.settings) {
            io.settingsCounted = io.settings;
            io.settingsLines = 0;
        }
        u.counter = &io.settingsLines;
        u.name = "setup.rix";
    } else if (unit == kConsole) {
        u.fp = io.consoleInput ? io.consoleInput : stdin;
        u.counter = &io.consoleLines;
        u.name = "console";
        u.console = true;
    } else {
        streamFault("read from the write-only or unknown", unit);
    }
    return u;
}

void readUnitTargets(CalcState& S, int32_t unit, const FormatList& f, const FmtTarget* targets, size_t count) {
    const ReadUnit u = readUnit(S, unit);
    fmt_detail::ReadFailure fail;
    bool ok;
    bool tooLong = false;
    if (!u.fp) {
        std::snprintf(fail.why, sizeof fail.why, "%s", "no file is attached to read from");
        ok = false;
    } else {
        // The reader has released its line buffer when it returns: a run-time
        // error's hook may leave this frame without unwinding it.
        FileLines lines(u.fp, u.counter, u.console, unit == kCaseInput);
        ok = fmt_detail::readRecords(*f.impl(), targets, count, lines, fail);
        tooLong = lines.tooLong;
        if (!ok && lines.tooLong)
            std::snprintf(fail.why, sizeof fail.why, "line %d is longer than %zu characters", lines.longLine,
                          kMaxLineLength);
    }
    if (!ok && unit == kCaseInput && S.io.caseLineRole[0] && !tooLong) {
        // Which line was expected: a line too few shows as the next line
        // read in the place of the missing one.
        char why[sizeof fail.why + sizeof S.io.caseLineRole + 32];
        const int32_t line = *u.counter + (fail.kind == fmt_detail::ReadFailure::EndOfFile ? 1 : 0);
        std::snprintf(why, sizeof why, "%s%sline %d %s %s", fail.why,
                      fail.kind == fmt_detail::ReadFailure::EndOfFile ? ": " : "; ", int(line),
                      fail.kind == fmt_detail::ReadFailure::EndOfFile ? "should be" : "is read as", S.io.caseLineRole);
        RUNERR(S, u.name, why);
    }
    if (!ok) RUNERR(S, u.name, fail.why);
}

}  // namespace

int32_t unreadCaseInputLine(CalcState& S, std::string& text) {
    text.clear();
    FILE* fp = S.io.caseInput;
    if (!fp || S.io.caseInputCounted != fp || std::ftell(fp) < 0) return 0;
    int32_t counted = S.io.caseInputLines;
    FileLines lines(fp, &counted, false, false);
    std::string line;
    int32_t number = 0;
    while (lines.next(line, number)) {
        if (line.find_first_not_of(" \t") != std::string::npos) {
            text = line;
            return number;
        }
    }
    return 0;
}

void WRITE(CalcState& S, int32_t unit, const FormatList& f, std::initializer_list<FmtValue> values) {
    writeUnit(S, unit, f, values.begin(), values.size());
}

void WRITE(CalcState& S, int32_t unit, const FormatList& f, const ValueList& values) {
    writeUnit(S, unit, f, values.v.data(), values.v.size());
}

void READ(CalcState& S, int32_t unit, const FormatList& f, std::initializer_list<FmtTarget> targets) {
    readUnitTargets(S, unit, f, targets.begin(), targets.size());
}

void READ(CalcState& S, int32_t unit, const FormatList& f, const TargetList& targets) {
    readUnitTargets(S, unit, f, targets.t.data(), targets.t.size());
}

void RUNERR(CalcState& S, const char* file, const char* what) {
    if (S.io.runErrorFirst) S.io.runErrorFirst(S.io.runErrorFirstContext);
    // A report file being written is dropped: the earlier report, if any,
    // stays as it was. The printer keeps what it was given.
    discardReport(S.io.reportFile);
    if (S.io.report && !S.io.reportIsConsole && !S.io.reportToPrinter) {
        S.io.reportLineOpen = 0;
    } else if (S.io.report) {
        // The last record's line end comes with the next record: write it
        // here, so that the report ends with a complete last line.
        if (S.io.reportLineOpen) std::fwrite("\r\n", 1, 2, S.io.report);
        S.io.reportLineOpen = 0;
        std::fflush(S.io.report);
    }
    if (S.io.console) std::fflush(S.io.console);
    // One write for the whole line: runs that share an error stream never
    // mix their lines.
    std::string line = "tarvo: ";
    for (const char* part : {file, ": ", what, "\n"})
        for (const char* c = part; c && *c; ++c) {
            const unsigned char b = static_cast<unsigned char>(*c);
            line.push_back((b >= 32 && b < 127) || (part != file && part != what) ? *c : '?');
        }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    if (S.io.runErrorHook) S.io.runErrorHook(S.io.runErrorContext, file ? file : "", what ? what : "");
    std::exit(2);
}

void closeReport(CalcState& S) {
    FILE* fp = S.io.report;
    if (!fp) return;
    if (S.io.reportLineOpen) std::fwrite("\r\n", 1, 2, fp);
    S.io.reportLineOpen = 0;
    bool failed = std::fflush(fp) != 0 || std::ferror(fp);
    const bool ownFile = !S.io.reportIsConsole && !S.io.reportToPrinter && fp != stdout && fp != S.io.console;
    if (ownFile) {
        // Complete: put in place before the stream, which holds the lock, is closed.
        char why[160];
        if (failed) {
            discardReport(S.io.reportFile);
        } else if (!commitReport(S.io.reportFile, why, sizeof why)) {
            std::fclose(fp);
            S.io.report = nullptr;
            RUNERR(S, S.io.reportName[0] ? S.io.reportName : "report", why);
        }
        failed = std::fclose(fp) != 0 || failed;
        S.io.report = nullptr;
    }
    // Console lines are never checked (a closed terminal loses them); only a
    // report file or the print command can fail the run here.
    if (failed && !S.io.reportIsConsole)
        RUNERR(S, S.io.reportName[0] ? S.io.reportName : "report", "the report could not be written");
}
