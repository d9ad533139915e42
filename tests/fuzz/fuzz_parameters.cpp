// Fuzz target: the sweep parameter file reader and case writer on arbitrary
// parameter files. Runs in the current directory, where it writes input.dat.
#include <cstdint>
#include <cstdio>

#include "sweep/model/sweep_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = "fuzz_lupra.par";
    FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    SweepPlan plan{};
    readParametersAndWriteCases(path, plan);
    std::remove(path);
    return 0;
}
