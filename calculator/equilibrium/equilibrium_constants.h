// The constants and tests the equilibrium routines share: when a species
// cannot exist, when a condensed species counts as present, how much element
// imbalance is tolerated, and the gas constant in the precisions the
// routines compute in.
#pragma once

#include <cstdint>

#include "calculator/state/calc_state.h"

// Free energies at or above this carry the 1e12 penalty of a species outside
// its data: the species does not exist at the temperature.
constexpr float kUnavailable = 9.0e11f;
// A condensed species counts as present above WTOT * 1e-7 (smaller ones with
// an unfavourable reaction are set to the trace amount by the passes).
constexpr float kCondensedPresent = 1.0e-7f;

// A species' status in the correction passes (ISTAT).
enum SpeciesStatus : int32_t {
    kBasis = 0,          // a basis species: moved only along the others' reactions
    kAtEquilibrium = 1,  // at the equilibrium of its reaction, or reset to the trace amount
    kSetDirectly = 8,    // set to its equilibrium amount by direct substitution
    kStepped = 9,        // moved by a Newton step (and visited by the partial passes)
};

// An element balance off by this much, relative to the largest amount of a
// species containing the element, needs a new basis and exact correction.
constexpr float kRebasisImbalance = 1.0e-5f;
// Relative element imbalance an equilibrium check accepts: the passes keep
// the balance exact up to single-precision round-off of sums over a few
// hundred species.
constexpr double kAcceptedImbalance = 1.0e-4;

// The gas constant, cal/(mol K): kGasConstant in single precision; in double
// precision for the sums that run in double, and its inverse (free energies
// in cal/mol over R) in both.
constexpr double kGasConstantDouble = 1.9871;
constexpr double kInvGasConstantDouble = 1.0 / kGasConstantDouble;
// The single-precision inverse is the seven-digit value the reactions'
// free energies were always scaled with; it lies a unit in the last place
// away from the double inverse rounded to float, and changing it would move
// the reports' last digits.
constexpr float kInvGasConstant = 0.5032459f;
static_assert(kInvGasConstant != float(kInvGasConstantDouble), "the seven-digit inverse is kept as written");

// True when species j's free energy carries the penalty of a species outside
// its data.
inline bool unavailable(const CalcState& S, int32_t j) { return S.GMOL(j) >= kUnavailable; }
// True when species j's free energy is below that penalty (neither test
// holds for a free energy that is not a number).
inline bool available(const CalcState& S, int32_t j) { return S.GMOL(j) < kUnavailable; }
// True when species j's amount in X counts as present (of a condensed
// species, the test the passes make).
template <class Amounts>
inline bool condensedPresent(const CalcState& S, const Amounts& X, int32_t j) {
    return X(j) > kCondensedPresent * S.WTOT;
}
