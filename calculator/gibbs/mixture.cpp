// Properties of a state: the mixture's enthalpy, entropy, heat capacity and
// gas volume; for an equilibrium its isentropic exponent from the
// derivatives of the composition by ln T and ln P (RP-1311, section 2.5);
// the closing check; and the frozen state of a held composition.
#include <algorithm>
#include <cmath>

#include "calculator/gibbs/work.h"

namespace gibbs {
namespace {

constexpr double kCalPerLitreAtm = 24.21726;  // 101.325 J per l atm over 4.184 J per cal
constexpr double kBalance = 1.0e-7;           // element balance, of the largest amount
constexpr double kAffinity = 1.0e-5;          // affinity over RT of a species present
constexpr double kEnergy = 1.0e-8;            // H or S, of the mixture's own scale
constexpr double kCountedLog = -30.0;
constexpr double kSlopeStep = 1.0e-5;        // d ln P of the isentrope's slope         // ln(n_j / n) above which a gas's affinity is checked

struct Sums {
    double H = 0, S = 0, cp = 0, gas = 0;  // over RT, R, R, moles
};

Sums sums(const Work& w, const State& st) {
    const Problem& p = w.p;
    Sums s;
    for (int32_t j = 0; j < p.ng; ++j) {
        const double lr = st.lnn[size_t(j)] - st.lnN;
        if (lr < kFloorLog + 1.0) continue;
        const double nj = std::exp(st.lnn[size_t(j)]);
        s.gas += nj;
    }
    const double lnGas = std::log(s.gas);
    for (int32_t j = 0; j < p.ng; ++j) {
        const double lr = st.lnn[size_t(j)] - st.lnN;
        if (lr < kFloorLog + 1.0) continue;
        const double nj = std::exp(st.lnn[size_t(j)]);
        const Functions& f = w.f[size_t(j)];
        s.H += nj * f.h;
        s.S += nj * (f.s - (st.lnn[size_t(j)] - lnGas) - w.lnP);
        s.cp += nj * f.cp;
    }
    for (int32_t c = 0; c < p.ns - p.ng; ++c) {
        if (!st.in[size_t(c)]) continue;
        const Functions& f = w.f[size_t(p.ng + c)];
        const double n = st.nc[size_t(c)];
        s.H += n * f.h;
        s.S += n * f.s;
        s.cp += n * f.cp;
    }
    return s;
}

}  // namespace

bool verify(const Problem& p, const Target& t, const State& st) {
    if (!(st.T > 0.0) || !std::isfinite(st.T) || st.pi.size() != size_t(p.nel)) return false;
    Work w(p, t);
    w.lnP = std::log(t.P);
    w.at(st.T);
    w.potentials(st);
    double b[kMostElements] = {};
    double most = 0.0;
    for (int32_t i = 0; i < p.nel; ++i) most = std::max(most, std::fabs(t.b0[size_t(i)]));
    for (int32_t k = 0; k < p.ns; ++k) {
        const double n = moles(p, st, k);
        if (k >= p.ng && n < 0.0) return false;
        for (int32_t i = 0; i < p.nel; ++i) b[i] += p.a(k, i) * n;
    }
    for (int32_t i = 0; i < p.nel; ++i)
        if (!(std::fabs(b[i] - t.b0[size_t(i)]) <= kBalance * most)) return false;
    auto share = [&](int32_t k) {
        double a = 0.0;
        for (int32_t i = 0; i < p.nel; ++i) a += p.a(k, i) * st.pi[size_t(i)];
        return a;
    };
    for (int32_t j = 0; j < p.ng; ++j) {
        if (st.lnn[size_t(j)] - st.lnN < kCountedLog) continue;
        if (!(std::fabs(w.mu[size_t(j)] - share(j)) <= kAffinity)) return false;
    }
    for (int32_t c = 0; c < p.ns - p.ng; ++c) {
        const int32_t k = p.ng + c;
        const Functions& f = w.f[size_t(k)];
        const double a = f.h - f.s - share(k);
        if (st.in[size_t(c)]) {
            if (!(std::fabs(a) <= kAffinity)) return false;
        } else if (f.inData) {
            bool present = true;
            for (int32_t i = 0; i < p.nel; ++i)
                if (p.a(k, i) != 0.0 && !(t.b0[size_t(i)] > 0.0) && i != p.charge) present = false;
            if (present && !(a >= -kAffinity)) return false;
        }
    }
    if (t.given != Given::TP) {
        const Sums s = sums(w, st);
        const double scale = std::max(1.0, s.gas + std::fabs(s.H)) ;
        if (t.given == Given::HP && !(std::fabs(s.H - t.h0 / (kR * st.T)) <= kEnergy * scale)) return false;
        if (t.given == Given::SP && !(std::fabs(s.S - t.s0 / kR) <= kEnergy * std::max(1.0, std::fabs(s.S))))
            return false;
    }
    return true;
}

Mixture mixture(const Problem& p, const Target& t, const State& st, bool equilibrium) {
    Work w(p, t);
    w.lnP = std::log(t.P);
    w.at(st.T);
    w.potentials(st);
    const Sums s = sums(w, st);
    Mixture m;
    m.T = st.T;
    m.P = t.P;
    m.H = s.H * kR * st.T;
    m.S = s.S * kR;
    m.cpFrozen = s.cp * kR;
    m.gas = s.gas;
    m.V = s.gas * kR * st.T / (t.P * kCalPerLitreAtm);
    m.gammaS = s.cp / (s.cp - s.gas);
    if (!equilibrium) return m;
    // The isentrope's slope from the Newton system itself: from the state, a
    // step to the same entropy at a pressure a little higher is, to first
    // order, d ln n and d ln T per d ln P at constant entropy. Two phases of
    // a compound at their transition take part as they are (their
    // temperature stays, the amounts between them shift).
    Target along = t;
    along.given = Given::SP;
    along.s0 = m.S;
    Work d(p, along);
    d.lnP = w.lnP + kSlopeStep;
    d.at(st.T);
    d.potentials(st);
    if (!d.layout(st)) return m;
    assemble(d, st);
    if (!d.sys.solve(d.x)) return m;
    const double dlnV = (d.x[d.gasColumn()] + d.x[d.tColumn()]) / kSlopeStep - 1.0;
    const double g = -1.0 / dlnV;
    if (std::isfinite(g) && g > 0.0) m.gammaS = g;
    return m;
}

bool frozenAt(const Problem& p, const State& held, double P, double s0, double& T) {
    Target t;
    t.P = P;
    Work w(p, t);
    w.lnP = std::log(P);
    double lnT = std::log(T);
    for (int32_t it = 0; it < 60; ++it) {
        w.at(std::exp(lnT));
        const Sums s = sums(w, held);
        if (!(s.cp > 0.0)) return false;
        double d = (s0 / kR - s.S) / s.cp;
        d = std::max(-0.5, std::min(0.5, d));
        lnT += d;
        if (!std::isfinite(lnT)) return false;
        if (std::fabs(d) < 1.0e-12) {
            T = std::exp(lnT);
            return T > 0.0;
        }
    }
    return false;
}

Mixture frozenMixture(const Problem& p, const State& held, double T, double P) {
    Target t;
    t.P = P;
    State st = held;
    st.T = T;
    return mixture(p, t, st, false);
}

}  // namespace gibbs
