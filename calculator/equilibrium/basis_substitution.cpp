// The basis exchange: a basis species leaves, another species enters, and
// every reaction is rewritten on the new basis. The substitution runs four
// components at a time where the machine has SSE2, with the same
// single-precision products and sums as one at a time.
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calculator/equilibrium/equilibrium.h"
#include "calculator/equilibrium/equilibrium_constants.h"
#include "calculator/equilibrium/reaction_terms.h"
#include "calculator/records/format_records.h"

namespace {

// Coefficients below these are round-off of the basis substitution.
constexpr float kSubstMin = 1.0e-4f;
constexpr float kSubstZero = 1.0e-5f;

// For each pattern of kept coefficients among 8 components (bit m - 1 for
// component m), the components in ascending order and their number.
constexpr int32_t kTermPatternBits = 8;
struct TermPatterns {
    uint8_t k[1 << kTermPatternBits][kTermPatternBits];
    uint8_t n[1 << kTermPatternBits];
};
constexpr TermPatterns makeTermPatterns() {
    TermPatterns p{};
    for (int32_t bits = 0; bits < (1 << kTermPatternBits); ++bits) {
        int32_t n = 0;
        for (int32_t m = 1; m <= kTermPatternBits; ++m)
            if (bits & (1 << (m - 1))) p.k[bits][n++] = uint8_t(m);
        p.n[bits] = uint8_t(n);
    }
    return p;
}
constexpr TermPatterns kTermPatterns = makeTermPatterns();
static_assert(ReactionTerms::kCols >= kTermPatternBits, "a pattern's components fit a row of terms");

#if defined(__SSE2__)
// One row of the substitution for up to 8 components, four at a time: the
// same single-precision products and sums as one at a time (no fused
// multiply-add), the kept coefficients a pattern of bits whose components
// come from the table. A row's coefficients are zero or not in no order a
// branch could learn. Reads the row's first 8 floats (its own, a row holds
// 12 components or more), writes its first NEL.
template <int32_t NEL>
inline void substituteRow(float* row, const float* rowJ8, float c, const __m128* laneK, ReactionTerms& t,
                          int32_t l) {
    static_assert(NEL >= 0 && NEL <= kTermPatternBits, "two vectors of four");
    constexpr int32_t kVectors = NEL > 4 ? 2 : 1;
    const __m128 cv = _mm_set1_ps(c);
    const __m128 minusC = _mm_set1_ps(-c);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 zero = _mm_set1_ps(kSubstZero);
    float out[8];
    float sizes[8];
    uint32_t kept = 0;
    uint32_t nan = 0;
    for (int32_t h = 0; h < kVectors; ++h) {
        __m128 v = _mm_add_ps(_mm_loadu_ps(row + 4 * h), _mm_mul_ps(cv, _mm_loadu_ps(rowJ8 + 4 * h)));
        // The leaving basis species' coefficient: -c.
        v = _mm_or_ps(_mm_andnot_ps(laneK[h], v), _mm_and_ps(laneK[h], minusC));
        const __m128 size = _mm_andnot_ps(sign, v);
        const __m128 keep = _mm_cmpnle_ps(size, zero);  // a NaN is kept
        const __m128 s = _mm_and_ps(size, keep);
        _mm_storeu_ps(out + 4 * h, _mm_and_ps(v, keep));
        _mm_storeu_ps(sizes + 4 * h, s);
        kept |= uint32_t(_mm_movemask_ps(keep)) << (4 * h);
        nan |= uint32_t(_mm_movemask_ps(_mm_cmpunord_ps(s, s))) << (4 * h);
    }
    constexpr uint32_t lanes = (uint32_t(1) << NEL) - 1;
    kept &= lanes;
    nan &= lanes;
    std::memcpy(row, out, sizeof(float) * NEL);
    std::memcpy(t.k[l], kTermPatterns.k[kept], kTermPatternBits);
    t.n[l] = kTermPatterns.n[kept];
    if (nan != 0) {
        // The first NaN stays the peak, as one at a time.
        t.peak[l] = sizes[__builtin_ctz(nan)];
        return;
    }
    // The largest of the kept sizes, the lanes past NEL left out.
    float most = 0.0f;
    for (int32_t m = 0; m < NEL; ++m) most = sizes[m] > most ? sizes[m] : most;
    t.peak[l] = most;
}
#endif

// TABLO's substitution of the entering species' reaction into every other
// one, for NEL components (a fixed-length loop unrolls), and J's unit row.
// Row J is read from a copy: it does not change while the other rows do.
// The gathered terms of the passes, when they are RCOEF's, follow the rows
// that change; otherwise they are marked stale.
template <int32_t NEL>
void substituteRows(CalcState& S, int32_t J, int32_t K) {
    ReactionTerms& t = S.solver.terms;
    const bool follow = t.species == S.NS && t.components == NEL;
    float rowJ[NEL > 0 ? NEL : 1];
    for (int32_t m = 1; m <= NEL; ++m) rowJ[m - 1] = S.RCOEF(J, m);
    const float pivot = S.RCOEF(J, K);
#if defined(__SSE2__)
    float rowJ8[kTermPatternBits] = {};
    for (int32_t m = 1; m <= NEL && m <= kTermPatternBits; ++m) rowJ8[m - 1] = rowJ[m - 1];
    const __m128i lane = _mm_set1_epi32(K - 1);
    const __m128 laneK[2] = {_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_setr_epi32(0, 1, 2, 3), lane)),
                             _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_setr_epi32(4, 5, 6, 7), lane))};
#endif
    for (int32_t l = 1; l <= S.NS; ++l) {
        if (S.ISTAT(l) < kBasis || l == J) continue;
        if (std::fabs(S.RCOEF(l, K)) < kSubstMin) continue;
        float* row = &S.RCOEF(l, 1);
        const float c = -row[K - 1] / pivot;
#if defined(__SSE2__)
        if constexpr (NEL >= 1 && NEL <= kTermPatternBits) {
            substituteRow<NEL>(row, rowJ8, c, laneK, t, l);
            continue;
        }
#endif
        for (int32_t m = 1; m <= NEL; ++m) row[m - 1] = row[m - 1] + c * rowJ[m - 1];
        row[K - 1] = -c;
        // Round-off to 0; the coefficients kept are the row's terms.
        int32_t n = 0;
        float peak = 0.0f;
        for (int32_t m = 1; m <= NEL; ++m) {
            const float v = row[m - 1];
            if (std::fabs(v) <= kSubstZero) {
                row[m - 1] = 0.0f;
                continue;
            }
            t.k[l][n] = uint8_t(m);
            ++n;
            const float size = std::fabs(v);
            if (size > peak || size != size) peak = size;  // a NaN stays
        }
        t.n[l] = uint8_t(n);
        t.peak[l] = peak;
    }
    for (int32_t m = 1; m <= NEL; ++m) S.RCOEF(J, m) = 0.0f;
    S.RCOEF(J, K) = 1.0f;
    if (follow)
        gatherRow<NEL>(S, t, J);
    else
        reactionTermsChanged(S.solver);
}

}  // namespace

// TABLO: basis species IB of component K leaves, species J enters. Every
// species' reaction is rewritten on the new basis (basis K = (J - sum of J's
// other basis species) / RCOEF(J,K)), J gets the unit row, IBAS(K) = J,
// ISTAT(J) = kBasis, ISTAT(IB) = kStepped, and DGRT is recomputed at TK (flag 1 is
// lowered during passes, so REACT keeps RCOEF). IOPT(kTraceExchange) = 1 reports it.
void TABLO(CalcState& S, int32_t IB, int32_t J, int32_t K) {
    static const FormatList fSwap("(3I5,3X,A8,' REPLACED BY ',A8)");
    switch (S.NEL) {
        case 0: substituteRows<0>(S, J, K); break;
        case 1: substituteRows<1>(S, J, K); break;
        case 2: substituteRows<2>(S, J, K); break;
        case 3: substituteRows<3>(S, J, K); break;
        case 4: substituteRows<4>(S, J, K); break;
        case 5: substituteRows<5>(S, J, K); break;
        case 6: substituteRows<6>(S, J, K); break;
        case 7: substituteRows<7>(S, J, K); break;
        case 8: substituteRows<8>(S, J, K); break;
        case 9: substituteRows<9>(S, J, K); break;
        case 10: substituteRows<10>(S, J, K); break;
        case 11: substituteRows<11>(S, J, K); break;
        case 12: substituteRows<12>(S, J, K); break;
        default: indexFault(S.NEL, kMaxElements);
    }
    S.IBAS(K) = J;
    S.ISTAT(J) = kBasis;
    S.ISTAT(IB) = kStepped;
    REACT(S, S.TK);
    if (S.IOPT(kTraceExchange) == 1) WRITE(S, S.IOUT, fSwap, {IB, J, K, S.SNAME(IB), S.SNAME(J)});
}
