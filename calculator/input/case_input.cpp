// The case input file: header, propellant blocks and case lines, and the
// case heading and propellant tables of the report.
#include <cmath>
#include <cstdio>

#include "calculator/records/format_records.h"
#include "calculator/records/input_notes.h"
#include "calculator/input/input.h"
#include "calculator/species/species.h"

namespace {

constexpr float kDensityFloor = 1.0e-5f;       // lb/in3; keeps the volume sum finite
constexpr float kDefaultTemperature = 298.0f;  // K, the reference of the heats of formation
constexpr float kDefaultCp = 0.3f;             // cal/(g K), a typical solid propellant
constexpr float kComputedWeight = 100.0f;      // g: every case is computed for 100 g of its propellant
constexpr float kT298Squared = 88804.0f;       // 298^2
constexpr float kT298Cubed = 26463592.0f;      // 298^3
constexpr float kGccPerLbCubicInch = 27.6799f; // g/cm3 in one lb/in3
constexpr float kStopLine = -1.0f;             // chamber pressure that ends the run
constexpr int32_t kHeaderCountLine = 3;        // line of the ingredient and case counts
constexpr int32_t kOptionColumns = 11;         // digits of an option line
constexpr int32_t kCaseField = 12;             // columns of a case-line field: PC, PE, then the weights

// What the case input's next line should be, for the message when it is
// missing or holds no number where one belongs.
void expectLine(CalcState& S, const char* role, int32_t k = 0, int32_t of = 0) {
    if (k > 0)
        std::snprintf(S.io.caseLineRole, sizeof S.io.caseLineRole, "%s %d of %d", role, int(k), int(of));
    else
        std::snprintf(S.io.caseLineRole, sizeof S.io.caseLineRole, "%s", role);
}

// Whether an option line reads like a codes line: it starts with a blank
// and each of its 5-column fields is blank or a right-aligned number
// ("   16", "    7   99"). Option digits are written from column 1, so
// such a line is most likely the codes line moved up into the place of an
// option line left out; the line read next as the codes line then says so
// when it holds no codes.
bool looksLikeCodes(const std::string& text) {
    if (text.empty() || text[0] != ' ' || text.find_first_not_of(' ') == std::string::npos) return false;
    for (size_t at = 0; at < text.size(); at += 5) {
        const std::string field = text.substr(at, 5);
        const size_t first = field.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        if (field.find_first_not_of("0123456789", first) != std::string::npos || field.size() < 5) return false;
    }
    return true;
}

// Header of the case input: report destination, title, counts, the
// ingredients' temperature and heat capacity, the option digits.
void readHeader(CalcState& S) {
    static const FormatList FNAME("(A30)");
    static const FormatList FTITLE("(A17)");
    static const FormatList FCOUNTS("(3I5)");
    static const FormatList FREALS("(5F12.0)");
    static const FormatList FDIGITS("(11I1)");
    ReaderWork& R = S.reader;

    expectLine(S, "the report line (a file name, NLQ or DRAFT)");
    READ(S, kCaseInput, FNAME, {R.RPTNAM});
    CHECKTEXTLINE(S, S.io.caseInputLines, 30, "the report name is columns 1-30, here");
    char PMODE = ' ';
    if (R.RPTNAM.equals("NLQ")) PMODE = 'Q';
    if (R.RPTNAM.equals("DRAFT")) PMODE = 'N';
    OPENOT(S, PMODE, R.RPTNAM);
    expectLine(S, "the title line");
    READ(S, kCaseInput, FTITLE, {R.TITLE});
    expectLine(S, "the counts line");
    READ(S, kCaseInput, FCOUNTS, {R.NDB, R.NUSER, R.NCASE0});
    CHECKCOUNTS(S, S.io.caseInputLines);

    // The counts size every ingredient array: check them before anything is filled.
    char why[160];
    if (R.NDB < 0 || R.NUSER < 0 || R.NDB + R.NUSER < 1 || R.NDB + R.NUSER > kMaxIngredients) {
        std::snprintf(why, sizeof why,
                      "line %d: %d database and %d user ingredients; a propellant has 1 to %d, "
                      "neither count negative",
                      kHeaderCountLine, R.NDB, R.NUSER, kMaxIngredients);
        RUNERR(S, S.io.caseInputName, why);
    }
    if (R.NCASE0 < 0) {
        std::snprintf(why, sizeof why, "line %d: the case count %d is negative", kHeaderCountLine,
                      R.NCASE0);
        RUNERR(S, S.io.caseInputName, why);
    }
    R.ICASE = 0;
    S.NCASE = R.NCASE0 == 0 ? 1 : R.NCASE0;
    R.NCASEH = S.NCASE;
    S.NLEFT = S.NCASE;
    S.NING = R.NDB + R.NUSER;

    expectLine(S, "the density exponent line");
    READ(S, kCaseInput, FREALS, {S.DENEXP});
    if (S.DENEXP == 0.0f) S.DENEXP = 1.0f;
    expectLine(S, "the initial temperature line");
    READ(S, kCaseInput, FREALS, {R.TINGR});
    CHECKTEMPERATURE(S, S.io.caseInputLines, R.TINGR);
    if (R.TINGR == 0.0f) R.TINGR = kDefaultTemperature;
    expectLine(S, "the heat capacity line");
    READ(S, kCaseInput, FREALS, {R.CP1, R.CP2, R.CP3});
    if (!(R.CP1 > 0.0f)) R.CP1 = kDefaultCp;

    int32_t MORE = 0;
    int32_t PRECISE = 0;  // column 9: 1 = precise expansion
    int32_t FIGURES = 0;  // column 10: 1 = block of additional figures
    int32_t BYAREA = 0;   // column 11: 1 = the exit given by its area ratio
    expectLine(S, "the option line");
    READ(S, kCaseInput, FDIGITS,
         {S.IOPT(kChamberOnly), S.IOPT(kIons), S.IOPT(kBoostTables), S.IOPT(kPsiPressures), S.IOPT(kTraceFloor), S.IOPT(kSpeciesList), MORE, S.IOPT(kFixedTemperature), PRECISE, FIGURES,
          BYAREA});
    CHECKOPTIONS(S, S.io.caseInputLines, kOptionColumns);
    S.reader.optionsLikeCodes = looksLikeCodes(lastCaseInputLine()) ? 1 : 0;
    // Columns 3 and 4 are held as digit + 1 with 2 turned into 0: the digit 1
    // asks for the boost and nozzle tables (held 0), the digit 0 for psi (held 1).
    for (int32_t k : {kBoostTables, kPsiPressures}) {
        S.IOPT(k) = S.IOPT(k) + 1;
        if (S.IOPT(k) == 2) S.IOPT(k) = 0;
    }
    S.IOPT(kNoColumn) = 0;
    // The exit by area ratio lies on the computed isentrope: it implies the
    // precise expansion.
    S.IOPT(kAreaExitOption) = BYAREA == 1 ? 1 : 0;
    S.IOPT(kPrecise) = PRECISE == 1 || BYAREA == 1 ? 1 : 0;
    S.IOPT(kFiguresOption) = FIGURES == 1 ? 1 : 0;
    if (MORE != 0) {
        expectLine(S, "the second option line");
        READ(S, kCaseInput, FDIGITS, {S.IOPT(kTraceFunctions), S.IOPT(kTraceCoupled), S.IOPT(kTraceIterations), S.IOPT(kTraceBasis), S.IOPT(kTraceExchange)});
        CHECKOPTIONS(S, S.io.caseInputLines, kOptionColumns);
    }
}

// Propellant block: the database codes and records, the user-defined
// ingredients, then the element system and the species table.
void readPropellant(CalcState& S, int32_t& IEND) {
    static const FormatList FCODES("(10I5)");
    static const FormatList FUSER("(A30,6(I3,A2),F5.0,F6.0)");
    ReaderWork& R = S.reader;

    for (int32_t j = 1; j <= kMaxElements; ++j) S.IEL(j) = 0;
    R.blockLine = S.io.caseInputLines + 1;
    if (R.NDB > 0) {
        TargetList codes;
        for (int32_t i = 1; i <= R.NDB; ++i) codes.add(S.ICODE(i));
        expectLine(S, R.optionsLikeCodes ? "the codes line (is the option line missing?)" : "the codes line");
        READ(S, kCaseInput, FCODES, codes);
        R.codesLine = S.io.caseInputLines;
        CHECKCODES(S, R.codesLine, R.NDB);
        for (int32_t i = 1; i <= R.NDB; ++i) {
            R.KODE(i) = S.ICODE(i);
            READDB(S, S.ICODE(i), i);
        }
    }
    for (int32_t i = R.NDB + 1; i <= S.NING; ++i) {
        int32_t n[kMaxSlots + 1] = {};
        expectLine(S, "user ingredient line", i - R.NDB, R.NUSER);
        READ(S, kCaseInput, FUSER,
             {S.INGNAM(i), n[1], S.ES(i, 1), n[2], S.ES(i, 2), n[3], S.ES(i, 3), n[4], S.ES(i, 4),
              n[5], S.ES(i, 5), n[6], S.ES(i, 6), S.HF(i), S.DENS(i)});
        R.userLine(i) = S.io.caseInputLines;
        for (int32_t m = 1; m <= kMaxSlots; ++m) S.ANUM(i, m) = float(n[m]);
        CHECKUSER(S, i, R.userLine(i));
    }
    for (int32_t i = 1; i <= S.NING; ++i)
        if (!(S.DENS(i) > kDensityFloor)) S.DENS(i) = kDensityFloor;

    STOICH(S, IEND);
    for (int32_t i = 1; i <= S.NING; ++i) {
        S.MW(i) = 0.0f;
        for (int32_t j = 1; j <= S.NEL; ++j) S.MW(i) = S.MW(i) + AW[S.IEL(j)] * S.AMAT(i, j);
    }
    SAVEEL(S);
    SEARCH(S, IEND);
    // The weights and what follows from them belong to the previous
    // propellant: a case of this one that gives none shows none.
    R.haveWeights = 0;
    for (int32_t i = 1; i <= kMaxIngredients; ++i) S.W(i) = 0.0f;
    for (int32_t j = 1; j <= kMaxElements; ++j) S.BGA(j) = 0.0f;
    for (int32_t j = 1; j <= kMaxElements; ++j) R.BGAF(j) = 0.0f;
    S.WTOT = 0.0f;
    S.WGIVEN = 0.0f;
    S.RHO = 0.0f;
    S.HPROP = 0.0f;
}

// Gram-atoms of every element of the propellant's whole element system for
// the weights WT.
void gramAtoms(const CalcState& S, const Vec1<float, kMaxIngredients>& WT, Vec1<float, kMaxElements>& GA) {
    const ReaderWork& R = S.reader;
    for (int32_t j = 1; j <= R.NELF; ++j) {
        GA(j) = 0.0f;
        for (int32_t i = 1; i <= S.NING; ++i)
            if (S.MW(i) != 0.0f) GA(j) = GA(j) + WT(i) * R.AMATF(i, j) / S.MW(i);
    }
}

// Weights of a case line into the propellant. The report shows the weights,
// their total (WGIVEN) and the gram-atoms (reader.BGAF) as given; the state
// is computed for the same propellant scaled to 100 g (WTOT, HPROP, RHO,
// reader.BGAI). The solver's floors, bounds and starting amounts are
// absolute numbers, so a propellant computed at its own weight would give
// figures that change with the weight; and the heat the ingredients bring in
// above 298 K, per gram, counts for the grams it warms. A total of exactly
// 100 g is taken as it is.
void takeWeights(CalcState& S, const Vec1<float, kMaxIngredients>& WIN) {
    ReaderWork& R = S.reader;
    bool negative = false;
    S.WGIVEN = 0.0f;
    for (int32_t i = 1; i <= kMaxIngredients; ++i) {
        S.W(i) = i <= S.NING ? WIN(i) : 0.0f;
        S.WGIVEN = S.WGIVEN + S.W(i);
        negative = negative || S.W(i) < 0.0f;
    }
    gramAtoms(S, S.W, R.BGAF);

    // Scaled in double precision: every weight times 100 is exact there, so
    // weights in the same proportions give the same scaled weights. Weights
    // the case refuses (negative, or a total no real can hold) stay as given.
    const bool scale = S.WGIVEN != kComputedWeight && S.WGIVEN > 0.0f && std::isfinite(S.WGIVEN) && !negative;
    Vec1<float, kMaxIngredients> WI;
    for (int32_t i = 1; i <= kMaxIngredients; ++i)
        WI(i) = scale ? float(double(S.W(i)) * double(kComputedWeight) / double(S.WGIVEN)) : S.W(i);
    gramAtoms(S, WI, R.BGAI);

    S.WTOT = 0.0f;
    for (int32_t i = 1; i <= S.NING; ++i) S.WTOT = S.WTOT + WI(i);
    const float T = R.TINGR;
    S.HPROP = S.WTOT * (R.CP1 * (T - kDefaultTemperature) + (R.CP2 / 2.0f) * (T * T - kT298Squared) +
                        (R.CP3 / 3.0f) * (T * T * T - kT298Cubed));
    float volume = 0.0f;
    for (int32_t i = 1; i <= S.NING; ++i) {
        S.HPROP = S.HPROP + WI(i) * S.HF(i);
        volume = volume + WI(i) / S.DENS(i);
    }
    S.RHO = S.WTOT / volume;
    R.haveWeights = 1;
}

// Heat of formation as printed: truncated toward zero; a value no integer
// field can hold is passed on as one that fills the field with asterisks.
int32_t truncatedHeat(float hf) {
    constexpr float kIntegerRange = 2.0e9f;
    if (!(std::fabs(hf) < kIntegerRange)) return INT32_MAX;
    return static_cast<int32_t>(hf);
}

// Case heading, ingredient table, density, total weight and gram-atoms.
void writeCaseTables(CalcState& S, const Text<11>& DATTXT, const Text<14>& TIMTXT) {
    static const FormatList FHEAD(
        "('1',1X,A17,' Run using June 1988 Version of RIX,'/'  Case',I3,' of',I3,'     ',A11,' at ',A14/)");
    static const FormatList FCOLUMNS("('   CODE ',34X,'WEIGHT    D-H  DENS      COMPOSITION')");
    static const FormatList FDBLINE("(1X,I6,' ',A30,F10.3,I7,1X,F8.5,2X,6(I3,A2))");
    static const FormatList FUSERLINE("('   User ',A30,F10.3,I7,1X,F8.5,2X,6(I3,A2))");
    static const FormatList FDENSITY(
        "(/1X,'THE PROPELLANT DENSITY IS',F8.5,' LB/CU-IN OR',F8.4,' GM/CC'/' THE TOTAL PROPELLANT WEIGHT IS',F10.4,' GRAMS')");
    static const FormatList FATOMSHEAD("(/1X,'NUMBER OF GRAM ATOMS OF EACH ELEMENT PRESENT ','IN INGREDIENTS')");
    static const FormatList FATOMS("(/4(1X,F11.6,1X,A2))");
    const ReaderWork& R = S.reader;

    WRITE(S, S.IOUT, FHEAD, {R.TITLE, R.ICASE, R.NCASEH, DATTXT, TIMTXT});
    WRITE(S, S.IOUT, FCOLUMNS, ValueList());
    for (int32_t i = 1; i <= S.NING; ++i) {
        ValueList v;
        if (i <= R.NDB) v.add(R.KODE(i));
        v.add(S.INGNAM(i)).add(S.W(i)).add(truncatedHeat(S.HF(i))).add(S.DENS(i));
        for (int32_t m = 1; m <= kMaxSlots && S.ANUM(i, m) != 0.0f; ++m)
            v.add(static_cast<int32_t>(S.ANUM(i, m))).add(S.ES(i, m));
        WRITE(S, S.IOUT, i <= R.NDB ? FDBLINE : FUSERLINE, v);
    }
    WRITE(S, S.IOUT, FDENSITY, {S.RHO, S.RHO * kGccPerLbCubicInch, S.WGIVEN});
    WRITE(S, S.IOUT, FATOMSHEAD, ValueList());
    ValueList atoms;
    for (int32_t j = 1; j <= R.NELF; ++j) atoms.add(R.BGAF(j)).add(R.ELSYMF(j));
    WRITE(S, S.IOUT, FATOMS, atoms);
}

// The case line's input errors on standard error, with the line and the
// columns of the fields at fault (see input_notes.h).
void caseLineErrors(CalcState& S, const Vec1<float, kMaxIngredients>& WIN, bool noWeights, bool negativeWeight,
                    bool badState, bool badArea, bool tooLarge) {
    const ReaderWork& R = S.reader;
    const int32_t line = R.caseLine;
    char what[160];
    if (noWeights) {
        std::snprintf(what, sizeof what,
                      "CASE %d GIVES NO WEIGHTS (its first weight is 0) AND NO EARLIER CASE OF THIS PROPELLANT DID",
                      int(R.ICASE));
        INERR(S, line, 2 * kCaseField + 1, 3 * kCaseField, what);
    }
    if (negativeWeight) {
        for (int32_t i = 1; i <= S.NING; ++i) {
            if (!(WIN(i) < 0.0f)) continue;
            std::snprintf(what, sizeof what, "CASE %d HAS A NEGATIVE INGREDIENT WEIGHT (ingredient %d)", int(R.ICASE),
                          int(i));
            INERR(S, line, kCaseField * (i + 1) + 1, kCaseField * (i + 2), what);
        }
    }
    if (badState) {
        std::snprintf(what, sizeof what, "CASE %d NEEDS A POSITIVE CHAMBER PRESSURE AND %s", int(R.ICASE),
                      S.IOPT(kFixedTemperature) != 0 ? "TEMPERATURE" : "EXIT PRESSURE");
        INERR(S, line, 1, 2 * kCaseField, what);
    }
    if (badArea) {
        std::snprintf(what, sizeof what, "CASE %d NEEDS AN EXIT AREA RATIO ABOVE 1 (option column 11)", int(R.ICASE));
        INERR(S, line, kCaseField + 1, 2 * kCaseField, what);
    }
    if (tooLarge) {
        std::snprintf(what, sizeof what, "CASE %d GIVES A WEIGHT OR ENTHALPY TOO LARGE TO COMPUTE", int(R.ICASE));
        INERR(S, line, 0, 0, what);
    }
}

}  // namespace

// PUTIN: read the next case into the shared state and print its heading and
// propellant tables. At the first call (NCASE = 0) the header is read first
// and the report attached (OPENOT); the propellant block follows the header
// and every case line with chamber pressure 0, and is turned into the
// element system (STOICH) and the species table (SEARCH). A case line with
// first weight 0 keeps the previous weights, WTOT, HPROP, RHO and BGA and
// raises IOPT(kWeightsKept). Pressures in psi are converted to atm (in a
// fixed-temperature case only PC).
// Reads and writes the case input stream, S.reader, IOPT, the propellant
// items, NCASE and NLEFT (decremented per case).
// IEND: set to 0 on entry; 1 on return ends the run, either at the stop line
// (chamber pressure -1, nothing printed) or after an input error in the
// propellant or the case, whose heading and tables are printed first and
// whose remaining case lines are skipped.
// A file that ends early, and counts on line 3 the arrays cannot hold, are
// run-time errors.
void PUTIN(CalcState& S, int32_t& IEND) {
    static const FormatList FCASE("(12E12.6)");
    static const FormatList FSKIP("(A1)");
    static const FormatList FCONSOLE("(' Case',I3,' of',I3,'   ',A14)");
    static const FormatList FNOWEIGHTS("(/' CASE',I3,' GIVES NO WEIGHTS AND NO EARLIER CASE OF THIS PROPELLANT DID.')");
    static const FormatList FNEGWEIGHT("(/' CASE',I3,' HAS A NEGATIVE INGREDIENT WEIGHT.')");
    static const FormatList FBADPRESS("(/' CASE',I3,' NEEDS A POSITIVE CHAMBER PRESSURE AND EXIT PRESSURE.')");
    static const FormatList FBADTEMP("(/' CASE',I3,' NEEDS A POSITIVE CHAMBER PRESSURE AND TEMPERATURE.')");
    static const FormatList FBADAREA("(/' CASE',I3,' NEEDS AN EXIT AREA RATIO ABOVE 1.')");
    static const FormatList FTOOLARGE("(/' CASE',I3,' GIVES A WEIGHT OR ENTHALPY TOO LARGE TO COMPUTE.')");
    ReaderWork& R = S.reader;

    IEND = 0;
    if (S.NCASE == 0) {
        readHeader(S);
        readPropellant(S, IEND);
    }

    static_assert(kMaxIngredients == 10, "a case line holds the two pressures and ten weights");
    Vec1<float, kMaxIngredients> WIN;
    for (;;) {
        expectLine(S, "case line", R.ICASE + 1, R.NCASEH);
        READ(S, kCaseInput, FCASE,
             {S.PC, S.PE, WIN(1), WIN(2), WIN(3), WIN(4), WIN(5), WIN(6), WIN(7), WIN(8), WIN(9), WIN(10)});
        R.caseLine = S.io.caseInputLines;
        if (S.PC == 0.0f) {
            readPropellant(S, IEND);
            continue;
        }
        if (S.PC == kStopLine) {
            IEND = 1;
            return;
        }
        break;
    }

    S.NCASE = S.NCASE - 1;
    S.IOPT(kWeightsKept) = 1;
    bool negativeWeight = false;
    bool tooLarge = false;
    const bool reuse = WIN(1) == 0.0f;
    if (!reuse) {
        S.IOPT(kWeightsKept) = 0;
        for (int32_t i = 1; i <= S.NING; ++i) negativeWeight = negativeWeight || WIN(i) < 0.0f;
        takeWeights(S, WIN);
        // Weights near the top of the real range, or a huge ingredient
        // temperature, overflow the sums: no balance can start from them.
        tooLarge = !std::isfinite(S.WGIVEN) || !std::isfinite(S.HPROP) || !std::isfinite(S.RHO);
        for (int32_t j = 1; j <= R.NELF; ++j)
            tooLarge = tooLarge || !std::isfinite(R.BGAF(j)) || !std::isfinite(R.BGAI(j));
    }
    const bool noWeights = reuse && R.haveWeights == 0;
    CHECKCASE(S, R.caseLine, S.PC, S.PE, !reuse);

    const bool fixedT = S.IOPT(kFixedTemperature) != 0;
    // The exit value is an area ratio, not a pressure, when the exit is given by it.
    const bool byArea = !fixedT && S.IOPT(kAreaExitOption) == 1;
    if (S.IOPT(kPsiPressures) == 1) {
        S.PC = S.PC / kPsiPerAtm;
        if (!fixedT && !byArea) S.PE = S.PE / kPsiPerAtm;
    }
    // The exit value is used as a temperature, or as the pressure of the expansion.
    const bool exitUsed = fixedT || S.IOPT(kChamberOnly) != 1;
    const bool badArea = byArea && exitUsed && S.PC > 0.0f && !(S.PE > 1.0f);
    const bool badState = !(S.PC > 0.0f) || (exitUsed && !byArea && !(S.PE > 0.0f));

    Text<11> DATTXT;
    Text<14> TIMTXT;
    DATETIME(S, DATTXT, TIMTXT);
    R.ICASE = R.ICASE + 1;
    WRITE(S, kConsole, FCONSOLE, {R.ICASE, R.NCASEH, TIMTXT});
    writeCaseTables(S, DATTXT, TIMTXT);

    // Input errors of the case line: the run ends after the tables, before
    // any chemistry is attempted on a state it cannot mean.
    if (noWeights) WRITE(S, S.IOUT, FNOWEIGHTS, {R.ICASE});
    if (negativeWeight) WRITE(S, S.IOUT, FNEGWEIGHT, {R.ICASE});
    if (badState) WRITE(S, S.IOUT, fixedT ? FBADTEMP : FBADPRESS, {R.ICASE});
    if (badArea) WRITE(S, S.IOUT, FBADAREA, {R.ICASE});
    if (tooLarge) WRITE(S, S.IOUT, FTOOLARGE, {R.ICASE});
    caseLineErrors(S, WIN, noWeights, negativeWeight, badState, badArea, tooLarge);
    if (noWeights || negativeWeight || badState || badArea || tooLarge) IEND = 1;
    if (IEND == 0 && !reuse) CASEEL(S, IEND);

    if (IEND == 1) {
        char skipped[1];
        for (int32_t k = 1; k <= S.NCASE; ++k) {
            expectLine(S, "case line", R.ICASE + k, R.NCASEH);
            READ(S, kCaseInput, FSKIP, {FmtTarget(skipped, 1)});
        }
        S.NCASE = 0;
    }
    S.NLEFT = S.NLEFT - 1;
}
