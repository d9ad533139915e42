// Bad input to lupra, end to end: copies of the real lupra and tarvo with the
// bundled data in a scratch directory. Each input ends with its exit status
// and message, never a crash or a hang, and a file the run leaves incomplete
// is always named by a message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/sweep/sweep_test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kRunDir = TARVO_RUN_DIR;

struct Result {
    int status;  // -1: no normal exit (signal or time limit)
    std::string out, err;
};

struct Sandbox {
    TempDir dir;
    // `wrapper`, when given, replaces the calculator by a script that may
    // call the real one as ./tarvo.real.
    explicit Sandbox(const std::string& wrapper = "") {
        fs::copy_file(kRunDir + "/lupra", dir.path / "lupra");
        for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT"}) fs::copy_file(kRunDir + "/" + f, dir.path / f);
        if (wrapper.empty()) {
            fs::copy_file(kRunDir + "/tarvo", dir.path / "tarvo");
        } else {
            fs::copy_file(kRunDir + "/tarvo", dir.path / "tarvo.real");
            writeFile(dir.file("tarvo"), "#!/bin/sh\n" + wrapper);
            chmod(dir.file("tarvo").c_str(), 0755);
        }
    }
    Result run(const std::string& parameters) const {
        writeFile(dir.file("lupra.par"), parameters);
        const std::string cmd = "cd '" + dir.path.string() +
                                "' && /usr/bin/timeout 120 ./lupra -noscr </dev/null >out.txt 2>err.txt";
        const int rc = std::system(cmd.c_str());
        int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        if (status == 124) status = -1;
        return {status, readFile(dir.file("out.txt")), readFile(dir.file("err.txt"))};
    }
};

// AP (1), aluminium (160), HTPB (84): aluminium swept, AP and HTPB share the rest.
const std::string kGood = "1\n7.0\n160 10 20 5\n2\n1 84\n84 16\n";

TEST(BadSweepInput, EveryInputEndsWithItsStatusAndMessage) {
    struct Case {
        const char* name;
        std::string parameters;
        std::string wrapper;
        int status;
        std::string err;  // the whole error stream
    } cases[] = {
        {"eleven ingredients",
         "3\n1 10\n2 10\n3 10\n4 10\n5 10\n6 10\n7 10\n8 10\n9 10\n10 5\n11 5\n", "", 1,
         "Unusable number of ingredients : 11\nallowed 2 to 10 ingredient lines, swept ones included\nHit any key...\n\n"},
        // A comment is skipped whole, however long: line 2 is the mode.
        {"ten-thousand-character comment", "#" + std::string(9999, 'x') + "\n1\n-7.0\n", "", 1,
         "Data on line 3 are wrong.\nchamber pressure -7 MPa is outside the allowed 0.1 to 225.9 MPa\nHit any key...\n\n"},
        {"non-ASCII bytes for a code", "1\n7.0\n\xc3\xa9 10 20 5\n2\n1 84\n84 16\n", "", 1,
         "Data on line 3 are wrong.\nline 3 should be the swept ingredient: its code, from, to and step (percent)\n"
         "Hit any key...\n\n"},
        {"file ends inside the swept ingredient's line", "1\n7.0\n160 10", "", 1,
         "Data on line 3 are wrong.\nline 3 should be the swept ingredient: its code, from, to and step (percent)\n"
         "Hit any key...\n\n"},
        {"empty file", "", "", 1,
         "Unusable number of ingredients : 0\nlupra.par ends before line 1, which should be the mode: 1, 2 or 3\n"
         "Hit any key...\n\n"},
        {"remainder used up", "1\n7.0\n160 10 95 5\n1\n1 100\n84 10\n", "", 1,
         "Unusable combination of ingredients percentage.\nHit any key...\n\n"},
        {"report ends in the middle of a case", kGood,
         "./tarvo.real || exit $?\nhead -c 3000 print.txt > cut.txt && mv cut.txt print.txt\n", 1,
         "Wrong number of cases in print.txt\nHit any key...\n\n"},
        // The calculator refuses the code in the report, says so on standard
        // error and ends with status 3; lupra repeats the report's line.
        {"code whose record holds no ingredient", "1\n7.0\n160 10 20 5\n2\n1 84\n34 16\n", "", 1,
         "tarvo: input.dat: line 8, columns 11-15: INGREDIENT CODE 34 HOLDS NO INGREDIENT (its record in "
         "RIXCODED.DAF names no element)\nprint.txt: INGREDIENT CODE   34 HOLDS NO INGREDIENT.\nHit any key...\n\n"},
        {"calculator fails on its input", kGood, "rm -f JANNAF.DAT\n./tarvo.real\n", 1,
         "tarvo: JANNAF.DAT: cannot open: No such file or directory\n - exit code 2, stop.\nHit any key...\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box(c.wrapper);
        const Result r = box.run(c.parameters);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        // A failed run draws nothing.
        EXPECT_FALSE(fs::exists(box.dir.path / "lupra.gif"));
    }
}

}  // namespace
