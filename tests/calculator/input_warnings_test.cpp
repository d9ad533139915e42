// Input that reads, but most likely not as meant: the real tarvo over a
// table of such mistakes, each with its warning on standard error and the
// report it would write anyway; and no warning at all on correct input
// (the bundled examples, the fixtures, every database ingredient written
// as a user line).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_support.h"

namespace {

using runtest::readFile;
using runtest::TempDir;
using runtest::writeFile;

// Fills a temporary directory with the data files of the run directory, so that run() can start
// tarvo there and a test may replace one of them without touching the originals. It must come
// before the first run() in a directory.
void prepare(const TempDir& d) {
    for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT"})
        runtest::copyFile(std::string(TARVO_RUN_DIR) + "/" + f, d.file(f));
}

// What one run left behind. The status is the exit code, or -1 when the shell did not exit
// normally, and the report stays empty when no report.txt was written, so a search in it simply
// fails.
struct Outcome {
    int status;
    std::string err, report;
};

// Writes the input into the prepared directory, runs tarvo there through the shell and collects
// the results. Only a report named report.txt is picked up, so an input that names another file on
// its first line comes back with an empty report.
Outcome run(const TempDir& d, const std::string& input, const std::string& name = "INPUT.DAT") {
    writeFile(d.file(name), input);
    // Several runs may share one directory. Without this, a run that writes no report would hand
    // back the one of the run before. On the first run there is nothing to remove and the result
    // is ignored.
    std::remove(d.file("report.txt").c_str());
    // The cd makes the input name relative, which is why the expected messages start with a bare
    // INPUT.DAT. Standard input is empty, so nothing can wait for a keyboard, and the time limit
    // ends a run that hangs with a nonzero status. The single > starts err.txt afresh for each
    // run.
    const std::string cmd = "cd '" + d.path() + "' && /usr/bin/timeout 60 '" TARVO_RUN_DIR "/tarvo' '" + name +
                            "' </dev/null >/dev/null 2>err.txt";
    const int rc = std::system(cmd.c_str());
    Outcome o;
    // std::system returns a wait status, not the exit code, so it has to be unpacked. The -1
    // matches neither of the statuses the tests expect, 0 and 3.
    o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    o.err = readFile(d.file("err.txt"));
    o.report = runtest::fileExists(d.file("report.txt")) ? readFile(d.file("report.txt")) : "";
    return o;
}

// A chamber-only case file: the header with `temperature` on line 5 and
// the option digits, the codes (or none), the user lines, the case lines.
std::string caseFile(const std::string& counts, const std::string& codes, const std::string& users,
                     const std::string& cases, const std::string& options = "1000000000",
                     const std::string& temperature = "298.") {
    return "report.txt\nWARNINGS\n" + counts + "\n1.\n" + temperature + "\n.3\n" + options + "\n" +
           (codes.empty() ? "" : codes + "\n") + users + cases;
}
const std::string kCodes = "    1  160   84";
// Fields of 12 columns: chamber pressure, exit pressure, then one weight for each of three
// ingredients, 100 g in total. Fewer ingredients leave a weight unread, which is itself a warning.
const std::string kCase = "1000.       14.7        70.         16.         14.\n";
// A user line: name in 1-30, (count, symbol) pairs in 31-60, the heat of
// formation as written in 61-65, the density in 66-71, then `tail`.
std::string user(const char* name, std::initializer_list<std::pair<int, const char*>> pairs, const char* heat,
                 const char* density, const char* tail = "") {
    char buf[160];
    // The width pads a short name but does not cut a long one: a name over 30 characters would
    // shift all later columns.
    std::snprintf(buf, sizeof buf, "%-30s", name);
    std::string line = buf;
    for (const auto& p : pairs) {
        // Five columns a pair, count then symbol: {10, "C"} becomes " 10C ". The first symbol thus
        // stands in columns 34-35, the place the unknown-symbol message names.
        std::snprintf(buf, sizeof buf, "%3d%-2s", p.first, p.second);
        line += buf;
    }
    // Pads the formula with blanks to column 60 so that the heat starts at 61. Six pairs fill the
    // space exactly; a seventh would be cut off here.
    line.resize(60, ' ');
    // The heat and density are right-aligned text, not numbers, so that a test controls the exact
    // characters. A density of six characters such as 0.0538 fills columns 66-71, and a tail of
    // "3" then lands in column 72.
    std::snprintf(buf, sizeof buf, "%5s%6s%s\n", heat, density, tail);
    return line + buf;
}
// An HTPB-like binder.
std::string userLine(const char* heat = "-30.", const char* density = ".0330", const char* tail = "") {
    return user("BINDER", {{10, "C"}, {15, "H"}, {1, "O"}}, heat, density, tail);
}

// One row of the table: a label for failure messages, the full input, and the warnings in the
// order they are written.
struct Warned {
    const char* name;
    std::string input;
    const char* warning;  // the whole standard error
};

TEST(InputWarnings, LikelyMisreadingsAreNamedAndTheRunGoesOn) {
    const std::string users = "    2    1    1";
    // In the first row, 500 without a point is 500 / 1000000 = 0.0005, and so on for four fields;
    // the last field, "1.", has its point and gets no warning. The pressure warning follows
    // because it judges the value as read. No weight warning joins it, as 0.000065 + 0.000035 + 1
    // g is well above 0.001 g.
    const Warned table[] = {
        {"case line without decimal points", caseFile("    3    0    1", kCodes, "", "500         14          65          35          1.\n"),
         "tarvo: warning: INPUT.DAT: line 9, columns 1-12: '500' has no decimal point and reads as 0.0005 (six implied "
         "decimals): write 500.\n"
         "tarvo: warning: INPUT.DAT: line 9, columns 13-24: '14' has no decimal point and reads as 1.4e-05 (six implied "
         "decimals): write 14.\n"
         "tarvo: warning: INPUT.DAT: line 9, columns 25-36: '65' has no decimal point and reads as 6.5e-05 (six implied "
         "decimals): write 65.\n"
         "tarvo: warning: INPUT.DAT: line 9, columns 37-48: '35' has no decimal point and reads as 3.5e-05 (six implied "
         "decimals): write 35.\n"
         "tarvo: warning: INPUT.DAT: line 9, columns 1-12: the chamber pressure 0.0005 psia is below 1 atm: the field takes "
         "psi (1 MPa is 145.04 psi; atm with option column 4)\n"},
        {"pressures in MPa", caseFile("    3    0    1", kCodes, "", "3.45        .101        70.         16.         14.\n"),
         "tarvo: warning: INPUT.DAT: line 9, columns 1-12: the chamber pressure 3.45 psia is below 1 atm: the field takes "
         "psi (1 MPa is 145.04 psi; atm with option column 4)\n"},
        {"chamber pressure above 100000 psia",
         caseFile("    3    0    1", kCodes, "", "200000.     14.7        70.         16.         14.\n"),
         "tarvo: warning: INPUT.DAT: line 9, columns 1-12: the chamber pressure 200000 psia is above 100000 psia\n"},
        {"fixed temperature from a digit in the wrong column",
         caseFile("    3    0    1", kCodes, "", kCase, "00000001"),
         "tarvo: warning: INPUT.DAT: line 9, columns 13-24: the fixed chamber temperature 14.7 K is outside 300-6000 K "
         "(option column 8 asks for it: an option digit in the wrong column?)\n"},
        {"weights far below a milligram",
         caseFile("    3    0    1", kCodes, "", "1000.       14.7        .0004       .0001       .0001\n"),
         "tarvo: warning: INPUT.DAT: line 9, columns 25-60: the weights total 0.0006 g, below 0.001 g: weights need "
         "decimal points (70. is 70 g)\n"},
        {"heat of formation in kJ/kg", caseFile(users, "    1  160", userLine("-9000"), kCase),
         "tarvo: warning: INPUT.DAT: line 9, columns 61-65: the heat of formation -9000 cal/g is outside -7000 to +4000 "
         "cal/g: the field takes cal/g (1 kJ/kg is 0.239 cal/g)\n"},
        {"density in g/cm3", caseFile(users, "    1  160", userLine("-30.", "0.915"), kCase),
         "tarvo: warning: INPUT.DAT: line 9, columns 66-71: the density 0.915 lb/in3 is outside 0.002 to 0.8 lb/in3: the "
         "field takes lb/in3 (0.915 g/cm3 is 0.0330565 lb/in3)\n"},
        {"density cut by its field", caseFile(users, "    1  160", userLine("-30.", "0.0538", "3"), kCase),
         "tarvo: warning: INPUT.DAT: line 9, columns 72-72: '3' is not read: a user line ends at column 71 (heat of "
         "formation 61-65, density 66-71)\n"},
        {"a database formula with its heat in kJ/mol",
         caseFile("    1    1    1", "  160",
                  user("AP IN KJ/MOL", {{1, "N"}, {4, "H"}, {1, "CL"}, {4, "O"}}, "-295.", ".07045"),
                  "1000.       14.7        30.         70.\n"),
         "tarvo: warning: INPUT.DAT: line 9, columns 61-65: the heat of formation -295 cal/g differs by more than 5 % from "
         "that of code 1 of RIXCODED.DAF, the same formula: -602 cal/g (a heat in kJ/mol or kJ/kg?)\n"},
        {"three codes for a count of two",
         caseFile("    2    0    1", "    1  160   84", "", "1000.       14.7        80.         20.\n"),
         "tarvo: warning: INPUT.DAT: line 8, columns 14-15: '84' is not read: line 3 asks for 2 codes (5 columns each, "
         "right-aligned, columns 1-10)\n"},
        {"codes not right-aligned", caseFile("    3    0    1", "    1  1 6   84", "", kCase),
         "tarvo: warning: INPUT.DAT: line 8, columns 6-10: codes are 5 columns each, right-aligned: '1 6' reads as 16\n"},
        {"a weight past the ingredients", caseFile("    2    0    1", "    1  160", "", kCase),
         "tarvo: warning: INPUT.DAT: line 9, columns 49-51: '14.' is not read: the propellant's 2 ingredients take columns "
         "1-48 (two pressures and a weight each)\n"},
        {"fields that run into each other",
         caseFile("    3    0    1", kCodes, "", "1000.       14.7        70.00000000016.         14.\n"),
         "tarvo: warning: INPUT.DAT: line 9, columns 25-48: the text of columns 25-36 runs into the next field: each "
         "number has 12 columns of its own\n"},
        {"a blank inside a number", caseFile("    3    0    1", kCodes, "", "1000.       14.7        7 0.        16.         14.\n"),
         "tarvo: warning: INPUT.DAT: line 9, columns 25-36: '7 0.' holds a blank: its parts are read as one number (12 "
         "columns each)\n"},
        // A name past column 30 is cut: the report goes to another file.
        {"report name past its 30 columns",
         "report.txt                    .bak" + caseFile("    3    0    1", kCodes, "", kCase).substr(10),
         "tarvo: warning: INPUT.DAT: line 1, columns 31-34: '.bak' is not read: the report name is columns 1-30, here "
         "'report.txt'\n"},
        {"exit and chamber pressures swapped",
         caseFile("    3    0    1", kCodes, "", "100.        1000.       70.         16.         14.\n", "0000000000"),
         "tarvo: warning: INPUT.DAT: line 9, columns 1-24: the exit pressure 1000 psia is above the chamber pressure "
         "100 psia: the case is not expanded (chamber pressure in columns 1-12, exit pressure in 13-24)\n"},
        // A case line added without raising the count of line 3.
        {"a case line past the count", caseFile("    3    0    1", kCodes, "", kCase + std::string("500.        14.7        0.\n")),
         "tarvo: warning: INPUT.DAT: line 10: '500.        14.7        0.' is not read: the counts of line 3 ask for 1 "
         "case line (columns 11-15), and the run ends after them\n"},
        {"initial temperature of a liquid", caseFile("    3    0    1", kCodes, "", kCase, "1000000000", "90."),
         "tarvo: warning: INPUT.DAT: line 5, columns 1-12: every ingredient is taken at 90 K (blank, 0 or 298 is the "
         "reference state): the heats of formation must be for that state\n"},
    };
    for (const Warned& w : table) {
        SCOPED_TRACE(w.name);
        // A new directory for each row, so that no report or message of an earlier row can satisfy
        // the checks.
        TempDir d;
        prepare(d);
        const Outcome o = run(d, w.input);
        EXPECT_EQ(o.status, 0) << o.err;
        // Compared whole, so a missing warning, an extra one or a change in their order fails the
        // row as much as a change of wording.
        EXPECT_EQ(o.err, w.warning);
        EXPECT_NE(o.report.find("WARNINGS"), std::string::npos);
    }
}

// Input errors the report records also reach standard error, with the line
// they come from, and end the run with status 3.
TEST(InputWarnings, RecordedInputErrorsEndWithStatus3) {
    // Each row holds the whole standard error but only a part of the report. That part includes
    // the \r\n line ends, so the report has to be read without converting them.
    const struct {
        const char* name;
        std::string input;
        const char* err;
        const char* report;  // in the report
    } table[] = {
        {"unknown symbol", caseFile("    0    1    1", "", user("BINDER", {{1, "QX"}, {15, "H"}, {1, "O"}}, "-30.", ".0330"),
                                    "1000.       14.7        100.\n"),
         "tarvo: INPUT.DAT: line 8, columns 34-35: ingredient 1: WHAT,S QX: no element symbol (two columns, a one-letter "
         "symbol followed by a blank)\n",
         "WHAT,S QX\r\nINGREDIENT CARD  1 IS LINE   8 OF THE CASE INPUT; COLUMNS 34-35 HOLD NO ELEMENT SYMBOL (TWO COLUMNS, "
         "A ONE-LETTER SYMBOL FOLLOWED BY A BLANK)\r\n\r\nINGREDIENT CARD  1 GOOFED UP."},
        {"code that holds no ingredient", caseFile("    2    0    1", "    1   34", "", "1000.       14.7        80.         20.\n"),
         "tarvo: INPUT.DAT: line 8, columns 6-10: INGREDIENT CODE 34 HOLDS NO INGREDIENT (its record in RIXCODED.DAF names "
         "no element)\n",
         "INGREDIENT CODE   34 HOLDS NO INGREDIENT."},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        TempDir d;
        prepare(d);
        const Outcome o = run(d, c.input);
        EXPECT_EQ(o.status, 3);
        EXPECT_EQ(o.err, c.err);
        EXPECT_NE(o.report.find(c.report), std::string::npos) << o.report;
    }
    // Lower and mixed case symbols are the elements: the same report as upper case.
    TempDir d;
    // Both runs below share this directory. The report of the first is copied into a string before
    // the second run removes the file.
    prepare(d);
    const std::string upper = run(d, caseFile("    0    1    1", "", user("AP", {{1, "N"}, {4, "H"}, {1, "CL"}, {4, "O"}}, "-602.", ".07045"),
                                              "1000.       14.7        100.\n")).report;
    const Outcome mixed = run(d, caseFile("    0    1    1", "", user("AP", {{1, "n"}, {4, "h"}, {1, "Cl"}, {4, "o"}}, "-602.", ".07045"),
                                          "1000.       14.7        100.\n"));
    EXPECT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_EQ(mixed.err, "");
    // Compares from the first "CODE" on, leaving out whatever stands before it. If the word is
    // missing, substr throws and the test fails, so two empty reports cannot pass as equal.
    auto untimed = [](std::string r) { return r.substr(r.find("CODE")); };
    EXPECT_EQ(untimed(mixed.report), untimed(upper));
}

// No warning on correct input: the bundled examples, the fixtures' correct
// case files, and every ingredient of the database written as a user line
// (its record's columns 10-80 are a user line's 1-71).
TEST(InputWarnings, NoneOnCorrectInput) {
    TempDir d;
    prepare(d);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(std::string(TARVO_SOURCE_DIR) + "/examples")) {
        const std::string f = e.path().filename().string();
        // The suffix test is case-sensitive, so INPUT.DAT needs its own condition. The size check
        // keeps the start position of compare from wrapping below zero on short names.
        if (f == "INPUT.DAT" || (f.size() > 4 && f.compare(f.size() - 4, 4, ".dat") == 0)) files.push_back(f);
    }
    // Guards against a directory that was moved or emptied, where the loop below would pass
    // without testing anything.
    EXPECT_GE(files.size(), 8u);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const Outcome o = run(d, readFile(std::string(TARVO_SOURCE_DIR) + "/examples/" + f), "case.dat");
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
    }
    // A chamber of one atmosphere as it is usually written.
    const Outcome atmosphere = run(d, caseFile("    3    0    1", kCodes, "", "14.7        1.          70.         16.         14.\n"));
    // 14.7 psia lies just above one atmosphere, about 14.696 psi, so the warning for pressures
    // below 1 atm must not catch it.
    EXPECT_EQ(atmosphere.status, 0);
    EXPECT_EQ(atmosphere.err, "");
    // The fixture cases run against the fixtures' own database, which replaces the copy made by
    // prepare().
    runtest::copyFile(TARVO_FIXTURES "/RIXCODED.DAF", d.file("RIXCODED.DAF"));
    for (const char* f : {"db_user_reuse.dat", "new_block_atm.dat", "stop_line.dat"}) {
        SCOPED_TRACE(f);
        const Outcome o = run(d, readFile(std::string(TARVO_FIXTURES) + "/cases/" + f), "case.dat");
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
    }

    // Brings back the run directory's database after the fixtures' one, since the records read
    // next and the runs on them must use the same file.
    prepare(d);
    const std::string db = readFile(d.file("RIXCODED.DAF"));
    // All the database runs are chained into one shell command, instead of one std::system call
    // for each ingredient.
    std::string script = "cd '" + d.path() + "'";
    int32_t tried = 0;
    // A record is 80 characters and a line end, hence the step of 81. The bound asks for 80 only,
    // so a last record without a line end still counts.
    for (size_t at = 0; at + 80 <= db.size(); at += 81) {
        // Offset 9 is column 10 of the record, and 71 characters reach its column 80.
        const std::string user = db.substr(at + 9, 71);
        // Offset 30 of the user line is columns 31-33, the count of the first element. Zero or
        // blank there means the record names no element and cannot stand as an ingredient.
        if (user.compare(30, 3, "  0") == 0 || user.compare(30, 3, "   ") == 0) continue;  // no formula
        ++tried;
        // Numbered by record from 1: offset 162 gives db3.dat. As messages start with the file
        // name, a warning leads back to its record.
        const std::string name = "db" + std::to_string(at / 81 + 1) + ".dat";
        writeFile(d.file(name), "r.txt\nDATABASE AS USER\n    0    1    1\n1.\n298.\n.3\n1000000000\n" + user +
                                    "\n1000.       14.7        100.\n");
        // The closing true keeps the chain going when a run ends with an error, so exit statuses
        // are not tested here. The messages are appended with >>, because all runs share one
        // err.txt.
        script += " && { '" TARVO_RUN_DIR "/tarvo' " + name + " </dev/null >/dev/null 2>>err.txt; true; }";
    }
    // Makes sure the loop found a real number of formulas; a database with other record lengths
    // could otherwise leave little or nothing to test.
    EXPECT_GT(tried, 150);
    // The last run() left its err.txt, and the script only appends to it.
    std::remove(d.file("err.txt").c_str());
    // Since each run in the chain ends in true, a nonzero result means that the shell or its cd
    // failed and the check below would have nothing to read.
    ASSERT_EQ(std::system(script.c_str()), 0);
    // Searches for the word alone instead of asking for an empty file: an ingredient that cannot
    // be run by itself may report an error, but must not draw a warning.
    EXPECT_EQ(readFile(d.file("err.txt")).find("warning"), std::string::npos) << readFile(d.file("err.txt"));
}

}  // namespace
