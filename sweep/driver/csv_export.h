// The result tables as a CSV file, for plotting a sweep in other tools.
#pragma once

#include "sweep/driver/report_tables.h"
#include "sweep/driver/sweep_plan.h"

// Writes one header row and one row per case (report order): the swept
// percentages (mode 1: entry 1; mode 2: entries 1 and 2), the chamber
// pressure in MPa, the chamber temperature in K, the specific impulse in s,
// and in mode 3 the optimum expansion value. A cell without a value is an
// empty field. The file is written complete or not at all (through a
// temporary file beside it). Returns false after printing "open error %s: %s"
// or "write error %s: %s" (with the system's reason) on standard error.
bool writeResultCsv(const SweepPlan& plan, const ReportTables& tables, const char* path);
