// The calculator's entry: start-up, then one pass of the case loop per case.
#include <cmath>
#include <cstdio>

#include "calculator/balance/balance.h"
#include "calculator/equilibrium/equilibrium.h"
#include "calculator/performance/additional_figures.h"
#include "calculator/performance/performance.h"
#include "calculator/performance/precise_engine.h"
#include "calculator/report/report.h"
#include "calculator/records/format_records.h"
#include "calculator/records/input_notes.h"
#include "calculator/run/case_pipeline.h"
#include "calculator/run/run.h"
#include "platform/interrupts.h"

#ifdef TARVO_TEST_SEAMS
#include <csignal>
#include <cstdlib>
#endif

namespace {

constexpr float kFirstChamberGuess = 3000.0f;  // K, start of the first temperature search
constexpr float kLowestStart = 500.0f;         // K, bounds of a search's starting temperature
constexpr float kHighestStart = 6000.0f;
constexpr float kFinalFloorFactor = 1.0e-7f;   // mole-number floor of the performance step, per gram
// Equilibria tried at a fixed chamber temperature, each starting from the
// composition the one before ended with: from the initial estimate, twenty
// iterations do not always reach a mixture with solid carbon, but a second
// call from there does, as it does for the chamber search's later trials.
constexpr int32_t kFixedTemperatureTries = 3;
// A chamber whose gas is below this share of its moles is all condensed
// (only trace gases at the mole-number floor): there is nothing to expand.
constexpr float kNoGasShare = 1.0E-3f;

// True when the chamber's gas is below kNoGasShare of its moles.
bool noGas(const CalcState& S) {
    float moles = 0.0f;
    for (int32_t k = 1; k <= S.NS; ++k)
        if (S.X(k) > 0.0f) moles += S.X(k);
    return S.GASMOL < kNoGasShare * moles;
}

// True when the state about to be printed holds numbers throughout.
bool printable(const CalcState& S, float T, float P, float H, float SS) {
    bool ok = std::isfinite(T) && std::isfinite(P) && std::isfinite(H) && std::isfinite(SS) &&
              std::isfinite(S.GASMOL) && std::isfinite(S.CPMIX) && std::isfinite(S.X(S.NSV));
    for (int32_t k = 1; k <= S.NS && ok; ++k) ok = std::isfinite(S.X(k));
    return ok;
}

// True when the case cannot go on: a routine met a state it cannot compute
// from (IFAIL), or the state to be printed next (WHICH, "CHAMBER" or
// "EXHAUST") is not made of numbers. Writes the case's one report line then.
bool failed(CalcState& S, const char* WHICH, float T, float P, float H, float SS) {
    static const FormatList FFAILED("(/' CASE',I3,' CANNOT BE COMPUTED: ',A)");
    if (S.IFAIL == 0 && !printable(S, T, P, H, SS)) {
        char why[48];
        std::snprintf(why, sizeof why, "THE %s STATE IS NOT A NUMBER", WHICH);
        CASEERR(S, why);
    }
    if (S.IFAIL == 0) return false;
    WRITE(S, S.IOUT, FFAILED, {S.reader.ICASE, FmtValue(S.FAILWHY.c, S.FAILWHY.trimmedLength())});
    return true;
}

// Chamber state at the case's fixed temperature TK: the equilibrium, tried
// again from where it ended while it does not converge. Returns false (after
// CASEERR) when it never converges: its amounts and its pressure variable
// would then belong to no equilibrium.
bool fixedTemperatureChamber(CalcState& S, float& PRES, float& HCH, float& SEQ) {
    int32_t unconverged = 0;
    SLITET(S, kUnconverged, unconverged);  // a flag left by an earlier case's probes
    for (int32_t attempt = 1; attempt <= kFixedTemperatureTries; ++attempt) {
        EQUIL(S, S.TK, PRES, HCH, SEQ, 1);
        SLITET(S, kUnconverged, unconverged);
        if (unconverged != kRaised) return true;
    }
    CASEERR(S, "NO EQUILIBRIUM AT THE FIXED TEMPERATURE");
    return false;
}

// The expansion of the precise method: the chamber solved again from the
// state the case's own chamber left (so that the expansion owes nothing to
// any other case), the frozen line, the shifting exit and its block, the
// shifting throat, the nozzle rows and the performance block.
void preciseExpand(CalcState& S, float& PRES, float& SCH) {
    // With the exit given by its area ratio, PE holds that ratio until the
    // shifting exit pressure is found.
    if (exitByAreaRatio(S)) S.perf.EXITAREA = S.PE;
    PreciseCase c;
    if (!preciseChamberAgain(S, c, SCH) || !preciseFrozenLine(S, c)) {
        failed(S, "EXHAUST", S.TK, PRES, SCH, SCH);
        return;
    }
    gibbs::State exit;
    float HE = 0.0f;
    if (!preciseShiftingExit(S, c, exit, HE)) {
        failed(S, "EXHAUST", S.TK, PRES, HE, SCH);
        return;
    }
    PRES = S.PE;
    if (failed(S, "EXHAUST", S.TK, PRES, HE, SCH)) return;
    OUT(S, PRES, S.TK, HE, SCH, 2);
    preciseShiftingFigures(S, c, exit, S.IOPT(kBoostTables) != 0 ? 1 : kNozzleRows);
    precisePerformanceBlock(S);
    if (S.IOPT(kBoostTables) == 0) DESNOZ(S);
}

// The chamber of the precise method, in place of the enthalpy balance.
void preciseCaseChamber(CalcState& S, float& PRES, float& HCH, float& SCH) {
    // The figures of the case start from nothing: a case that fails leaves
    // none of another case's figures behind.
    PerformanceWork& W = S.perf;
    for (int32_t M = 0; M < 2; ++M) {
        W.ISP[M] = W.ISEX[M] = W.TSTAR[M] = W.PSTAR[M] = W.CSTAR[M] = 0.0f;
        W.OPTEX[M] = W.DISP[M] = W.AMSTAR[M] = W.EXT[M] = 0.0f;
        W.THROATFOUND[M] = W.THROATSOUND[M] = false;
    }
    W.ISPT = 0.0f;
    W.NTAB = 0;
    PreciseCase c;
    if (!preciseChamber(S, c, SCH)) return;
    HCH = S.IOPT(kFixedTemperature) != 0 ? float(c.chamberMix.H) : S.HPROP;
    PRES = S.PC;
}

// Exhaust and performance of a case whose chamber state is known: frozen
// and shifting expansion to PE, the performance table and, when asked for,
// the nozzle table. The chamber temperature of this case (TK on entry)
// bounds both expansions. Returns early for a chamber-only case, a case at a
// fixed chamber temperature (its case line holds that temperature where the
// exit pressure would stand), an exit pressure that is not below the chamber
// pressure, and a case that cannot be computed.
void expand(CalcState& S, float& PRES, float& HCH, float& SCH, RatioHandover& ratios) {
    static const FormatList FNOEXPANSION("(/' WHY IS THE EXIT PRESSURE .GE. THE CHAMBER PRESSURE.')");
    static const FormatList FFIXEDT("(/' FIXED CHAMBER TEMPERATURE: THE CASE IS NOT EXPANDED (NO EXIT PRESSURE).')");
    static const FormatList FNOGAS("(/' NO GAS IN THE CHAMBER (ALL PRODUCTS CONDENSED): THE CASE IS NOT EXPANDED.')");
    static const FormatList FOPTIONS("(G14.4,20I2)");
    if (S.IOPT(kChamberOnly) == 1) return;
    if (S.IOPT(kFixedTemperature) != 0) {
        WRITE(S, S.IOUT, noGas(S) ? FNOGAS : FFIXEDT, ValueList());
        return;
    }
    // With the exit given by its area ratio, PE holds that ratio until the
    // exit pressures are found.
    const bool byArea = exitByAreaRatio(S);
    if (!byArea && S.PE >= S.PC) {
        WRITE(S, S.IOUT, FNOEXPANSION, ValueList());
        return;
    }
    if (noGas(S)) {
        WRITE(S, S.IOUT, FNOGAS, ValueList());
        return;
    }
    if (preciseExpansion(S)) {
        preciseExpand(S, PRES, SCH);
        return;
    }
    // The exit by area ratio implies the precise method: from here on PE is
    // the exit pressure.
    float TCH = S.TK;  // chamber temperature, the upper bound of both expansions
    DESIGN(S, S.TK, PRES, HCH, SCH, 0, 1);
    PRES = S.PE;
    ratios.take(S, 0);
    SBAL(S, S.TK, PRES, HCH, SCH, TCH, 0);
    ratios.give(S, 0);
    if (S.IOPT(kTraceFunctions) != 0) {
        ValueList v;
        v.add(S.WGIVEN);
        for (int32_t k = 1; k <= kOptions; ++k) v.add(S.IOPT(k));
        WRITE(S, S.IOUT, FOPTIONS, v);
        if (failed(S, "EXHAUST", S.TK, PRES, HCH, SCH)) return;
        OUT(S, PRES, S.TK, HCH, SCH, 2);
    }
    if (failed(S, "EXHAUST", S.TK, PRES, HCH, SCH)) return;
    DESIGN(S, S.TK, PRES, HCH, SCH, 0, 2);
    // The shifting expansion starts between the chamber and the frozen exit temperature.
    S.TK = (TCH + S.TK) * 0.5f;
    ratios.take(S, 1);
    SBAL(S, S.TK, PRES, HCH, SCH, TCH, 1);
    ratios.give(S, 1);
    if (failed(S, "EXHAUST", S.TK, PRES, HCH, SCH)) return;
    OUT(S, PRES, S.TK, HCH, SCH, 2);
    S.TOLX = S.WTOT * kFinalFloorFactor;
    DESIGN(S, S.TK, PRES, HCH, SCH, 1, 2);
    if (S.IFAIL != 0) {
        failed(S, "EXHAUST", S.TK, PRES, HCH, SCH);
        return;
    }
    if (S.IOPT(kBoostTables) == 0) DESNOZ(S);
}

// True when the expansion of the case reaches the entropy balances, the
// work worth a thread of its own; the other cases end in a line or two.
// The complement of expand's early returns before its first balance.
bool expansionBalances(const CalcState& S) {
    return S.IOPT(kChamberOnly) != 1 && S.IOPT(kFixedTemperature) == 0 && (exitByAreaRatio(S) || !(S.PE >= S.PC)) && !noGas(S);
}

// The chamber state printed and expanded, as a worker runs it; a chamber
// still pending is found first (a precise case depends on no other, so its
// chamber goes to the worker too).
void printAndExpand(CalcState& S, ChamberState chamber, RatioHandover& ratios) {
    if (chamber.pending) {
        chamber.pending = false;
        preciseCaseChamber(S, chamber.PRES, chamber.HCH, chamber.SCH);
        if (failed(S, "CHAMBER", S.TK, chamber.PRES, chamber.HCH, chamber.SCH)) return;
    }
    OUT(S, chamber.PRES, S.TK, chamber.HCH, chamber.SCH, 1);
    expand(S, chamber.PRES, chamber.HCH, chamber.SCH, ratios);
}

#ifdef TARVO_TEST_SEAMS
// Test builds only: TARVO_TEST_SIGNAL="SIG:N" raises signal number SIG once
// the case loop is about to read the case after case N, so that a test's
// signal lands at the same place of every run.
void signalSeam(const CalcState& S) {
    static int32_t afterCase = -2;  // -2: not read yet; -1: no seam
    static int32_t sig = 0;
    if (afterCase == -2) {
        afterCase = -1;
        const char* v = std::getenv("TARVO_TEST_SIGNAL");
        int a = 0, b = 0;
        if (v && std::sscanf(v, "%d:%d", &a, &b) == 2 && b >= 1) {
            sig = a;
            afterCase = b;
        }
    }
    if (afterCase >= 1 && S.reader.ICASE == afterCase) {
        afterCase = -1;
        std::raise(sig);
    }
}
#else
void signalSeam(const CalcState&) {}
#endif

// The line that ends the report of a run cut short by a signal: the cases
// before it are complete, the ones after it not begun.
void interruptedLine(CalcState& S, int32_t done) {
    static const FormatList FINTERRUPTED("(/' RUN INTERRUPTED AFTER CASE ',A)");
    if (!S.io.report || S.io.reportIsConsole) return;
    char text[32];
    std::snprintf(text, sizeof text, "%d OF %d", int(done), int(S.reader.NCASEH));
    WRITE(S, S.IOUT, FINTERRUPTED, {FmtValue(text)});
}

// The previous chamber temperature, limited to 500-6000 K, starts each search;
// written so that a temperature that is not a number also starts at the low bound.
float startTemperature(float TC) {
    float T = TC;
    if (!(T >= kLowestStart)) T = kLowestStart;
    if (T > kHighestStart) T = kHighestStart;
    return T;
}

}  // namespace

// MAIN: read the settings, show the disk-change prompt for the drive code
// "FD", open the files (OPENFL), then for every case: read it (PUTIN),
// estimate the composition unless the case reuses the previous one (GUESS;
// such a case still gets its own trace amount, TRACES),
// find the chamber state (HBAL, or EQUIL at a fixed temperature), print it
// (OUT) and expand it. The previous chamber temperature, limited to
// 500-6000 K, starts each search. A case that cannot be computed ends with
// one report line; the next case starts afresh from the initial estimate.
// The expansions may run on other threads while the next chambers are
// found (CasePipeline); the report is the same line for line.
// Ends when no case is left, at the stop line, after an input error, or
// after a signal that asks the program to end (see interrupts.h): then the
// cases under way are completed and the report ends with the line
// "RUN INTERRUPTED AFTER CASE n OF m". Returns the exit status (0; 3 when
// an input error is recorded in the report; 2 when the print command
// failed); the caller ends by a noted signal.
int32_t MAIN(CalcState& S) {
    static const FormatList FDISK(
        "(' Remove Disk 1 from drive A and replace with a data disk'/'   Strike a <CR> when ready')");

    resetInputNotes();
    READSETUP(S);
    if (S.DRIVE.equals("FD")) {
        WRITE(S, kReport, FDISK, ValueList());
        WAITCR(S);
    }
    OPENFL(S);
    S.NCASE = 0;

    float PRES = 0.0f;  // working pressure, atm
    float HCH = 0.0f;   // enthalpy of the current state, cal
    float SCH = 0.0f;   // entropy of the chamber state, cal/K
    float SEQ = 0.0f;   // entropy of the fixed-temperature equilibrium, cal/K
    int32_t IEND = 0;
    // fresh: the last case failed, its composition is no start for the next
    CaseCarry carry{kFirstChamberGuess, false};
    NoHandover alone;
    CasePipeline pipe(expansionThreads(), printAndExpand);
    // resumed: the state was taken back to the end of an earlier case (see
    // CasePipeline), after which the run goes on as it went on from there.
    bool resumed = false;
    for (;;) {
        signalSeam(S);
        // A signal ends the run between cases: those under way are finished
        // and written first.
        if (interruptSignal() != 0) {
            resumed = pipe.drain(S, carry);
            if (resumed) continue;
            break;
        }
        if (resumed && S.NLEFT == 0) {
            resumed = pipe.drain(S, carry);
            if (resumed) continue;
            break;
        }
        S.TK = startTemperature(carry.TC);
        const bool split = pipe.canSplit(S);
        resumed = split ? pipe.openCase(S, carry) : pipe.drain(S, carry);
        if (resumed) continue;

        if (split) {
            resumed = pipe.putIn(S, IEND, carry);
            if (resumed) continue;
        } else {
            PUTIN(S, IEND);
        }
        if (IEND == 1) {
            pipe.closeCase(S, carry);
            resumed = pipe.drain(S, carry);
            if (resumed) continue;
            break;
        }
        if (split && S.IOPT(kWeightsKept) == 1 && !carry.fresh) {
            resumed = pipe.takeLastExpansion(S, carry);
            if (resumed) continue;
        }
        S.IFAIL = 0;
        S.solver.remedyFailures = 0;
        PRES = S.PC;
        if (carry.fresh) {
            S.balance = BalanceWork();  // the failed case's learned ratios mean nothing
            pipe.restartRatios();
        }
        if (preciseExpansion(S))
            TRACES(S);  // the engine starts from the case alone; the floor is the report's
        else if (S.IOPT(kWeightsKept) != 1 || carry.fresh)
            GUESS(S, S.TK, PRES);
        else
            TRACES(S);
        carry.fresh = false;

        // A precise case that expands goes to a worker whole, chamber and all.
        if (split && preciseExpansion(S) && S.IOPT(kChamberOnly) != 1 && S.IOPT(kFixedTemperature) == 0 &&
            (exitByAreaRatio(S) || !(S.PE >= S.PC))) {
            ChamberState pending{S.PC, S.HPROP, 0.0f};
            pending.pending = true;
            pipe.expandCase(S, pending, carry);
            carry.fresh = false;
            if (S.NLEFT == 0) {
                resumed = pipe.drain(S, carry);
                if (resumed) continue;
                break;
            }
            continue;
        }
        if (preciseExpansion(S)) {
            preciseCaseChamber(S, PRES, HCH, SCH);
        } else if (S.IOPT(kFixedTemperature) != 0) {
            S.TK = S.PE;
            S.X(S.NSV) = std::log(kGasConstantVol * S.TK / S.PC);
            if (fixedTemperatureChamber(S, PRES, HCH, SEQ)) {
                // The gas's pressure; without gas, the traces at the
                // mole-number floor would give a pressure of nothing real:
                // the state is the case's own pressure.
                PRES = noGas(S) ? S.PC : S.GASMOL * S.X(S.NSV);
                SCH = SEQ;
            }
        } else {
            HBAL(S, S.TK, PRES, SCH, 1);
            HCH = S.HPROP;
        }
        bool submitted = false;
        if (!failed(S, "CHAMBER", S.TK, PRES, HCH, SCH)) {
            if (S.IOPT(kFixedTemperature) == 0) carry.TC = S.TK;
            if (split && expansionBalances(S)) {
                pipe.expandCase(S, ChamberState{PRES, HCH, SCH}, carry);
                submitted = true;
            } else if (expansionBalances(S)) {
                pipe.expandHere(S, ChamberState{PRES, HCH, SCH});
            } else {
                OUT(S, PRES, S.TK, HCH, SCH, 1);
                expand(S, PRES, HCH, SCH, alone);
            }
        }
        carry.fresh = S.IFAIL != 0;
        if (!submitted) pipe.closeCase(S, carry);
        if (S.NLEFT == 0) {
            resumed = pipe.drain(S, carry);
            if (resumed) continue;
            break;
        }
    }
    if (interruptSignal() != 0)
        interruptedLine(S, S.reader.ICASE + pipe.casesWrittenAhead());
    else if (IEND != 1 && S.NLEFT == 0)
        CHECKUNREAD(S);
    return ENDRUN(S);
}
