// The calculator's entry: start-up, then one pass of the case loop per case.
#include <cmath>

#include "calculator/balance/balance.h"
#include "calculator/equilibrium/equilibrium.h"
#include "calculator/performance/performance.h"
#include "calculator/report/report.h"
#include "calculator/records/format_records.h"
#include "calculator/run/run.h"
#include "platform/console.h"

namespace {

constexpr float kFirstChamberGuess = 3000.0f;  // K, start of the first temperature search
constexpr float kLowestStart = 500.0f;         // K, bounds of a search's starting temperature
constexpr float kHighestStart = 6000.0f;
constexpr float kFinalFloorFactor = 1.0e-7f;   // mole-number floor of the performance step, per gram

// Exhaust and performance of a case whose chamber state is known: frozen
// and shifting expansion to PE, the performance table and, when asked for,
// the nozzle table. Returns early for a chamber-only case or an exit
// pressure that is not below the chamber pressure.
void expand(CalcState& S, float& PRES, float& HCH, float& SCH, float& TC) {
    static const FormatList FNOEXPANSION("(/' WHY IS THE EXIT PRESSURE .GE. THE CHAMBER PRESSURE.')");
    static const FormatList FOPTIONS("(G14.4,20I2)");
    if (S.IOPT(1) == 1) return;
    if (S.PE >= S.PC) {
        WRITE(S, S.IOUT, FNOEXPANSION, ValueList());
        return;
    }
    DESIGN(S, S.TK, PRES, HCH, SCH, 0, 1);
    PRES = S.PE;
    SBAL(S, S.TK, PRES, HCH, SCH, TC, 0);
    if (S.IOPT(11) != 0) {
        ValueList v;
        v.add(S.WGIVEN);
        for (int32_t k = 1; k <= kOptions; ++k) v.add(S.IOPT(k));
        WRITE(S, S.IOUT, FOPTIONS, v);
        OUT(S, PRES, S.TK, HCH, SCH, 2);
    }
    DESIGN(S, S.TK, PRES, HCH, SCH, 0, 2);
    // The shifting expansion starts between the chamber and the frozen exit temperature.
    S.TK = (TC + S.TK) * 0.5f;
    SBAL(S, S.TK, PRES, HCH, SCH, TC, 1);
    OUT(S, PRES, S.TK, HCH, SCH, 2);
    S.TOLX = S.WTOT * kFinalFloorFactor;
    DESIGN(S, S.TK, PRES, HCH, SCH, 1, 2);
    if (S.IOPT(3) == 0) DESNOZ(S);
}

}  // namespace

// MAIN: read the settings, show the disk-change prompt for the drive code
// "FD", open the files (OPENFL), then for every case: read it (PUTIN),
// estimate the composition unless the case reuses the previous one (GUESS),
// find the chamber state (HBAL, or EQUIL at a fixed temperature), print it
// (OUT) and expand it. The previous chamber temperature, limited to
// 500-6000 K, starts each search. Ends when no case is left, at the stop
// line, or after an input error; returns the exit status (0, or 2 when the
// print command failed).
int32_t MAIN(CalcState& S) {
    static const FormatList FDISK(
        "(' Remove Disk 1 from drive A and replace with a data disk'/'   Strike a <CR> when ready')");

    READSETUP(S);
    if (S.DRIVE.equals("FD")) {
        WRITE(S, kReport, FDISK, ValueList());
        consoleWaitForLine();
    }
    OPENFL(S);
    S.NCASE = 0;
    float TC = kFirstChamberGuess;

    float PRES = 0.0f;  // working pressure, atm
    float HCH = 0.0f;   // enthalpy of the current state, cal
    float SCH = 0.0f;   // entropy of the chamber state, cal/K
    float SEQ = 0.0f;   // entropy of the fixed-temperature equilibrium, cal/K
    int32_t IEND = 0;
    for (;;) {
        // Written so that a temperature that is not a number also starts at the low bound.
        S.TK = TC;
        if (!(S.TK >= kLowestStart)) S.TK = kLowestStart;
        if (S.TK > kHighestStart) S.TK = kHighestStart;

        PUTIN(S, IEND);
        if (IEND == 1) break;
        PRES = S.PC;
        if (S.IOPT(19) != 1) GUESS(S, S.TK, PRES);

        if (S.IOPT(7) != 0) {
            S.TK = S.PE;
            S.X(S.NSV) = std::log(kGasConstantVol * S.TK / S.PC);
            EQUIL(S, S.TK, PRES, HCH, SEQ, 1);
            PRES = S.GASMOL * S.X(S.NSV);
            SCH = SEQ;
        } else {
            HBAL(S, S.TK, PRES, SCH, 1);
            TC = S.TK;
            HCH = S.HPROP;
        }
        OUT(S, PRES, S.TK, HCH, SCH, 1);
        expand(S, PRES, HCH, SCH, TC);
        if (S.NLEFT == 0) break;
    }
    return ENDRUN(S);
}
