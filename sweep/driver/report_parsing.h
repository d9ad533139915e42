// Reading the calculator's report: blank-separated tokens and marker words.
#pragma once

#include <cstdint>

#include "sweep/model/report_tables.h"

constexpr int kMaxTokens = 16;         // tokens used per line; further ones are ignored
constexpr float kNotANumber = -30000.0f;  // value of a token that does not start with a digit

struct LineTokens {
    int count;
    const char* text[kMaxTokens];  // into the tokenized line
    float value[kMaxTokens];       // the number read from the token, or kNotANumber
};

// Splits `line` (at most 127 characters, changed in place: blanks become
// terminators) into tokens. With `inTable` set, blanks in character
// positions 3 to 39 do not split, so the code and name of an ingredient row
// stay one token. Returns the token count.
int tokenizeLine(char* line, bool inTable, LineTokens& tokens);

// tokenizeLine without the values (tokens.value is left unset), for a reader
// that asks tokenValue only for the few tokens it uses.
int splitLine(char* line, bool inTable, LineTokens& tokens);
// The value of one token: the number it starts with when its first
// character is a decimal digit (as scanf "%f" reads it), else kNotANumber.
float tokenValue(const char* token);

// Repeats on standard error, as "<path>: <line>", the report lines of the
// calculator's own messages (at most ten), without reading any results.
// Returns how many were repeated (0 also when the report cannot be opened).
int echoReportMessages(const char* path);

// readReport on the report at `path` (readReport itself reads "print.txt").
int16_t readReportFrom(const char* path, const SweepPlan& plan, ReportTables& tables);
