// The throat and the nozzle rows of the precise method. Each search is a
// root search on a derivative the engine gives with every state: the
// slope of the mass flux (the sonic condition), and the slope of the area
// ratio, its negative. A bracket is kept and every step stays inside it,
// so that a kink (a phase change on the isentrope) is closed on as a root.
#include "calculator/performance/precise_isentrope.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCalPerLitreAtm = 24.21726;
constexpr int32_t kThroatProbes = 30;
constexpr double kThroatX = 1.0e-7;      // bracket width in ln P that ends the throat search
constexpr double kThroatSlope = 1.0e-9;  // |slope| that ends it
constexpr int32_t kRowProbes = 20;
constexpr double kRowArea = 1.0e-6;      // relative error of a row's area ratio
constexpr double kBelowThroat = 1.0e-4;  // rows stay this far below the throat, in ln P

double areaFactor(double H0, const IsentropePoint& s) { return s.V / std::sqrt(std::max(H0 - s.H, 1.0e-300)); }

}  // namespace

double fluxSlope(double H0, const IsentropePoint& s) {
    return 1.0 / s.gammaS - kCalPerLitreAtm * s.P * s.V / (2.0 * std::max(H0 - s.H, 1.0e-300));
}

bool sonicState(const IsentropeAt& at, double H0, double xc, double gamma0, const IsentropePoint& exitState,
                IsentropePoint& throat, bool& exitIsThroat) {
    exitIsThroat = false;
    const double xe = exitState.x;
    const double de = fluxSlope(H0, exitState);
    if (!(de > 0.0)) {
        // The mass flux still grows at the exit: the nozzle ends at its throat.
        exitIsThroat = true;
        throat = exitState;
        return true;
    }
    // Bracket: slope positive at lo (supersonic side), negative at hi.
    double lo = xe, dlo = de, hi = xc, dhi = -1.0e300;
    const double g = std::max(1.01, gamma0);
    double x = xc + g / (g - 1.0) * std::log(2.0 / (g + 1.0));
    if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
    IsentropePoint best;
    double prevX = 0.0, prevD = 0.0;
    bool havePrev = false;
    for (int32_t n = 0; n < kThroatProbes; ++n) {
        const IsentropePoint s = at(x);
        if (!s.ok) return false;
        const double d = fluxSlope(H0, s);
        best = s;
        if (std::fabs(d) <= kThroatSlope) break;
        if (d > 0.0) {
            lo = x;
            dlo = d;
        } else {
            hi = x;
            dhi = d;
        }
        if (hi - lo <= kThroatX) break;
        // Secant through the last two probes, else the false position of the
        // bracket, else its middle.
        double next = 0.0;
        if (havePrev && d != prevD) next = x - d * (x - prevX) / (d - prevD);
        if (!(next > lo && next < hi)) next = dhi > -1.0e299 ? lo + dlo * (hi - lo) / (dlo - dhi) : x + 0.05;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        prevX = x;
        prevD = d;
        havePrev = true;
        x = next;
    }
    throat = best;
    return best.ok;
}

bool areaState(const IsentropeAt& at, double H0, const IsentropePoint& throat, double ratio, double x0,
               IsentropePoint& out) {
    const double target = std::log(ratio);
    const double a0 = areaFactor(H0, throat);
    double hi = throat.x - kBelowThroat, lo = -1.0e300;  // area too small above hi, too large below lo
    double x = std::min(x0, hi);
    for (int32_t n = 0; n < kRowProbes; ++n) {
        const IsentropePoint s = at(x);
        if (!s.ok) return false;
        const double g = std::log(areaFactor(H0, s) / a0) - target;
        out = s;
        if (std::fabs(g) <= kRowArea) return true;
        if (g > 0.0)
            lo = std::max(lo, x);
        else
            hi = std::min(hi, x);
        // d ln(area) / d ln P = -slope of the mass flux.
        const double slope = -fluxSlope(H0, s);
        double next = slope < 0.0 ? x - g / slope : x - 0.5;
        if (!(next > lo && next < hi)) next = lo > -1.0e299 ? 0.5 * (lo + hi) : std::min(hi, x) - 1.0;
        if (hi - lo < 1.0e-12) return true;
        x = next;
    }
    return false;
}
