// Small species tables for the solver tests, filled straight into the
// calculation state: constant heat capacities anchored to the 298.15 K heat
// of formation and entropy (JANAF values, rounded), valid from 200 to 6000 K.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "calculator/state/calc_state.h"

struct SpeciesDef {
    const char* name;
    bool gas;
    std::vector<float> atoms;  // atoms of system element 1..NEL
    float hf;                  // kcal/mol at 298.15 K
    float s298;                // cal/(mol K)
    float cp;                  // cal/(mol K), constant
};

inline std::unique_ptr<CalcState> newState() {
    std::unique_ptr<CalcState> S(new CalcState);
    std::memset(S.get(), 0, sizeof(CalcState));
    S->IOUT = kReport;
    return S;
}

// Fills the element system and species table; gases must come first.
inline void fillSpecies(CalcState& S, const std::vector<int32_t>& elements, const std::vector<SpeciesDef>& defs) {
    S.NEL = int32_t(elements.size());
    for (int32_t j = 1; j <= S.NEL; ++j) {
        S.IEL(j) = elements[size_t(j - 1)];
        S.ELSYM(j).set(ELTAB[S.IEL(j)]);
    }
    S.NS = int32_t(defs.size());
    S.NG = 0;
    S.NSV = S.NS + 1;
    const float th0 = 0.29815f;
    for (int32_t k = 1; k <= S.NS; ++k) {
        const SpeciesDef& d = defs[size_t(k - 1)];
        if (d.gas) S.NG = k;
        S.SNAME(k).set(d.name);
        for (int32_t j = 1; j <= S.NEL; ++j) S.ASP(j, k) = d.atoms[size_t(j - 1)];
        for (int32_t m = 1; m <= 2; ++m) {
            S.CA1(k, m) = d.cp;
            S.CA6(k, m) = d.hf - d.cp * th0;
            S.CA7(k, m) = d.s298 - d.cp * std::log(th0);
            S.DHF(k, m) = d.hf;
        }
        S.TMIN(k, 1) = 200.0f;
        S.TMAX(k, 1) = 1000.0f;
        S.TMIN(k, 2) = 1000.0f;
        S.TMAX(k, 2) = 6000.0f;
    }
}

// Hydrogen-oxygen products (elements H, O).
inline std::vector<SpeciesDef> hydrogenOxygen() {
    return {
        {"H2", true, {2, 0}, 0.0f, 31.21f, 8.0f},     {"O2", true, {0, 2}, 0.0f, 49.03f, 8.6f},
        {"H2O", true, {2, 1}, -57.80f, 45.10f, 11.5f}, {"OH", true, {1, 1}, 9.32f, 43.91f, 8.3f},
        {"H", true, {1, 0}, 52.10f, 27.39f, 4.968f},   {"O", true, {0, 1}, 59.56f, 38.47f, 5.1f},
    };
}

// Carbon-hydrogen-oxygen products with graphite (elements H, C, O).
inline std::vector<SpeciesDef> carbonHydrogenOxygen() {
    return {
        {"H2", true, {2, 0, 0}, 0.0f, 31.21f, 8.0f},      {"H2O", true, {2, 0, 1}, -57.80f, 45.10f, 11.5f},
        {"CO", true, {0, 1, 1}, -26.42f, 47.21f, 8.6f},   {"CO2", true, {0, 1, 2}, -94.05f, 51.07f, 13.5f},
        {"CH4", true, {4, 1, 0}, -17.89f, 44.52f, 16.0f}, {"H", true, {1, 0, 0}, 52.10f, 27.39f, 4.968f},
        {"OH", true, {1, 0, 1}, 9.32f, 43.91f, 8.3f},     {"O2", true, {0, 0, 2}, 0.0f, 49.03f, 8.6f},
        {"C(gr)", false, {0, 1, 0}, 0.0f, 1.36f, 5.5f},
    };
}

// Gram-atoms for the given element totals; WTOT from the atomic weights.
inline void setElements(CalcState& S, const std::vector<float>& gramAtoms) {
    S.WTOT = 0.0f;
    for (int32_t j = 1; j <= S.NEL; ++j) {
        S.BGA(j) = gramAtoms[size_t(j - 1)];
        S.WTOT += S.BGA(j) * AW[S.IEL(j)];
    }
}

inline int32_t speciesIndex(const CalcState& S, const char* name) {
    for (int32_t k = 1; k <= S.NS; ++k)
        if (S.SNAME(k).equals(name)) return k;
    return 0;
}
