// lupra's command line and the run sequence of one sweep.
#pragma once

#include <cstdio>
#include <string>

struct RunSettings {
    std::string programName;                // shown in the usage text
    std::string parameterPath = "lupra.par";
    std::string chartPath = "lupra.gif";
    std::string csvPath;                    // empty: no CSV file
    bool noScreen = false;                  // draw the chart in memory only
    bool preciseExpansion = false;          // -precise: the calculator's precise expansion
    bool shiftingChart = false;             // -shifting: chart the shifting impulse and OPT-EX
    double exitMpa = 0.0;                   // -pe:VALUE, MPa; 0: the standard 14.70 psi exit
};

enum class ArgumentAction { Run, Help, Unknown };

// The last path component of the program's own path: after the last '\',
// or after the last '/' when there is no '\'.
std::string programNameOf(const char* path);

// Applies the arguments argv[1..argc-1] in order to `s` (a later one
// overrides an earlier one). Stops at a help switch (Help) or at the first
// unrecognised argument (Unknown, with `unknown` pointing at it).
ArgumentAction parseArguments(int argc, char** argv, RunSettings& s, const char*& unknown);

// The usage text on `out`: every switch, and the calculator at `calculator`
// (empty: not known) that the run starts.
void printUsage(FILE* out, const char* programName, const std::string& calculator);

// Prints `message` (if not empty), "Hit any key...", waits for a key when
// standard input is a terminal, and ends the program with exit status 1.
[[noreturn]] void stopWithKey(const char* message);

// The whole run: arguments, parameter file and case file, the calculator,
// the report, the CSV file if asked for, and the chart. Returns the exit
// status (failures inside end the program through stopWithKey).
int runLupra(int argc, char** argv);
