// Writing the result tables as CSV.
#include "sweep/driver/csv_export.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/output_files.h"

namespace {

// A number with the column's fixed decimals, or nothing for a cell without
// a value; then the separator.
void field(FILE* f, double v, int decimals, bool last = false) {
    if (std::isfinite(v)) std::fprintf(f, "%.*f", decimals, v);
    std::fputc(last ? '\n' : ',', f);
}

// The decimals of each column: the planned percentages and pressures with
// more than the case lines' two, the report's figures with the report's own.
constexpr int kPercentDecimals = 3;
constexpr int kMpaDecimals = 4;
constexpr int kPsiDecimals = 0;       // the case lines give whole psi
constexpr int kExitPsiDecimals = 5;   // as many as the case lines' exit field may hold
constexpr int kTemperatureDecimals = 0;
constexpr int kImpulseDecimals = 1;
constexpr int kCstarDecimals = 1;
constexpr int kOptimumDecimals = 2;
constexpr int kGasWeightDecimals = 3;

}  // namespace

bool writeResultCsv(const SweepPlan& plan, const ReportTables& t, const char* path) {
    OutputFile file;
    int error = 0;
    if (!openOutputFile(file, path, error)) {
        std::fprintf(stderr, "open error %s: %s\n", printableText(path).c_str(), std::strerror(error));
        return false;
    }
    FILE* f = file.stream;
    if (plan.mode == kOneIngredient || plan.mode == kTwoIngredients) std::fprintf(f, "percent_%d,", plan.codes[0]);
    if (plan.mode == kTwoIngredients) std::fprintf(f, "percent_%d,", plan.codes[1]);
    std::fprintf(f,
                 "chamber_pressure_MPa,chamber_pressure_psi,exit_pressure_psi,chamber_temperature_K,"
                 "isp_frozen_s,isp_shifting_s,cstar_frozen_ft_s,cstar_shifting_ft_s,"
                 "opt_ex_frozen,opt_ex_shifting,exit_temperature_shifting_K,chamber_gas_molecular_weight_g_mol\n");
    const double exitPsi = writtenExitPsi(plan);
    // The swept percentages as the plan steps them (the case file's loops).
    double a = plan.sweepA.from;
    for (int r = 0; r < t.rowCount; ++r, a += plan.sweepA.step) {
        double b = plan.sweepB.from;
        for (int c = 0; c < t.columnCount; ++c, b += plan.sweepB.step) {
            const int k = r * t.columnCount + c;
            if (plan.mode == kOneIngredient || plan.mode == kTwoIngredients) field(f, a, kPercentDecimals);
            if (plan.mode == kTwoIngredients) field(f, b, kPercentDecimals);
            field(f, plannedChamberMpa(plan, k), kMpaDecimals);
            field(f, plan.mode == kChamberPressureSweep ? pressureSweepPsi(k) : plan.chamberPsi, kPsiDecimals);
            field(f, exitPsi, kExitPsiDecimals);
            field(f, t.temperatureTable[r][c], kTemperatureDecimals);
            field(f, t.ispTable[r][c], kImpulseDecimals);
            field(f, t.shiftingIspTable[r][c], kImpulseDecimals);
            field(f, t.frozenCstarTable[r][c], kCstarDecimals);
            field(f, t.shiftingCstarTable[r][c], kCstarDecimals);
            field(f, t.frozenOptimumTable[r][c], kOptimumDecimals);
            field(f, t.shiftingOptimumTable[r][c], kOptimumDecimals);
            field(f, t.shiftingExitTemperatureTable[r][c], kTemperatureDecimals);
            field(f, t.chamberGasWeightTable[r][c], kGasWeightDecimals, true);
        }
    }
    if (!commitOutputFile(file, error)) {
        std::fprintf(stderr, "write error %s: %s\n", printableText(path).c_str(), std::strerror(error));
        return false;
    }
    return true;
}
