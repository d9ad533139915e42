// Format-list records: every text line the calculator reads or writes is
// described by a format list such as "(A30,6(I3,A2),F5.0,F6.0)".
//
// A FormatList is parsed once from its text and then reused; keep each one in
// a function-local `static const` beside the routine that writes it, so the
// report's format texts read exactly as they are printed.
//
// Items: 'text' (a doubled apostrophe stands for one), nHtext, nX, Iw, Fw.d,
// Ew.d, Gw.d, Aw, A, kP (scale factor for E and the exponent form of G, in
// force for the rest of the list), k(...) groups, kIw style repeat counts,
// "/" and commas.
//
// Writing: values are taken in order by the value items (I, F, E, G, A); text
// items are copied and nX gives n blanks (blanks that would end a record are
// not written, as with Fortran's position editing). Output stops at the first
// value item with no value left; the texts and slashes between the last used
// value item and that one are still written (so "...,F10.4,' GRAMS')" ends
// with its unit and a trailing "/" gives an empty record). When values remain
// after the last item the record ends and the list is reused from its last
// top-level group, or from its start. NaN or infinite values, and numbers too
// wide for their field, fill the field with asterisks. Numbers are the exact
// binary value rounded to the last digit shown, an exact tie to the even
// digit (as gfortran prints a REAL*4). G takes the fixed form for
// 0.1 <= |v| < 10^d after rounding to d digits, so zero takes the E form
// (Fortran 77's rule; later Fortran prints 0.000). A negative number
// that rounds to zero is written without its sign; the leading zero of a
// number below 1 is dropped only when the field has no room for it. An I
// value given to F, E or G is written as a real; other mismatches between an
// item and its value abort (a programming error).
//
// Reading: fields are taken from fixed columns; blanks are ignored, an
// all-blank field is 0, a number without a decimal point is scaled by
// 10^-d, short lines are padded with blanks, E and D exponents (and the
// letterless form 1.0+05) are accepted, and each READ starts on a new line.
// Aw into a shorter target keeps the rightmost characters, into a longer one
// pads with blanks (Fortran's rule). A field that holds no valid number is
// a run-time error naming the file, the line and the columns (as is a
// number too small for a real, which would read as 0).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "calculator/state/vec1.h"

struct CalcState;

// One value to write.
struct FmtValue {
    enum Kind : uint8_t { Int, Real, Chars };
    Kind kind;
    int32_t i;
    float r;
    const char* s;
    int32_t len;
    FmtValue(int32_t v) : kind(Int), i(v), r(0), s(nullptr), len(0) {}
    FmtValue(float v) : kind(Real), i(0), r(v), s(nullptr), len(0) {}
    FmtValue(const char* text, int32_t n) : kind(Chars), i(0), r(0), s(text), len(n) {}
    // A NUL-terminated text (a literal or a buffer), its length up to the NUL.
    // Pass a Text<N> itself, not its characters: those have no NUL.
    FmtValue(const char* text) : kind(Chars), i(0), r(0), s(text), len(text ? static_cast<int32_t>(std::strlen(text)) : 0) {}
    template <int N>
    FmtValue(const Text<N>& t) : kind(Chars), i(0), r(0), s(t.c), len(N) {}
};

// One target to read into.
struct FmtTarget {
    enum Kind : uint8_t { Int, Real, Chars };
    Kind kind;
    int32_t* i;
    float* r;
    char* s;
    int32_t len;
    FmtTarget(int32_t& v) : kind(Int), i(&v), r(nullptr), s(nullptr), len(0) {}
    FmtTarget(float& v) : kind(Real), i(nullptr), r(&v), s(nullptr), len(0) {}
    FmtTarget(char* text, int32_t n) : kind(Chars), i(nullptr), r(nullptr), s(text), len(n) {}
    template <int N>
    FmtTarget(Text<N>& t) : kind(Chars), i(nullptr), r(nullptr), s(t.c), len(N) {}
};

// Value and target lists of any length (array sections, species lists).
struct ValueList {
    std::vector<FmtValue> v;
    ValueList& add(const FmtValue& x) {
        v.push_back(x);
        return *this;
    }
    // count consecutive reals or integers from `first`, e.g. S.X.at1() + k - 1.
    ValueList& addSection(const float* first, int32_t count) {
        for (int32_t k = 0; k < count; ++k) v.push_back(FmtValue(first[k]));
        return *this;
    }
    ValueList& addSection(const int32_t* first, int32_t count) {
        for (int32_t k = 0; k < count; ++k) v.push_back(FmtValue(first[k]));
        return *this;
    }
};
struct TargetList {
    std::vector<FmtTarget> t;
    TargetList& add(const FmtTarget& x) {
        t.push_back(x);
        return *this;
    }
    TargetList& addSection(float* first, int32_t count) {
        for (int32_t k = 0; k < count; ++k) t.push_back(FmtTarget(first[k]));
        return *this;
    }
    TargetList& addSection(int32_t* first, int32_t count) {
        for (int32_t k = 0; k < count; ++k) t.push_back(FmtTarget(first[k]));
        return *this;
    }
};

// A parsed format list. Construction parses the text; a malformed text is a
// programming error and aborts with the text in the message.
class FormatList {
public:
    explicit FormatList(const char* text);
    ~FormatList();
    FormatList(const FormatList&) = delete;
    FormatList& operator=(const FormatList&) = delete;

    // Records produced for the values, each without line end or carriage
    // control handling (the first character is the carriage-control column).
    std::vector<std::string> format(const FmtValue* values, size_t count) const;
    // Fill the targets from the lines; `lines` supplies one line per record
    // the list asks for. Returns the number of lines consumed, -1 when the
    // lines ran out first, or -2 when a field holds no valid number.
    int read(const std::vector<std::string>& lines, FmtTarget* targets, size_t count) const;

    struct Impl;
    const Impl* impl() const { return impl_; }

private:
    Impl* impl_;
};

// Write the records for the values to stream `unit` (1 console, 6 report).
// Console records are written as their text and CR LF. Report records use
// their first character as carriage control, written before the text:
// blank (or any other character) CR LF, '0' CR LF CR LF, '1' FF CR, '+' CR;
// an empty record is CR LF. A stream with no file attached (a zero-filled
// state) takes the records and drops them.
void WRITE(CalcState& S, int32_t unit, const FormatList& f, std::initializer_list<FmtValue> values);
void WRITE(CalcState& S, int32_t unit, const FormatList& f, const ValueList& values);

// Read records for the targets from stream `unit` (5 case input, 10
// settings, 1 console). Lines end at LF, CR LF or a CR alone, a byte-order
// mark at the start of a file is dropped, and a line may be of any length
// up to 65536 characters. A stream that ends before the records do, or a
// field that holds no valid number, is a run-time error; on the console the
// end of input reads as an empty line, so an Enter wait never fails.
void READ(CalcState& S, int32_t unit, const FormatList& f, std::initializer_list<FmtTarget> targets);
void READ(CalcState& S, int32_t unit, const FormatList& f, const TargetList& targets);

// The first line of the case input past those read so far that holds more
// than blanks: its number, with its text in `text`; 0 when the input ends
// without one, or when it is not a file that can be read to its end without
// waiting (a pipe: its writer may never close it). Reads the rest of the
// input: for the end of a run only.
int32_t unreadCaseInputLine(CalcState& S, std::string& text);

// Read one record from text already in memory (a database record); a "/"
// in the list reads blank lines after it. Returns 0, or 1 when a field holds
// no valid number: then `why` (when given, of `whyLength` bytes) receives
// "bad number '...' in columns a-b" for the caller's run-time error.
int32_t READTEXT(const char* text, int32_t length, const FormatList& f, std::initializer_list<FmtTarget> targets,
                 char* why = nullptr, int32_t whyLength = 0);

// Convenience for texts built with a format (date and time texts, tests):
// the records joined with '\n'.
std::string formatToString(const FormatList& f, std::initializer_list<FmtValue> values);

// End the run with a run-time error: S.io.runErrorFirst is called when set,
// a report file being written is dropped (an earlier report stays as it
// was; the printer's is flushed), one line "tarvo: <file>: <what>" goes to standard error,
// then S.io.runErrorHook is called when set (it is not expected to return),
// and the process exits with status 2.
[[noreturn]] void RUNERR(CalcState& S, const char* file, const char* what);

// Finish the report at the end of a run or before it is re-attached: ends
// its last line with CR LF (when a record was written since), flushes it,
// and, when it is a file of its own (not the console and not the printer,
// whose command the driver ends), puts it in place of the earlier report
// and closes it, leaving S.io.report null. A report that could not be
// written or put in place is a run-time error.
void closeReport(CalcState& S);
