// Values the routines of this subsystem keep between calls. Plain data only:
// the whole calculation state is zero-filled at start.
#pragma once

#include <cstdint>

#include "calculator/state/capacities.h"
#include "calculator/state/vec1.h"

constexpr int32_t kMaxPoints = 20;      // room for expansion points; at most 10 are used
constexpr int32_t kNozzleRows = 100;    // area ratios 1..100 of the nozzle table
constexpr int32_t kKeptSpecies = kMaxSpecies;     // room for a composition
constexpr int32_t kKeptElements = kMaxElements;   // room for a basis

// A composition with the basis it was found on: the amounts alone do not
// say which of two phases of a species is the basis species, and the solver
// hands amounts between them by the basis.
struct CompositionKept {
    Vec1<float, kKeptSpecies> X;        // moles for WTOT grams
    Vec1<int32_t, kKeptSpecies> ISTAT;  // species status
    Vec1<int32_t, kKeptElements> IBAS;  // basis species of each component
    float GASMOL;                       // gas moles
};

// The reactions of a composition's basis: the inverse of the basis element
// matrix and every species' reaction coefficients on it. An equilibrium
// started from a kept composition selects no new basis when the elements
// balance, and then forms its reactions from these: they must belong to
// that composition's basis, not to the one last used.
struct BasisKept {
    Mat1<float, kKeptElements, kKeptElements> BINV;  // transposed inverse of the basis element matrix
    Mat1<float, kKeptSpecies, kKeptElements> RCOEF;  // coefficient of basis species k in species j's reaction
};

// A computed state of the expansion: on the isentrope at a pressure.
struct FlowState {
    float T;  // temperature, K
    float P;  // pressure, atm
    float H;  // enthalpy, cal for WTOT grams
    float V;  // gas volume of WTOT grams, litres
};

// One state of an expansion line for the block of additional figures
// (option column 10), filled by whichever expansion produced it.
struct FigureState {
    float P;         // pressure, atm
    float T;         // temperature, K
    float H;         // enthalpy, cal for `weight` grams
    float S;         // entropy, cal/K for `weight` grams
    float V;         // gas volume, litres for `weight` grams
    float gasMoles;  // moles of gas in `weight` grams
    float weight;    // grams the amounts are for (WTOT)
    float velocity;  // flow velocity, m/s (0 in the chamber)
    float gammaS;    // isentropic exponent -(d ln P / d ln V) at constant entropy
    float M1n;       // weight / moles of gas, g/mol
};

// The chamber, throat and exit of one expansion line (frozen or shifting)
// with the two figures of the line that come from its throat.
struct LineFigures {
    bool filled;        // the states below belong to this case's line
    bool throatKnown;   // the throat is a state of this expansion (its figures are printed)
    FigureState chamber, throat, exit;
    float areaRatio;    // exit area over throat area
    float cstar;        // characteristic velocity, m/s
};

struct PerformanceWork {
    // Expansion points: 1 the chamber, NPT the exit, phase-change points between.
    int32_t NPT;                         // number of points
    Vec1<float, kMaxPoints> TPT;         // temperature, K
    Vec1<float, kMaxPoints> PPT;         // pressure, atm
    Vec1<float, kMaxPoints> HPT;         // enthalpy, cal for WTOT grams
    Vec1<float, kMaxPoints> VPT;         // gas volume of WTOT grams, litres
    Vec1<int32_t, kMaxPoints> IPH;       // phase code of the point's composition

    // Results by mode (0 frozen, 1 shifting): the frozen ones are computed in
    // one call and printed by the next.
    float ISP[2];      // specific impulse at the exit pressure, s
    float ISEX[2];     // isentropic exponent of the throat interval
    float TSTAR[2];    // throat temperature, K
    float PSTAR[2];    // throat pressure, atm
    float CSTAR[2];    // characteristic velocity, ft/s
    float OPTEX[2];    // area ratio for expansion to the exit pressure
    float DISP[2];     // density impulse
    float AMSTAR[2];   // throat area per mass flow, in2 per lb/s
    float EXT[2];      // exit temperature, K
    float ISPT;        // shifting vacuum impulse of a nozzle of area ratio 1, s

    int32_t NTAB;      // rows of TAB filled by the last shifting call (1..100)
    bool NTABENDS;     // the rows of computed states ended early: no state on the isentrope past them

    // Precise expansion (option column 9): the chamber composition, from
    // which every search along the isentrope starts, and the throat of each mode.
    CompositionKept chamber;        // chamber composition
    BasisKept chamberBasis;         // the reactions of its basis
    float TOLXCH;                   // mole-number floor of the chamber and the exit balances
    FlowState THROAT[2];            // state of greatest mass flux, by mode
    bool THROATFOUND[2];            // THROAT holds a computed state, by mode
    bool THROATSOUND[2];            // the throat figures of the mode are printed

    // Exit by area ratio (option column 11): the area ratio the case line gives.
    float EXITAREA;
    // Block of additional figures (option column 10), by mode.
    LineFigures FIGURES[2];
};
