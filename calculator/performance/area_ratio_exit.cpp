// Exit by area ratio (option column 11): the exit pressure at which the
// supersonic flow area is the given multiple of the throat area, on the
// computed isentrope, as the precise expansion places its throat and its
// nozzle rows.
#include <algorithm>
#include <cmath>
#include <memory>

#include "calculator/performance/additional_figures.h"
#include "calculator/performance/performance.h"

namespace {

constexpr float kLowBound = 0.05f;        // lower end of the throat search, times the chamber pressure
constexpr float kTemperatureSlope = 0.18f; // first guess of d ln T / d ln P on the isentrope
constexpr float kFirstDrop = 1.6f;        // ln P* - ln P of area ratio 2, about
constexpr float kPressureSlope = -1.25f;  // d ln P / d ln(area ratio) beyond it, about
constexpr float kBelowThroat = 1.0E-3f;   // probes stay this far below the throat, in ln P
constexpr float kMaxStep = 1.5f;          // largest step of a probe, in ln P
constexpr float kAreaTolerance = 1.0E-5f; // relative error of the area ratio found
constexpr int32_t kProbes = 40;           // states computed at most

float areaFactor(float H0, const FlowState& st) { return st.V / std::sqrt(std::max(H0 - st.H, 1.0E-10f)); }

}  // namespace

// exitPressureForArea: see additional_figures.h. The throat is searched
// between the chamber and a twentieth of its pressure; the exit then solves
// ln(A(P) / A*) = ln(ratio) on ln P by secant steps kept inside the bracket
// found so far (halving where a step leaves it), each probe a state of the
// isentrope started on the line of ln T through the last two.
bool exitPressureForArea(const CalcState& S, float SCH, int32_t M, float ratio, float& P) {
    if (!(ratio > 1.0f) || !std::isfinite(ratio)) return false;
    std::unique_ptr<CalcState> copy(new CalcState(S));
    CalcState& W = *copy;
    startAtChamber(W);
    const PerformanceWork& pw = W.perf;
    const float PC = pw.PPT(1), TC = pw.TPT(1), H0 = pw.HPT(1);
    IsobarSlopes slope{0.0f, 0.0f};
    FlowState low{};
    W.TK = TC * std::pow(kLowBound, kTemperatureSlope);
    if (!isentropeAt(W, PC * kLowBound, SCH, M, kThroatEntropy, slope, low)) return false;
    if (M == 0) startAtChamber(W);
    if (preciseThroat(W, SCH, M, low, slope) || !pw.THROATFOUND[M]) return false;
    const FlowState TH = pw.THROAT[M];
    const float lnAstar = std::log(areaFactor(H0, TH));
    const float target = std::log(ratio);
    const float xT = std::log(TH.P);

    float x1 = xT, lnT1 = std::log(TH.T), x2 = 0.0f, lnT2 = 0.0f;
    bool two = false;
    float xlo = -1.0E30f, xhi = xT - kBelowThroat;  // area too large below xlo, too small above xhi
    float glo = 0.0f, ghi = 0.0f;
    bool haveLo = false, haveHi = false;
    float x = xT - kFirstDrop + kPressureSlope * std::log(ratio / 2.0f);
    float xp = 0.0f, gp = 0.0f;
    bool havePrev = false;
    float slopeX = kPressureSlope;  // d x / d g
    for (int32_t n = 1; n <= kProbes; ++n) {
        x = std::min(x, xT - kBelowThroat);
        const float dlnTdx = two && std::fabs(x1 - x2) > 1.0E-2f ? (lnT1 - lnT2) / (x1 - x2) : kTemperatureSlope;
        W.TK = std::min(TC, std::exp(lnT1 + dlnTdx * (x - x1)));
        if (M == 0) startAtChamber(W);
        FlowState st{};
        if (!isentropeAt(W, std::exp(x), SCH, M, kThroatEntropy, slope, st)) return false;
        x2 = x1;
        lnT2 = lnT1;
        x1 = x;
        lnT1 = std::log(st.T);
        two = true;
        const float g = std::log(areaFactor(H0, st)) - lnAstar - target;
        if (std::fabs(g) <= kAreaTolerance) {
            P = st.P;
            return true;
        }
        if (g > 0.0f) {
            xlo = x;
            glo = g;
            haveLo = true;
        } else {
            xhi = std::min(xhi, x);
            ghi = g;
            haveHi = true;
        }
        if (havePrev && g != gp) {
            const float s = (x - xp) / (g - gp);
            if (s < 0.0f && std::isfinite(s)) slopeX = s;
        }
        xp = x;
        gp = g;
        havePrev = true;
        float next = x - slopeX * g;
        next = std::min(x + kMaxStep, std::max(x - kMaxStep, next));
        if (haveLo && haveHi && !(next > xlo && next < xhi)) {
            // Regula falsi on the bracket.
            next = xlo + (xhi - xlo) * glo / (glo - ghi);
            if (!(next > xlo && next < xhi)) next = 0.5f * (xlo + xhi);
        }
        if (haveLo && haveHi && xhi - xlo < 1.0E-6f) {
            P = std::exp(0.5f * (xlo + xhi));
            return true;
        }
        x = next;
    }
    return false;
}
