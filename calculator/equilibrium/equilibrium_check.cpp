// The conditions of chemical equilibrium verified on a state itself, apart
// from the quantities the iteration used to reach it: the elements are
// conserved; one element potential per element, fixed by the most abundant
// independent species present, gives every present species zero affinity;
// the gas partial pressures these potentials imply add up to the pressure;
// no absent condensed species would lower the free energy by forming.
#include <algorithm>
#include <cmath>
#include <limits>

#include "calculator/equilibrium/equilibrium.h"
#include "calculator/equilibrium/equilibrium_constants.h"
#include "calculator/equilibrium/nonzero_scan.h"

namespace {

// Affinity (dimensionless, free energy over RT) accepted for a present
// species. The iteration stops when no amount moves by 1/10000 any more,
// which leaves residuals of a few 1e-4 on major species, up to about 1e-3
// near a phase boundary.
constexpr double kAffinityTol = 5.0e-3;
// The implied gas partial pressures must add up to the pressure within this
// fraction. On the boiling plateau of a metal that carries most of the gas
// the vapour pressure moves by a quarter of a percent per kelvin (lithium at
// 68 atm), and a state a few kelvin off the plateau, with its phases split
// anyhow, misses the pressure by only that much: two percent let such states
// pass 7 K off, and the chamber and its frozen expansion with them.
constexpr double kPressureTol = 5.0e-3;
// A gas counts as present above this many times the trace amount TOLX (below
// it the passes hold it at TOLX whatever its equilibrium amount).
constexpr float kGasPresent = 10.0f;
// An ion counts as formed by the passes above this many times TOLX, at
// which they hold the gases whose equilibrium amount is smaller.
constexpr float kIonFormed = 1.001f;
// A candidate column that keeps less than this of its length after the
// elimination against the chosen ones is dependent on them.
constexpr double kDependent = 1.0e-6;

// An element of the system with no gram-atoms in the propellant: its species
// are absent by definition and stay outside the check. The charge
// pseudo-element (element number 0) has no gram-atoms but is not absent.
bool elementAbsent(const CalcState& S, int32_t i) { return S.IEL(i) != 0 && S.BGA(i) == 0.0f; }

// The absent elements, listed once per check: a species is outside when it
// contains one of them (usually there is none, and nothing to test).
struct AbsentElements {
    int32_t n = 0;
    int32_t el[kMaxElements + 1];
    explicit AbsentElements(const CalcState& S) {
        for (int32_t i = 1; i <= S.NEL; ++i)
            if (elementAbsent(S, i)) el[++n] = i;
    }
};

bool speciesOutside(const CalcState& S, const AbsentElements& absent, int32_t j) {
    for (int32_t m = 1; m <= absent.n; ++m)
        if (S.ASP(absent.el[m], j) != 0.0f) return true;
    return false;
}

// Adds the positive term exp(min(E, 700)) to SUM, term by term in the
// species' order, skipping the exponential where it cannot change the
// double sum: a term below 2^-54 of a positive sum leaves it unchanged when
// added, and e^-40 is below that. LOG40 holds ln(sum) - 40 for a sum no
// larger than the present one, taken again whenever the sum has doubled.
struct ImpliedSum {
    double sum = 0.0;
    double at = 0.0;                                            // the sum LOG40 belongs to
    double log40 = -std::numeric_limits<double>::infinity();  // nothing skipped while the sum is 0
    void add(double E) {
        if (E < log40) return;
        sum += std::exp(std::min(E, 700.0));
        if (sum > 2.0 * at && sum > 0.0 && sum <= std::numeric_limits<double>::max()) {
            at = sum;
            log40 = std::log(sum) - 40.0;
        }
    }
};

void fail(int32_t& IFAIL, int32_t& IAT, float& VAL, int32_t code, int32_t where, double value) {
    IFAIL = code;
    IAT = where;
    VAL = float(value);
}

// The potentials of an all-condensed state whose condensed species leave
// some potentials free (two elements found only together in one condensed
// species, or the charge). The state is an equilibrium when some values of
// the free ones keep the implied gas pressures' sum below P and every absent
// condensed species from forming: in logarithms, the gas's activity ln(sum
// p / P) and each absent condensed species' activity (minus its affinity)
// at most 0. Both are convex in the free potentials, and so is the smooth
// maximum of them all, which a damped Newton search takes to its least
// value; the check then judges the state at those potentials. ROWS are the
// chosen species' reduced rows (pivot columns eliminated, the last column
// their potentials), so a pivot potential is its row's last entry less the
// row times the free ones. Sets LAMBDA of every live element.
template <typename Admitted>
void leastActivity(const CalcState& S, double rt, double lnp, const int32_t* live, int32_t nlive,
                   const double (*rows)[kMaxElements + 2], const int32_t* pivot, int32_t chosen, Admitted admitted,
                   double* lambda) {
    // Sharpness of the smooth maximum, raised in turn: within ln(species) /
    // kSharp of the maximum, the last within a few thousandths.
    constexpr double kSharpness[3] = {20.0, 200.0, 2000.0};
    bool isPivot[kMaxElements + 2] = {false};
    for (int32_t r = 1; r <= chosen; ++r) isPivot[pivot[r]] = true;
    int32_t freeCol[kMaxElements + 1];
    int32_t nf = 0;
    for (int32_t c = 1; c <= nlive; ++c)
        if (!isPivot[c]) freeCol[++nf] = c;
    // Linear forms e0 + v . t: ln(p / P) of each gas, then minus the
    // affinity of each absent condensed species.
    double e0[kMaxSpecies + 1];
    double v[kMaxSpecies + 1][kMaxElements + 1];
    int32_t ng = 0, nt = 0;
    const float presentAbove = kCondensedPresent * S.WTOT;
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t j = 1; j <= S.NS; ++j) {
            const bool gas = j <= S.NG;
            if (gas != (pass == 0) || unavailable(S, j) || !admitted(j)) continue;
            if (!gas && S.X(j) > presentAbove) continue;
            ++nt;
            double e = -double(S.GMOL(j)) / rt;
            for (int32_t r = 1; r <= chosen; ++r) e += double(S.ASP(live[pivot[r]], j)) * rows[r][nlive + 1];
            e0[nt] = gas ? e - lnp : e;
            for (int32_t f = 1; f <= nf; ++f) {
                double w = S.ASP(live[freeCol[f]], j);
                for (int32_t r = 1; r <= chosen; ++r) w -= double(S.ASP(live[pivot[r]], j)) * rows[r][freeCol[f]];
                v[nt][f] = w;
            }
        }
        if (pass == 0) ng = nt;
    }
    double t[kMaxElements + 1] = {0.0};
    for (int32_t it = 0; it < 120; ++it) {
        const double kSharp = kSharpness[it / 40];
        // The gas's activity: G = ln sum exp(e), with its gradient and Hessian.
        double emax = -std::numeric_limits<double>::infinity();
        double e[kMaxSpecies + 1];
        for (int32_t m = 1; m <= nt; ++m) {
            e[m] = e0[m];
            for (int32_t f = 1; f <= nf; ++f) e[m] += v[m][f] * t[f];
            if (m <= ng) emax = std::max(emax, e[m]);
        }
        double G = -std::numeric_limits<double>::infinity();
        double gG[kMaxElements + 1] = {0.0}, hG[kMaxElements + 1][kMaxElements + 1] = {{0.0}};
        if (ng > 0 && std::isfinite(emax)) {
            double sum = 0.0;
            for (int32_t m = 1; m <= ng; ++m) {
                const double w = std::exp(e[m] - emax);
                sum += w;
                for (int32_t f = 1; f <= nf; ++f) {
                    gG[f] += w * v[m][f];
                    for (int32_t h = 1; h <= nf; ++h) hG[f][h] += w * v[m][f] * v[m][h];
                }
            }
            G = emax + std::log(sum);
            for (int32_t f = 1; f <= nf; ++f) gG[f] /= sum;
            for (int32_t f = 1; f <= nf; ++f)
                for (int32_t h = 1; h <= nf; ++h) hG[f][h] = hG[f][h] / sum - gG[f] * gG[h];
        }
        // The smooth maximum F = ln sum exp(k phi) / k over phi = G and the
        // condensed species' forms.
        double phimax = std::isfinite(G) ? kSharp * G : -std::numeric_limits<double>::infinity();
        for (int32_t m = ng + 1; m <= nt; ++m) phimax = std::max(phimax, kSharp * e[m]);
        if (!std::isfinite(phimax)) break;
        double usum = 0.0, mean[kMaxElements + 1] = {0.0}, H[kMaxElements + 1][kMaxElements + 2] = {{0.0}};
        auto term = [&](double phi, const double* grad, const double (*hess)[kMaxElements + 1]) {
            const double u = std::exp(phi - phimax);
            usum += u;
            for (int32_t f = 1; f <= nf; ++f) {
                mean[f] += u * grad[f];
                for (int32_t h = 1; h <= nf; ++h)
                    H[f][h] += u * ((hess ? hess[f][h] : 0.0) + kSharp * grad[f] * grad[h]);
            }
        };
        if (std::isfinite(G)) term(kSharp * G, gG, hG);
        for (int32_t m = ng + 1; m <= nt; ++m) term(kSharp * e[m], &v[m][0], nullptr);
        double A[kMaxElements + 1][kMaxElements + 2];
        double gnorm = 0.0;
        for (int32_t f = 1; f <= nf; ++f) {
            mean[f] /= usum;
            gnorm = std::max(gnorm, std::fabs(mean[f]));
        }
        if (gnorm < 1.0e-10) {
            it = (it / 40 + 1) * 40 - 1;
            continue;
        }
        for (int32_t f = 1; f <= nf; ++f) {
            for (int32_t h = 1; h <= nf; ++h)
                A[f][h] = H[f][h] / usum - kSharp * mean[f] * mean[h] + (f == h ? 1.0e-6 : 0.0);
            A[f][nf + 1] = -mean[f];
        }
        bool ok = true;
        for (int32_t k = 1; k <= nf && ok; ++k) {
            int32_t p = k;
            for (int32_t r = k + 1; r <= nf; ++r)
                if (std::fabs(A[r][k]) > std::fabs(A[p][k])) p = r;
            if (!(std::fabs(A[p][k]) > 0.0)) {
                ok = false;
                break;
            }
            for (int32_t c = 1; c <= nf + 1; ++c) std::swap(A[p][c], A[k][c]);
            for (int32_t r = 1; r <= nf; ++r) {
                if (r == k) continue;
                const double fr = A[r][k] / A[k][k];
                for (int32_t c = k; c <= nf + 1; ++c) A[r][c] -= fr * A[k][c];
            }
        }
        if (!ok) break;
        double big = 0.0;
        double step[kMaxElements + 1];
        for (int32_t f = 1; f <= nf; ++f) {
            step[f] = A[f][nf + 1] / A[f][f];
            big = std::max(big, std::fabs(step[f]));
        }
        const double scale = big > 1.0 ? 1.0 / big : 1.0;
        for (int32_t f = 1; f <= nf; ++f) t[f] += scale * step[f];
        if (big < 1.0e-9) it = (it / 40 + 1) * 40 - 1;
    }
    // A search that ran off (no number) leaves the free potentials at 0.
    for (int32_t f = 1; f <= nf; ++f)
        if (!std::isfinite(t[f])) t[f] = 0.0;
    for (int32_t c = 1; c <= nlive; ++c) lambda[live[c]] = 0.0;
    for (int32_t f = 1; f <= nf; ++f) lambda[live[freeCol[f]]] = t[f];
    for (int32_t r = 1; r <= chosen; ++r) {
        double l = rows[r][nlive + 1];
        for (int32_t f = 1; f <= nf; ++f) l -= rows[r][freeCol[f]] * t[f];
        lambda[live[pivot[r]]] = l;
    }
}

// The element potentials over RT of the state at T, P: the most abundant
// present species (neutral ones only, when NEUTRAL), taken while independent
// of those chosen before, fix one each; their element rows are reduced as
// they are chosen (Gauss-Jordan on the live elements). LAMBDA(i) for system
// element i; FIXED(i) when it was fixed. A potential that no present species
// fixes (the charge, with trace ions; two elements found only together in
// one condensed species of an all-condensed state) comes from the most
// abundant trace species whose amount the passes formed (above TOLX, at
// which they hold species whose equilibrium amount is smaller). False when a real element is left without a potential
// (IAT that element).
bool potentials(const CalcState& S, double rt, double lnpn, double lnp, bool neutral, bool allCondensed,
                double* lambda, bool* fixed, int32_t& IAT) {
    int32_t live[kMaxElements + 1];
    int32_t nlive = 0;
    int32_t charge = 0;  // the charge pseudo-element, when there is one
    for (int32_t i = 1; i <= S.NEL; ++i) {
        lambda[i] = 0.0;
        fixed[i] = false;
        if (S.IEL(i) == 0) charge = i;
        if (!elementAbsent(S, i)) live[++nlive] = i;
    }
    const AbsentElements absent(S);
    const float gasFloor = kGasPresent * S.TOLX;
    const float presentAbove = kCondensedPresent * S.WTOT;
    auto present = [&](int32_t j) { return j <= S.NG ? S.X(j) > gasFloor : S.X(j) > presentAbove; };
    auto admitted = [&](int32_t j) {
        return !speciesOutside(S, absent, j) && !(neutral && charge != 0 && S.ASP(charge, j) != 0.0f);
    };
    auto potential = [&](int32_t j) {
        double mu = double(S.GMOL(j)) / rt;
        if (j <= S.NG) mu += std::log(double(S.X(j))) + lnpn;
        return mu;
    };
    int32_t order[kMaxSpecies + 1];
    int32_t n = 0;
    for (int32_t j = 1; j <= S.NS; ++j)
        if (present(j) && admitted(j)) order[++n] = j;
    auto byAmount = [&S](int32_t a, int32_t b) {
        if (S.X(a) != S.X(b)) return S.X(a) > S.X(b);
        return a < b;
    };
    std::sort(order + 1, order + 1 + n, byAmount);
    double rows[kMaxElements + 1][kMaxElements + 2];  // chosen species: reduced rows | potential
    int32_t pivot[kMaxElements + 1];
    int32_t chosen = 0;
    auto addRow = [&](int32_t j) {
        double row[kMaxElements + 2];
        double length = 0.0;
        for (int32_t c = 1; c <= nlive; ++c) {
            row[c] = S.ASP(live[c], j);
            length += row[c] * row[c];
        }
        row[nlive + 1] = potential(j);
        for (int32_t r = 1; r <= chosen; ++r) {
            const double f = row[pivot[r]];
            if (f == 0.0) continue;
            for (int32_t c = 1; c <= nlive + 1; ++c) row[c] -= f * rows[r][c];
        }
        int32_t best = 0;
        for (int32_t c = 1; c <= nlive; ++c)
            if (best == 0 || std::fabs(row[c]) > std::fabs(row[best])) best = c;
        if (best == 0 || row[best] * row[best] <= kDependent * length) return;
        const double inv = 1.0 / row[best];
        for (int32_t c = 1; c <= nlive + 1; ++c) row[c] *= inv;
        for (int32_t r = 1; r <= chosen; ++r) {
            const double f = rows[r][best];
            if (f == 0.0) continue;
            for (int32_t c = 1; c <= nlive + 1; ++c) rows[r][c] -= f * row[c];
        }
        ++chosen;
        for (int32_t c = 1; c <= nlive + 1; ++c) rows[chosen][c] = row[c];
        pivot[chosen] = best;
    };
    for (int32_t l = 1; l <= n && chosen < nlive; ++l) addRow(order[l]);
    if (chosen < nlive && allCondensed) {
        leastActivity(S, rt, lnp, live, nlive, rows, pivot, chosen, admitted, lambda);
        for (int32_t c = 1; c <= nlive; ++c) fixed[live[c]] = true;
        return true;
    }
    if (chosen < nlive) {
        n = 0;
        for (int32_t j = 1; j <= S.NS; ++j)
            if (!present(j) && S.X(j) > kIonFormed * S.TOLX && admitted(j)) order[++n] = j;
        std::sort(order + 1, order + 1 + n, byAmount);
        for (int32_t l = 1; l <= n && chosen < nlive; ++l) addRow(order[l]);
    }
    // Rows reduced against later pivots hold the potentials once complete;
    // with a column left unpivoted (the charge) they are exact as long as
    // no chosen species carries charge, which the choice guarantees then.
    for (int32_t r = 1; r <= chosen; ++r) {
        lambda[live[pivot[r]]] = rows[r][nlive + 1];
        fixed[live[pivot[r]]] = true;
    }
    for (int32_t c = 1; c <= nlive; ++c) {
        if (fixed[live[c]] || live[c] == charge) continue;
        IAT = live[c];
        return false;
    }
    return true;
}

}  // namespace

// EQCHECK: verifies that X is a chemical equilibrium at T (K) and P (atm).
// GMOL must hold the species free energies at T (as EQUIL leaves them); X(NSV)
// is not used. Reads NS, NG, NEL, IEL, ASP, BGA, X, GMOL, TOLX, WTOT; writes
// nothing of the state, raises no flag. Out:
//   IFAIL 0 the state is an equilibrium; 1 an element balance is off (IAT
//         the element, VAL the imbalance in gram-atoms); 2 no independent set
//         of present species spans the elements (IAT the element left out);
//         3 the implied gas pressures do not add up to P (VAL PSUM - 1);
//         4 a present species is off its equilibrium; 5 an absent condensed
//         species would form (IAT the species, VAL its affinity over RT:
//         negative when forming more of it lowers the free energy); 6 a
//         species present does not exist at T (outside its data; IAT)
//   IAT, VAL when the state passes: the present species farthest from its
//         equilibrium and its affinity
//   PSUM  the gas partial pressures implied by the element potentials, over
//         P (0 when the check stopped before forming them)
void EQCHECK(const CalcState& S, const float& T, const float& P, int32_t& IFAIL, int32_t& IAT, float& VAL,
             float& PSUM) {
    IFAIL = kEquilibrium;
    IAT = 0;
    VAL = 0.0f;
    PSUM = 0.0f;

    // A state with gas (some gas above kGasPresent TOLX), or all condensed.
    bool gasPresent = false;
    for (int32_t j = 1; j <= S.NG && !gasPresent; ++j)
        if (S.X(j) > kGasPresent * S.TOLX) gasPresent = true;

    // Element balance, and the charge balance of the ions.
    for (int32_t i = 1; i <= S.NEL; ++i) {
        if (elementAbsent(S, i)) continue;
        double sum = 0.0, scale = 0.0;
        forNonZero(&S.ASP(i, 1), S.NS, [&](int32_t j) {
            const float a = S.ASP(i, j);
            sum += double(S.X(j)) * a;
            scale += std::fabs(double(S.X(j)) * a);
        });
        const double off = std::fabs(double(S.BGA(i)) - sum);
        // The ions carry no net charge; trace ions held at TOLX may leave a
        // charge of that order. A real element may be off by what a gas the
        // check counts as absent holds (below kGasPresent TOLX): the trace
        // gas of an all-condensed state carries the elements in its own
        // proportions, which no condensed species can take back where they
        // fix two elements only together.
        const double allowed = S.IEL(i) == 0 ? kAcceptedImbalance * scale + double(S.TOLX)
                                             : kAcceptedImbalance * std::fabs(double(S.BGA(i))) +
                                                   (gasPresent ? 0.0 : double(kGasPresent * S.TOLX));
        if (off > allowed) {
            fail(IFAIL, IAT, VAL, kBalanceOff, i, off);
            return;
        }
    }

    double gas = 0.0;
    for (int32_t j = 1; j <= S.NG; ++j)
        if (S.X(j) > 0.0f) gas += S.X(j);
    const double rt = double(T) / kInvGasConstantDouble;  // R T, cal/mol
    const double lnpn = gas > 0.0 ? std::log(double(P) / gas) : 0.0;
    const float gasFloor = kGasPresent * S.TOLX;
    const float presentAbove = kCondensedPresent * S.WTOT;
    auto present = [&](int32_t j) {
        return j <= S.NG ? S.X(j) > gasFloor : S.X(j) > presentAbove;
    };
    double lambda[kMaxElements + 1];
    bool fixed[kMaxElements + 1];
    if (!potentials(S, rt, lnpn, std::log(double(P)), false, !gasPresent, lambda, fixed, IAT)) {
        fail(IFAIL, IAT, VAL, kNoSpanningSet, IAT, 0.0);
        return;
    }
    // When every charged species is held at TOLX the charge has no
    // potential, and the charged species stay outside the check.
    int32_t charge = 0;
    for (int32_t i = 1; i <= S.NEL; ++i)
        if (S.IEL(i) == 0) charge = i;
    const bool chargeOut = charge != 0 && !fixed[charge];
    auto charged = [&](int32_t j) { return chargeOut && S.ASP(charge, j) != 0.0f; };
    // Free energy of formation over RT of every species from the element
    // potentials, at unit activity (gases at 1 atm): G/RT less the elements'
    // potentials in element order, each species' terms in turn as a single
    // sum would take them, the species advancing together along the rows of
    // ASP.
    double formation[kMaxSpecies + 1];
    for (int32_t j = 1; j <= S.NS; ++j) formation[j] = double(S.GMOL(j)) / rt;
    for (int32_t i = 1; i <= S.NEL; ++i) {
        const double l = lambda[i];
        const float* a = &S.ASP(i, 1);
        for (int32_t j = 1; j <= S.NS; ++j) formation[j] -= double(a[j - 1]) * l;
    }

    const AbsentElements absent(S);
    ImpliedSum implied;
    double worst = 0.0;  // the affinity of largest magnitude of a present species
    int32_t worstAt = 0;
    for (int32_t j = 1; j <= S.NS; ++j) {
        if (speciesOutside(S, absent, j) || charged(j)) continue;
        const double g = formation[j];
        if (j <= S.NG && available(S, j)) implied.add(-g);
        // The ions are trace species that carry the charge balance: every
        // ion the passes formed (above the trace amount) is checked.
        const bool formedIon = j <= S.NG && charge != 0 && S.ASP(charge, j) != 0.0f && S.X(j) > kIonFormed * S.TOLX &&
                               gasPresent;
        double affinity = 0.0;
        if (present(j) || formedIon) {
            // A species outside its data does not exist at T: present, the
            // state is none (whatever the potentials, which the penalty of
            // every species present would shift alike).
            if (unavailable(S, j)) {
                fail(IFAIL, IAT, VAL, kOutsideData, j, 0.0);
                return;
            }
            affinity = j <= S.NG ? g + std::log(double(S.X(j))) + lnpn : g;
        } else if (j > S.NG) {
            if (g >= -kAffinityTol) continue;
            fail(IFAIL, IAT, VAL, kCondensedForms, j, g);
            return;
        } else {
            continue;
        }
        if (!std::isnan(worst) && !(std::fabs(affinity) <= std::fabs(worst))) {  // a NaN affinity is the worst
            worst = affinity;
            worstAt = j;
        }
    }
    PSUM = float(implied.sum / double(P));
    // With gas present the implied pressures are the partial pressures and
    // add up to P. Without (every gas at a trace amount, the state all
    // condensed) they must stay below P: the condensed species' vapours
    // cannot form a gas phase at that pressure.
    const double off = implied.sum / double(P) - 1.0;
    if (!std::isfinite(off) || (gasPresent ? std::fabs(off) > kPressureTol : off > kPressureTol)) {
        fail(IFAIL, IAT, VAL, kPressuresOff, 0, off);
        return;
    }
    IAT = worstAt;
    VAL = float(worst);
    if (!(std::fabs(worst) <= kAffinityTol)) IFAIL = kOffEquilibrium;
}

// IONBAL: the ions at the element potentials of the neutral species. The
// charged gases are trace species whose amounts the correction passes,
// moving one reaction at a time, keep passing back and forth through the
// charge component; at the neutral state's potentials each ion's amount
// follows from one charge potential, and the charge balance fixes that (the
// charge carried is monotone in it). Sets X of every charged gas that exists
// at T; the element balance it shifts (by the ions' atoms) is the caller's
// to restore. GMOL must hold the free energies at T. IFAIL (out): 0 done;
// 1 no charge pseudo-element or no gas; 2 the neutral species do not fix the
// potentials of the elements; 3 the ions cannot balance their charge.
void IONBAL(CalcState& S, float& T, float& P, int32_t& IFAIL) {
    IFAIL = 1;
    int32_t charge = 0;
    for (int32_t i = 1; i <= S.NEL; ++i)
        if (S.IEL(i) == 0) charge = i;
    double gas = 0.0;
    for (int32_t j = 1; j <= S.NG; ++j)
        if (S.X(j) > 0.0f) gas += S.X(j);
    if (charge == 0 || !(gas > 0.0)) return;
    const double rt = double(T) / kInvGasConstantDouble;
    const double lnpn = std::log(double(P) / gas);
    double lambda[kMaxElements + 1];
    bool fixed[kMaxElements + 1];
    int32_t at = 0;
    IFAIL = 2;
    if (!potentials(S, rt, lnpn, std::log(double(P)), true, false, lambda, fixed, at)) return;

    // ln X(j) = base(j) + q(j) L for the charged gases, L the charge potential.
    const AbsentElements absent(S);
    int32_t ion[kMaxSpecies + 1];
    double base[kMaxSpecies + 1], q[kMaxSpecies + 1];
    int32_t nion = 0;
    double fixedCharge = 0.0;  // charge of the charged species left as they are
    for (int32_t j = 1; j <= S.NS; ++j) {
        const float c = S.ASP(charge, j);
        if (c == 0.0f) continue;
        if (j > S.NG || unavailable(S, j) || speciesOutside(S, absent, j)) {
            fixedCharge += double(c) * S.X(j);
            continue;
        }
        double b = -double(S.GMOL(j)) / rt - lnpn;
        for (int32_t i = 1; i <= S.NEL; ++i)
            if (i != charge) b += double(S.ASP(i, j)) * lambda[i];
        ion[++nion] = j;
        base[nion] = b;
        q[nion] = c;
    }
    auto carried = [&](double L) {
        double sum = fixedCharge;
        for (int32_t m = 1; m <= nion; ++m) sum += q[m] * std::exp(std::min(base[m] + q[m] * L, 700.0));
        return sum;
    };
    // Bracket the root by doubling steps from 0, then bisect.
    double lo = -1.0, hi = 1.0;
    for (int32_t k = 0; k < 60 && carried(lo) > 0.0; ++k) lo *= 2.0;
    for (int32_t k = 0; k < 60 && carried(hi) < 0.0; ++k) hi *= 2.0;
    IFAIL = 3;
    if (!(carried(lo) <= 0.0 && carried(hi) >= 0.0)) return;
    for (int32_t k = 0; k < 200 && hi - lo > 1.0e-12 * std::fmax(1.0, std::fabs(lo)); ++k) {
        const double mid = 0.5 * (lo + hi);
        if (carried(mid) < 0.0)
            lo = mid;
        else
            hi = mid;
    }
    const double L = 0.5 * (lo + hi);
    for (int32_t m = 1; m <= nion; ++m) S.X(ion[m]) = float(std::exp(std::min(base[m] + q[m] * L, 700.0)));
    IFAIL = 0;
}
