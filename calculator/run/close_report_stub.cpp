// Stand-in until the format-list facility provides the report's closing.
#include <cstdio>
#include "calculator/run/calc_state.h"
void closeReport(CalcState& S) {
    if (S.io.report && !S.io.reportIsConsole && !S.io.reportToPrinter) std::fclose(S.io.report);
    else if (S.io.report) std::fflush(S.io.report);
    S.io.report = nullptr;
}
