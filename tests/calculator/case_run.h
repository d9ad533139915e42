// Running whole case files through the calculator in-process: a scratch
// directory holding the bundled data files and the case file as INPUT.DAT,
// the clock fixed so that reports are reproducible.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "calculator/run/run.h"
#include "platform/clock.h"

namespace caserun {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Everything written to a stdio stream opened with tmpfile().
inline std::string drain(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

// A new directory under the system's temporary directory (TMPDIR or its
// default), named `prefix` and six random characters; empty on failure.
inline std::string makeScratchDir(const char* prefix) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = ".";
    std::string tmpl = (base / (std::string(prefix) + "_XXXXXX")).string();
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

inline void removeTree(const std::string& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

// The bundled species file with the heat-capacity coefficient a1 of the gas
// `name` (as the file spells it, 8 characters) set to 1e38 in its first
// `ranges` fit ranges (1: below 1000 K only, 2: both): its enthalpy
// overflows wherever those fits apply.
inline std::string overflowingSpecies(const char* name, int ranges) {
    std::string sp = readFile(std::string(TARVO_RUN_DIR) + "/JANNAF.DAT");
    const size_t record = 152;
    for (size_t at = record; at + record <= sp.size(); at += record) {
        if (sp.compare(at + 4, 8, name) != 0) continue;
        const float big = 1.0e38f;
        for (int m = 0; m < ranges; ++m) std::memcpy(&sp[at + 72 + 40 * size_t(m)], &big, sizeof big);
    }
    return sp;
}

struct CaseRun {
    int32_t status = -1;          // MAIN's exit status
    std::string report;           // the report file named on line 1 of the case file
    std::unique_ptr<CalcState> S; // the state after the run (results of the last case)
};

// 22 Dec 2026, 09:30:00.00: the date and time in every case heading.
constexpr ClockReading kFixedTime = {2026, 12, 22, 9, 30, 0, 0};

inline void closeIfOpen(FILE*& f) {
    if (f && f != stdout && f != stderr && f != stdin) std::fclose(f);
    f = nullptr;
}

// Runs MAIN on `input` (the text of a case file) in a scratch directory that
// holds setup.rix, RIXCODED.DAF and JANNAF.DAT from the staged run directory
// (or, when `species` is given, those bytes as JANNAF.DAT).
// `prepare`, when given, is called with `context` on the initialised state
// just before MAIN (to install a hook, for instance).
inline CaseRun runCases(const std::string& input, const std::string& reportName,
                        void (*prepare)(CalcState&, void*) = nullptr, void* context = nullptr,
                        const std::string* species = nullptr) {
    CaseRun r;
    const std::string d = makeScratchDir("tarvo_perf");
    if (d.empty()) return r;
    for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT"})
        writeFile(d + "/" + f, readFile(std::string(TARVO_RUN_DIR) + "/" + f));
    if (species) writeFile(d + "/JANNAF.DAT", *species);
    writeFile(d + "/INPUT.DAT", input);
    char old[4096];
    if (!getcwd(old, sizeof old) || chdir(d.c_str()) != 0) return r;
    // The banner waits for Enter: give it an ended input.
    if (!std::freopen("/dev/null", "r", stdin)) return r;
    fixClock(&kFixedTime);
    r.S.reset(new CalcState);
    initCalcState(*r.S);
    if (prepare) prepare(*r.S, context);
    r.status = MAIN(*r.S);
    fixClock(nullptr);
    Streams& io = r.S->io;
    closeIfOpen(io.caseInput);
    closeIfOpen(io.database);
    closeIfOpen(io.species);
    closeIfOpen(io.settings);
    r.report = readFile(d + "/" + reportName);
    if (chdir(old) != 0) std::fprintf(stderr, "could not return to %s\n", old);
    removeTree(d);
    return r;
}

}  // namespace caserun
