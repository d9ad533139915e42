// Equilibrium at a temperature and pressure by Newton's method on the
// conditions themselves: the element potentials, the gas total and the
// amounts of the condensed species present are the unknowns, every gas
// follows from the potentials, and all of them move together in one step.
// The correction passes move one reaction at a time; where two reactions
// are strongly coupled (a boiling species that carries most of the gas, two
// condensed phases sharing their elements) they trade amounts back and
// forth a damped step at a time and run out of iterations. The coupled step
// reaches the state the passes approach.
#include <cmath>

#include "calculator/equilibrium/equilibrium.h"
#include "calculator/equilibrium/equilibrium_constants.h"

namespace {

// Iterations per set of condensed species, and changes of that set.
constexpr int32_t kIterations = 60;
constexpr int32_t kSetChanges = 24;
// Converged when no amount moves by more than this share of all the moles.
constexpr double kConverged = 0.5e-6;
// Gases below this mole fraction (ln) are trace: a step may lift one to no
// more than e^-9.2 of the gas (the damping of the method of Gordon and
// McBride, whose figures these are).
constexpr double kTraceLog = -18.420681;
constexpr double kTraceLift = 9.2103404;
// Smallest logarithm of an amount kept: far below every trace amount.
constexpr double kLogFloor = -300.0;
// A condensed species forms when its affinity over RT is below this.
constexpr double kForms = -1.0e-3;
// Pivots below this share of their row's largest entry: the system is
// singular (two condensed species of one composition, say).
constexpr double kSingular = 1.0e-13;
// A gas below this share of all the moles is next to nothing.
constexpr double kNoGas = 1.0e-6;
// The largest gas amount of an all-condensed state written back, in trace
// amounts (the check counts a gas as present above ten), and the least
// amount of any gas there, in moles per gram.
constexpr double kGasShown = 5.0;
constexpr double kLeast = 1.0e-30;
constexpr int32_t kMaxUnknowns = 2 * kMaxElements + 1;

// Gaussian elimination with row scaling and partial pivoting; false when
// singular. A is n x (n+1), the last column the right-hand side.
bool solve(double A[kMaxUnknowns][kMaxUnknowns + 1], int32_t n, double* x) {
    for (int32_t r = 0; r < n; ++r) {
        double big = 0.0;
        for (int32_t c = 0; c < n; ++c) big = std::fmax(big, std::fabs(A[r][c]));
        if (!(big > 0.0)) return false;
        for (int32_t c = 0; c <= n; ++c) A[r][c] /= big;
    }
    for (int32_t k = 0; k < n; ++k) {
        int32_t p = k;
        for (int32_t r = k + 1; r < n; ++r)
            if (std::fabs(A[r][k]) > std::fabs(A[p][k])) p = r;
        if (!(std::fabs(A[p][k]) > kSingular)) return false;
        if (p != k)
            for (int32_t c = 0; c <= n; ++c) std::swap(A[p][c], A[k][c]);
        for (int32_t r = k + 1; r < n; ++r) {
            const double f = A[r][k] / A[k][k];
            if (f == 0.0) continue;
            for (int32_t c = k; c <= n; ++c) A[r][c] -= f * A[k][c];
        }
    }
    for (int32_t k = n - 1; k >= 0; --k) {
        double s = A[k][n];
        for (int32_t c = k + 1; c < n; ++c) s -= A[k][c] * x[c];
        x[k] = s / A[k][k];
        if (!std::isfinite(x[k])) return false;
    }
    return true;
}

}  // namespace

// NEWTEQ: see equilibrium.h.
void NEWTEQ(CalcState& S, float& T, float& P, int32_t FIRST, int32_t& IFAIL, bool& NOGAS) {
    IFAIL = 1;
    NOGAS = false;
    const double rt = kGasConstantDouble * double(T);
    const double lnp = std::log(double(P));
    // The elements: every one with gram-atoms, and the charge when some
    // charged gas exists at T.
    int32_t el[kMaxElements + 1];
    int32_t ne = 0;
    bool absent[kMaxElements + 1];
    for (int32_t i = 1; i <= S.NEL; ++i) absent[i] = S.IEL(i) != 0 && S.BGA(i) == 0.0f;
    auto outside = [&](int32_t j) {
        if (unavailable(S, j)) return true;
        for (int32_t i = 1; i <= S.NEL; ++i)
            if (absent[i] && S.ASP(i, j) != 0.0f) return true;
        return false;
    };
    for (int32_t i = 1; i <= S.NEL; ++i) {
        if (absent[i]) continue;
        if (S.IEL(i) == 0) {
            bool carried = false;
            for (int32_t j = 1; j <= S.NG; ++j)
                if (!outside(j) && S.ASP(i, j) != 0.0f) carried = true;
            if (!carried) continue;
        }
        el[++ne] = i;
    }
    int32_t gas[kMaxSpecies + 1], ng = 0;
    int32_t cond[kMaxSpecies + 1], nc = 0;
    for (int32_t j = 1; j <= S.NS; ++j) {
        if (outside(j)) continue;
        if (j <= S.NG)
            gas[++ng] = j;
        else
            cond[++nc] = j;
    }
    if (ng == 0 || ne == 0) return;

    double lnx[kMaxSpecies + 1];
    double nc_amt[kMaxSpecies + 1];
    bool in[kMaxSpecies + 1];
    double lnn = 0.0;
    // Condensed species of one composition are never present together
    // (their columns would be one): the lower free energy stays.
    auto sameComposition = [&](int32_t a, int32_t b) {
        for (int32_t i = 1; i <= S.NEL; ++i)
            if (S.ASP(i, a) != S.ASP(i, b)) return false;
        return true;
    };
    // Start 1 from the state as it stands, its condensed species present;
    // start 2 from every gas alike and no condensed species (the start of
    // Gordon and McBride), for a state the passes left far from any
    // equilibrium.
    auto begin = [&](int32_t start) {
        if (start == 2) {
            for (int32_t m = 1; m <= ng; ++m) lnx[m] = std::log(0.1 / double(ng));
            for (int32_t m = 1; m <= nc; ++m) {
                in[m] = false;
                nc_amt[m] = 0.0;
            }
            lnn = std::log(0.1);
            return;
        }
        double total = 0.0;
        for (int32_t m = 1; m <= ng; ++m) total += std::fmax(double(S.X(gas[m])), 0.0);
        if (!(total > 0.0) || !std::isfinite(total)) {
            total = 0.0;
            for (int32_t k = 1; k <= ne; ++k) total += std::fabs(double(S.BGA(el[k])));
            total = std::fmax(total, 1.0e-3);
        }
        for (int32_t m = 1; m <= ng; ++m) {
            const double x = double(S.X(gas[m]));
            lnx[m] = std::log(std::fmax(std::isfinite(x) ? x : 0.0, 1.0e-12 * total));
        }
        lnn = std::log(total);
        int32_t present = 0;
        for (int32_t m = 1; m <= nc; ++m) {
            const float x = S.X(cond[m]);
            in[m] = std::isfinite(x) && x > kCondensedPresent * S.WTOT && present < ne;
            nc_amt[m] = in[m] ? double(x) : 0.0;
            if (in[m]) ++present;
        }
        for (int32_t m = 1; m <= nc; ++m)
            for (int32_t l = m + 1; l <= nc; ++l)
                if (in[m] && in[l] && sameComposition(cond[m], cond[l])) {
                    const int32_t drop = S.GMOL(cond[m]) <= S.GMOL(cond[l]) ? l : m;
                    const int32_t keep = drop == l ? m : l;
                    nc_amt[keep] += nc_amt[drop];
                    nc_amt[drop] = 0.0;
                    in[drop] = false;
                }
    };

    double g[kMaxSpecies + 1];  // free energy over RT at 1 atm
    for (int32_t m = 1; m <= ng; ++m) g[m] = double(S.GMOL(gas[m])) / rt;
    double gc[kMaxSpecies + 1];
    for (int32_t m = 1; m <= nc; ++m) gc[m] = double(S.GMOL(cond[m])) / rt;

    double pi[kMaxElements + 1] = {0.0};
    bool done = false;
    for (int32_t start = FIRST; start <= 2 && !done; ++start) {
    begin(start);
    int32_t lastAdded = 0;
    bool barred[kMaxSpecies + 1] = {false};  // left the set in this start
    for (int32_t change = 0; change <= kSetChanges && !done; ++change) {
        int32_t idx[kMaxSpecies + 1], nin = 0;  // the condensed species present
        for (int32_t m = 1; m <= nc; ++m)
            if (in[m]) idx[++nin] = m;
        if (nin > ne) break;
        bool converged = false;
        bool singular = false;
        bool blown = false;  // the step ran off to a total that is no number
        for (int32_t it = 1; it <= kIterations; ++it) {
            double nj[kMaxSpecies + 1], mu[kMaxSpecies + 1];
            double sumn = 0.0;
            const double n = std::exp(lnn);
            for (int32_t m = 1; m <= ng; ++m) {
                nj[m] = std::exp(lnx[m]);
                mu[m] = g[m] + lnx[m] - lnn + lnp;
                sumn += nj[m];
            }
            const int32_t N = ne + nin + 1;
            double A[kMaxUnknowns][kMaxUnknowns + 1];
            for (int32_t r = 0; r < N; ++r)
                for (int32_t c = 0; c <= N; ++c) A[r][c] = 0.0;
            for (int32_t r = 1; r <= ne; ++r) {
                const int32_t i = el[r];
                double b = 0.0, rhs = 0.0, an = 0.0;
                for (int32_t m = 1; m <= ng; ++m) {
                    const double a = S.ASP(i, gas[m]);
                    if (a == 0.0) continue;
                    b += a * nj[m];
                    rhs += a * nj[m] * mu[m];
                    an += a * nj[m];
                    for (int32_t c = 1; c <= ne; ++c) {
                        const double ak = S.ASP(el[c], gas[m]);
                        if (ak != 0.0) A[r - 1][c - 1] += a * ak * nj[m];
                    }
                }
                for (int32_t q = 1; q <= nin; ++q) {
                    const double a = S.ASP(i, cond[idx[q]]);
                    A[r - 1][ne + q - 1] = a;
                    b += a * nc_amt[idx[q]];
                }
                A[r - 1][N - 1] = an;
                A[r - 1][N] = double(S.BGA(i)) - b + rhs;
            }
            for (int32_t q = 1; q <= nin; ++q) {
                for (int32_t c = 1; c <= ne; ++c) A[ne + q - 1][c - 1] = S.ASP(el[c], cond[idx[q]]);
                A[ne + q - 1][N] = gc[idx[q]];
            }
            {
                double rhs = n - sumn;
                for (int32_t c = 1; c <= ne; ++c) {
                    double s = 0.0;
                    for (int32_t m = 1; m <= ng; ++m) s += double(S.ASP(el[c], gas[m])) * nj[m];
                    A[N - 1][c - 1] = s;
                }
                for (int32_t m = 1; m <= ng; ++m) rhs += nj[m] * mu[m];
                A[N - 1][N - 1] = sumn - n;
                A[N - 1][N] = rhs;
            }
            double x[kMaxUnknowns];
            if (!solve(A, N, x)) {
                singular = true;
                break;
            }
            for (int32_t c = 1; c <= ne; ++c) pi[c] = x[c - 1];
            const double dlnn = x[N - 1];
            double dln[kMaxSpecies + 1];
            double big = 5.0 * std::fabs(dlnn);
            double lambda2 = 1.0;
            for (int32_t m = 1; m <= ng; ++m) {
                double s = -mu[m] + dlnn;
                for (int32_t c = 1; c <= ne; ++c) s += double(S.ASP(el[c], gas[m])) * pi[c];
                dln[m] = s;
                const double frac = lnx[m] - lnn;
                if (frac > kTraceLog) {
                    if (s > 0.0) big = std::fmax(big, s);
                } else if (s - dlnn >= 0.0 && s > 0.0) {
                    const double l = std::fabs((-frac - kTraceLift) / (s - dlnn));
                    lambda2 = std::fmin(lambda2, l);
                }
            }
            double lambda = 1.0;
            if (big > 2.0) lambda = 2.0 / big;
            lambda = std::fmin(lambda, lambda2);
            // Converged when the full step moves nothing that matters.
            double moles = sumn;
            for (int32_t q = 1; q <= nin; ++q) moles += nc_amt[idx[q]];
            double worst = std::fabs(dlnn) * sumn;
            for (int32_t m = 1; m <= ng; ++m) worst = std::fmax(worst, nj[m] * std::fabs(dln[m]));
            for (int32_t q = 1; q <= nin; ++q) worst = std::fmax(worst, std::fabs(x[ne + q - 1]));
            for (int32_t m = 1; m <= ng; ++m) lnx[m] = std::fmax(kLogFloor, lnx[m] + lambda * dln[m]);
            for (int32_t q = 1; q <= nin; ++q) nc_amt[idx[q]] += lambda * x[ne + q - 1];
            lnn += lambda * dlnn;
            if (!std::isfinite(lnn)) {
                blown = true;
                break;
            }
            if (worst <= kConverged * moles && it > 1) {
                converged = true;
                break;
            }
        }
        if (blown) break;
        double moles = std::exp(lnn);
        for (int32_t q = 1; q <= nin; ++q) moles += std::fabs(nc_amt[idx[q]]);
        // A gas of next to nothing beside condensed species that span the
        // elements up to potentials the condensed species leave free: the
        // gas, held at the pressure, fixes those, where a state without gas
        // may take any values that form nothing. A species that cannot be
        // added there is for the check to judge at the free potentials.
        const bool noGas = std::exp(lnn) < kNoGas * moles;
        if (singular || !converged) {
            // The species added last made the system singular, or the
            // step cannot settle: a condensed species held at unit
            // activity where its vapour would exceed the pressure has no
            // state. The species added last leaves, else the one of
            // smallest amount.
            int32_t out = lastAdded;
            for (int32_t q = 1; q <= nin && lastAdded == 0; ++q)
                if (out == 0 || nc_amt[idx[q]] < nc_amt[out]) out = idx[q];
            if (out == 0) {
                // Gas alone has no state (a fuel-rich carbon the gases
                // cannot all carry): the condensed species most favoured at
                // the last potentials enters, from the fresh start's gas.
                int32_t add = 0;
                double best = kForms;
                for (int32_t m = 1; m <= nc; ++m) {
                    if (in[m] || barred[m]) continue;
                    double a = gc[m];
                    for (int32_t c = 1; c <= ne; ++c) a -= double(S.ASP(el[c], cond[m])) * pi[c];
                    if (a < best) {
                        best = a;
                        add = m;
                    }
                }
                if (add == 0) break;
                for (int32_t m = 1; m <= ng; ++m) lnx[m] = std::log(0.1 / double(ng));
                lnn = std::log(0.1);
                in[add] = true;
                nc_amt[add] = 0.0;
                lastAdded = add;
                continue;
            }
            in[out] = false;
            nc_amt[out] = 0.0;
            barred[out] = true;
            lastAdded = 0;
            continue;
        }
        // A condensed species with a negative amount leaves; then an absent
        // one that would lower the free energy enters, the most favourable
        // first. One that left does not come back in this start.
        int32_t neg = 0;
        for (int32_t q = 1; q <= nin; ++q)
            if (nc_amt[idx[q]] <= 0.0 && (neg == 0 || nc_amt[idx[q]] < nc_amt[neg])) neg = idx[q];
        if (neg != 0) {
            in[neg] = false;
            nc_amt[neg] = 0.0;
            barred[neg] = true;
            lastAdded = 0;
            continue;
        }
        int32_t add = 0;
        double best = kForms;
        bool barredForms = false;
        for (int32_t m = 1; m <= nc; ++m) {
            if (in[m]) continue;
            double a = gc[m];
            for (int32_t c = 1; c <= ne; ++c) a -= double(S.ASP(el[c], cond[m])) * pi[c];
            if (a < best && barred[m]) barredForms = true;
            if (a < best && !barred[m]) {
                best = a;
                add = m;
            }
        }
        if (add == 0) {
            // A species that left would form again: the set has no
            // equilibrium this start can find.
            if (barredForms && !noGas) break;
            done = true;
            break;
        }
        for (int32_t m = 1; m <= nc; ++m)
            if (in[m] && sameComposition(cond[m], cond[add])) {
                nc_amt[add] = nc_amt[m];
                nc_amt[m] = 0.0;
                in[m] = false;
            }
        in[add] = true;
        lastAdded = add;
    }
    }
    if (!done) return;

    // The state found, with the passes' floor: gases and condensed species
    // below the trace amount are held at it, as the passes hold them.
    for (int32_t m = 1; m <= ng; ++m) S.X(gas[m]) = float(std::fmax(std::exp(lnx[m]), double(S.TOLX)));
    for (int32_t m = 1; m <= nc; ++m) S.X(cond[m]) = in[m] ? float(nc_amt[m]) : S.TOLX;
    double moles = std::exp(lnn);
    int32_t idx[kMaxSpecies + 1], nin = 0;
    for (int32_t m = 1; m <= nc; ++m)
        if (in[m]) {
            idx[++nin] = m;
            moles += nc_amt[m];
        }
    NOGAS = std::exp(lnn) < kNoGas * moles;
    if (NOGAS && nin > 0) {
        // Next to no gas: it keeps the composition the step found, scaled so
        // that its largest amount is half the amount at which the check
        // counts a gas as present (the state stays all condensed, with a gas
        // total the passes can take a logarithm of). That gas carries the
        // elements in the proportions the condensed species leave, even
        // those they fix only together; the condensed species give up what
        // it takes (least squares over the elements), and the absent ones
        // hold nothing (the passes set them to the trace amount).
        double largest = 0.0;
        for (int32_t m = 1; m <= ng; ++m) largest = std::fmax(largest, lnx[m]);
        const double scale = std::log(kGasShown * double(S.TOLX)) - largest;
        const double least = kLeast * double(S.WTOT);
        for (int32_t m = 1; m <= ng; ++m) S.X(gas[m]) = float(std::fmax(std::exp(lnx[m] + scale), least));
        for (int32_t m = 1; m <= nc; ++m)
            if (!in[m]) S.X(cond[m]) = 0.0f;
        double r[kMaxElements + 1];
        for (int32_t k = 1; k <= ne; ++k) {
            double sum = 0.0;
            for (int32_t j = 1; j <= S.NS; ++j) sum += double(S.ASP(el[k], j)) * double(S.X(j));
            r[k] = double(S.BGA(el[k])) - sum;
        }
        double A[kMaxUnknowns][kMaxUnknowns + 1];
        for (int32_t q = 1; q <= nin; ++q) {
            for (int32_t l = 1; l <= nin; ++l) {
                double sum = 0.0;
                for (int32_t k = 1; k <= ne; ++k)
                    sum += double(S.ASP(el[k], cond[idx[q]])) * double(S.ASP(el[k], cond[idx[l]]));
                A[q - 1][l - 1] = sum;
            }
            double sum = 0.0;
            for (int32_t k = 1; k <= ne; ++k) sum += double(S.ASP(el[k], cond[idx[q]])) * r[k];
            A[q - 1][nin] = sum;
        }
        double dx[kMaxUnknowns];
        if (solve(A, nin, dx))
            for (int32_t q = 1; q <= nin; ++q) S.X(cond[idx[q]]) = float(nc_amt[idx[q]] + dx[q - 1]);
    }
    IFAIL = 0;
}
