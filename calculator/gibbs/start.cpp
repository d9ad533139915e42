// A chamber's first composition from its elements alone: the gases taken
// greedily, the most stable per atom first, each as far as the elements
// left allow (CO before CO2 and H2O, N2, HCl: the products a chemist
// writes down first), every other gas a small share. The Newton iteration
// from it has only the dissociation and the split between the major
// products left to find, not the products themselves.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "calculator/gibbs/gibbs.h"

namespace gibbs {
namespace {

constexpr double kMinorShare = 1.0e-3;  // moles of each other gas per mole of the major ones
constexpr double kLeft = 1.0e-12;       // share of an element's amount taken as none left

}  // namespace

void majorProductsStart(const Problem& p, const Target& t, double T, State& st) {
    startState(p, t, T, st);
    static thread_local std::vector<Functions> f;
    static thread_local std::vector<double> score, n;
    static thread_local std::vector<int32_t> order;
    f.resize(size_t(p.ns));
    functionsAll(p, T, f.data());
    score.assign(size_t(p.ng), 0.0);
    order.clear();
    const double lnP = std::log(t.P);
    for (int32_t j = 0; j < p.ng; ++j) {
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
        score[size_t(j)] = (f[size_t(j)].h - f[size_t(j)].s + lnP) / atoms;
        order.push_back(j);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](int32_t a, int32_t b) { return score[size_t(a)] < score[size_t(b)]; });
    std::vector<double> left(t.b0.begin(), t.b0.end());
    double total = 0.0;
    for (int32_t i = 0; i < p.nel; ++i)
        if (i != p.charge) total += std::max(0.0, t.b0[size_t(i)]);
    n.assign(size_t(p.ng), 0.0);
    double major = 0.0;
    for (int32_t j : order) {
        double amount = 1.0e300;
        for (int32_t i = 0; i < p.nel; ++i)
            if (i != p.charge && p.a(j, i) > 0.0) amount = std::min(amount, left[size_t(i)] / p.a(j, i));
        if (!(amount > kLeft * total)) continue;
        n[size_t(j)] = amount;
        major += amount;
        double rest = 0.0;
        for (int32_t i = 0; i < p.nel; ++i) {
            if (i == p.charge) continue;
            left[size_t(i)] = std::max(0.0, left[size_t(i)] - p.a(j, i) * amount);
            rest += left[size_t(i)];
        }
        if (rest <= kLeft * total) break;
    }
    if (!(major > 0.0)) return;  // the even start stands
    const double minor = kMinorShare * major;
    double sum = 0.0;
    for (int32_t j = 0; j < p.ng; ++j) {
        const double m = std::max(n[size_t(j)], minor);
        st.lnn[size_t(j)] = std::log(m);
        sum += m;
    }
    st.lnN = std::log(sum);
}

}  // namespace gibbs
