// Rocket performance: expansion points, interval model, boost velocities,
// phase code and nozzle table.
#pragma once

#include <cstdint>

#include "calculator/run/calc_state.h"

void DESIGN(CalcState& S, float& T, float& P, float& H, float& SS, int32_t MODE, int32_t IPT);
void ONED(CalcState& S, float& H0, float& T1, float& P1, float& H1, float& V1, float& T2, float& P2,
          float& H2, float& V2, float& PSTAR, float& ASTAR, float& GT, float& GC, float& GV, int32_t& KIND);
void BOOST(CalcState& S, float& RHO, float& ISP);
int32_t IPHASE(CalcState& S);
void DESNOZ(CalcState& S);
