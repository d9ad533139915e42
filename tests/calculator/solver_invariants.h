// Physical checks of an equilibrium composition, independent of the solver's
// own bookkeeping: element conservation and the equilibrium of every present
// species' formation reaction, recomputed from GMOL.
#pragma once

#include <cmath>

#include <sstream>
#include <string>

#include "calculator/equilibrium/equilibrium.h"
#include "calculator/state/calc_state.h"

// Largest |BGA - sum X ASP| / BGA over the elements with BGA != 0.
inline float elementBalanceError(const CalcState& S) {
    float worst = 0.0f;
    for (int32_t i = 1; i <= S.NEL; ++i) {
        if (S.BGA(i) == 0.0f) continue;
        double sum = 0.0;
        for (int32_t j = 1; j <= S.NS; ++j) sum += double(S.X(j)) * S.ASP(i, j);
        worst = std::fmax(worst, float(std::fabs(S.BGA(i) - sum) / std::fabs(S.BGA(i))));
    }
    return worst;
}

// Largest residual of the formation reactions of the non-basis species that
// are present above the trace amount: ln p_j - sum_k RCOEF ln p_k + dG/RT for
// a gas, the same without ln p_j for a condensed species (activity 1). Call
// after EQUIL returned, at its temperature T (X(NSV) then holds P/n).
inline float reactionResidual(const CalcState& S, float T) {
    float worst = 0.0f;
    const double lnpn = std::log(double(S.X(S.NSV)));
    for (int32_t j = 1; j <= S.NS; ++j) {
        if (S.ISTAT(j) == 0 || S.X(j) <= S.TOLX * 10.0f) continue;
        double dg = S.GMOL(j), sl = 0.0;
        for (int32_t k = 1; k <= S.NEL; ++k) {
            const float c = S.RCOEF(j, k);
            if (c == 0.0f) continue;
            const int32_t b = S.IBAS(k);
            dg -= c * double(S.GMOL(b));
            if (b <= S.NG) sl += c * (std::log(double(S.X(b))) + lnpn);
        }
        double r = dg / (1.9871 * T) - sl;
        if (j <= S.NG) r += std::log(double(S.X(j))) + lnpn;
        worst = std::fmax(worst, float(std::fabs(r)));
    }
    return worst;
}

// Largest element mismatch of a formation reaction, in atoms: species j
// against the sum of RCOEF(j,k) times basis species k, over all species.
// The reactions are the solver's own bookkeeping; this keeps the residual
// check above honest. Coefficients up to 0.0051 are stored as 0 by design.
inline float reactionElementMismatch(const CalcState& S) {
    float worst = 0.0f;
    for (int32_t j = 1; j <= S.NS; ++j) {
        for (int32_t i = 1; i <= S.NEL; ++i) {
            double sum = 0.0;
            for (int32_t k = 1; k <= S.NEL; ++k) sum += double(S.RCOEF(j, k)) * S.ASP(i, S.IBAS(k));
            worst = std::fmax(worst, float(std::fabs(S.ASP(i, j) - sum)));
        }
    }
    return worst;
}

// The worst invariants over every equilibrium (MODE >= 1) of a run, gathered
// through the solver's hook: install with watchEquilibria before the run.
// Unconverged calls are counted; their residuals are not meaningful. Every
// converged call must also pass the solver's own equilibrium check (EQCHECK,
// which recomputes the element potentials and the gas pressures from X
// alone); those that do not are counted with the first one described.
struct EquilibriumWatch {
    int32_t calls = 0, unconverged = 0;
    int32_t notEquilibrium = 0;  // converged calls that fail EQCHECK
    std::string firstFailure;    // the first of them: T, P, failure code, where, value
    float worstBalance = 0.0f, worstResidual = 0.0f, worstMismatch = 0.0f;
    float worstBalanceT = 0.0f, worstResidualT = 0.0f;  // where they occurred, K
    float unconvergedT = 0.0f, unconvergedP = 0.0f;      // the last unconverged call, K and atm
};

inline void recordEquilibrium(const CalcState& S, float T, float P, int32_t MODE, void* context) {
    if (MODE < 1) return;
    EquilibriumWatch& w = *static_cast<EquilibriumWatch*>(context);
    ++w.calls;
    w.worstMismatch = std::fmax(w.worstMismatch, reactionElementMismatch(S));
    const float balance = elementBalanceError(S);
    if (balance > w.worstBalance) {
        w.worstBalance = balance;
        w.worstBalanceT = T;
    }
    if (S.LFLAG(3) != 0) {
        ++w.unconverged;
        w.unconvergedT = T;
        w.unconvergedP = P;
        return;
    }
    int32_t fail = 0, at = 0;
    float value = 0.0f, psum = 0.0f;
    EQCHECK(S, T, P, fail, at, value, psum);
    if (fail != 0 && w.notEquilibrium++ == 0) {
        std::ostringstream o;
        o << "EQCHECK " << fail << " at " << T << " K, " << P << " atm: index " << at << " value " << value
          << ", implied gas pressures " << psum << " x P";
        w.firstFailure = o.str();
    }
    const float residual = reactionResidual(S, T);
    if (residual > w.worstResidual) {
        w.worstResidual = residual;
        w.worstResidualT = T;
    }
}

inline void watchEquilibria(CalcState& S, EquilibriumWatch* w) {
    S.solver.equilibriumHook = w ? recordEquilibrium : nullptr;
    S.solver.equilibriumContext = w;
}
