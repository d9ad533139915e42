// Values the routines of this subsystem keep between calls. Plain data only:
// the whole calculation state is zero-filled at start.
#pragma once

#include <cstdint>

#include "calculator/state/capacities.h"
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
    Vec1<int32_t, kMaxIngredients> KODE;         // ingredient codes as read, for the report
    int32_t haveWeights;            // 1 once a case of the current propellant gave weights
    // Case input lines, for the messages about them.
    int32_t codesLine;              // the database codes of the propellant
    Vec1<int32_t, kMaxIngredients> userLine;     // user-defined ingredient i (i > NDB)
    int32_t blockLine;              // the propellant block's first line
    int32_t caseLine;               // the case line of the current case
    int32_t optionsLikeCodes;       // 1 when the option line was blanks and right-aligned numbers, as a codes line
    // The propellant's whole element system as STOICH built it (the charge of
    // ionised species not included). A case whose weights leave some of these
    // elements at zero gram-atoms is computed on the others only.
    int32_t NELF;                   // its number of elements
    Vec1<int32_t, kMaxElements> IELF;         // element number of element j
    Vec1<Text<2>, kMaxElements> ELSYMF;       // symbol of element j
    Mat1<float, kMaxIngredients, kMaxElements> AMATF;      // atoms of element j per formula unit of ingredient i
    Vec1<float, kMaxElements> BGAF;           // gram-atoms of element j for the weights as given (printed)
    Vec1<float, kMaxElements> BGAI;           // gram-atoms of element j for 100 g of the propellant
};
