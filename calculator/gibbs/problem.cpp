// The problem of a species table: the element matrix and the fits, in double.
#include <cmath>

#include "calculator/gibbs/gibbs.h"
#include "calculator/state/calc_state.h"

namespace gibbs {

// Copies the one-based species table into zero-based arrays, then derives from them what the
// solver walks: links between the two records of a gas, a sparse element list per species and
// rings of condensed phases. Gases come first, so an index below ng is a gas and the condensed
// ones are stored at k - ng.
Problem problemFrom(const CalcState& S) {
    Problem p;
    p.nel = S.NEL;
    p.ng = S.NG;
    p.ns = S.NS;
    p.A.assign(size_t(p.ns) * size_t(p.nel), 0.0);
    p.fits.resize(size_t(p.ns));
    p.twin.assign(size_t(p.ns), -1);
    for (int32_t j = 1; j <= S.NEL; ++j)
        if (S.IEL(j) == 0) p.charge = j - 1;
    for (int32_t k = 0; k < p.ns; ++k) {
        for (int32_t i = 0; i < p.nel; ++i) p.A[size_t(k) * size_t(p.nel) + size_t(i)] = S.ASP(i + 1, k + 1);
        Fits& f = p.fits[size_t(k)];
        for (int32_t m = 0; m < 2; ++m) {
            const int32_t r = m + 1;
            const double a[7] = {S.CA1(k + 1, r), S.CA2(k + 1, r), S.CA3(k + 1, r), S.CA4(k + 1, r),
                                 S.CA5(k + 1, r), S.CA6(k + 1, r), S.CA7(k + 1, r)};
            for (int32_t n = 0; n < 7; ++n) f.a[m][n] = a[n];
            f.tmin[m] = S.TMIN(k + 1, r);
            f.tmax[m] = S.TMAX(k + 1, r);
        }
    }
    p.openTop.assign(size_t(p.ns), 0);
    p.piece.assign(size_t(p.ns), -1);
    // Records that take a gas on begin above the reference temperature.
    std::vector<int32_t> upper;
    for (int32_t o = 0; o < p.ng; ++o)
        if (p.fits[size_t(o)].tmin[0] > 300.0) upper.push_back(o);
    for (int32_t k = 0; k < p.ng; ++k) {
        bool continued = false;
        // A start at 1000.5 meets an end at 1000 and links if the formulas match exactly. The link
        // runs both ways so that step can pass the amount in either direction, but only the lower
        // record loses openTop.
        for (int32_t o : upper) {
            if (continued) break;
            if (o == k || std::fabs(p.fits[size_t(o)].tmin[0] - p.fits[size_t(k)].tmax[1]) > 1.0) continue;
            bool same = true;
            for (int32_t i = 0; i < p.nel && same; ++i) same = p.a(k, i) == p.a(o, i);
            continued = same;
            if (same) {
                p.piece[size_t(k)] = o;
                p.piece[size_t(o)] = k;
            }
        }
        p.openTop[size_t(k)] = continued ? 0 : 1;
    }
    // The extra entry closes the last species' range. Rows (1,0,2) and (0,1,0) give first = 0, 2,
    // 3 and element = 0, 2, 1.
    p.first.assign(size_t(p.ns) + 1, 0);
    for (int32_t k = 0; k < p.ns; ++k) {
        p.first[size_t(k)] = int32_t(p.element.size());
        for (int32_t i = 0; i < p.nel; ++i)
            if (p.a(k, i) != 0.0) {
                p.element.push_back(i);
                p.atoms.push_back(p.a(k, i));
            }
    }
    p.first[size_t(p.ns)] = int32_t(p.element.size());
    // Phases of one compound: condensed species of the same formula, in a ring.
    for (int32_t k = p.ng; k < p.ns; ++k) {
        for (int32_t d = 1; d < p.ns - p.ng; ++d) {
            // The wrap closes the ring: phases 0, 1 and 3 of four link 0 to 1, 1 to 3 and 3 to 0,
            // so changeSet's walks end back at their start. A lone phase keeps -1.
            const int32_t o = p.ng + (k - p.ng + d) % (p.ns - p.ng);
            bool same = true;
            for (int32_t i = 0; i < p.nel && same; ++i) same = p.a(k, i) == p.a(o, i);
            if (same) {
                p.twin[size_t(k)] = o;
                break;
            }
        }
    }
    // Must follow the filling of fits, from which it derives its coefficients and ranges.
    prepareFunctions(p);
    return p;
}

double moles(const Problem& p, const State& st, int32_t k) {
    if (k < p.ng) return std::exp(st.lnn[size_t(k)]);
    return st.in[size_t(k - p.ng)] ? st.nc[size_t(k - p.ng)] : 0.0;
}

}  // namespace gibbs
