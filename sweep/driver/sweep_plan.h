// The sweep plan: what one lupra run sweeps, filled from the parameter file
// and read by the report parser and the charts.
#pragma once

#include <cstdint>

struct SweepRange {
    double from;  // percent
    double to;    // percent
    double step;  // percent
};

struct SweepPlan {
    int16_t mode;             // 1 one ingredient, 2 two ingredients, 3 chamber pressure; 0 until read
    int16_t chamberPsi;       // chamber pressure written into the case lines, psi
    int16_t ingredientCount;  // ingredient entries read, 2..10
    int16_t codes[10];        // ingredient database codes, in entry order
    double percent[10];       // percentage of each entry (0 where none was given)
    int16_t dependentCount;   // dependent ingredients (modes 1 and 2)
    double dependentSum;      // sum of the dependent shares, percent of the remainder
    double fixedSum;          // sum of the fixed ingredients' percentages
    SweepRange sweepA;        // first swept ingredient
    SweepRange sweepB;        // second swept ingredient (mode 2); 0..0 step 1 in mode 1
    int16_t rowCount;         // values of sweepA (mode 3: 49 pressures)
    int16_t columnCount;      // values of sweepB (1 in modes 1 and 3)
    int16_t caseCount;        // rowCount x columnCount
};

// Read the parameter file, validate it and write "input.dat". Returns the
// mode (1, 2, 3), or 0 after printing why it failed.
int16_t readParametersAndWriteCases(const char* parameterPath, SweepPlan& plan);
