// The slots of the option flags IOPT: which option digit of the case input,
// or which switch set by the routines themselves, each one holds.
#pragma once

#include <cstdint>

enum OptionSlot : int32_t {
    kChamberOnly = 1,         // option column 1: 1 = the chamber alone, no expansion
    kIons = 2,                // column 2: 1 = ionised species and the charge pseudo-element
    kBoostTables = 3,         // column 3, held as digit + 1 with 2 turned into 0: 0 = boost velocities and nozzle table
    kPsiPressures = 4,        // column 4, held the same way: 1 = pressures in psi, 0 = in atm
    kTraceFloor = 5,          // column 5: the mole-number floor is WTOT / 10^(digit + 8)
    kNoColumn = 6,            // no column: always 0
    kFixedTemperature = 7,    // column 8: the exit field gives a temperature, the states are at fixed T
    kSpeciesList = 8,         // column 6: the species table is listed in the report
    kPrecise = 9,             // column 9 (or column 11): the precise expansion
    kFiguresOption = 10,      // column 10: the block of additional figures
    kTraceFunctions = 11,     // second option line, column 1: species functions and flow trace lines
    kTraceCoupled = 12,       // column 2: the coupled derivative of the correction passes
    kTraceIterations = 13,    // column 3: each unconverged equilibrium iteration
    kTraceBasis = 14,         // column 4: the logarithms and the basis
    kTraceExchange = 15,      // column 5: the basis exchanges and the correction passes
    kAreaExitOption = 16,     // column 11: the exit given by its area ratio
    kCoupledDerivative = 18,  // set by the isentropic state: the passes take the coupled derivative
    kWeightsKept = 19,        // set by the case input: the case line kept the previous weights
};

// The slots of the second option line, first to last.
constexpr int32_t kFirstTraceSlot = kTraceFunctions;
constexpr int32_t kLastTraceSlot = kTraceExchange;
