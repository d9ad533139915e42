// Terminal key waits with termios.
#include "platform/keyboard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// The mode to restore from the signal handler; set only during a wait.
struct termios gSavedMode;
volatile sig_atomic_t gRawActive = 0;

constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof(kRestoreSignals) / sizeof(kRestoreSignals[0]);

// Restore the terminal and die of the signal as the default action would.
extern "C" void restoreAndRaise(int sig) {
    if (gRawActive) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedMode);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

bool keyboardIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void waitForKey() {
    if (!keyboardIsTerminal()) return;
    std::fflush(stdout);
    std::fflush(stderr);
    if (tcgetattr(STDIN_FILENO, &gSavedMode) != 0) return;
    struct sigaction previous[kSignalCount];
    struct sigaction act {};
    act.sa_handler = restoreAndRaise;
    sigemptyset(&act.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kRestoreSignals[i], &act, &previous[i]);
    struct termios raw = gSavedMode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    gRawActive = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        char c = 0;
        while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
        }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
    gRawActive = 0;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kRestoreSignals[i], &previous[i], nullptr);
}

void discardTypedKeys() {
    if (keyboardIsTerminal()) tcflush(STDIN_FILENO, TCIFLUSH);
}
