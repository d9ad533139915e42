// Boost-velocity table of a stage filled with the propellant, and the phase
// code of the condensed species present.
#include <cmath>

#include "calculator/performance/performance.h"
#include "calculator/records/format_records.h"

namespace {

constexpr int32_t kInertDensities = 18;
// Inert mass per propellant volume, lb/ft3: from a light case to dense ballast.
constexpr float RIN[kInertDensities + 1] = {0.0f,   5.0f,   10.0f,  15.0f,  25.0f,  30.0f,  55.0f,
                                            60.0f,  69.0f,  71.0f,  88.0f,  100.0f, 150.0f, 175.0f,
                                            200.0f, 300.0f, 1000.0f, 3000.0f, 5000.0f};
constexpr float kCubicInchesPerFoot = 1728.0f;
constexpr float kWaterDensity = 0.036128f;  // lb/in3, for the specific gravity
constexpr float kGravity = 32.174f;         // ft/s2: impulse in s to exhaust velocity in ft/s

}  // namespace

// BOOST: the ideal velocity gain VE ln(1 + propellant mass / inert mass) for
// the 18 inert densities RIN, with the exhaust velocity of the impulse ISP.
//   RHO in: propellant density, lb/in3;  ISP in: shifting impulse, s
// Writes the heading and three lines of inert density / velocity pairs to
// the report.
void BOOST(CalcState& S, float& RHO, float& ISP) {
    static const FormatList kHeading(
        "(//' BOOST VELOCITIES FOR PROPELLANT DENSITY OF ',F8.5,'  (S.G. OF ',F8.3,')')");
    static const FormatList kPairs("(/6(F5.0,'/',F6.0)/6(F5.0,'/',F6.0)/6(F6.0,'/',F5.0))");
    const float RHOFT = RHO * kCubicInchesPerFoot;
    const float SG = RHO / kWaterDensity;
    const float VE = ISP * kGravity;
    ValueList pairs;
    for (int32_t i = 1; i <= kInertDensities; ++i) {
        const float DV = VE * std::log(1.0f + RHOFT / RIN[i]);
        pairs.add(RIN[i]).add(DV);
    }
    WRITE(S, S.IOUT, kHeading, {RHO, SG});
    WRITE(S, S.IOUT, kPairs, pairs);
}

// phaseCode: the sum of the positions (1 for species NG+1, 2 for NG+2, ...)
// of the condensed species with an amount above `floor`; 0 without
// condensed species. A sum, not a set: positions 1 and 3 give the same code
// as position 4 alone. Reads NS, NG, X.
int32_t phaseCode(const CalcState& S, float floor) {
    if (S.NS == S.NG) return 0;
    int32_t code = 0;
    for (int32_t i = S.NG + 1; i <= S.NS; ++i)
        if (S.X(i) > floor) code += i - S.NG;
    return code;
}

// IPHASE: the phase code of the current composition, counting the condensed
// species above the mole-number floor TOLX. Reads NS, NG, X, TOLX.
int32_t IPHASE(CalcState& S) { return phaseCode(S, S.TOLX); }
