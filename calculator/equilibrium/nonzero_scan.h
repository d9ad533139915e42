// Visiting the non-zero entries of a row of floats in order, four entries
// tested at once where the machine compares four floats at once: the sums
// over the species of an element skip the many species without it.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Calls VISIT(j) for every j in 1..N whose entry ROW[j - 1] is not 0 (a NaN
// is not 0; -0 is), in increasing order of j.
template <typename Visit>
inline void forNonZero(const float* row, int32_t n, Visit visit) {
    int32_t j = 1;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    for (; j + 3 <= n; j += 4) {
        int mask = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(row + j - 1), zero));
        while (mask != 0) {
            visit(j + __builtin_ctz(unsigned(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; j <= n; ++j)
        if (row[j - 1] != 0.0f) visit(j);
}
