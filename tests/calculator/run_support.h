// Helpers of the run-control tests: scratch directories and whole files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/calculator/case_run.h"

namespace runtest {

using caserun::readFile;
using caserun::writeFile;

inline bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }


inline void copyFile(const std::string& from, const std::string& to) { writeFile(to, readFile(from)); }

using caserun::drain;

// A fresh scratch directory, removed with its files at the end of the test.
class TempDir {
public:
    TempDir() {
        path_ = caserun::makeScratchDir("tarvo_test");
        if (path_.empty()) {
            ADD_FAILURE() << "no scratch directory could be made";
            path_ = ".";
        }
    }
    ~TempDir() {
        if (path_ != ".") caserun::removeTree(path_);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Work inside a directory for the lifetime of the object (the calculator
// opens its files by name in the current directory).
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) {
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : "/";
        if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
    }
    ~InDirectory() {
        if (chdir(old_.c_str()) != 0) std::fprintf(stderr, "could not return to %s\n", old_.c_str());
    }

private:
    std::string old_;
};

// Compare with a golden file; with TARVO_REGEN_GOLDENS=1 in the environment
// rewrite it instead (tools/regen_goldens.sh).
inline void expectGolden(const std::string& actual, const std::string& goldenPath) {
    const char* regen = std::getenv("TARVO_REGEN_GOLDENS");
    if (regen && std::string(regen) == "1") {
        writeFile(goldenPath, actual);
        return;
    }
    ASSERT_TRUE(fileExists(goldenPath)) << "missing golden " << goldenPath;
    EXPECT_EQ(actual, readFile(goldenPath)) << "differs from " << goldenPath;
}

}  // namespace runtest
