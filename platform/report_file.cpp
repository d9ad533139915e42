// The report written beside its name and renamed into place: see report_file.h.
#include "platform/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr int kLockTries = 20;  // the temporary file replaced under us this often is given up on

void copyText(char* dst, size_t n, const std::string& s) {
    if (n == 0) return;
    size_t k = s.size() < n - 1 ? s.size() : n - 1;
    std::memcpy(dst, s.data(), k);
    dst[k] = '\0';
}

// Whether an existing file may be replaced by the report: false, with the
// reason in `why`, when it may not.
bool mayBeReport(const struct stat& st, const ProtectedFile* keep, int32_t count, char* why, size_t n) {
    for (int32_t k = 0; k < count; ++k) {
        const FileId& id = keep[k].id;
        if (id.known && id.device == static_cast<uint64_t>(st.st_dev) && id.inode == static_cast<uint64_t>(st.st_ino)) {
            copyText(why, n, std::string("is ") + keep[k].what + ", which it would overwrite");
            return false;
        }
    }
    if (S_ISDIR(st.st_mode)) {
        copyText(why, n, "is a directory");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        copyText(why, n, "is not a regular file");
        return false;
    }
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
        copyText(why, n, "is an executable file, which it would overwrite");
        return false;
    }
    return true;
}

bool hasControlBytes(const std::string& s) {
    for (unsigned char c : s)
        if (c < 32 || c == 127) return true;
    return false;
}

// The mode a new file gets from open(..., 0644): 0644 less the umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0644 & ~mask;
}

// Opens and write-locks the temporary file `tmp`. Returns the descriptor,
// or -1 with `busy` set (another process holds the lock: `busyPid`, 0 when
// the system does not say, as for a process of another namespace) or
// `err` set.
int lockTemporary(const std::string& tmp, bool& busy, int& busyPid, int& err) {
    busy = false;
    busyPid = 0;
    err = 0;
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        // No link is followed and no pipe waited on: the name is our own.
        const int fd = open(tmp.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0) {
            err = errno;
            return -1;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            err = errno != 0 && !S_ISREG(st.st_mode) ? EEXIST : errno;
            close(fd);
            return -1;
        }
        struct flock lk {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &lk) != 0) {
            const int e = errno;
            if (e == EACCES || e == EAGAIN) {
                struct flock who {};
                who.l_type = F_WRLCK;
                who.l_whence = SEEK_SET;
                const bool held = fcntl(fd, F_GETLK, &who) != 0 || who.l_type != F_UNLCK;
                close(fd);
                if (!held) continue;  // released meanwhile: try again
                busy = true;
                busyPid = who.l_type != F_UNLCK && who.l_pid > 0 ? int(who.l_pid) : 0;
                return -1;
            }
            err = e;
            close(fd);
            return -1;
        }
        // The name may have been renamed into place (or removed) by the run
        // that held the lock before us: then the lock is on a file that is
        // no longer the temporary one.
        struct stat now {};
        if (lstat(tmp.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) return fd;
        close(fd);
    }
    err = EAGAIN;
    return -1;
}

}  // namespace

FILE* createReport(const char* name, const ProtectedFile* keep, int32_t count, ReportRefusal& refused,
                   char* why, size_t n, ReportFile& out) {
    refused = ReportRefusal::None;
    out.path[0] = '\0';
    out.temporary[0] = '\0';
    const std::string path = withoutDrive(name);
    if (path.empty()) {
        copyText(why, n, "no file name given");
        return nullptr;
    }
    if (hasControlBytes(path)) {
        copyText(why, n, "holds control characters");
        refused = ReportRefusal::Rules;
        return nullptr;
    }
    // Look at what the name reaches (through a link, for the rules), then
    // at the name itself: a plain file there gives the report its mode.
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !mayBeReport(st, keep, count, why, n)) {
        refused = ReportRefusal::Rules;
        return nullptr;
    }
    struct stat lst {};
    const bool entry = lstat(path.c_str(), &lst) == 0;
    if (!exists && entry && S_ISLNK(lst.st_mode)) {
        copyText(why, n, "is a link to no file");
        refused = ReportRefusal::Rules;
        return nullptr;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        copyText(why, n, "is a directory");
        refused = ReportRefusal::Rules;
        return nullptr;
    }
    const std::string tmp = dir + "." + base + ".tarvo-new";
    if (tmp.size() >= sizeof out.temporary || path.size() >= sizeof out.path) {
        copyText(why, n, "cannot create: the name is too long");
        return nullptr;
    }
    bool busy = false;
    int busyPid = 0;
    int err = 0;
    const int fd = lockTemporary(tmp, busy, busyPid, err);
    if (fd < 0) {
        if (busy) {
            copyText(why, n, "is being written by another tarvo run" +
                                 (busyPid > 0 ? " (process " + std::to_string(busyPid) + ")" : std::string()));
            refused = ReportRefusal::Busy;
        } else {
            copyText(why, n, std::string("cannot create: ") + std::strerror(err));
        }
        return nullptr;
    }
    copyText(out.path, sizeof out.path, path);
    copyText(out.temporary, sizeof out.temporary, tmp);
    // A temporary file a killed run left behind is emptied and taken over.
    const mode_t mode = entry && S_ISREG(lst.st_mode) ? (lst.st_mode & 0666) : newFileMode();
    const int flags = fcntl(fd, F_GETFL);
    FILE* f = nullptr;
    if (ftruncate(fd, 0) == 0 && fchmod(fd, mode) == 0 && flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        f = fdopen(fd, "wb");
    if (!f) {
        copyText(why, n, std::string("cannot create: ") + std::strerror(errno));
        discardReport(out);
        close(fd);
    }
    return f;
}

bool commitReport(ReportFile& file, char* why, size_t n) {
    if (file.path[0] == '\0') return true;
    const bool ok = rename(file.temporary, file.path) == 0;
    if (!ok) {
        copyText(why, n, std::string("cannot put the report in place: ") + std::strerror(errno));
        discardReport(file);
        return false;
    }
    file.path[0] = '\0';
    file.temporary[0] = '\0';
    return true;
}

void discardReport(ReportFile& file) {
    if (file.path[0] == '\0') return;
    unlink(file.temporary);
    file.path[0] = '\0';
    file.temporary[0] = '\0';
}
