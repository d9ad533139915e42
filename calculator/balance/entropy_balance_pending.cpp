// Placeholder bodies until the entropy balances are written; delete this file then.
#include "calculator/balance/balance.h"
void SBAL(CalcState&, float&, float&, float&, float&, float&, int32_t) {}
void TSBAL(CalcState&, float&, float&, float&, float&, float&, float&) {}
void TSALT(CalcState&, float&, float&, float&, float&, float&, float&) {}
