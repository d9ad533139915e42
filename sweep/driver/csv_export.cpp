// Writing the result tables as CSV.
#include "sweep/driver/csv_export.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/output_files.h"

namespace {

constexpr double kMpaPerPsi = 0.006894757;

// A value as the report printed it (at most 7 significant digits, which a
// float holds), or nothing for a cell without a value.
void field(FILE* f, float v, bool last) {
    // NaN marks the missing value. The separator is written regardless, so later columns keep
    // their place.
    if (!std::isnan(v)) std::fprintf(f, "%.7g", static_cast<double>(v));
    std::fputc(last ? '\n' : ',', f);
}

}  // namespace

bool writeResultCsv(const SweepPlan& plan, const ReportTables& t, const char* path) {
    OutputFile file;
    int error = 0;
    if (!openOutputFile(file, path, error)) {
        std::fprintf(stderr, "open error %s: %s\n", path, std::strerror(error));
        return false;
    }
    FILE* f = file.stream;
    // Column names use the codes in entry order, without the swap applied to the case file's
    // weights.
    if (plan.mode == 1) std::fprintf(f, "percent_%d,", plan.codes[0]);
    if (plan.mode == 2) std::fprintf(f, "percent_%d,percent_%d,", plan.codes[0], plan.codes[1]);
    std::fprintf(f, "chamber_pressure_MPa,chamber_temperature_K,impulse_s%s\n",
                 plan.mode == 3 ? ",optimum_expansion" : "");
    for (int r = 0; r < t.rowCount; ++r) {
        for (int c = 0; c < t.columnCount; ++c) {
            // In mode 3 the row index is the case index, and the pressure is recomputed because
            // plan.chamberPsi holds a single value. Row 0 gives 58 psi, written as 0.400; row 48
            // gives 1450 psi, written as 9.997.
            int psi = plan.mode == 3 ? pressureSweepPsi(r) : plan.chamberPsi;
            if (plan.mode != 3) field(f, t.rowValues[r], false);
            if (plan.mode == 2) field(f, t.columnValues[c], false);
            std::fprintf(f, "%.3f,", psi * kMpaPerPsi);
            field(f, t.temperatureTable[r][c], false);
            // Impulse ends the line in modes 1 and 2; in mode 3 the expansion value follows and
            // ends it.
            field(f, t.ispTable[r][c], plan.mode != 3);
            if (plan.mode == 3) field(f, t.optimumExpansionTable[r][c], true);
        }
    }
    // Results of the single writes aren't examined above, so a write failure is reported from this
    // call alone.
    if (!commitOutputFile(file, error)) {
        std::fprintf(stderr, "write error %s: %s\n", path, std::strerror(error));
        return false;
    }
    return true;
}
