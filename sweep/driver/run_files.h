// The names one lupra run writes, checked against every file the run reads,
// runs or writes before a byte of any of them changes.
#pragma once

#include <string>

struct RunFileNames {
    std::string calculator;  // the program started; empty when unknown
    std::string parameters;  // the parameter file
    std::string caseInput;   // the case input as it will be written (caseFileName())
    std::string chart;
    std::string csv;         // empty: no CSV file
};

// The chart and the CSV file may not be a file the run reads or runs (the
// calculator, its database, settings and species file, the parameter file),
// the case input, the report, each other, an executable, a directory or a
// device. The case input is written only where nothing is, or over a regular
// file with one name that is none of those files. Prints
// "cannot write <role> <name>: <reason>" on standard error for the first
// name refused and returns false; true when every name may be written.
bool runFileNamesAreSafe(const RunFileNames& names);
