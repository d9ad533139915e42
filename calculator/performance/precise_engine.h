// The precise method (option column 9): every state of a case from the
// Gibbs-minimisation engine (calculator/gibbs), the chamber, the frozen and
// shifting exits, their throats and the nozzle rows.
#pragma once

#include <cstdint>

#include "calculator/gibbs/gibbs.h"
#include "calculator/performance/precise_isentrope.h"
#include "calculator/state/calc_state.h"

// A case's engine data: the problem of its species table, the chamber's
// target and state.
struct PreciseCase {
    gibbs::Problem problem;
    gibbs::Target chamberTarget;
    gibbs::State chamber;
    gibbs::Mixture chamberMix;
    // The throat and the exit of each line (0 frozen, 1 shifting) as the
    // lines found them, for figures printed from states: the entropy of
    // both is the chamber's, their gas moles P V / (R T).
    IsentropePoint throat[2], exit[2];
    bool lineFound[2] = {false, false};
};

// The chamber of the case in S: at the case's enthalpy and pressure, or at
// its fixed temperature (option 8), from the start every case takes. Loads
// the state into S (X, X(NSV), GASMOL, CPMIX, the species functions, TK) and
// returns its entropy in SCH; false after CASEERR when none is found.
bool preciseChamber(CalcState& S, PreciseCase& c, float& SCH);

// The same chamber again, from the one S holds (as preciseChamber left it):
// the expansion's own chamber state, in a step or two, or the very state
// preciseChamber found when it ran for this case on this thread.
bool preciseChamberAgain(CalcState& S, PreciseCase& c, float& SCH);

// Loads an engine state into S for the report's state block.
void loadState(CalcState& S, const gibbs::Problem& p, const gibbs::State& st, const gibbs::Mixture& m);

// The frozen line: exit at PE and the throat, the chamber composition held
// with its condensed phases. Fills perf (mode 0). False after CASEERR.
bool preciseFrozenLine(CalcState& S, PreciseCase& c);

// The shifting exit at PE, loaded into S; its enthalpy in HE. False after CASEERR.
bool preciseShiftingExit(CalcState& S, PreciseCase& c, gibbs::State& exit, float& HE);

// The shifting throat and, with `rows` above 1, the nozzle rows: fills perf
// (mode 1) and TAB from the exit state found by preciseShiftingExit.
void preciseShiftingFigures(CalcState& S, PreciseCase& c, const gibbs::State& exit, int32_t rows);

// The method line, the performance block and, when asked for, the boost velocities.
void precisePerformanceBlock(CalcState& S);
