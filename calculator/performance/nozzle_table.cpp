// Nozzle expansion table: exit states and impulses of the shifting expansion
// for the area ratios 1 to 100, computed on the interval model of the
// expansion points and printed on three pages.
#include <algorithm>
#include <cmath>
#include <limits>

#include "calculator/performance/performance.h"
#include "calculator/records/format_records.h"

namespace {

constexpr float kBracketFactor = 3.0f;         // a row's pressure lies within a factor 3 of the previous row's
constexpr int32_t kMaxWidenings = 30;          // 3^30: far beyond any expansion
constexpr int32_t kProbes = 28;                // bisection probes per row, past single precision
constexpr float kKiloPascalPerAtm = 101.3f;
constexpr float kNewtonSecondsPerKgSecond = 9.80621f;  // impulse s to N s/kg
constexpr int32_t kPolytropic = 1;

}  // namespace

// fillNozzleTable: row KE is the exit state where the model's area factor
// V / sqrt(H0 - H) is KE times the throat's. The walk advances along the
// points past each row's area (keeping the model of the interval it is in,
// extrapolating past the exit), then bisects on the exit pressure between
// the previous row's pressure and a third of it. From the throat to area
// ratio 2 the pressure falls by more than a factor 3, so the lower end is
// divided by 3 again until it lies past the row's area.
// Reads perf points, PSTAR[1], WTOT; writes TAB(1..5, 1..rows), perf.NTAB.
void fillNozzleTable(CalcState& S, int32_t KT, float ASTAR, IntervalModel& model, int32_t rows,
                     bool exitIsThroat) {
    PerformanceWork& W = S.perf;
    float H0 = W.HPT(1);
    W.NTABENDS = false;
    if (exitIsThroat) {
        // The flow reaches its greatest mass flux only at the exit: the one
        // row is the exit state itself, and no nozzle extends beyond it.
        const int32_t E = W.NPT;
        const float ISPOPT = kImpulsePerRootCal * std::sqrt((H0 - W.HPT(E)) / S.WTOT);
        S.TAB(1, 1) = 1.0f;
        S.TAB(2, 1) = W.PPT(E);
        S.TAB(3, 1) = W.TPT(E);
        S.TAB(4, 1) = ISPOPT;
        S.TAB(5, 1) = ISPOPT + ASTAR * W.PPT(E) * kLitresToCubicMetres /
                                   (kThrustFactor * std::sqrt(kTwiceJoulesPerCal * S.WTOT));
        W.NTAB = 1;
        return;
    }
    int32_t J = KT;
    float PPREV = W.PSTAR[1];
    float PSTAR = 0.0f, ASTARJ = 0.0f;  // throat outputs of the walk's ONED calls, not used
    for (int32_t KE = 1; KE <= rows; ++KE) {
        const float EPS = static_cast<float>(KE);
        const float AEM = static_cast<float>(KE) * ASTAR;
        while (J < W.NPT && W.VPT(J) / std::sqrt(H0 - W.HPT(J)) <= AEM) {
            if (!degenerateInterval(W.TPT(J + 1), W.PPT(J + 1), W.VPT(J + 1), W.TPT(J), W.PPT(J), W.VPT(J)))
                ONED(S, H0, W.TPT(J + 1), W.PPT(J + 1), W.HPT(J + 1), W.VPT(J + 1), W.TPT(J), W.PPT(J),
                     W.HPT(J), W.VPT(J), PSTAR, ASTARJ, model.GT, model.GC, model.GV, model.KIND);
            J = J + 1;
        }
        // Area mismatch at the exit pressure PM on the model referred to point J.
        const float PJ = W.PPT(J), VJ = W.VPT(J), HJ = W.HPT(J);
        auto mismatch = [&](float PM, float& HM) {
            const float VM = VJ * std::pow(PJ / PM, 1.0f / model.GV);
            if (model.KIND == kPolytropic)
                HM = HJ + model.GC * (VM * PM - PJ * VJ);
            else
                HM = HJ + model.GC * std::log(PM / PJ);
            return VM / std::sqrt(H0 - HM) - AEM;
        };
        float PHI = PPREV;
        float PLO = PPREV / kBracketFactor;
        float HM = std::numeric_limits<float>::quiet_NaN();
        float PEX = PHI;
        if (KE == 1) {
            // Area ratio 1 is the throat itself. The area is least there, so a
            // bisection on its sign sees only round-off and stops anywhere
            // within a few parts in 1e4 of P*.
            mismatch(PEX, HM);
        }
        for (int32_t n = 0; KE > 1 && n < kMaxWidenings && mismatch(PLO, HM) < 0.0f; ++n) PLO = PLO / kBracketFactor;
        if (KE > 1) HM = std::numeric_limits<float>::quiet_NaN();
        for (int32_t probe = 1; KE > 1 && probe <= kProbes; ++probe) {
            const float PM = (PHI + PLO) / 2.0f;
            PEX = PM;
            if (PM == PHI || PM == PLO) break;
            const float F = mismatch(PM, HM);
            if (F > 0.0f)
                PLO = PM;  // area too large: the pressure is too low
            else if (F < 0.0f)
                PHI = PM;
            else
                break;  // exact, or a meaningless state (NaN) that no probe can mend
        }
        const float TEX = W.TPT(J) * std::pow(W.PPT(J) / PEX, model.GT);
        const float ISPOPT = kImpulsePerRootCal * std::sqrt((H0 - HM) / S.WTOT);
        const float ISPVAC = ISPOPT + AEM * PEX * kLitresToCubicMetres /
                                          (kThrustFactor * std::sqrt(kTwiceJoulesPerCal * S.WTOT));
        PPREV = PEX;
        S.TAB(1, KE) = EPS;
        S.TAB(2, KE) = PEX;
        S.TAB(3, KE) = TEX;
        S.TAB(4, KE) = ISPOPT;
        S.TAB(5, KE) = ISPVAC;
    }
    W.NTAB = rows;
}

// DESNOZ: prints the rows of TAB filled by the last shifting expansion with
// the sea-level impulse (ambient 1 atm) and SI units; rows 26 and 66 start a
// new page with their own column header.
// A table of computed states that ended before its last row (no state on
// the isentrope past it) says so after its rows.
// Reads TAB, perf.NTAB, perf.NTABENDS; writes to the report.
void DESNOZ(CalcState& S) {
    static const FormatList kNewPage("('1',5A6)");
    static const FormatList kHeader(
        "('0',' EXP.','   EXIT','   EXIT','   EXIT',' OPTIMUM',' OPTIMUM',' VACUUM',' VACUUM',' SEA LV',' SEA LV'"
        "/' RATIO','  PRESS','  PRESS','   TEMP',' IMPULSE',' IMPULSE',' IMPULS',' IMPULS',' IMPULS',' IMPULS'"
        "/10X,'ATM','     SI','      K','     SEC','      SI','    SEC','     SI','    SEC','     SI')");
    static const FormatList kRow("(F6.0,F7.3,F7.1,F7.0,F8.1,F8.0,F7.1,F7.0,F7.1,F7.0)");
    static const FormatList kEnds("(/' THE TABLE ENDS AT AREA RATIO',I4,': NO STATE FOUND ON THE ISENTROPE PAST IT')");
    const int32_t rows = std::min(S.perf.NTAB, kNozzleRows);
    for (int32_t KE = 1; KE <= rows; ++KE) {
        const float EPS = S.TAB(1, KE);
        const float PEX = S.TAB(2, KE);
        const float TEX = S.TAB(3, KE);
        const float ISPOPT = S.TAB(4, KE);
        const float ISPVAC = S.TAB(5, KE);
        // 1 atm of ambient pressure on the exit area takes back its pressure thrust.
        const float ISPSL = ISPOPT - (PEX - 1.0f) * (ISPOPT - ISPVAC) / PEX;
        if (KE == 26 || KE == 66) WRITE(S, S.IOUT, kNewPage, {});
        if (KE == 1 || KE == 26 || KE == 66) WRITE(S, S.IOUT, kHeader, {});
        const float PKPA = PEX * kKiloPascalPerAtm;
        WRITE(S, S.IOUT, kRow,
              {EPS, PEX, PKPA, TEX, ISPOPT, ISPOPT * kNewtonSecondsPerKgSecond, ISPVAC,
               ISPVAC * kNewtonSecondsPerKgSecond, ISPSL, ISPSL * kNewtonSecondsPerKgSecond});
    }
    if (rows >= 1 && S.perf.NTABENDS) WRITE(S, S.IOUT, kEnds, {rows});
}
