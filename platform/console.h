// The console: text output is standard output; line input is standard input.
#pragma once

#include <cstdio>

// The console's output stream.
FILE* consoleOutput();

// Wait for one line from the console and ignore its content. Whatever has
// been written to the console is shown first. Returns false when the input
// has ended (piped or closed standard input): the wait then passes at once,
// so the calculator also runs unattended from scripts.
bool consoleWaitForLine();
