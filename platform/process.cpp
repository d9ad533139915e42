// Program start with posix_spawn: no shell, so no quoting or PATH surprises.
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

extern char** environ;

namespace {

// Exit status reported for a child ended by a signal: the shell's convention.
constexpr int kSignalStatusBase = 128;

}  // namespace

std::string ownExecutableDirectory() {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < buf.size()) {
            std::string path(buf.data(), static_cast<size_t>(n));
            size_t slash = path.rfind('/');
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }
        buf.resize(buf.size() * 2);  // the path may be truncated: try a larger buffer
    }
}

int runProgramWithInput(const std::string& path, const char* argv0, const std::string& input) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    // The input goes into the pipe before the child exists: the pipe buffer
    // holds it, and no write can meet a reader that has already gone away.
    if (input.size() > 0) {
        ssize_t w = write(fds[1], input.data(), input.size());
        if (w != static_cast<ssize_t>(input.size())) {
            close(fds[0]);
            close(fds[1]);
            return -1;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<char> arg0(argv0, argv0 + std::char_traits<char>::length(argv0) + 1);
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    close(fds[1]);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return kSignalStatusBase + WTERMSIG(status);
    return -1;
}
