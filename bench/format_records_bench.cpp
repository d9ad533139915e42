// Writing report records: a species line of four amounts and names, and the
// chamber state line of nine numbers. A sweep writes thousands of each; the
// figure is the time per record, written to an in-memory sink.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "calculator/state/calc_state.h"
#include "calculator/records/format_records.h"

namespace {

struct ReportToNull {
    std::unique_ptr<CalcState> S{new CalcState};
    ReportToNull() {
        initCalcState(*S);
        S->io.report = std::fopen("/dev/null", "wb");
        S->io.reportIsConsole = 0;
    }
    ~ReportToNull() { std::fclose(S->io.report); }
};

void SpeciesLine(benchmark::State& state) {
    ReportToNull R;
    static const FormatList F("(4(1X,1PE9.2,1X,A8))");
    Text<8> names[4];
    names[0].set("H2O");
    names[1].set("CO2");
    names[2].set("*N2");
    names[3].set("OH");
    float x = 0.3456f;
    for (auto _ : state) {
        WRITE(*R.S, kReport, F, {x, names[0], x * 0.5f, names[1], x * 0.01f, names[2], x * 1e-4f, names[3]});
        x += 1e-7f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SpeciesLine);

void StateLine(benchmark::State& state) {
    ReportToNull R;
    static const FormatList F("(2F6.0,F8.2,F9.2,F9.2,F9.2,F8.4,F7.3,F9.3)");
    float t = 3412.7f;
    for (auto _ : state) {
        WRITE(*R.S, kReport, F, {t, t * 1.8f - 459.67f, 68.024f, 1000.0f, -45.678f, 250.3f, 1.2134f, 4.123f, 23.456f});
        t += 1e-3f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StateLine);

void CaseLineRead(benchmark::State& state) {
    static const FormatList F("(12E12.6)");
    const char line[] = " 1000.        14.70       70.00       18.00       12.00";
    float v[12];
    for (auto _ : state) {
        READTEXT(line, sizeof line - 1, F, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]});
        benchmark::DoNotOptimize(v[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CaseLineRead);

}  // namespace
