// Which NASA products a propellant of tarvo's kind never needs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/thermo_inp.h"

namespace prune_rules {

// Empty when the species is kept; otherwise why it is left out.
// pairs: the mapped formula, (count, element number), charge last.
std::string reasonToLeaveOut(const nasa::Entry& e, const std::vector<std::pair<int32_t, int32_t>>& pairs);

}  // namespace prune_rules
