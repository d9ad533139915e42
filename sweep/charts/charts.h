// The three sweep charts: drawn into a 640 x 480, 16-colour raster, shown in a
// window while drawn unless noScreen is set, and saved as a GIF file.
//
// Who releases the tables: each draw function calls freeReportTables(tables)
// itself, after the last drawing and before the GIF file is written; the
// caller must not use or free the tables afterwards. The caller allocates them
// through readReport.
//
// gifPath: the chart file, written complete or not at all (through a
// temporary file beside it). Each function returns true when the file was
// saved; when it cannot be created or written the chart is still drawn and
// shown, "open error %s: %s" or "write error %s: %s" goes to stderr and the
// function returns false.
// noScreen: draw in memory only (no window, no key wait at the end). Without
// it a window shows the chart while it is drawn and the function returns after
// one key press in the window or its closing; when no display can be opened a
// line on stderr says so and the chart is drawn as with noScreen.
//
// When the 640 x 480 image cannot be allocated, "out of memory, line %d" is
// printed and the program ends with exit status 1.
#pragma once

#include "sweep/model/report_tables.h"
#include "sweep/model/sweep_plan.h"

// Mode 1: chamber temperature and specific impulse over one ingredient's percentage.
bool drawMode1Chart(const SweepPlan& plan, ReportTables& tables, const char* gifPath, bool noScreen);
// Mode 2: contour map of both quantities over two ingredients' percentages,
// with the dashed lines of equal remainder.
bool drawMode2Chart(const SweepPlan& plan, ReportTables& tables, const char* gifPath, bool noScreen);
// Mode 3: temperature, impulse and optimum expansion over chamber pressure.
bool drawMode3Chart(const SweepPlan& plan, ReportTables& tables, const char* gifPath, bool noScreen);
