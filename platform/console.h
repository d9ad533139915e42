// The console: text output is standard output (its line input, the Enter
// wait, is the calculator's stream 1 on standard input).
#pragma once

#include <cstdio>
#include <string>

// The console's output stream.
FILE* consoleOutput();

// `text` as a message may show it: each control byte (below 32, and 127)
// as '?', so that a name typed or found with an escape sequence in it is
// shown, not obeyed by the terminal.
std::string printableText(const std::string& text);
