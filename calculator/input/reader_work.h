// Values the routines of this subsystem keep between calls. Plain data only:
// the whole calculation state is zero-filled at start.
#pragma once

#include <cstdint>

#include "calculator/state/vec1.h"

struct ReaderWork {
    Text<30> RPTNAM;                // report destination of the case-file header
    Text<17> TITLE;                 // run title of the case headings
    int32_t NDB;                    // database ingredients per propellant
    int32_t NUSER;                  // user-defined ingredients per propellant
    int32_t NCASE0;                 // case count as written in the header
    int32_t NCASEH;                 // case count shown in the headings (0 shown as 1)
    int32_t ICASE;                  // number of the current case, 1 for the first
    float TINGR;                    // initial temperature of the ingredients, K
    float CP1, CP2, CP3;            // propellant cp = CP1 + CP2 T + CP3 T^2, cal/(g K)
    Vec1<int32_t, 10> KODE;         // ingredient codes as read, for the report
    int32_t haveWeights;            // 1 once a case of the current propellant gave weights
};
