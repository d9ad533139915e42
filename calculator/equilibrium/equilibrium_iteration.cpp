// Equilibrium composition at a temperature and pressure: full correction
// passes, each followed by up to three partial passes over the species still
// moving, until a full pass changes nothing significant.
#include <cmath>

#include "calculator/equilibrium/equilibrium.h"
#include "calculator/records/format_records.h"
#include "calculator/species/species.h"

namespace {
// An element balance off by this much, relative to the largest amount of a
// species containing the element, needs a new basis and exact correction.
constexpr float kBalanceTol = 1.0e-5f;
// Outer iterations (one full pass each) and partial passes after each.
constexpr int32_t kOuterIterations = 20;
constexpr int32_t kPartialPasses = 3;
// Base of the ranking key of a later basis selection: 50 - DGRT puts the
// most stable species first.
constexpr float kKeyBase = 50.0f;

// True when some element's balance is off by kBalanceTol or more relative to
// its largest species amount (a zero largest amount counts as off).
bool elementBalanceOff(const CalcState& S) {
    for (int32_t i = 1; i <= S.NEL; ++i) {
        float sum = 0.0f, largest = 0.0f;
        for (int32_t j = 1; j <= S.NS; ++j) {
            const float a = S.ASP(i, j);
            if (a == 0.0f) continue;
            sum += S.X(j) * a;
            largest = S.X(j) > largest ? S.X(j) : largest;  // fmax: a NaN amount is passed over
        }
        if (largest == 0.0f || std::fabs(S.BGA(i) - sum) / largest >= kBalanceTol) return true;
    }
    return false;
}
}  // namespace

// EQUIL: state at T (K; callers pass TK itself) and P (atm). MODE >= 1 finds
// the equilibrium composition, MODE <= 0 keeps X frozen. Returns the mixture
// enthalpy H (cal) and entropy SS (cal/K); on return X(NSV) = P / gas moles
// and GMOL..CPMOL, CPMIX, GASMOL describe the state. Writes X, RKEY, ITER and
// the basis (through DEFIOJ, REACT, FIXBAS, TWITCH). Raises flag 1 when the
// incoming element balance is off, flag 3 when 20 outer iterations do not
// converge; tests and lowers flag 4 after every pass. IOPT(13) = 1 prints
// each unconverged iteration.
void EQUIL(CalcState& S, float& T, float& P, float& H, float& SS, int32_t MODE) {
    static const FormatList fIter("(I5,F10.0,F12.3)");
    static const FormatList fAmounts("(1P10E13.4)");
    GIBBS(S, T);
    FIXBAS(S);

    bool converged = false;
    if (MODE >= 1) {
        if (elementBalanceOff(S)) SLITE(S, 1);
        DEFIOJ(S);
        REACT(S, T);
        for (int32_t j = 1; j <= S.NS; ++j) S.RKEY(j) = kKeyBase - S.DGRT(j);

        int32_t flag = 0;
        for (S.ITER = 1; S.ITER <= kOuterIterations; ++S.ITER) {
            TWITCH(S, P, 0);
            SLITET(S, 4, flag);
            if (flag == 2) {
                converged = true;
                break;
            }
            if (S.IOPT(13) == 1) {
                WRITE(S, S.IOUT, fIter, {S.ITER, T, P});
                ValueList xs;
                for (int32_t j = 1; j <= S.NS; ++j) xs.add(S.X(j));
                WRITE(S, S.IOUT, fAmounts, xs);
            }
            for (int32_t pass = 1; pass <= kPartialPasses; ++pass) {
                TWITCH(S, P, 1);
                SLITET(S, 4, flag);
                if (flag == 2) break;
            }
        }
        if (!converged) {
            S.ITER = kOuterIterations;  // the last iteration that ran
            SLITE(S, 3);
        }
    }
    // After convergence X(NSV) is the ln(P/n) of the last full pass; otherwise
    // it is formed from the gas total THERMO last left.
    if (!converged) S.X(S.NSV) = std::log(P / std::fmax(S.GASMOL, S.TOLX));
    THERMO(S, T, H, SS);
    S.X(S.NSV) = std::exp(S.X(S.NSV));
    if (S.solver.equilibriumHook) S.solver.equilibriumHook(S, T, P, MODE, S.solver.equilibriumContext);
}
