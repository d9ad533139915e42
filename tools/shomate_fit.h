// Shomate fits in calorie units to NASA's species functions, for the species
// data file. With theta = T/1000:
//   Cp = a1 + a2 th + a3 th^2 + a4 th^3 + a5/th^2                      cal/(mol K)
//   H  = 1000 (a1 th + a2 th^2/2 + a3 th^3/3 + a4 th^4/4 - a5/th + a6)  cal/mol
//   S  = a1 ln th + a2 th + a3 th^2/2 + a4 th^3/3 - a5/(2 th^2) + a7    cal/(mol K)
#pragma once

#include <functional>

namespace shomate {

struct Coeffs {
    float a[7] = {};   // a1..a7 as stored in the species file
};

// Target functions at T: Cp cal/(mol K), H cal/mol (formation basis), S cal/(mol K).
using Target = std::function<void(double T, double& cp, double& h, double& s)>;

// Largest deviations from the target over a range, and the limits they must meet.
struct Errors {
    double cp = 0, h = 0, s = 0, g = 0;
    double ratio = 0;  // worst deviation as a fraction of its limit there
    // Worst deviation as a fraction of its limit (1 = at the limit).
    double score() const { return ratio; }
};
constexpr double kCpLimit = 0.15;   // cal/(mol K)
constexpr double kHLimit = 15.0;    // cal/mol
constexpr double kSLimit = 0.01;    // cal/(mol K)
constexpr double kGLimit = 5.0;     // cal/mol
// Above kLooseFrom the limits of a fit that asks for it are kLooseFactor
// times wider: a few gases (MgO, CaO, K2, O3, ...) whose Cp electronic
// excitation bends between 1000 and 6000 K cannot meet the limits there
// with one fit, and a species kept with a 0.3 cal/(mol K) fit at 5000 K is
// far better than a species missing from the equilibrium.
constexpr double kLooseFrom = 4000.0;  // K
constexpr double kLooseFactor = 3.0;
constexpr double kNoLoose = 1e30;      // no looser limits anywhere

// Cp, H, S of stored coefficients at T, evaluated in double.
void evaluate(const Coeffs& c, double T, double& cp, double& h, double& s);

// Least-squares fit over [tlo, thi] (all four functions weighted by their
// limits, then reweighted towards the smallest worst deviation), coefficients
// rounded to float. Deterministic: fixed samples, fixed order of operations.
// Limits above looseFrom (K) are kLooseFactor times wider.
Coeffs fit(const Target& f, double tlo, double thi, double looseFrom = kNoLoose);

// Deviations of c from f at every half kelvin of [tlo, thi] and at both ends;
// the ratio to the limits counts limits above looseFrom kLooseFactor wider.
Errors check(const Coeffs& c, const Target& f, double tlo, double thi, double looseFrom = kNoLoose);

// Deviations of the blend GIBBS makes where two ranges join at `split`:
// within halfWidth of it, (1 - w) times the range-1 fit c1 plus w times the
// range-2 fit c2, w rising linearly from 0 to 1 across the band; checked at
// every half kelvin of the band within [tlo, thi].
Errors checkBlend(const Coeffs& c1, const Coeffs& c2, const Target& f, double split, double halfWidth, double tlo,
                  double thi, double looseFrom = kNoLoose);

}  // namespace shomate
