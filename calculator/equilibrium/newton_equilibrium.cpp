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

// The unknowns' frame: the elements and species the step works with, their
// free energies over RT at 1 atm, and ln P.
struct NewtonFrame {
    int32_t el[kMaxElements + 1];  // the elements balanced
    int32_t ne = 0;
    int32_t gas[kMaxSpecies + 1];   // the gases that can exist
    int32_t ng = 0;
    int32_t cond[kMaxSpecies + 1];  // the condensed species that can exist
    int32_t nc = 0;
    double g[kMaxSpecies + 1];      // of gas m
    double gc[kMaxSpecies + 1];     // of condensed species m
    double lnp = 0.0;
};

// The iterate: ln of each gas's amount, the condensed amounts and which of
// them are present, ln of the gas total, and the element potentials of the
// last step (kept across starts and set changes).
struct NewtonIterate {
    double lnx[kMaxSpecies + 1];
    double nc_amt[kMaxSpecies + 1];
    bool in[kMaxSpecies + 1];
    double lnn = 0.0;
    double pi[kMaxElements + 1] = {0.0};
};

// The condensed species present, as indices into the frame's list.
struct PresentSet {
    int32_t idx[kMaxSpecies + 1];
    int32_t nin = 0;
};

// How the iterations on one set of condensed species ended.
enum class SetOutcome { Converged, Singular, Unsettled, Blown };
// What follows a set: another set, no equilibrium from this start, or the
// equilibrium found.
enum class SetChange { Next, GiveUp, Done };

// The elements: every one with gram-atoms, and the charge when some charged
// gas exists at T; the species that exist, gases and condensed ones apart.
// False when there is no gas or no element.
bool frameOf(const CalcState& S, NewtonFrame& f) {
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
        f.el[++f.ne] = i;
    }
    for (int32_t j = 1; j <= S.NS; ++j) {
        if (outside(j)) continue;
        if (j <= S.NG)
            f.gas[++f.ng] = j;
        else
            f.cond[++f.nc] = j;
    }
    return f.ng != 0 && f.ne != 0;
}

// Condensed species of one composition are never present together (their
// columns would be one): the lower free energy stays.
bool sameComposition(const CalcState& S, int32_t a, int32_t b) {
    for (int32_t i = 1; i <= S.NEL; ++i)
        if (S.ASP(i, a) != S.ASP(i, b)) return false;
    return true;
}

// Start 1 from the state as it stands, its condensed species present;
// start 2 from every gas alike and no condensed species (the start of
// Gordon and McBride), for a state the passes left far from any
// equilibrium.
void begin(const CalcState& S, const NewtonFrame& f, NewtonIterate& v, int32_t start) {
    if (start == 2) {
        for (int32_t m = 1; m <= f.ng; ++m) v.lnx[m] = std::log(0.1 / double(f.ng));
        for (int32_t m = 1; m <= f.nc; ++m) {
            v.in[m] = false;
            v.nc_amt[m] = 0.0;
        }
        v.lnn = std::log(0.1);
        return;
    }
    double total = 0.0;
    for (int32_t m = 1; m <= f.ng; ++m) total += std::fmax(double(S.X(f.gas[m])), 0.0);
    if (!(total > 0.0) || !std::isfinite(total)) {
        total = 0.0;
        for (int32_t k = 1; k <= f.ne; ++k) total += std::fabs(double(S.BGA(f.el[k])));
        total = std::fmax(total, 1.0e-3);
    }
    for (int32_t m = 1; m <= f.ng; ++m) {
        const double x = double(S.X(f.gas[m]));
        v.lnx[m] = std::log(std::fmax(std::isfinite(x) ? x : 0.0, 1.0e-12 * total));
    }
    v.lnn = std::log(total);
    int32_t present = 0;
    for (int32_t m = 1; m <= f.nc; ++m) {
        const float x = S.X(f.cond[m]);
        v.in[m] = std::isfinite(x) && x > kCondensedPresent * S.WTOT && present < f.ne;
        v.nc_amt[m] = v.in[m] ? double(x) : 0.0;
        if (v.in[m]) ++present;
    }
    for (int32_t m = 1; m <= f.nc; ++m)
        for (int32_t l = m + 1; l <= f.nc; ++l)
            if (v.in[m] && v.in[l] && sameComposition(S, f.cond[m], f.cond[l])) {
                const int32_t drop = S.GMOL(f.cond[m]) <= S.GMOL(f.cond[l]) ? l : m;
                const int32_t keep = drop == l ? m : l;
                v.nc_amt[keep] += v.nc_amt[drop];
                v.nc_amt[drop] = 0.0;
                v.in[drop] = false;
            }
}

// The Newton system of one iteration, N = ne + nin + 1 unknowns (the
// element potentials, the condensed amounts, d ln of the gas total): the
// element balances, the condensed species' equilibria and the gas total.
// nj and mu are the gases' amounts and chemical potentials over RT, sumn
// their sum, n the gas total.
void assemble(const CalcState& S, const NewtonFrame& f, const NewtonIterate& v, const PresentSet& p,
              const double* nj, const double* mu, double sumn, double n, double A[kMaxUnknowns][kMaxUnknowns + 1]) {
    const int32_t ne = f.ne;
    const int32_t nin = p.nin;
    const int32_t N = ne + nin + 1;
    for (int32_t r = 0; r < N; ++r)
        for (int32_t c = 0; c <= N; ++c) A[r][c] = 0.0;
    for (int32_t r = 1; r <= ne; ++r) {
        const int32_t i = f.el[r];
        double b = 0.0, rhs = 0.0, an = 0.0;
        for (int32_t m = 1; m <= f.ng; ++m) {
            const double a = S.ASP(i, f.gas[m]);
            if (a == 0.0) continue;
            b += a * nj[m];
            rhs += a * nj[m] * mu[m];
            an += a * nj[m];
            for (int32_t c = 1; c <= ne; ++c) {
                const double ak = S.ASP(f.el[c], f.gas[m]);
                if (ak != 0.0) A[r - 1][c - 1] += a * ak * nj[m];
            }
        }
        for (int32_t q = 1; q <= nin; ++q) {
            const double a = S.ASP(i, f.cond[p.idx[q]]);
            A[r - 1][ne + q - 1] = a;
            b += a * v.nc_amt[p.idx[q]];
        }
        A[r - 1][N - 1] = an;
        A[r - 1][N] = double(S.BGA(i)) - b + rhs;
    }
    for (int32_t q = 1; q <= nin; ++q) {
        for (int32_t c = 1; c <= ne; ++c) A[ne + q - 1][c - 1] = S.ASP(f.el[c], f.cond[p.idx[q]]);
        A[ne + q - 1][N] = f.gc[p.idx[q]];
    }
    double rhs = n - sumn;
    for (int32_t c = 1; c <= ne; ++c) {
        double s = 0.0;
        for (int32_t m = 1; m <= f.ng; ++m) s += double(S.ASP(f.el[c], f.gas[m])) * nj[m];
        A[N - 1][c - 1] = s;
    }
    for (int32_t m = 1; m <= f.ng; ++m) rhs += nj[m] * mu[m];
    A[N - 1][N - 1] = sumn - n;
    A[N - 1][N] = rhs;
}

// Newton's iterations on one set of condensed species: each solves the
// system and takes the damped step (a trace gas lifted no further than the
// damping of Gordon and McBride allows).
SetOutcome iterateSet(const CalcState& S, const NewtonFrame& f, NewtonIterate& v, const PresentSet& p) {
    const int32_t ne = f.ne;
    const int32_t ng = f.ng;
    const int32_t nin = p.nin;
    for (int32_t it = 1; it <= kIterations; ++it) {
        double nj[kMaxSpecies + 1], mu[kMaxSpecies + 1];
        double sumn = 0.0;
        const double n = std::exp(v.lnn);
        for (int32_t m = 1; m <= ng; ++m) {
            nj[m] = std::exp(v.lnx[m]);
            mu[m] = f.g[m] + v.lnx[m] - v.lnn + f.lnp;
            sumn += nj[m];
        }
        const int32_t N = ne + nin + 1;
        double A[kMaxUnknowns][kMaxUnknowns + 1];
        assemble(S, f, v, p, nj, mu, sumn, n, A);
        double x[kMaxUnknowns];
        if (!solve(A, N, x)) return SetOutcome::Singular;
        for (int32_t c = 1; c <= ne; ++c) v.pi[c] = x[c - 1];
        const double dlnn = x[N - 1];
        double dln[kMaxSpecies + 1];
        double big = 5.0 * std::fabs(dlnn);
        double lambda2 = 1.0;
        for (int32_t m = 1; m <= ng; ++m) {
            double s = -mu[m] + dlnn;
            for (int32_t c = 1; c <= ne; ++c) s += double(S.ASP(f.el[c], f.gas[m])) * v.pi[c];
            dln[m] = s;
            const double frac = v.lnx[m] - v.lnn;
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
        for (int32_t q = 1; q <= nin; ++q) moles += v.nc_amt[p.idx[q]];
        double worst = std::fabs(dlnn) * sumn;
        for (int32_t m = 1; m <= ng; ++m) worst = std::fmax(worst, nj[m] * std::fabs(dln[m]));
        for (int32_t q = 1; q <= nin; ++q) worst = std::fmax(worst, std::fabs(x[ne + q - 1]));
        for (int32_t m = 1; m <= ng; ++m) v.lnx[m] = std::fmax(kLogFloor, v.lnx[m] + lambda * dln[m]);
        for (int32_t q = 1; q <= nin; ++q) v.nc_amt[p.idx[q]] += lambda * x[ne + q - 1];
        v.lnn += lambda * dlnn;
        // The step ran off to a total that is no number.
        if (!std::isfinite(v.lnn)) return SetOutcome::Blown;
        if (worst <= kConverged * moles && it > 1) return SetOutcome::Converged;
    }
    return SetOutcome::Unsettled;
}

// The affinity over RT of condensed species m at the last potentials.
double affinity(const CalcState& S, const NewtonFrame& f, const NewtonIterate& v, int32_t m) {
    double a = f.gc[m];
    for (int32_t c = 1; c <= f.ne; ++c) a -= double(S.ASP(f.el[c], f.cond[m])) * v.pi[c];
    return a;
}

// After a set that made the system singular or could not settle: a
// condensed species held at unit activity where its vapour would exceed the
// pressure has no state. The species added last leaves, else the one of
// smallest amount.
SetChange afterFailure(const CalcState& S, const NewtonFrame& f, NewtonIterate& v, const PresentSet& p,
                       int32_t& lastAdded, bool* barred) {
    int32_t out = lastAdded;
    for (int32_t q = 1; q <= p.nin && lastAdded == 0; ++q)
        if (out == 0 || v.nc_amt[p.idx[q]] < v.nc_amt[out]) out = p.idx[q];
    if (out == 0) {
        // Gas alone has no state (a fuel-rich carbon the gases cannot all
        // carry): the condensed species most favoured at the last
        // potentials enters, from the fresh start's gas.
        int32_t add = 0;
        double best = kForms;
        for (int32_t m = 1; m <= f.nc; ++m) {
            if (v.in[m] || barred[m]) continue;
            const double a = affinity(S, f, v, m);
            if (a < best) {
                best = a;
                add = m;
            }
        }
        if (add == 0) return SetChange::GiveUp;
        for (int32_t m = 1; m <= f.ng; ++m) v.lnx[m] = std::log(0.1 / double(f.ng));
        v.lnn = std::log(0.1);
        v.in[add] = true;
        v.nc_amt[add] = 0.0;
        lastAdded = add;
        return SetChange::Next;
    }
    v.in[out] = false;
    v.nc_amt[out] = 0.0;
    barred[out] = true;
    lastAdded = 0;
    return SetChange::Next;
}

// After a converged set: a condensed species with a negative amount leaves;
// then an absent one that would lower the free energy enters, the most
// favourable first. One that left does not come back in this start.
SetChange afterConverged(const CalcState& S, const NewtonFrame& f, NewtonIterate& v, const PresentSet& p,
                         int32_t& lastAdded, bool* barred) {
    double moles = std::exp(v.lnn);
    for (int32_t q = 1; q <= p.nin; ++q) moles += std::fabs(v.nc_amt[p.idx[q]]);
    // A gas of next to nothing beside condensed species that span the
    // elements up to potentials the condensed species leave free: the gas,
    // held at the pressure, fixes those, where a state without gas may take
    // any values that form nothing. A species that cannot be added there is
    // for the check to judge at the free potentials.
    const bool noGas = std::exp(v.lnn) < kNoGas * moles;
    int32_t neg = 0;
    for (int32_t q = 1; q <= p.nin; ++q)
        if (v.nc_amt[p.idx[q]] <= 0.0 && (neg == 0 || v.nc_amt[p.idx[q]] < v.nc_amt[neg])) neg = p.idx[q];
    if (neg != 0) {
        v.in[neg] = false;
        v.nc_amt[neg] = 0.0;
        barred[neg] = true;
        lastAdded = 0;
        return SetChange::Next;
    }
    int32_t add = 0;
    double best = kForms;
    bool barredForms = false;
    for (int32_t m = 1; m <= f.nc; ++m) {
        if (v.in[m]) continue;
        const double a = affinity(S, f, v, m);
        if (a < best && barred[m]) barredForms = true;
        if (a < best && !barred[m]) {
            best = a;
            add = m;
        }
    }
    if (add == 0) {
        // A species that left would form again: the set has no equilibrium
        // this start can find.
        if (barredForms && !noGas) return SetChange::GiveUp;
        return SetChange::Done;
    }
    for (int32_t m = 1; m <= f.nc; ++m)
        if (v.in[m] && sameComposition(S, f.cond[m], f.cond[add])) {
            v.nc_amt[add] = v.nc_amt[m];
            v.nc_amt[m] = 0.0;
            v.in[m] = false;
        }
    v.in[add] = true;
    lastAdded = add;
    return SetChange::Next;
}

// One start: sets of condensed species in turn until one is the
// equilibrium (true) or none is found.
bool fromStart(const CalcState& S, const NewtonFrame& f, NewtonIterate& v, int32_t start) {
    begin(S, f, v, start);
    int32_t lastAdded = 0;
    bool barred[kMaxSpecies + 1] = {false};  // left the set in this start
    for (int32_t change = 0; change <= kSetChanges; ++change) {
        PresentSet p;
        for (int32_t m = 1; m <= f.nc; ++m)
            if (v.in[m]) p.idx[++p.nin] = m;
        if (p.nin > f.ne) return false;
        const SetOutcome outcome = iterateSet(S, f, v, p);
        if (outcome == SetOutcome::Blown) return false;
        const SetChange next = outcome == SetOutcome::Converged ? afterConverged(S, f, v, p, lastAdded, barred)
                                                                : afterFailure(S, f, v, p, lastAdded, barred);
        if (next == SetChange::GiveUp) return false;
        if (next == SetChange::Done) return true;
    }
    return false;
}

// Next to no gas beside condensed species: the gas keeps the composition
// the step found, scaled so that its largest amount is half the amount at
// which the check counts a gas as present (the state stays all condensed,
// with a gas total the passes can take a logarithm of). That gas carries
// the elements in the proportions the condensed species leave, even those
// they fix only together; the condensed species give up what it takes
// (least squares over the elements), and the absent ones hold nothing (the
// passes set them to the trace amount).
void traceGasOnCondensed(CalcState& S, const NewtonFrame& f, const NewtonIterate& v, const PresentSet& p) {
    const int32_t ne = f.ne;
    const int32_t nin = p.nin;
    double largest = 0.0;
    for (int32_t m = 1; m <= f.ng; ++m) largest = std::fmax(largest, v.lnx[m]);
    const double scale = std::log(kGasShown * double(S.TOLX)) - largest;
    const double least = kLeast * double(S.WTOT);
    for (int32_t m = 1; m <= f.ng; ++m) S.X(f.gas[m]) = float(std::fmax(std::exp(v.lnx[m] + scale), least));
    for (int32_t m = 1; m <= f.nc; ++m)
        if (!v.in[m]) S.X(f.cond[m]) = 0.0f;
    double r[kMaxElements + 1];
    for (int32_t k = 1; k <= ne; ++k) {
        double sum = 0.0;
        for (int32_t j = 1; j <= S.NS; ++j) sum += double(S.ASP(f.el[k], j)) * double(S.X(j));
        r[k] = double(S.BGA(f.el[k])) - sum;
    }
    double A[kMaxUnknowns][kMaxUnknowns + 1];
    for (int32_t q = 1; q <= nin; ++q) {
        for (int32_t l = 1; l <= nin; ++l) {
            double sum = 0.0;
            for (int32_t k = 1; k <= ne; ++k)
                sum += double(S.ASP(f.el[k], f.cond[p.idx[q]])) * double(S.ASP(f.el[k], f.cond[p.idx[l]]));
            A[q - 1][l - 1] = sum;
        }
        double sum = 0.0;
        for (int32_t k = 1; k <= ne; ++k) sum += double(S.ASP(f.el[k], f.cond[p.idx[q]])) * r[k];
        A[q - 1][nin] = sum;
    }
    double dx[kMaxUnknowns];
    if (solve(A, nin, dx))
        for (int32_t q = 1; q <= nin; ++q) S.X(f.cond[p.idx[q]]) = float(v.nc_amt[p.idx[q]] + dx[q - 1]);
}

// The state found written back, with the passes' floor: gases and condensed
// species below the trace amount are held at it, as the passes hold them.
// Returns NOGAS.
bool writeBack(CalcState& S, const NewtonFrame& f, const NewtonIterate& v) {
    for (int32_t m = 1; m <= f.ng; ++m) S.X(f.gas[m]) = float(std::fmax(std::exp(v.lnx[m]), double(S.TOLX)));
    for (int32_t m = 1; m <= f.nc; ++m) S.X(f.cond[m]) = v.in[m] ? float(v.nc_amt[m]) : S.TOLX;
    double moles = std::exp(v.lnn);
    PresentSet p;
    for (int32_t m = 1; m <= f.nc; ++m)
        if (v.in[m]) {
            p.idx[++p.nin] = m;
            moles += v.nc_amt[m];
        }
    const bool noGas = std::exp(v.lnn) < kNoGas * moles;
    if (noGas && p.nin > 0) traceGasOnCondensed(S, f, v, p);
    return noGas;
}

}  // namespace

// NEWTEQ: see equilibrium.h.
void NEWTEQ(CalcState& S, float& T, float& P, int32_t FIRST, int32_t& IFAIL, bool& NOGAS) {
    IFAIL = 1;
    NOGAS = false;
    const double rt = kGasConstantDouble * double(T);
    NewtonFrame f;
    f.lnp = std::log(double(P));
    if (!frameOf(S, f)) return;
    for (int32_t m = 1; m <= f.ng; ++m) f.g[m] = double(S.GMOL(f.gas[m])) / rt;
    for (int32_t m = 1; m <= f.nc; ++m) f.gc[m] = double(S.GMOL(f.cond[m])) / rt;

    NewtonIterate v;
    bool done = false;
    for (int32_t start = FIRST; start <= 2 && !done; ++start) done = fromStart(S, f, v, start);
    if (!done) return;
    NOGAS = writeBack(S, f, v);
    IFAIL = 0;
}
