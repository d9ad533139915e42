// The block of additional figures (option column 10): vacuum impulse,
// thrust coefficients, Mach number, SI figures, the gas-only molecular
// weight M(1/n) and the isentropic exponent gamma-s of the chamber, throat
// and exit of both expansion lines, defined as NASA CEA defines them.
#include "calculator/performance/additional_figures.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include <algorithm>

#include "calculator/equilibrium/equilibrium.h"
#include "calculator/performance/performance.h"
#include "calculator/records/format_records.h"

namespace {

constexpr double kJoulesPerGramCal = 4184.0;   // J/kg per cal/g
constexpr double kPascalPerAtm = 101325.0;
constexpr double kStandardGravity = 9.80665;   // m/s2: impulse in m/s to s
constexpr double kMegapascalPerAtm = 0.101325;
constexpr float kRootCalToMetres = 91.47677f;  // m/s per sqrt(cal/g): sqrt(2 x 4184)
constexpr float kPoundsPerGram = 0.00220462f;  // as A*M is printed
constexpr float kSquareInchesPerM2 = 1550.0f;

bool positive(float v) { return std::isfinite(v) && v > 0.0f; }

// Solves A x = b (n unknowns, A row-major n x n) by elimination with
// complete pivoting. An unknown whose pivot vanishes against the matrix's
// scale takes no part (it is set to 0): an element no present species holds,
// or the second of two phases of one species at their transition.
void solveSystem(std::vector<double>& A, std::vector<double>& b, int n, std::vector<double>& x) {
    std::vector<int> col(n);
    for (int i = 0; i < n; ++i) col[i] = i;
    double scale = 0.0;
    for (double v : A) scale = std::max(scale, std::fabs(v));
    const double tiny = scale * 1.0E-12;
    int rank = 0;
    for (int i = 0; i < n; ++i) {
        int pr = -1, pc = -1;
        double best = tiny;
        for (int r = i; r < n; ++r)
            for (int c = i; c < n; ++c)
                if (std::fabs(A[r * n + c]) > best) {
                    best = std::fabs(A[r * n + c]);
                    pr = r;
                    pc = c;
                }
        if (pr < 0) break;
        for (int c = 0; c < n; ++c) std::swap(A[i * n + c], A[pr * n + c]);
        std::swap(b[i], b[pr]);
        for (int r = 0; r < n; ++r) std::swap(A[r * n + i], A[r * n + pc]);
        std::swap(col[i], col[pc]);
        for (int r = i + 1; r < n; ++r) {
            const double f = A[r * n + i] / A[i * n + i];
            if (f == 0.0) continue;
            for (int c = i; c < n; ++c) A[r * n + c] -= f * A[i * n + c];
            b[r] -= f * b[i];
        }
        rank = i + 1;
    }
    std::vector<double> y(n, 0.0);
    for (int i = rank - 1; i >= 0; --i) {
        double s = b[i];
        for (int c = i + 1; c < rank; ++c) s -= A[i * n + c] * y[c];
        y[i] = s / A[i * n + i];
    }
    x.assign(n, 0.0);
    for (int i = 0; i < n; ++i) x[col[i]] = y[i];
}

}  // namespace

// startAtChamber: see additional_figures.h.
void startAtChamber(CalcState& W) {
    const CompositionKept& c = W.perf.chamber;
    for (int32_t k = 1; k <= W.NS; ++k) {
        W.X(k) = c.X(k);
        W.ISTAT(k) = c.ISTAT(k);
    }
    for (int32_t j = 1; j <= W.NEL; ++j) W.IBAS(j) = c.IBAS(j);
    W.GASMOL = c.GASMOL;
    for (int32_t m = 1; m <= W.NEL; ++m)
        for (int32_t k = 1; k <= kKeptElements; ++k) W.BINV(m, k) = W.perf.chamberBasis.BINV(m, k);
    for (int32_t j = 1; j <= W.NS; ++j)
        for (int32_t k = 1; k <= kKeptElements; ++k) W.RCOEF(j, k) = W.perf.chamberBasis.RCOEF(j, k);
    reactionTermsChanged(W.solver);
    W.TOLX = W.perf.TOLXCH;
    for (int32_t k = kFirstTraceSlot; k <= kLastTraceSlot; ++k) W.IOPT(k) = 0;
}

bool additionalFigures(const CalcState& S) { return S.IOPT(kFiguresOption) == 1; }
bool exitByAreaRatio(const CalcState& S) { return S.IOPT(kAreaExitOption) == 1; }

// equilibriumGammaS: see additional_figures.h. For the gases g and the
// condensed species c present, with element potentials pi (per RT), the
// derivatives d/d ln T at constant P and d/d ln P at constant T of
//   gas:        ln n_g = sum_i a_ig pi_i - mu0_g/RT + ln n - ln P
//   condensed:  sum_i a_ic pi_i = mu0_c / RT
//   elements:   sum_g a_kg n_g + sum_c a_kc n_c = b_k
//   gas moles:  n = sum_g n_g
// give, in d pi_i, d n_c and d ln n, the linear system of NASA RP-1311
// (eqs. 2.56-2.58 and 2.64-2.66); then
//   (d ln V / d ln T)_P = 1 + (d ln n / d ln T)_P
//   (d ln V / d ln P)_T = -1 + (d ln n / d ln P)_T
//   cp = sum_j n_j cp_j + sum_g n_g H_g (d ln n_g / d ln T) / T + sum_c H_c (d n_c / d ln T) / T
//   cv = cp + n R (d ln V / d ln T)^2 / (d ln V / d ln P)
//   gamma-s = -(cp / cv) / (d ln V / d ln P)_T.
double equilibriumGammaS(const CalcState& S, float T, bool onPlateau) {
    const double RT = double(kGasConstant) * double(T);
    std::vector<int32_t> gas, cond;
    for (int32_t k = 1; k <= S.NG; ++k)
        if (S.X(k) > S.TOLX) gas.push_back(k);
    for (int32_t k = S.NG + 1; k <= S.NS; ++k)
        if (S.X(k) > S.TOLX) cond.push_back(k);
    const int nel = S.NEL, nc = int(cond.size());
    const int n = nel + nc + 1;
    std::vector<double> A(size_t(n) * n, 0.0), bT(n, 0.0), bP(n, 0.0);
    double ngas = 0.0, cpFrozen = 0.0, sumNH = 0.0;
    for (int32_t k = 1; k <= S.NS; ++k)
        if (S.X(k) > S.TOLX) cpFrozen += double(S.X(k)) * double(S.CPMOL(k));
    for (int32_t g : gas) {
        const double ng = S.X(g), h = double(S.HMOL(g)) / RT;
        ngas += ng;
        sumNH += ng * h;
        for (int k = 0; k < nel; ++k) {
            const double akg = S.ASP(k + 1, g);
            if (akg == 0.0) continue;
            for (int i = 0; i < nel; ++i) A[size_t(k) * n + i] += akg * double(S.ASP(i + 1, g)) * ng;
            A[size_t(k) * n + n - 1] += akg * ng;
            bT[k] -= akg * ng * h;
            bP[k] += akg * ng;
        }
        for (int i = 0; i < nel; ++i) A[size_t(n - 1) * n + i] += double(S.ASP(i + 1, g)) * ng;
    }
    for (int c = 0; c < nc; ++c) {
        const int32_t j = cond[c];
        for (int k = 0; k < nel; ++k) {
            A[size_t(k) * n + nel + c] = S.ASP(k + 1, j);
            A[size_t(nel + c) * n + k] = S.ASP(k + 1, j);
        }
        bT[nel + c] = -double(S.HMOL(j)) / RT;
    }
    bT[n - 1] = -sumNH;
    bP[n - 1] = ngas;
    if (!(ngas > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> A2 = A, xT, xP;
    solveSystem(A, bT, n, xT);
    solveSystem(A2, bP, n, xP);
    const double dlnnT = xT[n - 1], dlnnP = xP[n - 1];
    double cp = cpFrozen / double(kGasConstant);  // cp / R
    for (int32_t g : gas) {
        const double h = double(S.HMOL(g)) / RT;
        double api = 0.0;
        for (int i = 0; i < nel; ++i) api += double(S.ASP(i + 1, g)) * xT[i];
        cp += double(S.X(g)) * h * (api + h + dlnnT);
    }
    for (int c = 0; c < nc; ++c) cp += double(S.HMOL(cond[c])) / RT * xT[nel + c];
    const double dVdT = 1.0 + dlnnT, dVdP = -1.0 + dlnnP;
    // On a phase plateau the isentrope keeps the transition temperature: its
    // exponent is the isothermal one (the latent heat of the phases takes up
    // the entropy).
    if (onPlateau) return -1.0 / dVdP;
    const double cv = cp + ngas * dVdT * dVdT / dVdP;
    return -(cp / cv) / dVdP;
}

namespace {

constexpr float kPlateauProbe = 0.02f;  // K either side of a state, for a phase change at its temperature

// The condensed species present in W's composition, as a bit per species.
std::vector<bool> condensedPresent(const CalcState& W) {
    std::vector<bool> on(size_t(W.NS) + 1, false);
    for (int32_t k = W.NG + 1; k <= W.NS; ++k) on[size_t(k)] = W.X(k) > W.TOLX;
    return on;
}

bool sameFormula(const CalcState& W, int32_t a, int32_t b) {
    for (int32_t j = 1; j <= W.NEL; ++j)
        if (W.ASP(j, a) != W.ASP(j, b)) return false;
    return true;
}

// True when one phase of a condensed species is present just below T and
// another phase of it just above (at pressure P, from the composition of W):
// the state is the two-phase mixture of a phase change at its transition
// temperature.
bool onPhasePlateau(const CalcState& W, float T, float P) {
    std::vector<bool> side[2];
    for (int s = 0; s < 2; ++s) {
        std::unique_ptr<CalcState> C(new CalcState(W));
        float PP = P, H = 0.0f, SE = 0.0f;
        C->TK = T + (s == 0 ? -kPlateauProbe : kPlateauProbe);
        EQUIL(*C, C->TK, PP, H, SE, 1);
        side[s] = condensedPresent(*C);
    }
    for (int32_t a = W.NG + 1; a <= W.NS; ++a)
        for (int32_t b = W.NG + 1; b <= W.NS; ++b)
            if (a != b && side[0][size_t(a)] && !side[1][size_t(a)] && side[1][size_t(b)] && !side[0][size_t(b)] &&
                sameFormula(W, a, b))
                return true;
    return false;
}

}  // namespace

// figureState: see additional_figures.h.
bool figureState(const CalcState& S, int32_t M, float T, float P, float velocity, FigureState& out) {
    if (!positive(T) || !positive(P)) return false;
    std::unique_ptr<CalcState> W(new CalcState(S));
    startAtChamber(*W);
    float TT = T, PP = P, H = 0.0f, SE = 0.0f;
    W->TK = TT;
    EQUIL(*W, W->TK, PP, H, SE, M > 0 ? 1 : 0);
    int32_t unconverged = 0;
    SLITET(*W, 3, unconverged);
    if (unconverged == 1 || W->IFAIL != 0 || !positive(W->GASMOL)) return false;
    out.P = P;
    out.T = T;
    out.H = H;
    out.S = SE;
    out.gasMoles = W->GASMOL;
    out.weight = W->WTOT;
    out.V = W->GASMOL * kGasConstantVol * T / P;
    out.velocity = velocity;
    out.M1n = W->WTOT / W->GASMOL;
    out.gammaS = M > 0 ? float(equilibriumGammaS(*W, T, W->NS > W->NG && onPhasePlateau(*W, T, P)))
                       : W->CPMIX / (W->CPMIX - kGasConstant * W->GASMOL);
    return std::isfinite(out.gammaS) && std::isfinite(out.H);
}

// keepLineFigures: see additional_figures.h. The exit velocity is the one
// the impulse of the line was computed from.
void keepLineFigures(CalcState& S, int32_t M) {
    PerformanceWork& W = S.perf;
    LineFigures& L = W.FIGURES[M];
    L = LineFigures{};
    const float uExit = W.ISP[M] / kImpulsePerRootCal * kRootCalToMetres;
    L.filled = figureState(S, M, W.TPT(1), W.PPT(1), 0.0f, L.chamber) &&
               figureState(S, M, W.EXT[M], W.PPT(W.NPT), uExit, L.exit);
    // The chamber's gas is that of the chamber composition on both lines;
    // only its exponent is the line's own.
    FigureState kept{};
    if (L.filled && M == 1 && figureState(S, 0, W.TPT(1), W.PPT(1), 0.0f, kept)) {
        L.chamber.gasMoles = kept.gasMoles;
        L.chamber.V = kept.V;
        L.chamber.M1n = kept.M1n;
    }
    L.throatKnown = W.THROATSOUND[M];
    if (L.throatKnown) {
        L.throatKnown = figureState(S, M, W.TSTAR[M], W.PSTAR[M], 0.0f, L.throat);
        if (L.throatKnown && L.throat.H < L.chamber.H)
            L.throat.velocity = float(std::sqrt(2.0 * kJoulesPerGramCal * (L.chamber.H - L.throat.H) / L.throat.weight));
    }
    L.areaRatio = W.OPTEX[M];
    L.cstar = lineCstar(S, M);
}

// lineCstar: see additional_figures.h. C* = Pc A* / mdot, from the throat
// area per unit mass flow.
float lineCstar(const CalcState& S, int32_t M) {
    const double AM0 = double(S.perf.AMSTAR[M]) * kPoundsPerGram / kSquareInchesPerM2;  // m2 s / g
    return float(double(S.PC) * kPascalPerAtm * AM0 * 1000.0);
}

// printAdditionalFigures: see additional_figures.h. Each line is the label
// in columns 1-40 and the frozen and the shifting value in 11 columns each;
// the decimals keep the rounding below 0.05 % of every usual value, the
// pressures in the exponent form. A figure of a line that has none (its
// throat not found, its states not computed) is written as dashes.
void printAdditionalFigures(CalcState& S) {
    static const FormatList kHeader("(/1X,'ADDITIONAL FIGURES',27X,'FROZEN   SHIFTING')");
    static const FormatList kLine("(1X,A40,2A11)");
    const LineFigures* L = S.perf.FIGURES;
    // The edit of each figure's value.
    static const FormatList kEdits[] = {FormatList("(1PE11.4)"), FormatList("(F11.4)"), FormatList("(F11.2)"),
                                        FormatList("(F11.5)"), FormatList("(F11.1)")};
    enum Edit { E4, F4, F2, F5, F1 };
    struct Figure {
        const char* label;
        Edit edit;
        bool needsThroat;
    };
    enum Which { PE, AR, MACH, IVACS, CF, CFVAC, ISPSI, IVACSI, CSTAR, PCMPA, M1NC, M1NT, M1NE, GSC, GST, GSE, COUNT };
    static const Figure kFigures[COUNT] = {
        {"EXIT PRESSURE, ATM", E4, false},
        {"EXIT AREA RATIO", F4, true},
        {"EXIT MACH NUMBER", F4, false},
        {"VACUUM IMPULSE AT EXIT, S", F2, false},
        {"THRUST COEFFICIENT AT EXIT PRESSURE", F5, true},
        {"VACUUM THRUST COEFFICIENT", F5, true},
        {"SPECIFIC IMPULSE, M/S", F1, false},
        {"VACUUM IMPULSE AT EXIT, M/S", F1, false},
        {"CHARACTERISTIC VELOCITY, M/S", F1, true},
        {"CHAMBER PRESSURE, MPA", E4, false},
        {"GAS MOLECULAR WEIGHT M(1/N), CHAMBER", F4, false},
        {"GAS MOLECULAR WEIGHT M(1/N), THROAT", F4, true},
        {"GAS MOLECULAR WEIGHT M(1/N), EXIT", F4, false},
        {"ISENTROPIC EXPONENT GAMMA-S, CHAMBER", F4, false},
        {"ISENTROPIC EXPONENT GAMMA-S, THROAT", F4, true},
        {"ISENTROPIC EXPONENT GAMMA-S, EXIT", F4, false},
    };
    auto value = [&](int f, const LineFigures& l) -> double {
        const FigureState& e = l.exit;
        const double u = e.velocity;
        // Vacuum impulse: u + Pe Ae / mdot, with Ae / mdot = V / (m u).
        const double pv = double(e.P) * kPascalPerAtm * double(e.V) * 1.0E-3;  // J for `weight` grams
        const double ivac = u + pv / (double(e.weight) * 1.0E-3 * u);
        switch (f) {
            case PE: return e.P;
            case AR: return l.areaRatio;
            case MACH: return u / std::sqrt(double(e.gammaS) * pv / (double(e.weight) * 1.0E-3));
            case IVACS: return ivac / kStandardGravity;
            case CF: return u / l.cstar;
            case CFVAC: return ivac / l.cstar;
            case ISPSI: return u;
            case IVACSI: return ivac;
            case CSTAR: return l.cstar;
            case PCMPA: return double(l.chamber.P) * kMegapascalPerAtm;
            case M1NC: return l.chamber.M1n;
            case M1NT: return l.throat.M1n;
            case M1NE: return e.M1n;
            case GSC: return l.chamber.gammaS;
            case GST: return l.throat.gammaS;
            default: return e.gammaS;
        }
    };
    WRITE(S, S.IOUT, kHeader, {});
    for (int f = 0; f < COUNT; ++f) {
        std::string cells[2];
        for (int m = 0; m < 2; ++m) {
            const bool known = L[m].filled && (!kFigures[f].needsThroat || L[m].throatKnown);
            cells[m] = known ? formatToString(kEdits[kFigures[f].edit], {float(value(f, L[m]))}) : "         --";
            // A value too wide for its decimals (an exit area ratio of 1e5
            // given in column 11) would run into the next field or print as
            // asterisks: the exponent form keeps it readable.
            if (known && cells[m][0] != ' ')
                cells[m] = formatToString(kEdits[E4], {float(value(f, L[m]))});
        }
        std::string label(kFigures[f].label);
        label.resize(40, ' ');  // left-aligned in its 40 columns
        WRITE(S, S.IOUT, kLine, {FmtValue(label.c_str()), FmtValue(cells[0].c_str()), FmtValue(cells[1].c_str())});
    }
}
