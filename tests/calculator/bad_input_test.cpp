// Bad input, end to end: the real tarvo on the bundled data, one scratch
// directory per case. Every bad input ends with a defined exit status and a
// clear message (standard error for run-time errors, the report for input
// errors of a propellant), never a crash, a hang or a report that ends
// without saying why.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "run_support.h"
#include "species_fixture.h"

namespace {

using runtest::readFile;
using runtest::TempDir;
using runtest::writeFile;

// Header of a case file up to the option digits: database ingredients AP (1),
// aluminium (160) and HTPB (84); chamber results only.
std::string header(const std::string& counts = "    3    0    1") {
    return "report.txt\nBAD INPUT\n" + counts + "\n1.\n298.\n.3\n1000000000\n";
}
const std::string kCodes = "    1  160   84\n";

// A case line: every number in its own 12-column field.
std::string caseLine(std::initializer_list<double> values) {
    std::string line;
    char field[64];
    for (double v : values) {
        std::snprintf(field, sizeof field, "%12.2f", v);
        line += field;
    }
    return line + "\n";
}
const std::string kCase = caseLine({1000, 14.7, 70, 16, 14});

// A user-defined ingredient: name in columns 1-30, six (count, symbol) pairs
// in 31-60, heat of formation in 61-65, density in 66-71.
std::string userLine(const char* name, std::initializer_list<const char*> symbols) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-30s", name);
    std::string line = buf;
    for (const char* sym : symbols) {
        std::snprintf(buf, sizeof buf, "%3d%-2s", 1, sym);
        line += buf;
    }
    return line + "   0. .0500\n";
}

struct RunResult {
    int status;  // exit status, or -1 when the program did not exit normally (signal, time limit)
    std::string err, report;
};

RunResult runTarvo(const TempDir& d) {
    // The time limit turns a hang into a failed case instead of a stuck suite.
    const std::string cmd = "cd '" + d.path() + "' && /usr/bin/timeout 60 '" TARVO_RUN_DIR
                            "/tarvo' </dev/null >out.txt 2>err.txt";
    const int rc = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    if (r.status == 124) r.status = -1;  // timeout's own status for a run it had to stop
    r.err = readFile(d.file("err.txt"));
    r.report = runtest::fileExists(d.file("report.txt")) ? readFile(d.file("report.txt")) : "";
    return r;
}

// Species file records: the header record, then 152-byte species records.
std::string speciesFile() { return readFile(TARVO_RUN_DIR "/JANNAF.DAT"); }
void putInt(std::string& bytes, size_t offset, int32_t v) {
    for (int k = 0; k < 4; ++k) bytes[offset + k] = char(uint32_t(v) >> (8 * k) & 0xff);
}

struct BadInput {
    const char* name;
    std::string caseFile;
    std::function<void(const TempDir&)> change;  // damage to the data files, if any
    int status;
    const char* stderrText;  // expected in the one line on standard error ("" for none)
    const char* reportText;  // expected in the report ("" for no check)
};

std::string longLine() { return std::string(10000, '7') + "\n"; }

// A species file whose only hydrogen-oxygen species hold the two elements in
// the same ratio (OH and H2O2): no basis of two independent species exists.
void writeDependentSpecies(const TempDir& d) {
    std::string bytes;
    unsigned char b[152];
    std::memset(b, 0, sizeof b);
    putInt32(b, 3);
    bytes.append(reinterpret_cast<const char*>(b), sizeof b);
    for (const FixtureRecord& r : {gasRecord("OH", {{1, 1}, {1, 8}}), gasRecord("H2O2", {{2, 1}, {2, 8}})}) {
        encodeRecord(r, b);
        bytes.append(reinterpret_cast<const char*>(b), sizeof b);
    }
    writeFile(d.file("JANNAF.DAT"), bytes);
}

TEST(BadInput, EveryInputEndsWithItsStatusAndMessage) {
    const std::vector<BadInput> cases = {
        {"case file ends after the options", header(), nullptr, 2, "INPUT.DAT: unexpected end of file", ""},
        {"case file ends before the case line", header() + kCodes, nullptr, 2, "unexpected end of file", ""},
        {"header lines missing", "report.txt\nBAD INPUT\n", nullptr, 2, "unexpected end of file", ""},
        {"letters in a weight", header() + kCodes + "1000.       14.7        7O.         16.         14.\n", nullptr,
         2, "bad number", ""},
        {"letters in the ingredient count", header("    3    x    1") + kCodes + kCase, nullptr, 2, "bad number", ""},
        {"code past the end of the database", header() + "    1  999   84\n" + kCase, nullptr, 2, "RIXCODED.DAF", ""},
        {"code 0", header() + "    1    0   84\n" + kCase, nullptr, 2, "RIXCODED.DAF", ""},
        {"eleven ingredients", header("   11    0    1") + kCodes + kCase, nullptr, 2, "INPUT.DAT", ""},
        {"negative ingredient count", header("   -1    3    1") + kCodes + kCase, nullptr, 2, "INPUT.DAT", ""},
        {"thirteen elements", header("    0    3    1") +
                                  userLine("USER ONE", {"H", "HE", "LI", "BE", "B", "C"}) +
                                  userLine("USER TWO", {"N", "O", "F", "NE", "NA", "MG"}) +
                                  userLine("USER THREE", {"AL", "SI", "P", "S", "CL", "AR"}) + caseLine({1000, 14.7, 30, 30, 40}),
         nullptr, 3, "INPUT.DAT: line 8: THE PROPELLANT HAS 18 ELEMENTS, MORE THAN THE 12 ALLOWED", "ELEMENTS, MORE THAN THE"},
        {"negative weight", header() + kCodes + caseLine({1000, 14.7, 70, -16, 14}), nullptr, 3,
         "INPUT.DAT: line 9, columns 37-48: CASE 1 HAS A NEGATIVE INGREDIENT WEIGHT (ingredient 2)",
         "NEGATIVE INGREDIENT WEIGHT"},
        {"first case without weights", header() + kCodes + "1000.       14.7        0.\n", nullptr, 3,
         "INPUT.DAT: line 9, columns 25-36: CASE 1 GIVES NO WEIGHTS", "GIVES NO WEIGHTS"},
        {"zero chamber pressure without a new block", header() + kCodes + "0.\n", nullptr, 2, "unexpected end of file",
         ""},
        {"negative chamber pressure", header() + kCodes + caseLine({-5, 14.7, 70, 16, 14}),
         nullptr, 3, "INPUT.DAT: line 9, columns 1-24: CASE 1 NEEDS A POSITIVE CHAMBER PRESSURE AND EXIT PRESSURE",
         "POSITIVE CHAMBER PRESSURE"},
        // Only the columns of the fields count: every 12-column field reads
        // 777777.777777, which the warnings say.
        {"ten-thousand-character case line", header() + kCodes + longLine(), nullptr, 0,
         "tarvo: warning: INPUT.DAT: line 9, columns 61-10000: '7777777777777777777777777777777777777777...' is not read",
         "CHAMBER RESULTS FOLLOW"},
        {"ten-thousand-character title", "report.txt\n" + longLine() + "    3    0    1\n1.\n298.\n.3\n1000000000\n" +
                                              kCodes + kCase, nullptr, 0, "", "CHAMBER RESULTS FOLLOW"},
        {"non-ASCII bytes in a field", header() + kCodes + "1000.       14.7        7\xc3\xa9.         16.         14.\n",
         nullptr, 2, "bad number", ""},
        {"species file header names more records than it holds", header() + kCodes + kCase,
         [](const TempDir& d) {
             std::string sp = speciesFile();
             putInt(sp, 0, 100000);
             writeFile(d.file("JANNAF.DAT"), sp);
         },
         2, "JANNAF.DAT", ""},
        {"species record with element number 250", header() + kCodes + kCase,
         [](const TempDir& d) {
             std::string sp = speciesFile();
             putInt(sp, 152 + 20, 250);  // element number of the first pair of record 2
             writeFile(d.file("JANNAF.DAT"), sp);
         },
         2, "JANNAF.DAT", ""},
        {"empty database", header() + kCodes + kCase, [](const TempDir& d) { writeFile(d.file("RIXCODED.DAF"), ""); },
         2, "RIXCODED.DAF", ""},
        // The run ends at the basis selection: a run-time error, so no report.
        {"species that cannot span the elements",
         header("    0    1    1") + "HYDROXYL                        1H   1O                        0. .0500\n" +
             caseLine({1000, 14.7, 17}),
         writeDependentSpecies, 2, "cannot find a basis", ""},
        {"settings file of three lines", header() + kCodes + kCase,
         [](const TempDir& d) { writeFile(d.file("setup.rix"), "HD\n\n\n"); }, 2, "setup.rix", ""},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT"})
            runtest::copyFile(std::string(TARVO_RUN_DIR) + "/" + f, d.file(f));
        writeFile(d.file("INPUT.DAT"), c.caseFile);
        if (c.change) {
            c.change(d);
        }
        const RunResult r = runTarvo(d);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (*c.stderrText) {
            EXPECT_NE(r.err.find(c.stderrText), std::string::npos) << r.err;
            // A run-time error is one line on standard error, beginning with the program's name.
            EXPECT_EQ(r.err.rfind("tarvo: ", 0), 0u) << r.err;
            if (c.status == 2) {
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            }
        } else {
            EXPECT_EQ(r.err, "");
        }
        if (*c.reportText) {
            EXPECT_NE(r.report.find(c.reportText), std::string::npos) << r.report;
        }
        // No number in a report is ever "nan" or "inf": meaningless values print as asterisks.
        EXPECT_EQ(r.report.find("nan"), std::string::npos);
        EXPECT_EQ(r.report.find("inf"), std::string::npos);
    }
}

}  // namespace
