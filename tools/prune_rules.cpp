// The NASA products tarvo's species file leaves out, and why. With every
// product kept, a propellant of H, C, N, O and four of the common further
// elements could select more than 400 species (the table's limit); these
// classes matter least in rocket exhausts, where the chamber is far too hot
// for them and the nozzle too fast:
//   - organic molecules of three carbon atoms or more with hydrogen (the
//     hydrocarbons, alcohols, ketones and radicals C3H3 ... C12H10); the
//     carbon clusters C3..C5 and small C3/C4 species without hydrogen stay;
//   - oxygenated or nitrogenated two-carbon organics (acids, ethers,
//     glyoxal, azomethane, formic acid dimer): C2 with H and two or more O/N;
//   - the higher boron hydrides, gaseous, with three boron atoms or more.
#include "tools/prune_rules.h"

namespace prune_rules {
namespace {

constexpr int32_t kH = 1, kB = 5, kC = 6, kN = 7, kO = 8;  // element numbers

int32_t countOf(const std::vector<std::pair<int32_t, int32_t>>& pairs, int32_t element) {
    for (auto [count, el] : pairs)
        if (el == element) return count;
    return 0;
}

}  // namespace

std::string reasonToLeaveOut(const nasa::Entry& e, const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    const int32_t c = countOf(pairs, kC), h = countOf(pairs, kH);
    const int32_t on = countOf(pairs, kO) + countOf(pairs, kN);
    if (c >= 3 && h >= 1) return "large organic molecule (three or more C with H)";
    if (c == 2 && h >= 1 && on >= 2) return "oxygenated or nitrogenated two-carbon organic";
    if (e.phase == 0 && countOf(pairs, kB) >= 3 && h >= 1) return "higher boron hydride";
    return std::string();
}

}  // namespace prune_rules
