// Result tables filled from the calculator's report, one cell per case,
// laid out in rows (values of sweepA) and columns (values of sweepB).
//
// Lifetime: readReport allocates the tables; the chart drawing releases them
// with freeReportTables before it writes the GIF file. freeReportTables may
// be called again (or on tables never allocated): it only releases what is
// still held and leaves every pointer null.
#pragma once

#include <cstdint>

#include "sweep/model/sweep_plan.h"

struct ReportTables {
    int16_t rowCount;
    int16_t columnCount;
    float** ispTable;               // specific impulse, s; NaN where the case gave no value
    float** temperatureTable;       // chamber temperature, K; NaN where the case gave no value
    float** optimumExpansionTable;  // OPT-EX value; mode 3 only, else null
    // The further figures of each case (every mode), NaN where the case gave none:
    float** shiftingIspTable;               // shifting specific impulse, s (second performance line)
    float** frozenCstarTable;               // C*, ft/s, frozen and shifting
    float** shiftingCstarTable;
    float** frozenOptimumTable;             // OPT-EX, frozen and shifting
    float** shiftingOptimumTable;
    float** shiftingExitTemperatureTable;   // EX-T of the shifting line, K
    float** chamberGasWeightTable;          // chamber M(1/n): total weight / moles of gas, g/mol
    uint8_t** visitTable;           // edge marks of the contour tracer
    float* rowValues;               // percentage of entry 1 for each row; NaN if no case of the row printed it
    float* columnValues;            // percentage of entry 2 for each column; NaN likewise
    char ingredientNames[10][48];   // legend text of each entry, up to 47 characters
};

// The report the calculator writes for lupra (named on line 1 of the case file).
constexpr char kReportFileName[] = "print.txt";

// readReport's result when "print.txt" cannot be opened: the message has
// been printed and the caller ends the program.
constexpr int16_t kReportNotOpened = -1;

// Read "print.txt" into the tables (allocated here with the plan's sizes).
// Prints "Parsing print.txt" on standard output, and on standard error every
// message the calculator wrote into the report. Returns 1 when the report
// held exactly the plan's cases (plan.caseCount of them, each with the
// plan's chamber pressure, ingredient codes and swept weights, the last one
// complete); 0 after "Case %d in %s is not one of this sweep's cases.",
// "Wrong number of cases in %s" or "%s ends inside case %d." (or when the
// tables cannot be allocated); kReportNotOpened after "open error %s".
int16_t readReport(const SweepPlan& plan, ReportTables& tables);
// Release every table.
void freeReportTables(ReportTables& tables);
