// The tarvo program's start-up files, report destinations and run-time
// errors: each run in a scratch directory with the fixture files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <string>

#include "run_support.h"
#include "species_fixture.h"

namespace {

using runtest::readFile;
using runtest::TempDir;
using runtest::writeFile;

const char* kSetup = "HD\nsettings of the tests\n\nJANNAF.DAT\n\n";

// A chamber-only case of AP and aluminium, with the report destination given.
std::string caseInput(const std::string& report, const std::string& counts = "    2    0    1",
                      const std::string& codes = "    1    2", const std::string& lines = "") {
    return report + "\nFILES TEST\n" + counts + "\n1.\n298.\n.3\n1000000000\n" + codes + "\n" +
           (lines.empty() ? "1000.       14.7        80.         20.\n" : lines);
}

// The run directory: settings, database, species file and case input.
void prepare(const TempDir& d) {
    writeFile(d.file("setup.rix"), kSetup);
    runtest::copyFile(TARVO_FIXTURES "/RIXCODED.DAF", d.file("RIXCODED.DAF"));
    const std::string species = std::string(TARVO_RUN_DIR) + "/JANNAF.DAT";
    if (runtest::fileExists(species))
        runtest::copyFile(species, d.file("JANNAF.DAT"));
    else {  // until the bundled species file exists: one gas per element of the fixture ingredients
        FILE* f = writeSpeciesFile({gasRecord("H2", {{2, 1}}), gasRecord("N2", {{2, 7}}), gasRecord("O2", {{2, 8}}),
                                    gasRecord("AL", {{1, 13}}), gasRecord("CL2", {{2, 17}})});
        writeFile(d.file("JANNAF.DAT"), runtest::drain(f));
        std::fclose(f);
    }
    writeFile(d.file("INPUT.DAT"), caseInput("report.txt"));
    // A copy of the program of its own: the staged one would find the data
    // files beside itself, where these tests take them away.
    mkdir(d.file("prog").c_str(), 0755);
    runtest::copyFile(TARVO_RUN_DIR "/tarvo", d.file("prog/tarvo"));
    chmod(d.file("prog/tarvo").c_str(), 0755);
}

struct RunResult {
    int status;
    std::string out, err;
};

// Run tarvo in the directory with standard input closed to it (the banner
// wait passes at end of input) or taken from `input`; `path` replaces PATH
// when given.
RunResult runTarvo(const TempDir& d, const std::string& path = "", const char* umask = "022",
                   const char* input = "/dev/null") {
    const std::string env = path.empty() ? "" : "PATH='" + path + "' ";
    const std::string cmd = "cd '" + d.path() + "' && umask " + umask + " && " + env +
                            "/usr/bin/timeout 120 prog/tarvo <" + input + " >out.txt 2>err.txt";
    const int rc = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = readFile(d.file("out.txt"));
    r.err = readFile(d.file("err.txt"));
    return r;
}

struct FileError {
    const char* name;
    std::function<void(const TempDir&)> change;
    const char* message;  // expected in the one line on standard error
};

TEST(TarvoFiles, RunTimeErrorsNameTheFileAndExitWithStatus2) {
    const FileError table[] = {
        {"no settings", [](const TempDir& d) { std::remove(d.file("setup.rix").c_str()); },
         "tarvo: setup.rix: cannot open"},
        {"four settings lines", [](const TempDir& d) { writeFile(d.file("setup.rix"), "HD\na\nb\nJANNAF.DAT\n"); },
         "tarvo: setup.rix: "},
        {"no database", [](const TempDir& d) { std::remove(d.file("RIXCODED.DAF").c_str()); },
         "tarvo: RIXCODED.DAF: cannot open"},
        {"no species file", [](const TempDir& d) { std::remove(d.file("JANNAF.DAT").c_str()); },
         "tarvo: JANNAF.DAT: cannot open"},
        {"no case input", [](const TempDir& d) { std::remove(d.file("INPUT.DAT").c_str()); },
         "tarvo: INPUT.DAT: cannot open"},
        {"unknown drive code",
         [](const TempDir& d) { writeFile(d.file("setup.rix"), "CD\na\nb\nJANNAF.DAT\nc\n"); },
         "tarvo: setup.rix: line 1: drive code 'CD' is neither HD nor FD"},
        {"case input ends early",
         [](const TempDir& d) { writeFile(d.file("INPUT.DAT"), caseInput("report.txt", "    2    0    2")); },
         "tarvo: INPUT.DAT: "},
        {"header ends early", [](const TempDir& d) { writeFile(d.file("INPUT.DAT"), "report.txt\nTITLE\n"); },
         "tarvo: INPUT.DAT: "},
        {"code 0", [](const TempDir& d) { writeFile(d.file("INPUT.DAT"), caseInput("report.txt", "    2    0    1", "    1    0")); },
         "tarvo: RIXCODED.DAF: ingredient code 0 names no record"},
        {"code past the end",
         [](const TempDir& d) { writeFile(d.file("INPUT.DAT"), caseInput("report.txt", "    2    0    1", "    1   99")); },
         "tarvo: RIXCODED.DAF: ingredient code 99 is past the end of the file (10 records)"},
        {"eleven ingredients", [](const TempDir& d) { writeFile(d.file("INPUT.DAT"), caseInput("report.txt", "    8    3    1")); },
         "tarvo: INPUT.DAT: line 3: 8 database and 3 user ingredients"},
        {"negative count", [](const TempDir& d) { writeFile(d.file("INPUT.DAT"), caseInput("report.txt", "   -1    2    1")); },
         "tarvo: INPUT.DAT: line 3: -1 database and 2 user ingredients"},
        {"negative case count", [](const TempDir& d) { writeFile(d.file("INPUT.DAT"), caseInput("report.txt", "    2    0   -3")); },
         "tarvo: INPUT.DAT: line 3: the case count -3 is negative"},
        {"report cannot be created", [](const TempDir& d) { writeFile(d.file("INPUT.DAT"), caseInput("nodir/r.txt")); },
         "tarvo: nodir/r.txt: cannot create"},
    };
    for (const FileError& e : table) {
        TempDir d;
        prepare(d);
        e.change(d);
        RunResult r = runTarvo(d);
        EXPECT_EQ(r.status, 2) << e.name;
        EXPECT_EQ(r.err.find(e.message), 0u) << e.name << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << e.name << ": one line expected: " << r.err;
    }
}

// What line 1 may name: a new file, or a plain file no one runs that the
// run does not read. Anything else ends the run before the report exists,
// and leaves the named file as it was.
TEST(TarvoFiles, ReportNameThatCouldDoHarmIsRefused) {
    const struct {
        const char* report;                        // line 1 of the case input
        std::function<void(const TempDir&)> make;  // what the name is
        const char* file;                          // the file the name reaches, to check it is unchanged
        const char* refusal;                       // after "the report file NAME ", or null: accepted
    } table[] = {
        {"INPUT.DAT", nullptr, "INPUT.DAT", "is the case input, which it would overwrite"},
        {"./sub/../INPUT.DAT", [](const TempDir& d) { mkdir(d.file("sub").c_str(), 0755); }, "INPUT.DAT",
         "is the case input, which it would overwrite"},
        {"link.txt", [](const TempDir& d) { EXPECT_EQ(symlink("INPUT.DAT", d.file("link.txt").c_str()), 0); },
         "INPUT.DAT", "is the case input, which it would overwrite"},
        {"hard.txt", [](const TempDir& d) { EXPECT_EQ(link(d.file("INPUT.DAT").c_str(), d.file("hard.txt").c_str()), 0); },
         "INPUT.DAT", "is the case input, which it would overwrite"},
        {"setup.rix", nullptr, "setup.rix", "is the settings file, which it would overwrite"},
        {"b:RIXCODED.DAF", nullptr, "RIXCODED.DAF", "is the ingredient database, which it would overwrite"},
        {"JANNAF.DAT", nullptr, "JANNAF.DAT", "is the species data file, which it would overwrite"},
        {"lupra",
         [](const TempDir& d) {
             writeFile(d.file("lupra"), "#!/bin/sh\necho run\n");
             chmod(d.file("lupra").c_str(), 0755);
         },
         "lupra", "is an executable file, which it would overwrite"},
        {"prog/tarvo", nullptr, "prog/tarvo", "is an executable file, which it would overwrite"},
        {"sub", [](const TempDir& d) { mkdir(d.file("sub").c_str(), 0755); }, nullptr, "is a directory"},
        {"pipe", [](const TempDir& d) { EXPECT_EQ(mkfifo(d.file("pipe").c_str(), 0644), 0); }, nullptr,
         "is not a regular file"},
        {"dangling.txt", [](const TempDir& d) { EXPECT_EQ(symlink("gone.txt", d.file("dangling.txt").c_str()), 0); },
         "gone.txt", "is a link to no file"},
        {"new.txt", nullptr, nullptr, nullptr},
        {"old.txt", [](const TempDir& d) { writeFile(d.file("old.txt"), std::string(100000, 'x')); }, nullptr, nullptr},
        {"reports/r.txt", [](const TempDir& d) { mkdir(d.file("reports").c_str(), 0755); }, nullptr, nullptr},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.report);
        TempDir d;
        prepare(d);
        if (c.make) c.make(d);
        writeFile(d.file("INPUT.DAT"), caseInput(c.report));
        const std::string before = c.file ? readFile(d.file(c.file)) : "";
        RunResult r = runTarvo(d);
        if (c.refusal) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, std::string("tarvo: INPUT.DAT: line 1: the report file ") + c.report + " " + c.refusal + "\n");
            if (c.file) {
                EXPECT_EQ(readFile(d.file(c.file)), before);
                EXPECT_EQ(runtest::fileExists(d.file(c.file)), !before.empty());
            }
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string path = d.file(std::string(c.report).substr(std::string(c.report).find(':') + 1));
        EXPECT_NE(readFile(path).find("FILES TEST"), std::string::npos);
        EXPECT_EQ(readFile(path).find('x'), std::string::npos) << "the old contents are gone";
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        if (std::string(c.report) != "old.txt") {
            EXPECT_EQ(st.st_mode & 0777, 0644u) << "0644 less the umask 022";
        }
    }
    // With no umask at all a new report is still 0644: nobody's to run, nor to change.
    TempDir d;
    prepare(d);
    EXPECT_EQ(runTarvo(d, "", "000").status, 0);
    struct stat st {};
    ASSERT_EQ(stat(d.file("report.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Outside text in a message (a file name, a setting) shows its control bytes
// as '?', so that no input can send escape sequences to the terminal; the
// database echo on the console likewise.
TEST(TarvoFiles, ControlBytesOfOutsideTextReachNoTerminal) {
    TempDir d;
    prepare(d);
    writeFile(d.file("INPUT.DAT"), caseInput("no\x1b]0;owned\x07/\x1b[31mr.txt"));
    RunResult name = runTarvo(d);
    EXPECT_EQ(name.status, 2);
    EXPECT_EQ(name.err, "tarvo: INPUT.DAT: line 1: the report file no?]0;owned?/?[31mr.txt holds control characters\n");

    prepare(d);
    writeFile(d.file("setup.rix"), "HD\n\n\nJAN\x1b[2JNAF.DAT\n\n");
    RunResult species = runTarvo(d);
    EXPECT_EQ(species.status, 2);
    EXPECT_EQ(species.err.find("tarvo: JAN?[2JNAF.DAT: cannot open"), 0u) << species.err;

    prepare(d);
    std::string db = readFile(d.file("RIXCODED.DAF"));
    db.replace(12, 4, "\x1b[5m");  // inside the name of record 1
    writeFile(d.file("RIXCODED.DAF"), db);
    RunResult echo = runTarvo(d);
    EXPECT_EQ(echo.status, 0) << echo.err;
    EXPECT_EQ(echo.out.find('\x1b'), std::string::npos);
    EXPECT_NE(echo.out.find("?[5m"), std::string::npos) << echo.out;
}

// A line longer than 64 KiB is refused with its file and number; one that
// never ends (a case input linked to /dev/zero, or such a standard input
// at the Enter wait) stops at once.
TEST(TarvoFiles, OverlongLineIsARunTimeError) {
    const struct {
        const char* name;
        std::function<void(const TempDir&)> make;
        const char* err;  // the whole error stream, or null: the run succeeds
        const char* input = "/dev/null";  // standard input
    } table[] = {
        {"title of 65536 characters, CR LF",
         [](const TempDir& d) {
             std::string in = caseInput("report.txt");
             in.replace(in.find("FILES TEST"), 10, std::string(65536, 'T') + "\r");
             writeFile(d.file("INPUT.DAT"), in);
         },
         nullptr},
        {"title of 65537 characters",
         [](const TempDir& d) {
             std::string in = caseInput("report.txt");
             in.replace(in.find("FILES TEST"), 10, std::string(65537, 'T'));
             writeFile(d.file("INPUT.DAT"), in);
         },
         "tarvo: INPUT.DAT: line 2 is longer than 65536 characters\n"},
        {"settings line",
         [](const TempDir& d) { writeFile(d.file("setup.rix"), "HD\n" + std::string(100000, ' ') + "\n\nJANNAF.DAT\n\n"); },
         "tarvo: setup.rix: line 2 is longer than 65536 characters\n"},
        {"case input is /dev/zero",
         [](const TempDir& d) {
             std::remove(d.file("INPUT.DAT").c_str());
             EXPECT_EQ(symlink("/dev/zero", d.file("INPUT.DAT").c_str()), 0);
         },
         "tarvo: INPUT.DAT: line 1 is longer than 65536 characters\n"},
        {"standard input is /dev/zero", [](const TempDir&) {},
         "tarvo: console: line 1 is longer than 65536 characters\n", "/dev/zero"},
        {"disk prompt, standard input is /dev/zero",
         [](const TempDir& d) { writeFile(d.file("setup.rix"), "FD\n\n\nJANNAF.DAT\n\n"); },
         "tarvo: console: line 1 is longer than 65536 characters\n", "/dev/zero"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        TempDir d;
        prepare(d);
        c.make(d);
        RunResult r = runTarvo(d, "", "022", c.input);
        EXPECT_EQ(r.status, c.err ? 2 : 0) << r.err;
        if (c.err) {
            EXPECT_EQ(r.err, c.err);
        }
    }
}

// The banner starts with four empty lines: three empty records, then the
// line end that the first text record writes before itself.
TEST(TarvoFiles, BannerBeginsWithFourEmptyLines) {
    TempDir d;
    prepare(d);
    RunResult r = runTarvo(d);
    EXPECT_EQ(r.out.find("\r\n\r\n\r\n\r\nTARVO  -  ROCKET PROPELLANT PERFORMANCE CALCULATOR\r\n"), 0u) << r.out;
}

TEST(TarvoFiles, CaseInputFoundRegardlessOfCaseAndDriveDropped) {
    TempDir d;
    prepare(d);
    std::rename(d.file("INPUT.DAT").c_str(), d.file("input.dat").c_str());
    RunResult hd = runTarvo(d);
    EXPECT_EQ(hd.status, 0) << hd.err;
    EXPECT_NE(readFile(d.file("report.txt")).find("FILES TEST"), std::string::npos);
    // No Enter was echoed: the banner's prompt still ends its line before the database echo.
    EXPECT_NE(hd.out.find("Strike a <CR> to continue\r\n AMMONIUM PERCHLORATE"), std::string::npos) << hd.out;

    // "FD": the disk-change prompt, then "b:input.dat" read as "input.dat".
    writeFile(d.file("setup.rix"), "FD\n\n\nJANNAF.DAT   \n\n");  // trailing blanks of the name dropped
    RunResult fd = runTarvo(d);
    EXPECT_EQ(fd.status, 0) << fd.err;
    EXPECT_EQ(fd.out.find("\r\nRemove Disk 1 from drive A and replace with a data disk\r\n  Strike a <CR> when ready"),
              0u);
}

TEST(TarvoFiles, ConsoleThatCannotBeWrittenDoesNotFailTheRun) {
    TempDir d;
    prepare(d);
    const std::string cmd = "cd '" + d.path() + "' && /usr/bin/timeout 120 prog/tarvo </dev/null >/dev/full 2>err.txt";
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << readFile(d.file("err.txt"));
    EXPECT_NE(readFile(d.file("report.txt")).find("FILES TEST"), std::string::npos);
}

// A print command that keeps what it was given, or fails.
void fakePrinter(const TempDir& d, const char* body) {
    mkdir(d.file("bin").c_str(), 0755);
    writeFile(d.file("bin/lp"), std::string("#!/bin/sh\n") + body + "\n");
    chmod(d.file("bin/lp").c_str(), 0755);
}

TEST(TarvoFiles, PrinterGetsTheSetUpRecordThenTheReport) {
    struct {
        const char* destination;
        char quality;
    } table[] = {{"DRAFT", 0}, {"NLQ", 1}};
    for (const auto& c : table) {
        TempDir d;
        prepare(d);
        fakePrinter(d, "/bin/cat > printed.bin");
        writeFile(d.file("INPUT.DAT"), caseInput(c.destination));
        RunResult r = runTarvo(d, d.file("bin"));
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string setup = std::string("\r\x0c\x1b@\r\x1bl\x05\x1bM\x1bx", 12) + c.quality +
                                  std::string("\x1b" "C\x00\x0b\x1b" "3\x19", 7);
        const std::string printed = readFile(d.file("printed.bin"));
        EXPECT_EQ(printed.substr(0, setup.size()), setup) << c.destination;
        EXPECT_NE(printed.find("FILES TEST"), std::string::npos) << c.destination;
    }
    // The same words in lower case, or after a blank, are file names.
    for (const char* name : {"nlq", " DRAFT"}) {
        TempDir d;
        prepare(d);
        writeFile(d.file("INPUT.DAT"), caseInput(name));
        EXPECT_EQ(runTarvo(d).status, 0) << name;
        EXPECT_TRUE(runtest::fileExists(d.file(name))) << name;
    }
}

TEST(TarvoFiles, PrinterFailuresEndWithAnError) {
    TempDir d;
    prepare(d);
    writeFile(d.file("INPUT.DAT"), caseInput("DRAFT"));
    mkdir(d.file("empty").c_str(), 0755);
    RunResult none = runTarvo(d, d.file("empty"));
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err.find("tarvo: LPT1: cannot start the print command lp"), 0u) << none.err;

    fakePrinter(d, "/bin/cat >/dev/null; exit 3");
    RunResult failed = runTarvo(d, d.file("bin"));
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.err, "tarvo: LPT1: the print command lp failed with exit status 3\n");
}

}  // namespace
