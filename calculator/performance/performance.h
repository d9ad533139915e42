// Rocket performance: expansion points, interval model, boost velocities,
// phase code and nozzle table.
#pragma once

#include <cstdint>

#include "calculator/state/calc_state.h"

void DESIGN(CalcState& S, float& T, float& P, float& H, float& SS, int32_t MODE, int32_t IPT);
void ONED(CalcState& S, float& H0, float& T1, float& P1, float& H1, float& V1, float& T2, float& P2,
          float& H2, float& V2, float& PSTAR, float& ASTAR, float& GT, float& GC, float& GV, int32_t& KIND);
void BOOST(CalcState& S, float& RHO, float& ISP);
int32_t IPHASE(CalcState& S);
int32_t phaseCode(const CalcState& S, float floor);

// Conversions of the performance figures.
constexpr float kImpulsePerRootCal = 9.3294f;   // s of impulse per sqrt(cal/g) of enthalpy drop
constexpr float kTwiceJoulesPerCal = 8368.0f;   // 2 x 4184 J/kg per cal/g
constexpr float kThrustFactor = 9.677471E-08f;  // (atm m2 s/g) to s of impulse
constexpr float kLitresToCubicMetres = 0.001f;
constexpr float kCalPerLitreAtm = 24.21726f;    // 101.325 J per l atm over 4.184 J per cal

// Mole-number floor per gram of propellant of the shifting performance
// step: the driver lowers TOLX to WTOT times this before the shifting call.
constexpr float kPerformanceFloorPerGram = 1.0E-7f;
void DESNOZ(CalcState& S);
// The performance block of perf (banner, header, frozen and shifting lines;
// dashes in the throat columns of a mode whose throat is not sound).
void printPerformance(CalcState& S);

// The interval model ONED fits between two expansion points.
struct IntervalModel {
    float GT;      // temperature exponent: T = T1 (P1/P)^GT
    float GC;      // enthalpy coefficient of the model
    float GV;      // volume exponent: P V^GV constant
    int32_t KIND;  // 1 polytropic, 2 isothermal
};

// An interval whose ends share a pressure, volume or temperature: it has no
// interval model, and the expansion walks skip it.
bool degenerateInterval(float T1, float P1, float V1, float T2, float P2, float V2);

// Throat of mode M (0 frozen, 1 shifting) on the expansion points in
// S.perf: walks the intervals from the chamber to the first point below the
// model's throat pressure. Sets perf.PSTAR[M], ASTAR (throat area factor)
// and the model of the last interval evaluated; returns the point KT after
// the throat. When no point lies below the throat pressure the exit point is
// the throat: exitIsThroat is set and KT is the exit point.
int32_t findThroat(CalcState& S, int32_t M, float& ASTAR, IntervalModel& model, bool& exitIsThroat);

// Nozzle table rows 1..rows (area ratios 1..rows) of the shifting expansion
// into TAB and perf.NTAB, starting at the throat found by findThroat. When
// the exit is the throat only row 1 exists and it is the exit state.
void fillNozzleTable(CalcState& S, int32_t KT, float ASTAR, IntervalModel& model, int32_t rows,
                     bool exitIsThroat);

// Throat figures of mode M from the throat area factor ASTAR = V / sqrt(H0 - H)
// (ISP[M] set): A*M, C* and the density impulse. Reads WTOT, PC, RHO, DENEXP.
void throatFigures(CalcState& S, int32_t M, float ASTAR);

// ---- Precise expansion (option column 9 of the option line: IOPT(kPrecise) = 1).
constexpr int32_t kPreciseDigit = 1;
// Derivatives along an isobar of the isentrope's states, learned from one
// state's temperature steps and carried to the next: they correct a state's
// remaining entropy error to first order.
struct IsobarSlopes {
    float dS;      // dS / d ln T, cal/K (0: none yet)
    float dlnGas;  // d ln(gas moles) / d ln T
};
bool preciseExpansion(const CalcState& S);
// Keeps the chamber composition and its basis in perf.chamber.
void keepChamberComposition(CalcState& S);
// The state on the isentrope of entropy SCH at pressure P: frozen
// composition (MODE 0) or equilibrium (MODE 1) at every evaluation. On entry
// TK is the starting temperature and X the starting composition; on return
// X is the state's composition and TK the temperature of its last
// evaluation. tolerance: the relative entropy error at which the temperature
// steps stop (the rest is corrected to first order). slope: the isobar's
// derivatives to start from and those found. Calls EQUIL. Returns false
// when no state of that entropy is found at P (out is then not a state).
bool isentropeAt(CalcState& S, float P, float SCH, int32_t MODE, float tolerance, IsobarSlopes& slope, FlowState& out);
// Entropy tolerances of the states: those near the throat are told apart by
// parts in 1e6 of their mass flux; a nozzle row needs its area to about
// 1e-4, which the first-order correction gives from 2e-4 of entropy.
constexpr float kThroatEntropy = 1.0E-6f;
constexpr float kRowEntropy = 2.0E-4f;
// Throat of mode M: the state of greatest mass flux on the isentrope, between
// the exit state and the chamber, into perf.THROAT[M]. Returns true when the
// mass flux is greatest at the exit (the exit is the throat). Only states
// isentropeAt found take part; perf.THROATFOUND[M] says whether the throat
// is such a state, of finite mass flux, inside (exit, chamber].
bool preciseThroat(CalcState& S, float SCH, int32_t M, const FlowState& exitState, IsobarSlopes& slope);
// Throat figures of mode M from the state of greatest mass flux among the
// states computed on the isentrope between the exit state and the chamber
// (see preciseThroat); AE is the exit's area factor. False when no throat
// state is found.
bool computedThroatFigures(CalcState& S, float SCH, int32_t M, const FlowState& exitState, float AE,
                           IsobarSlopes& slope, bool& exitIsThroat);
// True when the state computed on the isentrope at the interval model's
// throat pressure PSTAR (started at TSTAR) has the model's throat area
// factor ASTAR within the model's accuracy (3 %); the composition is left
// as it was.
bool modelThroatHolds(CalcState& S, float SCH, int32_t M, float PSTAR, float TSTAR, float ASTAR);
// The same for the interval model's expansion, whose exit is its last point:
// the states at the chamber's mole-number floor, the composition left as it
// was; for the shifting mode also the nozzle rows 1..rows from computed states.
bool computedThroat(CalcState& S, float SCH, int32_t M, float AE, int32_t rows, bool& exitIsThroat);
// Nozzle table rows 1..rows of the shifting expansion from computed states:
// row 1 the throat, row KE the state where the flow area is KE times the
// throat's. Only row 1 when the exit is the throat. Writes TAB, perf.NTAB.
void fillPreciseNozzleTable(CalcState& S, float SCH, int32_t rows, bool exitIsThroat, IsobarSlopes& slope);
