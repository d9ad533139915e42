// Chemical equilibrium solver: iteration, initial estimate, basis and
// reactions, correction passes, mixture properties and condition flags.
#pragma once

#include <cstdint>

#include "calculator/state/calc_state.h"

// Equilibrium (MODE >= 1) or frozen (MODE <= 0) state at T, P; mixture H, S.
void EQUIL(CalcState& S, float& T, float& P, float& H, float& SS, int32_t MODE);
// Verifies the conditions of chemical equilibrium on X at T, P (IFAIL 0: an
// equilibrium; otherwise the first condition that fails, IAT and VAL where
// and by how much; PSUM the implied gas pressures over P).
enum CheckResult : int32_t {
    kEquilibrium = 0,        // the state is an equilibrium
    kBalanceOff = 1,         // an element balance is off
    kNoSpanningSet = 2,      // no independent set of present species spans the elements
    kPressuresOff = 3,       // the implied gas pressures do not add up to P
    kOffEquilibrium = 4,     // a present species is off its equilibrium
    kCondensedForms = 5,     // an absent condensed species would form
    kOutsideData = 6,        // a species present does not exist at T
};
void EQCHECK(const CalcState& S, const float& T, const float& P, int32_t& IFAIL, int32_t& IAT, float& VAL,
             float& PSUM);
// Sets the charged gases to their amounts at the neutral species' element
// potentials with the charge balanced (IFAIL 0: done).
void IONBAL(CalcState& S, float& T, float& P, int32_t& IFAIL);
// Equilibrium at T, P by Newton's method on the element potentials, the gas
// total and the condensed amounts together, from the state X holds; the
// condensed set changes until none would form or vanish. GMOL must hold the
// free energies at T. IFAIL 0: X holds the state, trace amounts at TOLX;
// with gas (NOGAS false) the element balance is the caller's to make exact
// on a basis; with next to no gas (NOGAS) the condensed species have taken
// it, and the gas at its floor is none a basis could hold. Otherwise X is
// unchanged.
void NEWTEQ(CalcState& S, float& T, float& P, int32_t FIRST, int32_t& IFAIL, bool& NOGAS);
// Starting composition for the propellant of this case.
void GUESS(CalcState& S, float& T, float& P);
// The case's trace amount, and TOLX set to it (GUESS does it too).
float TRACEAMOUNT(const CalcState& S);
void TRACES(CalcState& S);

// Basis and reactions.
// RANK takes a species key array, or the composition X itself (whose extra
// slot NSV is not ranked).
void RANK(CalcState& S, Vec1<int32_t, kMaxSpecies>& IORD, const Vec1<float, kMaxSpecies>& KEY, int32_t N);
void RANK(CalcState& S, Vec1<int32_t, kMaxSpecies>& IORD, const Vec1<float, kMaxSpecies + 1>& KEY, int32_t N);
void DEFIOJ(CalcState& S);
void LINDEP(CalcState& S, int32_t K);
void ADJUST(CalcState& S);
void REACT(CalcState& S, float& T);
void FIXBAS(CalcState& S);

// Composition correction.
void TWITCH(CalcState& S, float& P, int32_t MODE);
void SETUP(CalcState& S, Vec1<float, kMaxElements>& V, float& DLO, float& DHI, int32_t J);
float TWID(CalcState& S, const Vec1<float, kMaxElements>& V);
void TABLO(CalcState& S, int32_t IB, int32_t J, int32_t K);

// Mixture enthalpy and entropy; replaces CPMIX and GASMOL.
void THERMO(CalcState& S, float& T, float& H, float& SS);

// Condition flags: SLITE(S, kAllFlags) lowers every one, SLITE(S, I)
// raises flag I; SLITET(S, I, J) tests and lowers it, J = kRaised when it was
// raised, kWasLowered when it was lowered already.
enum ConditionFlag : int32_t {
    kAllFlags = 0,           // (SLITE only) every flag
    kNewBasis = 1,           // select the basis anew
    kIndependentColumn = 2,  // the column tried in the basis selection is independent
    kUnconverged = 3,        // the equilibrium did not converge
    kSignificantMove = 4,    // a correction pass moved a species by 1/10000 of its amount or more
};
enum FlagTest : int32_t { kRaised = 1, kWasLowered = 2 };
void SLITE(CalcState& S, int32_t I);
void SLITET(CalcState& S, int32_t I, int32_t& J);
