// Starting another program and waiting for it.
#pragma once

#include <string>

// Directory of the running executable, found from /proc/self/exe (so neither
// the current directory nor PATH decides which program is started), ending
// in '/'. Empty when the kernel does not tell.
std::string ownExecutableDirectory();

// Start the program at `path` directly (no shell) with the single argument
// `argv0`, in the current directory, and wait for it to end. Its standard
// input is a pipe that carries `input` and is then closed; its standard
// output and error are ours. Returns the program's exit code, -1 when it
// cannot be started, and 128 + the signal number when a signal ended it (a
// nonzero status, as a crash must stop the caller).
int runProgramWithInput(const std::string& path, const char* argv0, const std::string& input);
