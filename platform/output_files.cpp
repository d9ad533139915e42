// Directory lock, stale-file removal and complete-or-nothing output files.
#include "platform/output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Writes output files so that a reader finds either the old content or the complete new one, and
// guards the working directory against a second run. openOutputFile streams into a temporary name
// beside the target and records it in a static table; commitOutputFile flushes, closes, renames
// over the target and drops the record. The same table serves the signal handler, which unlinks
// whatever is still recorded before the process dies. The remaining code takes and traces the
// directory lock through /proc, and classifies paths by device and inode so that links and aliases
// are recognised.
constexpr int kTemporaryTries = 100;  // names tried for the temporary file

// The temporary files being written, for the signal handler: plain arrays,
// since a handler may touch nothing else. A path too long for its slot is
// not kept (the system would refuse it anyway).
constexpr int kTemporarySlots = 4;
constexpr size_t kTemporaryPathMax = 4096;
char gTemporaryPath[kTemporarySlots][kTemporaryPathMax];
// The flag decides whether a slot's path counts; volatile sig_atomic_t is the type a handler may
// access while the main code is interrupted.
volatile sig_atomic_t gTemporaryUsed[kTemporarySlots];

void keepTemporary(const std::string& name) {
    if (name.size() >= kTemporaryPathMax) return;
    for (int k = 0; k < kTemporarySlots; ++k) {
        if (gTemporaryUsed[k]) continue;
        // The path is copied before the flag is raised, so a signal arriving in between does not
        // make the handler unlink a half-copied name.
        std::memcpy(gTemporaryPath[k], name.c_str(), name.size() + 1);
        gTemporaryUsed[k] = 1;
        return;
    }
}

void forgetTemporary(const std::string& name) {
    for (int k = 0; k < kTemporarySlots; ++k) {
        if (gTemporaryUsed[k] && name == gTemporaryPath[k]) gTemporaryUsed[k] = 0;
    }
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void removeTemporariesAndRaise(int sig) {
    removeTemporaryFiles();
    // With the default action back in place, the raised signal ends the process instead of
    // entering this handler again, and the parent sees a death by signal.
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns
}

FileId idOf(const struct stat& st) {
    // The trailing 1 marks the id as filled in, against the {0, 0, 0} a PathInfo starts with;
    // sameFile relies on that mark for directories.
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), 1};
}

// The file that a write to `path` reaches: through a symbolic link to its target.
std::string resolved(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path, nullptr);
    // A link whose target does not exist has no real path, so the link's own name is used and the
    // later rename replaces the link.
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
    // A flock belongs to the open file description, which an inherited descriptor shares, so it
    // lasts until the last copy is closed.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return DirectoryLock::Held;  // fd stays open until the end
    // Saved first because close may change errno.
    const int why = errno;
    close(fd);
    return why == EWOULDBLOCK ? DirectoryLock::Busy : DirectoryLock::Unavailable;
}

bool removeStaleFile(const char* path, int& error) {
    error = 0;
    struct stat st;
    if (lstat(path, &st) != 0) return true;  // nothing there (or nothing we could remove)
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return true;
    // ENOENT means the entry vanished after the lstat, which is the wanted result. For a symbolic
    // link, unlink removes the link and not its target.
    if (unlink(path) == 0 || errno == ENOENT) return true;
    error = errno;
    return false;
}

bool openOutputFile(OutputFile& file, const char* path, int& error, bool replaceLink) {
    file = OutputFile{};
    file.path = replaceLink ? std::string(path) : resolved(path);
    error = 0;
    struct stat st;
    // A device such as /dev/null must be written in place, since a rename would put a plain file
    // where the device node was. The temporary name stays empty, which tells commitOutputFile not
    // to rename.
    if (!replaceLink && stat(file.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        file.stream = std::fopen(file.path.c_str(), "wb");
        if (file.stream == nullptr) error = errno;
        return file.stream != nullptr;
    }
    for (int n = 0; n < kTemporaryTries; ++n) {
        // For path "out.txt" and process 1234 the first try is "out.txt.lupra1234-0". Staying in
        // the target's directory keeps both names on one file system, which rename requires.
        std::string name = file.path + ".lupra" + std::to_string(getpid()) + "-" + std::to_string(n);
        // O_EXCL refuses a name that already exists, even as a link, so no other file is truncated
        // or written through.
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
        keepTemporary(name);
        return true;
    }
    // Reached only when each name tried was taken; error still holds EEXIST.
    return false;
}

bool commitOutputFile(OutputFile& file, int& error) {
    error = 0;
    if (file.stream == nullptr) {
        error = EBADF;
        return false;
    }
    // A write error remembered by the stream need not set errno now, so it is cleared to keep a
    // stale value from being reported; EIO stands in when no reason is known.
    errno = 0;
    const bool streamFailed = std::fflush(file.stream) != 0 || std::ferror(file.stream) != 0;
    if (streamFailed) error = errno != 0 ? errno : EIO;
    // The stream is closed even after a failed flush, and the first error is the one kept.
    if (std::fclose(file.stream) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    file.stream = nullptr;
    if (file.temporary.empty()) return error == 0;
    if (error == 0 && std::rename(file.temporary.c_str(), file.path.c_str()) != 0) error = errno;
    if (error != 0) unlink(file.temporary.c_str());
    // Forgotten only after the rename or unlink, so a signal before this point still finds the
    // name. It must precede the clear, as the slot is looked up by that name.
    forgetTemporary(file.temporary);
    file.temporary.clear();
    return error == 0;
}

void removeTemporaryFiles() {
    for (int k = 0; k < kTemporarySlots; ++k) {
        // The flags stay set; a repeated call merely fails to unlink a name that is gone.
        // runProgramWithInput also calls this directly, because it holds the ending signals
        // blocked while it waits.
        if (gTemporaryUsed[k]) unlink(gTemporaryPath[k]);
    }
}

void removeTemporaryFilesOnSignals() {
    struct sigaction act {};
    sigemptyset(&act.sa_mask);
    act.sa_handler = removeTemporariesAndRaise;
    for (int sig : kEndingSignals) {
        struct sigaction now {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaction(sig, &act, nullptr);
    }
}

PathInfo describePath(const char* path) {
    PathInfo info;
    const std::string p(path);
    const size_t slash = p.rfind('/');
    info.entry = slash == std::string::npos ? p : p.substr(slash + 1);
    // "a/b.txt" gives directory "a" and entry "b.txt", "/x" gives "/" and "x", and a bare "x"
    // gives ".".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) info.directory = idOf(st);
    info.isLink = lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
    // Returning here leaves kind at Missing, while directory, entry and isLink are already filled
    // for comparing names not yet created.
    if (stat(path, &st) != 0) return info;
    info.id = idOf(st);
    info.links = static_cast<uint64_t>(st.st_nlink);
    if (S_ISREG(st.st_mode)) {
        info.kind = PathKind::Regular;
        info.executable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    } else if (S_ISDIR(st.st_mode)) {
        info.kind = PathKind::Directory;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        info.kind = PathKind::Device;
    } else {
        info.kind = PathKind::Other;
    }
    return info;
}

bool sameFile(const PathInfo& a, const PathInfo& b) {
    // When both exist, the names do not matter, so hard links and symbolic links to one file count
    // as the same. If either is missing, directory and exact entry name decide.
    if (a.kind != PathKind::Missing && b.kind != PathKind::Missing)
        return a.id.device == b.id.device && a.id.inode == b.id.inode;
    return a.directory.known && b.directory.known && a.directory.device == b.directory.device &&
           a.directory.inode == b.directory.inode && a.entry == b.entry;
}

namespace {

struct LockHolder {
    int pid;
    int parent;
};

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The parent of process `pid` (field 4 of its stat line, after the command
// name in parentheses), or 0.
int parentOf(int pid) {
    const std::string stat = firstLine("/proc/" + std::to_string(pid) + "/stat");
    // The command name may itself hold spaces or parentheses, so the last ')' is sought. From "42
    // (my prog) S 17" the rest is " S 17", giving state "S" and parent 17.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    return parent;
}

// Whether descriptor `fd` of process `pid` carries a whole-file lock.
bool carriesLock(const std::string& pid, const char* fd) {
    std::ifstream in("/proc/" + pid + "/fdinfo/" + fd);
    std::string line;
    while (std::getline(in, line)) {
        // The kernel lists a descriptor's locks in fdinfo; FLOCK tells a flock from a record lock,
        // which is shown as POSIX.
        if (line.compare(0, 5, "lock:") == 0 && line.find("FLOCK") != std::string::npos) return true;
    }
    return false;
}

// Every process (but this one) with an open file of the directory `here`
// that carries a lock.
std::vector<LockHolder> lockHolders(const struct stat& here) {
    std::vector<LockHolder> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    const int self = getpid();
    while (const dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Only entries that are wholly numeric are processes.
        if (end == e->d_name || *end != '\0' || pid == self) continue;
        const std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (!fds) continue;
        bool holds = false;
        while (const dirent* f = readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            struct stat st;
            // stat follows the /proc link to the open file itself, so device and inode identify
            // the directory whatever path it was opened by.
            if (stat((fdDir + "/" + f->d_name).c_str(), &st) != 0) continue;
            if (st.st_dev != here.st_dev || st.st_ino != here.st_ino) continue;
            if (carriesLock(e->d_name, f->d_name)) {
                holds = true;
                break;
            }
        }
        closedir(fds);
        if (holds) found.push_back(LockHolder{int(pid), parentOf(int(pid))});
    }
    closedir(proc);
    return found;
}

}  // namespace

bool directoryLockHolder(int& pid, std::string& name) {
    pid = 0;
    name.clear();
    struct stat here;
    if (stat(".", &here) != 0) return false;
    const std::vector<LockHolder> holders = lockHolders(here);
    for (const LockHolder& h : holders) {
        bool parentHolds = false;
        // With holders 100 (parent 1) and 101 (parent 100), 101 is passed over and 100 reported.
        // Once 100 has gone, 101 has no parent in the list and is reported itself.
        for (const LockHolder& other : holders) parentHolds = parentHolds || other.pid == h.parent;
        if (parentHolds) continue;
        pid = h.pid;
        name = firstLine("/proc/" + std::to_string(h.pid) + "/comm");
        return true;
    }
    return false;
}

bool entryExists(const char* name) {
    struct stat st;
    return lstat(name, &st) == 0;
}

std::string onlyEntryMatchingCase(const char* name) {
    DIR* d = opendir(".");
    if (!d) return std::string();
    std::string found;
    int matches = 0;
    while (const dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name) == 0) {
            ++matches;
            found = e->d_name;
        }
    }
    closedir(d);
    // With both "Data.txt" and "DATA.TXT" present, the count is 2 and the result is empty, even if
    // one matches exactly.
    return matches == 1 ? found : std::string();
}

bool mayReplaceFile(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0 || S_ISLNK(st.st_mode)) return true;
    // A rename needs write permission on the directory only, so the file's own write protection
    // has to be asked for here.
    return S_ISREG(st.st_mode) && access(path, W_OK) == 0;
}
