// Format-list records: every text line the calculator reads or writes is
// described by a format list such as "(A30,6(I3,A2),F5.0,F6.0)".
//
// A FormatList is parsed once from its text and then reused; keep each one in
// a function-local `static const` beside the routine that writes it, so the
// report's format texts read exactly as they are printed.
//
// Writing: values are taken in order by the value items (I, F, E, G, A); text
// items and nX are copied; output stops at the first value item with no value
// left; when values remain after the last item the record ends and the list is
// reused from its last top-level group. NaN or infinite values, and numbers
// too wide for their field, fill the field with asterisks.
//
// Reading: fields are taken from fixed columns; blanks are ignored, an
// all-blank field is 0, a number without a decimal point is scaled by
// 10^-d, short lines are padded with blanks, D and E exponents are accepted,
// and each READ starts on a new line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "calculator/run/vec1.h"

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
};
struct TargetList {
    std::vector<FmtTarget> t;
    TargetList& add(const FmtTarget& x) {
        t.push_back(x);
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
    // the list asks for. Returns the number of lines consumed, or -1 when
    // the lines ran out first.
    int read(const std::vector<std::string>& lines, FmtTarget* targets, size_t count) const;

    struct Impl;
    const Impl* impl() const { return impl_; }

private:
    Impl* impl_;
};

// Write the records for the values to stream `unit` (1 console, 6 report).
void WRITE(CalcState& S, int32_t unit, const FormatList& f, std::initializer_list<FmtValue> values);
void WRITE(CalcState& S, int32_t unit, const FormatList& f, const ValueList& values);

// Read records for the targets from stream `unit` (5 case input, 10
// settings). A stream that ends before the records do is a run-time error.
void READ(CalcState& S, int32_t unit, const FormatList& f, std::initializer_list<FmtTarget> targets);
void READ(CalcState& S, int32_t unit, const FormatList& f, const TargetList& targets);

// Read one record from text already in memory (a database record).
void READTEXT(const char* text, int32_t length, const FormatList& f, std::initializer_list<FmtTarget> targets);

// Convenience for texts built with a format (date and time texts, tests):
// the records joined with '\n'.
std::string formatToString(const FormatList& f, std::initializer_list<FmtValue> values);

// End the run with a run-time error: one line on standard error naming the
// file and what is wrong, the report flushed, exit status 2.
[[noreturn]] void RUNERR(CalcState& S, const char* file, const char* what);
