// Interval model of the nozzle expansion between two computed states, and
// the throat (greatest mass flux) on it.
#include <algorithm>
#include <cmath>

#include "calculator/performance/performance.h"
#include "calculator/records/format_records.h"

namespace {

constexpr float kPlateau = 3.0f;          // K: ends this close are a constant-temperature phase change
constexpr float kMinEnthalpyDrop = 1.0E-10f;  // keeps the throat area finite when the drop vanishes
constexpr int32_t kPolytropic = 1;
constexpr int32_t kIsothermal = 2;

}  // namespace

// True when the two ends share a pressure, a volume or a temperature: the
// exponents of the interval model would divide by ln 1 = 0, and such an
// interval (a point copied onto its neighbour) carries no expansion.
bool degenerateInterval(float T1, float P1, float V1, float T2, float P2, float V2) {
    return P1 == P2 || V1 == V2 || T1 == T2;
}

// ONED: the model through the states 1 and 2 (state 1 is the reference) and
// its throat. Polytropic, P V^GV constant with H linear in P V, unless the
// temperatures differ by 3 K or less, where the isothermal model with H
// linear in ln P describes a phase-change plateau.
//   H0 in: stagnation (chamber) enthalpy, cal
//   T1, P1, H1, V1 / T2, P2, H2, V2 in: the two states (K, atm, cal, litres)
//   PSTAR, ASTAR out: throat pressure and area factor V / sqrt(H0 - H)
//   GT, GC, GV, KIND out: temperature exponent, enthalpy coefficient, volume
//       exponent, 1 polytropic / 2 isothermal
// A degenerate interval (see degenerateInterval) changes none of the outputs.
// Reads IOPT(kTraceFunctions): trace lines to the report.
void ONED(CalcState& S, float& H0, float& T1, float& P1, float& H1, float& V1, float& T2, float& P2,
          float& H2, float& V2, float& PSTAR, float& ASTAR, float& GT, float& GC, float& GV, int32_t& KIND) {
    static const FormatList kPressures("(' PX,PO',2E14.4)");
    static const FormatList kEnthalpies("(' HX,HO',2E14.4)");
    static const FormatList kTemperatures("(' TZ,TO',2E14.4)");
    static const FormatList kVolumes("(' VZ,VO',2E14.4)");
    static const FormatList kExponents("(' GV,GT',2E14.4)");
    static const FormatList kCoefficient("(' GC,HSTAG',2E14.4)");
    static const FormatList kThroat("(' PSTAR,HSTAR',2E14.4)");
    const bool trace = S.IOPT(kTraceFunctions) != 0;
    if (trace) {
        WRITE(S, S.IOUT, kPressures, {P1, P2});
        WRITE(S, S.IOUT, kEnthalpies, {H1, H2});
        WRITE(S, S.IOUT, kTemperatures, {T1, T2});
        WRITE(S, S.IOUT, kVolumes, {V1, V2});
    }
    if (degenerateInterval(T1, P1, V1, T2, P2, V2)) return;
    GT = std::log(T2 / T1) / std::log(P1 / P2);
    GV = std::log(P2 / P1) / std::log(V1 / V2);
    if (trace) WRITE(S, S.IOUT, kExponents, {GV, GT});
    KIND = kPolytropic;
    float HSTAR = 0.0f;
    float VSTAR = 0.0f;
    if (std::fabs(T1 - T2) <= kPlateau) {
        KIND = kIsothermal;
        GC = (H1 - H2) / std::log(P1 / P2);
        if (trace) WRITE(S, S.IOUT, kCoefficient, {GC, H0});
        // sqrt(H0 - H) / V is greatest where ln(P/P1) = (H0 - H1)/GC - GV/2.
        PSTAR = P1 * std::exp(-((H1 - H0) / GC + GV / 2.0f));
        HSTAR = H1 + GC * std::log(PSTAR / P1);
        if (trace) WRITE(S, S.IOUT, kThroat, {PSTAR, HSTAR});
        VSTAR = V1 * std::pow(P1 / PSTAR, 1.0f / GV);
    } else {
        GC = (H1 - H2) / (P1 * V1 - P2 * V2);
        // Stagnation of the model: P V = P1 V1 Y where the enthalpy reaches H0.
        const float Y = 1.0f - (H1 - H0) / (GC * P1 * V1);
        const float P0 = P1 * std::pow(Y, GV / (GV - 1.0f));
        // Critical pressure ratio of the exponent GV.
        PSTAR = P0 * std::pow(2.0f / (1.0f + GV), GV / (GV - 1.0f));
        VSTAR = V1 * std::pow(P1 / PSTAR, 1.0f / GV);
        HSTAR = H1 + GC * (VSTAR * PSTAR - P1 * V1);
    }
    ASTAR = VSTAR / std::sqrt(std::max(H0 - HSTAR, kMinEnthalpyDrop));
}
