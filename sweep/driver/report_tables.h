// Result tables filled from the calculator's report, one cell per case,
// laid out in rows (values of sweepA) and columns (values of sweepB).
#pragma once

#include <cstdint>

#include "sweep/driver/sweep_plan.h"

struct ReportTables {
    int16_t rowCount;
    int16_t columnCount;
    float** ispTable;               // specific impulse, s; NaN where the case gave no value
    float** temperatureTable;       // chamber temperature, K; NaN where the case gave no value
    float** optimumExpansionTable;  // OPT-EX value; mode 3 only, else null
    uint8_t** visitTable;           // edge marks of the contour tracer
    float* rowValues;               // percentage of entry 1 for each row
    float* columnValues;            // percentage of entry 2 for each column
    char ingredientNames[10][48];   // legend text of each entry, up to 47 characters
};

// Read "print.txt" into the tables (allocated here with the plan's sizes).
// Returns 1 when the report held exactly plan.caseCount cases, else 0.
int16_t readReport(const SweepPlan& plan, ReportTables& tables);
// Release every table.
void freeReportTables(ReportTables& tables);
