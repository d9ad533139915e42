// Selection, formulas, names and fits of the species records built from
// NASA Glenn thermo.inp.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/shomate_fit.h"
#include "tools/thermo_inp.h"

namespace species_build {

constexpr double kTlow = 298.15;       // K: no range starts lower but that of a phase existing only below it
constexpr double kTsplitGas = 1000.0;  // K: boundary of the two gas ranges
constexpr double kThighGas = 6000.0;   // K: top of the gas data
constexpr int kMaxPairs = 7;           // formula pairs of a record, charge included
// Entropy of an ideal gas at 1 atm is R ln(1.01325) lower than at NASA's 1 bar.
constexpr double kBarToAtmEntropy = nasa::kR / nasa::kCal * 0.013163;  // ln(1.01325), cal/(mol K)

struct Built {
    std::string name;       // 8 characters at most, unique
    std::string nasaName;   // NASA's name of the (first) entry
    bool gas = true;
    std::vector<std::pair<int32_t, int32_t>> pairs;  // (count, element number); element 0 = charge
    float dhf = 0;          // heat of formation at 298.15 K, kcal/mol
    float tmin[2] = {}, tmax[2] = {};
    shomate::Coeffs fit[2];
    shomate::Errors worst;  // over both ranges
};

struct LeftOut {
    std::string nasaName;
    std::string reason;
};

// NASA's functions of the species made of `parts` (one entry, or the
// consecutive entries of one condensed phase), in calories; gas entropy at 1 atm.
shomate::Target nasaTarget(const std::vector<const nasa::Entry*>& parts);

// Every NASA product into records (gases, then condensed phases) or into the
// list of those left out with the reason.
void buildAll(const std::vector<nasa::Entry>& entries, std::vector<Built>& built, std::vector<LeftOut>& left);

// ELTAB symbol of an element number without its blank; "E" for the charge (0).
std::string symbolOf(int32_t element);

}  // namespace species_build
