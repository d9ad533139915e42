// The Newton system of the Gibbs minimisation (RP-1311, eqs. 2.24-2.28 with
// the energy or entropy row): unknowns the element potentials pi_i, the
// condensed amounts' corrections, d ln n of the gas and, given H or S, d ln T.
#include <cmath>

#include "calculator/gibbs/work.h"

namespace gibbs {

void Work::at(double temperature) {
    if (temperature == T) return;
    T = temperature;
    functionsAll(p, T, f.data());
}

void Work::potentials(const State& st) {
    for (int32_t j = 0; j < p.ng; ++j) {
        const Functions& fj = f[size_t(j)];
        mu[size_t(j)] = fj.h - fj.s + st.lnn[size_t(j)] - st.lnN + lnP;
        const double lr = st.lnn[size_t(j)] - st.lnN;
        n[size_t(j)] = lr < kFloorLog + 1.0 ? 0.0 : std::exp(st.lnn[size_t(j)]);
    }
}

bool Work::layout(const State& st) {
    nact = 0;
    for (int32_t c = 0; c < p.ns - p.ng; ++c) {
        if (!st.in[size_t(c)]) continue;
        if (nact >= kMostCondensed) return false;
        act[nact++] = c;
    }
    return size() <= kMostUnknowns;
}

void assemble(Work& w, const State& st) {
    const Problem& p = w.p;
    const int32_t nel = p.nel, gc = w.gasColumn(), tc = w.tColumn();
    const bool tv = w.variableT();
    const bool hp = w.energy().given == Given::HP;
    const int32_t n = w.size();
    Linear& L = w.sys;
    L.clear(n);
    const int32_t rhs = n;
    double sumn = 0.0, sumnh = 0.0, sumnmu = 0.0, sumnhmu = 0.0, sumnhh = 0.0, sumncp = 0.0;
    double sumnS = 0.0, sumnSmu = 0.0, sumnhS = 0.0;
    double b[kMostElements] = {};
    double ah[kMostElements] = {};  // sum a_ij n_j h_j (or S_j for SP)
    for (int32_t j = 0; j < p.ng; ++j) {
        const double nj = w.n[size_t(j)];
        const double lr = st.lnn[size_t(j)] - st.lnN;
        // A gas below 1e-25 of the gas changes no sum by a part in 1e16 of
        // itself; its own step comes from the potentials alone.
        if (nj == 0.0 || lr < kNegligibleLog) continue;
        const Functions& fj = w.f[size_t(j)];
        const double muj = w.mu[size_t(j)];
        const double Sj = fj.s - lr - w.lnP;
        const double e = hp ? fj.h : Sj;  // the energy row's weight of this gas
        const int32_t from = p.first[size_t(j)], to = p.first[size_t(j) + 1];
        for (int32_t u = from; u < to; ++u) {
            const int32_t i = p.element[size_t(u)];
            const double ain = p.atoms[size_t(u)] * nj;
            for (int32_t v = from; v < to; ++v) L.m[i][p.element[size_t(v)]] += ain * p.atoms[size_t(v)];
            L.m[i][gc] += ain;
            b[i] += ain;
            L.m[i][rhs] += ain * muj;
            if (tv) L.m[i][tc] += ain * fj.h;
            ah[i] += ain * e;
        }
        sumn += nj;
        sumnh += nj * fj.h;
        sumnmu += nj * muj;
        sumnhmu += nj * fj.h * muj;
        sumnhh += nj * fj.h * fj.h;
        sumncp += nj * fj.cp;
        sumnS += nj * Sj;
        sumnSmu += nj * Sj * muj;
        sumnhS += nj * fj.h * Sj;
    }
    const double N = std::exp(st.lnN);
    double hc = 0.0, sc = 0.0;
    for (int32_t q = 0; q < w.nact; ++q) {
        const int32_t c = w.act[q], k = p.ng + c, row = nel + q;
        const Functions& fk = w.f[size_t(k)];
        const double nck = st.nc[size_t(c)];
        for (int32_t i = 0; i < nel; ++i) {
            const double a = p.a(k, i);
            L.m[i][row] = a;
            L.m[row][i] = a;
            b[i] += a * nck;
        }
        L.m[row][rhs] = fk.h - fk.s;
        if (tv) L.m[row][tc] = fk.h;
        hc += nck * fk.h;
        sc += nck * fk.s;
        sumncp += nck * fk.cp;
    }
    // The gas row.
    for (int32_t i = 0; i < nel; ++i) L.m[gc][i] = L.m[i][gc];
    for (int32_t i = 0; i < nel; ++i) L.m[i][rhs] += w.t.b0[size_t(i)] - b[i];
    L.m[gc][gc] = sumn - N;
    L.m[gc][rhs] = N - sumn + sumnmu;
    if (tv) L.m[gc][tc] = sumnh;
    if (!tv) return;
    // The energy row: H given (HP) or S given (SP).
    for (int32_t i = 0; i < nel; ++i) L.m[tc][i] = ah[i];
    for (int32_t q = 0; q < w.nact; ++q) {
        const Functions& fk = w.f[size_t(p.ng + w.act[q])];
        L.m[tc][nel + q] = hp ? fk.h : fk.s;
    }
    if (hp) {
        L.m[tc][gc] = sumnh;
        L.m[tc][tc] = sumncp + sumnhh;
        L.m[tc][rhs] = w.energy().h0 / (kR * w.T) - sumnh - hc + sumnhmu;
    } else {
        L.m[tc][gc] = sumnS;
        L.m[tc][tc] = sumncp + sumnhS;
        L.m[tc][rhs] = w.energy().s0 / kR - sumnS - sc + N - sumn + sumnSmu;
    }
}

}  // namespace gibbs
