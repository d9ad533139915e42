// The sweep plan: what one lupra run sweeps, filled from the parameter file
// and read by the report parser and the charts.
#pragma once

#include <cstdint>
#include <string>

struct SweepRange {
    double from;  // percent
    double to;    // percent
    double step;  // percent
};

// The sweep modes of a parameter file (SweepPlan::mode), by their numbers
// in its first line.
enum SweepMode : int16_t {
    kModeUnread = 0,          // not read yet, or the file failed
    kOneIngredient = 1,       // one ingredient swept, the others in fixed shares
    kTwoIngredients = 2,      // two ingredients swept against each other
    kChamberPressureSweep = 3,  // the chamber pressure swept, the propellant fixed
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
    // The calculator takes a first weight of 0 to mean "the previous case's
    // weights". When entry 1 would be written as 0.00 in some case, entry 1
    // and entry swappedEntry + 1 (never 0) change places in the case file's
    // ingredient list; 0 keeps the entry order. Set by writeCaseFile, used
    // by readReport to give each ingredient row back to its entry.
    int16_t swappedEntry;
    // Option column 9 of the case file: true asks the calculator for the
    // precise expansion (throat and nozzle rows from computed states).
    bool preciseExpansion;
    // Chamber pressure as the parameter file gives it, MPa (modes 1 and 2).
    double chamberMpa;
    // lupra -pe: the exit pressure of every case line, MPa; 0 keeps the
    // standard 14.70 psi line.
    double exitMpa;
    // lupra -shifting: the chart draws the shifting impulse (and, mode 3,
    // the shifting OPT-EX) instead of the frozen one.
    bool shiftingChart;
};

// The exit pressure `mpa` as the case lines give it, in psi: as many
// decimals as fit the seven characters the calculator's field leaves after
// the chamber pressure. False when no text of seven characters holds it
// within 0.05 % (not a positive number, or above 9999 psi, or below 0.01 psi).
bool exitPressureText(double mpa, char (&text)[16]);
// The exit pressure of the plan's case lines, psi, as written.
double writtenExitPsi(const SweepPlan& plan);
// Chamber pressure of the plan's case k (from 0) as planned, MPa.
double plannedChamberMpa(const SweepPlan& plan, int caseIndex);

// The entry at position `i` (from 0) of the case file's ingredient list, and
// likewise the position of entry `i` (the exchange is its own inverse).
inline int swapEntry(const SweepPlan& plan, int i) {
    const int s = plan.swappedEntry;
    if (s <= 0 || s >= 10) return i;  // no exchange (or none that names an entry)
    return i == 0 ? s : (i == s ? 0 : i);
}

// Read the parameter file, validate it and write the case input file
// "input.dat" in the current directory for the calculator. Prints
// "Parsing %s\n" on standard output and every failure on standard error.
// Returns the mode (1, 2, 3), or 0 after printing why it failed (the plan is
// then partly filled).
// `preciseExpansion` sets option column 9 of the case file (lupra -precise).
// `exitMpa` (lupra -pe:, MPa; 0 for the standard line) the exit pressure of every case line.
int16_t readParametersAndWriteCases(const char* parameterPath, SweepPlan& plan, bool preciseExpansion = false,
                                    double exitMpa = 0.0);

// The two halves of the above, for callers that choose the case file:
// readParameters reads and validates the parameter file into `plan`
// (returns the mode or 0); writeCaseFile writes the case input file for a
// validated plan to `casePath` (returns the mode, or 0 when the file cannot
// be created or a case cannot be written; the file is then incomplete).
int16_t readParameters(const char* parameterPath, SweepPlan& plan);
int16_t writeCaseFile(SweepPlan& plan, const char* casePath);

// Chamber pressure of case `caseIndex` (from 0) of the pressure sweep, psi:
// 0.4 MPa + 0.2 MPa per case.
int16_t pressureSweepPsi(int caseIndex);

// Name under which the case input file is written in the current directory:
// "input.dat", unless an entry the calculator would open in its place
// ("INPUT.DAT", or the one name equal to it regardless of case) exists.
// On a case-blind file system these were one file; here they are made to
// meet by writing into the entry the calculator reads.
std::string caseFileName();
