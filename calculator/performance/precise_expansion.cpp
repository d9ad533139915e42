// Precise expansion (option column 9): the throat and the exit taken from
// states computed on the isentrope itself instead of the interval model
// between a few points. The throat is the state of greatest mass flux
// sqrt(H0 - H) / V along the isentrope, found by a bracketed search on the
// pressure in which every probe is a computed state: the chamber composition
// frozen for the frozen line, equilibrium at the probe for the shifting one.
#include <algorithm>
#include <cmath>
#include <limits>

#include "calculator/balance/balance.h"
#include "calculator/equilibrium/equilibrium.h"
#include "calculator/performance/performance.h"
#include "calculator/species/species.h"

namespace {

constexpr int32_t kNewtonSteps = 6;           // temperature corrections per state before the fallback
constexpr float kLooseEntropy = 1.0E-4f;      // accepted after the last correction (the balance's own tolerance)
constexpr float kMaxLogStep = 0.1f;           // largest temperature step of a correction, in ln T
constexpr float kMinRatio = 1.0f;             // limits of the learned heat-capacity ratio, as in the balance
constexpr float kMaxRatio = 16.0f;
constexpr float kTemperatureExponent = 0.18f; // first guess of d ln T / d ln P on the isentrope

// The throat search, in x = ln P.
constexpr float kFirstRatio = 0.57f;     // throat pressure over chamber pressure of a first probe
constexpr float kFirstSpread = 0.12f;    // the probes beside it, in ln P
constexpr float kHighestRatio = 0.98f;   // probes stay below this fraction of the chamber pressure
constexpr float kGrow = 1.618f;          // widening of a bracket that does not hold the maximum
constexpr float kGolden = 0.381966f;     // golden-section step into the larger side
constexpr float kMinSpacing = 1.0E-2f;   // probes closer than this in ln P see mostly the solver's round-off
constexpr float kNarrow = 0.04f;         // widest side of the bracket whose parabola is trusted, in ln P
constexpr float kFitRange = 0.03f;       // probes this far outside the final bracket enter its first fit
constexpr float kStencil = 0.02f;        // spacing of the probes placed around the first fitted top
constexpr float kFitWindow = 0.05f;      // the final fit takes the probes this near that top
constexpr float kFluxTolerance = 1.0E-6f;  // relative gain in mass flux still to be had: converged
constexpr int32_t kMaxProbes = 30;       // probes of one throat search, bracketing included
// The interval model's throat area may differ from that of the state
// computed at its throat pressure by the model's stated accuracy.
constexpr float kModelTolerance = 0.03f;
constexpr float kCheckEntropy = 2.0E-3f;  // relative entropy error of that state

bool unconverged(CalcState& S) {
    int32_t K = 0;
    SLITET(S, kUnconverged, K);
    return K == kRaised;
}

float massFlux(float H0, const FlowState& st) { return std::sqrt(std::max(H0 - st.H, 0.0f)) / st.V; }

// Throat area factor V / sqrt(H0 - H) of a state.
float areaFactor(float H0, const FlowState& st) { return st.V / std::sqrt(std::max(H0 - st.H, 1.0E-10f)); }

void keep(const CalcState& S, CompositionKept& c) {
    for (int32_t k = 1; k <= S.NS; ++k) {
        c.X(k) = S.X(k);
        c.ISTAT(k) = S.ISTAT(k);
    }
    for (int32_t j = 1; j <= S.NEL; ++j) c.IBAS(j) = S.IBAS(j);
    c.GASMOL = S.GASMOL;
}

void restore(CalcState& S, const CompositionKept& c) {
    for (int32_t k = 1; k <= S.NS; ++k) {
        S.X(k) = c.X(k);
        S.ISTAT(k) = c.ISTAT(k);
    }
    for (int32_t j = 1; j <= S.NEL; ++j) S.IBAS(j) = c.IBAS(j);
    S.GASMOL = c.GASMOL;
}

void restoreChamber(CalcState& S) { restore(S, S.perf.chamber); }

// Whole rows of the basis matrices: a fixed length copies faster than the
// element count, and the columns beyond it are never read.
void keepBasis(const CalcState& S, BasisKept& b) {
    for (int32_t m = 1; m <= S.NEL; ++m)
        for (int32_t k = 1; k <= kKeptElements; ++k) b.BINV(m, k) = S.BINV(m, k);
    for (int32_t j = 1; j <= S.NS; ++j)
        for (int32_t k = 1; k <= kKeptElements; ++k) b.RCOEF(j, k) = S.RCOEF(j, k);
}

void restoreBasis(CalcState& S, const BasisKept& b) {
    for (int32_t m = 1; m <= S.NEL; ++m)
        for (int32_t k = 1; k <= kKeptElements; ++k) S.BINV(m, k) = b.BINV(m, k);
    for (int32_t j = 1; j <= S.NS; ++j)
        for (int32_t k = 1; k <= kKeptElements; ++k) S.RCOEF(j, k) = b.RCOEF(j, k);
    reactionTermsChanged(S.solver);
}

// A probe of the throat search: its ln P, ln T and state.
struct Probe {
    float x;
    float lnT;
    FlowState st;
    float flux;
    bool found;  // a state of the isentrope; otherwise flux 0, never the greatest
};

// The searches' memory: the probes made so far, to start each new one from
// the temperature its neighbours suggest.
struct ProbeLog {
    Probe p[kMaxProbes + 1];
    int32_t n = 0;     // probes kept: states of the isentrope
    int32_t made = 0;  // probes made, kept or not
    // ln T expected at x: along the line through the two probes nearest to x
    // (one probe and the chamber when there is only one).
    float lnTAt(float x, float xc, float lnTc) const {
        if (n == 0) return lnTc + kTemperatureExponent * (x - xc);
        int32_t i = 0, j = -1;
        for (int32_t k = 1; k < n; ++k)
            if (std::fabs(p[k].x - x) < std::fabs(p[i].x - x)) i = k;
        for (int32_t k = 0; k < n; ++k)
            if (k != i && std::fabs(p[k].x - p[i].x) > 1.0E-5f && (j < 0 || std::fabs(p[k].x - x) < std::fabs(p[j].x - x)))
                j = k;
        if (j < 0) return p[i].lnT + kTemperatureExponent * (x - p[i].x);
        return p[i].lnT + (p[j].lnT - p[i].lnT) / (p[j].x - p[i].x) * (x - p[i].x);
    }
};

// The top of the least-squares cubic (a parabola when fewer than five
// probes lie in it) through the probes in [lo, hi], where the top lies
// within that range; otherwise `fallback`. In double precision: the normal
// equations of a cubic lose, in single precision, the parts in 1e6 of the
// mass flux that tell the probes near the top apart.
float fittedTop(const ProbeLog& probes, float lo, float hi, float fallback) {
    const double mid = 0.5 * (double(lo) + double(hi));
    double A[4][5] = {};
    int32_t n = 0;
    for (int32_t k = 0; k < probes.n; ++k) {
        const Probe& q = probes.p[k];
        if (q.x < lo || q.x > hi) continue;
        const double d = double(q.x) - mid;
        const double pw[4] = {1.0, d, d * d, d * d * d};
        for (int32_t i = 0; i < 4; ++i) {
            for (int32_t j = 0; j < 4; ++j) A[i][j] += pw[i] * pw[j];
            A[i][4] += pw[i] * double(q.flux);
        }
        ++n;
    }
    const int32_t m = n >= 5 ? 4 : 3;  // unknowns: cubic or parabola
    if (n < 3) return fallback;
    for (int32_t i = 0; i < m; ++i) {
        int32_t piv = i;
        for (int32_t r = i + 1; r < m; ++r)
            if (std::fabs(A[r][i]) > std::fabs(A[piv][i])) piv = r;
        if (A[piv][i] == 0.0) return fallback;
        for (int32_t j = 0; j <= 4; ++j) std::swap(A[i][j], A[piv][j]);
        for (int32_t r = 0; r < m; ++r) {
            if (r == i) continue;
            const double f = A[r][i] / A[i][i];
            for (int32_t j = i; j <= 4; ++j) A[r][j] -= f * A[i][j];
        }
    }
    double c[4] = {0.0, 0.0, 0.0, 0.0};  // f(mid + d) = c0 + c1 d + c2 d^2 + c3 d^3
    for (int32_t i = 0; i < m; ++i) c[i] = A[i][4] / A[i][i];
    // f' = c1 + 2 c2 d + 3 c3 d^2 = 0 with f'' = 2 c2 + 6 c3 d < 0.
    double d = 0.0;
    if (c[3] == 0.0) {
        if (!(c[2] < 0.0)) return fallback;
        d = -c[1] / (2.0 * c[2]);
    } else {
        const double disc = 4.0 * c[2] * c[2] - 12.0 * c[3] * c[1];
        if (disc < 0.0) return fallback;
        const double r1 = (-2.0 * c[2] + std::sqrt(disc)) / (6.0 * c[3]);
        const double r2 = (-2.0 * c[2] - std::sqrt(disc)) / (6.0 * c[3]);
        d = 2.0 * c[2] + 6.0 * c[3] * r1 < 0.0 ? r1 : r2;
    }
    const double x = mid + d;
    return x > lo && x < hi ? float(x) : fallback;
}

}  // namespace

bool preciseExpansion(const CalcState& S) { return S.IOPT(kPrecise) == kPreciseDigit; }

// keepChamberComposition: the chamber composition, its basis and gas moles,
// which the frozen line carries through the nozzle, and the mole-number
// floor of the chamber, at which every state of the precise expansion is
// computed.
void keepChamberComposition(CalcState& S) {
    keep(S, S.perf.chamber);
    keepBasis(S, S.perf.chamberBasis);
    S.perf.TOLXCH = S.TOLX;
}

namespace {

// One evaluation at (T, P) on an isobar: its entropy, enthalpy and gas
// volume, and whether the equilibrium converged.
struct IsobarPoint {
    float T, SE, H, V;
    bool ok;      // the equilibrium converged
    bool finite;  // its entropy and enthalpy are numbers
};

IsobarPoint evaluateAt(CalcState& S, float T, float P, int32_t MODE) {
    IsobarPoint e{T, 0.0f, 0.0f, 0.0f, false, false};
    float PP = P;
    S.TK = T;
    EQUIL(S, S.TK, PP, e.H, e.SE, MODE);
    const bool converged = !unconverged(S);
    e.V = S.GASMOL * kGasConstantVol * S.TK / P;
    e.finite = std::isfinite(e.SE) && std::isfinite(e.H) && std::isfinite(e.V);
    e.ok = converged && e.finite;
    return e;
}

constexpr float kBracketStep = 0.02f;        // first widening step of the isobar bracket, in ln T
constexpr int32_t kBracketSteps = 12;        // widenings at most (the step doubles each time)
constexpr float kLowestIsobarT = 75.0f;      // K: below every species' data
constexpr float kPlateauWidth = 0.01f;       // K: bracket ends this close are one temperature
constexpr int32_t kIsobarProbes = 60;        // evaluations of one bracketed search at most
// A bracket must end on a converged evaluation. Where none of the first few
// has converged the isobar crosses a region the equilibrium does not reach
// (each failure costs every remedy the solver has), and the search gives up:
// a search that finds its state has, in practice, converged at its first.
constexpr int32_t kBlindEvaluations = 4;

// The state of entropy SCH on the isobar P by a bracket on the temperature.
// Where the entropy jumps with T (a species that boils, or a phase that
// melts, at this pressure) the bracket closes on the jump, and the state is
// the lever-rule mixture of its two ends: at one temperature and pressure
// the enthalpy, volume and entropy of two coexisting compositions mix with
// the same weights. Just below the boiling point of a metal that makes up
// nearly all of the gas the mixture is all condensed, a state the
// equilibrium iteration does not bring to convergence (its gas vanishes);
// such an evaluation places the bracket and may be the condensed end of the
// mixture, but the other end must have converged. False when no such
// bracket is found: the state is not known.
bool bracketedIsobarState(CalcState& S, float P, float SCH, int32_t MODE, float tolerance, FlowState& out) {
    const float TC = S.perf.TPT(1);
    const float highest = TC > 0.0f ? TC * 1.05f : 6000.0f;
    float T = std::min(highest, std::max(kLowestIsobarT, S.TK));
    IsobarPoint lo{}, hi{};
    bool loSet = false, hiSet = false;
    bool anyOk = false;
    auto take = [&](const IsobarPoint& e) {
        anyOk = anyOk || e.ok;
        if (!e.finite) return;
        if (e.SE <= SCH) {
            if (!loSet || e.T > lo.T) lo = e;
            loSet = true;
        } else {
            if (!hiSet || e.T < hi.T) hi = e;
            hiSet = true;
        }
    };
    take(evaluateAt(S, T, P, MODE));
    int32_t evaluations = 1;
    float step = kBracketStep;
    for (int32_t n = 1; n <= kBracketSteps && !(loSet && hiSet); ++n, step *= 2.0f) {
        if (!anyOk && evaluations >= kBlindEvaluations) return false;
        // Upward from a state of too little entropy, downward from one of too much.
        const bool up = loSet;
        const float from = up ? lo.T : (hiSet ? hi.T : T);
        const float Tn = up ? std::min(highest, from * std::exp(step)) : std::max(kLowestIsobarT, from * std::exp(-step));
        take(evaluateAt(S, Tn, P, MODE));
        ++evaluations;
    }
    if (!(loSet && hiSet) || !(lo.T < hi.T)) return false;
    while (evaluations < kIsobarProbes && hi.T - lo.T > kPlateauWidth) {
        if (!anyOk && evaluations >= kBlindEvaluations) return false;
        // The secant on the entropy while the ends are far apart, else halves.
        float Tm = 0.5f * (lo.T + hi.T);
        if (hi.T - lo.T > 1.0f && hi.SE > lo.SE) {
            const float Ts = lo.T + (SCH - lo.SE) / (hi.SE - lo.SE) * (hi.T - lo.T);
            const float margin = 0.1f * (hi.T - lo.T);
            if (Ts > lo.T + margin && Ts < hi.T - margin) Tm = Ts;
        }
        const IsobarPoint e = evaluateAt(S, Tm, P, MODE);
        ++evaluations;
        if (!e.finite) return false;
        if (e.ok && std::fabs(e.SE - SCH) <= tolerance * std::fabs(SCH)) {
            out.P = P;
            out.T = e.T;
            out.H = e.H + e.T * (SCH - e.SE);
            out.V = e.V;
            return out.V > 0.0f;
        }
        take(e);
    }
    if (hi.T - lo.T > kPlateauWidth || !(lo.ok || hi.ok) || !(hi.SE > lo.SE)) return false;
    const float wl = (hi.SE - SCH) / (hi.SE - lo.SE);
    const float wh = 1.0f - wl;
    out.P = P;
    out.T = wl * lo.T + wh * hi.T;
    out.H = wl * lo.H + wh * hi.H;
    out.V = wl * lo.V + wh * hi.V;
    return out.V > 0.0f && std::isfinite(out.H);
}

}  // namespace

// isentropeAt: see performance.h. Newton steps in ln T on the entropy, each
// an evaluation at P (equilibrium or frozen), the slope dS/dln T taken from
// the last two evaluations; the remaining entropy error is then removed to
// first order: dH = T dS and d ln T = dS / slope at constant pressure. A
// state the steps do not settle (a phase change at constant temperature,
// where the entropy jumps with T, or an equilibrium that does not converge)
// is found by a bracket of converged evaluations on the temperature, which
// ends in the lever-rule mixture of the two phases across the jump.
bool isentropeAt(CalcState& S, float P, float SCH, int32_t MODE, float tolerance, IsobarSlopes& slope, FlowState& out) {
    const int32_t m = MODE > 0 ? 1 : 0;
    float PP = P;
    float H = 0.0f, SE = 0.0f;
    EQUIL(S, S.TK, PP, H, SE, MODE);
    bool ok = !unconverged(S);
    if (!(slope.dS > 0.0f)) slope.dS = S.CPMIX * std::min(kMaxRatio, std::max(kMinRatio, S.balance.CPRS[m]));
    bool settled = false;
    for (int32_t step = 1; ok && step <= kNewtonSteps; ++step) {
        const float err = SCH - SE;
        if (std::fabs(err) <= tolerance * std::fabs(SCH)) {
            settled = true;
            break;
        }
        const float dlnT = std::min(kMaxLogStep, std::max(-kMaxLogStep, err / slope.dS));
        const float T0 = S.TK, S0 = SE, gas0 = S.GASMOL;
        S.TK = T0 * std::exp(dlnT);
        EQUIL(S, S.TK, PP, H, SE, MODE);
        if (unconverged(S)) ok = false;
        const float d = std::log(S.TK / T0);
        if (d != 0.0f) {
            const float s1 = (SE - S0) / d;
            if (s1 > 0.0f && std::isfinite(s1)) slope.dS = s1;
            if (gas0 > 0.0f && S.GASMOL > 0.0f) slope.dlnGas = std::log(S.GASMOL / gas0) / d;
        }
    }
    if (ok && !settled && !(std::fabs(SCH - SE) <= kLooseEntropy * std::fabs(SCH))) ok = false;
    if (!ok) {
        const bool found = bracketedIsobarState(S, P, SCH, MODE, tolerance, out);
        slope.dS = S.CPMIX * std::min(kMaxRatio, std::max(kMinRatio, S.balance.CPRS[m]));
        slope.dlnGas = 0.0f;
        return found;
    }
    const float dS = SCH - SE;
    const float dlnT = dS / slope.dS;
    out.P = P;
    out.T = S.TK * std::exp(dlnT);
    out.H = H + S.TK * dS;
    out.V = S.GASMOL * kGasConstantVol * out.T / P * std::exp(slope.dlnGas * dlnT);
    return out.V > 0.0f && std::isfinite(out.H) && std::isfinite(out.T);
}

// preciseThroat: see performance.h. A bracket of three probes around the
// usual throat ratio, widened until its middle probe has the greatest mass
// flux, then narrowed by the vertex of the parabola through the three (a
// golden-section step where the parabola does not lead inside the bracket,
// probes at least kMinSpacing apart), until the parabola promises less than
// 1e-6 of the mass flux more on a bracket no wider than kNarrow a side; the
// top of a cubic fitted to the probes there, computed, is the throat. The search stays between the exit
// pressure and the chamber: when the mass flux still grows at the exit the
// exit is the throat (the nozzle ends before it reaches sonic speed).
bool preciseThroat(CalcState& S, float SCH, int32_t M, const FlowState& exitState, IsobarSlopes& slope) {
    PerformanceWork& W = S.perf;
    const float H0 = W.HPT(1);
    const float xc = std::log(W.PPT(1));
    const float lnTc = std::log(W.TPT(1));
    const float lo = std::log(exitState.P);
    const float hi = xc + std::log(kHighestRatio);
    ProbeLog probes;
    // The frozen composition is the chamber's; the shifting search starts
    // from the exit's equilibrium, as the entropy balance left it.
    if (M == 0) restoreChamber(S);
    auto probe = [&](float x) -> const Probe& {
        Probe& q = probes.p[std::min(probes.n, kMaxProbes)];
        ++probes.made;
        q.x = x;
        if (x <= lo) {
            q.st = exitState;
            q.found = true;
        } else {
            if (M == 0) restoreChamber(S);
            S.TK = std::exp(probes.lnTAt(x, xc, lnTc));
            q.found = isentropeAt(S, std::exp(x), SCH, M, kThroatEntropy, slope, q.st);
        }
        q.flux = q.found ? massFlux(H0, q.st) : 0.0f;
        if (!(q.flux < std::numeric_limits<float>::infinity()) || q.st.H > H0) q.found = false;
        if (!q.found) q.flux = 0.0f;
        // A state not found keeps the temperature line of its neighbours.
        if (q.found) {
            q.lnT = std::log(q.st.T);
            if (probes.n < kMaxProbes) ++probes.n;
        } else {
            q.lnT = probes.lnTAt(x, xc, lnTc);
        }
        return q;
    };

    FlowState& T = W.THROAT[M];
    W.THROATFOUND[M] = true;
    if (lo >= hi - 2.0f * kMinSpacing) {
        // An exit this close to the chamber leaves no room for a throat above it.
        T = exitState;
        return true;
    }
    const float spread = std::min(kFirstSpread, (hi - lo) / 3.0f);
    const float xb = std::min(hi - spread, std::max(lo + spread, xc + std::log(kFirstRatio)));
    Probe b = probe(xb);
    Probe a = probe(xb - spread);
    Probe c = probe(xb + spread);
    while (probes.made < kMaxProbes && (a.flux > b.flux || c.flux > b.flux)) {
        if (a.flux > b.flux && a.x <= lo) {
            // The exit has more mass flux than b: the top lies between them,
            // unless the mass flux still rises at the exit itself.
            const Probe d = probe(lo + std::min(kMinSpacing, 0.5f * (b.x - lo)));
            if (d.flux <= a.flux) {
                T = exitState;
                return true;
            }
            c = b;
            b = d;
        } else if (a.flux > b.flux) {
            c = b;
            b = a;
            a = probe(std::max(lo, b.x - kGrow * (c.x - b.x)));
        } else {
            if (c.x >= hi) break;
            a = b;
            b = c;
            c = probe(std::min(hi, b.x + kGrow * (b.x - a.x)));
        }
    }
    Probe best = b;
    while (probes.made < kMaxProbes) {
        // Vertex of the parabola through a, b, c.
        const float da = a.x - b.x, dc = c.x - b.x;
        const float fa = a.flux - b.flux, fc = c.flux - b.flux;
        const float den = da * fc - dc * fa;
        const float num = da * da * fc - dc * dc * fa;
        bool parabolic = den > 0.0f && fa <= 0.0f && fc <= 0.0f;
        float u = parabolic ? b.x + 0.5f * num / den : b.x;
        float gain = 0.0f;
        if (parabolic) {
            // f(b + d) = f(b) + p d + q d^2 with p d_a + q d_a^2 = fa and the same for c.
            const float q = (fa * dc - fc * da) / (da * dc * (da - dc));
            gain = -q * (u - b.x) * (u - b.x);
            parabolic = q < 0.0f && u > a.x && u < c.x;
        }
        if (parabolic && gain <= kFluxTolerance * b.flux) {
            // Converged in mass flux; a wide side still leaves the vertex to the
            // bracket's asymmetry (the third derivative), so it is drawn in first.
            if (std::max(b.x - a.x, c.x - b.x) <= kNarrow) {
                // The top of a curve fitted to every probe near it, not the best
                // probe: close to the top neighbouring probes differ by less than
                // the scatter of the computed states (about 2e-6 of the mass
                // flux), which the fit averages out.
                // A stencil of probes on both sides of the top, so that the fit
                // sees the curvature well above the scatter and its third
                // derivative from both sides.
                u = fittedTop(probes, a.x - kFitRange, c.x + kFitRange, u);
                for (float offset : {-2.0f * kStencil, -kStencil, kStencil, 2.0f * kStencil}) {
                    const float xs = u + offset;
                    bool near = false;
                    for (int32_t k = 0; k < probes.n; ++k)
                        if (std::fabs(probes.p[k].x - xs) < 0.25f * kStencil) near = true;
                    if (!near && xs > lo && xs < hi && probes.made < kMaxProbes - 1) probe(xs);
                }
                u = fittedTop(probes, u - kFitWindow, u + kFitWindow, u);
                u = std::min(hi, std::max(lo, u));
                if (std::fabs(u - b.x) > 1.0E-5f) {
                    const Probe top = probe(u);
                    if (top.found) best = top;
                }
                break;
            }
            parabolic = false;
        }
        if (!parabolic) u = (c.x - b.x > b.x - a.x) ? b.x + kGolden * (c.x - b.x) : b.x - kGolden * (b.x - a.x);
        if (std::fabs(u - b.x) < kMinSpacing)
            u = (c.x - b.x > b.x - a.x) ? b.x + std::min(kMinSpacing, 0.5f * (c.x - b.x))
                                        : b.x - std::min(kMinSpacing, 0.5f * (b.x - a.x));
        const Probe v = probe(u);
        if (v.flux >= b.flux) {
            if (v.x < b.x)
                c = b;
            else
                a = b;
            b = v;
        } else if (v.x < b.x) {
            a = v;
        } else {
            c = v;
        }
        best = b;
    }
    T = best.st;
    // The greatest mass flux of the states found, between the exit and the
    // chamber; a search none of whose probes was found has no throat.
    W.THROATFOUND[M] = best.found && best.flux > 0.0f && T.P <= W.PPT(1) && T.P >= exitState.P;
    return best.x <= lo;
}

// computedThroatFigures: see performance.h.
bool computedThroatFigures(CalcState& S, float SCH, int32_t M, const FlowState& exitState, float AE,
                           IsobarSlopes& slope, bool& exitIsThroat) {
    PerformanceWork& W = S.perf;
    const float H0 = W.HPT(1);
    exitIsThroat = preciseThroat(S, SCH, M, exitState, slope);
    const FlowState& T = W.THROAT[M];
    W.PSTAR[M] = T.P;
    W.TSTAR[M] = T.T;
    const float ASTAR = areaFactor(H0, T);
    W.OPTEX[M] = AE / ASTAR;
    // At the greatest mass flux the velocity is the speed of sound,
    // 2 (H0 - H) = gamma P V: the isentropic exponent of the throat state.
    W.ISEX[M] = 2.0f * (H0 - T.H) / (kCalPerLitreAtm * T.P * T.V);
    if (exitIsThroat) {
        // No sonic state within the nozzle: the exponent of the isentrope at the
        // exit, from the exit and a state just above it.
        FlowState up{};
        S.TK = T.T;
        isentropeAt(S, T.P * 1.01f, SCH, M, kThroatEntropy, slope, up);
        W.ISEX[M] = std::log(up.P / T.P) / std::log(T.V / up.V);
    }
    throatFigures(S, M, ASTAR);
    return W.THROATFOUND[M];
}

// modelThroatHolds: see performance.h.
bool modelThroatHolds(CalcState& S, float SCH, int32_t M, float PSTAR, float TSTAR, float ASTAR) {
    PerformanceWork& W = S.perf;
    const float floorBefore = S.TOLX, TKBefore = S.TK;
    S.TOLX = W.TOLXCH;
    CompositionKept before;
    keep(S, before);
    // The frozen state forms no reactions: only the shifting one needs them.
    BasisKept basisBefore;
    if (M == 1) keepBasis(S, basisBefore);
    // From the chamber composition, whatever the phase-change probes left,
    // and from the reactions of its basis: on the reactions of the last
    // basis the passes move the elements off their balance, and the state
    // reaches equilibrium only through the remedies of a failed check.
    restoreChamber(S);
    if (M == 1) restoreBasis(S, W.chamberBasis);
    IsobarSlopes slope{0.0f, 0.0f};
    FlowState st{};
    S.TK = std::isfinite(TSTAR) && TSTAR > 0.0f ? std::min(W.TPT(1), TSTAR) : W.TPT(1);
    // An entropy error of 2e-3 leaves, after the first-order correction,
    // an area error of the order of 1e-4, far inside the 3 % of the check.
    const bool found = isentropeAt(S, PSTAR, SCH, M, kCheckEntropy, slope, st);
    restore(S, before);
    if (M == 1) restoreBasis(S, basisBefore);
    S.TOLX = floorBefore;
    S.TK = TKBefore;
    if (!found) return false;
    const float A = areaFactor(W.HPT(1), st);
    return std::fabs(ASTAR - A) <= kModelTolerance * A;
}

// computedThroat: see performance.h.
bool computedThroat(CalcState& S, float SCH, int32_t M, float AE, int32_t rows, bool& exitIsThroat) {
    PerformanceWork& W = S.perf;
    const float floorBefore = S.TOLX;
    S.TOLX = W.TOLXCH;
    CompositionKept before;
    keep(S, before);
    IsobarSlopes slope{0.0f, 0.0f};
    const int32_t E = W.NPT;
    const FlowState exitState{W.TPT(E), W.PPT(E), W.HPT(E), W.VPT(E)};
    const bool found = computedThroatFigures(S, SCH, M, exitState, AE, slope, exitIsThroat);
    if (found && M == 1) fillPreciseNozzleTable(S, SCH, rows, exitIsThroat, slope);
    restore(S, before);
    S.TOLX = floorBefore;
    return found;
}
