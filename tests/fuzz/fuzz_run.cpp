// Fuzz target: whole runs of the calculator. The bytes do not form the case
// file themselves: they choose its pieces (database codes, user formulas,
// weights with zeros among them, pressures, the option digits with ions,
// fixed temperature and the boost and nozzle tables, new propellant blocks),
// and the file is always laid out correctly, so that every run reaches the
// chemistry instead of stopping in the reader. MAIN then runs it in a scratch
// directory with the bundled data. A run fails the target when it crashes or
// trips a sanitizer, when it ends in a run-time error that no well-formed
// case file should meet, when an equilibrium the solver accepted fails the
// equilibrium check (EQCHECK: element balance, element potentials, gas
// pressures, condensed-phase stability), or when the report shows a number
// that is not one ("nan", "inf").
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calculator/run/run.h"
#include "calculator/equilibrium/equilibrium.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

constexpr const char* kReportName = "fuzz_report.txt";

// Choices drawn from the input bytes; 0 once they are used up.
struct Bytes {
    const uint8_t* p;
    size_t n;
    unsigned take(unsigned range) {
        if (range <= 1) return 0;
        unsigned v = 0;
        for (unsigned r = range - 1; r > 0; r >>= 8) {
            v = (v << 8) | (n ? *p : 0);
            if (n) ++p, --n;
        }
        return v % range;
    }
    bool chance(unsigned percent) { return take(100) < percent; }
    float between(float lo, float hi) { return lo + (hi - lo) * float(take(10001)) / 10000.0f; }
};

// A real written with a decimal point, right-aligned in `w` columns.
std::string field(float v, int w, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", w, decimals, double(v));
    std::string s(buf);
    if (decimals == 0) s += '.';
    if (int(s.size()) > w) s = s.substr(s.size() - size_t(w));  // the generator keeps values in range
    return std::string(size_t(w) - s.size(), ' ') + s;
}

std::string integerField(int v, int w) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*d", w, v);
    return buf;
}

// The data the runs use: the codes of the database records that hold an
// ingredient, read once.
struct Data {
    std::string dir;            // scratch directory with the data files
    std::string home;           // the directory the process started in
    std::vector<int> codes;     // database codes with an ingredient
    int records = 0;            // records in the database
};

std::string readAll(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t k;
        while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, k);
        std::fclose(f);
    }
    return s;
}

void writeAll(const std::string& path, const std::string& s) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(s.data(), 1, s.size(), f) != s.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    std::fclose(f);
}

// Made once and never destroyed: the scratch directory is removed at exit,
// after the static objects are gone.
const Data& data() {
    static const Data* d = new Data([] {
        Data x;
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "tarvo_fuzz_run_XXXXXX").string();
        char here[4096];
        if (ec || !mkdtemp(tmpl.data()) || !getcwd(here, sizeof here)) std::abort();
        x.dir = tmpl;
        x.home = here;
        writeAll(x.dir + "/setup.rix", "HD\nfuzz\n\nJANNAF.DAT\n\n");
        for (const char* f : {"RIXCODED.DAF", "JANNAF.DAT"}) {
            const std::string bytes = readAll(std::string(TARVO_SOURCE_DIR) + "/data/" + f);
            if (bytes.empty()) {
                std::fprintf(stderr, "bundled data missing: %s/data/%s\n", TARVO_SOURCE_DIR, f);
                std::abort();
            }
            writeAll(x.dir + "/" + f, bytes);
        }
        const std::string db = readAll(x.dir + "/RIXCODED.DAF");
        x.records = int(db.size() / 81);
        for (int k = 1; k <= x.records; ++k)
            if (db.compare(size_t(k - 1) * 81 + 9, 8, "(UNUSED)") != 0) x.codes.push_back(k);
        // The banner waits for Enter: an ended input passes it. The console
        // lines are of no interest here.
        if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout)) std::abort();
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(data().dir, e);
        });
        return x;
    }());
    return *d;
}

// Element symbols of the user formulas: those of the usual propellants,
// a few rarer ones, and one that is no element.
const char* const kSymbols[] = {"C ", "H ", "O ", "N ", "AL", "CL", "F ", "B ", "LI", "MG",
                                "K ", "S ", "BE", "NA", "P ", "ZR", "TI", "FE", "BR", "QQ"};

std::string propellantBlock(Bytes& b, const Data& d, int ndb, int nuser) {
    std::string s;
    if (ndb > 0) {
        for (int i = 0; i < ndb; ++i) {
            int code = d.codes[b.take(unsigned(d.codes.size()))];
            if (b.chance(3)) code = 1 + int(b.take(unsigned(d.records)));  // an unused record now and then
            s += integerField(code, 5);
        }
        s += '\n';
    }
    for (int i = 0; i < nuser; ++i) {
        std::string name = "USER " + std::to_string(i + 1);
        s += name + std::string(30 - name.size(), ' ');
        const int pairs = 1 + int(b.take(6));
        for (int k = 0; k < 6; ++k) {
            if (k < pairs) {
                int count = 1 + int(b.take(b.chance(10) ? 200 : 12));
                if (b.chance(2)) count = -(count % 99 + 1);  // a negative count that fits its 3 columns
                s += integerField(count, 3) + kSymbols[b.chance(97) ? b.take(19) : 19];
            } else {
                s += "     ";
            }
        }
        s += field(b.between(-3000.0f, 3000.0f), 5, 0);
        s += field(b.chance(5) ? 0.0f : b.between(0.01f, 0.2f), 6, 4);
        s += '\n';
    }
    return s;
}

// One case line: pressures (or the chamber temperature) and the weights.
std::string caseLine(Bytes& b, int ning, bool atm, bool fixedT) {
    const float pc = atm ? b.between(1.0f, 300.0f) : b.between(14.7f, 4000.0f);
    float pe;
    if (fixedT) {
        pe = b.between(300.0f, 6000.0f);
    } else if (b.chance(5)) {
        pe = pc * b.between(1.0f, 1.2f);  // not below the chamber pressure
    } else {
        pe = pc / b.between(1.5f, 2000.0f);
    }
    std::string s = field(pc, 12, 3) + field(pe, 12, 5);
    const bool reuse = b.chance(15);
    for (int i = 0; i < ning; ++i) {
        float w = b.chance(25) ? 0.0f : b.between(0.0f, 100.0f);
        if (i == 0 && !reuse && w == 0.0f) w = 1.0f;
        if (i == 0 && reuse) w = 0.0f;
        if (b.chance(2)) w = b.between(0.0f, 0.001f);  // a trace
        s += field(w, 12, 5);
    }
    return s + '\n';
}

std::string caseFile(Bytes& b, const Data& d) {
    int ndb = int(b.take(5));
    int nuser = int(b.take(3));
    if (b.chance(3)) ndb = 10 - nuser;
    if (ndb + nuser == 0) ndb = 1;
    const int ning = ndb + nuser;
    const int cases = 1 + int(b.take(4));
    const int options[8] = {b.chance(15) ? 1 : 0, b.chance(25) ? 1 : 0, b.chance(25) ? 1 : 0, b.chance(30) ? 1 : 0,
                            int(b.take(10)),      b.chance(10) ? 1 : 0, b.chance(5) ? 1 : 0,  b.chance(15) ? 1 : 0};
    std::string s = std::string(kReportName) + "\nFUZZ RUN\n" + integerField(ndb, 5) + integerField(nuser, 5) +
                    integerField(cases, 5) + "\n";
    s += (b.chance(50) ? std::string("1.") : field(b.between(0.0f, 2.0f), 12, 3)) + "\n";
    s += (b.chance(60) ? std::string("298.") : field(b.between(0.0f, 900.0f), 12, 1)) + "\n";
    s += (b.chance(60) ? std::string(".3") : field(b.between(-0.1f, 0.6f), 12, 3) + field(b.between(0.0f, 1e-4f), 12, 7)) + "\n";
    for (int k = 0; k < 8; ++k) s += char('0' + options[k]);
    s += "00\n";
    if (options[6]) {
        // The diagnostic digits write a line per iteration, per basis
        // exchange or per species evaluation: legitimately millions of lines
        // for a hard case (a bisection whose probes end unconverged). They
        // stay fuzzed, with their formats on whatever states the solver
        // meets, but only in a single-case file, so that one run stays
        // within seconds; their exact lines are checked by the diagnostic
        // tests.
        for (int k = 0; k < 5; ++k) {
            const int digit = int(b.take(2));
            s += char('0' + (cases == 1 ? digit : 0));
        }
        s += '\n';
    }
    s += propellantBlock(b, d, ndb, nuser);
    for (int c = 0; c < cases; ++c) {
        if (c > 0 && b.chance(10)) {
            s += "0.\n" + propellantBlock(b, d, ndb, nuser);
        }
        s += caseLine(b, ning, options[3] != 0, options[7] != 0);
    }
    if (b.chance(5)) s += "-1.\n";
    return s;
}

// The first accepted equilibrium that fails the solver's equilibrium check.
struct Watch {
    int32_t bad = 0;             // accepted equilibria that fail it
    int32_t IFAIL = 0, IAT = 0;  // the first one's failure and where
    float T = 0.0f, P = 0.0f, VAL = 0.0f, PSUM = 0.0f;
};

void checkEquilibrium(const CalcState& S, float T, float P, int32_t MODE, void* context) {
    if (MODE < 1 || S.LFLAG(3) != 0) return;  // only the equilibria the solver accepted
    Watch& w = *static_cast<Watch*>(context);
    int32_t IFAIL = 0, IAT = 0;
    float VAL = 0.0f, PSUM = 0.0f;
    EQCHECK(S, T, P, IFAIL, IAT, VAL, PSUM);
    if (IFAIL != 0 && w.bad++ == 0) {
        w.IFAIL = IFAIL;
        w.IAT = IAT;
        w.T = T;
        w.P = P;
        w.VAL = VAL;
        w.PSUM = PSUM;
    }
}

// A word of the report that is a number's failure: nan, inf, infinity, with
// or without a sign, in any case.
bool showsNonNumber(const std::string& report) {
    size_t k = 0;
    while (k < report.size()) {
        while (k < report.size() && !std::isalpha(static_cast<unsigned char>(report[k]))) ++k;
        size_t e = k;
        while (e < report.size() && std::isalnum(static_cast<unsigned char>(report[e]))) ++e;
        std::string word = report.substr(k, e - k);
        for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (word == "nan" || word == "inf" || word == "infinity") return true;
        k = e;
    }
    return false;
}

void closeIfOwn(FILE*& f) {
    if (f && f != stdin && f != stdout && f != stderr) std::fclose(f);
    f = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const Data& d = data();
    // An input that begins with kVerbatim is a case file itself (a kept
    // finding reads the same whatever the database holds); its first line
    // is replaced by the fixed report name.
    static const std::string kVerbatim = "#case file\n";
    std::string input;
    bool verbatim = false;
    if (size >= kVerbatim.size() && kVerbatim.compare(0, kVerbatim.size(), reinterpret_cast<const char*>(bytes),
                                                      kVerbatim.size()) == 0) {
        verbatim = true;
        input.assign(reinterpret_cast<const char*>(bytes) + kVerbatim.size(), size - kVerbatim.size());
        const size_t firstEnd = input.find('\n');
        input = kReportName + (firstEnd == std::string::npos ? std::string("\n") : input.substr(firstEnd));
    } else {
        Bytes b{bytes, size};
        input = caseFile(b, d);
    }
    // TARVO_FUZZ_SHOW=1 prints the case file made of the input, to look into a finding.
    if (const char* show = std::getenv("TARVO_FUZZ_SHOW"); show && show[0] == '1') std::fputs(input.c_str(), stderr);
    if (chdir(d.dir.c_str()) != 0) std::abort();
    std::remove(kReportName);
    writeAll("INPUT.DAT", input);

    fuzzing::Recovery recovery{};
    std::unique_ptr<CalcState> S(new CalcState);
    initCalcState(*S);
    S->io.runErrorHook = fuzzing::returnToHarness;
    S->io.runErrorContext = &recovery;
    Watch watch;
    // TARVO_FUZZ_EQCHECK=0 leaves the equilibrium check out, to hunt for the
    // other faults while the check's findings are open.
    const char* eqcheck = std::getenv("TARVO_FUZZ_EQCHECK");
    if (!eqcheck || eqcheck[0] != '0') {
        S->solver.equilibriumHook = checkEquilibrium;
        S->solver.equilibriumContext = &watch;
    }
    // A run-time error ends the run; here it returns to this point instead.
    if (setjmp(recovery.jump) == 0) MAIN(*S);
    Streams& io = S->io;
    if (io.reportToPrinter) std::abort();  // the report name is fixed: no printer
    closeIfOwn(io.report);
    closeIfOwn(io.caseInput);
    closeIfOwn(io.database);
    closeIfOwn(io.species);
    closeIfOwn(io.settings);
    const std::string report = readAll(kReportName);
    if (chdir(d.home.c_str()) != 0) std::abort();

    // A generated case file is laid out correctly: the only run-time errors
    // it may meet are a database code without an ingredient and a species
    // set that cannot span the elements. Any other (a temperature that is
    // not a number reaching the species functions, say) is a fault. A case
    // file taken as it stands may be malformed once the fuzzer has changed
    // its bytes: the refusal of its lines or of its database codes is the
    // reader doing its work.
    const bool readerRefused = verbatim && (std::strcmp(recovery.file, "INPUT.DAT") == 0 ||
                                            std::strcmp(recovery.file, "RIXCODED.DAF") == 0);
    if (recovery.file[0] && !readerRefused && !std::strstr(recovery.what, "holds no ingredient") &&
        !std::strstr(recovery.what, "cannot find a basis")) {
        std::fprintf(stderr, "run-time error on a well-formed case file: %s: %s\n%s", recovery.file, recovery.what,
                     input.c_str());
        std::abort();
    }
    if (watch.bad) {
        std::fprintf(stderr,
                     "%d accepted equilibria fail the equilibrium check; the first at %g K, %g atm: "
                     "EQCHECK %d at index %d, value %g, implied gas pressures %g x P\n%s",
                     watch.bad, double(watch.T), double(watch.P), watch.IFAIL, watch.IAT, double(watch.VAL),
                     double(watch.PSUM), input.c_str());
        std::abort();
    }
    if (showsNonNumber(report)) {
        std::fprintf(stderr, "the report shows nan or inf\n%s\n%s", input.c_str(), report.c_str());
        std::abort();
    }
    return 0;
}
