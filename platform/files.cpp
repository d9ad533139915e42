// Files by name, with drive prefixes dropped and a case-blind fallback.
#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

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

}  // namespace

FILE* openForReading(const char* name, char* opened, size_t n, char* why) {
    std::string path = withoutDrive(name);
    if (path.empty()) {
        copyText(why, n, "no file name given");
        return nullptr;
    }
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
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
                copyText(opened, n, other);
                return f;
            }
            err = errno;
        }
    }
    copyText(why, n, std::string("cannot open: ") + std::strerror(err));
    return nullptr;
}

FILE* createForWriting(const char* name, char* why, size_t n) {
    std::string path = withoutDrive(name);
    if (path.empty()) {
        copyText(why, n, "no file name given");
        return nullptr;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) copyText(why, n, std::string("cannot create: ") + std::strerror(errno));
    return f;
}

bool isOpenFile(const char* name, FILE* f) {
    if (!f) return false;
    struct stat byName {}, open {};
    if (stat(withoutDrive(name), &byName) != 0 || fstat(fileno(f), &open) != 0) return false;
    return byName.st_dev == open.st_dev && byName.st_ino == open.st_ino;
}
