// A run whose expansions go to worker threads (2, 3 or 8 threads) prints what
// a run of one case after another prints, byte for byte, and leaves the same
// state: for plain
// runs, cases that reuse the previous composition, a case whose expansion
// fails (the cases after it are computed again from its end), a new
// propellant in mid-run, runs without jobs for the workers, and a case input
// that ends early (its run-time error after every case before it).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "calculator/run/thread_use.h"
#include "case_run.h"

namespace {

std::string caseLine(const std::vector<double>& v) {
    std::string s;
    for (double x : v) {
        char field[16];
        std::snprintf(field, sizeof field, "%12.5E", x);
        s += field;
    }
    return s + "\n";
}

// Header, codes line and case lines of one propellant; `count` is the case
// count of the whole file.
std::string caseFile(int count, const char* codes, int ingredients, const char* options,
                     const std::vector<std::vector<double>>& lines) {
    char head[256];
    std::snprintf(head, sizeof head, "report.txt\nTHREADS\n%5d%5d%5d\n1.\n298.\n.3\n%s\n%s\n", ingredients, 0,
                  count, options, codes);
    std::string text = head;
    for (const auto& l : lines) text += caseLine(l);
    return text;
}

// The bundled species file with the low-temperature fit of water vapour
// overflowing (heat-capacity coefficient 1e38 below 1000 K): an AP/Al/HTPB
// chamber is found, but an exhaust below 1000 K is no number.
std::string coldWaterOverflowSpecies() { return caserun::overflowingSpecies("H2O     ", 1); }

struct Threaded {
    const char* name;
    std::string input;
    bool coldWater = false;  // runs on coldWaterOverflowSpecies()
    const char* mustSay = nullptr;  // a text the report holds (the path the case is for)
};

void PrintTo(const Threaded& t, std::ostream* os) { *os << t.name; }

// Expansions go to workers once the run's first three have been timed in
// its own thread: the cases each test is about come after three of these.
std::vector<std::vector<double>> warmed(std::vector<std::vector<double>> lines) {
    lines.insert(lines.begin(), {{1000, 14.7, 68, 18, 14}, {600, 14.7, 68, 18, 14}, {800, 14.7, 66, 20, 14}});
    return lines;
}

std::vector<Threaded> table() {
    const char* al = "    1  160   84";
    std::vector<Threaded> t;
    std::vector<std::vector<double>> plain;
    for (int k = 0; k < 12; ++k) plain.push_back({300.0 + 60 * k, k % 3 == 0 ? 10.0 : 14.7, 68, 18, 14});
    t.push_back({"Aluminised", caseFile(12, al, 3, "00000000", plain), false, "IMPULSE"});
    t.push_back({"PreciseWithNozzleTable",
                 caseFile(7, al, 3, "000000001",
                          warmed({{1000, 14.7, 68, 18, 14}, {500, 14.7, 70, 16, 14}, {1000, 10, 66, 20, 14},
                                  {300, 14.7, 68, 18, 14}})),
                 false, "EXPANSION: PRECISE"});
    // The precise method with the block of additional figures and the exit
    // by area ratio: each worker's case keeps its own ratio and figures; a
    // ratio of 1.001 lies in the nozzle's first thousandth past its throat.
    t.push_back({"PreciseFiguresAndAreaRatioExits",
                 caseFile(7, al, 3, "00000000111",
                          warmed({{1000, 40, 68, 18, 14}, {500, 8, 70, 16, 14}, {1000, 1.001, 66, 20, 14},
                                  {300, 200, 68, 18, 14}})),
                 false, "ADDITIONAL FIGURES"});
    // The precise method: every chamber goes to the workers with its
    // expansion; a new propellant in mid-run, a failing case (its exhaust no
    // number) and cases after it.
    std::string precise = caseFile(10, al, 3, "000000001",
                                   warmed({{1000, 14.7, 68, 18, 14}, {1000, 0.01, 68, 18, 14}, {500, 14.7, 0}, {0}}));
    precise += "    7   97  160\n" + caseLine({1000, 14.7, 60, 30, 10}) + caseLine({300, 14.7, 0}) +
               caseLine({700, 14.7, 62, 30, 8}) + caseLine({2000, 14.7, 65, 35, 0});
    t.push_back({"PreciseNewPropellantAndAFailure", precise, true, "CASE  5 CANNOT BE COMPUTED"});
    // First weight 0: the composition the previous case ended with.
    t.push_back({"ReusedComposition",
                 caseFile(9, al, 3, "00000000",
                          warmed({{1000, 14.7, 68, 18, 14}, {500, 14.7, 0}, {1000, 14.7, 70, 16, 14}, {300, 10, 0},
                                  {300, 10, 0}, {700, 14.7, 68, 18, 14}})),
                 false, "IMPULSE"});
    // Case 6's exhaust (0.01 psia, below 1000 K) is no number; case 7 then
    // starts afresh, case 8 reuses case 7's composition.
    t.push_back({"ExpansionFails",
                 caseFile(9, al, 3, "00000000",
                          warmed({{1000, 14.7, 68, 18, 14}, {700, 14.7, 68, 18, 14}, {1000, 0.01, 68, 18, 14},
                                  {1000, 14.7, 68, 18, 14}, {500, 14.7, 0}, {1000, 14.7, 70, 16, 14}})),
                 true, "CASE  6 CANNOT BE COMPUTED: THE EXHAUST STATE IS NOT A NUMBER"});
    // Chamber pressure 0: a new propellant (KNO3/sucrose/Al) after AP/Al/HTPB cases.
    std::string two = caseFile(8, al, 3, "00000000", warmed({{1000, 14.7, 68, 18, 14}, {500, 14.7, 68, 18, 14}, {0}}));
    two += "    7   97  160\n" + caseLine({1000, 14.7, 60, 30, 10}) + caseLine({300, 14.7, 0}) +
           caseLine({700, 14.7, 62, 30, 8});
    t.push_back({"NewPropellantInMidRun", two, false, "SUCROSE"});
    // Chamber only: nothing for the workers.
    t.push_back({"ChamberOnly", caseFile(3, al, 3, "10000000",
                                         {{1000, 14.7, 68, 18, 14}, {500, 14.7, 68, 18, 14}, {300, 14.7, 0}}),
                 false, "CHAMBER"});
    // Cases that end before any expansion (exit pressure above the chamber's)
    // after expansions on workers, to the run's end or to an input error:
    // the worker's expansion is written long before the run ends.
    std::vector<std::vector<double>> after = warmed({{1000, 14.7, 68, 18, 14}, {700, 14.7, 68, 18, 14}});
    for (int k = 0; k < 6; ++k) after.push_back({300.0 + 50 * k, 600, 68, 18, 14});
    t.push_back({"ShortCasesAfterExpansions", caseFile(11, al, 3, "00000000", after), false,
                 "WHY IS THE EXIT PRESSURE .GE. THE CHAMBER PRESSURE"});
    after.push_back({300, 14.7, 68, -1, 14});
    t.push_back({"ShortCasesAfterExpansionsThenAnInputError", caseFile(12, al, 3, "00000000", after), false,
                 "NEGATIVE INGREDIENT WEIGHT"});
    // An input error in case 6 ends the run after its tables.
    t.push_back({"NegativeWeightEndsTheRun",
                 caseFile(7, al, 3, "00000000",
                          warmed({{1000, 14.7, 68, 18, 14}, {500, 14.7, 68, 18, 14}, {300, 14.7, -1, 18, 14},
                                  {300, 14.7, 68, 18, 14}})),
                 false, "NEGATIVE INGREDIENT WEIGHT"});
    return t;
}

caserun::CaseRun runWith(const Threaded& c, const char* threads, const std::string* species) {
    setenv("TARVO_THREADS", threads, 1);
    caserun::CaseRun r = caserun::runCases(c.input, "report.txt", nullptr, nullptr, species);
    unsetenv("TARVO_THREADS");
    return r;
}

class CaseThreads : public ::testing::TestWithParam<Threaded> {};

TEST_P(CaseThreads, ReportAndFinalStateAsOneAfterAnother) {
    const Threaded& c = GetParam();
    const std::string cold = coldWaterOverflowSpecies();
    const std::string* species = c.coldWater ? &cold : nullptr;
    caserun::CaseRun one = runWith(c, "1", species);
    ASSERT_TRUE(one.S);
    ASSERT_NE(one.report.find(c.mustSay), std::string::npos) << one.report;
    for (const char* threads : {"2", "3", "8"}) {
        SCOPED_TRACE(threads);
        caserun::CaseRun many = runWith(c, threads, species);
        ASSERT_TRUE(many.S);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.report, one.report);
        const CalcState& a = *one.S;
        const CalcState& b = *many.S;
        EXPECT_EQ(b.NS, a.NS);
        EXPECT_EQ(b.TK, a.TK);
        // The amounts of the run's species and the pressure variable after
        // them (slots beyond belong to no species of this propellant).
        ASSERT_EQ(b.NSV, a.NSV);
        EXPECT_EQ(std::memcmp(&b.X(1), &a.X(1), sizeof(float) * size_t(a.NSV)), 0);
        EXPECT_EQ(std::memcmp(&b.perf.ISP, &a.perf.ISP, sizeof a.perf.ISP), 0);
        EXPECT_EQ(std::memcmp(&b.balance, &a.balance, sizeof a.balance), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CaseThreads, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<Threaded>& i) { return std::string(i.param.name); });

// With the hand-over threshold at 0 every expansion after the first timed
// ones goes to a worker, light or heavy: the workers compute them, and the
// report and the final state are those of one case after another.
TEST(CaseThreads, ForcedHandOverUsesTheWorkers) {
    // LOX/LH2, whose expansions are among the lightest and stay in the loop
    // without the seam, and the aluminised run.
    std::vector<std::vector<double>> light;
    for (int k = 0; k < 10; ++k) light.push_back({300.0 + 100 * k, 14.7, 4.0 + 0.25 * k, 1.0});
    const Threaded lox{"LoxLh2", caseFile(10, "   16   50", 2, "00000000", light), false, "IMPULSE"};
    for (const Threaded& c : {lox, table().front()}) {
        SCOPED_TRACE(c.name);
        const caserun::CaseRun one = runWith(c, "1", nullptr);
        ASSERT_TRUE(one.S);
        ASSERT_NE(one.report.find(c.mustSay), std::string::npos) << one.report;
        setHandOverThresholdForTests(0.0);
        const int64_t before = expansionsOnWorkers();
        const caserun::CaseRun many = runWith(c, "3", nullptr);
        const int64_t used = expansionsOnWorkers() - before;
        setHandOverThresholdForTests(-1.0);
        ASSERT_TRUE(many.S);
        EXPECT_GT(used, 0);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.report, one.report);
        ASSERT_EQ(many.S->NSV, one.S->NSV);
        EXPECT_EQ(std::memcmp(&many.S->X(1), &one.S->X(1), sizeof(float) * size_t(one.S->NSV)), 0);
    }
}

// The console lines of a run's cases, their clock times masked.
std::string caseLines(const std::string& console) {
    std::string out;
    for (size_t at = console.find(" Case"); at != std::string::npos; at = console.find(" Case", at + 1))
        out += console.substr(at, 14) + "\n";
    return out;
}

// Also after an expansion that failed (case 6) among the cases before the
// error (those after it are computed again, the error's message said once):
// every case is computed and shown on the console in order, and a run-time
// error leaves the earlier report as it was.
TEST(CaseThreads, InputEndingEarlyShowsEveryCaseBeforeItsError) {
    const std::string cold = coldWaterOverflowSpecies();
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "case 3 fails" : "all computed");
        std::vector<std::vector<double>> lines;
        for (int k = 0; k < 8; ++k) lines.push_back({300.0 + 100 * k, failing && k == 5 ? 0.01 : 14.7, 68, 18, 14});
        const std::string input = caseFile(11, "    1  160   84", 3, "00000000", lines);
        std::string console[2];
        std::string outcome[2];
        const char* threads[2] = {"1", "4"};
        for (int t = 0; t < 2; ++t) {
            const std::string d = caserun::makeScratchDir("tarvo_threads");
            for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT"})
                caserun::writeFile(d + "/" + f, caserun::readFile(std::string(TARVO_RUN_DIR) + "/" + f));
            if (failing) caserun::writeFile(d + "/JANNAF.DAT", cold);
            caserun::writeFile(d + "/INPUT.DAT", input);
            caserun::writeFile(d + "/report.txt", "OLD REPORT\n");
            const std::string cmd = "cd '" + d + "' && TARVO_THREADS=" + threads[t] + " '" + TARVO_RUN_DIR +
                                    "/tarvo' </dev/null >out.txt 2>err.txt";
            const int status = std::system(cmd.c_str());
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 2);
            console[t] = caseLines(caserun::readFile(d + "/out.txt"));
            outcome[t] = caserun::readFile(d + "/report.txt") + "--- stderr\n" + caserun::readFile(d + "/err.txt");
            caserun::removeTree(d);
        }
        EXPECT_NE(console[0].find(" Case  8 of 11"), std::string::npos) << console[0];
        EXPECT_EQ(console[1], console[0]);
        EXPECT_EQ(outcome[0], "OLD REPORT\n--- stderr\ntarvo: INPUT.DAT: unexpected end of file at line 17: line 17 should be case line 9 of 11\n");
        EXPECT_EQ(outcome[1], outcome[0]);
    }
}

}  // namespace
