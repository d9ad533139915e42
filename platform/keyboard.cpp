// Terminal key waits with termios.
#include "platform/keyboard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/output_files.h"

namespace {

// The modes for the signal handlers; set only during a wait. Signal
// handlers can reach nothing else, hence the file scope.
struct termios gSavedMode;
struct termios gRawMode;
volatile sig_atomic_t gRawActive = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEndingCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);
// The job-control signals: the terminal is the shell's while lupra is stopped.
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT};
constexpr int kJobCount = sizeof(kJobSignals) / sizeof(kJobSignals[0]);

// Sets a terminal mode also from a background process group: with SIGTTOU
// blocked the change is allowed instead of stopping the process.
void setMode(const struct termios& mode) {
    sigset_t ttou, previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Restore the terminal, remove the temporary files of unfinished output
// files and die of the signal as the default action would.
extern "C" void restoreAndRaise(int sig) {
    if (gRawActive) setMode(gSavedMode);
    removeTemporaryFiles();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns
}

// Ctrl-Z: give the terminal back in its own mode, then stop as the default
// action would (the shell then reports the job as stopped).
extern "C" void restoreAndStop(int) {
    const int savedErrno = errno;
    if (gRawActive) setMode(gSavedMode);
    struct sigaction own {};
    sigaction(SIGTSTP, nullptr, &own);
    signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT (an orphaned process group is not stopped)
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &own, nullptr);
    if (gRawActive && tcgetpgrp(STDIN_FILENO) == getpgrp()) setMode(gRawMode);
    errno = savedErrno;
}

// Continued: back to the key-wait mode, unless continued in the background
// (a read there stops the process until it is in the foreground again).
extern "C" void reenterKeyWait(int) {
    const int savedErrno = errno;
    if (gRawActive && tcgetpgrp(STDIN_FILENO) == getpgrp()) setMode(gRawMode);
    errno = savedErrno;
}

}  // namespace

bool keyboardIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void waitForKey() {
    if (!keyboardIsTerminal()) return;
    std::fflush(stdout);
    std::fflush(stderr);
    if (tcgetattr(STDIN_FILENO, &gSavedMode) != 0) return;
    gRawMode = gSavedMode;
    gRawMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    gRawMode.c_cc[VMIN] = 1;
    gRawMode.c_cc[VTIME] = 0;

    struct sigaction previousEnding[kEndingCount];
    struct sigaction previousJob[kJobCount];
    struct sigaction act {};
    sigemptyset(&act.sa_mask);
    act.sa_handler = restoreAndRaise;
    for (int i = 0; i < kEndingCount; ++i) {
        sigaction(kEndingSignals[i], nullptr, &previousEnding[i]);
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (previousEnding[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &act, nullptr);
    }
    act.sa_handler = restoreAndStop;
    sigaction(SIGTSTP, &act, &previousJob[0]);
    act.sa_handler = reenterKeyWait;
    sigaction(SIGCONT, &act, &previousJob[1]);

    gRawActive = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &gRawMode) == 0) {
        char c = 0;
        while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
        }
    }
    gRawActive = 0;
    setMode(gSavedMode);
    for (int i = 0; i < kEndingCount; ++i) sigaction(kEndingSignals[i], &previousEnding[i], nullptr);
    for (int i = 0; i < kJobCount; ++i) sigaction(kJobSignals[i], &previousJob[i], nullptr);
}

void discardTypedKeys() {
    if (keyboardIsTerminal()) tcflush(STDIN_FILENO, TCIFLUSH);
}
