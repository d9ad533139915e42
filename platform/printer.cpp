// The print command as a child process fed through a pipe.
#include "platform/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

// Runs lp as a child that reads from a pipe and gives the caller the writing end as a stream. The
// caller writes the report, closes the stream so that lp sees the end of its input, and then
// passes the pid to waitPrinter, which collects the exit status.
extern char** environ;

FILE* startPrinter(int32_t& pid, char* why, size_t n) {
    pid = 0;
    int fds[2];
    if (pipe(fds) != 0) {
        std::snprintf(why, n, "cannot make a pipe: %s", std::strerror(errno));
        return nullptr;
    }
    // The parent's end must not leak into the child, or lp never sees the end of its input.
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char arg0[] = "lp";
    char* argv[] = {arg0, nullptr};
    pid_t child = 0;
    int rc = posix_spawnp(&child, "lp", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy left open the pipe would still have a reader after lp ended, and writes could
    // block instead of failing.
    close(fds[0]);
    // posix_spawnp returns the error number itself, so the message uses rc and not errno.
    if (rc != 0) {
        close(fds[1]);
        std::snprintf(why, n, "cannot start the print command lp: %s", std::strerror(rc));
        return nullptr;
    }
    // This holds for the whole process from here on. It comes after the spawn because a child
    // inherits ignored signals.
    std::signal(SIGPIPE, SIG_IGN);
    FILE* f = fdopen(fds[1], "wb");
    if (!f) {
        std::snprintf(why, n, "cannot write to the print command lp: %s", std::strerror(errno));
        // Closing the writing end first gives lp its end of input, so the wait below can finish.
        close(fds[1]);
        waitpid(child, nullptr, 0);
        return nullptr;
    }
    pid = static_cast<int32_t>(child);
    return f;
}

bool waitPrinter(int32_t pid, char* why, size_t n) {
    int status = 0;
    pid_t r;
    do {
        // A signal handler can interrupt the wait before lp has ended; the loop then waits again.
        r = waitpid(static_cast<pid_t>(pid), &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        std::snprintf(why, n, "lost the print command lp: %s", std::strerror(errno));
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (WIFEXITED(status))
        std::snprintf(why, n, "the print command lp failed with exit status %d", WEXITSTATUS(status));
    else
        std::snprintf(why, n, "the print command lp was ended by signal %d", WTERMSIG(status));
    return false;
}
