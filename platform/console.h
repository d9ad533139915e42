// The console: text output is standard output (its line input, the Enter
// wait, is the calculator's stream 1 on standard input).
#pragma once

#include <cstdio>

// The console's output stream.
FILE* consoleOutput();
