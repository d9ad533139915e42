// Which names a lupra run may write: the run's own files are recognised by
// device and inode (under any name or link), names not yet there by their
// directory entry.
#include "sweep/driver/run_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/output_files.h"
#include "sweep/model/report_tables.h"

namespace {

constexpr size_t kNameLength = 4096;    // longest data file name kept
constexpr size_t kSettingsMax = 65536;  // the settings file is five short lines
constexpr int kSpeciesLine = 4;         // setup.rix names the species file on line 4
constexpr size_t kSpeciesField = 40;    // in its first 40 characters

// A file of the run, with what to call it in a message.
struct RunFile {
    std::string name;
    const char* what;
    PathInfo info;
};

// Line `number` (from 1) of a text: lines end with CR, LF or CR LF, and a
// byte-order mark before the first is not part of it.
std::string lineOf(const std::string& text, int number) {
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (int k = 1; at <= text.size(); ++k) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        if (k == number) return text.substr(at, end - at);
        if (end == text.size()) break;
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return std::string();
}

// The species file named in the settings, as the calculator reads it:
// the first 40 characters of line 4, trailing blanks removed.
std::string speciesFileName(FILE* settings) {
    std::string text(kSettingsMax, '\0');
    text.resize(std::fread(&text[0], 1, kSettingsMax, settings));
    std::string name = lineOf(text, kSpeciesLine).substr(0, kSpeciesField);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// A data file as the calculator finds it (the current directory first, then
// the data folders); false when it finds none.
bool findDataFile(const char* name, std::string& opened, FILE** keepOpen = nullptr) {
    char found[kNameLength];
    char why[kNameLength];
    FILE* f = openDataFile(name, found, sizeof found, why);
    if (!f) return false;
    opened = found;
    if (keepOpen) {
        *keepOpen = f;
    } else {
        std::fclose(f);
    }
    return true;
}

void add(std::vector<RunFile>& files, const std::string& name, const char* what) {
    if (!name.empty()) files.push_back(RunFile{name, what, describePath(name.c_str())});
}

// The files the run reads or runs, as the calculator will find them.
std::vector<RunFile> filesRead(const RunFileNames& names) {
    std::vector<RunFile> files;
    add(files, names.calculator, "the calculator");
    std::string opened;
    FILE* settings = nullptr;
    if (findDataFile("setup.rix", opened, &settings)) {
        add(files, opened, "the settings file");
        const std::string species = speciesFileName(settings);
        std::fclose(settings);
        if (!species.empty() && findDataFile(species.c_str(), opened)) add(files, opened, "the species file");
    }
    if (findDataFile("RIXCODED.DAF", opened)) add(files, opened, "the database");
    add(files, names.parameters, "the parameter file");
    return files;
}

void refuse(const char* role, const std::string& name, const std::string& reason) {
    std::fprintf(stderr, "cannot write %s %s: %s\n", role, printableText(name).c_str(), printableText(reason).c_str());
}

// The run file that `info` is, or nullptr.
const RunFile* whichRunFile(const PathInfo& info, const std::vector<RunFile>& files) {
    for (const RunFile& f : files) {
        if (sameFile(info, f.info)) return &f;
    }
    return nullptr;
}

// The chart or the CSV file: replaced through a temporary file (as before),
// so only what the name reaches matters.
bool outputNameIsSafe(const char* role, const std::string& name, const std::vector<RunFile>& files) {
    const PathInfo info = describePath(name.c_str());
    if (const RunFile* f = whichRunFile(info, files)) {
        refuse(role, name, std::string("it is ") + f->what + " " + f->name);
        return false;
    }
    if (info.kind == PathKind::Directory) refuse(role, name, "it is a directory");
    if (info.kind == PathKind::Device) refuse(role, name, "it is a device");
    if (info.executable) refuse(role, name, "it is an executable file");
    return info.kind != PathKind::Directory && info.kind != PathKind::Device && !info.executable;
}

// The case input: nothing there, or a regular file with one name that is
// none of the run's other files.
bool caseInputIsSafe(const std::string& name, const std::vector<RunFile>& files) {
    const char* role = "the case input";
    const PathInfo info = describePath(name.c_str());
    const RunFile* f = info.kind == PathKind::Missing ? nullptr : whichRunFile(info, files);
    const std::string which = f ? std::string(" to ") + f->what + " " + f->name : std::string();
    if (info.isLink) {
        refuse(role, name, "it is a symbolic link" + (info.kind == PathKind::Missing ? " to no file" : which));
        return false;
    }
    if (info.kind == PathKind::Missing) return true;
    if (info.kind == PathKind::Directory) {
        refuse(role, name, "it is a directory");
        return false;
    }
    if (info.kind != PathKind::Regular) {
        refuse(role, name, "it is not a regular file");
        return false;
    }
    if (info.links > 1) {
        refuse(role, name, f ? "it is a hard link" + which : "it is a file of " + std::to_string(info.links) +
                                                                 " names (hard links)");
        return false;
    }
    if (f) {
        refuse(role, name, std::string("it is ") + f->what + " " + f->name);
        return false;
    }
    return true;
}

}  // namespace

bool runFileNamesAreSafe(const RunFileNames& names) {
    const std::vector<RunFile> read = filesRead(names);
    // The chart is checked against every other file, the CSV file against
    // all but the chart (that pair is the chart's check), the case input
    // against all of them.
    std::vector<RunFile> others = read;
    add(others, names.caseInput, "the case input");
    add(others, kReportFileName, "the calculator's report");
    std::vector<RunFile> forChart = others;
    add(forChart, names.csv, "the CSV file");
    if (!outputNameIsSafe("the chart", names.chart, forChart)) return false;
    if (!names.csv.empty() && !outputNameIsSafe("the CSV file", names.csv, others)) return false;
    std::vector<RunFile> forCase = read;
    add(forCase, kReportFileName, "the calculator's report");
    add(forCase, names.chart, "the chart");
    add(forCase, names.csv, "the CSV file");
    return caseInputIsSafe(names.caseInput, forCase);
}
