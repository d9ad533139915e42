// A copy of a state for the work of the same propellant elsewhere (another
// thread's expansion, or the case loop taking an expansion's end state back).
#pragma once

#include "calculator/state/calc_state.h"

// TO becomes FROM in everything the propellant of FROM can read: the whole
// state except, in the arrays with one entry per species, the entries past
// FROM's species (slots above NS + 1, the pressure variable's). Those hold
// what earlier propellants left there and are written before they are read
// again; most of a state is such entries, and a copy that skips them costs a
// fraction of a whole one. The species data themselves (names, formulas,
// fits) are left as they are where TO holds those of the same species table
// already (speciesTable, which every SEARCH raises). Two species arrays
// are not copied at all: the cache of logarithms, each of whose entries is
// right whatever it holds (it keeps the amount it was taken of), and the
// chamber composition the expansion keeps, which every expansion writes at
// its start. Debug builds fill the skipped entries of TO with
// a pattern that reads as a NaN or a negative index, so that a routine that
// did read one would show it.
void copyCaseState(CalcState& TO, const CalcState& FROM);
