// The conditions of chemical equilibrium verified on a state itself, apart
// from the quantities the iteration used to reach it: the elements are
// conserved; one element potential per element, fixed by the most abundant
// independent species present, gives every present species zero affinity;
// the gas partial pressures these potentials imply add up to the pressure;
// no absent condensed species would lower the free energy by forming.
#include <algorithm>
#include <cmath>

#include "calculator/equilibrium/equilibrium.h"

namespace {

// Relative element imbalance accepted: the passes keep the balance exact up
// to single-precision round-off of sums over a few hundred species.
constexpr double kBalanceTol = 1.0e-4;
// Affinity (dimensionless, free energy over RT) accepted for a present
// species. The iteration stops when no amount moves by 1/10000 any more; a
// damped step of 0.05 then leaves residuals of a few 1e-3 on major species.
constexpr double kAffinityTol = 2.0e-2;
// The implied gas partial pressures must add up to the pressure within this
// fraction: the sum of the affinity tolerance over the gases that matter.
constexpr double kPressureTol = 2.0e-2;
// A gas counts as present above this many times the trace amount TOLX (below
// it the passes hold it at TOLX whatever its equilibrium amount).
constexpr float kGasPresent = 10.0f;
// A condensed species counts as present above WTOT * 1e-7: smaller ones with
// an unfavourable reaction are set to the trace amount by the passes.
constexpr float kCondensedPresent = 1.0e-7f;
// A candidate column that keeps less than this of its length after the
// elimination against the chosen ones is dependent on them.
constexpr double kDependent = 1.0e-6;
// Free energies at or above this carry the 1e12 penalty of a species outside
// its data: such a species cannot be present.
constexpr float kUnavailable = 9.0e11f;
constexpr double kInvGasConstant = 1.0 / 1.9871;

// An element of the system with no gram-atoms in the propellant: its species
// are absent by definition and stay outside the check. The charge
// pseudo-element (element number 0) has no gram-atoms but is not absent.
bool elementAbsent(const CalcState& S, int32_t i) { return S.IEL(i) != 0 && S.BGA(i) == 0.0f; }

bool speciesOutside(const CalcState& S, int32_t j) {
    for (int32_t i = 1; i <= S.NEL; ++i)
        if (S.ASP(i, j) != 0.0f && elementAbsent(S, i)) return true;
    return false;
}

void fail(int32_t& IFAIL, int32_t& IAT, float& VAL, int32_t code, int32_t where, double value) {
    IFAIL = code;
    IAT = where;
    VAL = float(value);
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
//         negative when forming more of it lowers the free energy)
//   IAT, VAL when the state passes: the present species farthest from its
//         equilibrium and its affinity
//   PSUM  the gas partial pressures implied by the element potentials, over
//         P (0 when the check stopped before forming them)
void EQCHECK(const CalcState& S, const float& T, const float& P, int32_t& IFAIL, int32_t& IAT, float& VAL,
             float& PSUM) {
    IFAIL = 0;
    IAT = 0;
    VAL = 0.0f;
    PSUM = 0.0f;

    // Element balance, and the charge balance of the ions.
    int32_t live[kMaxElements + 1];
    int32_t nlive = 0;
    for (int32_t i = 1; i <= S.NEL; ++i) {
        if (elementAbsent(S, i)) continue;
        live[++nlive] = i;
        double sum = 0.0, scale = 0.0;
        for (int32_t j = 1; j <= S.NS; ++j) {
            const float a = S.ASP(i, j);
            if (a == 0.0f) continue;
            sum += double(S.X(j)) * a;
            scale += std::fabs(double(S.X(j)) * a);
        }
        const double off = std::fabs(double(S.BGA(i)) - sum);
        // The ions carry no net charge; trace ions held at TOLX may leave a
        // charge of that order.
        const double allowed = S.IEL(i) == 0 ? kBalanceTol * scale + double(S.TOLX)
                                             : kBalanceTol * std::fabs(double(S.BGA(i)));
        if (off > allowed) {
            fail(IFAIL, IAT, VAL, 1, i, off);
            return;
        }
    }

    double gas = 0.0;
    for (int32_t j = 1; j <= S.NG; ++j)
        if (S.X(j) > 0.0f) gas += S.X(j);
    const double rt = double(T) / kInvGasConstant;  // R T, cal/mol
    const double lnpn = gas > 0.0 ? std::log(double(P) / gas) : 0.0;
    const float gasFloor = kGasPresent * S.TOLX;
    const float condensedPresent = kCondensedPresent * S.WTOT;
    auto present = [&](int32_t j) {
        return j <= S.NG ? S.X(j) > gasFloor : S.X(j) > condensedPresent;
    };
    // Chemical potential over RT of a species present: gases at their
    // partial pressure, condensed species at activity 1.
    auto potential = [&](int32_t j) {
        double mu = double(S.GMOL(j)) / rt;
        if (j <= S.NG) mu += std::log(double(S.X(j))) + lnpn;
        return mu;
    };

    // The element potentials: the most abundant present species, taken while
    // independent of those chosen before, fix one each. Their element rows
    // are reduced as they are chosen (Gauss-Jordan on the live elements).
    int32_t order[kMaxSpecies + 1];
    int32_t n = 0;
    for (int32_t j = 1; j <= S.NS; ++j)
        if (present(j) && !speciesOutside(S, j)) order[++n] = j;
    std::sort(order + 1, order + 1 + n, [&S](int32_t a, int32_t b) {
        if (S.X(a) != S.X(b)) return S.X(a) > S.X(b);
        return a < b;
    });
    double rows[kMaxElements + 1][kMaxElements + 2];  // chosen species: reduced rows | potential
    int32_t pivot[kMaxElements + 1];
    int32_t chosen = 0;
    int32_t chargeColumn = 0;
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
    // Every real element has present carriers. The ions may all be trace
    // amounts: then the charge potential comes from the most abundant gas
    // carrying charge whose amount the passes formed (above TOLX, which
    // holds gases whose equilibrium amount is smaller); when every charged
    // species is held at TOLX, the charged species stay outside the check.
    if (chosen < nlive) {
        n = 0;
        for (int32_t j = 1; j <= S.NG; ++j)
            if (!present(j) && S.X(j) > S.TOLX && !speciesOutside(S, j)) order[++n] = j;
        std::sort(order + 1, order + 1 + n, [&S](int32_t a, int32_t b) {
            if (S.X(a) != S.X(b)) return S.X(a) > S.X(b);
            return a < b;
        });
        for (int32_t l = 1; l <= n && chosen < nlive; ++l) addRow(order[l]);
    }
    bool chargeOut = false;
    if (chosen < nlive) {
        bool pivoted[kMaxElements + 1] = {};
        for (int32_t r = 1; r <= chosen; ++r) pivoted[pivot[r]] = true;
        for (int32_t c = 1; c <= nlive; ++c) {
            if (pivoted[c]) continue;
            if (S.IEL(live[c]) != 0 || chosen != nlive - 1) {
                fail(IFAIL, IAT, VAL, 2, live[c], 0.0);
                return;
            }
            chargeOut = true;
            chargeColumn = c;
        }
    }
    double lambda[kMaxElements + 1] = {};
    for (int32_t r = 1; r <= chosen; ++r) lambda[pivot[r]] = rows[r][nlive + 1];
    auto charged = [&](int32_t j) { return chargeOut && S.ASP(live[chargeColumn], j) != 0.0f; };

    // Free energy of formation over RT of species j from the element
    // potentials, at unit activity (gases at 1 atm).
    auto formation = [&](int32_t j) {
        double sum = double(S.GMOL(j)) / rt;
        for (int32_t c = 1; c <= nlive; ++c) sum -= double(S.ASP(live[c], j)) * lambda[c];
        return sum;
    };

    double implied = 0.0;
    double worst = 0.0;  // the affinity of largest magnitude of a present species
    int32_t worstAt = 0;
    for (int32_t j = 1; j <= S.NS; ++j) {
        if (speciesOutside(S, j) || charged(j)) continue;
        const double g = formation(j);
        if (j <= S.NG && S.GMOL(j) < kUnavailable) implied += std::exp(std::min(-g, 700.0));
        double affinity = 0.0;
        if (present(j)) {
            affinity = j <= S.NG ? g + std::log(double(S.X(j))) + lnpn : g;
        } else if (j > S.NG) {
            if (g >= -kAffinityTol) continue;
            fail(IFAIL, IAT, VAL, 5, j, g);
            return;
        } else {
            continue;
        }
        if (std::fabs(affinity) > std::fabs(worst)) {
            worst = affinity;
            worstAt = j;
        }
    }
    PSUM = float(implied / double(P));
    // With gas present the implied pressures are the partial pressures and
    // add up to P. Without (every gas at a trace amount, the state all
    // condensed) they must stay below P: the condensed species' vapours
    // cannot form a gas phase at that pressure.
    bool gasPresent = false;
    for (int32_t j = 1; j <= S.NG; ++j)
        if (present(j)) gasPresent = true;
    const double off = implied / double(P) - 1.0;
    if (gasPresent ? std::fabs(off) > kPressureTol : off > kPressureTol) {
        fail(IFAIL, IAT, VAL, 3, 0, off);
        return;
    }
    IAT = worstAt;
    VAL = float(worst);
    if (std::fabs(worst) > kAffinityTol) IFAIL = 4;
}
