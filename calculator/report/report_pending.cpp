// Placeholder body until the state blocks are written; delete this file then.
#include "calculator/report/report.h"
void OUT(CalcState&, float&, float&, float&, float&, int32_t) {}
