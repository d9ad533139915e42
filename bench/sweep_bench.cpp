// Where the time of a sweep goes: lupra's own work (writing the case file,
// parsing the report) against the calculator's run.
//
// BM_Sweep runs a whole sweep without the chart in a temporary directory
// holding the run directory's data files: generation, the calculator on the
// generated input, parsing of its report. Counters: milliseconds of each
// phase and lupra's share of the total in percent. BM_ParseSynthetic parses
// a report made of copies of a fixture case, for lupra's parsing alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "sweep/driver/report_parsing.h"
#include "sweep/model/report_tables.h"
#include "sweep/model/sweep_plan.h"

namespace fs = std::filesystem;

namespace {

const char kMode2[] = "2\n7.0\n1 55 74 1\n160 1 20 1\n1\n84 100\n";           // 20 x 20 cases
const char kMode1[] = "1\n7.0\n160 0 24.975 0.025\n2\n1 84\n84 16\n";          // 1000 cases

struct Scratch {
    fs::path dir;
    fs::path old;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "lupra_bench_XXXXXX").string();
        dir = mkdtemp(pattern.data());
        for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT"}) {
            fs::path src = fs::path(TARVO_RUN_DIR) / f;
            if (fs::exists(src)) fs::copy_file(src, dir / f);
        }
        old = fs::current_path();
        fs::current_path(dir);
    }
    ~Scratch() {
        fs::current_path(old);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Silences lupra's progress lines and the calculator's console output.
struct Quiet {
    int saved;
    Quiet() : saved(dup(1)) {
        std::fflush(stdout);
        FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        std::fclose(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

void BM_Sweep(benchmark::State& state, const char* parameters) {
    Scratch scratch;
    std::ofstream("sweep.par") << parameters;
    double generate = 0, calculate = 0, parse = 0;
    for (auto _ : state) {
        SweepPlan plan{};
        ReportTables tables{};
        int status = 0;
        int16_t read = 0;
        {
            Quiet quiet;
            auto t0 = std::chrono::steady_clock::now();
            readParametersAndWriteCases("sweep.par", plan);
            generate += msSince(t0);
            t0 = std::chrono::steady_clock::now();
            status = runProgramWithInput(std::string(TARVO_RUN_DIR) + "/tarvo", "tarvo", "\n");
            calculate += msSince(t0);
            t0 = std::chrono::steady_clock::now();
            if (status == 0) read = readReport(plan, tables);
            parse += msSince(t0);
            freeReportTables(tables);
        }
        if (status != 0 || read != 1) {
            state.SkipWithError(status != 0 ? "the calculator failed" : "the report did not hold every case");
            break;
        }
    }
    double n = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["generate_ms"] = generate / n;
    state.counters["calculator_ms"] = calculate / n;
    state.counters["parse_ms"] = parse / n;
    state.counters["lupra_share_pct"] = 100.0 * (generate + parse) / (generate + calculate + parse);
}
BENCHMARK_CAPTURE(BM_Sweep, mode2_20x20, kMode2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Sweep, mode1_1000, kMode1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ParseSynthetic(benchmark::State& state) {
    const int cases = static_cast<int>(state.range(0));
    std::ifstream in(std::string(TARVO_FIXTURES) + "/sweep/report_gap.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string fixture = ss.str();
    // The first case of the fixture: up to the form feed of the second.
    const std::string oneCase = fixture.substr(0, fixture.find('\f', 1));
    Scratch scratch;
    {
        std::ofstream out("print.txt", std::ios::binary);
        for (int k = 0; k < cases; ++k) out << oneCase;
    }
    SweepPlan plan{};
    plan.mode = 1;
    plan.rowCount = static_cast<int16_t>(cases);
    plan.columnCount = 1;
    plan.caseCount = static_cast<int16_t>(cases);
    for (auto _ : state) {
        ReportTables tables{};
        Quiet quiet;
        if (readReport(plan, tables) != 1) state.SkipWithError("report not read");
        freeReportTables(tables);
    }
}
BENCHMARK(BM_ParseSynthetic)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
