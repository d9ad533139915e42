// What the calculator says on standard error about its case input besides
// run-time errors: warnings of likely misreadings (the run goes on, the
// report is the same) and the input errors that the report records (the
// run ends after the case and its exit status says so). Each message is
// given once per run, however often its line is read (the case loop reads
// a stretch of the input again after an expansion on another thread failed).
#pragma once

#include <cstdint>
#include <string>

struct CalcState;

// A new run: no message given yet, no input error counted.
void resetInputNotes();

// "tarvo: warning: FILE: line N, columns A-B: WHAT" on standard error.
// FILE is the case input (or `file` when given); a `first` column of 0
// leaves the columns out, a `line` of 0 the line.
void INWARN(CalcState& S, int32_t line, int32_t first, int32_t last, const char* what, const char* file = nullptr);

// "tarvo: FILE: line N, columns A-B: WHAT" on standard error, for an input
// error the report records; counted for the run's exit status.
void INERR(CalcState& S, int32_t line, int32_t first, int32_t last, const char* what, const char* file = nullptr);

// Input errors given since resetInputNotes.
int32_t inputErrorCount();

// The text of the last line read from the case input, as the fields were
// taken from it (line end, and the byte-order mark of a first line, removed).
const std::string& lastCaseInputLine();
void keepCaseInputLine(const std::string& line);
