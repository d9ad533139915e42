// Console output on the standard output stream.
#include "platform/console.h"

FILE* consoleOutput() { return stdout; }

std::string printableText(const std::string& text) {
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return shown;
}
