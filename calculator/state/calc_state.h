// The calculator's shared state: one object, created zero-filled by MAIN and
// handed by reference to every routine.
//
// Index letters used throughout the calculator:
//   I, J, K  species k = 1..NS (gases 1..NG, condensed NG+1..NS); in the solver
//            the equilibrium routines also use J for a species and I for an element
//   j        system element (component) j = 1..NEL; the charge pseudo-element,
//            when ionised species are requested, is the last one
//   i        ingredient i = 1..NING (database ingredients first, then user ones)
//   m        element slot of an ingredient (1..6) or fit range of a species (1..2)
// Every array is 1-based; slot 0 exists and is never used.
#pragma once

#include <cstdint>

#include "calculator/state/balance_work.h"
#include "calculator/state/capacities.h"
#include "calculator/state/option_slots.h"
#include "calculator/state/performance_work.h"
#include "calculator/state/reader_work.h"
#include "calculator/state/report_work.h"
#include "calculator/state/solver_work.h"
#include "calculator/state/streams.h"
#include "calculator/state/vec1.h"

static_assert(LogCache::kSlots >= kMaxSpecies + 1, "one logarithm cache slot per species");

constexpr float kGasConstant = 1.9871f;       // cal/(mol K)
constexpr float kGasConstantVol = 0.08205f;   // l atm/(mol K)
constexpr float kPsiPerAtm = 14.70069f;       // psi in one standard atmosphere

// Element symbols by element number, upper case, one-letter symbols with a
// trailing blank. 94..99 are pseudo-elements of the species data ("U6".."U4")
// and 100 is "FM"; they are kept as the data files expect them.
extern const char ELTAB[kElementNumbers + 1][3];
// Atomic weights by element number, g/mol. Entries 87, 89 and 94..99 are not
// the natural elements' weights; the table holds them exactly as the data
// files were built against.
extern const float AW[kElementNumbers + 1];

struct CalcState {
    // ---- Run control
    Vec1<int32_t, kOptions> IOPT;  // option flags of the current case
    int32_t NCASE;                 // case lines still to be read from the case input
    int32_t NLEFT;                 // cases left in the run
    int32_t IOUT;                  // stream number of the report (6)
    float TK;                      // working temperature, K
    Text<2> DRIVE;                 // drive code from the settings file
    Text<40> SPFILE;               // species data file name from the settings file
    int32_t IFAIL;                 // 1 once a routine met a state the case cannot be computed from
    Text<40> FAILWHY;              // what it met, for the case's report line

    // ---- Propellant of the current case
    int32_t NING;                                   // number of ingredients
    Vec1<int32_t, kMaxIngredients> ICODE;           // database code of ingredient i
    Vec1<Text<30>, kMaxIngredients> INGNAM;         // ingredient name
    Mat1<float, kMaxIngredients, kMaxSlots> ANUM;   // atom count in slot m of ingredient i
    Mat1<Text<2>, kMaxIngredients, kMaxSlots> ES;   // element symbol of slot m of ingredient i
    Mat1<int32_t, kMaxIngredients, kMaxSlots> IEN;  // element number of slot m of ingredient i
    Vec1<float, kMaxIngredients> HF;                // heat of formation, cal/g
    Vec1<float, kMaxIngredients> DENS;              // density, lb/in3 (never below 1.0E-5)
    Vec1<float, kMaxIngredients> MW;                // formula weight, g/mol
    Vec1<float, kMaxIngredients> W;                 // weight in this case, g
    float WTOT;                                     // total weight the state is computed for, g: the case's weights scaled to 100 g
    float WGIVEN;                                   // total weight as the case gives it, g; the report's amounts are for it
    float HPROP;                                    // propellant enthalpy, cal for WTOT grams
    float RHO;                                      // propellant density, lb/in3
    float PC;                                       // chamber pressure, atm
    float PE;                                       // exit pressure, atm (fixed-T case: chamber temperature, K)
    float DENEXP;                                   // density exponent of the boost velocities

    // ---- Element system
    int32_t NEL;                                       // number of system elements
    Vec1<int32_t, kMaxElements> IEL;                   // element number of system element j (0: charge)
    Vec1<Text<2>, kMaxElements> ELSYM;                 // symbol of system element j
    Mat1<float, kMaxIngredients, kMaxElements> AMAT;   // atoms of element j per formula unit of ingredient i
    Vec1<float, kMaxElements> BGA;                     // gram-atoms of element j in the propellant
    Vec1<int32_t, kElementNumbers> IUSED;              // presence marks of element numbers (composition work)

    // ---- Species table (1..NG gases, NG+1..NS condensed)
    int32_t NS;                                    // number of selected species
    int32_t NG;                                    // number of gaseous species
    int32_t NSV;                                   // NS + 1, the pressure-variable slot of X
    Vec1<Text<8>, kMaxSpecies> SNAME;              // species name
    Mat1<float, kMaxElements, kMaxSpecies> ASP;    // atoms of element j in species k (charge: charge count)
    Mat1<float, kMaxSpecies, kFitRanges> CA1, CA2, CA3, CA4, CA5, CA6, CA7;  // fit coefficients a1..a7
    Mat1<float, kMaxSpecies, kFitRanges> DHF;      // heat of formation at 298 K, kcal/mol
    Mat1<float, kMaxSpecies, kFitRanges> TMIN;     // lower bound of fit range m, K
    Mat1<float, kMaxSpecies, kFitRanges> TMAX;     // upper bound of fit range m, K
    Vec1<float, kMaxSpecies> RKEY;                 // ranking key for the basis choice
    int32_t speciesTable;                          // serial number of the table's species data (SNAME..TMAX), raised by each SEARCH

    // ---- Species functions at the last evaluated temperature
    Vec1<float, kMaxSpecies> CPMOL;  // cal/(mol K)
    Vec1<float, kMaxSpecies> HMOL;   // cal/mol
    Vec1<float, kMaxSpecies> SMOL;   // cal/(mol K) at 1 atm
    Vec1<float, kMaxSpecies> GMOL;   // cal/mol, +1.0E12 outside the species' data

    // ---- Mixture
    Vec1<float, kMaxSpecies + 1> X;  // moles of species k in WTOT grams; X(NSV) pressure variable
    float TOLX;                      // mole-number floor
    float GASMOL;                    // total moles of gas
    float CPMIX;                     // frozen heat capacity of the mixture, cal/K

    // ---- Solver working state
    Vec1<int32_t, kMaxElements> IBAS;                  // basis species of component j
    Mat1<float, kMaxElements, kMaxElements> BINV;      // basis working matrix / inverse of the basis composition
    Mat1<float, kMaxSpecies, kMaxElements> RCOEF;      // coefficient of basis species j in the reaction of species k
    Vec1<float, kMaxSpecies> DGRT;                     // free-energy change of the formation reaction / RT
    Vec1<int32_t, kMaxSpecies> IORD;                   // species in decreasing order of a key
    Vec1<int32_t, kMaxSpecies> ISTAT;                  // status of species k in the composition passes
    int32_t ITER;                                      // outer iteration counter of the equilibrium
    Vec1<int32_t, 4> LFLAG;                            // condition flags
    Vec1<float, kMaxSpecies> XLOW, XHIGH;              // compositions at the balances' temperature brackets
    Mat1<float, 5, 100> TAB;                           // nozzle table: area ratio, Pe, Te, Isp opt, Isp vac

    // ---- Routine-private values kept between calls, one group per subsystem
    ReaderWork reader;        // case reader's counters and header values
    SolverWork solver;        // equilibrium routines
    BalanceWork balance;      // energy and entropy balances
    PerformanceWork perf;     // expansion points and performance results
    ReportWork report;        // state blocks

    // ---- Streams (files, console, report destination)
    Streams io;
};

// Zero-fill a state and put the streams in their start-up configuration.
void initCalcState(CalcState& S);

// CASEERR: a routine met a state from which the case cannot be computed (a
// temperature that is not a number, say). Raises IFAIL and keeps the first
// reason WHY (upper case, at most 40 characters) for the report; the
// routines return with what they have, and the run driver ends the case
// with one report line and goes on with the next.
void CASEERR(CalcState& S, const char* WHY);
