// The throat and the nozzle rows of the precise method. Each search is a
// root search on a derivative the engine gives with every state: the
// slope of the mass flux (the sonic condition), and the slope of the area
// ratio, its negative. A bracket is kept and every step stays inside it,
// so that a kink (a phase change on the isentrope) is closed on as a root.
#include "calculator/performance/precise_isentrope.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kCalPerLitreAtm = 24.21726;
constexpr int32_t kThroatProbes = 30;
constexpr double kThroatX = 2.0e-6;      // step (or bracket width) in ln P that ends the throat search
constexpr double kThroatSlope = 1.0e-9;  // |slope| that ends it
constexpr double kThroatMove = 1.0e-4;   // a Newton step in ln P this short is taken to first order
constexpr int32_t kPieceSamples = 4;     // samples between a throat and the chamber across a phase change
constexpr int32_t kGoldenSteps = 24;     // golden sections closing on a higher top there
constexpr double kGoldenCut = 0.6180339887498949;
constexpr double kNodeStep = 1.0;        // ln P between the computed states of the nozzle rows
constexpr double kKinkWidth = 0.02;      // ln P: a change of the condensed set closed to this
constexpr int32_t kMostNodes = 60;
constexpr int32_t kRowSteps = 40;        // steps on the interpolant per row
constexpr double kRowArea = 1.0e-9;      // relative error of a row's area ratio on the interpolant

double flux(double H0, const IsentropePoint& s) { return std::sqrt(std::max(H0 - s.H, 0.0)) / s.V; }

double areaFactor(double H0, const IsentropePoint& s) { return s.V / std::sqrt(std::max(H0 - s.H, 1.0e-300)); }

}  // namespace

double fluxSlope(double H0, const IsentropePoint& s) {
    return 1.0 / s.gammaS - kCalPerLitreAtm * s.P * s.V / (2.0 * std::max(H0 - s.H, 1.0e-300));
}

bool sonicState(const IsentropeAt& at, double H0, double xc, double gamma0, const IsentropePoint& exitState,
                uint64_t chamberPhases, IsentropePoint& throat, bool& exitIsThroat) {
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
    for (int32_t n = 0; n < kThroatProbes; ++n) {
        const IsentropePoint s = at(x);
        if (!s.ok) return false;
        const double d = fluxSlope(H0, s);
        // The greatest mass flux of the probes: where the slope jumps (two
        // phases at their transition) the last probe need not be it.
        if (!best.ok || flux(H0, s) > flux(H0, best)) best = s;
        if (d > 0.0) {
            lo = x;
            dlo = d;
        } else {
            hi = x;
            dhi = d;
        }
        // Newton's step on u^2 = a^2: along the isentrope d(u^2)/d ln P = -2 P V
        // and d(a^2)/d ln P = a^2 (1 - 1/gamma), so the pressure moves by
        // (u^2/a^2 - 1) gamma / (gamma + 1) in ln P.
        const double r = 2.0 * std::max(H0 - s.H, 0.0) / (s.gammaS * kCalPerLitreAtm * s.P * s.V);
        const double dx = (r - 1.0) * s.gammaS / (s.gammaS + 1.0);
        if (std::fabs(dx) <= kThroatX || std::fabs(d) <= kThroatSlope || hi - lo <= kThroatX) break;
        if (std::fabs(dx) <= kThroatMove && x + dx > lo && x + dx < hi) {
            // So close that the state's own slopes carry it to the throat
            // within a part in 1e8: no further state is computed.
            IsentropePoint m = s;
            m.x = x + dx;
            m.P = std::exp(m.x);
            m.T = s.T * std::exp(s.dlnT * dx);
            m.V = s.V * std::exp(-dx / s.gammaS);
            m.H = s.H + kCalPerLitreAtm * s.P * s.V * dx;
            if (flux(H0, m) > flux(H0, best)) best = m;
            break;
        }
        double next = x + dx;
        if (!(next > lo && next < hi)) next = dhi > -1.0e299 ? lo + dlo * (hi - lo) / (dlo - dhi) : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        x = next;
    }
    // A condensed species that changes phase, appears or vanishes between
    // the chamber and this throat makes the mass flux a curve of pieces,
    // each with its own top: the pieces nearer the chamber are sampled, and
    // a higher flux there is closed on by golden sections.
    if (best.ok && best.phases != chamberPhases) {
        const double from = best.x, span = xc - from;
        IsentropePoint top = best;
        double step = 0.0;
        for (int32_t k = 1; k <= kPieceSamples; ++k) {
            const IsentropePoint s = at(from + span * k / (kPieceSamples + 1));
            if (s.ok && flux(H0, s) > flux(H0, top)) top = s;
        }
        step = span / (kPieceSamples + 1);
        if (top.x != best.x) {
            double a = top.x - step, b = top.x + step;
            IsentropePoint m1 = at(b - kGoldenCut * (b - a)), m2 = at(a + kGoldenCut * (b - a));
            for (int32_t n = 0; n < kGoldenSteps && b - a > kThroatX; ++n) {
                if (!m1.ok || !m2.ok) break;
                if (flux(H0, m1) > flux(H0, m2)) {
                    b = m2.x;
                    m2 = m1;
                    m1 = at(b - kGoldenCut * (b - a));
                } else {
                    a = m1.x;
                    m1 = m2;
                    m2 = at(a + kGoldenCut * (b - a));
                }
                if (m1.ok && flux(H0, m1) > flux(H0, top)) top = m1;
                if (m2.ok && flux(H0, m2) > flux(H0, top)) top = m2;
            }
            best = top;
        }
    }
    throat = best;
    return best.ok;
}

namespace {

// The state at x between two computed states a (higher pressure) and b by
// cubic Hermite interpolation in x of ln T, ln V and H.
IsentropePoint between(const IsentropePoint& a, const IsentropePoint& b, double x) {
    const double h = b.x - a.x, u = (x - a.x) / h;
    const double h00 = (1 + 2 * u) * (1 - u) * (1 - u), h10 = u * (1 - u) * (1 - u);
    const double h01 = u * u * (3 - 2 * u), h11 = u * u * (u - 1);
    auto cubic = [&](double fa, double da, double fb, double db) {
        return h00 * fa + h10 * h * da + h01 * fb + h11 * h * db;
    };
    IsentropePoint s = a;
    s.x = x;
    s.P = std::exp(x);
    s.T = std::exp(cubic(std::log(a.T), a.dlnT, std::log(b.T), b.dlnT));
    s.V = std::exp(cubic(std::log(a.V), -1.0 / a.gammaS, std::log(b.V), -1.0 / b.gammaS));
    s.H = cubic(a.H, kCalPerLitreAtm * a.P * a.V, b.H, kCalPerLitreAtm * b.P * b.V);
    s.gammaS = 1.0 / ((1 - u) / a.gammaS + u / b.gammaS);
    return s;
}

double logArea(double H0, const IsentropePoint& s, double a0) { return std::log(areaFactor(H0, s) / a0); }

}  // namespace

int32_t areaRows(const IsentropeAt& at, double H0, const IsentropePoint& throat, int32_t rows,
                 IsentropePoint* out) {
    out[0] = throat;
    if (rows < 2) return 1;
    const double a0 = areaFactor(H0, throat);
    // The computed states, from the throat down, until the area passes the
    // last row's.
    std::vector<IsentropePoint> nodes{throat};
    double x = throat.x;
    while (int32_t(nodes.size()) < kMostNodes && logArea(H0, nodes.back(), a0) < std::log(double(rows))) {
        x -= kNodeStep;
        const IsentropePoint s = at(x);
        if (!s.ok) break;
        nodes.push_back(s);
    }
    // Where the condensed set changes between two states, states between
    // them until each change lies within kKinkWidth: no cubic spans a change
    // (a phase that freezes at its transition temperature over a range of
    // pressure changes it twice).
    for (size_t k = 1; k < nodes.size() && int32_t(nodes.size()) < kMostNodes;) {
        const IsentropePoint& a = nodes[k - 1];
        const IsentropePoint& b = nodes[k];
        // Only an interval that holds a row needs it: a cubic across a
        // change between two rows is never read.
        const double la = logArea(H0, a, a0), lb = logArea(H0, b, a0);
        const double firstRow = std::ceil(std::exp(la) - 1e-12);
        const bool holdsRow = firstRow >= 2.0 && firstRow <= double(rows) && std::log(firstRow) <= lb;
        if (a.phases == b.phases || a.x - b.x <= kKinkWidth || !holdsRow) {
            ++k;
            continue;
        }
        const IsentropePoint m = at(0.5 * (a.x + b.x));
        if (!m.ok) {
            ++k;
            continue;
        }
        nodes.insert(nodes.begin() + long(k), m);
    }
    int32_t found = 1;
    size_t k = 1;
    for (int32_t KE = 2; KE <= rows; ++KE) {
        const double L = std::log(double(KE));
        while (k < nodes.size() && logArea(H0, nodes[k], a0) < L) ++k;
        if (k >= nodes.size()) break;
        const IsentropePoint& a = nodes[k - 1];
        const IsentropePoint& b = nodes[k];
        // The area ratio rises from a to b: bisection then secant steps on the
        // interpolant, on its ln V and H alone (ln A = ln V - ln (H0 - H) / 2).
        double xl = a.x, xh = b.x, gl = logArea(H0, a, a0) - L, gh = logArea(H0, b, a0) - L;
        const double h = b.x - a.x, lnVa = std::log(a.V), lnVb = std::log(b.V), lnA0 = std::log(a0);
        const double dVa = -h / a.gammaS, dVb = -h / b.gammaS;
        const double dHa = h * kCalPerLitreAtm * a.P * a.V, dHb = h * kCalPerLitreAtm * b.P * b.V;
        double xm = b.x;
        int32_t side = 0;  // the end kept last (Illinois: its value halved when kept twice)
        for (int32_t n = 0; n < kRowSteps; ++n) {
            xm = gh != gl ? xl + (xh - xl) * (-gl) / (gh - gl) : 0.5 * (xl + xh);
            const double u = (xm - a.x) / h;
            const double h00 = (1 + 2 * u) * (1 - u) * (1 - u), h10 = u * (1 - u) * (1 - u);
            const double h01 = u * u * (3 - 2 * u), h11 = u * u * (u - 1);
            const double lnV = h00 * lnVa + h10 * dVa + h01 * lnVb + h11 * dVb;
            const double H = h00 * a.H + h10 * dHa + h01 * b.H + h11 * dHb;
            const double g = lnV - 0.5 * std::log(std::max(H0 - H, 1.0e-300)) - lnA0 - L;
            if (std::fabs(g) <= kRowArea) break;
            if (g < 0.0) {
                xl = xm;
                gl = g;
                if (side == -1) gh *= 0.5;
                side = -1;
            } else {
                xh = xm;
                gh = g;
                if (side == 1) gl *= 0.5;
                side = 1;
            }
        }
        out[KE - 1] = between(a, b, xm);
        found = KE;
    }
    return found;
}

bool areaExit(const IsentropeAt& at, double H0, const IsentropePoint& throat, double ratio, IsentropePoint& exit) {
    if (!(ratio > 1.0) || !std::isfinite(ratio)) return false;
    const double a0 = areaFactor(H0, throat), L = std::log(ratio);
    // hi: the area below the ratio's (the throat first); lo: above it.
    IsentropePoint hi = throat, lo;
    double ghi = -L, glo = 0.0;
    for (int32_t n = 0; n < kMostNodes && !lo.ok; ++n) {
        const IsentropePoint s = at(hi.x - kNodeStep);
        if (!s.ok) return false;
        const double g = logArea(H0, s, a0) - L;
        if (g >= 0.0) {
            lo = s;
            glo = g;
        } else {
            hi = s;
            ghi = g;
        }
    }
    if (!lo.ok) return false;
    exit = lo;
    if (glo <= kRowArea) return true;
    int32_t side = 0;  // the end kept last (Illinois: its value halved when kept twice)
    for (int32_t n = 0; n < kRowSteps && hi.x - lo.x > kRowArea; ++n) {
        const double xm = hi.x + (lo.x - hi.x) * (-ghi) / (glo - ghi);
        const IsentropePoint s = at(xm);
        if (!s.ok) return false;
        const double g = logArea(H0, s, a0) - L;
        exit = s;
        if (std::fabs(g) <= kRowArea) break;
        if (g < 0.0) {
            hi = s;
            ghi = g;
            if (side == -1) glo *= 0.5;
            side = -1;
        } else {
            lo = s;
            glo = g;
            if (side == 1) ghi *= 0.5;
            side = 1;
        }
    }
    return exit.ok;
}
