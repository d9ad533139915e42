// Placeholder bodies until the solver is written; delete this file then.
#include "calculator/equilibrium/equilibrium.h"
// These calls leave the CalcState and, apart from SLITET's J, their reference arguments untouched,
// so a caller's output variables keep whatever they held before.
void EQUIL(CalcState&, float&, float&, float&, float&, int32_t) {}
void GUESS(CalcState&, float&, float&) {}
void RANK(CalcState&, Vec1<int32_t, kMaxSpecies>&, const Vec1<float, kMaxSpecies>&, int32_t) {}
void DEFIOJ(CalcState&) {}
void LINDEP(CalcState&, int32_t) {}
void ADJUST(CalcState&) {}
void REACT(CalcState&, float&) {}
void FIXBAS(CalcState&) {}
void TWITCH(CalcState&, float&, int32_t) {}
void SETUP(CalcState&, Vec1<float, kMaxElements>&, float&, float&, int32_t) {}
float TWID(CalcState&, const Vec1<float, kMaxElements>&) { return 0.0f; }
void TABLO(CalcState&, int32_t, int32_t, int32_t) {}
void THERMO(CalcState&, float&, float&, float&) {}
void SLITE(CalcState&, int32_t) {}
// J is set to 2 whatever the state or the second argument, so the caller need not initialise it.
void SLITET(CalcState&, int32_t, int32_t& J) { J = 2; }
