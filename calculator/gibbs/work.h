// The work of one solve: the species functions at the state's temperature
// and the Newton system's layout. Internal to the engine.
#pragma once

#include <vector>

#include "calculator/gibbs/gibbs.h"
#include "calculator/gibbs/linear.h"

namespace gibbs {

// ln(n_j / n) below which a gas is a trace that the step control lets grow
// only to 1e-4 of the gas in one step, and the floor held under every gas
// (a gas outside its data sits there, an amount of no account).
constexpr double kTraceLog = -18.420680744;
constexpr double kFloorLog = -300.0;
// ln(n_j / n) below which a gas takes no part in the Newton system's sums
// nor in the mixture's (a part in 1e14 of the gas changes no printed digit,
// however many such gases there are); its step comes from the potentials
// alone. An element (or the charge) that no other gas carries takes them
// all down to kNegligibleLog.
constexpr double kTraceSumLog = -32.2362;   // ln 1e-14
constexpr double kNegligibleLog = -57.5;  // ln 1e-25
constexpr double kSlopeStep = 1.0e-5;     // d ln P of the isentrope's slope system

struct Work {
    const Problem& p;
    const Target& t;
    const Target* along = nullptr;  // the target of the energy row, when not t (the isentrope's slope)
    std::vector<Functions> f;   // at T
    std::vector<double> mu;     // gases: chemical potential over RT
    std::vector<double> n;      // gases: moles (0 at the floor)
    double T = -1.0;            // temperature of f
    double lnP = 0.0;
    // The system's layout: the element potentials, the active condensed
    // species, the gas moles and, for HP and SP, ln T.
    int32_t act[kMostCondensed];
    int32_t nact = 0;
    Linear sys;
    double x[kMostUnknowns];
    bool slopeSolved = false;  // x holds the isentrope's slope system (mixtureOn)
    Work(const Problem& pp, const Target& tt) : p(pp), t(tt), f(size_t(pp.ns)), mu(size_t(pp.ng)), n(size_t(pp.ng)) {}
    // Species functions at T; an absent condensed species outside its data
    // is only marked so (no solve reads its functions: it can enter only
    // where it holds).
    void at(double T, const State& st);
    void potentials(const State& st);       // mu and n of the gases
    void pressureMoved(const State& st, double lnP);  // mu at another pressure, n kept
    const Target& energy() const { return along ? *along : t; }
    bool variableT() const { return energy().given != Given::TP; }
    int32_t gasColumn() const { return p.nel + nact; }
    int32_t tColumn() const { return p.nel + nact + 1; }
    int32_t size() const { return p.nel + nact + 1 + (variableT() ? 1 : 0); }
    // Lists the active condensed species; false when there are too many.
    bool layout(const State& st);
};

// The Newton system of the state into w.sys (see newton.cpp).
void assemble(Work& w, const State& st);

// The closing check and the mixture of a state on a Work evaluated at its
// temperature (at and potentials done), see mixture.cpp.
bool verifyOn(Work& w, const State& st);
Mixture mixtureOn(Work& w, const State& st, bool equilibrium);

}  // namespace gibbs
