// The key wait on a real terminal (a pseudo-terminal): raw mode during the
// wait, the previous mode afterwards, also when a signal ends the wait.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/keyboard.h"

namespace {

bool echoOn(int master) {
    struct termios t;
    return tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
}

// Polls until the child has switched the terminal to raw mode.
bool waitForRawMode(int master) {
    for (int i = 0; i < 500; ++i) {
        if (!echoOn(master)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(Keyboard, WaitUsesRawModeAndRestoresIt) {
    struct Case {
        const char* what;
        bool bySignal;
    } cases[] = {{"key pressed", false}, {"terminated during the wait", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int master = -1;
        // The child waits for the go on a pipe, so that the terminal's mode
        // before the wait is seen before the child can change it.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char b;
            close(go[1]);
            if (read(go[0], &b, 1) != 1) _exit(4);
            waitForKey();
            _exit(keyboardIsTerminal() ? 0 : 3);
        }
        close(go[0]);
        ASSERT_TRUE(echoOn(master));
        ASSERT_EQ(write(go[1], "g", 1), 1);
        close(go[1]);
        ASSERT_TRUE(waitForRawMode(master));
        if (c.bySignal) {
            kill(pid, SIGTERM);
        } else {
            ASSERT_EQ(write(master, "x", 1), 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (c.bySignal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_TRUE(echoOn(master));
        close(master);
    }
}
