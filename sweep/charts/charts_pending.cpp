// Placeholder chart bodies until the chart drawing exists; delete then.
#include "sweep/charts/charts.h"

void drawMode1Chart(const SweepPlan&, ReportTables& tables, const char*, bool) { freeReportTables(tables); }
void drawMode2Chart(const SweepPlan&, ReportTables& tables, const char*, bool) { freeReportTables(tables); }
void drawMode3Chart(const SweepPlan&, ReportTables& tables, const char*, bool) { freeReportTables(tables); }
