// Values the routines of this subsystem keep between calls. Plain data only:
// the whole calculation state is zero-filled at start.
#pragma once

#include <cstdint>

#include "calculator/state/vec1.h"

struct ReportWork {
    int32_t unused;  // placeholder until the subsystem needs its own values
};
