// Console output on the standard output stream.
#include "platform/console.h"

FILE* consoleOutput() { return stdout; }
