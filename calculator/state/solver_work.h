// Values the routines of this subsystem keep between calls. Plain data only:
// the whole calculation state is zero-filled at start.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "calculator/state/capacities.h"
#include "calculator/state/vec1.h"

struct CalcState;

// The last logarithm taken of each species' amount, keyed by the amount's bit
// pattern: a logarithm depends on nothing but its argument, so a stored one
// stays right whatever species table, case or temperature comes next. The
// zero-filled start matches no positive amount.
struct LogCache {
    static constexpr int32_t kSlots = kMaxSpecies + 1;  // species 1..400
    uint32_t bits[kSlots];
    float value[kSlots];
};

// ln x (x > 0) for species j, from the cache when x is the amount it last saw.
inline float cachedLog(LogCache& c, int32_t j, float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    if (c.bits[j] != b) {
        c.bits[j] = b;
        c.value[j] = std::log(x);
    }
    return c.value[j];
}

// Where the non-zero reaction coefficients of every species are, in
// component order, as the correction passes visit them: a species' few
// components instead of a test of each for 0. Gathered from RCOEF by the first pass after a
// routine that writes RCOEF has marked them stale (SPECIES = 0, as at the
// zero-filled start); a pass also gathers them anew when the species or
// component count differs from theirs.
struct ReactionTerms {
    static constexpr int32_t kRows = kMaxSpecies + 1;  // species 0..400
    static constexpr int32_t kCols = kMaxElements;   // components 1..12
    int32_t species;     // NS gathered (0: stale)
    int32_t components;  // NEL gathered
    uint8_t n[kRows];          // non-zero coefficients of species j
    uint8_t k[kRows][kCols];   // their components, ascending
    float peak[kRows];         // the largest magnitude among them (NaN when one is NaN)
};

struct SolverWork {
    // Gram-Schmidt record of the basis selection in progress (LINDEP): kept
    // from one candidate column to the next while DEFIOJ offers them.
    Vec1<float, kMaxElements> DSQ;       // squared length of orthogonalised column i
    Mat1<float, kMaxElements, kMaxElements> UTR;   // unit upper-triangular: column i = sum_m UTR(m,i) * accepted species m
    LogCache lnCache;          // ln X(j) of the correction passes and THERMO
    ReactionTerms terms;       // the non-zero reaction coefficients of the passes
    // When set, called at the end of every EQUIL with its temperature (K),
    // pressure (atm) and mode: the tests check the element balance and the
    // reaction equilibrium of every composition a whole run computes.
    void (*equilibriumHook)(const CalcState& S, float T, float P, int32_t MODE, void* context);
    void* equilibriumContext;
    // Equilibria in a row, since the last one that converged, whose every
    // remedy failed; zero at the start of each case.
    int32_t remedyFailures;
};

// Marks the gathered reaction terms stale: every routine that writes RCOEF
// calls it.
inline void reactionTermsChanged(SolverWork& w) { w.terms.species = 0; }
