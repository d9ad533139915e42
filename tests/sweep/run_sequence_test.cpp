// lupra's command line, and its run sequence with a stand-in calculator.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sweep/driver/run_sequence.h"
#include "tests/sweep/sweep_test_support.h"

namespace fs = std::filesystem;

// Checks how lupra's arguments are parsed by calling the parser directly, then runs a real lupra
// binary in scratch directories with shell scripts in place of its calculator. A Sandbox lays out
// the directory; its lupra() starts the program through the shell and hands back exit status,
// standard output and standard error for exact comparison. The scripts are joined from
// kChecksInput, which has to come first to see untouched input, and writesReport(), which supplies
// a finished report. Tests that need another start path, a running process or special signal
// settings launch lupra themselves with std::system or fork.
TEST(CommandLine, ArgumentsInOrderLaterOnesOverride) {
    // The table keeps pointers into this string: the whole argument and, 5 characters on, past
    // "-par:", the expected path of 204 characters. It therefore has to outlive the loop.
    const std::string kLongPar = "-par:" + std::string(200, 'p') + ".par";  // no 63-character limit
    // The expected settings are those in force when parsing ended, also for Help and Unknown. In
    // "-noscr -bogus -h" the first argument has taken effect, the second ends the parse as
    // Unknown, and the help switch after it no longer counts.
    struct Case {
        std::vector<const char*> args;
        ArgumentAction action;
        const char* parameterPath;
        const char* chartPath;
        bool noScreen;
        const char* csvPath;
    } cases[] = {
        {{}, ArgumentAction::Run, "lupra.par", "lupra.gif", false, ""},
        {{"-f:run1", "-gif:out.gif"}, ArgumentAction::Run, "run1.par", "out.gif", false, ""},
        {{"-gif:out.gif", "-F:run1"}, ArgumentAction::Run, "run1.par", "run1.gif", false, ""},
        {{kLongPar.c_str()}, ArgumentAction::Run, kLongPar.c_str() + 5, "lupra.gif", false, ""},
        {{"-PAR:a/b.par", "-NOSCR", "-Csv:r.csv"}, ArgumentAction::Run, "a/b.par", "lupra.gif", true, "r.csv"},
        {{"-Help"}, ArgumentAction::Help, "lupra.par", "lupra.gif", false, ""},
        {{"/H", "-bogus"}, ArgumentAction::Help, "lupra.par", "lupra.gif", false, ""},
        {{"-?"}, ArgumentAction::Help, "lupra.par", "lupra.gif", false, ""},
        {{"/?"}, ArgumentAction::Help, "lupra.par", "lupra.gif", false, ""},
        {{"-?x"}, ArgumentAction::Unknown, "lupra.par", "lupra.gif", false, ""},
        {{"-noscr", "-bogus", "-h"}, ArgumentAction::Unknown, "lupra.par", "lupra.gif", true, ""},
        // -pe: needs a pressure the case lines can hold
        {{"-pe:"}, ArgumentAction::Unknown, "lupra.par", "lupra.gif", false, ""},
        {{"-pe:0.1x"}, ArgumentAction::Unknown, "lupra.par", "lupra.gif", false, ""},
        {{"-pe:0"}, ArgumentAction::Unknown, "lupra.par", "lupra.gif", false, ""},
        {{"-pe:100"}, ArgumentAction::Unknown, "lupra.par", "lupra.gif", false, ""},
    };
    for (const Case& c : cases) {
        // The argument count includes the program name in front. The vector has no closing null
        // pointer, so the parser must go by the count.
        std::vector<char*> argv{const_cast<char*>("lupra")};
        std::string trace;
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
            trace += std::string(a) + " ";
        }
        SCOPED_TRACE(trace);
        RunSettings s;
        const char* unknown = nullptr;
        EXPECT_EQ(parseArguments(static_cast<int>(argv.size()), argv.data(), s, unknown), c.action);
        EXPECT_EQ(s.parameterPath, c.parameterPath);
        EXPECT_EQ(s.chartPath, c.chartPath);
        EXPECT_EQ(s.noScreen, c.noScreen);
        EXPECT_EQ(s.csvPath, c.csvPath);
        // The pointer to the offending argument is checked for Unknown alone; the other actions
        // make no demand on it here.
        if (c.action == ArgumentAction::Unknown) {
            EXPECT_NE(unknown, nullptr);
        }
    }
    {
        // These two settings have no column in the table. Upper case shows that option names are
        // matched without regard to case, and 0.0007 must arrive in MPa unconverted.
        const char* argv[] = {"lupra", "-SHIFTING", "-PE:0.0007"};
        RunSettings s;
        const char* unknown = nullptr;
        EXPECT_EQ(parseArguments(3, const_cast<char**>(argv), s, unknown), ArgumentAction::Run);
        EXPECT_TRUE(s.shiftingChart);
        EXPECT_DOUBLE_EQ(s.exitMpa, 0.0007);
    }
    // Both kinds of path separator are cut at, whatever the platform; extension and letter case
    // stay, and a name without a separator comes back whole.
    EXPECT_EQ(programNameOf("C:\\TOOLS\\LUPRA.EXE"), "LUPRA.EXE");
    EXPECT_EQ(programNameOf("/usr/local/bin/lupra"), "lupra");
    EXPECT_EQ(programNameOf("lupra"), "lupra");
}

namespace {

// Both directories are macros set by the build. The scripts use the fixture path after lupra has
// been started in another directory, so it has to be absolute.
const std::string kRunDir = TARVO_RUN_DIR;
const std::string kFixtures = std::string(TARVO_FIXTURES) + "/sweep/";

// A three-case mode 1 sweep matching the report fixture report_mode1.txt.
const char kParameters[] = "1\n7.0\n160 10 20 5\n2\n1 84\n84 16\n";

// The usage text, naming the calculator at `calculator`.
std::string usage(const std::string& calculator) {
    // The tests compare this text as a whole, so a change to lupra's help needs the same change
    // here. The calculator's path is its one variable part.
    return "Usage: lupra [-par:paramfile] [-gif:giffile] [-f:name] [-csv:csvfile] [-noscr] [-precise]\n"
           "       [-shifting] [-pe:VALUE]\n\n"
           "Reads the sweep parameter file, writes the case input input.dat, runs the\n"
           "calculator " + calculator + " on it in the current directory,\n"
           "reads its report print.txt back and draws the chart.\n\n"
           "  -par:paramfile  parameter file (default lupra.par)\n"
           "  -gif:giffile    chart file, a 640 x 480 GIF (default lupra.gif)\n"
           "  -f:name         name.par and name.gif\n"
           "  -csv:csvfile    the results as a CSV file too, one row per case\n"
           "  -noscr          no window: the chart is drawn off-screen only\n"
           "  -precise        the calculator's precise expansion (option digit 9)\n"
           "  -shifting       chart the shifting-equilibrium impulse\n"
           "  -pe:VALUE       exit pressure of every case, MPa (default 14.70 psi)\n"
           "  -h, -help, /h, /help, -?, /?  this text\n\n"
           "Exit status: 0 after a complete run and after this text, 1 after any failure.\n";
}

// The status is the one the shell reports: lupra's own exit code, 124 if the time limit ran out,
// or -1 if the shell itself did not exit normally.
struct LupraRun {
    int status;
    std::string out;
    std::string err;
};

// A directory holding a copy of lupra, the parameter file and, unless
// `calculator` is empty, a stand-in calculator script named tarvo.
struct Sandbox {
    TempDir dir;
    explicit Sandbox(const std::string& calculator) {
        // lupra starts the calculator lying beside its own executable, so each sandbox needs its
        // own copy of lupra to pair it with its own script.
        fs::copy_file(kRunDir + "/lupra", dir.path / "lupra");
        writeFile(dir.file("lupra.par"), kParameters);
        if (!calculator.empty()) {
            writeFile(dir.file("tarvo"), "#!/bin/sh\n" + calculator);
            // Without the execute bit the calculator cannot be started, a failure that one test
            // brings about by taking the bit away again.
            chmod(dir.file("tarvo").c_str(), 0755);
        }
    }
    // The arguments go to the shell as they stand, so a test may use quotes and command
    // substitution in them. Standard input is /dev/null, which gives a wait for a key nothing to
    // wait on. Each call overwrites out.txt and err.txt in the sandbox.
    LupraRun lupra(const std::string& args) const {
        // A time limit, so that a lupra that waits where it must not fails the test instead of hanging it.
        std::string cmd = "cd '" + dir.path.string() + "' && /usr/bin/timeout 60 ./lupra " + args +
                          " </dev/null >out.txt 2>err.txt";
        int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(dir.file("out.txt")), readFile(dir.file("err.txt"))};
    }
};

// The stand-in checks what the real calculator relies on: no arguments
// besides its name, one line end on its standard input, then end of input
// (no terminal to wait on).
const std::string kChecksInput =
    "[ $# -eq 0 ] || exit 90\nIFS= read -r line || exit 91\nread -r more && exit 92\n";

// The report lands in the script's current directory, the one lupra was run in, even when the
// script lies elsewhere. As the last command of a script, cp also sets its exit status, 0 on
// success.
std::string writesReport() { return "cp '" + kFixtures + "report_mode1.txt' print.txt\n"; }

}  // namespace

TEST(RunSequence, CompleteRunWithStandInCalculator) {
    // If a check on the input fails, the exit code tells which: 90 for extra arguments, 91 for no
    // line, 92 for input after the line.
    Sandbox box(kChecksInput + writesReport() + "exit 0\n");
    LupraRun r = box.lupra("-noscr -csv:results.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Parsing lupra.par\nSpawning tarvo.exe\nParsing print.txt\nWriting lupra.gif\n");
    // The numbers 160, 1 and 84 from the parameter file must stand right-aligned in columns five
    // wide.
    EXPECT_NE(readFile(box.dir.file("input.dat")).find("  160    1   84\n"), std::string::npos);
    // The percentages follow the sweep line "160 10 20 5": from 10 to 20 in steps of 5 gives three
    // rows. The 7.0 MPa of the parameter file appears as 1015 psi as well.
    EXPECT_EQ(readFile(box.dir.file("results.csv")),
              "percent_160,chamber_pressure_MPa,chamber_pressure_psi,exit_pressure_psi,chamber_temperature_K,isp_frozen_s,isp_shifting_s,cstar_frozen_ft_s,cstar_shifting_ft_s,opt_ex_frozen,opt_ex_shifting,exit_temperature_shifting_K,chamber_gas_molecular_weight_g_mol\n"
              "10.000,7.0000,1015,14.70000,3012,245.3,253.3,5100.3,5150.3,9.87,10.37,1900,28.571\n"
              "15.000,7.0000,1015,14.70000,1,251.2,259.2,5100.3,5150.3,10.11,10.61,1900,28.935\n"
              "20.000,7.0000,1015,14.70000,3388,255.9,263.9,5100.3,5150.3,10.40,10.90,1900,28.571\n");
}

// Two of the scripts write a good report before they fail, so the missing "Parsing print.txt" line
// shows that lupra goes by the exit status and not by whether a report exists.
TEST(RunSequence, CalculatorFailureStopsBeforeTheReport) {
    struct Case {
        const char* what;
        std::string calculator;  // empty: no calculator at all
        // The number in lupra's message, not its own exit status, which is 1 in each row. It is
        // the calculator's code, -1 if it could not be started, or 128 plus the signal number,
        // here 137.
        int shownStatus;
        std::string reason;  // why it could not start, after its path
    } cases[] = {
        {"nonzero exit code", writesReport() + "exit 3\n", 3, ""},
        {"calculator missing", "", -1, ": No such file or directory\n"},
        {"calculator not executable", "exit 0\n", -1, ": Permission denied\n"},
        {"killed by a signal", writesReport() + "kill -9 $$\n", 128 + 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box(c.calculator);
        // The constructor has just made the script executable, so the bit is removed afterwards.
        // The row is recognised by its text, which must match the table.
        if (std::string(c.what) == "calculator not executable") chmod(box.dir.file("tarvo").c_str(), 0644);
        LupraRun r = box.lupra("-noscr");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Parsing lupra.par\nSpawning tarvo.exe\n");
        // The reason is a line of its own before the exit code, and is there only if the start
        // failed. After a calculator that ran and failed, the message begins directly with " -
        // exit code".
        const std::string why = c.reason.empty() ? "" : "cannot start " + box.dir.file("tarvo") + c.reason;
        EXPECT_EQ(r.err, why + " - exit code " + std::to_string(c.shownStatus) + ", stop.\nHit any key...\n\n");
    }
}

// The progress lines show how far each run came: a missing parameter file ends it before the
// calculator is started, and a CSV file that cannot be created ends it before the chart is
// announced.
TEST(RunSequence, FailuresOfTheOtherSteps) {
    struct Case {
        const char* what;
        std::string calculator;
        std::string args;
        std::string out;
        std::string err;
    } cases[] = {
        {"parameter file missing", "exit 0\n", "-par:none.par", "Parsing none.par\n",
         "open error none.par\nnone.par: No such file or directory\nHit any key...\n\n"},
        {"no report written", "exit 0\n", "-noscr", "Parsing lupra.par\nSpawning tarvo.exe\nParsing print.txt\n",
         "open error print.txt\n"},
        {"CSV file cannot be created", writesReport(), "-noscr -csv:no/such/dir.csv",
         "Parsing lupra.par\nSpawning tarvo.exe\nParsing print.txt\n",
         "open error no/such/dir.csv: No such file or directory\nHit any key...\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box(c.calculator);
        LupraRun r = box.lupra(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// A help switch prints the usage text on standard output and ends the run
// with 0; an unknown argument is a failure, said on standard error. Neither
// starts anything.
TEST(RunSequence, UsageText) {
    struct Case {
        // Shell text. In the last row printf turns \055 into "-", since a format beginning with a
        // plain "-" could be taken for an option, and \033 into the escape character, which lupra
        // must show as "?".
        std::string args;
        int status;
        bool onError;  // the text on standard error
        std::string before;
    } cases[] = {
        {"-h", 0, false, ""},
        {"-noscr /HELP", 0, false, ""},
        {"-?", 0, false, ""},
        {"-noscr -bogus", 1, true, "\nUnknown parameter -bogus\n\n"},
        {"-noscr -gif:", 1, true, "\nUnknown parameter -gif:\n\n"},
        {"-csv: -noscr", 1, true, "\nUnknown parameter -csv:\n\n"},
        // An escape sequence typed as an argument is shown, not obeyed.
        {"-noscr \"$(printf '\\055\\033[2J')\"", 1, true, "\nUnknown parameter -?[2J\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Were the calculator started, it would leave the file "started" behind. The check for
        // input.dat shows in addition that no case input was prepared.
        Sandbox box("touch started\n");
        LupraRun r = box.lupra(c.args);
        const std::string text = c.before + usage(box.dir.file("tarvo"));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.onError ? "" : text);
        EXPECT_EQ(r.err, c.onError ? text : "");
        EXPECT_FALSE(fs::exists(box.dir.path / "started"));
        EXPECT_FALSE(fs::exists(box.dir.path / "input.dat"));
    }
}

TEST(RunSequence, WrongNumberOfCasesStopsTheRun) {
    Sandbox box(writesReport());
    // Replaces the file the constructor wrote, so it has to come after it. From 10 to 25 in steps
    // of 5 makes 10, 15, 20 and 25, while the report still holds three cases.
    writeFile(box.dir.file("lupra.par"), "1\n7.0\n160 10 25 5\n2\n1 84\n84 16\n");  // four cases planned
    LupraRun r = box.lupra("-noscr");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Wrong number of cases in print.txt\nHit any key...\n\n");
}

// The calculator started is the one beside lupra's executable, not one in
// the current directory or on PATH.
TEST(RunSequence, CalculatorIsTheOneBesideLupra) {
    Sandbox box("echo 'decoy started' >&2\nexit 7\n");  // tarvo in the run directory
    const fs::path bin = box.dir.path / "bin";
    fs::create_directory(bin);
    // Moving lupra alone separates the executable's directory from the current one, which keeps
    // the decoy and lupra.par.
    fs::rename(box.dir.path / "lupra", bin / "lupra");
    writeFile((bin / "tarvo").string(), "#!/bin/sh\n" + kChecksInput + writesReport() + "exit 0\n");
    chmod((bin / "tarvo").c_str(), 0755);
    // The run directory is put first on PATH, so a search by name would find the decoy as well.
    // Sandbox::lupra() cannot be used, as it runs ./lupra.
    const std::string cmd = "cd '" + box.dir.path.string() + "' && PATH=\"$PWD:$PATH\" bin/lupra -noscr" +
                            " </dev/null >out.txt 2>err.txt";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0) << readFile(box.dir.file("err.txt"));
    EXPECT_EQ(readFile(box.dir.file("err.txt")), "");
}

// No path has a length limit: lupra (with its calculator) and every file it
// reads or writes lie in a directory whose path is over 300 characters long.
TEST(RunSequence, PathsOfAnyLength) {
    // No calculator at the top level: the one in the deep directory is the only one to be found.
    Sandbox box("");
    // Three parts of 100 characters and two slashes make 302, while each part stays below the
    // usual limit of 255 for a single file name.
    const std::string part(100, 'd');
    const std::string deep = part + "/" + part + "/" + part;
    const fs::path dir = box.dir.path / deep;
    fs::create_directories(dir);
    fs::rename(box.dir.path / "lupra", dir / "lupra");
    writeFile((dir / "tarvo").string(), "#!/bin/sh\n" + kChecksInput + writesReport() + "exit 0\n");
    chmod((dir / "tarvo").c_str(), 0755);
    writeFile((dir / "run.par").string(), kParameters);
    const std::string cmd = "cd '" + box.dir.path.string() + "' && " + deep + "/lupra -noscr -par:" + deep +
                            "/run.par -gif:" + deep + "/run.gif -csv:" + deep + "/run.csv </dev/null >out.txt 2>err.txt";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0) << readFile(box.dir.file("err.txt"));
    // The messages repeat the paths in full as they were given, so a shortened copy anywhere would
    // show up here.
    EXPECT_EQ(readFile(box.dir.file("out.txt")),
              "Parsing " + deep + "/run.par\nSpawning tarvo.exe\nParsing print.txt\nWriting " + deep + "/run.gif\n");
    EXPECT_TRUE(fs::exists(dir / "run.gif"));
    EXPECT_EQ(readFile((dir / "run.csv").string()).substr(0, 12), "percent_160,");
}

// Results of an earlier run are removed before the calculator starts: a
// calculator that writes nothing leaves nothing to chart.
TEST(RunSequence, EarlierResultsAreNeverTakenForThisRuns) {
    Sandbox box(kChecksInput + "exit 0\n");
    // A complete, valid report: if lupra read it, the run would succeed, because the calculator
    // itself exits with 0.
    writeFile(box.dir.file("print.txt"), readFile(kFixtures + "report_mode1.txt"));
    writeFile(box.dir.file("lupra.gif"), "an earlier chart");
    writeFile(box.dir.file("results.csv"), "earlier results");
    LupraRun r = box.lupra("-noscr -csv:results.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "open error print.txt\n");
    for (const char* f : {"print.txt", "lupra.gif", "results.csv"}) EXPECT_FALSE(fs::exists(box.dir.path / f)) << f;
}

TEST(RunSequence, ReportCutInsideTheLastCaseStopsTheRun) {
    const std::string report = readFile(kFixtures + "report_mode1.txt");
    TempDir cut;
    // Cuts just before the last "IMPULSE", so the first two cases stay whole and the third is
    // begun but not finished.
    writeFile(cut.file("cut.txt"), report.substr(0, report.rfind("IMPULSE")));
    Sandbox box(kChecksInput + "cp '" + cut.file("cut.txt") + "' print.txt\n");
    LupraRun r = box.lupra("-noscr -csv:results.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "print.txt ends inside case 3.\nHit any key...\n\n");
    // The two complete cases are not charted or saved either; a damaged report yields no results
    // at all.
    EXPECT_FALSE(fs::exists(box.dir.path / "lupra.gif"));
    EXPECT_FALSE(fs::exists(box.dir.path / "results.csv"));
}

// A chart that cannot be saved fails the run; "Writing" is said only of a
// chart that was written.
TEST(RunSequence, UnsavedChartFailsTheRun) {
    struct Case {
        std::string args;
        std::string err;
    } cases[] = {
        {"-noscr -gif:no/such/dir.gif", "open error no/such/dir.gif: No such file or directory\nHit any key...\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Sandbox box(kChecksInput + writesReport());
        LupraRun r = box.lupra(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Parsing lupra.par\nSpawning tarvo.exe\nParsing print.txt\n");
        EXPECT_EQ(r.err, c.err);
    }
}

// One sweep per directory: a second lupra there while the first one's
// calculator runs says so and which process holds the directory, exits 1
// and changes no file.
TEST(RunSequence, SecondRunInTheSameDirectoryIsRefused) {
    // The script notes its parent's process id, which is lupra's. Writing to another name and
    // renaming makes "started" appear with its content complete. The script then holds the first
    // run open until the file "go" exists.
    Sandbox box(kChecksInput + "echo $PPID >started.new && mv started.new started\n"
                "while [ ! -e go ]; do sleep 0.02; done\n" + writesReport());
    // The shell notes lupra's exit status in a file, because waitpid below reports on the shell
    // and not on lupra.
    const std::string first = "cd '" + box.dir.path.string() +
                              "' && ./lupra -noscr </dev/null >first.out 2>first.err; echo $? >first.status";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", first.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child at once, without running the test
        // program's own cleanup a second time.
        _exit(127);
    }
    // Waits up to 500 times 10 ms, about five seconds, for the calculator to be running; by then
    // the first lupra holds the directory.
    for (int i = 0; i < 500 && !fs::exists(box.dir.path / "started"); ++i) usleep(10000);
    ASSERT_TRUE(fs::exists(box.dir.path / "started"));
    const std::string caseFile = readFile(box.dir.file("INPUT.DAT")) + readFile(box.dir.file("input.dat"));
    // The first lupra has already read its parameters, so this changes nothing for it. A second
    // run that went ahead would write a case file for 3.0 in place of 7.0, and the comparison
    // below would notice.
    writeFile(box.dir.file("lupra.par"), "1\n3.0\n160 10 20 5\n2\n1 84\n84 16\n");  // another sweep
    LupraRun second = box.lupra("-noscr");
    EXPECT_EQ(second.status, 1);
    // Not even "Parsing lupra.par" is printed: the refusal comes before the first step.
    EXPECT_EQ(second.out, "");
    const std::string firstLupra = readFile(box.dir.file("started"));  // the calculator's parent, with a line end
    // The last character of the noted id is its line end, which the message does not have in that
    // place.
    EXPECT_EQ(second.err, "Another lupra run is using this directory.\n(held by process " +
                              firstLupra.substr(0, firstLupra.size() - 1) + ", lupra)\n");
    EXPECT_EQ(readFile(box.dir.file("INPUT.DAT")) + readFile(box.dir.file("input.dat")), caseFile);
    // Releases the first calculator, only now that the refusal and the unchanged case file have
    // been checked.
    writeFile(box.dir.file("go"), "");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(readFile(box.dir.file("first.status")), "0\n") << readFile(box.dir.file("first.err"));
    EXPECT_TRUE(fs::exists(box.dir.path / "lupra.gif"));
}

// A lupra killed outright leaves its calculator running, and holding the
// directory: the refusal names the calculator.
TEST(RunSequence, LockOfAKilledLupraIsNamedByItsCalculator) {
    // Here the script notes its own process id, since lupra, its parent, will be gone when the
    // refusal names the holder.
    Sandbox box(kChecksInput + "echo $$ >started.new && mv started.new started\n"
                "while [ ! -e go ]; do sleep 0.02; done\n");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The directory is changed first, so the relative output names and ./lupra below refer to
        // the sandbox. Exit code 120 stands for a failed setup, 121 for a failed execl.
        if (chdir(box.dir.path.c_str()) != 0 || !std::freopen("/dev/null", "r", stdin) ||
            !std::freopen("first.err", "w", stderr) || !std::freopen("first.out", "w", stdout))
            _exit(120);
        // Started without a shell between, so that pid is lupra itself and the kill below reaches
        // it.
        execl("./lupra", "lupra", "-noscr", static_cast<char*>(nullptr));
        _exit(121);
    }
    for (int i = 0; i < 500 && !fs::exists(box.dir.path / "started"); ++i) usleep(10000);
    ASSERT_TRUE(fs::exists(box.dir.path / "started"));
    // SIGKILL cannot be caught, so lupra has no chance to end its calculator or tidy up.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string calculator = readFile(box.dir.file("started"));
    // Has to run before "go" is written, while the orphaned calculator still holds the directory.
    LupraRun second = box.lupra("-noscr");
    // The orphaned calculator must end before its directory goes.
    writeFile(box.dir.file("go"), "");
    const pid_t orphan = std::atoi(calculator.c_str());
    // Signal 0 sends nothing and only tests whether the process exists. The test is not the
    // orphan's parent and cannot wait for it with waitpid, so it polls.
    for (int i = 0; i < 500 && kill(orphan, 0) == 0; ++i) usleep(10000);
    EXPECT_NE(kill(orphan, 0), 0);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "Another lupra run is using this directory.\n(held by process " +
                              calculator.substr(0, calculator.size() - 1) + ", tarvo)\n");
}

// Started with SIGCHLD ignored (as some shells and services leave it), lupra
// still gets the calculator's exit status.
TEST(RunSequence, CalculatorStatusSurvivesAnIgnoredSigchld) {
    Sandbox box(kChecksInput + writesReport() + "exit 0\n");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // An ignored signal stays ignored across execl. With SIGCHLD ignored, ended children are
        // discarded without leaving a status, so lupra has to undo this before it starts the
        // calculator. Set in the child alone, it leaves the test's own waitpid working.
        signal(SIGCHLD, SIG_IGN);
        if (chdir(box.dir.path.c_str()) != 0 || !std::freopen("/dev/null", "r", stdin) ||
            !std::freopen("err.txt", "w", stderr) || !std::freopen("out.txt", "w", stdout))
            _exit(120);
        execl("./lupra", "lupra", "-noscr", static_cast<char*>(nullptr));
        _exit(121);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The calculator exits with 0, so a lost status would show as a failed run here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(box.dir.file("err.txt"));
    EXPECT_TRUE(fs::exists(box.dir.path / "lupra.gif"));
}
