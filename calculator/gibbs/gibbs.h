// Equilibrium by minimisation of the Gibbs energy: Newton's method on the
// element potentials, the moles of gas and the condensed amounts, with the
// temperature an unknown of the same system when the enthalpy or the
// entropy is given (the reduced iteration of NASA RP-1311, Part I).
//
// A Problem holds what does not change within a propellant's cases: the
// element matrix and the species functions' coefficients, in double. It is
// built once and read by any number of threads. A State is one solve's
// composition and temperature; every entry point works on the State it is
// given and on nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CalcState;

namespace gibbs {

constexpr int32_t kMostSpecies = 400;
constexpr int32_t kMostElements = 12;
constexpr int32_t kMostCondensed = 24;  // condensed species in one state at most
constexpr double kR = 1.98720425864083;  // cal/(mol K)

// Two fits of a species: Cp = a1 + a2 th + a3 th^2 + a4 th^3 + a5 / th^2
// (cal/(mol K), th = T / 1000), with the enthalpy and entropy constants a6, a7.
struct Fits {
    double a[2][7];
    double tmin[2], tmax[2];
};

struct Problem {
    int32_t nel = 0;     // elements, the charge (when ionised species are asked for) the last
    int32_t ng = 0;      // gases are species 0..ng-1, condensed ng..ns-1
    int32_t ns = 0;
    int32_t charge = -1;  // the charge's element row, or -1
    std::vector<double> A;     // atoms of element i in species k: A[k * nel + i]
    // The same, nonzero entries only: species k's run from first[k] to first[k + 1].
    std::vector<int32_t> first, element;
    std::vector<double> atoms;
    std::vector<Fits> fits;    // by species
    std::vector<int32_t> twin; // condensed: the next species of the same formula (a phase of it), or -1
    // Gases continued past the end of their data (a gas whose data go on in
    // another record, from that end, is not: the record takes over).
    std::vector<unsigned char> openTop;
    std::vector<int32_t> piece;  // a gas's other record (its data below or above), or -1
    // The fits ready for the functions over R, RT and R (see species_functions.cpp).
    struct Direct {
        double lo0, hi0, lo1, from1, hi1;  // T in [lo0, hi0]: fit 0; in (lo1, hi1] and >= from1: fit 1
        double c[2][17];
    };
    std::vector<Direct> direct;
    double a(int32_t k, int32_t i) const { return A[size_t(k) * size_t(nel) + size_t(i)]; }
};

// The problem of the species table in S (every species SEARCH selected for
// the case's element system).
Problem problemFrom(const CalcState& S);
// The fits of p ready for the functions of many species (p.direct).
void prepareFunctions(Problem& p);

// Dimensionless functions of a species at T: Cp/R, H/RT, S/R (1 atm).
// inData: T lies within the species' data (a species outside them takes no
// part unless it is held, as the frozen expansion holds its phases).
struct Functions {
    double cp, h, s;
    bool inData;
};
Functions functionsAt(const Problem& p, int32_t k, double T);
// The same for every species of the problem into out[0..ns-1], and for the
// species list[0..n-1] into out[0..n-1].
void functionsAll(const Problem& p, double T, Functions* out);
void functionsListed(const Problem& p, double T, const int32_t* list, int32_t n, Functions* out);
// As functionsAll, but a condensed species c not held (held[c] == 0) and
// outside its data at T gets inData false and no functions.
void functionsHeld(const Problem& p, double T, const unsigned char* held, Functions* out);

// What a state is solved for.
enum class Given { TP, HP, SP };
struct Target {
    Given given = Given::TP;
    std::vector<double> b0;  // gram-atoms of each element (charge 0)
    double P = 1.0;          // atm
    double T = 3800.0;       // K, for TP; the start otherwise
    double h0 = 0.0;         // cal, for HP
    double s0 = 0.0;         // cal/K, for SP
};

// Mixture properties of a state (gases at their partial pressures).
struct Mixture {
    double T, P;
    double H;        // cal
    double S;        // cal/K
    double cpFrozen; // cal/K, every species
    double gas;      // moles of gas
    double V;        // litres of gas
    double gammaS;   // isentropic exponent (d ln P / d ln V at constant S)
    double dlnT;     // d ln T / d ln P at constant S
};
struct State {
    double T = 0.0;
    double lnN = 0.0;                 // ln of the gas moles variable
    std::vector<double> lnn;          // ln moles of each gas
    std::vector<double> nc;           // moles of each condensed species (ns - ng)
    std::vector<unsigned char> in;    // condensed species in the state
    std::vector<double> pi;           // element potentials of the last step (over RT)
    int32_t iterations = 0;
    bool converged = false;
    Mixture mix{};                    // the mixture of the solved state (solve fills it)
    // Along the isentrope through the solved state, per ln P: the gases' ln
    // moles, the condensed amounts, ln n (alongKnown: solve found them).
    bool alongKnown = false;
    std::vector<double> dlnn, dnc;
    double dlnN = 0.0;
};

// st moved by dx in ln P along its isentrope to first order (the start of
// the next state's solve); the temperature by dlnT dx. Nothing moves when
// the slope is not known.
void moveAlong(const Problem& p, State& st, double dx);

// The start every case takes: a quarter mole of gas per gram-atom of the
// target's elements, shared by all gases, no condensed species, at
// temperature T. Depends on nothing but its arguments.
void startState(const Problem& p, const Target& t, double T, State& st);

// Solves for the state of the target from st; false (st then meaningless)
// when the iteration does not reach a state that passes verify. The tests
// of the condensed set run after convergence and, from step earlyTests on,
// at every step of a set that has not converged.
constexpr int32_t kEarlyTests = 3;
bool solve(const Problem& p, const Target& t, State& st, int32_t earlyTests = kEarlyTests);

// The closing check: elements balanced within 1e-7 of the largest amount,
// every gas and every condensed species present at zero affinity, every
// condensed species absent and within its data with no negative affinity.
bool verify(const Problem& p, const Target& t, const State& st);

// equilibrium: the exponent of the shifting state; otherwise of the frozen one.
Mixture mixture(const Problem& p, const Target& t, const State& st, bool equilibrium);

// Moles of species k in the state (0 for an absent condensed species).
double moles(const Problem& p, const State& st, int32_t k);

// Frozen expansion: the composition of `held` at every pressure; condensed
// species keep their phase outside their data (continued with the heat
// capacity at its end).
class Frozen {
public:
    Frozen(const Problem& p, const State& held);
    // The temperature of entropy s0 at pressure P, from the guess in T.
    bool solveT(double P, double s0, double& T);
    Mixture mixture(double T, double P);

private:
    void at(double T, double P, double& S, double& H, double& cp);  // over R, RT, R
    const Problem& p;
    std::vector<int32_t> species;      // the species present
    std::vector<double> amount;        // their moles
    std::vector<double> logFraction;   // gases: ln mole fraction
    std::vector<Functions> f;
    double gasMoles = 0.0;
    double lastT = -1.0, lastP = -1.0, lastS = 0.0, lastH = 0.0, lastCp = 0.0;  // the last at()
};

}  // namespace gibbs
