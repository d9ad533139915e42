// Short species names for the species data file: at most 8 characters,
// unique, derived from NASA Glenn's names by a fixed rule.
#pragma once

#include <set>
#include <string>

namespace species_names {

// The name NASA's entry gets before any clash is resolved: NASA's name when
// it fits; a gas loses its isomer note after the comma; a longer condensed
// name keeps its formula and a one-character phase mark ("NaCN(III)" ->
// "NaCN(3)", "Na2SO4(L)" -> "Na2SO4:L"); brackets inside a formula go when
// the name is still too long ("Mg(OH)2(cr)" -> "MgOH2(c)"), then the formula
// is cut to fit.
std::string shortName(const std::string& nasaName, bool condensed);

// shortName, made unique against `taken` (which it extends): a further
// piece of a condensed phase gets a digit in its phase mark ("S(L)",
// "S(L2)"), a gas isomer "-" and a letter ("C2H2-V").
std::string uniqueName(const std::string& nasaName, bool condensed, std::set<std::string>& taken);

}  // namespace species_names
