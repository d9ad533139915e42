// Energy and entropy balances.
#pragma once

#include <cstdint>

#include "calculator/state/calc_state.h"

// Chamber temperature at which the equilibrium enthalpy equals HPROP.
void HBAL(CalcState& S, float& T, float& P, float& SS, int32_t MODE);
// Exhaust temperature at pressure P on the isentrope SS (MODE 0 frozen, 1 shifting).
void SBAL(CalcState& S, float& T, float& P, float& H, float& SS, float& TC, int32_t MODE);
// Pressure at which the equilibrium state at T has entropy SS, bracketed by PA >= PB.
void TSBAL(CalcState& S, float& T, float& P, float& H, float& SS, float& PA, float& PB);
void TSALT(CalcState& S, float& T, float& P, float& H, float& SS, float& PA, float& PB);

// The temperature of a phase change of one condensed species inside the
// closed bracket [TL, TH] whose ends (XLOW at TL, XHIGH at TH) hold its lower
// phase only and its upper phase only: where the upper phase's data begin.
// Otherwise T.
float PHASET(const CalcState& S, float TL, float TH, float T);

// After a balance replaced X by the mixture of its two bracket compositions
// XLOW, XHIGH: the frozen heat capacity CPMIX of that mixture and, when
// their gas totals differ by more than 1 %, its gas total GASMOL and the
// pressure term X(NSV) = P / GASMOL (species functions as last evaluated).
void mixtureGas(CalcState& S, float& P);
