// Drawing time of the charts, GIF encoding included (written to /dev/null):
// a 100 x 100 contour map (the contours dominate) and 1000-row curves.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "sweep/charts/chart_layout.h"
#include "tests/sweep/charts_fixtures.h"

namespace {

// make is called afresh for each iteration, because the tables it returns are freed before that
// iteration ends.
void drawOnce(benchmark::State& state, ChartFixture (*make)()) {
    for (auto _ : state) {
        // The clock stops here so that building the fixture's tables stays out of the drawing
        // time.
        state.PauseTiming();
        ChartFixture f = make();
        state.ResumeTiming();
        Chart chart{};
        beginChart(chart, f.plan.mode, true, f.plan, f.tables);
        drawChartContents(chart);
        // Encoding below reads only the raster, so the tables can go first; their release is
        // timed.
        freeReportTables(f.tables);
        FILE* out = std::fopen("/dev/null", "wb");
        // If the open fails, encoding is skipped but the raster is still destroyed.
        if (out != nullptr) {
            writeRasterGif(chart.raster, out);
            std::fclose(out);
        }
        destroyChartRaster(chart.raster);
    }
}

void BM_Mode2Map100x100(benchmark::State& state) {
    // A lambda without captures converts to the plain function pointer drawOnce takes.
    drawOnce(state, [] { return mode2Fixture(100, 100); });
}
void BM_Mode1Curves1000Rows(benchmark::State& state) {
    drawOnce(state, [] { return mode1Fixture(1000); });
}
void BM_Mode3Pressure(benchmark::State& state) { drawOnce(state, mode3Fixture); }

}  // namespace

BENCHMARK(BM_Mode2Map100x100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mode1Curves1000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mode3Pressure)->Unit(benchmark::kMillisecond);
