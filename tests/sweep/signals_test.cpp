// lupra on a terminal (a pseudo-terminal) when signals arrive: the
// calculator never outlives it, and the terminal is left in its own mode.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/output_files.h"
#include "tests/sweep/sweep_test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kRunDir = TARVO_RUN_DIR;

bool cooked(int master) {
    struct termios t;
    return tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
}

// Polls `done` for up to five seconds.
template <typename F>
bool eventually(F done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Reads what the terminal shows so far (the pty's buffer must not fill up).
std::string drain(int master) {
    std::string out;
    char buf[512];
    struct pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    return out;
}

bool alive(pid_t pid) { return kill(pid, 0) == 0; }

// A scratch directory with lupra, a parameter file and a stand-in
// calculator that notes its process id in calc.pid, then runs `body`.
struct Terminal {
    TempDir dir;
    int master = -1;
    pid_t pid = -1;  // lupra
    explicit Terminal(const std::string& parameters, const std::string& body = "") {
        fs::copy_file(kRunDir + "/lupra", dir.path / "lupra");
        writeFile(dir.file("lupra.par"), parameters);
        writeFile(dir.file("tarvo"), "#!/bin/sh\necho $$ >calc.pid.new && mv calc.pid.new calc.pid\n" + body);
        chmod(dir.file("tarvo").c_str(), 0755);
    }
    ~Terminal() {
        if (master >= 0) close(master);
    }
    // Starts lupra on the terminal; with `ownGroup` in a process group of
    // its own in the foreground (a shell's job, which job control may stop).
    void start(bool ownGroup = false) {
        int ids[2];
        ASSERT_EQ(pipe(ids), 0);
        pid_t session = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(session, 0);
        if (session == 0) {
            close(ids[0]);
            if (chdir(dir.path.c_str()) != 0) _exit(120);
            if (!ownGroup) {
                pid_t self = getpid();
                if (write(ids[1], &self, sizeof self) != sizeof self) _exit(121);
                execl("./lupra", "lupra", "-noscr", static_cast<char*>(nullptr));
                _exit(122);
            }
            pid_t job = fork();
            if (job == 0) {
                setpgid(0, 0);
                while (tcgetpgrp(STDIN_FILENO) != getpgrp()) usleep(1000);
                execl("./lupra", "lupra", "-noscr", static_cast<char*>(nullptr));
                _exit(122);
            }
            setpgid(job, job);
            tcsetpgrp(STDIN_FILENO, job);
            if (write(ids[1], &job, sizeof job) != sizeof job) _exit(121);
            int status = 0;
            waitpid(job, &status, 0);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
        }
        close(ids[1]);
        ASSERT_EQ(read(ids[0], &pid, sizeof pid), ssize_t(sizeof pid));
        close(ids[0]);
        sessionPid = session;
    }
    pid_t sessionPid = -1;
    pid_t calculator() const {
        std::string text = readFile(dir.file("calc.pid"));
        return text.empty() ? -1 : pid_t(std::atoi(text.c_str()));
    }
    // Waits for the session leader; returns its wait status.
    int finish() {
        int status = 0;
        EXPECT_EQ(waitpid(sessionPid, &status, 0), sessionPid);
        drain(master);
        return status;
    }
};

const char kSweep[] = "1\n7.0\n160 10 20 5\n2\n1 84\n84 16\n";

}  // namespace

// An ending signal during the calculator's run is passed on to it; lupra
// waits for it and then ends by the same signal. A calculator that does not
// end when asked is killed after the grace period.
TEST(Signals, CalculatorEndsWithLupra) {
    struct Case {
        const char* what;
        std::string body;
        int signal;
        bool toGroup;  // as the terminal sends Ctrl-C and Ctrl-\ to the whole job
    } cases[] = {
        {"SIGTERM to lupra alone", "exec sleep 60\n", SIGTERM, false},
        {"SIGHUP to lupra alone", "exec sleep 60\n", SIGHUP, false},
        {"Ctrl-C to the job", "exec sleep 60\n", SIGINT, true},
        {"Ctrl-\\ to the job", "exec sleep 60\n", SIGQUIT, true},
        {"calculator deaf to SIGTERM", "trap '' TERM\nexec sleep 60\n", SIGTERM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal t(kSweep, c.body);
        t.start();
        ASSERT_TRUE(eventually([&] { return t.calculator() > 0; }));
        const pid_t calculator = t.calculator();
        drain(t.master);
        kill(c.toGroup ? -t.pid : t.pid, c.signal);
        const int status = t.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_FALSE(alive(calculator));
        EXPECT_TRUE(cooked(t.master));
    }
}

// An ending signal during the "Hit any key..." wait restores the terminal.
TEST(Signals, KeyWaitEndedBySignalRestoresTheTerminal) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        Terminal t("1\n-7\n");  // a wrong line: lupra waits for a key
        t.start();
        ASSERT_TRUE(eventually([&] { return !cooked(t.master); }));
        drain(t.master);
        kill(t.pid, sig);
        const int status = t.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(cooked(t.master));
    }
}

// Ctrl-Z during the key wait gives the terminal back before lupra stops;
// continued, it waits for its key again in its own mode.
TEST(Signals, StoppedAndContinuedDuringTheKeyWait) {
    Terminal t("1\n-7\n");
    t.start(true);
    ASSERT_TRUE(eventually([&] { return !cooked(t.master); }));
    drain(t.master);
    kill(t.pid, SIGTSTP);
    auto stopped = [&] {
        std::string stat = readFile("/proc/" + std::to_string(t.pid) + "/stat");
        size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
    };
    ASSERT_TRUE(eventually(stopped));
    EXPECT_TRUE(cooked(t.master));
    kill(t.pid, SIGCONT);
    ASSERT_TRUE(eventually([&] { return !cooked(t.master); }));
    ASSERT_EQ(write(t.master, "x", 1), 1);
    const int status = t.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(cooked(t.master));
}

// An ending signal while an output file is being written removes its
// temporary file: nothing is left under either name, and the program still
// ends by the signal.
TEST(Signals, TemporaryFilesGoWithTheRun) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        const std::string chart = dir.file("chart.gif");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            removeTemporaryFilesOnSignals();
            OutputFile first, second;
            int error = 0;
            if (!openOutputFile(first, chart.c_str(), error) ||
                !openOutputFile(second, dir.file("input.dat").c_str(), error, true))
                _exit(120);
            std::fputs("part of a chart", first.stream);
            std::fflush(first.stream);
            raise(sig);
            _exit(121);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(fs::is_empty(dir.path));
    }
}

// lupra itself catches the ending signals for that (while it waits for its
// calculator, as at any other moment of its run).
TEST(Signals, LupraCatchesTheEndingSignals) {
    Terminal t(kSweep, "while [ ! -e go ]; do sleep 0.02; done\n");
    t.start();
    ASSERT_TRUE(eventually([&] { return t.calculator() > 0; }));
    const std::string status = readFile("/proc/" + std::to_string(t.pid) + "/status");
    const size_t at = status.find("SigCgt:");
    ASSERT_NE(at, std::string::npos);
    const unsigned long long caught = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    writeFile(t.dir.file("go"), "");
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) EXPECT_TRUE(caught & (1ULL << (sig - 1))) << sig;
    t.finish();
}
