// The calculator's numbered streams and where they are attached.
//
// Stream numbers are the calculator's own names: 1 console, 5 case input,
// 6 report, 10 settings, 11 ingredient database, 12 species data. The struct
// is plain data so that the whole calculation state can be zero-filled.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/files.h"
#include "platform/report_file.h"

constexpr int32_t kConsole = 1;
constexpr int32_t kCaseInput = 5;
constexpr int32_t kReport = 6;
constexpr int32_t kSettings = 10;
constexpr int32_t kDatabase = 11;
constexpr int32_t kSpeciesData = 12;

struct Streams {
    FILE* console;        // stream 1: text lines ended by CR LF, no carriage control
    FILE* caseInput;      // stream 5
    FILE* report;         // stream 6: records with carriage control
    FILE* settings;       // stream 10
    FILE* database;       // stream 11: 81-byte records
    FILE* species;        // stream 12: 152-byte records
    int32_t reportIsConsole;   // 1 while the report still goes to the console
    int32_t reportToPrinter;   // 1 when the report is piped to the print command
    int32_t printerPid;        // process of the print command, 0 if none
    FILE* consoleInput;   // stream 1 read (the Enter wait); standard input when not set
    // Lines read so far from the case input and the settings, for the line
    // numbers of error messages. Each count belongs to the file recorded
    // beside it and starts again from 0 when another file is attached.
    int32_t caseInputLines;
    int32_t settingsLines;
    int32_t consoleLines;      // lines read from the console (the Enter waits)
    const FILE* caseInputCounted;
    const FILE* settingsCounted;
    // 1 while the report's last record still lacks its line end: report
    // records put their control characters before the text, so the last
    // line is ended by closeReport.
    int32_t reportLineOpen;
    FileId settingsId;         // the settings file read at start-up (closed since), which no report may replace
    char caseInputName[64];    // name the case input was opened under, for messages
    const char* caseInputArg;  // the case input named on the command line, or null
    // What the case input's next line should be ("the option line", "case
    // line 3 of 5"), for the message when it is missing or holds no number.
    char caseLineRole[48];
    char reportName[64];       // report destination, for messages
    // The report file being written: a temporary file, put in place by
    // closeReport at the end of the run and dropped by a run-time error, so
    // that a run that fails leaves an earlier report as it was.
    ReportFile reportFile;
    char speciesName[64];      // species file name, for messages
    // When set, a run-time error calls this, with the file and the message
    // it names, instead of ending the process (the fuzzing harnesses use it
    // to return to the fuzzer).
    void (*runErrorHook)(void* context, const char* file, const char* what);
    void* runErrorContext;
    // When set, a run-time error calls this first, before it writes
    // anything: the run may have lines of earlier cases still to write, which
    // must come before the error's.
    void (*runErrorFirst)(void* context);
    void* runErrorFirstContext;
};
