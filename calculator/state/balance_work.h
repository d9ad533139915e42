// Values the balances keep between calls. Plain data only: the whole
// calculation state is zero-filled at start.
#pragma once

#include <cstdint>

#include "calculator/state/vec1.h"

struct BalanceWork {
    float CPR;      // equilibrium / frozen heat-capacity ratio learned by the enthalpy balance
    float CPRS[2];  // the same ratio for the entropy balance, by mode (0 frozen, 1 shifting)
    float HH, HL;   // enthalpy balance: mixture enthalpy at the upper and lower bracket, cal
};
