// The report is replaced only by a run that ends: the real tarvo in a
// scratch directory over input mistakes, a second run of the same report,
// and signals landing at a seam of the case loop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "run_support.h"

namespace {

using runtest::readFile;
using runtest::TempDir;
using runtest::writeFile;

// An earlier report, with bytes a rewrite would not keep.
const std::string kOldReport = "OLD REPORT\r\nkept \x01 as it was\r\n";

// AP, aluminium and HTPB (codes 1, 160, 84), three cases of the given lines.
std::string caseFile(const std::string& codes = "    1  160   84",
                     const std::string& cases = "1000.       14.7        70.         16.         14.\n"
                                                "500.        14.7        0.\n"
                                                "1000.       14.7        68.         18.         14.\n",
                     const std::string& count = "    3    0    3") {
    return "report.txt\nSAFETY TEST\n" + count + "\n1.\n298.\n.3\n0000000000\n" + codes + "\n" + cases;
}

void prepare(const TempDir& d, const std::string& input) {
    for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT"})
        runtest::copyFile(std::string(TARVO_RUN_DIR) + "/" + f, d.file(f));
    writeFile(d.file("INPUT.DAT"), input);
}

struct TarvoRun {
    int wait;  // the raw wait status
    std::string out, err;
    bool exited(int status) const { return WIFEXITED(wait) && WEXITSTATUS(wait) == status; }
    bool signalled(int sig) const { return WIFSIGNALED(wait) && WTERMSIG(wait) == sig; }
};

TarvoRun runTarvo(const TempDir& d, const std::string& env = "", const std::string& args = "") {
    const std::string cmd = "cd '" + d.path() + "' && " + env + " /usr/bin/timeout 60 '" TARVO_RUN_DIR "/tarvo' " +
                            args + " </dev/null >out.txt 2>err.txt";
    TarvoRun r;
    // The shell reports a program ended by signal n as its exit status 128 + n:
    // taken back to the wait status of a signal.
    r.wait = std::system(cmd.c_str());
    if (WIFEXITED(r.wait) && WEXITSTATUS(r.wait) > 128) r.wait = WEXITSTATUS(r.wait) - 128;
    r.out = readFile(d.file("out.txt"));
    r.err = readFile(d.file("err.txt"));
    return r;
}

// The report with its clock times masked (each case heading carries one).
std::string masked(std::string report) {
    for (size_t at = report.find(" at "); at != std::string::npos; at = report.find(" at ", at + 1))
        report.replace(at, 18, " at HH:MM:SS.CC xm");
    return report;
}

struct Mistake {
    const char* name;
    std::string input;                           // the case input
    std::function<void(const TempDir&)> change;  // damage to the other files, if any
    const char* message;                         // the whole standard error
};

// Every mistake found before or during the run ends it with status 2 and
// one line on standard error, and the earlier report stays byte-identical,
// its temporary file gone.
TEST(ReportSafety, RunTimeErrorLeavesTheEarlierReport) {
    const std::string good = caseFile();
    const Mistake table[] = {
        {"codes line typed as '7 99'", caseFile("7 99"), nullptr,
         "tarvo: INPUT.DAT: line 8: codes are 5 columns each, right-aligned: '7 99' reads as 799, "
         "which is past the end of RIXCODED.DAF (199 records)\n"},
        {"tab in a case line", caseFile("    1  160   84", "1000.\t14.7        70.         16.         14.\n"), nullptr,
         "tarvo: INPUT.DAT: bad number '1000.?14.7' in columns 1-12 of line 9 (a tab: the fields are columns, to be filled "
         "with blanks); line 9 is read as case line 1 of 3\n"},
        {"formula typed as a user line", caseFile("    1  160", std::string(30, ' ') + "C6H14O6\n1000.       14.7        70.         16.\n",
                                                  "    2    1    1"),
         nullptr, "tarvo: INPUT.DAT: bad number 'C6H' in columns 31-33 of line 9; line 9 is read as user ingredient line 1 of 1\n"},
        {"case input ends early", caseFile().substr(0, caseFile().rfind("1000.")), nullptr,
         "tarvo: INPUT.DAT: unexpected end of file at line 11: line 11 should be case line 3 of 3\n"},
        {"chamber pressure that underflows", caseFile("    1  160   84", "1.e-300     14.7        70.         16.         14.\n"),
         nullptr, "tarvo: INPUT.DAT: bad number '1.e-300' in columns 1-12 of line 9 (too small or too large for a real); line 9 is read as case line 1 of 3\n"},
        {"decimal comma", caseFile("    1  160   84", "1000.       14,7        70.         16.         14.\n"),
         nullptr, "tarvo: INPUT.DAT: bad number '14,7' in columns 13-24 of line 9 (a decimal comma: the decimal mark is a point); line 9 is read as case line 1 of 3\n"},
        {"counts typed with single blanks", caseFile("    1  160   84", "1000.       14.7        70.         16.         14.\n",
                                                     "3 0 1"),
         nullptr,
         "tarvo: INPUT.DAT: line 3: the counts are 5 columns each, right-aligned (columns 1-5, 6-10, 11-15): '3 0 1' "
         "reads as 301\n"},
        {"option line left out", [] {
             std::string in = caseFile();
             return in.erase(in.find("0000000000\n"), 11);
         }(),
         nullptr,
         "tarvo: INPUT.DAT: line 7 should be the option line (a digit in each of columns 1-11): '1  160   84' is not one\n"},
        // Codes that fit in the option digits' columns read as options; the
        // line after them says what is probably missing.
        {"option line left out before one code and a user line", [] {
             std::string in = caseFile("  160", "BINDER                          1C   2H                    -100..0330\n"
                                               "1000.       14.7        80.         20.\n", "    1    1    1");
             return in.erase(in.find("0000000000\n"), 11);
         }(),
         nullptr,
         "tarvo: INPUT.DAT: bad number 'BINDE' in columns 1-5 of line 8; line 8 is read as the codes line (is the "
         "option line missing?)\n"},
        {"option line left out before two codes", [] {
             std::string in = caseFile("   16   51", "       1000.        14.7         72.         28.\n", "    2    0    1");
             return in.erase(in.find("0000000000\n"), 11);
         }(),
         nullptr,
         "tarvo: INPUT.DAT: line 8 should be the codes line (is the option line missing? line 7 reads like codes): "
         "'1000.        14.7         72.         28...' holds a decimal point\n"},
        {"species file is a directory", good,
         [](const TempDir& d) {
             std::remove(d.file("JANNAF.DAT").c_str());
             mkdir(d.file("JANNAF.DAT").c_str(), 0755);
         },
         "tarvo: JANNAF.DAT: is a directory\n"},
        {"database is a directory", good,
         [](const TempDir& d) {
             std::remove(d.file("RIXCODED.DAF").c_str());
             mkdir(d.file("RIXCODED.DAF").c_str(), 0755);
         },
         "tarvo: RIXCODED.DAF: is a directory\n"},
    };
    for (const Mistake& m : table) {
        SCOPED_TRACE(m.name);
        TempDir d;
        prepare(d, m.input);
        if (m.change) m.change(d);
        writeFile(d.file("report.txt"), kOldReport);
        chmod(d.file("report.txt").c_str(), 0600);
        const TarvoRun r = runTarvo(d);
        EXPECT_TRUE(r.exited(2)) << r.wait << " " << r.err;
        EXPECT_EQ(r.err, m.message);
        EXPECT_EQ(readFile(d.file("report.txt")), kOldReport);
        EXPECT_FALSE(runtest::fileExists(d.file(".report.txt.tarvo-new")));
    }
}

// Line 1 of a file with CR-only line ends is the report name alone; a name
// that still holds control bytes (here an escape) is refused.
TEST(ReportSafety, LineEndsAndByteOrderMarkAreNoPartOfTheName) {
    TempDir d;
    std::string cr = caseFile();
    for (char& c : cr)
        if (c == '\n') c = '\r';
    prepare(d, "\xEF\xBB\xBF" + cr);
    writeFile(d.file("setup.rix"), "\xEF\xBB\xBFHD\r\nsettings\r\n\r\nJANNAF.DAT\r\n\r\n");
    const TarvoRun r = runTarvo(d);
    EXPECT_TRUE(r.exited(0)) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(readFile(d.file("report.txt")).find("SAFETY TEST       Run using"), std::string::npos);

    prepare(d, "re\x1bp.txt\n" + caseFile().substr(caseFile().find('\n') + 1));
    const TarvoRun bad = runTarvo(d);
    EXPECT_TRUE(bad.exited(2));
    EXPECT_EQ(bad.err, "tarvo: INPUT.DAT: line 1: the report file re?p.txt holds control characters\n");
}

// A report that replaces a plain file keeps that file's mode; one that
// replaces a link replaces the link, and the file it pointed to is not written.
TEST(ReportSafety, ReplacedReportKeepsItsModeAndNoLinkIsFollowed) {
    TempDir d;
    prepare(d, caseFile());
    writeFile(d.file("report.txt"), kOldReport);
    chmod(d.file("report.txt").c_str(), 0600);
    EXPECT_TRUE(runTarvo(d, "umask 022 &&").exited(0));
    struct stat st {};
    ASSERT_EQ(stat(d.file("report.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(readFile(d.file("report.txt")).find("SAFETY TEST"), std::string::npos);

    std::remove(d.file("report.txt").c_str());
    writeFile(d.file("notes.txt"), kOldReport);
    ASSERT_EQ(symlink("notes.txt", d.file("report.txt").c_str()), 0);
    EXPECT_TRUE(runTarvo(d, "umask 027 &&").exited(0));
    EXPECT_EQ(readFile(d.file("notes.txt")), kOldReport);
    ASSERT_EQ(lstat(d.file("report.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // a new file: 0644 less the umask
    EXPECT_NE(readFile(d.file("report.txt")).find("SAFETY TEST"), std::string::npos);
}

// A second run of a report that a run is writing is refused, naming the
// report and the process; the lock is the one a run takes, held here by
// the test itself.
TEST(ReportSafety, SecondRunOfTheSameReportIsRefused) {
    TempDir d;
    prepare(d, caseFile());
    writeFile(d.file("report.txt"), kOldReport);
    const int fd = open(d.file(".report.txt.tarvo-new").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_SETLK, &lk), 0);
    const TarvoRun r = runTarvo(d);
    EXPECT_TRUE(r.exited(2));
    EXPECT_EQ(r.err, "tarvo: INPUT.DAT: line 1: the report file report.txt is being written by another tarvo run "
                     "(process " + std::to_string(getpid()) + ")\n");
    EXPECT_EQ(readFile(d.file("report.txt")), kOldReport);
    close(fd);
    // Released: the next run writes the report (in the file left behind).
    EXPECT_TRUE(runTarvo(d).exited(0));
    EXPECT_NE(readFile(d.file("report.txt")).find("SAFETY TEST"), std::string::npos);
    EXPECT_FALSE(runtest::fileExists(d.file(".report.txt.tarvo-new")));
}

// Two runs of one report at once never mix: one writes it, the other is
// refused or comes after it; the report is one whole run's.
TEST(ReportSafety, ConcurrentRunsNeverMix) {
    TempDir d;
    std::string cases;
    for (int k = 0; k < 40; ++k) cases += "1000.       14.7        70.         16.         14.\n";
    prepare(d, caseFile("    1  160   84", cases, "    3    0   40"));
    const std::string cmd = "cd '" + d.path() + "' && for k in 1 2 3 4; do '" TARVO_RUN_DIR
                            "/tarvo' </dev/null >/dev/null 2>>err.txt & done; wait";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string report = readFile(d.file("report.txt"));
    size_t headings = 0;
    for (size_t at = report.find("SAFETY TEST"); at != std::string::npos; at = report.find("SAFETY TEST", at + 1))
        ++headings;
    EXPECT_EQ(headings, 40u);
    EXPECT_EQ(report.find("RUN INTERRUPTED"), std::string::npos);
    const std::string err = readFile(d.file("err.txt"));
    for (size_t at = 0; at < err.size(); at = err.find('\n', at) + 1)
        EXPECT_EQ(err.compare(at, 62, "tarvo: INPUT.DAT: line 1: the report file report.txt is being "), 0) << err;
}

// A signal that asks tarvo to end lands after case N (the test seam): the
// cases under way are completed, the report ends after case N with the
// line that says so and replaces the earlier one, and tarvo ends by the
// signal. With one thread or four, the same report.
TEST(ReportSafety, SignalEndsTheReportAfterACompleteCase) {
    std::string cases;
    for (int k = 0; k < 12; ++k)
        cases += std::to_string(300 + 100 * k) + ".        14.7        " + std::to_string(60 + k) + ".         18.         14.\n";
    const std::string input = caseFile("    1  160   84", cases, "    3    0   12");
    TempDir whole;
    prepare(whole, input);
    ASSERT_TRUE(runTarvo(whole).exited(0));
    const std::string full = masked(readFile(whole.file("report.txt")));
    const std::string headingOf8 = "\f\r SAFETY TEST       Run using June 1988 Version of RIX,\r\n Case  8 of 12";
    ASSERT_NE(full.find(headingOf8), std::string::npos);
    const std::string expected =
        full.substr(0, full.find(headingOf8)) + "\r\n\r\nRUN INTERRUPTED AFTER CASE 7 OF 12\r\n";
    for (const char* threads : {"1", "4"})
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(std::string(threads) + " threads, signal " + std::to_string(sig));
            TempDir d;
            prepare(d, input);
            writeFile(d.file("report.txt"), kOldReport);
            const TarvoRun r = runTarvo(d, "ulimit -c 0; TARVO_THREADS=" + std::string(threads) + " TARVO_TEST_SIGNAL=" +
                                          std::to_string(sig) + ":7");
            EXPECT_TRUE(r.signalled(sig)) << r.wait << " " << r.err;
            EXPECT_EQ(masked(readFile(d.file("report.txt"))), expected);
            EXPECT_FALSE(runtest::fileExists(d.file(".report.txt.tarvo-new")));
        }
}

// A report on the printer gets the same last line; the print command is
// waited for before tarvo ends by the signal.
TEST(ReportSafety, SignalEndsThePrintedReportTheSameWay) {
    TempDir d;
    std::string input = caseFile();
    input.replace(0, input.find('\n'), "DRAFT");
    prepare(d, input);
    mkdir(d.file("bin").c_str(), 0755);
    writeFile(d.file("bin/lp"), "#!/bin/sh\n/bin/cat > printed.bin\n");
    chmod(d.file("bin/lp").c_str(), 0755);
    const TarvoRun r = runTarvo(d, "PATH='" + d.file("bin") + "' TARVO_TEST_SIGNAL=15:1");
    EXPECT_TRUE(r.signalled(SIGTERM)) << r.wait << " " << r.err;
    const std::string printed = readFile(d.file("printed.bin"));
    const std::string last = "\r\n\r\nRUN INTERRUPTED AFTER CASE 1 OF 3\r\n";
    ASSERT_GE(printed.size(), last.size());
    EXPECT_EQ(printed.substr(printed.size() - last.size()), last);
    EXPECT_EQ(printed.find(" Case  2 of  3"), std::string::npos);
}

// Killed outright: the earlier report stays; the temporary file is left
// under its own name until the next run of that report takes it over.
TEST(ReportSafety, KilledRunLeavesTheEarlierReport) {
    TempDir d;
    prepare(d, caseFile());
    writeFile(d.file("report.txt"), kOldReport);
    const TarvoRun r = runTarvo(d, "TARVO_TEST_SIGNAL=9:2");
    EXPECT_TRUE(r.signalled(SIGKILL)) << r.wait;
    EXPECT_EQ(readFile(d.file("report.txt")), kOldReport);
    EXPECT_TRUE(runtest::fileExists(d.file(".report.txt.tarvo-new")));
    EXPECT_TRUE(runTarvo(d).exited(0));
    EXPECT_NE(readFile(d.file("report.txt")).find("SAFETY TEST"), std::string::npos);
    EXPECT_FALSE(runtest::fileExists(d.file(".report.txt.tarvo-new")));
}

// The command line: a case input by name, the usage and the version.
TEST(ReportSafety, CommandLine) {
    TempDir d;
    prepare(d, "");
    writeFile(d.file("kn.dat"), caseFile());
    const TarvoRun named = runTarvo(d, "", "kn.dat");
    EXPECT_TRUE(named.exited(0)) << named.err;
    EXPECT_NE(readFile(d.file("report.txt")).find("SAFETY TEST"), std::string::npos);

    const TarvoRun help = runTarvo(d, "", "--help");
    EXPECT_TRUE(help.exited(0));
    EXPECT_EQ(help.out.rfind("usage: tarvo [CASEFILE]", 0), 0u) << help.out;
    for (const char* part : {"TARVO_THREADS", "  10  additional figures block", "  11  exit given by area ratio",
                             "Exit status: 0", "   9  1 = precise expansion"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    EXPECT_EQ(runTarvo(d, "", "-h").out, help.out);

    const TarvoRun version = runTarvo(d, "", "--version");
    EXPECT_TRUE(version.exited(0));
    EXPECT_EQ(version.out.rfind("tarvo ", 0), 0u);
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1);

    const TarvoRun bad = runTarvo(d, "", "-x");
    EXPECT_TRUE(bad.exited(2));
    EXPECT_EQ(bad.err.rfind("tarvo: unknown switch '-x'\nusage: tarvo [CASEFILE]", 0), 0u) << bad.err;
    EXPECT_TRUE(runTarvo(d, "", "a b").exited(2));
    const TarvoRun escape = runTarvo(d, "", "\"$(printf '\\055\\033[2J')\"");
    EXPECT_TRUE(escape.exited(2));
    EXPECT_EQ(escape.err.rfind("tarvo: unknown switch '-?[2J'\n", 0), 0u) << escape.err;
}

}  // namespace
