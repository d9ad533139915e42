// Files by name in the current directory.
//
// The calculator's file names come from an era of drives and case-blind file
// systems: "b:input.dat", "INPUT.DAT" for a file the sweep program writes as
// "input.dat". On Linux a drive prefix means nothing and is dropped, and a
// file to be read is found by its exact name first, then by the one directory
// entry whose name matches it regardless of case.
#pragma once

#include <cstddef>
#include <cstdio>

// `name` without a leading drive prefix such as "b:" (a letter and a colon).
const char* withoutDrive(const char* name);

// Open an existing file for reading in binary mode. On success returns the
// stream and stores the name actually opened in `opened` (size `n`); on
// failure returns nullptr and stores the reason in `why` (size `n`).
FILE* openForReading(const char* name, char* opened, size_t n, char* why);

// Create or overwrite a file for writing in binary mode (the writers produce
// their own CR LF line ends). On failure returns nullptr with the reason in
// `why` (size `n`).
FILE* createForWriting(const char* name, char* why, size_t n);

// True when `name` (drive prefix dropped) is an existing file and that file is
// the one open as `f`, under whatever name it was opened.
bool isOpenFile(const char* name, FILE* f);
