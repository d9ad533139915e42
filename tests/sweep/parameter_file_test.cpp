// The sweep parameter file: validation messages and the case file written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sweep/model/sweep_plan.h"
#include "tests/sweep/sweep_test_support.h"

namespace {

// What one read of a parameter file gives: the value readParameters returned, which is 0 for a
// refused text and otherwise the sweep mode 1, 2 or 3, and what it wrote to stderr. The path is
// already replaced by $PAR in err, so expected texts can be plain constants.
struct Outcome {
    int16_t mode;
    std::string err;
};

// Writes text to a file of its own and runs readParameters on it with both output streams
// captured. The plan belongs to the caller and is filled in place, so a test can go on to inspect
// it or hand it to writeCaseFile after the file has been read.
Outcome readText(const std::string& text, SweepPlan& plan) {
    TempDir dir;
    std::string path = dir.file("p.par");
    writeFile(path, text);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int16_t mode = readParameters(path.c_str(), plan);
    // Both captures end here, before the first check: GoogleTest allows one capture per stream at
    // a time, and a failure message printed during a capture would be swallowed with the rest.
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    // Holds for refused and accepted texts alike: stdout carries this one line and nothing else,
    // so errors and warnings have to go to stderr.
    EXPECT_EQ(out, "Parsing " + path + "\n");
    // The path depends on the temporary directory. The search restarts from the beginning after
    // each replacement, which ends because $PAR does not contain the path.
    for (size_t at = err.find(path); at != std::string::npos; at = err.find(path)) err.replace(at, path.size(), "$PAR");
    return {mode, err};
}

// Mode 1 around a given swept line and dependent lines.
std::string mode1(const std::string& swept, const std::string& rest) { return "1\n7.0\n" + swept + "\n" + rest; }

// Mode 1 at 7 MPa: code 123 runs over 10, 15 and 20 %, the two dependents 200 and 300 share what
// is left 60 to 40, and 400 stays fixed at 12 %. The count line "2" is what separates the
// dependents from the fixed entry after them.
const char kExample[] =
    "# example\n1\n7.0\n123 10 20 5\n2\n200 60\n300 40\n400 12\n";

// Builds ingredient lists that are too long for a plan; n of 0 or less gives an empty string.
std::string repeat(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}


}  // namespace

TEST(ParameterFile, ValidationMessagesAndLineNumbers) {
    const std::string longComment = "#" + std::string(9999, 'x') + "\n";  // skipped whole, one line
    const std::string exactComment = "#" + std::string(126, 'x') + "\n";  // exactly 127: one line
    const std::string longData = "3" + std::string(126, ' ') + "1 50\n";  // a data line is read in pieces
    struct Case {
        const char* what;
        std::string text;
        // 0 means the text is refused. A text can be accepted and still give output, as the case
        // with surplus text on its lines does: mode 1 with four warnings.
        int16_t mode;
        // The whole of stderr, not a part of it; an empty string demands that nothing was written.
        std::string err;
    } cases[] = {
        {"only comments and blanks", "# a\n\n   \r\n", 0,
         "Unusable number of ingredients : 0\n$PAR ends before line 4, which should be the mode: 1, 2 or 3\n"},
        {"mode 0 after comment and blank", "# c\n\n0\n", 0,
         "Data on line 3 are wrong.\nmode 0 is none of 1, 2, 3\n"},
        {"mode 4", "4\n1 50\n", 0,
         "Data on line 1 are wrong.\nmode 4 is none of 1, 2, 3\n"},
        {"mode not a number", "one\n", 0,
         "Data on line 1 are wrong.\nline 1 should be the mode: 1, 2 or 3\n"},
        {"comment of any length", longComment + "9\n", 0,
         "Data on line 2 are wrong.\nmode 9 is none of 1, 2, 3\n"},
        {"comment of any length at the end", "3\n1 50\n2 50\n" + longComment, 3, ""},
        {"longer data line in pieces", longData + "2 50\n", 3, ""},
        {"longer data line, its pieces counted", longData + "x\n", 0,
         "Data on line 3 are wrong.\nline 3 should be an ingredient: its code and percentage\n"},
        {"line of exactly 127 characters", exactComment + "9\n", 0,
         "Data on line 2 are wrong.\nmode 9 is none of 1, 2, 3\n"},
        {"pressure missing", "1\n\n# p\nabc\n", 0,
         "Data on line 4 are wrong.\nline 4 should be the chamber pressure, MPa\n"},
        {"pressure not above the exit pressure", "1\n0.05\n", 0,
         "Data on line 2 are wrong.\nchamber pressure 0.05 MPa is outside the allowed 0.1 to 225.9 MPa\n"},
        {"pressure not finite", "1\nnan\n", 0,
         "Data on line 2 are wrong.\n'nan' is not a finite number\n"},
        {"swept line short", mode1("123 10 20", ""), 0,
         "Data on line 3 are wrong.\nline 3 should be the swept ingredient: its code, from, to and step (percent)\n"},
        {"dependent count missing", mode1("123 10 20 5", "x\n"), 0,
         "Data on line 4 are wrong.\nline 4 should be the number of dependent ingredients\n"},
        {"ingredient code not a number", mode1("123 10 20 5", "2\n200 60\nabc\n"), 0,
         "Data on line 6 are wrong.\nline 6 should be an ingredient: its code and percentage\n"},
        {"ingredient code 0", mode1("123 10 20 5", "2\n0 60\n"), 0,
         "Data on line 5 are wrong.\ningredient code 0 is outside the allowed 1 to 32767\n"},
        {"ingredient code beyond 16 bits", "3\n40000 100\n", 0,
         "Data on line 2 are wrong.\ningredient code 40000 is outside the allowed 1 to 32767\n"},
        {"percentage not finite", "3\n1 inf\n2 50\n", 0,
         "Data on line 2 are wrong.\n'inf' is not a finite number\n"},
        // A decimal comma would be read as the number before it.
        {"pressure with a decimal comma", "1\n7,5\n160 10 20 5\n2\n1 84\n84 16\n", 0,
         "Data on line 2 are wrong.\n'7,5' holds a decimal comma: write 7.5\n"},
        {"step with a decimal comma", mode1("160 10 20 2,5", "2\n1 84\n84 16\n"), 0,
         "Data on line 3 are wrong.\n'2,5' holds a decimal comma: write 2.5\n"},
        {"fields separated by commas", mode1("160,10,20,5", "2\n1 84\n84 16\n"), 0,
         "Data on line 3 are wrong.\n'160,10,20,5' holds commas: numbers take a decimal point and blanks between them\n"},
        {"pressure in psi", "1\n1000\n160 10 20 5\n2\n1 84\n84 16\n", 0,
         "Data on line 2 are wrong.\nchamber pressure 1000 MPa is outside the allowed 0.1 to 225.9 MPa\n"},
        // A line too few: the first ingredient line taken for the count.
        {"dependent count line left out", mode1("160 10 20 5", "1 84\n84 16\n"), 0,
         "Data on line 4 are wrong.\nline 4 should be the number of dependent ingredients alone: '1 84' reads as an "
         "ingredient line (is the count line missing?)\n"},
        {"file ends before the swept line", "# p\n1\n7.0\n", 0,
         "Unusable number of ingredients : 0\n$PAR ends before line 4, which should be the swept ingredient: its code, "
         "from, to and step (percent)\n"},
        {"a comment after the count", mode1("160 10 20 5", "2   # AP and HTPB\n1 84\n84 16\n"), 1, ""},
        // Negative numbers where a percentage, a step or a pressure belongs.
        {"negative pressure", "1\n-7\n", 0,
         "Data on line 2 are wrong.\nchamber pressure -7 MPa is outside the allowed 0.1 to 225.9 MPa\n"},
        {"negative from", mode1("123 -10 20 5", "1\n200 100\n"), 0,
         "Data on line 3 are wrong.\nfrom -10 % is negative: allowed 0 % or more\n"},
        {"negative to", mode1("123 0 -20 5", "1\n200 100\n"), 0,
         "Data on line 3 are wrong.\nto -20 % is negative: allowed 0 % or more\n"},
        {"negative step", mode1("123 20 10 -5", "1\n200 100\n"), 0,
         "Data on line 3 are wrong.\nstep -5 % is negative: allowed 0 % or more\n"},
        {"second range negative", "2\n7\n1 0 9 1\n2 5 -1 1\n1\n3 100\n", 0,
         "Data on line 4 are wrong.\nto -1 % is negative: allowed 0 % or more\n"},
        {"dependent shares 120 and -20", mode1("123 10 20 5", "2\n200 120\n300 -20\n"), 0,
         "Data on line 6 are wrong.\npercentage -20 % is negative: allowed 0 % or more\n"},
        {"negative fixed percentage", mode1("123 10 20 5", "1\n200 100\n400 -2\n"), 0,
         "Data on line 6 are wrong.\npercentage -2 % is negative: allowed 0 % or more\n"},
        {"mode 3 negative percentage", "3\n1 110\n2 -10\n", 0,
         "Data on line 3 are wrong.\npercentage -10 % is negative: allowed 0 % or more\n"},
        {"minus zero is no negative number", "3\n1 100\n2 -0\n", 3, ""},
        {"eleven ingredients", "3\n" + repeat("5 9.09\n", 11), 0,
         "Unusable number of ingredients : 11\nallowed 2 to 10 ingredient lines, swept ones included\n"},
        {"twelve ingredients counted in full", "3\n" + repeat("5 8.33\n", 12), 0,
         "Unusable number of ingredients : 12\nallowed 2 to 10 ingredient lines, swept ones included\n"},
        {"one ingredient", "3\n5 100\n", 0,
         "Unusable number of ingredients : 1\nallowed 2 to 10 ingredient lines, swept ones included\n"},
        {"mode 2 with two entries", "2\n7\n1 10 20 5\n2 10 20 5\n", 0,
         "Unusable number of ingredients : 2\n$PAR ends before line 5, which should be the number of dependent ingredients\n"},
        {"dependent shares 99.98", mode1("123 10 20 5", "2\n200 59.98\n300 40\n"), 0,
         "Sum of dependent ingredients is not 100%.\nthe dependent shares add up to 99.98 %, allowed 99.99 to 100.01 %\n"},
        {"dependent shares 100.02", mode1("123 10 20 5", "2\n200 60.02\n300 40\n"), 0,
         "Sum of dependent ingredients is not 100%.\nthe dependent shares add up to 100.02 %, allowed 99.99 to 100.01 %\n"},
        {"dependent count 0", mode1("123 10 20 5", "0\n200 60\n300 40\n"), 0,
         "Sum of dependent ingredients is not 100%.\nthe number of dependent ingredients 0 is outside the allowed 1 to 2 (the ingredient lines)\n"},
        {"dependent count past the entries", mode1("123 10 20 5", "3\n200 60\n300 40\n"), 0,
         "Sum of dependent ingredients is not 100%.\nthe number of dependent ingredients 3 is outside the allowed 1 to 2 (the ingredient lines)\n"},
        // Each mode's message states its own limit.
        {"range 20 to 10", mode1("123 20 10 5", "1\n200 100\n"), 0,
         "Suspicious combination from-to-step of ingredient 1.\nNumber of steps have to be in <2,1000>.\nfrom 20 to 10 step 5 % gives 0 values\n"},
        {"range with step 0", mode1("123 10 20 0", "1\n200 100\n"), 0,
         "Suspicious combination from-to-step of ingredient 1.\nNumber of steps have to be in <2,1000>.\nfrom 10 to 20 step 0 % gives more than 1000 values\n"},
        {"mode 1 range of 1001 values", mode1("123 0 1000 1", "1\n200 100\n"), 0,
         "Suspicious combination from-to-step of ingredient 1.\nNumber of steps have to be in <2,1000>.\nfrom 0 to 1000 step 1 % gives more than 1000 values\n"},
        {"mode 2 first range of 101 values", "2\n7\n1 0 100 1\n2 1 2 1\n1\n3 100\n", 0,
         "Suspicious combination from-to-step of ingredient 1.\nNumber of steps have to be in <2,100>.\nfrom 0 to 100 step 1 % gives more than 100 values\n"},
        {"mode 2 second range of 1 value", "2\n7\n1 1 2 1\n2 1 1 1\n1\n3 100\n", 0,
         "Suspicious combination from-to-step of ingredient 2.\nNumber of steps have to be in <2,100>.\nfrom 1 to 1 step 1 % gives 1 value\n"},
        {"mode 3 sum 99", "3\n1 60\n2 39\n", 0,
         "Sum of ingredients is not 100%.\nthe percentages add up to 99 %, allowed 99.99 to 100.01 %\n"},
        {"dependent shares 99.99", mode1("123 10 20 5", "2\n200 59.99\n300 40\n"), 1, ""},
        {"dependent shares 100.01", mode1("123 10 20 5", "2\n200 60.01\n300 40\n"), 1, ""},
        {"mode 1 range of 1000 values", mode1("123 0 999 1", "1\n200 100\n"), 1, ""},
        {"mode 2 of 100 by 100", "2\n7\n1 0 99 1\n2 0 99 1\n1\n3 100\n", 2, ""},
        {"text past the numbers of a line", "1 x\n7.0 8.0\n123 10 20 5 9\n2 \t\n200 60 5\n300 40 # binder\n", 1,
         "lupra: warning: $PAR: line 1: 'x' is not read: the line should be the mode: 1, 2 or 3\n"
         "lupra: warning: $PAR: line 2: '8.0' is not read: the line should be the chamber pressure, MPa\n"
         "lupra: warning: $PAR: line 3: '9' is not read: the line should be the swept ingredient: its code, from, to "
         "and step (percent)\n"
         "lupra: warning: $PAR: line 5: '5' is not read: the line should be an ingredient: its code and percentage\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SweepPlan plan;
        Outcome o = readText(c.text, plan);
        EXPECT_EQ(o.mode, c.mode);
        // Comparing for equality also catches a second message after the first, which a search for
        // the expected words would let through.
        EXPECT_EQ(o.err, c.err);
    }
}

// A file that cannot be read must not be mistaken for one that is empty: an input that merely ends
// too soon gets the "ends before line" message instead. The directory case needs this most, as
// opening it succeeds and only the reading fails.
TEST(ParameterFile, UnreadableFileIsAnOpenError) {
    TempDir dir;
    // A missing file, and a directory (which opens but cannot be read): the
    // reason on a second line.
    const std::pair<std::string, std::string> files[] = {{dir.file("none.par"), "No such file or directory"},
                                                         {dir.path.string(), "is a directory"}};
    for (const auto& [path, why] : files) {
        SCOPED_TRACE(path);
        SweepPlan plan;
        // The captures are done here and not through readText, because that helper writes a file
        // at its own path, while these paths must stay missing or a directory.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The return value is the same 0 as for a refused text, so only stderr tells the two
        // apart. The "Parsing" line is printed even though nothing could be read.
        EXPECT_EQ(readParameters(path.c_str(), plan), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "open error " + path + "\n" + path + ": " + why + "\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Parsing " + path + "\n");
    }
}

// Reads three texts into the same plan one after the other, so counts and percentages must be set
// anew by each read and not added to those of the text before.
TEST(ParameterFile, PlanOfTheExampleAndRangeCounts) {
    SweepPlan plan;
    ASSERT_EQ(readText(kExample, plan).mode, 1);
    EXPECT_EQ(plan.chamberPsi, 1015);  // 7 MPa
    // The swept entry is counted too: 123, the dependents 200 and 300, and the fixed 400.
    EXPECT_EQ(plan.ingredientCount, 4);
    EXPECT_EQ(plan.dependentCount, 2);
    // The dependent shares are added up apart from the fixed percentages: 60 + 40 here, and the 12
    // % of code 400 in fixedSum. The remainder of a case is divided by the former after the latter
    // is taken off.
    EXPECT_DOUBLE_EQ(plan.dependentSum, 100.0);
    EXPECT_DOUBLE_EQ(plan.fixedSum, 12.0);
    // Both ends of the range count: (20 - 10) / 5 + 1 = 3.
    EXPECT_EQ(plan.rowCount, 3);
    EXPECT_EQ(plan.columnCount, 1);
    EXPECT_EQ(plan.caseCount, 3);
    EXPECT_EQ(plan.codes[0], 123);
    EXPECT_EQ(plan.codes[3], 400);
    // Mode 1 has no second range, but its step is still set to 1, matching the single column.
    EXPECT_DOUBLE_EQ(plan.sweepB.step, 1.0);

    // 10 to 21 in steps of 5 still gives 10, 15, 20.
    ASSERT_EQ(readText(mode1("123 10 21 5", "2\n200 60\n300 40\n400 12\n"), plan).mode, 1);
    EXPECT_EQ(plan.rowCount, 3);

    // Mode 2 counts over all pairs; a line with only a code has percentage 0.
    ASSERT_EQ(readText("2\n7\n1 60 74 2\n160 4 20 2\n1\n84 100\n5\n", plan).mode, 2);
    // (74 - 60) / 2 + 1 = 8 values of code 1 and (20 - 4) / 2 + 1 = 9 of code 160, hence 8 * 9 =
    // 72 cases.
    EXPECT_EQ(plan.rowCount, 8);
    EXPECT_EQ(plan.columnCount, 9);
    EXPECT_EQ(plan.caseCount, 72);
    EXPECT_EQ(plan.ingredientCount, 4);
    // Entry 3 is code 5, given without a percentage. The previous text left 12 % in this entry, so
    // the 0 must be written and not just assumed.
    EXPECT_DOUBLE_EQ(plan.percent[3], 0.0);
}

TEST(CaseFile, ExampleWrittenByteForByte) {
    SweepPlan plan;
    ASSERT_EQ(readText(kExample, plan).mode, 1);
    TempDir dir;
    std::string path = dir.file("input.dat");
    // On success writeCaseFile returns the mode of the plan, as the tests for modes 2 and 3 also
    // expect; 0 is its failure value.
    ASSERT_EQ(writeCaseFile(plan, path.c_str()), 1);
    EXPECT_EQ(readFile(path),
              "print.txt\n"
              "lupra\n"
              "    4    0    3\n"
              "1.\n"
              "298.\n"
              ".3          0.0         0.0\n"
              "0000000000\n"
              "  123  200  300  400\n"
              "1015.         14.70       10.00       46.80       31.20       12.00\n"
              "1015.         14.70       15.00       43.80       29.20       12.00\n"
              "1015.         14.70       20.00       40.80       27.20       12.00\n"
              "\n");
}

// The second range runs fastest: 60/10, 60/12, 62/10, 62/12. The CSV rows of mode 2 come in this
// same order. The only dependent takes the whole remainder, so the first line has 100 - 60 - 10 =
// 30.
TEST(CaseFile, Mode2LinesHoldBothSweptValues) {
    SweepPlan plan;
    ASSERT_EQ(readText("2\n7\n1 60 62 2\n160 10 12 2\n1\n84 100\n", plan).mode, 2);
    TempDir dir;
    std::string path = dir.file("input.dat");
    ASSERT_EQ(writeCaseFile(plan, path.c_str()), 2);
    std::string text = readFile(path);
    EXPECT_NE(text.find("    3    0    4\n"), std::string::npos);
    // The empty line at the end of the expected text shows that the fourth case is the last one
    // written.
    EXPECT_NE(text.find("    1  160   84\n"
                        "1015.         14.70       60.00       10.00       30.00\n"
                        "1015.         14.70       60.00       12.00       28.00\n"
                        "1015.         14.70       62.00       10.00       28.00\n"
                        "1015.         14.70       62.00       12.00       26.00\n\n"),
              std::string::npos);
}

// In mode 3 the percentages stay as given and the pressure changes from line to line: 49 values
// from 58 psi (0.4 MPa) in steps of 0.2 MPa up to 0.4 + 48 * 0.2 = 10 MPa, which is 1450 psi.
TEST(CaseFile, Mode3SweepsTheChamberPressure) {
    SweepPlan plan;
    ASSERT_EQ(readText("3\n1 68\n160 18\n84 14\n", plan).mode, 3);
    EXPECT_EQ(plan.caseCount, 49);
    TempDir dir;
    std::string path = dir.file("input.dat");
    ASSERT_EQ(writeCaseFile(plan, path.c_str()), 3);
    std::string text = readFile(path);
    std::vector<std::string> lines;
    size_t at = 0;
    // Collects only text that ends in a newline, so the closing empty line becomes an element of
    // its own while an unfinished last line would be left out and make the count fail.
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(text.substr(at, nl - at));
    // Eight header lines, 49 cases and the closing empty line. Case k, counted from 0, is
    // therefore at lines[8 + k], and the last one at lines[56].
    ASSERT_EQ(lines.size(), 8u + 49u + 1u);
    EXPECT_EQ(lines[8], "  58.         14.70       68.00       18.00       14.00");
    EXPECT_EQ(lines[9].substr(0, 5), "  87.");
    EXPECT_EQ(lines[10].substr(0, 5), " 116.");
    EXPECT_EQ(lines[56].substr(0, 5), "1450.");
    EXPECT_EQ(lines[57], "");
}

// A first weight of 0 tells the calculator to reuse the previous case's
// weights, so a swept entry 1 that reaches 0 changes places with the
// largest dependent in the case file.
TEST(CaseFile, FirstWeightIsNeverZero) {
    struct Case {
        const char* what;
        std::string text;
        // The entry that changed places with entry 0, counted from 0. Since entry 0 cannot change
        // with itself, 0 stands for no change. With 160, 84, 1 as entries and shares of 16 and 84,
        // code 1 is the largest, so the value is 2.
        int16_t swapped;
        // The code line and the weights must be reordered together, and for all cases of the file,
        // not just the one with the 0: with 160 at 10 % its weight still comes last, after 75.60
        // and 14.40. Mode 3 has no dependents, and there the largest percentage moves to the
        // front.
        std::string expected;
    } cases[] = {
        {"mode 1 from 0", "1\n7\n160 0 10 10\n2\n84 16\n1 84\n",
         2,
         "    1   84  160\n"
         "1015.         14.70       84.00       16.00        0.00\n"
         "1015.         14.70       75.60       14.40       10.00\n\n"},
        {"mode 3 with 0 first", "3\n160 0\n84 14\n1 86\n", 2,
         "    1   84  160\n  58.         14.70       86.00       14.00        0.00\n"},
        {"mode 1 never 0", "1\n7\n160 5 10 5\n2\n84 16\n1 84\n", 0,
         "  160   84    1\n1015.         14.70        5.00       15.20       79.80\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SweepPlan plan;
        ASSERT_NE(readText(c.text, plan).mode, 0);
        TempDir dir;
        std::string path = dir.file("input.dat");
        ASSERT_NE(writeCaseFile(plan, path.c_str()), 0);
        EXPECT_EQ(plan.swappedEntry, c.swapped);
        EXPECT_NE(readFile(path).find(c.expected), std::string::npos) << readFile(path);
    }
}

// writeCaseFile must stop at the first case it cannot write, return 0 and give one message
// whatever the cause. Lines finished before that case stay in the file, so the return value and
// not the file's existence tells whether it can be used.
TEST(CaseFile, FailuresStopTheWriting) {
    struct Case {
        const char* what;
        std::string text;
        int completeCases;  // case lines written before the failing one
        // Percentages put into the plan after reading: the parameter file
        // refuses negative ones, the writer still guards its fields.
        double percent0, percent1;
    } cases[] = {
        // 10, 50, 90 % with 12 % fixed: the third leaves -2 % for the dependents.
        {"remainder below 0.1", "1\n7\n123 10 90 40\n1\n200 100\n400 12\n", 2, NAN, NAN},
        // A weight wider than 7 characters would be read by the calculator
        // from the neighbouring field.
        {"weight too wide for its field", "3\n1 50\n2 50\n", 0, 20000, -19900},
        // Dependent shares that add up to 100 but overflow once multiplied.
        {"share of the remainder overflows", "1\n7\n123 10 20 10\n2\n1 50\n84 50\n", 0, 1e308, -1e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SweepPlan plan;
        // The text itself has to be accepted, so that the failure below comes from the writer and
        // not from the reader.
        ASSERT_NE(readText(c.text, plan).mode, 0);
        // Holds for modes 1 and 3, the ones in the table: mode 1 keeps its swept ingredient in
        // entry 0, while mode 3 sweeps no percentage. A mode 2 case would need 2 here, as it has
        // two swept entries.
        const int first = plan.mode == 3 ? 0 : 1;  // the first percentage that is not swept
        // Tested with isnan because NAN compares unequal to everything, itself included.
        if (!std::isnan(c.percent0)) {
            plan.percent[first] = c.percent0;
            plan.percent[first + 1] = c.percent1;
        }
        TempDir dir;
        std::string path = dir.file("input.dat");
        testing::internal::CaptureStderr();
        EXPECT_EQ(writeCaseFile(plan, path.c_str()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unusable combination of ingredients percentage.\n");
        std::string text = readFile(path);
        int complete = 0;
        // The exit pressure 14.70 stands once at the start of each case line and so marks it. The
        // failing line may already hold its pressures, but it has no newline after them and is not
        // counted. Had the writer gone on with another case or the closing empty line, that
        // newline would raise the count and fail the test.
        for (size_t at = text.find("14.70"); at != std::string::npos; at = text.find("14.70", at + 1)) {
            if (text.find('\n', at) != std::string::npos) ++complete;
        }
        EXPECT_EQ(complete, c.completeCases);
    }
}

// caseFileName takes no path and looks in the current directory, hence inDirectory. The files pile
// up, so the order of the steps matters: with none there the lower-case name is the default, an
// existing Input.Dat is then taken in its own spelling, and INPUT.DAT wins once both exist. This
// needs a file system that tells upper from lower case.
TEST(CaseFile, WrittenIntoTheEntryTheCalculatorReads) {
    TempDir dir;
    inDirectory(dir.path, [] {
        EXPECT_EQ(caseFileName(), "input.dat");
        writeFile("Input.Dat", "old");
        EXPECT_EQ(caseFileName(), "Input.Dat");
        writeFile("INPUT.DAT", "old");
        EXPECT_EQ(caseFileName(), "INPUT.DAT");  // opened first by the calculator
    });
}

// Takes the combined call through a good parameter file, so that creating the case file is the
// only step that can fail. The result is 0, as for a refused parameter file, and the message names
// the case file without a second line for the reason.
TEST(CaseFile, CaseFileThatCannotBeCreatedIsAnOpenError) {
    TempDir dir;
    writeFile(dir.file("p.par"), kExample);
    // A directory of that name blocks the opening for any user, whereas missing write permission
    // would not stop a test run as root.
    std::filesystem::create_directory(dir.path / "input.dat");  // in the way of the file
    inDirectory(dir.path, [] {
        SweepPlan plan;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(readParametersAndWriteCases("p.par", plan), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "open error input.dat\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Parsing p.par\n");
    });
}
