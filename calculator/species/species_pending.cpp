// Placeholder bodies until the species routines are written; delete this file then.
#include "calculator/species/species.h"
void SEARCH(CalcState&, int32_t&) {}
void GIBBS(CalcState&, float&) {}
