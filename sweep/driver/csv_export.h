// The result tables as a CSV file, for plotting a sweep in other tools.
#pragma once

#include "sweep/model/report_tables.h"
#include "sweep/model/sweep_plan.h"

// Writes one header row and one row per case (report order). Columns, each
// with its unit in its name and a fixed number of decimals:
//   percent_<code>           the swept percentages as the plan steps them
//                            (mode 1: entry 1; mode 2: entries 1 and 2; none in mode 3)
//   chamber_pressure_MPa     as planned; chamber_pressure_psi as the case line gives it
//   exit_pressure_psi        as the case lines give it
//   chamber_temperature_K, isp_frozen_s, isp_shifting_s, cstar_frozen_ft_s,
//   cstar_shifting_ft_s, opt_ex_frozen, opt_ex_shifting,
//   exit_temperature_shifting_K  from the report's chamber and performance lines
//   chamber_gas_molecular_weight_g_mol  chamber M(1/n): weight / moles of gas
// A figure the case did not print (a case not computed, a throat not found)
// is an empty field. The file is written complete or not at all (through a
// temporary file beside it). Returns false after printing "open error %s: %s"
// or "write error %s: %s" (with the system's reason) on standard error.
bool writeResultCsv(const SweepPlan& plan, const ReportTables& tables, const char* path);
