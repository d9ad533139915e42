// tarvo's command line: an optional case input name, the usage text and
// the version.
#include <cstdio>
#include <cstring>

#include "calculator/records/format_records.h"
#include "calculator/run/run.h"

#ifndef TARVO_VERSION
#define TARVO_VERSION "unknown"
#endif

namespace {

// The usage text, one record per line.
const FormatList& usage() {
    static const FormatList FUSAGE(
        "('usage: tarvo [CASEFILE]     compute the cases of CASEFILE (default INPUT.DAT)'/"
        "'       tarvo -h | --help    this text'/"
        "'       tarvo --version      the version'//"
        "'Files (the data files from the current directory, else from the installed'/"
        "'data folder share/tarvo, else from the program''s own folder):'/"
        "'  CASEFILE      the case input; without it INPUT.DAT (b:input.dat with the'/"
        "'                drive code FD), found regardless of the case of its letters'/"
        "'  setup.rix     settings: line 1 the drive code HD or FD, line 4 the species file'/"
        "'  RIXCODED.DAF  ingredient database, the code of an ingredient is its record'/"
        "'  JANNAF.DAT    species data (the file line 4 of setup.rix names)'/"
        "'  report        the file line 1 of the case input names (NLQ or DRAFT: the'/"
        "'                printer, through lp); written beside its name as'/"
        "'                .NAME.tarvo-new and put in its place when the run ends'//"
        "'Option digits, line 7 of the case input, one column each (blank is 0):'/"
        "'   1  1 = chamber results only'/"
        "'   2  1 = ionised species'/"
        "'   3  1 = boost velocities and the nozzle table'/"
        "'   4  1 = pressures in atm (0: psi)'/"
        "'   5  exponent d of the mole-number floor, weight / 10**(d+8)'/"
        "'   6  1 = list the selected species'/"
        "'   7  1 = a second option line of diagnostic switches follows'/"
        "'   8  1 = fixed chamber temperature: the second number of a case line is it, K'/"
        "'   9  1 = precise expansion (0: the interval model)'/"
        "'  10  additional figures block'/"
        "'  11  exit given by area ratio'//"
        "'Exit status: 0 the run ended normally; 3 the report was written but records'/"
        "'an input error of a propellant or a case line (also shown on standard error);'/"
        "'2 nothing was written (an error before or during the run: an earlier report'/"
        "'stays as it was); a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) ends the run'/"
        "'after its last complete case, the report saying so, and tarvo by the signal.'//"
        "'Environment: TARVO_THREADS=N (1 to 64) threads in all; default the processors'/"
        "'the run may use, at most 16.')");
    return FUSAGE;
}

}  // namespace

// COMMANDLINE: tarvo's arguments. No argument: the run reads INPUT.DAT (or
// what the drive code names); one name: that case input. "-h" and
// "--help" print the usage text, "--version" the version, on standard
// output. Writes S.io.caseInputArg. Returns -1 when the run is to go on,
// else the exit status: 0 after the usage or the version, 2 for an unknown
// switch or more than one name (the usage's first lines on standard error).
int32_t COMMANDLINE(CalcState& S, int argc, char** argv) {
    static const FormatList FVERSION("('tarvo ',A)");
    if (argc < 2) return -1;
    const char* a = argv[1];
    if (argc == 2 && (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0)) {
        std::printf("%s\n", formatToString(usage(), {}).c_str());
        return 0;
    }
    if (argc == 2 && std::strcmp(a, "--version") == 0) {
        std::printf("%s\n", formatToString(FVERSION, {FmtValue(TARVO_VERSION)}).c_str());
        return 0;
    }
    if (argc == 2 && a[0] != '-' && a[0] != '\0') {
        S.io.caseInputArg = a;
        return -1;
    }
    static const FormatList FMANY("('tarvo: one case input at most')");
    static const FormatList FSWITCH("('tarvo: unknown switch ''',A,'''')");
    const std::string text = formatToString(usage(), {});
    // The switch as typed, its control bytes shown as '?' as in every message.
    std::string shown(a);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    // One write: the refusal and the usage's first lines.
    const std::string message = (argc > 2 ? formatToString(FMANY, {}) : formatToString(FSWITCH, {FmtValue(shown.c_str())})) +
                                "\n" + text.substr(0, text.find("\n\n")) + "\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    return 2;
}
