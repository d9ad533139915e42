// Files by name in the current directory.
//
// The calculator's file names come from an era of drives and case-blind file
// systems: "b:input.dat", "INPUT.DAT" for a file the sweep program writes as
// "input.dat". On Linux a drive prefix means nothing and is dropped, and a
// file to be read is found by its exact name first, then by the one directory
// entry whose name matches it regardless of case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// `name` without a leading drive prefix such as "b:" (a letter and a colon).
const char* withoutDrive(const char* name);

// Open an existing file for reading in binary mode. On success returns the
// stream and stores the name actually opened in `opened` (size `n`); on
// failure returns nullptr and stores the reason in `why` (size `n`).
FILE* openForReading(const char* name, char* opened, size_t n, char* why);

// A data file of the calculator: opened as `name` in the current directory
// (as openForReading does), or, when no such file is there and the name is
// not absolute, from the installed data folder (<program folder>/../share/tarvo)
// and then from the program's own folder (the build tree stages its data
// beside the programs). On failure the reason is the current directory's.
FILE* openDataFile(const char* name, char* opened, size_t n, char* why);

// Which file an open stream is: device and inode, so that two names of one
// file (a link, another case of the letters, a path) compare equal.
struct FileId {
    uint64_t device;
    uint64_t inode;
    int32_t known;  // 0 when the stream has no file (memory, closed)
};
FileId identityOf(FILE* f);

// A stream that writes to memory: the text so far is at `*data`, `*size`
// bytes, after each flush and after fclose (which leaves the buffer to the
// caller to free). nullptr when there is no memory for it.
FILE* openMemoryStream(char** data, size_t* size);
