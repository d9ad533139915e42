// Files that lupra leaves behind: one run per directory at a time, stale
// results removed before a run, and output files that appear complete or
// not at all.
#pragma once

#include <cstdio>
#include <string>

enum class DirectoryLock { Held, Busy, Unavailable };

// Takes an advisory lock on the current directory, held until the process
// ends. Programs it starts inherit the lock, so a calculator that outlives
// its caller still keeps the directory. Busy: another process holds it.
// Unavailable: the directory cannot be locked here (no read permission, a
// file system without locks); the caller goes on without.
DirectoryLock lockCurrentDirectory();

// Removes `path` when it is a regular file or a symbolic link; anything
// else (a device, a directory) and a missing file are left alone. False
// with the reason in `error` when the removal fails.
bool removeStaleFile(const char* path, int& error);

// An output file being written. The stream goes to a temporary file beside
// the final one, which takes the final name only once it is complete; when
// the final name is a device or another file that is not a regular one, the
// stream writes into it directly.
struct OutputFile {
    FILE* stream = nullptr;
    std::string path;       // the final name
    std::string temporary;  // empty when writing into `path` directly
};

// Opens `path` for writing in binary mode. False with the reason in `error`.
bool openOutputFile(OutputFile& file, const char* path, int& error);

// Closes the stream and gives the file its final name. False with the
// reason in `error` when anything went wrong since the opening (the stream
// reported an error, the close or the renaming failed); no partial file is
// then left under either name.
bool commitOutputFile(OutputFile& file, int& error);
