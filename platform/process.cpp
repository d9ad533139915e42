// Program start with posix_spawn: no shell, so no quoting or PATH surprises.
#include "platform/process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/output_files.h"

extern char** environ;

namespace {

// Exit status reported for a child ended by a signal: the shell's convention.
constexpr int kSignalStatusBase = 128;
// How often the wait looks at the child when no signal wakes it.
constexpr long kPollNanoseconds = 100L * 1000L * 1000L;

// The signals that end the caller (and so the program it waits for).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool ignored(int sig) {
    struct sigaction now {};
    return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

double secondsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) * 1e-9;
}

// Waits for `pid` with the ending signals and SIGCHLD blocked, taking them
// with sigtimedwait so that none can slip in between a check and the wait.
// Returns false when the child's status is lost; `endingSignal` is the
// first ending signal that arrived (0 for none).
bool waitForChild(pid_t pid, const sigset_t& wake, int& status, int& endingSignal) {
    endingSignal = 0;
    bool killed = false;
    timespec since{};
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return false;
        timespec tick{0, kPollNanoseconds};
        int sig = sigtimedwait(&wake, nullptr, &tick);
        if (sig > 0 && sig != SIGCHLD && endingSignal == 0) {
            endingSignal = sig;
            kill(pid, sig);
            clock_gettime(CLOCK_MONOTONIC, &since);
        }
        // A program that does not end when asked is not waited for for ever.
        if (endingSignal != 0 && !killed && secondsSince(since) > kSignalGraceSeconds) {
            kill(pid, SIGKILL);
            killed = true;
        }
    }
}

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
    int startError = 0;
    return runProgramWithInput(path, argv0, input, startError);
}

int runProgramWithInput(const std::string& path, const char* argv0, const std::string& input, int& startError) {
    startError = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        startError = errno;
        return -1;
    }
    // The input goes into the pipe before the child exists: the pipe buffer
    // holds it, and no write can meet a reader that has already gone away.
    if (input.size() > 0) {
        ssize_t w = write(fds[1], input.data(), input.size());
        if (w != static_cast<ssize_t>(input.size())) {
            startError = w < 0 ? errno : EPIPE;
            close(fds[0]);
            close(fds[1]);
            return -1;
        }
    }
    // From here until the child has ended the ending signals are only
    // collected; the child starts with the caller's own mask.
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, SIGCHLD);
    for (int sig : kEndingSignals)
        if (!ignored(sig)) sigaddset(&wake, sig);
    sigset_t previousMask;
    sigprocmask(SIG_BLOCK, &wake, &previousMask);
    // An ignored SIGCHLD (inherited from whoever started us) would have the
    // kernel reap the child itself, and its exit status would be lost.
    struct sigaction childDefault {};
    struct sigaction previousChild {};
    childDefault.sa_handler = SIG_DFL;
    sigemptyset(&childDefault.sa_mask);
    sigaction(SIGCHLD, &childDefault, &previousChild);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &previousMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<char> arg0(argv0, argv0 + std::char_traits<char>::length(argv0) + 1);
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    close(fds[1]);
    if (rc != 0) {
        sigaction(SIGCHLD, &previousChild, nullptr);
        sigprocmask(SIG_SETMASK, &previousMask, nullptr);
        startError = rc;
        return -1;
    }
    int status = 0;
    int endingSignal = 0;
    const bool reaped = waitForChild(pid, wake, status, endingSignal);
    sigaction(SIGCHLD, &previousChild, nullptr);
    if (endingSignal != 0) {
        removeTemporaryFiles();
        signal(endingSignal, SIG_DFL);
        raise(endingSignal);  // pending while blocked; delivered by the mask's restoration
        sigprocmask(SIG_SETMASK, &previousMask, nullptr);
        _exit(kSignalStatusBase + endingSignal);  // only if the caller's own mask held it back
    }
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    if (!reaped) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return kSignalStatusBase + WTERMSIG(status);
    return -1;
}

int processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}
