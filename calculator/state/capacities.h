// Capacities of the data model: the sizes of the state's arrays, which every
// part of the state takes from here.
#pragma once

#include <cstdint>

constexpr int32_t kMaxIngredients = 10;   // ingredients per propellant
constexpr int32_t kMaxSlots = 6;          // element slots per ingredient
constexpr int32_t kMaxElements = 12;      // system elements, charge pseudo-element included
constexpr int32_t kElementNumbers = 100;  // entries of the element table
constexpr int32_t kMaxSpecies = 400;      // selected species
constexpr int32_t kFitRanges = 2;         // fit ranges per species
constexpr int32_t kOptions = 20;          // option flags
