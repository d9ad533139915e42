// The Newton system of the Gibbs minimisation (RP-1311, eqs. 2.24-2.28 with
// the energy or entropy row): unknowns the element potentials pi_i, the
// condensed amounts' corrections, d ln n of the gas and, given H or S, d ln T.
#include <cmath>

#include "calculator/gibbs/work.h"

namespace gibbs {

void Work::at(double temperature, const State& st) {
    if (temperature == T) return;
    T = temperature;
    functionsHeld(p, T, st.in.data(), f.data());
}

void Work::potentials(const State& st) {
    for (int32_t j = 0; j < p.ng; ++j) {
        const Functions& fj = f[size_t(j)];
        mu[size_t(j)] = fj.h - fj.s + st.lnn[size_t(j)] - st.lnN + lnP;
        const double lr = st.lnn[size_t(j)] - st.lnN;
        n[size_t(j)] = lr < kTraceSumLog ? 0.0 : std::exp(st.lnn[size_t(j)]);
    }
}

void Work::pressureMoved(const State& st, double newLnP) {
    lnP = newLnP;
    for (int32_t j = 0; j < p.ng; ++j) {
        const Functions& fj = f[size_t(j)];
        mu[size_t(j)] = fj.h - fj.s + st.lnn[size_t(j)] - st.lnN + lnP;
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

namespace {

// The system with the gases above ln(n_j / n) = cut in the sums; false when
// an element of the target (or the charge) has no entry on its diagonal.
bool assembleAbove(Work& w, const State& st, double cut) {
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
    // The gases' sums by element: the element block (its upper triangle, the
    // elements of a species come in ascending order), sum a_ij n_j and the
    // same weighted by mu_j, H_j and S_j.
    double G[kMostElements][kMostElements] = {};
    double bn[kMostElements] = {}, bmu[kMostElements] = {}, bh[kMostElements] = {}, bS[kMostElements] = {};
    const double* lnn = st.lnn.data();
    const double lnN = st.lnN, lnP = w.lnP;
    const int32_t* element = p.element.data();
    const double* atoms = p.atoms.data();
    for (int32_t j = 0; j < p.ng; ++j) {
        const double lr = lnn[j] - lnN;
        if (lr < cut) continue;
        double nj = w.n[size_t(j)];
        if (nj == 0.0) nj = std::exp(lnn[j]);  // below the potentials' cut: the fallback's own
        const Functions& fj = w.f[size_t(j)];
        const double muj = w.mu[size_t(j)];
        const double Sj = fj.s - lr - lnP;
        const int32_t from = p.first[size_t(j)], to = p.first[size_t(j) + 1];
        for (int32_t u = from; u < to; ++u) {
            const int32_t i = element[u];
            const double ain = atoms[u] * nj;
            for (int32_t v = u; v < to; ++v) G[i][element[v]] += ain * atoms[v];
            bn[i] += ain;
            bmu[i] += ain * muj;
            bh[i] += ain * fj.h;
            bS[i] += ain * Sj;
        }
        const double nh = nj * fj.h;
        sumn += nj;
        sumnh += nh;
        sumnmu += nj * muj;
        sumnhmu += nh * muj;
        sumnhh += nh * fj.h;
        sumncp += nj * fj.cp;
        sumnS += nj * Sj;
        sumnSmu += nj * Sj * muj;
        sumnhS += nh * Sj;
    }
    double b[kMostElements];
    const double* ah = hp ? bh : bS;  // sum a_ij n_j h_j (or S_j for SP)
    for (int32_t i = 0; i < nel; ++i) {
        for (int32_t k = i; k < nel; ++k) L.m[i][k] = L.m[k][i] = G[i][k];
        L.m[i][gc] = bn[i];
        b[i] = bn[i];
        L.m[i][rhs] = bmu[i];
        if (tv) L.m[i][tc] = bh[i];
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
    bool covered = true;
    for (int32_t i = 0; i < nel; ++i)
        if (L.m[i][i] == 0.0 && (w.t.b0[size_t(i)] > 0.0 || i == p.charge)) covered = false;
    if (!tv) return covered;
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
    return covered;
}

}  // namespace

void assemble(Work& w, const State& st) {
    if (!assembleAbove(w, st, kTraceSumLog)) assembleAbove(w, st, kNegligibleLog);
}

}  // namespace gibbs
