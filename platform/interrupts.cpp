// Caught ending signals: see interrupts.h.
#include "platform/interrupts.h"

#include <signal.h>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile sig_atomic_t deferred = 0;  // signals are noted, not acted on
volatile sig_atomic_t noted = 0;     // the signal noted

extern "C" void onEndingSignal(int sig) {
    if (!deferred) {
        // The signal is blocked while its own handler runs, so the raise stays pending and takes
        // effect on return; were this handler still installed, it would just be entered again.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    noted = sig;
}

}  // namespace

void catchInterrupts() {
    struct sigaction act {};
    act.sa_handler = onEndingSignal;
    act.sa_flags = SA_RESTART;
    sigemptyset(&act.sa_mask);
    for (int sig : kEndingSignals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler != SIG_IGN) sigaction(sig, &act, nullptr);
    }
}

void deferInterrupts() { deferred = 1; }

int interruptSignal() { return noted; }

void endBySignal(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    // If `sig` were blocked, the raise below would leave it pending and return with the process
    // still running.
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}
