// Placeholder bodies until the run-control routines are written; delete this file then.
#include "calculator/run/run.h"
int32_t MAIN(CalcState&) { return 0; }
void READSETUP(CalcState&) {}
void OPENFL(CalcState&) {}
void OPENOT(CalcState&, char&, Text<30>&) {}
void DATETIME(CalcState&, Text<11>&, Text<14>&) {}
void PUTIN(CalcState& , int32_t& IEND) { IEND = 1; }
void READDB(CalcState&, int32_t&, int32_t&) {}
void STOICH(CalcState&, int32_t&) {}
