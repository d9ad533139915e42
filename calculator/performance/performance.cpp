// Rocket performance of a case: the expansion points of the frozen and the
// shifting expansion, their throat, the performance figures and the
// performance block of the report.
#include <algorithm>
#include <cmath>
#include <limits>

#include "calculator/balance/balance.h"
#include "calculator/performance/additional_figures.h"
#include "calculator/performance/performance.h"
#include "calculator/records/format_records.h"

namespace {

constexpr float kSquareInchesPerM2 = 1550.0f;
constexpr float kPoundsPerGram = 0.00220462f;
constexpr float kGravity = 32.174f;             // ft/s2: impulse in s to velocity in ft/s
constexpr float kWaterDensity = 0.03613f;       // lb/in3 per g/cm3
constexpr int32_t kPhasePasses = 8;             // phase-change points placed at most
constexpr int32_t kPhaseProbes = 10;            // temperature bisections per point
constexpr float kSameTemperature = 2.0f;        // K: neighbours closer than this need no point between
constexpr float kEndMargin = 1.0f;              // K: probes this close to an end take that end's state
constexpr float kSoundMargin = 1.0E-4f;         // relative round-off allowed in the throat's bounds
constexpr float kPlateauRise = 0.5f;            // K: a point may lie this far above the one before (round-off of a plateau)

// Gas volume of WTOT grams at (T, P) for the current composition, litres.
float gasVolume(const CalcState& S, float T, float P) { return S.GASMOL * kGasConstantVol * T / P; }

// Points where the set of condensed species changes along the shifting
// isentrope between the last point and the exit. Each pass inserts a point
// before the exit and bisects on temperature for the phase boundary, every
// probe the isentropic state at that temperature (TSBAL). The first pass
// always inserts one, so the throat search has two intervals.
//   T  the shared TK, set to each probe temperature (work storage)
//   SS the chamber entropy
void placePhaseChangePoints(CalcState& S, float& T, float& SS) {
    PerformanceWork& W = S.perf;
    int32_t KSTART = 2;
    for (int32_t pass = 1; pass <= kPhasePasses; ++pass) {
        int32_t k = 0;
        for (int32_t kk = KSTART; kk <= W.NPT; ++kk) {
            if (W.NPT == 2 ||
                (W.IPH(kk - 1) != W.IPH(kk) && std::fabs(W.TPT(kk) - W.TPT(kk - 1)) >= kSameTemperature)) {
                k = kk;
                break;
            }
        }
        if (k == 0 || W.NPT >= kMaxPoints) return;
        // Point k (the exit) moves up one; the new point k lies between A and B.
        W.TPT(k + 1) = W.TPT(k);
        W.PPT(k + 1) = W.PPT(k);
        W.HPT(k + 1) = W.HPT(k);
        W.VPT(k + 1) = W.VPT(k);
        W.IPH(k + 1) = W.IPH(k);
        W.IPH(k) = W.IPH(k - 1);
        W.NPT = W.NPT + 1;
        KSTART = k + 1;
        float TA = W.TPT(k - 1), PA = W.PPT(k - 1), HA = W.HPT(k - 1);
        float TB = W.TPT(k + 1), PB = W.PPT(k + 1), HB = W.HPT(k + 1);
        for (int32_t probe = 1; probe <= kPhaseProbes; ++probe) {
            const float TM = (TA + TB) / 2.0f;
            W.TPT(k) = TM;
            if (TM + kEndMargin >= W.TPT(1)) {
                W.TPT(k) = TB;
                W.PPT(k) = PB;
                W.HPT(k) = HB;
                break;
            }
            if (TM - kEndMargin <= W.EXT[1]) {
                W.TPT(k) = TA;
                W.PPT(k) = PA;
                W.HPT(k) = HA;
                W.VPT(k) = gasVolume(S, TA, PA);
                return;
            }
            T = TM;
            TSBAL(S, T, W.PPT(k), W.HPT(k), SS, PA, PB);
            const int32_t PH = IPHASE(S);
            if (PH == W.IPH(k - 1)) {
                if (PH == W.IPH(k + 1)) break;
                TA = TM;
                PA = W.PPT(k);
                HA = W.HPT(k);
            } else {
                TB = TM;
                PB = W.PPT(k);
                HB = W.HPT(k);
                W.IPH(k) = PH;
            }
        }
        W.VPT(k) = gasVolume(S, W.TPT(k), W.PPT(k));
    }
}

// The figures of a mode's throat are those of a state of this expansion:
// numbers, the throat pressure between the exit and the chamber, its
// temperature between theirs, and the exit area no smaller than the
// throat's. The interval model fitted across a phase plateau, or a phase
// point placed off the isentrope, gives figures that fail this.
bool soundThroat(const PerformanceWork& W, int32_t M) {
    auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    const float PE = W.PPT(W.NPT), TE = W.TPT(W.NPT);
    return positive(W.PSTAR[M]) && W.PSTAR[M] <= W.PPT(1) && W.PSTAR[M] >= PE * (1.0f - kSoundMargin) &&
           positive(W.TSTAR[M]) && W.TSTAR[M] <= W.TPT(1) * (1.0f + kSoundMargin) &&
           W.TSTAR[M] >= TE * (1.0f - kSoundMargin) && positive(W.CSTAR[M]) && positive(W.AMSTAR[M]) &&
           positive(W.ISEX[M]) && std::isfinite(W.OPTEX[M]) && W.OPTEX[M] >= 1.0f - kSoundMargin;
}

// Along the isentrope the pressure and the enthalpy fall from point to
// point (dH = V dP) and the temperature does not rise: a point that breaks
// this is no state of the expansion, and the model through it none either.
bool pointsInOrder(const PerformanceWork& W) {
    const float drop = W.HPT(1) - W.HPT(W.NPT);
    for (int32_t k = 2; k <= W.NPT; ++k) {
        if (W.PPT(k) > W.PPT(k - 1)) return false;
        if (W.HPT(k) > W.HPT(k - 1) + kSoundMargin * std::fabs(drop)) return false;
        if (W.TPT(k) > W.TPT(k - 1) + kPlateauRise) return false;
    }
    return true;
}

}  // namespace

// Writes the performance block: banner, column header, frozen and shifting
// lines. A mode whose throat is not sound has dashes in its throat columns
// (IS EX, T*, P*, C*, ISP*, OPT-EX, A*M), and a line before the block says so.
void printPerformance(CalcState& S) {
    static const FormatList kBanner(
        "(/1X,'**********PERFORMANCE:  FROZEN ON FIRST LINE, ','SHIFTING ON SECOND LINE**********')");
    static const FormatList kHeader(
        "(/' IMPULSE   IS EX      T*      P*      C*    ISP*','  OPT-EX  D-ISP      A*M   EX-T')");
    static const FormatList kFrozen("(F8.1,F8.4,F8.0,F8.2,F8.1,8X,F8.2,F7.1,F9.5,F7.0)");
    static const FormatList kShifting("(F8.1,F8.4,F8.0,F8.2,F8.1,F8.1,F8.2,F7.1,F9.5,F7.0)");
    static const FormatList kFrozenDashed("(F8.1,A,8X,A,F7.1,A,F7.0)");
    static const FormatList kShiftingDashed("(F8.1,A,A,F7.1,A,F7.0)");
    static const FormatList kNoThroat("(/' *****NO THROAT FOUND ON THE ',A,' ISENTROPE: ITS THROAT FIGURES ARE NOT PRINTED')");
    const char* const kDash4 = "      --      --      --      --";
    const char* const kDash1 = "      --";
    const char* const kDashAM = "       --";
    const PerformanceWork& W = S.perf;
    if (!W.THROATSOUND[0]) WRITE(S, S.IOUT, kNoThroat, {FmtValue("FROZEN")});
    if (!W.THROATSOUND[1]) WRITE(S, S.IOUT, kNoThroat, {FmtValue("SHIFTING")});
    WRITE(S, S.IOUT, kBanner, {});
    WRITE(S, S.IOUT, kHeader, {});
    if (W.THROATSOUND[0])
        WRITE(S, S.IOUT, kFrozen,
              {W.ISP[0], W.ISEX[0], W.TSTAR[0], W.PSTAR[0], W.CSTAR[0], W.OPTEX[0], W.DISP[0], W.AMSTAR[0], W.EXT[0]});
    else
        WRITE(S, S.IOUT, kFrozenDashed,
              {W.ISP[0], FmtValue(kDash4), FmtValue(kDash1), W.DISP[0], FmtValue(kDashAM), W.EXT[0]});
    if (W.THROATSOUND[1])
        WRITE(S, S.IOUT, kShifting,
              {W.ISP[1], W.ISEX[1], W.TSTAR[1], W.PSTAR[1], W.CSTAR[1], W.ISPT, W.OPTEX[1], W.DISP[1], W.AMSTAR[1],
               W.EXT[1]});
    else
        WRITE(S, S.IOUT, kShiftingDashed,
              {W.ISP[1], FmtValue(kDash4), FmtValue("      --      --"), W.DISP[1], FmtValue(kDashAM), W.EXT[1]});
}


// findThroat: see performance.h. Intervals with equal pressures, volumes or
// temperatures at their ends are skipped.
int32_t findThroat(CalcState& S, int32_t M, float& ASTAR, IntervalModel& model, bool& exitIsThroat) {
    PerformanceWork& W = S.perf;
    float H0 = W.HPT(1);
    int32_t KT = 0;
    exitIsThroat = false;
    for (int32_t k = 2; k <= W.NPT; ++k) {
        if (degenerateInterval(W.TPT(k - 1), W.PPT(k - 1), W.VPT(k - 1), W.TPT(k), W.PPT(k), W.VPT(k))) continue;
        ONED(S, H0, W.TPT(k - 1), W.PPT(k - 1), W.HPT(k - 1), W.VPT(k - 1), W.TPT(k), W.PPT(k), W.HPT(k),
             W.VPT(k), W.PSTAR[M], ASTAR, model.GT, model.GC, model.GV, model.KIND);
        if (W.PPT(k) < W.PSTAR[M]) {
            KT = k;
            break;
        }
    }
    if (KT == 0) {
        // The exit pressure is at or above the throat pressure: the nozzle
        // ends at its throat, the exit point.
        KT = W.NPT;
        exitIsThroat = true;
        W.PSTAR[M] = W.PPT(KT);
        ASTAR = W.VPT(KT) / std::sqrt(H0 - W.HPT(KT));
    } else if (W.PSTAR[M] >= W.PPT(KT - 1)) {
        W.PSTAR[M] = W.PPT(KT - 1);
        ASTAR = W.VPT(KT - 1) / std::sqrt(H0 - W.HPT(KT - 1));
    }
    return KT;
}

// throatFigures: see performance.h.
void throatFigures(CalcState& S, int32_t M, float ASTAR) {
    PerformanceWork& W = S.perf;
    const float AM0 = kLitresToCubicMetres * ASTAR / std::sqrt(kTwiceJoulesPerCal * S.WTOT);
    W.AMSTAR[M] = AM0 * kSquareInchesPerM2 / kPoundsPerGram;
    W.CSTAR[M] = W.ISP[M] * kGravity / (W.ISP[M] * kThrustFactor / (S.PC * AM0));
    W.DISP[M] = W.ISP[M] * std::pow(S.RHO / kWaterDensity, S.DENEXP);
}

// DESIGN: records the expansion point IPT (1 chamber, 2 exit) of the state
// (T, P, H) and the current composition; with IPT 2 computes the figures of
// MODE (0 frozen, 1 shifting). The shifting call also places the
// phase-change points, fills the nozzle table, prints the performance block
// and, when IOPT(kBoostTables) <= 0, the boost velocities. (The precise method,
// IOPT(kPrecise) = 1, has an expansion of its own: precise_engine.h.)
//   T, P, H  the state (K, atm, cal); in the shifting call T (the shared TK)
//            and H serve as work storage and are not meaningful on return
//   SS       the chamber entropy, the entropy of the isentrope
// Reads GASMOL, WTOT, PC, RHO, DENEXP, IOPT(kBoostTables); writes perf (points and
// results), TAB, X (through TSBAL, or the states of a computed throat).
void DESIGN(CalcState& S, float& T, float& P, float& H, float& SS, int32_t MODE, int32_t IPT) {
    PerformanceWork& W = S.perf;
    if (IPT < 1 || IPT > 2) return;
    W.TPT(IPT) = T;
    W.PPT(IPT) = P;
    W.HPT(IPT) = H;
    W.VPT(IPT) = gasVolume(S, T, P);
    // The chamber point is recorded while the chamber's lower floor is in
    // force, where condensed species held at the trace amount sit just above
    // it. Its phase code counts the condensed species above the floor of the
    // shifting call, so that it compares with the codes of the points placed
    // there; otherwise every chamber looks like a phase change of its own.
    W.IPH(IPT) = IPT == 1 ? phaseCode(S, std::max(S.TOLX, S.WTOT * kPerformanceFloorPerGram)) : IPHASE(S);
    W.NPT = IPT;
    if (IPT == 1) {
        // Kept for a throat that the interval model cannot give (the
        // computed throat starts from it).
        keepChamberComposition(S);
        return;
    }

    const int32_t M = MODE > 0 ? 1 : 0;
    // Square roots of a negative drop (exit above the chamber enthalpy) stay
    // NaN and print as asterisks.
    W.ISP[M] = kImpulsePerRootCal * std::sqrt((W.HPT(1) - W.HPT(2)) / S.WTOT);
    W.EXT[M] = W.TPT(2);
    const float AE = W.VPT(2) / std::sqrt(W.HPT(1) - W.HPT(2));

    if (M == 1) placePhaseChangePoints(S, T, SS);

    const float none = std::numeric_limits<float>::quiet_NaN();
    IntervalModel model{0.0f, none, none, 1};
    float ASTAR = none;
    bool exitIsThroat = false;
    const int32_t KT = findThroat(S, M, ASTAR, model, exitIsThroat);

    W.OPTEX[M] = AE / ASTAR;
    W.ISEX[M] = model.GV;
    throatFigures(S, M, ASTAR);
    W.TSTAR[M] = W.TPT(KT) * std::pow(W.PPT(KT) / W.PSTAR[M], model.GT);
    const int32_t rows = S.IOPT(kBoostTables) != 0 ? 1 : kNozzleRows;
    W.THROATSOUND[M] = soundThroat(W, M) && (M == 0 || pointsInOrder(W));
    // The model's throat is checked against the state computed at its
    // pressure: a fit through points on either side of a phase plateau (a
    // metal boiling along the expansion, where the polytropic fit describes
    // no fixed gas) can miss it far.
    if (W.THROATSOUND[M] && !exitIsThroat && S.IFAIL == 0)
        W.THROATSOUND[M] = modelThroatHolds(S, SS, M, W.PSTAR[M], W.TSTAR[M], ASTAR);
    bool computed = false;
    if (!W.THROATSOUND[M] && S.IFAIL == 0) {
        // The interval model gives no throat of this expansion here: the
        // throat is then the greatest mass flux of states computed on the
        // isentrope.
        computed = computedThroat(S, SS, M, AE, rows, exitIsThroat);
        W.THROATSOUND[M] = computed && soundThroat(W, M);
    }
    if (additionalFigures(S) && S.IFAIL == 0) keepLineFigures(S, M);
    if (M == 0) return;
    if (S.IFAIL != 0) return;  // a probe of the expansion failed: no figures to print

    if (!W.THROATSOUND[1])
        W.NTAB = 0;  // rows of area ratios to no throat
    else if (!computed)
        fillNozzleTable(S, KT, ASTAR, model, rows, exitIsThroat);
    W.ISPT = S.TAB(5, 1);
    printPerformance(S);
    if (additionalFigures(S)) printAdditionalFigures(S);
    if (S.IOPT(kBoostTables) <= 0) BOOST(S, S.RHO, W.ISP[1]);
}
