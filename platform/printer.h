// The printer: the system print command `lp`, started directly (no shell),
// reading the report on its standard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Start `lp` and return the stream that feeds it, with its process id in
// `pid`. On failure returns nullptr and stores the reason in `why` (size `n`).
// A broken pipe (the command ended early) then shows as a write error rather
// than ending the process.
FILE* startPrinter(int32_t& pid, char* why, size_t n);

// Wait for the print command started by startPrinter (its stream must have
// been closed). Returns true when it ended with status 0; otherwise false
// with the reason in `why` (size `n`).
bool waitPrinter(int32_t pid, char* why, size_t n);
