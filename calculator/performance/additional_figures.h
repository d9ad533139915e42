// The block of additional figures (option column 10) and the switch of the
// exit given by its area ratio (option column 11; the precise engine finds it).
//
// An expansion fills one LineFigures (calculator/state/performance_work.h) per line, frozen
// and shifting: the chamber, throat and exit states with their gas moles and
// isentropic exponents, the line's area ratio and C*. The block is printed
// from those alone, so any expansion that fills them gets the same block.
#pragma once

#include <cstdint>

#include "calculator/state/calc_state.h"

// Option columns 10 and 11 (IOPT slots kFiguresOption, kAreaExitOption).
bool additionalFigures(const CalcState& S);
bool exitByAreaRatio(const CalcState& S);

// W (a copy of a case's state) set to the chamber composition and the
// reactions of its basis, at the chamber's mole-number floor, with no trace
// output: the start of the evaluations below.
void startAtChamber(CalcState& W);

// The state at (T, P) of mode M (0 the chamber composition frozen, 1 in
// equilibrium), evaluated on a copy of S so that nothing of S changes, with
// its isentropic exponent: for the frozen composition cp / (cp - n R), in
// equilibrium from the derivatives of the equilibrium composition with
// temperature and pressure. `from` (may be null) is a composition to start
// the equilibrium from instead of the chamber's. velocity in m/s.
// False when the state cannot be evaluated.
bool figureState(const CalcState& S, int32_t M, float T, float P, float velocity, FigureState& out);

// Fills perf.FIGURES[M] from the results of mode M just computed (ISP, EXT,
// PSTAR, TSTAR, CSTAR, OPTEX, THROATSOUND) and the points (chamber 1, exit
// NPT). Called by DESIGN for each mode when additionalFigures(S).
void keepLineFigures(CalcState& S, int32_t M);

// The characteristic velocity of mode M in m/s, from its A*M.
float lineCstar(const CalcState& S, int32_t M);

// Writes the block of additional figures of perf.FIGURES[0..1].
void printAdditionalFigures(CalcState& S);

// The equilibrium isentropic exponent of the current state of S (composition
// X at temperature T, the species functions of its last evaluation): the
// ratio of the equilibrium heat capacities over -(d ln V / d ln P)_T, the
// derivatives solved from the linearised equilibrium conditions in double
// precision. Species at or below the mole-number floor take no part. NaN
// when there is no gas. onPlateau: the state is the two-phase mixture of a
// phase change (its temperature fixed by the phases): the exponent is then
// the isothermal one, -1 / (d ln V / d ln P)_T, as NASA CEA finds it there.
double equilibriumGammaS(const CalcState& S, float T, bool onPlateau);
