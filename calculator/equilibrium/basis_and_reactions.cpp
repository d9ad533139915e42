// Component basis and formation reactions: ranking of species, selection of
// NEL linearly independent basis species with the inverse of their element
// matrix, exact element balance on a new basis, reaction coefficients and
// reaction free energies, and replacement of basis species that do not exist
// at the temperature.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calculator/equilibrium/equilibrium.h"
#include "calculator/equilibrium/equilibrium_constants.h"
#include "calculator/records/format_records.h"

namespace {

// A candidate column whose residual after orthogonalisation sums to less than
// this (absolute, atoms per formula unit) is a combination of accepted ones.
constexpr float kDependence = 0.1f;
// Reaction coefficients this small are round-off of the inversion: store 0 so
// that a species is not tied to a basis species it does not contain.
constexpr float kCoefZero = 0.0051f;

// The ranking is the repeated choice of the largest remaining key, the
// lowest index winning ties; sorting by (key descending, index ascending)
// gives the same order in N log N instead of N^2. The keys, at least 0 and
// never NaN after fmax, are sorted as integers: the bit pattern of a
// non-negative float rises with its value (-0 is taken as +0, which it
// equals), so its complement above the index sorts in that order, without
// the indirect comparisons of an index sort.
template <typename KeyArray>
void rankKeys(Vec1<int32_t, kMaxSpecies>& IORD, const KeyArray& KEY, int32_t N) {
    if (N < 1) return;
    uint64_t order[kMaxSpecies];
    for (int32_t i = 1; i <= N; ++i) {
        float w = std::fmax(KEY(i), 0.0f);
        if (w == 0.0f) w = 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &w, sizeof bits);
        order[i - 1] = (uint64_t(~bits) << 32) | uint32_t(i);
    }
    std::sort(order, order + N);
    for (int32_t i = 1; i <= N; ++i) IORD(i) = int32_t(order[i - 1] & 0xffffffffu);
}

}  // namespace

// RANK: IORD(1..N) = indices 1..N in decreasing order of KEY, keys below 0
// counting as 0, equal keys in increasing index order. KEY is not changed;
// N <= 400. No shared state, no flags.
void RANK(CalcState& S, Vec1<int32_t, kMaxSpecies>& IORD, const Vec1<float, kMaxSpecies>& KEY, int32_t N) {
    (void)S;
    rankKeys(IORD, KEY, N);
}
void RANK(CalcState& S, Vec1<int32_t, kMaxSpecies>& IORD, const Vec1<float, kMaxSpecies + 1>& KEY, int32_t N) {
    (void)S;
    rankKeys(IORD, KEY, N);
}

// DEFIOJ: new basis selection, only when flag 1 is raised (tested and
// lowered, then raised again for REACT). Species are offered in decreasing
// RKEY order; the first NEL that are independent of those accepted before
// them become the basis. Writes IORD, ISTAT (0 basis, 9 others), IBAS, BINV
// (the inverse of the basis element matrix, transposed) and X through
// ADJUST. When the ranking runs out the run ends with "CANT FIND BASIS".
void DEFIOJ(CalcState& S) {
    static const FormatList fNoBasis("(17H0CANT FIND BASIS )");
    int32_t j = 0;
    SLITET(S, kNewBasis, j);
    if (j == kWasLowered) return;
    SLITE(S, kNewBasis);
    RANK(S, S.IORD, S.RKEY, S.NS);
    for (int32_t k = 1; k <= S.NS; ++k) S.ISTAT(k) = kStepped;

    int32_t l = 0;
    for (int32_t k = 1; k <= S.NEL; ++k) {
        for (;;) {
            ++l;
            if (l > S.NS) {
                // The species cannot span the elements: no equilibrium can be
                // formed for this propellant, so the run cannot go on.
                WRITE(S, S.IOUT, fNoBasis, {});
                RUNERR(S, S.io.speciesName, "cannot find a basis: the species do not span the elements");
            }
            const int32_t c = S.IORD(l);
            for (int32_t m = 1; m <= S.NEL; ++m) S.BINV(m, k) = S.ASP(m, c);
            LINDEP(S, k);
            int32_t indep = 0;
            SLITET(S, kIndependentColumn, indep);
            if (indep == kRaised) {
                S.ISTAT(c) = kBasis;
                S.IBAS(k) = c;
                break;
            }
        }
    }
    ADJUST(S);
}

// LINDEP: orthogonalises column K of BINV against the accepted columns
// 1..K-1 (modified Gram-Schmidt, recorded in solver.DSQ and solver.UTR).
// Raises flag 2 when the column is independent (residual sum >= 0.1). After
// the NEL-th accepted column BINV is replaced, in place, by the transposed
// inverse of the basis element matrix: B^-1 = U D^-1 W^T with W = B U.
void LINDEP(CalcState& S, int32_t K) {
    Vec1<float, kMaxElements>& DSQ = S.solver.DSQ;
    Mat1<float, kMaxElements, kMaxElements>& UTR = S.solver.UTR;
    const int32_t nel = S.NEL;
    UTR(K, K) = 1.0f;
    for (int32_t i = 1; i <= K - 1; ++i) {
        UTR(i, K) = 0.0f;
        float dot = 0.0f;
        for (int32_t m = 1; m <= nel; ++m) dot += S.BINV(m, K) * S.BINV(m, i);
        if (dot == 0.0f) continue;
        const float fac = dot / DSQ(i);
        for (int32_t m = 1; m <= nel; ++m) S.BINV(m, K) = S.BINV(m, K) - fac * S.BINV(m, i);
        float resid = 0.0f;
        for (int32_t m = 1; m <= nel; ++m) resid += std::fabs(S.BINV(m, K));
        if (resid < kDependence) return;
        for (int32_t m = 1; m <= i; ++m) UTR(m, K) = UTR(m, K) - fac * UTR(m, i);
    }
    float dsq = 0.0f;
    for (int32_t m = 1; m <= nel; ++m) dsq += S.BINV(m, K) * S.BINV(m, K);
    DSQ(K) = dsq;
    SLITE(S, kIndependentColumn);
    if (K < nel) return;

    for (int32_t i = 1; i <= nel; ++i) {
        for (int32_t j = 1; j <= nel; ++j) {
            float sum = 0.0f;
            for (int32_t l = i; l <= nel; ++l) sum += S.BINV(j, l) * UTR(i, l) / DSQ(l);
            S.BINV(j, i) = sum;
        }
    }
}

// ADJUST: corrects the basis amounts X(IBAS(k)) by B^-1 times the element
// residual BGA - sum_k X(k) ASP(., k), so that the element balances hold
// exactly on a freshly inverted basis. Reads BGA, ASP, X, BINV, IBAS; writes
// X. A basis amount may become negative (the passes repair it).
void ADJUST(CalcState& S) {
    float res[kMaxElements + 1];
    for (int32_t i = 1; i <= S.NEL; ++i) {
        float sum = 0.0f;
        for (int32_t j = 1; j <= S.NS; ++j) sum += S.X(j) * S.ASP(i, j);
        res[i] = S.BGA(i) - sum;
    }
    float dxb[kMaxElements + 1];
    for (int32_t k = 1; k <= S.NEL; ++k) {
        float sum = 0.0f;
        for (int32_t i = 1; i <= S.NEL; ++i) sum += res[i] * S.BINV(i, k);
        dxb[k] = sum;
    }
    for (int32_t k = 1; k <= S.NEL; ++k) S.X(S.IBAS(k)) = S.X(S.IBAS(k)) + dxb[k];
}

namespace {

// The reaction coefficients RCOEF(j,k) = sum_l ASP(l,j) BINV(l,k) for NEL
// components, small ones stored as 0. Each species' sum runs over l in
// order from 0, as a single sum would; the species are independent, so the
// sums of all of them advance together along the contiguous rows of ASP.
template <int32_t NEL>
void reactionCoefficients(CalcState& S) {
    float sum[kMaxSpecies + 1];
    const int32_t ns = S.NS;
    for (int32_t k = 1; k <= NEL; ++k) {
        for (int32_t sp = 1; sp <= ns; ++sp) sum[sp] = 0.0f;
        for (int32_t l = 1; l <= NEL; ++l) {
            const float b = S.BINV(l, k);
            const float* a = &S.ASP(l, 1);
            for (int32_t sp = 1; sp <= ns; ++sp) sum[sp] += a[sp - 1] * b;
        }
        for (int32_t sp = 1; sp <= ns; ++sp) S.RCOEF(sp, k) = std::fabs(sum[sp]) <= kCoefZero ? 0.0f : sum[sp];
    }
}

// DGRT(j) = (GMOL(j) - sum_k RCOEF(j,k) GMOL(IBAS(k))) / (R T) for NEL
// components. With every basis free energy finite, a zero coefficient adds
// an exact zero to the sum (which starts at +0 and so stays as it is) and
// is added without a test; otherwise zero coefficients are left out.
template <int32_t NEL>
void reactionFreeEnergies(CalcState& S, float T) {
    float gb[NEL + 1];
    bool finite = true;
    for (int32_t k = 1; k <= NEL; ++k) {
        gb[k] = S.GMOL(S.IBAS(k));
        finite = finite && std::isfinite(gb[k]);
    }
    if (finite) {
        int32_t sp = 1;
#if defined(__SSE2__)
        // Four species at a time, each lane the same products, sums,
        // difference, product and quotient as one species alone.
        const __m128 invR = _mm_set1_ps(kInvGasConstant);
        const __m128 tv = _mm_set1_ps(T);
        for (; sp + 3 <= S.NS; sp += 4) {
            const float* r0 = &S.RCOEF(sp, 1);
            const float* r1 = &S.RCOEF(sp + 1, 1);
            const float* r2 = &S.RCOEF(sp + 2, 1);
            const float* r3 = &S.RCOEF(sp + 3, 1);
            __m128 sum = _mm_setzero_ps();
            for (int32_t k = 1; k <= NEL; ++k) {
                const __m128 c = _mm_setr_ps(r0[k - 1], r1[k - 1], r2[k - 1], r3[k - 1]);
                sum = _mm_add_ps(sum, _mm_mul_ps(c, _mm_set1_ps(gb[k])));
            }
            const __m128 g = _mm_loadu_ps(&S.GMOL(sp));
            _mm_storeu_ps(&S.DGRT(sp), _mm_div_ps(_mm_mul_ps(_mm_sub_ps(g, sum), invR), tv));
        }
#endif
        for (; sp <= S.NS; ++sp) {
            float sum = 0.0f;
            const float* row = &S.RCOEF(sp, 1);
            for (int32_t k = 1; k <= NEL; ++k) sum += row[k - 1] * gb[k];
            S.DGRT(sp) = (S.GMOL(sp) - sum) * kInvGasConstant / T;
        }
        return;
    }
    for (int32_t sp = 1; sp <= S.NS; ++sp) {
        float sum = 0.0f;
        const float* row = &S.RCOEF(sp, 1);
        for (int32_t k = 1; k <= NEL; ++k) {
            const float c = row[k - 1];
            if (c != 0.0f) sum += c * gb[k];
        }
        S.DGRT(sp) = (S.GMOL(sp) - sum) * kInvGasConstant / T;
    }
}

template <int32_t NEL>
void reactions(CalcState& S, float T, bool newBasis) {
    if (newBasis) {
        reactionCoefficients<NEL>(S);
        reactionTermsChanged(S.solver);
    }
    reactionFreeEnergies<NEL>(S, T);
}

}  // namespace

// REACT: with flag 1 raised (tested and lowered here) the reaction
// coefficients RCOEF(j,k) = sum_l ASP(l,j) BINV(l,k) of every species on
// the new basis, small ones stored as 0; then always DGRT(j), the free-energy
// change of species j's formation reaction over R T, from GMOL at T (K).
// With IOPT(kTraceBasis) = 1 the logarithms and the basis are written to the report.
void REACT(CalcState& S, float& T) {
    static const FormatList fHead("(22H0LOGS OF EQUIL CONST,S)");
    static const FormatList fLogs("(' ',1PE11.4,9E12.4)");
    static const FormatList fBasis("(10(5X,I7))");
    int32_t j = 0;
    SLITET(S, kNewBasis, j);
    const bool newBasis = j == kRaised;
    // One instance per component count: every loop over the components has
    // a fixed length.
    switch (S.NEL) {
        case 0: reactions<0>(S, T, newBasis); break;
        case 1: reactions<1>(S, T, newBasis); break;
        case 2: reactions<2>(S, T, newBasis); break;
        case 3: reactions<3>(S, T, newBasis); break;
        case 4: reactions<4>(S, T, newBasis); break;
        case 5: reactions<5>(S, T, newBasis); break;
        case 6: reactions<6>(S, T, newBasis); break;
        case 7: reactions<7>(S, T, newBasis); break;
        case 8: reactions<8>(S, T, newBasis); break;
        case 9: reactions<9>(S, T, newBasis); break;
        case 10: reactions<10>(S, T, newBasis); break;
        case 11: reactions<11>(S, T, newBasis); break;
        case 12: reactions<12>(S, T, newBasis); break;
        default: indexFault(S.NEL, kMaxElements);
    }
    if (S.IOPT(kTraceBasis) == 1) {
        WRITE(S, S.IOUT, fHead, {});
        ValueList logs;
        for (int32_t sp = 1; sp <= S.NS; ++sp) logs.add(S.DGRT(sp));
        WRITE(S, S.IOUT, fLogs, logs);
        ValueList basis;
        for (int32_t k = 1; k <= S.NEL; ++k) basis.add(S.IBAS(k));
        WRITE(S, S.IOUT, fBasis, basis);
    }
}

// FIXBAS: every basis species that does not exist at the temperature of the
// last GIBBS call (GMOL >= 9e11) hands its amount to the first condensed
// species that exists, belongs to the same component and to no other; that
// species becomes the basis species (ISTAT 0), the old one is released
// (ISTAT 9). RCOEF is not touched. Reads NS, NG, NEL, GMOL, RCOEF; writes
// X, IBAS, ISTAT. No flags.
void FIXBAS(CalcState& S) {
    if (S.NS == S.NG) return;
    for (int32_t k = 1; k <= S.NEL; ++k) {
        const int32_t b = S.IBAS(k);
        if (available(S, b)) continue;
        for (int32_t j = S.NG + 1; j <= S.NS; ++j) {
            if (S.RCOEF(j, k) == 0.0f || unavailable(S, j)) continue;
            bool single = true;
            for (int32_t m = 1; m <= S.NEL; ++m)
                if (m != k && S.RCOEF(j, m) != 0.0f) single = false;
            if (!single) continue;
            const float xb = S.X(b);
            S.X(b) = S.X(j);
            S.X(j) = xb;
            S.IBAS(k) = j;
            S.ISTAT(j) = kBasis;
            S.ISTAT(b) = kStepped;
            break;
        }
    }
}
