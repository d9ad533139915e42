// Writing the calculator's case input file for a sweep plan.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/output_files.h"
#include "sweep/model/sweep_plan.h"

namespace {

constexpr double kExitPsi = 14.7;         // every case expands to one standard atmosphere
constexpr double kMinRemainder = 0.1;     // percent left for the dependent ingredients
constexpr double kPsiPer100kPa = 14.50377;  // mode 3 pressures are counted in 0.1 MPa
constexpr int kFirstPressure = 4;         // 0.4 MPa
constexpr int kPressureStep = 2;          // 0.2 MPa
constexpr int kPressureCases = 49;        // up to 10.0 MPa
// The calculator reads twelve 12-column fields while the weights are written
// from column 20, so a weight stays inside its field only up to 7 characters.
constexpr size_t kMaxWeightChars = 7;
constexpr int kMaxEntries = 10;
constexpr double kHalfLastDecimal = 0.005;  // values below it print as 0.00
constexpr double kMpaPerPsi = 0.006894757;
// An exit pressure written into the exit field, which holds seven
// characters before the weights: from 0.01 psi (0.01000, four digits) to
// 9999 psi, every text within 0.05 % of the pressure asked for.
constexpr double kLowestExitPsi = 0.01;
constexpr double kHighestExitPsi = 9999.0;
constexpr double kExitTextTolerance = 5.0E-4;

// Writes one weight as "%12.2lf"; false when its text would spill into the
// calculator's previous field (and be read as a different number), or when
// the share of the remainder overflowed ("inf" is no weight).
bool writeWeight(FILE* f, double v) {
    if (!std::isfinite(v)) return false;
    char text[64];
    int n = std::snprintf(text, sizeof text, "%.2f", v);
    if (n < 0 || static_cast<size_t>(n) > kMaxWeightChars) return false;
    std::fprintf(f, "%12s", text);
    return true;
}

// The case line's weights in the calculator's order.
bool writeWeights(FILE* f, const SweepPlan& plan, const double* w) {
    for (int i = 0; i < plan.ingredientCount; ++i) {
        if (!writeWeight(f, w[swapEntry(plan, i)])) return false;
    }
    return true;
}

// True when `v` is written as zero ("0.00" or "-0.00") with two decimals.
bool writtenAsZero(double v) { return std::fabs(v) < kHalfLastDecimal; }

// Sets plan.swappedEntry: 0 (entry order), unless entry 1 would be written
// as zero in some case; then entry 1 changes places with an entry that is
// never zero: the dependent with the largest share (at least
// 100/9 % of a remainder of at least 0.1 %, so at least 0.01) in modes 1
// and 2, the largest percentage in mode 3.
void chooseCalculatorOrder(SweepPlan& plan) {
    const int entries = plan.ingredientCount;
    plan.swappedEntry = 0;
    bool firstZero = false;
    int first = 0;
    if (plan.mode == kChamberPressureSweep) {
        firstZero = writtenAsZero(plan.percent[0]);
        for (int e = 1; e < entries; ++e) {
            if (plan.percent[e] > plan.percent[first]) first = e;
        }
    } else {
        for (double a = plan.sweepA.from; a <= plan.sweepA.to; a += plan.sweepA.step) firstZero |= writtenAsZero(a);
        first = plan.mode;
        for (int e = plan.mode; e < plan.mode + plan.dependentCount; ++e) {
            if (plan.percent[e] > plan.percent[first]) first = e;
        }
    }
    if (firstZero) plan.swappedEntry = static_cast<int16_t>(first);
}

// The case lines written so far stay: the file ends at the failing case.
int16_t unusablePercentage(OutputFile& file) {
    int error = 0;
    commitOutputFile(file, error);
    std::fprintf(stderr, "Unusable combination of ingredients percentage.\n");
    return 0;
}

}  // namespace

bool exitPressureText(double mpa, char (&text)[16]) {
    const double psi = mpa / kMpaPerPsi;
    if (!std::isfinite(psi) || !(psi >= kLowestExitPsi) || !(psi < kHighestExitPsi)) return false;
    // Integer digits, the point, and the decimals that are left of seven characters.
    const int digits = psi < 10.0 ? 1 : psi < 100.0 ? 2 : psi < 1000.0 ? 3 : 4;
    std::snprintf(text, sizeof text, "%.*f", int(kMaxWeightChars) - 1 - digits, psi);
    const double back = std::atof(text);
    return std::strlen(text) <= kMaxWeightChars && std::fabs(back - psi) <= kExitTextTolerance * psi;
}

double writtenExitPsi(const SweepPlan& plan) {
    char text[16];
    if (plan.exitMpa > 0.0 && exitPressureText(plan.exitMpa, text)) return std::atof(text);
    return kExitPsi;
}

double plannedChamberMpa(const SweepPlan& plan, int caseIndex) {
    if (plan.mode == kChamberPressureSweep) return (kFirstPressure + kPressureStep * caseIndex) / 10.0;
    return plan.chamberMpa;
}

int16_t pressureSweepPsi(int caseIndex) {
    return static_cast<int16_t>((kFirstPressure + kPressureStep * caseIndex) * kPsiPer100kPa + 0.5);
}

std::string caseFileName() {
    static const char kWritten[] = "input.dat";
    static const char kRead[] = "INPUT.DAT";  // the name the calculator opens first
    if (entryExists(kRead)) return kRead;
    if (entryExists(kWritten)) return kWritten;
    const std::string found = onlyEntryMatchingCase(kWritten);
    return found.empty() ? std::string(kWritten) : found;
}

// Writes the header, the ingredient codes and one case line per case of the
// validated `plan`, ending with an empty line. Modes 1 and 2 sweep the
// percentages (outer loop sweepA, inner loop sweepB) at plan.chamberPsi;
// mode 3 sweeps the chamber pressure, updating plan.chamberPsi per case.
// Returns the mode, or 0 after "open error %s" or "Unusable combination of
// ingredients percentage." (the file then ends at the failing case), or
// "write error %s" when the file could not be completed. The file is written
// into a temporary file beside it that then takes its name, so a link at
// that name is replaced, never written through.
int16_t writeCaseFile(SweepPlan& plan, const char* casePath) {
    const int entries = plan.ingredientCount;
    chooseCalculatorOrder(plan);
    OutputFile file;
    int error = 0;
    if (!mayReplaceFile(casePath) || !openOutputFile(file, casePath, error, true)) {
        std::fprintf(stderr, "open error %s\n", "input.dat");
        return 0;
    }
    FILE* f = file.stream;
    std::fprintf(f, "print.txt\n");
    std::fprintf(f, "lupra\n");
    std::fprintf(f, "%5d%5d%5d\n", entries, 0, plan.caseCount);
    std::fprintf(f, "1.\n");
    std::fprintf(f, "298.\n");
    std::fprintf(f, ".3          0.0         0.0\n");
    // Column 9 asks for the precise expansion.
    std::fprintf(f, plan.preciseExpansion ? "0000000010\n" : "0000000000\n");
    for (int i = 0; i < entries; ++i) std::fprintf(f, "%5d", plan.codes[swapEntry(plan, i)]);
    std::fprintf(f, "\n");

    // The exit field: the standard line, or the -pe pressure in psi.
    char exitText[16] = "";
    if (plan.exitMpa > 0.0 && !exitPressureText(plan.exitMpa, exitText)) exitText[0] = '\0';
    auto writePressures = [&](int psi) {
        if (exitText[0] != '\0')
            std::fprintf(f, "%4d.%14s", psi, exitText);
        else
            std::fprintf(f, "%4d.%14.2f", psi, kExitPsi);
    };
    double w[kMaxEntries];  // weights of one case, by entry
    if (plan.mode == kChamberPressureSweep) {
        for (int e = 0; e < entries; ++e) w[e] = plan.percent[e];
        for (int k = 0; k < kPressureCases; ++k) {
            plan.chamberPsi = pressureSweepPsi(k);
            writePressures(plan.chamberPsi);
            if (!writeWeights(f, plan, w)) return unusablePercentage(file);
            std::fprintf(f, "\n");
        }
    } else {
        const int swept = plan.mode;
        const int fixedFrom = swept + plan.dependentCount;
        for (double a = plan.sweepA.from; a <= plan.sweepA.to; a += plan.sweepA.step) {
            for (double b = plan.sweepB.from; b <= plan.sweepB.to; b += plan.sweepB.step) {
                writePressures(plan.chamberPsi);
                double remainder = 100.0 - a - b - plan.fixedSum;
                if (remainder < kMinRemainder) return unusablePercentage(file);
                w[0] = a;
                if (swept == 2) w[1] = b;
                for (int e = swept; e < fixedFrom; ++e) w[e] = plan.percent[e] * remainder / 100.0;
                for (int e = fixedFrom; e < entries; ++e) w[e] = plan.percent[e];
                if (!writeWeights(f, plan, w)) return unusablePercentage(file);
                std::fprintf(f, "\n");
            }
        }
    }
    std::fprintf(f, "\n");
    if (!commitOutputFile(file, error)) {
        std::fprintf(stderr, "write error %s\n", "input.dat");
        return 0;
    }
    return plan.mode;
}
