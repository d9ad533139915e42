// The iteration: Newton steps with the step control of RP-1311 (eqs. 3.1-3.2)
// to convergence on a set of condensed species, then the set's tests: a
// phase that has left its data hands its amount to the phase of the same
// compound that holds at the temperature (both phases together, at their
// transition temperature, when the state lies on it), a species whose
// amount falls below zero leaves, and an absent species whose affinity is
// negative enters.
#include <algorithm>
#include <cmath>

#include "calculator/gibbs/work.h"

namespace gibbs {
namespace {

constexpr int32_t kMostIterations = 80;   // Newton steps on one set of condensed species
constexpr int32_t kMostChanges = 40;      // changes of the set in one solve
// Corrections relative to the moles, and d ln T, of a full step that ends
// the iteration: Newton's error after such a step is of their square, far
// below any printed digit. A state that then fails the closing check goes
// on to the tight ones.
constexpr double kAccept = 1.0e-6;
constexpr double kTight = 1.0e-9;
constexpr double kLoose = 5.0e-6;         // accepted after half the steps (CEA's own)
constexpr double kLooseT = 1.0e-5;
constexpr double kLowestT = 100.0;        // K: an iteration below or above these has lost its way
constexpr double kHighestT = 20000.0;
constexpr double kEnter = -1.0e-9;
constexpr double kMostMove = 2.0;          // largest first-order move of a ln amount or ln T
constexpr double kMoleculesPerAtom = 0.25;  // gas moles of the start per gram-atom
constexpr int32_t kMostRemovals = 5;       // times a species may leave before it is held out
constexpr double kVanishedGas = -14.0;    // ln of the gas's share of the moles: none left
        // affinity (over RT) below which an absent species enters

// One Newton step; returns 1 converged, 0 go on, -1 failed.
int32_t step(Work& w, State& st, int32_t it, double tol) {
    const Problem& p = w.p;
    w.at(st.T, st);
    // A gas outside its data (the upper piece of a gas whose data come in
    // two records, below its start) takes no part: it sits at the floor.
    // Its amount goes to its other record, where that one holds: the gas
    // stays the same gas across the bound between its records.
    for (int32_t j = 0; j < p.ng; ++j) {
        if (w.f[size_t(j)].inData) continue;
        const int32_t o = p.piece[size_t(j)];
        if (o >= 0 && w.f[size_t(o)].inData) st.lnn[size_t(o)] = std::max(st.lnn[size_t(o)], st.lnn[size_t(j)]);
        st.lnn[size_t(j)] = st.lnN + kFloorLog;
    }
    w.potentials(st);
    if (!w.layout(st)) return -1;
    assemble(w, st);
    if (!w.sys.solve(w.x)) return -1;
    const int32_t nel = p.nel;
    const double* pi = w.x;
    const double dlnN = w.x[w.gasColumn()];
    const double dlnT = w.variableT() ? w.x[w.tColumn()] : 0.0;
    // Step size: no gas's amount more than e^2 up, n and T no more than
    // e^0.4; a trace gas that grows no further than 1e-4 of the gas.
    double big = 5.0 * std::max(std::fabs(dlnT), std::fabs(dlnN));
    double lambda2 = 1.0;
    double total = std::exp(st.lnN);
    for (int32_t q = 0; q < w.nact; ++q) total += std::max(0.0, st.nc[size_t(w.act[q])]);
    double worst = std::exp(st.lnN) * std::fabs(dlnN) / total;
    static thread_local std::vector<double> dln;
    dln.resize(size_t(p.ng));
    const int32_t* first = p.first.data();
    const int32_t* element = p.element.data();
    const double* atoms = p.atoms.data();
    for (int32_t j = 0; j < p.ng; ++j) {
        const double lr = st.lnn[size_t(j)] - st.lnN;
        if (!w.f[size_t(j)].inData) {
            dln[size_t(j)] = 0.0;
            continue;
        }
        double d = -w.mu[size_t(j)] + dlnN + w.f[size_t(j)].h * dlnT;
        for (int32_t u = first[j], to = first[j + 1]; u < to; ++u) d += atoms[u] * pi[element[u]];
        dln[size_t(j)] = d;
        if (lr < kFloorLog + 1.0 && d < 0.0) continue;
        if (d > 0.0) {
            if (lr <= kTraceLog) {
                const double den = d - dlnN;
                if (den > 0.0) lambda2 = std::min(lambda2, std::fabs((-lr - 9.2103404) / den));
            } else {
                big = std::max(big, d);
            }
        }
        worst = std::max(worst, w.n[size_t(j)] * std::fabs(d) / total);
    }
    for (int32_t q = 0; q < w.nact; ++q) worst = std::max(worst, std::fabs(w.x[nel + q]) / total);
    double lambda = std::min({1.0, big > 2.0 ? 2.0 / big : 1.0, lambda2});
    // No condensed amount past zero: the step ends where the first reaches
    // it, and that species leaves (dropNegative). Overshooting the others
    // below zero as well would take them out with it.
    int32_t emptied = -1;
    for (int32_t q = 0; q < w.nact; ++q) {
        const double n = st.nc[size_t(w.act[q])], dn = w.x[nel + q];
        if (dn < 0.0 && n > 0.0 && lambda * -dn > n) {
            lambda = n / -dn;
            emptied = q;
        }
    }
    // Every gas stays at or above the floor under both the old and the new n.
    const double floorOld = st.lnN + kFloorLog;
    for (int32_t q = 0; q < w.nact; ++q) st.nc[size_t(w.act[q])] += lambda * w.x[nel + q];
    if (emptied >= 0) st.nc[size_t(w.act[emptied])] = 0.0;
    st.lnN += lambda * dlnN;
    const double floorLog = std::max(floorOld, st.lnN + kFloorLog);
    double* lnn = st.lnn.data();
    const double* dl = dln.data();
    for (int32_t j = 0; j < p.ng; ++j) lnn[j] = std::max(lnn[j] + lambda * dl[j], floorLog);
    st.T *= std::exp(lambda * dlnT);
    st.pi.assign(pi, pi + nel);
    if (!(st.T > kLowestT && st.T < kHighestT) || !std::isfinite(st.lnN)) return -1;
    // The gas going to nothing: the set of condensed species cannot hold the
    // state (its phases fix a temperature the energy does not reach).
    if (st.lnN < std::log(total) + kVanishedGas) return -1;
    const bool tight = worst <= tol && std::fabs(dlnT) <= tol;
    const bool loose = it > kMostIterations / 2 && worst <= kLoose && std::fabs(dlnT) <= kLooseT;
    return lambda == 1.0 && (tight || loose) ? 1 : 0;
}

// Affinity over RT of condensed species k: its free energy less the element
// potentials' share.
double affinity(const Work& w, const State& st, int32_t k) {
    const Functions& f = w.f[size_t(k)];
    double a = f.h - f.s;
    for (int32_t i = 0; i < w.p.nel; ++i) a -= w.p.a(k, i) * st.pi[size_t(i)];
    return a;
}

bool elementsPresent(const Problem& p, const Target& t, int32_t k) {
    for (int32_t i = 0; i < p.nel; ++i)
        if (p.a(k, i) != 0.0 && !(t.b0[size_t(i)] > 0.0) && i != p.charge) return false;
    return true;
}

struct SetMemory {
    unsigned char removed[kMostSpecies] = {};  // times a species' amount fell below zero
    unsigned char swapped[kMostSpecies] = {};  // a phase handed its amount to its twin
    unsigned char apart[kMostSpecies] = {};    // a phase that cannot coexist with its twin here
    int32_t pairFrom = -1, pairTo = -1;         // the condensed indices of the pair last formed
};

// The set's tests after convergence; true when the set changed.
bool changeSet(Work& w, State& st, SetMemory& mem) {
    const Problem& p = w.p;
    w.at(st.T, st);
    // A phase outside its data: its twin in its data takes its amount, or
    // both stay at the transition temperature once the state has come back.
    for (int32_t c = 0; c < p.ns - p.ng; ++c) {
        const int32_t k = p.ng + c;
        if (!st.in[size_t(c)] || w.f[size_t(k)].inData) continue;
        int32_t o = p.twin[size_t(k)];
        while (o >= 0 && o != k && !w.f[size_t(o)].inData) o = p.twin[size_t(o)];
        if (o < 0 || o == k) {
            // No phase of it at this temperature: its elements go to the others.
            st.in[size_t(c)] = 0;
            st.nc[size_t(c)] = 0.0;
            return true;
        }
        const int32_t oc = o - p.ng;
        if (st.in[size_t(oc)]) continue;  // both in: the pair at its transition
        if (w.variableT() && (mem.swapped[o] || mem.swapped[k]) && !mem.apart[k] && !mem.apart[o]) {
            st.in[size_t(oc)] = 1;
            st.nc[size_t(oc)] = 0.5 * st.nc[size_t(c)];
            st.nc[size_t(c)] *= 0.5;
            mem.pairFrom = c;
            mem.pairTo = oc;
        } else {
            st.in[size_t(oc)] = 1;
            st.nc[size_t(oc)] = st.nc[size_t(c)];
            st.in[size_t(c)] = 0;
            st.nc[size_t(c)] = 0.0;
        }
        mem.swapped[k] = 1;
        return true;
    }
    // The absent species of the most negative affinity enters.
    int32_t best = -1;
    double bestA = kEnter;
    for (int32_t c = 0; c < p.ns - p.ng; ++c) {
        const int32_t k = p.ng + c;
        if (st.in[size_t(c)] || !w.f[size_t(k)].inData || mem.removed[k] >= kMostRemovals) continue;
        if (!elementsPresent(p, w.t, k)) continue;
        // At a fixed temperature two phases of one compound cannot coexist.
        bool twinIn = false;
        for (int32_t o = p.twin[size_t(k)]; o >= 0 && o != k; o = p.twin[size_t(o)])
            if (st.in[size_t(o - p.ng)]) twinIn = true;
        const double a = affinity(w, st, k);
        if (twinIn && !w.variableT()) continue;
        if (a < bestA) {
            bestA = a;
            best = c;
        }
    }
    if (best < 0) return false;
    const int32_t k = p.ng + best;
    for (int32_t o = p.twin[size_t(k)]; o >= 0 && o != k; o = p.twin[size_t(o)]) {
        const int32_t oc = o - p.ng;
        if (st.in[size_t(oc)] && w.f[size_t(o)].inData && !(mem.swapped[o] || mem.swapped[k])) {
            // The more stable phase of a compound present replaces it.
            st.nc[size_t(best)] = st.nc[size_t(oc)];
            st.in[size_t(oc)] = 0;
            st.nc[size_t(oc)] = 0.0;
            st.in[size_t(best)] = 1;
            mem.swapped[o] = 1;
            return true;
        }
    }
    st.in[size_t(best)] = 1;
    st.nc[size_t(best)] = 0.0;
    return true;
}

// A condensed species whose amount has fallen below zero leaves (the most
// negative first); true when one did.
bool dropNegative(Work& w, State& st, SetMemory& mem) {
    const Problem& p = w.p;
    int32_t worst = -1;
    for (int32_t c = 0; c < p.ns - p.ng; ++c)
        if (st.in[size_t(c)] && st.nc[size_t(c)] <= 0.0 && (worst < 0 || st.nc[size_t(c)] < st.nc[size_t(worst)]))
            worst = c;
    if (worst < 0) return false;
    st.in[size_t(worst)] = 0;
    st.nc[size_t(worst)] = 0.0;
    if (mem.removed[p.ng + worst] < 255) ++mem.removed[p.ng + worst];
    return true;
}

}  // namespace

void moveAlong(const Problem& p, State& st, double dx) {
    if (!st.alongKnown) return;
    const double lnN = st.lnN;
    st.lnN += std::max(-kMostMove, std::min(kMostMove, st.dlnN * dx));
    for (int32_t j = 0; j < p.ng; ++j) {
        if (st.lnn[size_t(j)] - lnN < kFloorLog + 1.0) continue;
        st.lnn[size_t(j)] += std::max(-kMostMove, std::min(kMostMove, st.dlnn[size_t(j)] * dx));
    }
    for (int32_t c = 0; c < p.ns - p.ng; ++c)
        if (st.in[size_t(c)]) {
            const double n = st.nc[size_t(c)] + st.dnc[size_t(c)] * dx;
            // A phase the move would empty stays, a little of it: the tests of
            // the set decide whether it leaves.
            st.nc[size_t(c)] = std::max(n, 0.01 * st.nc[size_t(c)]);
        }
    st.T *= std::exp(std::max(-kMostMove, std::min(kMostMove, st.mix.dlnT * dx)));
}

void startState(const Problem& p, const Target& t, double T, State& st) {
    // About four atoms to a molecule of gas.
    double atoms = 0.0;
    for (int32_t i = 0; i < p.nel; ++i)
        if (i != p.charge) atoms += std::fabs(t.b0[size_t(i)]);
    const double N = std::max(atoms * kMoleculesPerAtom, 1.0e-6);
    st.T = T;
    st.lnN = std::log(N);
    st.lnn.assign(size_t(p.ng), std::log(N / std::max(1, p.ng)));
    st.nc.assign(size_t(p.ns - p.ng), 0.0);
    st.in.assign(size_t(p.ns - p.ng), 0);
    st.pi.assign(size_t(p.nel), 0.0);
    st.iterations = 0;
    st.converged = false;
}

bool solve(const Problem& p, const Target& t, State& st, int32_t earlyTests) {
    Work w(p, t);
    w.lnP = std::log(t.P);
    if (t.given == Given::TP) st.T = t.T;
    st.converged = false;
    st.iterations = 0;
    SetMemory mem;
    int32_t changes = 0;
    double tol = kAccept;
    for (;;) {
        int32_t r = 0;
        for (int32_t it = 1; it <= kMostIterations && r == 0; ++it) {
            ++st.iterations;
            r = step(w, st, it, tol);
            if (r < 0 && mem.pairFrom >= 0) {
                // The pair makes the system singular: the other phases fix
                // the temperature already (no degree of freedom is left for
                // a second phase of the compound). The phase in its data
                // takes the whole amount.
                const int32_t c = mem.pairFrom, oc = mem.pairTo;
                st.nc[size_t(oc)] += st.nc[size_t(c)];
                st.nc[size_t(c)] = 0.0;
                st.in[size_t(c)] = 0;
                mem.apart[p.ng + c] = mem.apart[p.ng + oc] = 1;
                mem.pairFrom = mem.pairTo = -1;
                r = 0;
                continue;
            }
            if (r >= 0) mem.pairFrom = mem.pairTo = -1;
            if (r >= 0 && dropNegative(w, st, mem)) {
                if (++changes > kMostChanges) return false;
                r = 0;
                it = 0;
            } else if (r == 0 && it >= earlyTests && changeSet(w, st, mem)) {
                // A state that does not converge on its set may need a
                // condensed species the gases alone cannot stand for (the
                // heat of a metal oxide's condensation): the set's tests
                // run on the potentials of each step from here on.
                if (++changes > kMostChanges) return false;
            }
        }
        if (r != 1) return false;
        if (changeSet(w, st, mem)) {
            if (++changes > kMostChanges) return false;
            continue;
        }
        w.at(st.T, st);
        w.potentials(st);
        st.converged = verifyOn(w, st);
        if (st.converged || tol == kTight) break;
        tol = kTight;
    }
    if (st.converged) st.mix = mixtureOn(w, st, true);
    // The composition's slope along the isentrope, from the same system:
    // the next state's start.
    st.alongKnown = st.converged && w.slopeSolved;
    if (st.alongKnown) {
        st.dlnn.assign(size_t(p.ng), 0.0);
        st.dnc.assign(size_t(p.ns - p.ng), 0.0);
        const double dlnN = w.x[w.gasColumn()] / kSlopeStep, dlnT = w.x[w.tColumn()] / kSlopeStep;
        st.dlnN = dlnN;
        for (int32_t j = 0; j < p.ng; ++j) {
            double d = 0.0;
            for (int32_t u = p.first[size_t(j)]; u < p.first[size_t(j) + 1]; ++u)
                d += p.atoms[size_t(u)] * (w.x[p.element[size_t(u)]] - st.pi[size_t(p.element[size_t(u)])]);
            st.dlnn[size_t(j)] = d / kSlopeStep + dlnN + w.f[size_t(j)].h * dlnT - 1.0;
        }
        for (int32_t q = 0; q < w.nact; ++q) st.dnc[size_t(w.act[q])] = w.x[p.nel + q] / kSlopeStep;
    }
    return st.converged;
}

}  // namespace gibbs
