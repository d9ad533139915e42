// Species thermodynamic functions from the two Shomate fits of each species,
// in calorie units with theta = T / 1000:
//   Cp = a1 + a2 th + a3 th^2 + a4 th^3 + a5 / th^2
//   H  = 1000 (a1 th + a2 th^2/2 + a3 th^3/3 + a4 th^4/4 - a5/th + a6)
//   S  = a1 ln th + a2 th + a3 th^2/2 + a4 th^3/3 - a5/(2 th^2) + a7
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calculator/records/format_records.h"
#include "calculator/species/species.h"

namespace {

// Free-energy penalty of a species outside its data: large enough that the
// equilibrium never forms it, and recognisable (9e11 or more) by every caller.
constexpr float kPenalty = 1.0e12f;
// Reference temperature of the fits: below it an out-of-range species takes
// range 1 for its extrapolation.
constexpr float kReferenceT = 298.16f;
// Start of the data of almost every species. Below it (or below the start of
// a species' data, where that is lower) the functions continue from there
// with the heat capacity they have there, so Cp is counted once from the
// last point that has data.
constexpr float kDataStart = 298.15f;
// Half width of the band around the range boundary in which the two fits are
// blended linearly, so that Cp, H and S have no step at the boundary.
constexpr float kBlendHalfWidth = 10.0f;
// Two ranges whose bounds differ by at most this much count as contiguous.
constexpr float kContiguousGap = 1.0f;

struct Powers {
    float th, th2, th3, th4, inv, inv2, lnth;
};

struct Functions {
    float cp, h, s;
};

// The powers of theta = T / 1000 and ln theta that the fits use.
Powers powersAt(float T) {
    Powers p;
    p.th = T / 1000.0f;
    p.th2 = p.th * p.th;
    p.th3 = p.th2 * p.th;
    p.th4 = p.th3 * p.th;
    p.inv = 1.0f / p.th;
    p.inv2 = p.inv * p.inv;
    p.lnth = std::log(p.th);
    return p;
}

[[gnu::always_inline]] inline Functions evaluate(const CalcState& S, int32_t k, int32_t m, const Powers& p) {
    const float a1 = S.CA1(k, m), a2 = S.CA2(k, m), a3 = S.CA3(k, m), a4 = S.CA4(k, m);
    const float a5 = S.CA5(k, m), a6 = S.CA6(k, m), a7 = S.CA7(k, m);
    Functions f;
    f.cp = a1 + a2 * p.th + a3 * p.th2 + a4 * p.th3 + a5 * p.inv2;
    f.h = 1000.0f * (a1 * p.th + a2 * p.th2 * 0.5f + a3 * p.th3 * (1.0f / 3.0f) + a4 * p.th4 * 0.25f -
                     a5 * p.inv + a6);
    f.s = a1 * p.lnth + a2 * p.th + a3 * p.th2 * 0.5f + a4 * p.th3 * (1.0f / 3.0f) - a5 * p.inv2 * 0.5f + a7;
    return f;
}

// The stores of species K's functions, with the penalty of a negative heat
// capacity.
inline void store(CalcState& S, int32_t k, const Functions& f, float penalty, float T) {
    if (f.cp < 0.0f) penalty = kPenalty;
    S.CPMOL(k) = f.cp;
    S.HMOL(k) = f.h;
    S.SMOL(k) = f.s;
    S.GMOL(k) = f.h - T * f.s + penalty;
}

// The species of the list K(1..N), each with its fit M(i) at T itself and no
// penalty before its heat capacity is known: evaluate and store. Four at a
// time where the machine has four-float operations: each lane performs
// evaluate's operations in evaluate's order, and an operation on four
// floats rounds each as the operation on one does.
void evaluateListed(CalcState& S, const int32_t* K, const int32_t* M, int32_t N, const Powers& p, float T) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 th = _mm_set1_ps(p.th), th2 = _mm_set1_ps(p.th2), th3 = _mm_set1_ps(p.th3);
    const __m128 th4 = _mm_set1_ps(p.th4), inv = _mm_set1_ps(p.inv), inv2 = _mm_set1_ps(p.inv2);
    const __m128 lnth = _mm_set1_ps(p.lnth), tv = _mm_set1_ps(T);
    const __m128 half = _mm_set1_ps(0.5f), third = _mm_set1_ps(1.0f / 3.0f), quarter = _mm_set1_ps(0.25f);
    const __m128 thousand = _mm_set1_ps(1000.0f), penalty = _mm_set1_ps(kPenalty), zero = _mm_setzero_ps();
    for (; i + 4 <= N; i += 4) {
        const int32_t* k = K + i;
        const int32_t* m = M + i;
        auto gather = [&](const Mat1<float, kMaxSpecies, kFitRanges>& A) {
            return _mm_setr_ps(A(k[0], m[0]), A(k[1], m[1]), A(k[2], m[2]), A(k[3], m[3]));
        };
        const __m128 a1 = gather(S.CA1), a2 = gather(S.CA2), a3 = gather(S.CA3), a4 = gather(S.CA4);
        const __m128 a5 = gather(S.CA5), a6 = gather(S.CA6), a7 = gather(S.CA7);
        // cp = a1 + a2 th + a3 th^2 + a4 th^3 + a5 / th^2
        __m128 cp = _mm_add_ps(a1, _mm_mul_ps(a2, th));
        cp = _mm_add_ps(cp, _mm_mul_ps(a3, th2));
        cp = _mm_add_ps(cp, _mm_mul_ps(a4, th3));
        cp = _mm_add_ps(cp, _mm_mul_ps(a5, inv2));
        // h = 1000 (a1 th + a2 th^2 0.5 + a3 th^3 (1/3) + a4 th^4 0.25 - a5 / th + a6)
        __m128 h = _mm_mul_ps(a1, th);
        h = _mm_add_ps(h, _mm_mul_ps(_mm_mul_ps(a2, th2), half));
        h = _mm_add_ps(h, _mm_mul_ps(_mm_mul_ps(a3, th3), third));
        h = _mm_add_ps(h, _mm_mul_ps(_mm_mul_ps(a4, th4), quarter));
        h = _mm_sub_ps(h, _mm_mul_ps(a5, inv));
        h = _mm_add_ps(h, a6);
        h = _mm_mul_ps(thousand, h);
        // s = a1 ln th + a2 th + a3 th^2 0.5 + a4 th^3 (1/3) - a5 / th^2 0.5 + a7
        __m128 sv = _mm_mul_ps(a1, lnth);
        sv = _mm_add_ps(sv, _mm_mul_ps(a2, th));
        sv = _mm_add_ps(sv, _mm_mul_ps(_mm_mul_ps(a3, th2), half));
        sv = _mm_add_ps(sv, _mm_mul_ps(_mm_mul_ps(a4, th3), third));
        sv = _mm_sub_ps(sv, _mm_mul_ps(_mm_mul_ps(a5, inv2), half));
        sv = _mm_add_ps(sv, a7);
        // g = h - T s + penalty (1e12 where cp < 0, else +0)
        const __m128 pen = _mm_and_ps(_mm_cmplt_ps(cp, zero), penalty);
        const __m128 g = _mm_add_ps(_mm_sub_ps(h, _mm_mul_ps(tv, sv)), pen);
        alignas(16) float out[4][4];
        _mm_store_ps(out[0], cp);
        _mm_store_ps(out[1], h);
        _mm_store_ps(out[2], sv);
        _mm_store_ps(out[3], g);
        for (int32_t l = 0; l < 4; ++l) {
            S.CPMOL(k[l]) = out[0][l];
            S.HMOL(k[l]) = out[1][l];
            S.SMOL(k[l]) = out[2][l];
            S.GMOL(k[l]) = out[3][l];
        }
    }
#endif
    for (; i < N; ++i) store(S, K[i], evaluate(S, K[i], M[i], p), 0.0f, T);
}

}  // namespace

// GIBBS: molar heat capacity, enthalpy, entropy and free energy of species
// 1..NS at temperature T (K, positive; not modified).
// Reads NS, CA1..CA7, TMIN, TMAX, IOPT(kTraceFunctions). Writes CPMOL, HMOL, SMOL, GMOL;
// GMOL carries +1.0E12 for a species evaluated outside both of its ranges or
// with a negative heat capacity. Above the last bound of its data, and below
// 298.15 K (or below the start of data that begin lower), a species'
// functions continue from that bound with the heat capacity they have there.
// Below 298.15 K only a species whose data begin higher than that is
// outside its data. No flags. With IOPT(kTraceFunctions) = 1 the table of H, S and G is
// written to the report at every call.
// A temperature that is not a positive finite number can only come from a
// search that has lost its way: the case cannot be computed (CASEERR), and
// the table keeps the functions of the last temperature rather than being
// filled with meaningless numbers.
void GIBBS(CalcState& S, float& T) {
    static const FormatList fTitle("(/1X,'T=',F6.0,'  H,S-D,MU-D, 2/LINE')");
    static const FormatList fTable("(2(1X,3E12.4,I3))");

    if (!(T > 0.0f) || !std::isfinite(T)) {
        CASEERR(S, "A TEMPERATURE NOT A NUMBER ABOVE 0 K");
        return;
    }

    const Powers atT = powersAt(T);
    const bool below = T < kDataStart;
    const Powers atStart = below ? powersAt(kDataStart) : atT;
    const float lnStart = below ? std::log(T / kDataStart) : 0.0f;  // used only below kDataStart

    // The species evaluated at T itself with their fit, no penalty pending
    // and no blend: the most of them, evaluated together after the others.
    int32_t listed[kMaxSpecies], fit[kMaxSpecies];
    int32_t nListed = 0;
    for (int32_t k = 1; k <= S.NS; ++k) {
        const float t1 = S.TMAX(k, 1);
        float penalty = 0.0f;
        // Below the start of its data a species' functions are those at the
        // start, continued with the heat capacity there (the polynomial
        // itself runs away below its range, as above it). A species whose
        // data begin at the reference temperature (or lower) exists below
        // it too; one whose data begin higher (a liquid from its melting
        // point, the upper piece of a gas) is outside its data.
        float te = T;
        const Powers* pp = &atT;
        Powers atOwnStart;
        if (T < S.TMIN(k, 1)) {
            te = S.TMIN(k, 1);
            if (te > kReferenceT) penalty = kPenalty;
            if (te == kDataStart) {
                pp = &atStart;
            } else {
                atOwnStart = powersAt(te);
                pp = &atOwnStart;
            }
        }
        const Powers& p = *pp;
        int32_t m;
        if (te >= S.TMIN(k, 1) && te <= t1) {
            m = 1;
        } else if (te > S.TMIN(k, 2) && te <= S.TMAX(k, 2)) {
            m = 2;
        } else {
            penalty = kPenalty;
            m = (te <= kReferenceT) ? 1 : 2;
        }

        Functions f;
        // Within the band, and the two ranges contiguous: the blend.
        const bool blend = te <= t1 + kBlendHalfWidth && te >= t1 - kBlendHalfWidth &&
                           std::fabs(t1 - S.TMIN(k, 2)) <= kContiguousGap;
        if (blend) {
            const Functions f1 = evaluate(S, k, 1, p);
            const Functions f2 = evaluate(S, k, 2, p);
            const float w = (te - (t1 - kBlendHalfWidth)) / (2.0f * kBlendHalfWidth);
            f.cp = (1.0f - w) * f1.cp + w * f2.cp;
            f.h = (1.0f - w) * f1.h + w * f2.h;
            f.s = (1.0f - w) * f1.s + w * f2.s;
        } else if (pp == &atT && penalty == 0.0f) {
            listed[nListed] = k;
            fit[nListed] = m;
            ++nListed;
            continue;
        } else if (penalty != 0.0f && te > S.TMAX(k, 2) && S.TMAX(k, 2) > S.TMIN(k, 2)) {
            // Above the last bound of the data the fit is continued with the
            // heat capacity it has at that bound. The polynomial itself runs
            // away within a few hundred kelvin of a condensed phase's range
            // (a liquid fitted to 600 K gives Cp near 1e6 cal/(mol K) at a
            // chamber temperature), and the trace amount every absent phase
            // keeps would carry that into the mixture's enthalpy and entropy.
            const float tb = S.TMAX(k, 2);
            f = evaluate(S, k, 2, powersAt(tb));
            f.h = f.h + f.cp * (te - tb);
            f.s = f.s + f.cp * std::log(te / tb);
        } else {
            f = evaluate(S, k, m, p);
        }

        if (f.cp < 0.0f) penalty = kPenalty;
        if (te != T) {
            f.h = f.h + f.cp * (T - te);
            f.s = f.s + f.cp * (te == kDataStart ? lnStart : std::log(T / te));
        }
        store(S, k, f, penalty, T);
    }
    evaluateListed(S, listed, fit, nListed, atT, T);

    if (S.IOPT(kTraceFunctions) == 1) {
        WRITE(S, S.IOUT, fTitle, {T});
        ValueList rows;
        for (int32_t k = 1; k <= S.NS; ++k) rows.add(S.HMOL(k)).add(S.SMOL(k)).add(S.GMOL(k)).add(k);
        WRITE(S, S.IOUT, fTable, rows);
    }
}
