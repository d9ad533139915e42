// Equilibrium composition at a temperature and pressure: full correction
// passes, each followed by up to three partial passes over the species still
// moving, until a full pass changes nothing significant.
#include <cmath>
#include <limits>

#include "calculator/equilibrium/equilibrium.h"
#include "calculator/equilibrium/equilibrium_constants.h"
#include "calculator/equilibrium/nonzero_scan.h"
#include "calculator/records/format_records.h"
#include "calculator/species/species.h"

namespace {
// Outer iterations (one full pass each) and partial passes after each.
constexpr int32_t kOuterIterations = 20;
constexpr int32_t kPartialPasses = 3;
// Base of the ranking key of a later basis selection: 50 - DGRT puts the
// most stable species first.
constexpr float kKeyBase = 50.0f;
// After this many equilibria in a row whose remedies all failed, the
// expensive remedies (the condensed-phase mend, the fresh start and Newton's
// step, each with full correction passes) are left out until an equilibrium
// converges again. Such a streak comes from a search probing a region where
// no remedy finds the state; each further failure would cost a hundred
// times a normal equilibrium and tell the search nothing new.
constexpr int32_t kRemedyStreak = 12;

// True when some element's balance is off by kRebasisImbalance or more relative to
// its largest species amount (a zero largest amount counts as off).
bool elementBalanceOff(const CalcState& S) {
    for (int32_t i = 1; i <= S.NEL; ++i) {
        float sum = 0.0f, largest = 0.0f;
        forNonZero(&S.ASP(i, 1), S.NS, [&](int32_t j) {
            const float a = S.ASP(i, j);
            sum += S.X(j) * a;
            largest = S.X(j) > largest ? S.X(j) : largest;  // fmax: a NaN amount is passed over
        });
        if (largest == 0.0f || std::fabs(S.BGA(i) - sum) / largest >= kRebasisImbalance) return true;
    }
    return false;
}

// A new basis selection ranked by amount, and the reactions on it: the most
// abundant species become the basis, the element balance is made exact.
void newBasisByAmount(CalcState& S, float& T) {
    for (int32_t j = 1; j <= S.NS; ++j) S.RKEY(j) = S.X(j);
    SLITE(S, kNewBasis);
    DEFIOJ(S);
    REACT(S, T);
    for (int32_t j = 1; j <= S.NS; ++j) S.RKEY(j) = kKeyBase - S.DGRT(j);
}

// The correction passes: full passes, each followed by up to three partial
// passes, until a full pass changes nothing significant. True when it did so
// within the iteration limit. IOPT(kTraceIterations) = 1 prints each unconverged iteration.
bool iterate(CalcState& S, float& T, float& P) {
    static const FormatList fIter("(I5,F10.0,F12.3)");
    static const FormatList fAmounts("(1P10E13.4)");
    int32_t flag = 0;
    for (S.ITER = 1; S.ITER <= kOuterIterations; ++S.ITER) {
        TWITCH(S, P, 0);
        SLITET(S, kSignificantMove, flag);
        if (flag == kWasLowered) return true;
        if (S.IOPT(kTraceIterations) == 1) {
            WRITE(S, S.IOUT, fIter, {S.ITER, T, P});
            ValueList xs;
            for (int32_t j = 1; j <= S.NS; ++j) xs.add(S.X(j));
            WRITE(S, S.IOUT, fAmounts, xs);
        }
        for (int32_t pass = 1; pass <= kPartialPasses; ++pass) {
            TWITCH(S, P, 1);
            SLITET(S, kSignificantMove, flag);
            if (flag == kWasLowered) break;
        }
    }
    S.ITER = kOuterIterations;  // the last iteration that ran
    return false;
}

bool isEquilibrium(const CalcState& S, float& T, float& P, float& psum) {
    int32_t fail = 0, at = 0;
    float value = 0.0f;
    EQCHECK(S, T, P, fail, at, value, psum);
    return fail == kEquilibrium;
}

// A species carrying charge (an ion or the electron).
bool charged(const CalcState& S, int32_t j) {
    for (int32_t i = 1; i <= S.NEL; ++i)
        if (S.IEL(i) == 0 && S.ASP(i, j) != 0.0f) return true;
    return false;
}

// A species of an element the propellant does not contain: it stays absent.
bool ofAbsentElement(const CalcState& S, int32_t j) {
    for (int32_t i = 1; i <= S.NEL; ++i)
        if (S.ASP(i, j) != 0.0f && S.IEL(i) != 0 && S.BGA(i) == 0.0f) return true;
    return false;
}

// A neutral gas that exists at the temperature and has its elements.
bool neutralGas(const CalcState& S, int32_t j) {
    return j <= S.NG && available(S, j) && !ofAbsentElement(S, j) && !charged(S, j);
}

// On a basis of condensed species alone (and, with ions, a charged gas for
// the charge component, which no neutral species involves) every neutral gas
// is fixed at the partial pressure exp(-DGRT): their sum over P in PSUM.
// False when the basis holds a neutral gas.
bool condensedBasisPressures(const CalcState& S, float& P, double& PSUM) {
    for (int32_t k = 1; k <= S.NEL; ++k)
        if (S.IBAS(k) <= S.NG && !charged(S, S.IBAS(k))) return false;
    PSUM = 0.0;
    for (int32_t j = 1; j <= S.NG; ++j)
        if (neutralGas(S, j)) PSUM += std::exp(-double(S.DGRT(j)));
    PSUM /= double(P);
    return true;
}

// Sets every gas to GROW times its partial pressure on a condensed basis (at
// least the trace amount, so that the gas total and the pressure term of the
// passes stay finite), the basis species giving or taking the elements.
void setGasAlongPressures(CalcState& S, double GROW) {
    for (int32_t j = 1; j <= S.NG; ++j) {
        if (charged(S, j)) continue;  // the ions follow the neutral state
        double next = S.TOLX;
        if (neutralGas(S, j)) next = std::fmax(next, GROW * std::exp(-double(S.DGRT(j))));
        const double dx = next - double(S.X(j));
        S.X(j) = float(next);
        for (int32_t k = 1; k <= S.NEL; ++k)
            if (S.RCOEF(j, k) != 0.0f) S.X(S.IBAS(k)) = float(double(S.X(S.IBAS(k))) - dx * S.RCOEF(j, k));
    }
}

// Remedy for the ions: set to their amounts at the neutral species'
// potentials with the charge balanced (IONBAL); a basis selected anew by
// amount restores the element balance they shift. False without ions.
bool ionRemedy(CalcState& S, float& T, float& P) {
    int32_t fail = 0;
    IONBAL(S, T, P, fail);
    if (fail != 0) return false;
    newBasisByAmount(S, T);
    float gas = 0.0f;
    for (int32_t j = 1; j <= S.NG; ++j) gas += S.X(j);
    S.X(S.NSV) = std::log(P / gas);
    return true;
}

// Remedy of a state whose condensed species span the elements. On a basis of
// them the passes set every gas to its partial pressure scaled by a gas total
// they cannot change (the gas of a single boiling species keeps its partial
// pressure at P whatever its amount). When the pressures add up to more than
// P, the condensed phases cannot all stay: the gas grows along those
// pressures until the first condensed basis species is used up, and a basis
// selected anew by amount puts the gas's main carrier in its place. When they
// add up to less, the gas cannot exist and goes back into the condensed
// species, down to trace amounts. Then the passes. False when the condensed
// species present do not span the elements or the passes do not converge.
bool condensedRemedy(CalcState& S, float& T, float& P) {
    float most = 0.0f;
    bool condensed = false;
    for (int32_t j = 1; j <= S.NS; ++j) {
        most = std::fmax(most, S.X(j));
        if (j > S.NG && condensedPresent(S, S.X, j)) condensed = true;
    }
    if (!condensed || !(most > 0.0f)) return false;
    // The condensed species present rank first, by amount; gases fill in
    // where they do not span the elements.
    for (int32_t j = 1; j <= S.NS; ++j) {
        const float share = S.X(j) / most;
        S.RKEY(j) = j > S.NG && condensedPresent(S, S.X, j) ? 1.0f + share : 0.5f * share;
    }
    SLITE(S, kNewBasis);
    DEFIOJ(S);
    REACT(S, T);
    double psum = 0.0;
    if (!condensedBasisPressures(S, P, psum)) return false;
    double grow = 0.0;  // the gas scale: gas j becomes grow exp(-DGRT(j))
    if (psum > 1.0) {
        grow = std::numeric_limits<double>::infinity();
        for (int32_t k = 1; k <= S.NEL; ++k) {
            double take = 0.0, have = S.X(S.IBAS(k));  // per unit of grow; amount at grow 0
            for (int32_t j = 1; j <= S.NG; ++j) {
                if (!neutralGas(S, j)) continue;
                take += std::exp(-double(S.DGRT(j))) * S.RCOEF(j, k);
                have += double(S.X(j)) * S.RCOEF(j, k);
            }
            if (take > 0.0) grow = std::fmin(grow, std::fmax(have, 0.0) / take);
        }
        if (!std::isfinite(grow)) return false;
    }
    setGasAlongPressures(S, grow);
    // The species used up is at zero up to round-off; nothing below zero.
    for (int32_t k = 1; k <= S.NEL; ++k) S.X(S.IBAS(k)) = std::fmax(S.X(S.IBAS(k)), 0.0f);
    newBasisByAmount(S, T);
    const bool converged = iterate(S, T, P);
    // Still all condensed with the gas below the pressure: the passes leave
    // a residue of gas that each pass scales by the pressures' sum over P
    // (near the boiling point, hardly at all). It goes back to the trace.
    if (condensedBasisPressures(S, P, psum) && psum < 1.0) {
        setGasAlongPressures(S, 0.0);
        float gas = 0.0f;
        for (int32_t j = 1; j <= S.NG; ++j) gas += S.X(j);
        S.X(S.NSV) = std::log(P / gas);
    }
    // Passes kept going by the ions alone: they follow the neutral state.
    return converged || ionRemedy(S, T, P);
}

// Newton's coupled step (NEWTEQ): from the state the passes left, afresh,
// and from the state on entry to the remedies, until one passes the check.
// With gas, a basis selected by amount makes the element balance exact.
// (From a state all condensed the step may stop at the gas of nothing that
// the condensed species' potentials allow, where a state with gas is the
// equilibrium: the fresh start comes from the other side.)
bool newtonRemedy(CalcState& S, float& T, float& P, const Vec1<float, kMaxSpecies + 1>& entry) {
    float psum = 0.0f;
    const Vec1<float, kMaxSpecies + 1> left = S.X;
    for (int32_t attempt = 1; attempt <= 3; ++attempt) {
        S.X = attempt == 3 ? entry : left;
        int32_t fail = 0;
        bool noGas = false;
        NEWTEQ(S, T, P, attempt == 2 ? 2 : 1, fail, noGas);
        if (fail != 0) continue;
        if (!noGas) newBasisByAmount(S, T);
        float gas = 0.0f;
        for (int32_t j = 1; j <= S.NG; ++j) gas += S.X(j);
        S.X(S.NSV) = std::log(P / gas);
        if (isEquilibrium(S, T, P, psum)) return true;
    }
    S.X = left;
    return false;
}

// A state that fails the equilibrium check gets its remedies in turn, each
// followed by the passes and the check again: where the condensed species
// present span the elements, the gas grows or condenses to the pressure;
// then a fresh start from the initial estimate at T. A state whose passes did
// not converge gets the first remedy only (near a boiling point the passes
// move a boiling species between its phases a damped step at a time and run
// out of iterations). True when a verified equilibrium results. Flag 3 is
// kept as it was on entry through the fresh start's flag reset.
bool verifyOrMend(CalcState& S, float& T, float& P, bool converged) {
    float psum = 0.0f;
    if (converged && isEquilibrium(S, T, P, psum)) return true;
    const Vec1<float, kMaxSpecies + 1> entry = S.X;
    if (ionRemedy(S, T, P) && isEquilibrium(S, T, P, psum)) return true;
    if (S.solver.remedyFailures >= kRemedyStreak) return false;
    if (condensedRemedy(S, T, P) && isEquilibrium(S, T, P, psum)) return true;
    if (!converged) return newtonRemedy(S, T, P, entry);
    // The trace amount stays as it is: the performance step runs with a
    // lower one than GUESS sets for the chamber.
    const int32_t unconverged = S.LFLAG(3);
    const float tolx = S.TOLX;
    GUESS(S, T, P);
    S.TOLX = tolx;
    S.LFLAG(3) = unconverged;
    DEFIOJ(S);
    REACT(S, T);
    for (int32_t j = 1; j <= S.NS; ++j) S.RKEY(j) = kKeyBase - S.DGRT(j);
    if (iterate(S, T, P) && isEquilibrium(S, T, P, psum)) return true;
    return newtonRemedy(S, T, P, entry);
}
}  // namespace

// EQUIL: state at T (K; callers pass TK itself) and P (atm). MODE >= 1 finds
// the equilibrium composition, MODE <= 0 keeps X frozen. Returns the mixture
// enthalpy H (cal) and entropy SS (cal/K); on return X(NSV) = P / gas moles
// and GMOL..CPMOL, CPMIX, GASMOL describe the state. Writes X, RKEY, ITER and
// the basis (through DEFIOJ, REACT, FIXBAS, TWITCH). Raises flag 1 when the
// incoming element balance is off; flag 3 when 20 outer iterations do not
// converge, or when the converged state fails the equilibrium check (EQCHECK)
// and its remedies do not give one that passes; tests and lowers flag 4 after
// every pass. Counts the equilibria in a row that fail (solver.remedyFailures):
// after kRemedyStreak of them only the ions' remedy is tried. IOPT(kTraceIterations) = 1 prints each unconverged iteration.
void EQUIL(CalcState& S, float& T, float& P, float& H, float& SS, int32_t MODE) {
    GIBBS(S, T);
    FIXBAS(S);

    bool converged = false;
    if (MODE >= 1) {
        if (elementBalanceOff(S)) SLITE(S, kNewBasis);
        DEFIOJ(S);
        REACT(S, T);
        for (int32_t j = 1; j <= S.NS; ++j) S.RKEY(j) = kKeyBase - S.DGRT(j);
        converged = iterate(S, T, P);
        converged = verifyOrMend(S, T, P, converged);
        if (!converged) SLITE(S, kUnconverged);
        S.solver.remedyFailures = converged ? 0 : S.solver.remedyFailures + 1;
    }
    // After convergence X(NSV) is the ln(P/n) of the last full pass; otherwise
    // it is formed from the gas total THERMO last left.
    if (!converged) S.X(S.NSV) = std::log(P / std::fmax(S.GASMOL, S.TOLX));
    THERMO(S, T, H, SS);
    S.X(S.NSV) = std::exp(S.X(S.NSV));
    if (S.solver.equilibriumHook) S.solver.equilibriumHook(S, T, P, MODE, S.solver.equilibriumContext);
}
