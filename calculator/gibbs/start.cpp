// A chamber's first composition from its elements alone: the products taken
// greedily, the most stable per atom first, each as far as the elements
// left allow (CO, N2, H2O, HCl, liquid Al2O3: the products a chemist writes
// down first; a condensed one in the state from the start);
// then the element potentials at which those are in equilibrium, and every
// other gas at its amount under them (CO2 beside CO, OH beside H2O). The
// Newton iteration from it has only the split between the products and
// their dissociation left to find, not the products themselves.
#include <algorithm>
#include <cmath>

#include "calculator/gibbs/gibbs.h"
#include "calculator/gibbs/linear.h"

namespace gibbs {
namespace {

constexpr double kMinorShare = 1.0e-3;  // moles of a gas left out of the potentials per mole of the major ones
constexpr double kLeastLog = -18.0;     // ln of the least share a gas starts with under the potentials
constexpr double kLeft = 1.0e-12;       // share of an element's amount taken as none left

struct Scratch {
    std::vector<Functions> f;
    std::vector<double> score, n, left;
    std::vector<int32_t> order;
};

// The composition at T into st.lnn and st.lnN; false when the greedy choice
// finds no product (the even start then stands).
bool composeAt(const Problem& p, const Target& t, double T, State& st, Scratch& w) {
    w.f.resize(size_t(p.ns));
    functionsAll(p, T, w.f.data());
    const std::vector<Functions>& f = w.f;
    w.score.assign(size_t(p.ns), 0.0);
    w.order.clear();
    const double lnP = std::log(t.P);
    for (int32_t j = 0; j < p.ns; ++j) {
        if (!f[size_t(j)].inData) continue;
        if (p.charge >= 0 && p.a(j, p.charge) != 0.0) continue;  // ions stay minor
        double atoms = 0.0;
        bool available = true;
        for (int32_t i = 0; i < p.nel; ++i) {
            if (i == p.charge || p.a(j, i) == 0.0) continue;
            atoms += p.a(j, i);
            if (!(t.b0[size_t(i)] > 0.0)) available = false;
        }
        if (!available || atoms <= 0.0) continue;
        w.score[size_t(j)] = (f[size_t(j)].h - f[size_t(j)].s + (j < p.ng ? lnP : 0.0)) / atoms;
        w.order.push_back(j);
    }
    const std::vector<double>& score = w.score;
    std::stable_sort(w.order.begin(), w.order.end(),
                     [&score](int32_t a, int32_t b) { return score[size_t(a)] < score[size_t(b)]; });
    w.left.assign(t.b0.begin(), t.b0.end());
    double total = 0.0;
    for (int32_t i = 0; i < p.nel; ++i)
        if (i != p.charge) total += std::max(0.0, t.b0[size_t(i)]);
    std::vector<double>& n = w.n;
    n.assign(size_t(p.ns), 0.0);
    double major = 0.0;
    for (int32_t j : w.order) {
        double amount = 1.0e300;
        for (int32_t i = 0; i < p.nel; ++i)
            if (i != p.charge && p.a(j, i) > 0.0) amount = std::min(amount, w.left[size_t(i)] / p.a(j, i));
        if (!(amount > kLeft * total)) continue;
        n[size_t(j)] = amount;
        if (j < p.ng) major += amount;
        double rest = 0.0;
        for (int32_t i = 0; i < p.nel; ++i) {
            if (i == p.charge) continue;
            w.left[size_t(i)] = std::max(0.0, w.left[size_t(i)] - p.a(j, i) * amount);
            rest += w.left[size_t(i)];
        }
        if (rest <= kLeft * total) break;
    }
    if (!(major > 0.0)) return false;
    // The potentials: one major product for each element present.
    int32_t column[kMostElements];
    int32_t used = 0;
    for (int32_t i = 0; i < p.nel; ++i) column[i] = i != p.charge && t.b0[size_t(i)] > 0.0 ? used++ : -1;
    int32_t majors = 0;
    for (int32_t j = 0; j < p.ns; ++j)
        if (n[size_t(j)] > 0.0) ++majors;
    double pi[kMostElements] = {};
    bool potentials = false;
    if (majors == used && used > 0) {
        static thread_local Linear sys;
        sys.clear(used);
        int32_t row = 0;
        for (int32_t j = 0; j < p.ns; ++j) {
            if (!(n[size_t(j)] > 0.0)) continue;
            for (int32_t i = 0; i < p.nel; ++i)
                if (column[i] >= 0) sys.m[row][column[i]] = p.a(j, i);
            sys.m[row][used] = f[size_t(j)].h - f[size_t(j)].s + (j < p.ng ? lnP + std::log(n[size_t(j)] / major) : 0.0);
            ++row;
        }
        potentials = sys.solve(pi);
    }
    const double minor = kMinorShare * major;
    double sum = 0.0;
    for (int32_t j = 0; j < p.ng; ++j) {
        double m = std::max(n[size_t(j)], minor);
        if (potentials && !(n[size_t(j)] > 0.0) && f[size_t(j)].inData &&
            (p.charge < 0 || p.a(j, p.charge) == 0.0)) {
            double lx = -(f[size_t(j)].h - f[size_t(j)].s + lnP);
            bool present = true;
            for (int32_t i = 0; i < p.nel; ++i) {
                if (p.a(j, i) == 0.0) continue;
                if (column[i] < 0)
                    present = false;
                else
                    lx += p.a(j, i) * pi[column[i]];
            }
            if (present) m = major * std::exp(std::max(kLeastLog, std::min(0.0, lx)));
        }
        st.lnn[size_t(j)] = std::log(m);
        sum += m;
    }
    st.lnN = std::log(sum);
    for (int32_t k = p.ng; k < p.ns; ++k)
        if (n[size_t(k)] > 0.0) {
            st.in[size_t(k - p.ng)] = 1;
            st.nc[size_t(k - p.ng)] = n[size_t(k)];
        }
    return true;
}

}  // namespace

void majorProductsStart(const Problem& p, const Target& t, double T, State& st) {
    startState(p, t, T, st);
    static thread_local Scratch w;
    composeAt(p, t, T, st, w);
}

}  // namespace gibbs
