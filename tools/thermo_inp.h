// Reader of NASA Glenn thermo.inp (McBride, Zehe and Gordon, NASA TP-2002-211556):
// species records with NASA 9-coefficient polynomials per temperature interval.
// Used by the species data builder and by the data tests; not part of tarvo.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nasa {

constexpr double kR = 8.314510;        // J/(mol K), the gas constant NASA fitted with
constexpr double kCal = 4.184;         // J per thermochemical calorie
constexpr double kTref = 298.15;       // K, reference temperature of the heats of formation

// One temperature interval: Cp/R = sum a_i T^e_i, with integration constants b1 (H) and b2 (S).
struct Interval {
    double tlo = 0, thi = 0;   // K
    int ncoef = 0;             // number of terms in use (7)
    double exps[8] = {};       // exponents of T of the terms
    double a[8] = {};          // coefficients of the terms
    double b1 = 0, b2 = 0;     // integration constants of H/R and S/R
};

struct Entry {
    std::string name;                                       // NASA name, e.g. "AL2O3(a)"
    std::string comment;                                    // rest of the first line
    std::vector<std::pair<std::string, double>> formula;    // upper-case symbol, count ("E" = electron)
    int phase = 0;                                          // 0 gas, otherwise condensed
    double mw = 0;                                          // g/mol
    double hf = 0;                                          // J/mol: heat of formation at 298.15 K, or
                                                            // for entries without intervals the
                                                            // enthalpy at tAssigned
    double tAssigned = 0;                                   // K, entries without intervals only
    bool reactant = false;                                  // listed after "END PRODUCTS"
    std::vector<Interval> ranges;                           // increasing temperature
};

// Reads every species record of the file; false with a message on a malformed file.
bool readThermoInp(const std::string& path, std::vector<Entry>& out, std::string& err);

// Functions of one interval at T: Cp/R, H/(RT) and S/R (S at 1 bar), H absolute
// on NASA's formation basis (H(298.15) = heat of formation).
void cpHs(const Interval& r, double T, double& cpR, double& hRT, double& sR);

// The interval of an entry that holds T (closed at both ends); nullptr if none.
const Interval* intervalAt(const Entry& e, double T);

}  // namespace nasa
