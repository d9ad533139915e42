// Files by name, with drive prefixes dropped and a case-blind fallback.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

const char* withoutDrive(const char* name) {
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return name + 2;
    return name;
}

namespace {

void copyText(char* dst, size_t n, const std::string& s) {
    if (n == 0) return;
    size_t k = s.size() < n - 1 ? s.size() : n - 1;
    std::memcpy(dst, s.data(), k);
    dst[k] = '\0';
}

// The one entry of directory `dir` whose name equals `base` regardless of
// case. Returns 0 when none matches, 2 when several do (then none is chosen,
// since picking one would be a guess), 1 with the name in `found`.
int findCaseBlind(const std::string& dir, const std::string& base, std::string& found) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return 0;
    int matches = 0;
    while (const dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, base.c_str()) == 0) {
            ++matches;
            found = e->d_name;
        }
    }
    closedir(d);
    return matches > 1 ? 2 : matches;
}

constexpr const char* kIsDirectory = "is a directory";

// A directory opens for reading on Linux and then reads as an error or as
// nothing: it is said to be what it is instead.
bool isDirectory(FILE* f) {
    struct stat st {};
    return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FILE* openForReading(const char* name, char* opened, size_t n, char* why) {
    std::string path = withoutDrive(name);
    if (path.empty()) {
        copyText(why, n, "no file name given");
        return nullptr;
    }
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        if (isDirectory(f)) {
            std::fclose(f);
            copyText(why, n, kIsDirectory);
            return nullptr;
        }
        copyText(opened, n, path);
        return f;
    }
    int err = errno;
    if (err == ENOENT) {
        size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string found;
        int m = findCaseBlind(dir, base, found);
        if (m == 2) {
            copyText(why, n, "several files match this name regardless of case");
            return nullptr;
        }
        if (m == 1) {
            std::string other = dir + found;
            if (FILE* f = std::fopen(other.c_str(), "rb")) {
                if (isDirectory(f)) {
                    std::fclose(f);
                    copyText(why, n, kIsDirectory);
                    return nullptr;
                }
                copyText(opened, n, other);
                return f;
            }
            err = errno;
        }
    }
    copyText(why, n, std::string("cannot open: ") + std::strerror(err));
    return nullptr;
}

namespace {

// The folder of the running program, with its final '/'; empty when unknown.
std::string programFolder() {
    char buf[4096];
    const ssize_t k = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (k <= 0) return std::string();
    std::string path(buf, static_cast<size_t>(k));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

FILE* openDataFile(const char* name, char* opened, size_t n, char* why) {
    if (FILE* f = openForReading(name, opened, n, why)) return f;
    // A directory in its place is a mistake to be told, not passed over.
    if (std::strcmp(why, kIsDirectory) == 0) return nullptr;
    const std::string base = withoutDrive(name);
    if (base.empty() || base[0] == '/') return nullptr;
    const std::string folder = programFolder();
    if (folder.empty()) return nullptr;
    char ignored[160];
    for (const std::string& dir : {folder + "../share/tarvo/", folder}) {
        if (FILE* f = openForReading((dir + base).c_str(), opened, n, ignored)) return f;
    }
    return nullptr;
}

FileId identityOf(FILE* f) {
    FileId id{0, 0, 0};
    struct stat st {};
    if (!f) return id;
    const int fd = fileno(f);
    if (fd < 0 || fstat(fd, &st) != 0) return id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.known = 1;
    return id;
}

FILE* openMemoryStream(char** data, size_t* size) { return open_memstream(data, size); }
