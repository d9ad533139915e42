// The state block of the report: banner, state table, heat capacities and
// mole sums, the species present with their mole numbers, molecular weight.
#include "calculator/equilibrium/equilibrium.h"
#include "calculator/report/report.h"
#include "calculator/records/format_records.h"

namespace {
// Degrees Fahrenheit from kelvins as the report has always printed them.
constexpr float kFahrenheitScale = 1.8f;
constexpr float kFahrenheitOffset = 459.4f;
// A line of four species whose largest amount is above this prints in fixed
// point (F9.5 shows it as at least 0.01000); smaller ones in exponent form.
constexpr float kFixedLimit = 0.009995f;
constexpr int32_t kPerLine = 4;
}  // namespace

// OUT: prints the state at P (atm), T (K) with enthalpy H (cal) and entropy
// SS (cal/K) for WTOT grams. The state is computed for WTOT grams; the
// enthalpy, entropy, mole numbers and RT/V are printed for the weight the case
// gives (WGIVEN). The banner follows the pressure: CHAMBER when P equals PC
// exactly, EXHAUST when it equals PE (both may print); K is not used. Reads
// PC, PE, WTOT, WGIVEN, NS, NG, X, X(NSV) (= RT/V), TOLX, SNAME, CPMOL, CPMIX,
// GASMOL; writes IORD (the species ranked by amount). No flags.
void OUT(CalcState& S, float& P, float& T, float& H, float& SS, int32_t K) {
    static const FormatList fChamber(
        "(/1X,'****************************CHAMBER RESULTS FOLLOW    *****************************')");
    static const FormatList fExhaust(
        "(/1X,'****************************EXHAUST RESULTS FOLLOW    *****************************')");
    static const FormatList fHead("(/'  T(K)  T(F)  P(ATM)   P(PSI) ENTHALPY  ENTROPY   CP/CV     GAS   RT/V')");
    static const FormatList fState("(2F6.0,F8.2,F9.2,F9.2,F9.2,F8.4,F7.3,F9.3)");
    static const FormatList fBlank("(1H )");
    static const FormatList fSums(
        "(1X,'SPECIFIC HEAT (MOLAR) OF GAS AND TOTAL=',F9.3,F9.3/1X,'NUMBER MOLS GAS AND CONDENSED=',F9.4,F9.4/)");
    static const FormatList fFixed("(4(1X,F9.5,1X,A8))");
    static const FormatList fExp("(4(1X,1PE9.2,1X,A8))");
    static const FormatList fWeight("(/1X,'THE MOLECULAR WEIGHT OF THE MIXTURE IS',F9.3)");
    (void)K;

    // From the computed weight to the case's (exactly 1 for a case of 100 g).
    const float g = S.WGIVEN / S.WTOT;
    const float gamma = S.CPMIX / (S.CPMIX - kGasConstant * S.GASMOL);
    const float tf = kFahrenheitScale * T - kFahrenheitOffset;
    const float hk = g * H / 1000.0f;
    const float ppsi = kPsiPerAtm * P;

    if (P == S.PC) WRITE(S, S.IOUT, fChamber, {});
    if (P == S.PE) WRITE(S, S.IOUT, fExhaust, {});
    WRITE(S, S.IOUT, fHead, {});
    WRITE(S, S.IOUT, fState, {T, tf, P, ppsi, hk, g * SS, gamma, g * S.GASMOL, S.X(S.NSV) / g});
    WRITE(S, S.IOUT, fBlank, {});

    float cg = 0.0f, ngas = 0.0f, cc = 0.0f, nc = 0.0f;
    for (int32_t i = 1; i <= S.NG; ++i) {
        cg += S.X(i) * S.CPMOL(i);
        ngas += S.X(i);
    }
    if (S.NS > S.NG) {
        for (int32_t i = S.NG + 1; i <= S.NS; ++i) {
            cc += S.CPMOL(i) * S.X(i);
            nc += S.X(i);
        }
    }
    WRITE(S, S.IOUT, fSums, {cg / ngas, (cc + cg) / (nc + ngas), g * ngas, g * nc});

    RANK(S, S.IORD, S.X, S.NS);
    int32_t held = 0;
    int32_t buf[kPerLine + 1] = {};
    auto flush = [&](const FormatList& f) {
        ValueList line;
        for (int32_t n = 1; n <= held; ++n) line.add(g * S.X(buf[n])).add(S.SNAME(buf[n]));
        WRITE(S, S.IOUT, f, line);
        held = 0;
    };
    for (int32_t l = 1; l <= S.NS; ++l) {
        const int32_t i = S.IORD(l);
        if (!(S.X(i) > S.TOLX)) continue;
        buf[++held] = i;
        if (held == kPerLine) flush(g * S.X(buf[1]) > kFixedLimit ? fFixed : fExp);
    }
    if (held > 0) flush(fExp);

    float total = 0.0f;
    for (int32_t i = 1; i <= S.NS; ++i) total += S.X(i);
    WRITE(S, S.IOUT, fWeight, {S.WTOT / total});
}
