// Placeholder body until the enthalpy balance is written; delete this file then.
#include "calculator/balance/balance.h"
void HBAL(CalcState&, float&, float&, float&, int32_t) {}
