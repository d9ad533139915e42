// Fuzz target: species selection on an arbitrary species data file, then the
// species functions of whatever was selected. A damaged file must end in a
// run-time error (returned here through the hook), never in a crash or an
// out-of-bounds table.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "calculator/species/species.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t which = data[0];
    fuzzing::FuzzState F(nullptr, 0);
    CalcState& S = *F.S;
    S.io.species = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
    if (S.io.species == nullptr) return 0;
    std::snprintf(S.io.speciesName, sizeof S.io.speciesName, "%s", "JANNAF.DAT");
    // Element systems of the first byte: H C N O, or with AL CL, or nearly full.
    static const int32_t kSystems[3][12] = {{1, 6, 7, 8}, {1, 6, 7, 8, 13, 17}, {1, 3, 5, 6, 7, 8, 9, 11, 12, 13, 17}};
    static const int32_t kCounts[3] = {4, 6, 11};
    const int s = which % 3;
    for (int32_t j = 1; j <= kCounts[s]; ++j) {
        S.IEL(j) = kSystems[s][j - 1];
        S.ELSYM(j).set(ELTAB[S.IEL(j)]);
    }
    S.NEL = kCounts[s];
    S.IOPT(2) = (which >> 2) & 1;
    S.IOPT(8) = (which >> 3) & 1;
    if (setjmp(F.recovery.jump) == 0) {
        int32_t ierr = 0;
        SEARCH(S, ierr);
        if (S.NS < 0 || S.NS > kMaxSpecies || S.NG > S.NS || S.NSV != S.NS + 1) __builtin_trap();
        for (float T : {250.0f, 298.15f, 995.0f, 1000.0f, 3000.0f, 6000.0f}) GIBBS(S, T);
    }
    std::fclose(S.io.species);
    S.io.species = nullptr;
    return 0;
}
