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
         // ln(n_j / n) above which a gas's affinity is checked

struct Sums {
    double H = 0, S = 0, cp = 0, gas = 0;  // over RT, R, R, moles
};

Sums sums(const Work& w, const State& st) {
    const Problem& p = w.p;
    Sums s;
    for (int32_t j = 0; j < p.ng; ++j) s.gas += w.n[size_t(j)];
    const double lnGas = std::log(s.gas);
    for (int32_t j = 0; j < p.ng; ++j) {
        const double nj = w.n[size_t(j)];
        if (nj == 0.0) continue;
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
    w.at(st.T, st);
    w.potentials(st);
    return verifyOn(w, st);
}

bool verifyOn(Work& w, const State& st) {
    const Problem& p = w.p;
    const Target& t = w.t;
    if (!(st.T > 0.0) || !std::isfinite(st.T) || st.pi.size() != size_t(p.nel)) return false;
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
    w.at(st.T, st);
    w.potentials(st);
    return mixtureOn(w, st, equilibrium);
}

Mixture mixtureOn(Work& w, const State& st, bool equilibrium) {
    const Target& t = w.t;
    const Sums s = sums(w, st);
    Mixture m{};
    m.T = st.T;
    m.P = t.P;
    m.H = s.H * kR * st.T;
    m.S = s.S * kR;
    m.cpFrozen = s.cp * kR;
    m.gas = s.gas;
    m.V = s.gas * kR * st.T / (t.P * kCalPerLitreAtm);
    m.gammaS = s.cp / (s.cp - s.gas);
    m.dlnT = s.gas / s.cp;  // frozen: d ln T / d ln P = n R / cp
    if (!equilibrium) return m;
    // The isentrope's slope from the Newton system itself: from the state, a
    // step to the same entropy at a pressure a little higher is, to first
    // order, d ln n and d ln T per d ln P at constant entropy. Two phases of
    // a compound at their transition take part as they are (their
    // temperature stays, the amounts between them shift).
    w.slopeSolved = false;
    Target along = t;
    along.given = Given::SP;
    along.s0 = m.S;
    const double lnP = w.lnP;
    w.along = &along;
    w.pressureMoved(st, lnP + kSlopeStep);
    bool solved = w.layout(st);
    if (solved) {
        assemble(w, st);
        solved = w.sys.solve(w.x);
    }
    if (solved) {
        const double dlnV = (w.x[w.gasColumn()] + w.x[w.tColumn()]) / kSlopeStep - 1.0;
        const double g = -1.0 / dlnV;
        if (std::isfinite(g) && g > 0.0) m.gammaS = g;
        m.dlnT = w.x[w.tColumn()] / kSlopeStep;
        w.slopeSolved = true;
    }
    w.along = nullptr;
    w.pressureMoved(st, lnP);
    return m;
}

Frozen::Frozen(const Problem& problem, const State& held) : p(problem) {
    // The species present, their amounts and their gases' ln mole fractions,
    // once: along a frozen line only the temperature changes.
    double gas = 0.0;
    for (int32_t j = 0; j < p.ng; ++j)
        if (held.lnn[size_t(j)] - held.lnN > kFloorLog + 1.0) gas += std::exp(held.lnn[size_t(j)]);
    const double lnGas = std::log(gas);
    for (int32_t k = 0; k < p.ns; ++k) {
        double n = 0.0, lnx = 0.0;
        if (k < p.ng) {
            if (held.lnn[size_t(k)] - held.lnN < kFloorLog + 1.0) continue;
            n = std::exp(held.lnn[size_t(k)]);
            lnx = held.lnn[size_t(k)] - lnGas;
        } else {
            if (!held.in[size_t(k - p.ng)]) continue;
            n = held.nc[size_t(k - p.ng)];
        }
        if (!(n > 0.0)) continue;
        species.push_back(k);
        amount.push_back(n);
        logFraction.push_back(lnx);
    }
    gasMoles = gas;
    f.resize(species.size());
}

void Frozen::at(double T, double P, double& S, double& H, double& cp) {
    if (T == lastT && P == lastP) {
        S = lastS;
        H = lastH;
        cp = lastCp;
        return;
    }
    functionsListed(p, T, species.data(), int32_t(species.size()), f.data());
    const double lnP = std::log(P);
    S = H = cp = 0.0;
    for (size_t q = 0; q < species.size(); ++q) {
        const double n = amount[q];
        const bool gas = species[q] < p.ng;
        S += n * (gas ? f[q].s - logFraction[q] - lnP : f[q].s);
        H += n * f[q].h;
        cp += n * f[q].cp;
    }
    lastT = T;
    lastP = P;
    lastS = S;
    lastH = H;
    lastCp = cp;
}

bool Frozen::solveT(double P, double s0, double& T) {
    // Newton's method on ln T; the temperature last evaluated is the answer
    // once the step from it is below 1e-10 (the mixture there is at hand).
    double lnT = std::log(T);
    for (int32_t it = 0; it < 60; ++it) {
        double S, H, cp;
        const double Tk = std::exp(lnT);
        at(Tk, P, S, H, cp);
        if (!(cp > 0.0)) return false;
        double d = (s0 / kR - S) / cp;
        if (std::fabs(d) < 1.0e-10) {
            T = Tk;
            return T > 0.0;
        }
        d = std::max(-0.5, std::min(0.5, d));
        lnT += d;
        if (!std::isfinite(lnT)) return false;
    }
    return false;
}

Mixture Frozen::mixture(double T, double P) {
    double S, H, cp;
    at(T, P, S, H, cp);
    Mixture m{};
    m.T = T;
    m.P = P;
    m.H = H * kR * T;
    m.S = S * kR;
    m.cpFrozen = cp * kR;
    m.gas = gasMoles;
    m.V = gasMoles * kR * T / (P * kCalPerLitreAtm);
    m.gammaS = cp / (cp - gasMoles);
    m.dlnT = gasMoles / cp;
    return m;
}

}  // namespace gibbs
