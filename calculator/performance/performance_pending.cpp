// Placeholder bodies until the performance routines are written; delete this file then.
#include "calculator/performance/performance.h"
void DESIGN(CalcState&, float&, float&, float&, float&, int32_t, int32_t) {}
void ONED(CalcState&, float&, float&, float&, float&, float&, float&, float&, float&, float&, float&,
          float&, float&, float&, float&, int32_t&) {}
void BOOST(CalcState&, float&, float&) {}
int32_t IPHASE(CalcState&) { return 0; }
void DESNOZ(CalcState&) {}
