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

// Mole-number floor per gram of propellant of the shifting performance
// step: the driver lowers TOLX to WTOT times this before the shifting call.
constexpr float kPerformanceFloorPerGram = 1.0E-7f;
void DESNOZ(CalcState& S);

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
