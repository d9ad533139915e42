// The NASA products tarvo's species file leaves out, and why. With every
// product kept, a propellant of H, C, N, O and four of the common further
// elements could select more than 400 species (the table's limit); these
// classes matter least in rocket exhausts, where the chamber is far too hot
// for most of them and the nozzle too fast:
//   - organic molecules of three carbon atoms or more with hydrogen (the
//     hydrocarbons, alcohols, ketones and radicals C3H5 ... C12H10); the
//     carbon clusters C3..C5 and small C3/C4 species without hydrogen stay;
//   - oxygenated or nitrogenated two-carbon organics (acids, ethers,
//     glyoxal, azomethane, formic acid dimer): C2 with H and two or more O/N;
//   - the chlorofluoroethylenes C2X4 (X = H, F, CL with both halogens:
//     C2F3CL ... C2H2FCL); their radical C2FCL stays;
//   - the higher boron hydrides, gaseous, with three boron atoms or more.
// A species of these classes stays all the same when some propellant of the
// CEA table forms it above 1e-4 mole fraction, at a chamber of 1 to 10000
// psia or on its expansion to 0.01 psia: the survey of tools/species_survey.py
// (its list is tools/species_survey.txt) finds the unsaturated C3/C4/C6
// hydrocarbons of fuel-rich fluorine and fluorocarbon exhausts (C4H2 up to
// 1.3 %, C6H2, C3H3, C3H4) and the boroxines of boron composites.
#include "tools/prune_rules.h"

#include <set>

namespace prune_rules {
namespace {

constexpr int32_t kH = 1, kB = 5, kC = 6, kN = 7, kO = 8, kF = 9, kCl = 17;  // element numbers

// NASA names of the pruned classes that the survey finds above 1e-4.
const std::set<std::string> kFormedAboveTheLimit = {
    "C3H3,2-propynl", "C3H4,allene", "C3H4,propyne", "C4H2,butadiyne", "C6H2", "H3B3O3", "H3B3O6",
};

int32_t countOf(const std::vector<std::pair<int32_t, int32_t>>& pairs, int32_t element) {
    for (auto [count, el] : pairs)
        if (el == element) return count;
    return 0;
}

std::string prunedClass(const nasa::Entry& e, const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    const int32_t c = countOf(pairs, kC), h = countOf(pairs, kH);
    const int32_t on = countOf(pairs, kO) + countOf(pairs, kN);
    if (c >= 3 && h >= 1) return "large organic molecule (three or more C with H)";
    if (c == 2 && h >= 1 && on >= 2) return "oxygenated or nitrogenated two-carbon organic";
    const int32_t f = countOf(pairs, kF), cl = countOf(pairs, kCl);
    if (c == 2 && f >= 1 && cl >= 1 && h + f + cl == 4) return "chlorofluoroethylene";
    if (e.phase == 0 && countOf(pairs, kB) >= 3 && h >= 1) return "higher boron hydride";
    return std::string();
}

}  // namespace

std::string reasonToLeaveOut(const nasa::Entry& e, const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    if (kFormedAboveTheLimit.count(e.name)) return std::string();
    return prunedClass(e, pairs);
}

}  // namespace prune_rules
