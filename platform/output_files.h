// Files that lupra leaves behind: one run per directory at a time, stale
// results removed before a run, and output files that appear complete or
// not at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"

enum class DirectoryLock { Held, Busy, Unavailable };

// Takes an advisory lock on the current directory, held until the process
// ends. Programs it starts inherit the lock, so a calculator that outlives
// its caller still keeps the directory. Busy: another process holds it.
// Unavailable: the directory cannot be locked here (no read permission, a
// file system without locks); the caller goes on without.
DirectoryLock lockCurrentDirectory();

// The process that holds the lock on the current directory, found among
// the processes whose open file of this directory carries the lock (the
// topmost of them: lupra rather than the calculator it started, the
// calculator once its lupra is gone), with its command name. False when no
// holder can be seen (a process of another user, or no /proc).
bool directoryLockHolder(int& pid, std::string& name);

// What a name leads to, for telling the files of one run apart.
enum class PathKind { Missing, Regular, Directory, Device, Other };
struct PathInfo {
    bool isLink = false;          // the name itself is a symbolic link
    PathKind kind = PathKind::Missing;  // what it reaches, links followed (Missing: nothing, or a link to nothing)
    FileId id{0, 0, 0};           // of what it reaches, when kind is not Missing
    uint64_t links = 0;           // hard links of what it reaches
    bool executable = false;      // a regular file with an execute bit
    FileId directory{0, 0, 0};    // the directory that holds the name
    std::string entry;            // the name's last component
};
PathInfo describePath(const char* path);
// True when `a` and `b` are one file: one device and inode, or (for a name
// not yet there) one entry of one directory.
bool sameFile(const PathInfo& a, const PathInfo& b);

// Whether a directory entry of that name is there (a link to no file too).
bool entryExists(const char* name);
// The one entry of the current directory whose name is `name` regardless
// of the case of its letters; empty when there is none or more than one.
std::string onlyEntryMatchingCase(const char* name);
// Whether a new file may take the name `path`: nothing there, a link
// (replaced, not followed), or a regular file this process may write. A
// directory, a device or a write-protected file is not replaced.
bool mayReplaceFile(const char* path);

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
// With `replaceLink` the file is always written through a temporary file
// that takes the name itself: a link there is replaced, never followed.
bool openOutputFile(OutputFile& file, const char* path, int& error, bool replaceLink = false);

// Closes the stream and gives the file its final name. False with the
// reason in `error` when anything went wrong since the opening (the stream
// reported an error, the close or the renaming failed); no partial file is
// then left under either name.
bool commitOutputFile(OutputFile& file, int& error);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored) remove the
// temporary files of the output files still open, then end the program by
// the signal as before.
void removeTemporaryFilesOnSignals();
// Removes those temporary files; safe to call from a signal handler.
void removeTemporaryFiles();
