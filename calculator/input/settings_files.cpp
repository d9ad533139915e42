// Start-up settings, the calculator's files and streams, the report
// destination, and the end of the run.
#include <cstdio>
#include <cstring>

#include "calculator/records/format_records.h"
#include "calculator/records/input_notes.h"
#include "calculator/input/input.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/printer.h"
#include "platform/report_file.h"


namespace {

constexpr size_t kWhyLength = 160;  // room for a file name and a system message

// Store a C string into one of the fixed name fields of the streams.
template <size_t N>
void keepName(char (&field)[N], const char* name) {
    size_t n = std::strlen(name);
    if (n > N - 1) n = N - 1;
    std::memcpy(field, name, n);
    field[n] = '\0';
}

}  // namespace

// READSETUP: read the five lines of "setup.rix" (from the current directory,
// or else from the installed data folder or the program's folder). Only the drive code (line 1)
// and the species file name (line 4) are kept; lines 2, 3 and 5 are read and
// not used. Writes DRIVE, SPFILE. A missing file, or one with fewer than five
// lines, ends the run with a run-time error.
void READSETUP(CalcState& S) {
    static const FormatList FDRIVE("(A2)");
    static const FormatList FLINE("(A40)");
    char opened[kWhyLength];
    char why[kWhyLength];
    S.io.settings = openDataFile("setup.rix", opened, kWhyLength, why);
    if (!S.io.settings) RUNERR(S, "setup.rix", why);
    S.io.settingsId = identityOf(S.io.settings);
    Text<40> unused;
    READ(S, kSettings, FDRIVE, {S.DRIVE});
    READ(S, kSettings, FLINE, {unused});
    READ(S, kSettings, FLINE, {unused});
    READ(S, kSettings, FLINE, {S.SPFILE});
    READ(S, kSettings, FLINE, {unused});
    std::fclose(S.io.settings);
    S.io.settings = nullptr;
}

// OPENFL: attach the ingredient database (stream 11) and the species data
// file named by SPFILE (stream 12), each from the current directory or else
// from the data folders, the console (stream 1) and the case input
// (stream 5: "INPUT.DAT" for drive code "HD", "b:input.dat" for "FD"); then
// show the banner on the report stream (still the console) and wait for
// Enter. Reads DRIVE, SPFILE; writes IOUT and the streams. A missing file or
// a drive code other than "HD" or "FD" ends the run with a run-time error,
// before any case is read.
void OPENFL(CalcState& S) {
    static const FormatList FBANNER(
        "(///"
        "1X,'TARVO  -  ROCKET PROPELLANT PERFORMANCE CALCULATOR'//"
        "1X,'Chamber equilibrium at the propellant enthalpy, frozen and'/"
        "1X,'shifting expansion to the exit pressure, specific impulse,'/"
        "1X,'characteristic velocity, throat and nozzle figures.'//"
        "1X,'This program is provided free of charge. It comes with no'/"
        "1X,'warranty of any kind: no promise that its results are'/"
        "1X,'correct or fit for any purpose. Check every number that'/"
        "1X,'matters against an independent calculation.'//"
        "1X,'Input:   INPUT.DAT (cases), RIXCODED.DAF (ingredients)'/"
        "1X,'Species: the data file named on line 4 of setup.rix'/"
        "1X,'Report:  the file named on line 1 of the case input'//"
        "1X,'Strike a <CR> to continue')");
    char opened[kWhyLength];
    char why[kWhyLength];

    S.IOUT = kReport;

    S.io.database = openDataFile("RIXCODED.DAF", opened, kWhyLength, why);
    if (!S.io.database) RUNERR(S, "RIXCODED.DAF", why);

    char species[Text<40>::len + 1];
    int32_t n = S.SPFILE.trimmedLength();
    std::memcpy(species, S.SPFILE.c, n);
    species[n] = '\0';
    if (n == 0) RUNERR(S, "setup.rix", "line 4 names no species data file");
    S.io.species = openDataFile(species, opened, kWhyLength, why);
    if (!S.io.species) RUNERR(S, species, why);
    keepName(S.io.speciesName, opened);

    S.io.console = consoleOutput();

    // Standard input stays open: it is the console's input for the banner wait.
    S.io.caseInput = nullptr;

    const char* caseName = nullptr;
    if (S.DRIVE.equals("HD")) caseName = "INPUT.DAT";
    if (S.DRIVE.equals("FD")) caseName = "b:input.dat";
    if (S.io.caseInputArg) caseName = S.io.caseInputArg;
    if (!caseName) {
        std::snprintf(why, kWhyLength, "line 1: drive code '%.2s' is neither HD nor FD", S.DRIVE.c);
        RUNERR(S, "setup.rix", why);
    }
    S.io.caseInput = openForReading(caseName, opened, kWhyLength, why);
    if (!S.io.caseInput) RUNERR(S, caseName, why);
    keepName(S.io.caseInputName, opened);

    WRITE(S, S.IOUT, FBANNER, ValueList());
    WAITCR(S);
}

// WAITCR: wait until Enter is pressed: one line from the console
// (stream 1), its content ignored. What has been written to the console is
// shown first. An ended input (piped or closed standard input) passes at
// once, so the calculator also runs unattended from scripts; a line longer
// than any line the calculator reads (standard input from /dev/zero) is a
// run-time error, as in its files, and no endless wait.
void WAITCR(CalcState& S) {
    static const FormatList FENTER("(A1)");
    std::fflush(stdout);
    if (S.io.console) std::fflush(S.io.console);
    if (S.io.report) std::fflush(S.io.report);
    Text<1> unused;
    READ(S, kConsole, FENTER, {unused});
}

// OPENOT: attach the report stream to the file RPTNAM (trailing blanks
// removed; written beside its name and put in its place by ENDRUN, so that
// a run that fails leaves an earlier report as it was; refused while
// another run writes it) when PMODE is neither 'N' nor 'Q';
// otherwise to the printer, the print command started with the report on
// its input, and write the record that puts the printer into a known state
// (draft quality for 'N', near-letter quality for 'Q'). Writes the report
// stream fields of S.io. A file that cannot be created, a report name that
// is anything but a new file or a plain, non-executable file other than the
// ones the run reads (case input, settings, database, species data, compared
// as files, not names), a name holding control characters, or a print
// command that cannot be started ends the run with a run-time error before
// the report is touched. From here a signal that asks the program to end
// ends the run after a complete case (deferInterrupts).
void OPENOT(CalcState& S, char& PMODE, Text<30>& RPTNAM) {
    static const FormatList FPRINTER("(A20)");
    char why[kWhyLength];
    // The console is released as the report: its last record (the banner's
    // prompt) gets its line end there, not glued to the next console line.
    if (S.io.reportIsConsole) closeReport(S);
    // From here a signal ends the run after a complete case, with a report
    // that says so; before, it ends the run at once with nothing written.
    deferInterrupts();
    if (PMODE != 'N' && PMODE != 'Q') {
        char name[Text<30>::len + 1];
        int32_t n = RPTNAM.trimmedLength();
        std::memcpy(name, RPTNAM.c, n);
        name[n] = '\0';
        // A report overwrites its file: never one the run reads, under any
        // name, nor anything but a plain file no one runs (a report holds
        // the case input's text verbatim).
        const ProtectedFile reads[] = {{identityOf(S.io.caseInput), "the case input"},
                                       {S.io.settingsId, "the settings file"},
                                       {identityOf(S.io.database), "the ingredient database"},
                                       {identityOf(S.io.species), "the species data file"}};
        ReportRefusal refused = ReportRefusal::None;
        FILE* f = createReport(name, reads, 4, refused, why, kWhyLength, S.io.reportFile);
        if (!f && refused != ReportRefusal::None) {
            char line[kWhyLength + 64];
            std::snprintf(line, sizeof line, "line 1: the report file %s %s", name, why);
            RUNERR(S, S.io.caseInputName[0] ? S.io.caseInputName : "case input", line);
        }
        if (!f) RUNERR(S, n ? name : "report file", why);
        S.io.report = f;
        S.io.reportIsConsole = 0;
        keepName(S.io.reportName, name);
        return;
    }
    int32_t pid = 0;
    FILE* f = startPrinter(pid, why, kWhyLength);
    if (!f) RUNERR(S, "LPT1", why);
    S.io.report = f;
    S.io.reportIsConsole = 0;
    S.io.reportToPrinter = 1;
    S.io.printerPid = pid;
    keepName(S.io.reportName, "LPT1");

    // Epson ESC/P set-up behind the '+' carriage control: form feed, reset,
    // carriage return, left margin 5, 12 characters per inch, print quality,
    // page length 11 inches, line spacing 25/216 inch.
    constexpr char kEsc = 27;
    const char quality = PMODE == 'Q' ? 1 : 0;
    const char setup[20] = {'+', 12, kEsc, '@', 13, kEsc, 'l', 5, kEsc, 'M',
                            kEsc, 'x', quality, kEsc, 'C', 0, 11, kEsc, '3', 25};
    WRITE(S, S.IOUT, FPRINTER, {FmtValue(setup, 20)});
}

// ENDRUN: end the report (its last line end, then put it in place of an
// earlier one and close it) and, when the report went to the print command,
// wait for that command and report its failure on standard error. Returns
// the exit status of the run: 0, 3 when an input error was recorded in the
// report (see input_notes.h), 2 when the print command failed.
int32_t ENDRUN(CalcState& S) {
    FILE* printer = S.io.reportToPrinter ? S.io.report : nullptr;
    closeReport(S);
    // The report is complete, but it records an input error.
    const int32_t done = inputErrorCount() > 0 ? 3 : 0;
    resetInputNotes();
    if (!S.io.reportToPrinter) return done;
    // The print command sees the end of the report only when its pipe closes.
    if (printer) std::fclose(printer);
    char why[kWhyLength];
    int32_t pid = S.io.printerPid;
    S.io.reportToPrinter = 0;
    S.io.printerPid = 0;
    if (waitPrinter(pid, why, kWhyLength)) return done;
    std::fprintf(stderr, "tarvo: LPT1: %s\n", why);
    return 2;
}
