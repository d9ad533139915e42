// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT),
// caught so that the calculator can end its report after a complete case.
#pragma once

// Catch the four signals (one the caller ignores, as under nohup, stays
// ignored). Until deferInterrupts is called, a caught signal ends the
// process at once by its default action, as if it were not caught.
void catchInterrupts();

// From now on a caught signal is only noted, for interruptSignal; system
// calls it interrupts are restarted.
void deferInterrupts();

// The signal noted since deferInterrupts (the last one), or 0.
int interruptSignal();

// End the process by `sig` with its default action (exit status as the
// signal gives it); returns only when the signal does not end a process.
void endBySignal(int sig);
