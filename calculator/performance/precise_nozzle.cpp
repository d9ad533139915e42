// Nozzle table of the precise expansion: every row a state computed on the
// shifting isentrope at the pressure where the flow area is the row's
// multiple of the throat area, past the exit pressure as well.
#include <algorithm>
#include <cmath>

#include "calculator/performance/performance.h"

namespace {

constexpr float kAreaTolerance = 5.0E-5f;  // relative error of a row's area ratio
constexpr int32_t kRowProbes = 12;         // states computed per row at most
constexpr float kFirstDrop = 1.6f;         // ln P* - ln P of a first probe for area ratio 2
constexpr float kFirstSlope = -2.0f;       // first guess of d ln P / d ln(area ratio) there
constexpr float kMaxStep = 1.0f;           // largest step of a probe, in ln P
constexpr float kBelowThroat = 1.0E-3f;    // probes stay this far below the throat, in ln P (supersonic side)
constexpr float kApart = 1.0E-2f;          // states this far apart in ln P give the slope of ln T
constexpr float kTemperatureSlope = 0.18f; // d ln T / d ln P otherwise
constexpr float kLocalMove = 3.0E-3f;      // largest move of a state onto its row, in ln P
constexpr float kPinned = 1.0E-5f;         // a bracket this narrow in ln P ends a row's search

}  // namespace

// fillPreciseNozzleTable: see performance.h. Row KE solves
// ln(A(P) / A*) = ln KE on ln P by Newton steps whose slope comes from the
// previous probes (a bisection once a step leaves the bracket found so
// far). The first probe of a row extends the rows before it (a parabola in
// ln(area ratio) through the last three); each probe starts at the
// temperature the last two states suggest and from the composition of the
// last one.
void fillPreciseNozzleTable(CalcState& S, float SCH, int32_t rows, bool exitIsThroat, IsobarSlopes& slope) {
    PerformanceWork& W = S.perf;
    const float H0 = W.HPT(1);
    const FlowState& TH = W.THROAT[1];
    const float ASTAR = TH.V / std::sqrt(std::max(H0 - TH.H, 1.0E-10f));
    const float vacuumPerArea = kLitresToCubicMetres / (kThrustFactor * std::sqrt(kTwiceJoulesPerCal * S.WTOT));
    auto putRow = [&](int32_t KE, const FlowState& st) {
        const float ISPOPT = kImpulsePerRootCal * std::sqrt((H0 - st.H) / S.WTOT);
        S.TAB(1, KE) = static_cast<float>(KE);
        S.TAB(2, KE) = st.P;
        S.TAB(3, KE) = st.T;
        S.TAB(4, KE) = ISPOPT;
        S.TAB(5, KE) = ISPOPT + static_cast<float>(KE) * ASTAR * st.P * vacuumPerArea;
    };
    putRow(1, TH);
    W.NTAB = 1;
    W.NTABENDS = false;
    if (exitIsThroat) return;

    float xr[kNozzleRows + 1];    // ln P of the rows solved
    float Lr[kNozzleRows + 1];    // ln of their area ratios
    float lnTr[kNozzleRows + 1];  // ln T and ln V of their states
    float lnVr[kNozzleRows + 1];
    xr[1] = std::log(TH.P);
    Lr[1] = 0.0f;
    lnTr[1] = std::log(TH.T);
    lnVr[1] = std::log(TH.V);
    // The last two states computed, for the starting temperature of the next.
    float x1 = xr[1], lnT1 = std::log(TH.T), x2 = 0.0f, lnT2 = 0.0f;
    bool two = false;
    float dxdL = kFirstSlope;
    const float ceiling = xr[1] - kBelowThroat;
    for (int32_t KE = 2; KE <= rows; ++KE) {
        const float L = std::log(static_cast<float>(KE));
        float x;
        if (KE == 2) {
            x = xr[1] - kFirstDrop;
        } else if (KE == 3) {
            x = xr[2] + dxdL * (L - Lr[2]);
        } else {
            // Parabola through the last three rows.
            const float a = Lr[KE - 3], b = Lr[KE - 2], c = Lr[KE - 1];
            x = xr[KE - 3] * (L - b) * (L - c) / ((a - b) * (a - c)) +
                xr[KE - 2] * (L - a) * (L - c) / ((b - a) * (b - c)) +
                xr[KE - 1] * (L - a) * (L - b) / ((c - a) * (c - b));
        }
        float xlo = -1.0E30f, xhi = ceiling;  // area too large below xlo, too small above xhi
        float xp = 0.0f, gp = 0.0f;
        bool havePrev = false;
        FlowState st{};
        bool lost = false;  // a probe found no state
        for (int32_t n = 1; n <= kRowProbes; ++n) {
            x = std::min(x, ceiling);
            // Along the line through the last two states, when they are apart
            // enough to give its slope; never above the chamber temperature.
            const float dlnTdx = two && std::fabs(x1 - x2) > kApart ? (lnT1 - lnT2) / (x1 - x2) : kTemperatureSlope;
            S.TK = std::min(W.TPT(1), std::exp(lnT1 + dlnTdx * (x - x1)));
            if (!isentropeAt(S, std::exp(x), SCH, 1, kRowEntropy, slope, st)) {
                lost = true;
                break;
            }
            x2 = x1;
            lnT2 = lnT1;
            x1 = x;
            lnT1 = std::log(st.T);
            two = true;
            const float g = std::log(st.V / std::sqrt(std::max(H0 - st.H, 1.0E-10f)) / ASTAR) - L;
            if (std::fabs(g) <= kAreaTolerance) break;
            // A state this close to the row's area is moved onto it along the
            // isentrope, on the slopes of ln T and ln V the last two rows give
            // and dH = V dP: the rest is of the second order in the move.
            const float move = -dxdL * g;
            if (KE >= 4 && std::fabs(move) <= kLocalMove) {
                const float aT = (lnTr[KE - 1] - lnTr[KE - 2]) / (xr[KE - 1] - xr[KE - 2]);
                const float aV = (lnVr[KE - 1] - lnVr[KE - 2]) / (xr[KE - 1] - xr[KE - 2]);
                const float e = std::exp(move);
                st.H = st.H + kCalPerLitreAtm * st.V * st.P * (e - 1.0f);
                st.P = st.P * e;
                st.T = st.T * std::exp(aT * move);
                st.V = st.V * std::exp(aV * move);
                x = x + move;
                break;
            }
            if (g > 0.0f)
                xlo = std::max(xlo, x);  // area too large: the pressure is too low
            else
                xhi = std::min(xhi, x);
            if (havePrev && g != gp) {
                const float s = (x - xp) / (g - gp);
                if (s < 0.0f && std::isfinite(s)) dxdL = s;
            }
            xp = x;
            gp = g;
            havePrev = true;
            // Pinned to a part in 1e5 of the pressure: what is left of the area
            // error is the scatter of the states (a phase change under way).
            if (xhi - xlo < kPinned) break;
            float next = x - dxdL * g;
            next = std::min(x + kMaxStep, std::max(x - kMaxStep, next));
            if (!(next > xlo && next < xhi)) next = xlo > -1.0E29f ? 0.5f * (xlo + xhi) : x - kMaxStep;
            if (next == x) break;
            x = next;
        }
        // A pressure with no state on the isentrope (a metal boiling whose
        // bracket did not close) gives neither an area nor the start of the
        // next probe: the table ends with the rows found.
        if (lost) {
            W.NTABENDS = true;
            break;
        }
        xr[KE] = x;
        Lr[KE] = L;
        lnTr[KE] = std::log(st.T);
        lnVr[KE] = std::log(st.V);
        putRow(KE, st);
        W.NTAB = KE;
    }
}
