// The calculator's report file: written beside its final name and put in
// place only when the run ends normally, one run per report at a time.
//
// A run writes the report into ".NAME.tarvo-new" in the report's folder
// and renames that over NAME at its end, so that a run that fails (or is
// killed outright) leaves an earlier report as it was. The temporary file
// also carries the lock: a write lock on it (an fcntl record lock, so the
// holder's process can be named) keeps a second run writing the same report
// out. A killed run leaves its temporary file; the next run of that report
// takes it over, empties it and writes its own report into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/files.h"

// A file the report must not overwrite, and what to call it in the message.
struct ProtectedFile {
    FileId id;
    const char* what;  // e.g. "the case input"
};

// A report being written. Plain data: it lives in a zero-filled state.
struct ReportFile {
    char path[96];       // the final name (drive prefix dropped); empty when none is open
    char temporary[112]; // the file being written, renamed to `path` at the end
};

// Why createReport gave no stream.
enum class ReportRefusal : int32_t {
    None = 0,    // the system could not create it ("cannot create: <system message>")
    Rules = 1,   // the name could do harm (`why` follows "the report file NAME ")
    Busy = 2,    // another run writes this report (`why` likewise names its process)
};

// Start a report for `name`: a new file, or the replacement of an existing
// one when that is harmless: a regular file that no one can execute and
// that is none of the `count` protected files (under any name or link). A
// name holding control characters, a directory, a device, a pipe, an
// executable, a file the run reads or a link that points to no file is
// refused, as is a report another run is writing. A link to a harmless file
// is replaced by the report; its target is not written. The report gets the
// mode of the file it replaces when that is a plain file, else 0644 less
// the umask (never executable). Returns the stream (writing the temporary
// file) and fills `out`, or nullptr with the reason in `why` (size `n`).
FILE* createReport(const char* name, const ProtectedFile* keep, int32_t count, ReportRefusal& refused,
                   char* why, size_t n, ReportFile& out);

// The stream holds the lock on its descriptor: a record lock ends with the
// first close of any descriptor of the file, so the stream is closed only
// after commitReport or discardReport.
//
// Put the finished report in place: the stream (flushed by the caller, still
// open) is renamed over the final name. False with the system's reason in
// `why` when the rename fails (the temporary file is removed then, the old
// report left as it was).
bool commitReport(ReportFile& file, char* why, size_t n);

// Drop the report being written: the temporary file is removed and the
// lock released; the final name is left as it was. Safe to call from any
// state of `file` and more than once; uses only unlink.
void discardReport(ReportFile& file);
