// Species routines: GIBBS over a 300-species table (it runs at every
// temperature step of every equilibrium) and one SEARCH scan of the bundled
// species file (once per propellant).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "calculator/species/species.h"
#include "tests/calculator/species_fixture.h"

namespace {

constexpr int32_t kTableSpecies = 300;

std::unique_ptr<CalcState> stateWithElements(std::initializer_list<int32_t> numbers) {
    std::unique_ptr<CalcState> S(new CalcState);
    initCalcState(*S);
    S->io.report = std::tmpfile();
    S->io.reportIsConsole = 0;
    for (int32_t e : numbers) {
        S->NEL += 1;
        S->IEL(S->NEL) = e;
        S->ELSYM(S->NEL).set(ELTAB[e]);
    }
    return S;
}

// 300 gases with varied fits: most with contiguous ranges (blending near
// 1000 K), some with a gap, some ending at 3000 K (penalised above).
void BM_GibbsTable(benchmark::State& state) {
    std::vector<FixtureRecord> recs;
    for (int32_t i = 0; i < kTableSpecies; ++i) {
        FixtureRecord r = gasRecord("S" + std::to_string(i), {{1 + i % 5, 1}});
        r.r1.a[0] += 0.01f * float(i);
        r.r2.a[5] -= 0.1f * float(i);
        if (i % 7 == 0) r.r2.tmin = 1100.0f;
        if (i % 11 == 0) r.r2.tmax = 3000.0f;
        recs.push_back(r);
    }
    auto S = stateWithElements({1});
    S->io.species = writeSpeciesFile(recs);
    int32_t ierr = 0;
    SEARCH(*S, ierr);
    if (S->NS != kTableSpecies) state.SkipWithError("table not built");
    // Temperatures as an equilibrium search visits them, including the blend band.
    const float temps[] = {3000.0f, 2500.0f, 1800.0f, 1004.0f, 995.0f, 650.0f, 4200.0f, 298.0f};
    size_t t = 0;
    for (auto _ : state) {
        float T = temps[t++ & 7];
        GIBBS(*S, T);
        benchmark::DoNotOptimize(S->GMOL(kTableSpecies));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTableSpecies);
    std::fclose(S->io.species);
    std::fclose(S->io.report);
}
BENCHMARK(BM_GibbsTable);

// One SEARCH scan for an AP/Al/HTPB propellant (H, C, N, O, AL, CL) over the
// bundled file; over a synthetic 1000-record file when it is not there.
void BM_SearchScan(benchmark::State& state) {
    auto S = stateWithElements({1, 6, 7, 8, 13, 17});
    S->io.species = std::fopen(TARVO_SOURCE_DIR "/data/JANNAF.DAT", "rb");
    if (S->io.species) {
        state.SetLabel("data/JANNAF.DAT");
    } else {
        std::vector<FixtureRecord> recs;
        const int32_t elements[] = {1, 6, 7, 8, 13, 17, 11, 19, 12, 5};
        for (int32_t i = 0; i < 1000; ++i)
            recs.push_back(gasRecord("R" + std::to_string(i), {{1, elements[i % 10]}, {2, elements[(i / 10) % 10]}}));
        S->io.species = writeSpeciesFile(recs);
        state.SetLabel("synthetic 1000 records");
    }
    const int32_t nel = S->NEL;
    for (auto _ : state) {
        S->NEL = nel;
        int32_t ierr = 0;
        SEARCH(*S, ierr);
        benchmark::DoNotOptimize(S->NS);
    }
    state.counters["species"] = double(S->NS);
    std::fclose(S->io.species);
    std::fclose(S->io.report);
}
BENCHMARK(BM_SearchScan)->Unit(benchmark::kMicrosecond);

}  // namespace
