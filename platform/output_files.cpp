// Directory lock, stale-file removal and complete-or-nothing output files.
#include "platform/output_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Locks the working directory, clears old files and writes new ones under a temporary name beside
// their target. openOutputFile fills an OutputFile, the caller writes to its stream, and
// commitOutputFile must follow to close it, check for errors and rename. An empty temporary name
// marks a direct write, for which the commit neither renames nor deletes.
constexpr int kTemporaryTries = 100;  // names tried for the temporary file

// The file that a write to `path` reaches: through a symbolic link to its target.
std::string resolved(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path, nullptr);
    // A link whose target does not exist keeps its own name, so the later rename replaces the link
    // itself.
    if (real == nullptr) return path;
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

DirectoryLock lockCurrentDirectory() {
    // Deliberately not close-on-exec: the started calculator inherits the lock.
    int fd = open(".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return DirectoryLock::Unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return DirectoryLock::Held;  // fd stays open until the end
    // Saved first, because close may change errno.
    const int why = errno;
    close(fd);
    return why == EWOULDBLOCK ? DirectoryLock::Busy : DirectoryLock::Unavailable;
}

bool removeStaleFile(const char* path, int& error) {
    error = 0;
    struct stat st;
    if (lstat(path, &st) != 0) return true;  // nothing there (or nothing we could remove)
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return true;
    if (unlink(path) == 0 || errno == ENOENT) return true;
    error = errno;
    return false;
}

bool openOutputFile(OutputFile& file, const char* path, int& error) {
    file = OutputFile{};
    file.path = resolved(path);
    error = 0;
    struct stat st;
    // A missing file fails stat and takes the temporary route below, as a regular file does.
    if (stat(file.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        file.stream = std::fopen(file.path.c_str(), "wb");
        if (file.stream == nullptr) error = errno;
        return file.stream != nullptr;
    }
    for (int n = 0; n < kTemporaryTries; ++n) {
        // For "a.gif" in process 42 the first try is "a.gif.lupra42-0"; the same directory keeps
        // the rename within one file system.
        std::string name = file.path + ".lupra" + std::to_string(getpid()) + "-" + std::to_string(n);
        // O_EXCL refuses a name that already exists, and the loop then tries the next number.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
            if (error == EEXIST) continue;
            return false;
        }
        file.stream = fdopen(fd, "wb");
        if (file.stream == nullptr) {
            error = errno;
            close(fd);
            unlink(name.c_str());
            return false;
        }
        file.temporary = name;
        return true;
    }
    return false;
}

bool commitOutputFile(OutputFile& file, int& error) {
    error = 0;
    if (file.stream == nullptr) {
        error = EBADF;
        return false;
    }
    // An earlier write error stays flagged in the stream without its errno; clearing it here makes
    // that case report EIO, not a leftover value.
    errno = 0;
    const bool streamFailed = std::fflush(file.stream) != 0 || std::ferror(file.stream) != 0;
    if (streamFailed) error = errno != 0 ? errno : EIO;
    // The stream is closed even after a failed flush, and the first error is the one kept.
    if (std::fclose(file.stream) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    file.stream = nullptr;
    if (file.temporary.empty()) return error == 0;
    if (error == 0 && std::rename(file.temporary.c_str(), file.path.c_str()) != 0) error = errno;
    // Any failure removes only the temporary file, so an earlier file under the final name keeps
    // its contents.
    if (error != 0) unlink(file.temporary.c_str());
    file.temporary.clear();
    return error == 0;
}
