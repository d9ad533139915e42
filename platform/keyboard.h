// One key press from the terminal, for the "Hit any key..." waits.
#pragma once

// True when standard input is a terminal (a person can press a key).
bool keyboardIsTerminal();

// Wait for one key press, read without echo in raw mode; the terminal's
// mode is restored afterwards, also when the read fails or SIGINT, SIGTERM,
// SIGHUP or SIGQUIT end the program during the wait. Ctrl-Z (SIGTSTP) gives
// the terminal back in its own mode before the program stops; SIGCONT in
// the foreground enters the key-wait mode again. Returns at once when
// standard input is not a terminal, so scripts and pipes never hang.
void waitForKey();

// Drop keys typed but not yet read (terminal only).
void discardTypedKeys();
