// The calculator as a user runs it: the staged tarvo executable on a case
// file in a scratch directory, and the figures of each case read back from
// its report. A run that ends early (a run-time error) is restarted after
// the case that ended it, so that one case cannot take the later ones with
// it.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace reportcases {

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

// One case of a report, as printed.
struct Case {
    bool computed = false;   // the case's heading is in the report and its run did not end inside it
    std::string failure;     // why not: the run's last line on standard error
    std::string chamberLine, exhaustLine, frozenLine, shiftingLine;  // the printed state and performance lines
    std::string stateHeader, performanceHeader;  // the column headings above them
    std::vector<std::pair<std::string, double>> chamberSpecies, exitSpecies;  // name, moles
    double chamberMoles = NAN, exitMoles = NAN;  // gas plus condensed
    std::string text;        // the case's whole report
};

// A printed number; NaN for a field of asterisks or no number.
inline double field(const std::string& tok) {
    char* end = nullptr;
    const double v = std::strtod(tok.c_str(), &end);
    return (end && *end == 0 && !tok.empty()) ? v : NAN;
}

inline std::vector<std::string> tokens(const std::string& line) {
    std::istringstream s(line);
    std::vector<std::string> t;
    std::string w;
    while (s >> w) t.push_back(w);
    return t;
}

inline double token(const std::string& line, int k) {  // k < 0 counts from the end
    const std::vector<std::string> t = tokens(line);
    const int n = int(t.size());
    const int i = k < 0 ? n + k : k;
    return i >= 0 && i < n ? field(t[i]) : NAN;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\n' || c == '\f') {  // a page ends with a form feed, the next page's first line after it
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The species list that follows "NUMBER MOLS GAS AND CONDENSED=" at line i.
inline void readSpecies(const std::vector<std::string>& L, size_t i, std::vector<std::pair<std::string, double>>& sp,
                        double& moles) {
    moles = token(L[i], -2) + token(L[i], -1);
    for (size_t k = i + 1; k < L.size(); ++k) {
        const std::vector<std::string> t = tokens(L[k]);
        if (t.empty()) {
            if (!sp.empty()) return;
            continue;
        }
        if (t[0] == "THE") return;
        for (size_t j = 0; j + 1 < t.size(); j += 2) sp.emplace_back(t[j + 1], field(t[j]));
    }
}

inline void parseCase(Case& c) {
    const std::vector<std::string> L = lines(c.text);
    int block = 0;  // 1 chamber, 2 exhaust
    for (size_t i = 0; i < L.size(); ++i) {
        const std::string& l = L[i];
        if (l.find("CHAMBER RESULTS FOLLOW") != std::string::npos) block = 1;
        if (l.find("EXHAUST RESULTS FOLLOW") != std::string::npos) block = 2;
        if (l.compare(0, 6, " T(K) ") == 0 && i + 1 < L.size()) {
            (block == 2 ? c.exhaustLine : c.chamberLine) = L[i + 1];
            c.stateHeader = l;
        } else if (l.find("NUMBER MOLS GAS AND CONDENSED=") != std::string::npos) {
            if (block == 2)
                readSpecies(L, i, c.exitSpecies, c.exitMoles);
            else
                readSpecies(L, i, c.chamberSpecies, c.chamberMoles);
        } else if (l.compare(0, 7, "IMPULSE") == 0 && i + 2 < L.size()) {
            c.performanceHeader = l;
            c.frozenLine = L[i + 1];
            c.shiftingLine = L[i + 2];
        }
    }
}

// The report split at its case headings (" Case  n of  m"), by case number.
inline std::map<int, std::string> splitCases(const std::string& report) {
    std::map<int, std::string> out;
    int cur = 0;
    size_t pos = 0;
    while (pos < report.size()) {
        size_t end = report.find('\n', pos);
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(pos, end - pos + 1);
        int n = 0;
        if (std::sscanf(line.c_str(), " Case %d of", &n) == 1 && line.compare(0, 5, " Case") == 0) cur = n;
        if (cur > 0) out[cur] += line;
        pos = end + 1;
    }
    return out;
}

struct Run {
    int status = -1;
    std::string report, console, errors;
};

// Fields of a fixed-column line under its heading: each field ends where
// its column label ends (numbers are right-aligned under their labels).
inline std::vector<std::pair<std::string, std::string>> columns(const std::string& heading, const std::string& line) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t from = 0, k = 0;
    while (k < heading.size()) {
        while (k < heading.size() && heading[k] == ' ') ++k;
        const size_t start = k;
        while (k < heading.size() && heading[k] != ' ') ++k;
        if (k == start) break;
        if (heading.compare(start, k - start, "IS") == 0 && heading.compare(k, 3, " EX") == 0) k += 3;  // "IS EX"
        std::string f = from < line.size() ? line.substr(from, k - from) : std::string();
        f.erase(0, f.find_first_not_of(' '));
        f.erase(f.find_last_not_of(' ') + 1);
        out.emplace_back(heading.substr(start, k - start), f);
        from = k;
    }
    return out;
}

// Runs the staged tarvo on `input` (a whole case file) in a fresh scratch
// directory and reads the report named on its line 1.
inline Run runTarvo(const std::string& input) {
    Run r;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = ".";
    std::string tmpl = (base / "tarvo_cases_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return r;
    const std::string d = tmpl;
    for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT"})
        writeFile(d + "/" + f, readFile(std::string(TARVO_RUN_DIR) + "/" + f));
    writeFile(d + "/INPUT.DAT", input);
    std::string reportName = input.substr(0, input.find_first_of("\r\n"));
    reportName.erase(reportName.find_last_not_of(' ') + 1);
    const std::string cmd =
        "cd '" + d + "' && /usr/bin/timeout 300 '" TARVO_RUN_DIR "/tarvo' </dev/null >console.txt 2>errors.txt";
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.report = readFile(d + "/" + reportName);
    r.console = readFile(d + "/console.txt");
    r.errors = readFile(d + "/errors.txt");
    std::filesystem::remove_all(d, ec);
    return r;
}

inline std::string lastLine(const std::string& s) {
    const std::vector<std::string> L = lines(s);
    for (size_t k = L.size(); k-- > 0;)
        if (!L[k].empty()) return L[k];
    return std::string();
}

// Runs `caseLines` (one record each) after the head of a case file (lines
// 1 to the codes, with the case count left to be filled in: `head(count)`),
// restarting after a case that ended the run. Returns one Case per line.
template <class Head>
std::vector<Case> runCaseLines(const Head& head, const std::vector<std::string>& caseLines) {
    std::vector<Case> out(caseLines.size());
    size_t first = 0;
    while (first < caseLines.size()) {
        std::string input = head(int(caseLines.size() - first));
        for (size_t k = first; k < caseLines.size(); ++k) input += caseLines[k] + "\n";
        const Run r = runTarvo(input);
        const std::map<int, std::string> cases = splitCases(r.report);
        size_t last = first;  // one past the last case read
        for (const auto& c : cases) {
            const size_t k = first + size_t(c.first) - 1;
            if (k >= caseLines.size()) continue;
            out[k].text = c.second;
            out[k].computed = true;
            parseCase(out[k]);
            last = std::max(last, k + 1);
        }
        if (r.status == 0) {
            if (last == caseLines.size()) break;
            out[last].failure = "not in the report";
            first = last + 1;
            continue;
        }
        // The run ended inside its last case shown (or before the first).
        const size_t failed = last > first ? last - 1 : first;
        out[failed].computed = false;
        out[failed].failure = "run ended with status " + std::to_string(r.status) + ": " + lastLine(r.errors);
        first = failed + 1;
    }
    return out;
}

}  // namespace reportcases
