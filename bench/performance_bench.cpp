// Full cases per second: the propellants of the CEA reference set at 1000
// and 300 psia to 14.7 psia, each propellant one run of the calculator (its
// start-up, species selection and report file included, as a user runs it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calculator/run/run.h"
#include "tests/calculator/case_run.h"

namespace {

struct Propellant {
    const char* name;
    std::vector<std::pair<int, double>> parts;  // database code, grams
};

// The reference set of the CEA comparison (tests/reference).
const Propellant kSet[] = {
    {"lox_lh2", {{16, 6}, {50, 1}}},
    {"lox_rp1", {{16, 72}, {51, 28}}},
    {"n2o4_mmh", {{17, 62}, {74, 38}}},
    {"ap_htpb", {{1, 85}, {84, 15}}},
    {"ap_al_htpb", {{1, 68}, {160, 18}, {84, 14}}},
    {"kno3_sucrose", {{7, 65}, {97, 35}}},
    {"nc_ng", {{126, 55}, {125, 45}}},
};

using caserun::readFile;
using caserun::writeFile;

// The case file of one propellant: two cases, psi, nozzle table on or off,
// the interval model or the precise expansion (option digit 9).
std::string caseFile(const Propellant& p, bool nozzle, bool precise) {
    std::string codes, weights;
    char buf[64];
    for (const auto& part : p.parts) {
        std::snprintf(buf, sizeof buf, "%5d", part.first);
        codes += buf;
        std::snprintf(buf, sizeof buf, "%12.4f", part.second);
        weights += buf;
    }
    std::snprintf(buf, sizeof buf, "%5d    0    2\n", int(p.parts.size()));
    return std::string("report.txt\nBENCH\n") + buf + "1.\n298.\n.3\n" + (nozzle ? "00100000" : "00000000") + (precise ? "1\n" : "0\n") +
           codes + "\n       1000.        14.7" + weights + "\n        300.        14.7" + weights + "\n";
}

// One scratch directory per propellant with the data files and its case file.
struct Workspace {
    std::vector<std::string> dirs;
    Workspace(bool nozzle, bool precise) {
        for (const Propellant& p : kSet) {
            const std::string d = caserun::makeScratchDir("tarvo_bench");
            if (d.empty()) std::abort();
            for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT"})
                writeFile(d + "/" + f, readFile(std::string(TARVO_RUN_DIR) + "/" + f));
            writeFile(d + "/INPUT.DAT", caseFile(p, nozzle, precise));
            dirs.push_back(d);
        }
    }
    ~Workspace() {
        for (const auto& d : dirs) caserun::removeTree(d);
    }
};

using caserun::closeIfOpen;

void runAll(benchmark::State& state, bool nozzle, bool precise = false) {
    Workspace ws(nozzle, precise);
    char old[4096];
    if (!getcwd(old, sizeof old)) std::abort();
    if (!std::freopen("/dev/null", "r", stdin)) std::abort();
    // Progress lines go to the console; keep them out of the figures' output.
    std::fflush(stdout);
    const int realStdout = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    if (realStdout < 0 || devNull < 0 || dup2(devNull, 1) < 0) std::abort();
    std::unique_ptr<CalcState> S(new CalcState);
    int64_t cases = 0;
    for (auto _ : state) {
        for (const auto& d : ws.dirs) {
            if (chdir(d.c_str()) != 0) std::abort();
            initCalcState(*S);
            if (MAIN(*S) != 0) state.SkipWithError("run failed");
            closeIfOpen(S->io.caseInput);
            closeIfOpen(S->io.database);
            closeIfOpen(S->io.species);
            cases += 2;
        }
    }
    std::fflush(stdout);
    if (dup2(realStdout, 1) < 0) std::abort();
    close(realStdout);
    close(devNull);
    if (chdir(old) != 0) std::abort();
    state.SetItemsProcessed(cases);
    state.counters["cases/s"] = benchmark::Counter(double(cases), benchmark::Counter::kIsRate);
}

void BM_FullCases(benchmark::State& state) { runAll(state, false); }
void BM_FullCasesWithNozzleTable(benchmark::State& state) { runAll(state, true); }
void BM_FullCasesPrecise(benchmark::State& state) { runAll(state, false, true); }
void BM_FullCasesPreciseWithNozzleTable(benchmark::State& state) { runAll(state, true, true); }

}  // namespace

BENCHMARK(BM_FullCases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullCasesWithNozzleTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullCasesPrecise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullCasesPreciseWithNozzleTable)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
