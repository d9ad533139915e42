// Console output and line input on the standard streams.
#include "platform/console.h"

FILE* consoleOutput() { return stdout; }

bool consoleWaitForLine() {
    std::fflush(stdout);
    int c;
    while ((c = std::getchar()) != EOF)
        if (c == '\n') return true;
    return false;
}
