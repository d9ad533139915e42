// Fuzz target: the report parser on arbitrary reports. The first three bytes
// choose the sweep's mode, rows and columns; the rest is "print.txt".
#include <cstdint>
#include <cstdio>

#include "sweep/model/report_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    SweepPlan plan{};
    plan.mode = int16_t(1 + data[0] % 3);
    plan.rowCount = int16_t(1 + data[1] % 60);
    plan.columnCount = plan.mode == 2 ? int16_t(1 + data[2] % 60) : int16_t(1);
    plan.caseCount = int16_t(plan.rowCount * plan.columnCount);
    plan.ingredientCount = 3;
    FILE* f = std::fopen("print.txt", "wb");
    if (!f) return 0;
    std::fwrite(data + 3, 1, size - 3, f);
    std::fclose(f);
    ReportTables tables{};
    readReport(plan, tables);
    freeReportTables(tables);
    std::remove("print.txt");
    return 0;
}
