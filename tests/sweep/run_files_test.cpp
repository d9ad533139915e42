// What lupra may write and what it refuses, end to end: a copy of lupra with
// the calculator's data files and a stand-in calculator in a scratch
// directory, a folder outside it, and for each case the message, the exit
// status, and every file the run did not mean to write byte-identical
// afterwards (links compared by their targets).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "tests/sweep/sweep_test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kRunDir = TARVO_RUN_DIR;
const std::string kFixtures = std::string(TARVO_FIXTURES) + "/sweep/";

// Three cases matching the report fixture report_mode1.txt.
const char kParameters[] = "1\n7.0\n160 10 20 5\n2\n1 84\n84 16\n";

// The stand-in calculator writes the fixture report and ends normally.
const std::string kCalculator = "cp '" + kFixtures + "report_mode1.txt' print.txt\n";

// Everything under `root`: a regular file by its bytes, a link by its
// target, a directory by its kind.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        if (it->is_symlink()) {
            files[name] = "link to " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            files[name] = "directory";
        } else {
            // Size and hash: a difference is shown without the bytes.
            const std::string bytes = readFile(it->path().string());
            files[name] = "file of " + std::to_string(bytes.size()) + " bytes, hash " +
                          std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return files;
}

struct Box {
    TempDir root;  // work/ is the current directory of the run, outside/ lies beside it
    TempDir logs;
    fs::path work, outside;
    Box(const std::string& calculator, const std::string& parameters) {
        work = root.path / "work";
        outside = root.path / "outside";
        fs::create_directory(work);
        fs::create_directory(outside);
        writeFile((outside / "notes.txt").string(), "my notes\n");
        fs::copy_file(kRunDir + "/lupra", work / "lupra");
        for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT"}) fs::copy_file(kRunDir + "/" + f, work / f);
        writeFile((work / "tarvo").string(), "#!/bin/sh\n" + calculator);
        chmod((work / "tarvo").c_str(), 0755);
        writeFile((work / "lupra.par").string(), parameters);
        // An earlier run's results, which a refused run must leave alone.
        writeFile((work / "print.txt").string(), "an earlier report\n");
        writeFile((work / "lupra.gif").string(), "an earlier chart\n");
    }
    std::string at(const std::string& name) const { return (work / name).string(); }
    int run(const std::string& args, std::string& out, std::string& err) const {
        const std::string cmd = "cd '" + work.string() + "' && /usr/bin/timeout 60 ./lupra -noscr " + args +
                                " </dev/null >'" + logs.file("out") + "' 2>'" + logs.file("err") + "'";
        const int rc = std::system(cmd.c_str());
        out = readFile(logs.file("out"));
        err = readFile(logs.file("err"));
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
};

const char kRefused[] = "\nHit any key...\n\n";

}  // namespace

TEST(RunFiles, EveryNameByIdentity) {
    struct Case {
        const char* what;
        std::function<void(Box&)> prepare;
        std::string args;
        int status;
        std::string err;              // "$WORK" stands for the run's directory
        std::set<std::string> written;  // files under work/ the run may change
        std::string parameters = kParameters;
        std::string calculator = kCalculator;
    } cases[] = {
        // The case input.
        {"case input a link to a file outside", [](Box& b) { fs::create_symlink("../outside/notes.txt", b.at("input.dat")); },
         "", 1, "cannot write the case input input.dat: it is a symbolic link", {}},
        {"case input a link to the species file", [](Box& b) { fs::create_symlink("JANNAF.DAT", b.at("INPUT.DAT")); }, "",
         1, "cannot write the case input INPUT.DAT: it is a symbolic link to the species file JANNAF.DAT", {}},
        {"case input a hard link to the database", [](Box& b) { fs::create_hard_link(b.at("RIXCODED.DAF"), b.at("input.dat")); },
         "", 1, "cannot write the case input input.dat: it is a hard link to the database RIXCODED.DAF", {}},
        {"case input a hard link to a file outside",
         [](Box& b) { fs::create_hard_link(b.outside / "notes.txt", b.at("Input.Dat")); }, "", 1,
         "cannot write the case input Input.Dat: it is a file of 2 names (hard links)", {}},
        {"case input a dangling link", [](Box& b) { fs::create_symlink("../outside/new.txt", b.at("input.dat")); }, "", 1,
         "cannot write the case input input.dat: it is a symbolic link to no file", {}},
        {"calculator's name of the case input a dangling link",
         [](Box& b) { fs::create_symlink("../outside/INPUT.DAT", b.at("INPUT.DAT")); }, "", 1,
         "cannot write the case input INPUT.DAT: it is a symbolic link to no file", {}},
        {"case input a directory", [](Box& b) { fs::create_directory(b.at("input.dat")); }, "", 1,
         "cannot write the case input input.dat: it is a directory", {}},
        {"case input the parameter file", [](Box& b) { writeFile(b.at("input.dat"), kParameters); }, "-par:input.dat", 1,
         "cannot write the case input input.dat: it is the parameter file input.dat", {}},
        // The chart and the CSV file.
        {"chart the calculator", [](Box&) {}, "-gif:tarvo", 1, "cannot write the chart tarvo: it is the calculator $WORK/tarvo",
         {}},
        {"CSV file the species file", [](Box&) {}, "-csv:JANNAF.DAT", 1,
         "cannot write the CSV file JANNAF.DAT: it is the species file JANNAF.DAT", {}},
        {"chart the parameter file", [](Box&) {}, "-gif:lupra.par", 1,
         "cannot write the chart lupra.par: it is the parameter file lupra.par", {}},
        {"chart the settings", [](Box&) {}, "-gif:./setup.rix", 1,
         "cannot write the chart ./setup.rix: it is the settings file setup.rix", {}},
        {"CSV file the database through a link", [](Box& b) { fs::create_symlink("RIXCODED.DAF", b.at("r.csv")); },
         "-csv:r.csv", 1, "cannot write the CSV file r.csv: it is the database RIXCODED.DAF", {}},
        {"chart the report not yet there", [](Box&) {}, "-gif:print.txt", 1,
         "cannot write the chart print.txt: it is the calculator's report print.txt", {}},
        {"chart the case input not yet there", [](Box&) {}, "-gif:input.dat", 1,
         "cannot write the chart input.dat: it is the case input input.dat", {}},
        {"chart and CSV file one name", [](Box&) {}, "-csv:lupra.gif", 1,
         "cannot write the chart lupra.gif: it is the CSV file lupra.gif", {}},
        {"chart an executable", [](Box&) {}, "-gif:lupra", 1, "cannot write the chart lupra: it is an executable file", {}},
        {"chart a directory", [](Box&) {}, "-gif:../outside", 1, "cannot write the chart ../outside: it is a directory", {}},
        {"chart a directory whose name holds a control byte", [](Box& b) { fs::create_directory(b.at("d\ax")); },
         "\"-gif:$(printf 'd\\007x')\"", 1, "cannot write the chart d?x: it is a directory", {}},
        {"CSV file a device", [](Box&) {}, "-csv:/dev/full", 1, "cannot write the CSV file /dev/full: it is a device", {}},
        // Names that are safe: written as before.
        {"case input an earlier one", [](Box& b) { writeFile(b.at("input.dat"), "old\n"); }, "", 0, "", {"input.dat", "print.txt", "lupra.gif"}},
        {"chart a link to a file outside: the link is replaced",
         [](Box& b) {
             fs::remove(b.at("lupra.gif"));
             fs::create_symlink("../outside/notes.txt", b.at("lupra.gif"));
         }, "-csv:r.csv", 0, "",
         {"input.dat", "print.txt", "lupra.gif", "r.csv"}},
        // The parameter file as other editors and systems write it.
        {"parameter file with a byte-order mark", [](Box&) {}, "", 0, "", {"input.dat", "print.txt", "lupra.gif"},
         "\xEF\xBB\xBF" + std::string(kParameters)},
        {"parameter file with CR line ends", [](Box&) {}, "", 0, "", {"input.dat", "print.txt", "lupra.gif"},
         "# old Mac\r1\r7.0\r160 10 20 5\r2\r1 84\r84 16\r"},
        {"parameter file with CR LF line ends", [](Box&) {}, "", 0, "", {"input.dat", "print.txt", "lupra.gif"},
         "1\r\n7.0\r\n160 10 20 5\r\n2\r\n1 84\r\n84 16"},
        // Mistakes in the parameter file: nothing is written.
        {"decimal comma", [](Box&) {}, "", 1, "Data on line 2 are wrong.\n'7,5' holds a decimal comma: write 7.5", {},
         "1\n7,5\n160 10 20 5\n2\n1 84\n84 16\n"},
        {"dependent count line left out", [](Box&) {}, "", 1,
         "Data on line 4 are wrong.\nline 4 should be the number of dependent ingredients alone: '1 84' reads as an "
         "ingredient line (is the count line missing?)",
         {}, "1\n7.0\n160 10 20 5\n1 84\n84 16\n"},
        {"chamber pressure in psi", [](Box&) {}, "", 1,
         "Data on line 2 are wrong.\nchamber pressure 1000 MPa is outside the allowed 0.1 to 225.9 MPa", {},
         "1\n1000\n160 10 20 5\n2\n1 84\n84 16\n"},
        {"dependent shares not 100", [](Box&) {}, "", 1,
         "Sum of dependent ingredients is not 100%.\nthe dependent shares add up to 90 %, allowed 99.99 to 100.01 %", {},
         "1\n7.0\n160 10 20 5\n2\n1 74\n84 16\n"},
        // The calculator recorded an input error in its report (status 3):
        // its messages, and no chart, however many cases the report holds.
        {"calculator input error", [](Box&) {}, "", 1,
         "print.txt: WHAT,S Al\nprint.txt: INGREDIENT CARD  2 GOOFED UP.", {"input.dat", "print.txt", "lupra.gif"},
         kParameters,
         "printf ' lupra\\n WHAT,S Al\\n INGREDIENT CARD  2 GOOFED UP.\\n' >print.txt\nexit 3\n"},
        {"calculator input error after complete cases", [](Box&) {}, "", 1,
         "print.txt: INGREDIENT CODE   34 HOLDS NO INGREDIENT.", {"input.dat", "print.txt", "lupra.gif"}, kParameters,
         kCalculator + "echo ' INGREDIENT CODE   34 HOLDS NO INGREDIENT.' >>print.txt\nexit 3\n"},
    };
    // The case input of the plain parameter file, which every run that
    // goes through must write.
    std::string caseInput;
    {
        Box box(kCalculator, kParameters);
        std::string out, err;
        ASSERT_EQ(box.run("", out, err), 0) << err;
        caseInput = readFile(box.at("input.dat"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Box box(c.calculator, c.parameters);
        c.prepare(box);
        const auto before = snapshot(box.root.path);
        std::string out, err;
        const int status = box.run(c.args, out, err);
        EXPECT_EQ(status, c.status);
        std::string want = c.err;
        for (size_t at = want.find("$WORK"); at != std::string::npos; at = want.find("$WORK"))
            want.replace(at, 5, box.work.string());
        EXPECT_EQ(err, c.status == 0 ? "" : want + kRefused);
        auto after = snapshot(box.root.path);
        auto expected = before;
        for (const std::string& f : c.written) {
            expected.erase("work/" + f);
            after.erase("work/" + f);
        }
        EXPECT_EQ(after, expected);
        if (c.status == 0) {
            EXPECT_EQ(out, "Parsing lupra.par\nSpawning tarvo.exe\nParsing print.txt\nWriting lupra.gif\n");
            EXPECT_FALSE(fs::is_symlink(box.work / "lupra.gif"));
            EXPECT_EQ(readFile(box.at("input.dat")), caseInput);
        } else {
            // A run that started the calculator removed the earlier chart and drew none.
            if (c.written.count("print.txt")) {
                EXPECT_FALSE(fs::exists(box.work / "lupra.gif"));
            }
            const std::string parsed = c.args.rfind("-par:", 0) == 0 ? "input.dat" : "lupra.par";
            EXPECT_EQ(out, "Parsing " + parsed + "\n" + (c.written.count("print.txt") ? "Spawning tarvo.exe\n" : ""));
        }
    }
}
