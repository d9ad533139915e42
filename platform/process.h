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
// cannot be started (startError then holds the system's error number, else
// 0), and 128 + the signal number when a signal ended it (a nonzero status,
// as a crash must stop the caller).
//
// The program does not outlive the caller: when SIGINT, SIGTERM, SIGHUP or
// SIGQUIT reaches the caller during the wait (unless the caller ignores that
// signal), the signal is passed on to the program, which gets
// kSignalGraceSeconds to end before it is killed; once it has ended, the
// caller ends by the same signal.
constexpr int kSignalGraceSeconds = 3;
int runProgramWithInput(const std::string& path, const char* argv0, const std::string& input, int& startError);
// The same for a caller that needs no reason.
int runProgramWithInput(const std::string& path, const char* argv0, const std::string& input);

// Processors this process may run on (at least 1).
int processorCount();
