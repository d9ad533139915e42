// lupra's entry sequence: command line, case generation, calculator run,
// report reading and chart.
#include "sweep/driver/run_sequence.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/output_files.h"
#include "platform/process.h"
#include "sweep/charts/charts.h"
#include "sweep/driver/csv_export.h"
#include "sweep/driver/report_parsing.h"
#include "sweep/driver/run_files.h"
#include "sweep/model/report_tables.h"
#include "sweep/model/sweep_plan.h"

namespace {

constexpr char kCalculatorName[] = "tarvo";
// The calculator waits for Enter after its banner; one line end on its
// standard input is the key press.
constexpr char kEnterKey[] = "\n";
// A usage error or an unreadable report is a failed run, whatever the
// platform's old habit of reporting 0 for them.
constexpr int kExitFailure = 1;
// The calculator's status when it has written its report with an input
// error recorded in it (2: nothing written).
constexpr int kCalculatorInputError = 3;

bool hasPrefix(const char* arg, const char* prefix) {
    return strncasecmp(arg, prefix, std::strlen(prefix)) == 0;
}

// The value of -pe: a number of MPa that the case lines can hold (see
// exitPressureText); anything else leaves the switch unrecognised.
bool exitPressureSwitch(const char* value, double& mpa) {
    char* end = nullptr;
    const double v = std::strtod(value, &end);
    char text[16];
    if (end == value || *end != '\0' || !exitPressureText(v, text)) return false;
    mpa = v;
    return true;
}

// Results of an earlier run must not pass for this run's: the report, the
// chart and the CSV file go before the calculator starts.
void removeEarlierResults(const RunSettings& settings) {
    const char* paths[] = {kReportFileName, settings.chartPath.c_str(), settings.csvPath.c_str()};
    for (const char* path : paths) {
        int error = 0;
        if (path[0] == '\0' || removeStaleFile(path, error)) continue;
        std::fprintf(stderr, "cannot remove %s: %s\n", printableText(path).c_str(), std::strerror(error));
        stopWithKey("");
    }
}

// The calculator is the one installed beside this program: without that
// directory a bare name would start whatever lies in the current one.
// Empty when the directory is unknown.
std::string calculatorPath() {
    const std::string directory = ownExecutableDirectory();
    return directory.empty() ? std::string() : directory + kCalculatorName;
}

}  // namespace

std::string programNameOf(const char* path) {
    const char* cut = std::strrchr(path, '\\');
    if (!cut) cut = std::strrchr(path, '/');
    return cut ? std::string(cut + 1) : std::string(path);
}

ArgumentAction parseArguments(int argc, char** argv, RunSettings& s, const char*& unknown) {
    unknown = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (strcasecmp(a, "-h") == 0 || strcasecmp(a, "-help") == 0 || strcasecmp(a, "/h") == 0 ||
            strcasecmp(a, "/help") == 0 || std::strcmp(a, "-?") == 0 || std::strcmp(a, "/?") == 0) {
            return ArgumentAction::Help;
        }
        // A file switch without its name: an empty chart name ran the whole
        // sweep to fail at the end, an empty CSV name wrote no CSV file.
        const bool nameless = std::strcmp(a, "-f:") == 0 || std::strcmp(a, "-par:") == 0 ||
                              std::strcmp(a, "-gif:") == 0 || std::strcmp(a, "-csv:") == 0;
        if (nameless) {
            unknown = a;
            return ArgumentAction::Unknown;
        }
        if (hasPrefix(a, "-f:")) {
            s.parameterPath = std::string(a + 3) + ".par";
            s.chartPath = std::string(a + 3) + ".gif";
        } else if (hasPrefix(a, "-par:")) {
            s.parameterPath = a + 5;
        } else if (hasPrefix(a, "-gif:")) {
            s.chartPath = a + 5;
        } else if (hasPrefix(a, "-csv:")) {
            s.csvPath = a + 5;
        } else if (strcasecmp(a, "-noscr") == 0) {
            s.noScreen = true;
        } else if (strcasecmp(a, "-precise") == 0) {
            s.preciseExpansion = true;
        } else if (strcasecmp(a, "-shifting") == 0) {
            s.shiftingChart = true;
        } else if (hasPrefix(a, "-pe:") && exitPressureSwitch(a + 4, s.exitMpa)) {
            continue;  // the value is taken
        } else {
            unknown = a;
            return ArgumentAction::Unknown;
        }
    }
    return ArgumentAction::Run;
}

void printUsage(FILE* out, const char* programName, const std::string& calculator) {
    std::fprintf(out,
                 "Usage: %s [-par:paramfile] [-gif:giffile] [-f:name] [-csv:csvfile] [-noscr] [-precise]\n"
                 "       [-shifting] [-pe:VALUE]\n\n",
                 programName);
    std::fprintf(out,
                 "Reads the sweep parameter file, writes the case input input.dat, runs the\n"
                 "calculator %s on it in the current directory,\n"
                 "reads its report print.txt back and draws the chart.\n\n",
                 calculator.empty() ? "tarvo (the one beside lupra)" : calculator.c_str());
    std::fprintf(out,
                 "  -par:paramfile  parameter file (default lupra.par)\n"
                 "  -gif:giffile    chart file, a 640 x 480 GIF (default lupra.gif)\n"
                 "  -f:name         name.par and name.gif\n"
                 "  -csv:csvfile    the results as a CSV file too, one row per case\n"
                 "  -noscr          no window: the chart is drawn off-screen only\n"
                 "  -precise        the calculator's precise expansion (option digit 9)\n"
                 "  -shifting       chart the shifting-equilibrium impulse\n"
                 "  -pe:VALUE       exit pressure of every case, MPa (default 14.70 psi)\n"
                 "  -h, -help, /h, /help, -?, /?  this text\n\n"
                 "Exit status: 0 after a complete run and after this text, 1 after any failure.\n");
}

void stopWithKey(const char* message) {
    if (message && message[0] != '\0') std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "Hit any key...");
    std::fflush(stderr);
    waitForKey();
    std::fprintf(stderr, "\n\n");
    std::exit(kExitFailure);
}

int runLupra(int argc, char** argv) {
    RunSettings settings;
    settings.programName = programNameOf(argc > 0 && argv[0] ? argv[0] : "lupra");
    const char* unknown = nullptr;
    switch (parseArguments(argc, argv, settings, unknown)) {
        case ArgumentAction::Help:
            printUsage(stdout, settings.programName.c_str(), calculatorPath());
            return 0;
        case ArgumentAction::Unknown:
            std::fprintf(stderr, "\nUnknown parameter %s\n\n", printableText(unknown).c_str());
            printUsage(stderr, settings.programName.c_str(), calculatorPath());
            waitForKey();
            return kExitFailure;
        case ArgumentAction::Run:
            break;
    }

    // One sweep per directory: a second one would overwrite the first one's
    // case file and report while the first is still reading them.
    if (lockCurrentDirectory() == DirectoryLock::Busy) {
        std::fprintf(stderr, "Another lupra run is using this directory.\n");
        int holder = 0;
        std::string holderName;
        if (directoryLockHolder(holder, holderName))
            std::fprintf(stderr, "(held by process %d, %s)\n", holder, printableText(holderName).c_str());
        return kExitFailure;
    }
    // From here on a temporary file of an unfinished output goes with the run.
    removeTemporaryFilesOnSignals();

    SweepPlan plan{};
    const int16_t mode = readParameters(settings.parameterPath.c_str(), plan);
    if (mode == kModeUnread) stopWithKey("");
    plan.shiftingChart = settings.shiftingChart;
    plan.exitMpa = settings.exitMpa;
    plan.preciseExpansion = settings.preciseExpansion;

    const std::string calculator = calculatorPath();
    const std::string caseFile = caseFileName();
    RunFileNames names{calculator, settings.parameterPath, caseFile, settings.chartPath, settings.csvPath};
    if (!runFileNamesAreSafe(names)) stopWithKey("");
    if (writeCaseFile(plan, caseFile.c_str()) == 0) stopWithKey("");

    removeEarlierResults(settings);

    std::printf("Spawning tarvo.exe\n");
    int startError = 0;
    int status = -1;
    if (calculator.empty()) {
        std::fprintf(stderr, "cannot start %s: the directory of lupra is unknown\n", kCalculatorName);
    } else {
        status = runProgramWithInput(calculator, kCalculatorName, kEnterKey, startError);
        if (status == -1 && startError != 0)
            std::fprintf(stderr, "cannot start %s: %s\n", calculator.c_str(), std::strerror(startError));
    }
    // The calculator wrote its report but recorded an input error in it:
    // its messages are the cause; the report holds no sweep to chart.
    if (status == kCalculatorInputError && echoReportMessages(kReportFileName) > 0) stopWithKey("");
    if (status != 0) {
        std::fprintf(stderr, " - exit code %d, stop.\n", status);
        stopWithKey("");
    }

    ReportTables tables{};
    const int16_t read = readReport(plan, tables);
    if (read == kReportNotOpened) {
        freeReportTables(tables);
        return kExitFailure;
    }
    if (read == 0) {
        freeReportTables(tables);
        stopWithKey("");
    }
    if (!settings.csvPath.empty() && !writeResultCsv(plan, tables, settings.csvPath.c_str())) {
        freeReportTables(tables);
        stopWithKey("");
    }

    // The shifting chart draws the second performance line's figures.
    if (plan.shiftingChart) {
        std::swap(tables.ispTable, tables.shiftingIspTable);
        if (tables.optimumExpansionTable) std::swap(tables.optimumExpansionTable, tables.shiftingOptimumTable);
    }
    const char* gif = settings.chartPath.c_str();
    bool saved = false;
    if (mode == kOneIngredient) saved = drawMode1Chart(plan, tables, gif, settings.noScreen);
    if (mode == kTwoIngredients) saved = drawMode2Chart(plan, tables, gif, settings.noScreen);
    if (mode == kChamberPressureSweep) saved = drawMode3Chart(plan, tables, gif, settings.noScreen);
    freeReportTables(tables);
    if (!saved) stopWithKey("");
    return 0;
}
