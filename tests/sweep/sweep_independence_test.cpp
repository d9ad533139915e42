// Every case of a sweep prints the same as when it is run alone: lupra's
// own case files (its bundled aluminium sweep, the example contour map and
// pressure sweep, an O/F sweep of LOX/RP-1 and a Mg/PTFE sweep across its
// phase regions) run by tarvo as written and backwards, and each case line
// once more as a case file of its own. The chamber and exit state lines and the impulse,
// isentropic exponent, density impulse and exit temperature of both
// performance lines must agree within the last printed digit, whatever case
// came before.
//
// The throat figures (T*, P*, C*, ISP*, OPT-EX, A*M) are not held: the
// throat lies on an interval model between computed points of the
// expansion, and where the point between chamber and exit is placed on a
// phase plateau depends on the search's start. Their largest differences
// are printed for the record.
//
// Cases that differ today are listed in tests/fixtures/sweep/
// independence_known.txt, held both ways like the CEA table's list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sweep/model/sweep_plan.h"
#include "tests/calculator/report_cases.h"
#include "tests/sweep/sweep_test_support.h"

namespace {

struct Sweep {
    const char* name;
    const char* parFile;  // a file of the repository, or null for `parText`
    const char* parText;
};

const Sweep kSweeps[] = {
    {"aluminium", "data/lupra.par", nullptr},
    {"contour", "examples/mode2.par", nullptr},
    {"pressure", "examples/mode3.par", nullptr},
    {"lox_rp1", nullptr,
     "1\n7.0\n# RP-1 from 15 to 50 %, the rest liquid oxygen (O/F 5.7 to 1)\n51 15 50 2.5\n1\n16 100\n"},
    {"mg_ptfe", nullptr, "1\n7.0\n# magnesium from 30 to 80 %, the rest PTFE\n161 30 80 2.5\n1\n92 100\n"},
};

const std::set<std::string> kThroatFields = {"T*", "P*", "C*", "ISP*", "OPT-EX", "A*M"};

// Decimals of a printed number ("3359." 0, "1.1888" 4); -1 if not a number.
int decimals(const std::string& s) {
    if (!std::isfinite(reportcases::field(s))) return -1;
    const size_t dot = s.find('.');
    if (dot == std::string::npos) return 0;
    size_t n = 0;
    for (size_t k = dot + 1; k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])); ++k) ++n;
    return int(n);
}

// Same within one unit of the last printed digit; fields that are not
// numbers (asterisks, blanks) must be equal as text.
bool sameWithinLastDigit(const std::string& a, const std::string& b) {
    const int da = decimals(a), db = decimals(b);
    if (da < 0 || db < 0) return a == b;
    const double unit = std::pow(10.0, -std::max(da, db));
    return std::fabs(reportcases::field(a) - reportcases::field(b)) <= unit * 1.0001;
}

struct CaseFile {
    std::vector<std::string> head;  // lines 1 to the last line before the case lines
    std::vector<std::string> cases;
};

CaseFile splitCaseFile(const std::string& text) {
    CaseFile f;
    const std::vector<std::string> L = reportcases::lines(text);
    int db = 0, user = 0, count = 0;
    if (L.size() < 7 || std::sscanf(L[2].c_str(), "%5d%5d%5d", &db, &user, &count) != 3) return f;
    size_t n = 7;
    if (L[6].size() >= 7 && L[6][6] == '1') ++n;  // option 7: a second option line
    if (db > 0) ++n;
    n += size_t(user);
    f.head.assign(L.begin(), L.begin() + std::min(n, L.size()));
    for (size_t k = n; k < L.size(); ++k)
        if (!L[k].empty()) f.cases.push_back(L[k]);
    return f;
}

std::string headWithCount(const CaseFile& f, int count) {
    std::string s;
    for (size_t k = 0; k < f.head.size(); ++k) {
        if (k == 2) {
            char b[16];
            std::snprintf(b, sizeof b, "%5d", count);
            s += f.head[k].substr(0, 10) + b + "\n";
        } else {
            s += f.head[k] + "\n";
        }
    }
    return s;
}

struct ThroatDiff {
    double rel = 0;
    std::string where, a, b;
};

// The fields of one printed line that differ beyond the last digit.
void compareLine(const std::string& what, const std::string& heading, const std::string& inSweep,
                 const std::string& alone, std::string& differences, std::map<std::string, ThroatDiff>& throat,
                 const std::string& id) {
    if (heading.empty()) {
        if (inSweep != alone) differences += " " + what + " line \"" + inSweep + "\" (alone \"" + alone + "\")";
        return;
    }
    const auto a = reportcases::columns(heading, inSweep), b = reportcases::columns(heading, alone);
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
        if (kThroatFields.count(a[k].first) && what != "chamber" && what != "exit") {
            const double x = reportcases::field(a[k].second), y = reportcases::field(b[k].second);
            const double rel = (std::isfinite(x) && std::isfinite(y) && y != 0) ? std::fabs(x - y) / std::fabs(y)
                               : a[k].second == b[k].second ? 0
                                                            : INFINITY;
            ThroatDiff& t = throat[what + " " + a[k].first];
            if (rel > t.rel) t = {rel, id, a[k].second, b[k].second};
            continue;
        }
        if (!sameWithinLastDigit(a[k].second, b[k].second))
            differences += " " + what + " " + a[k].first + " " + a[k].second + " (alone " + b[k].second + ")";
    }
}

std::map<std::string, std::string> loadKnown(const std::string& path, std::string& error) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    if (!in) error = "cannot open " + path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string id, note;
        s >> id;
        std::getline(s >> std::ws, note);
        out[id] = note;
    }
    return out;
}

TEST(SweepIndependence, EveryCasePrintsTheSameAsWhenRunAlone) {
    const std::string knownPath = std::string(TARVO_SOURCE_DIR) + "/tests/fixtures/sweep/independence_known.txt";
    std::string error;
    std::map<std::string, std::string> known = loadKnown(knownPath, error);
    ASSERT_TRUE(error.empty()) << error;
    std::map<std::string, ThroatDiff> throat, throatAll;
    std::string perSweep;  // the largest throat differences of each sweep
    int total = 0, differing = 0;
    std::string listLines;
    for (const Sweep& sw : kSweeps) {
        TempDir dir;
        std::string par = sw.parFile ? std::string(TARVO_SOURCE_DIR) + "/" + sw.parFile : dir.file("sweep.par");
        if (!sw.parFile) writeFile(par, sw.parText);
        SweepPlan plan;
        ASSERT_NE(readParameters(par.c_str(), plan), 0) << sw.name;
        const std::string casePath = dir.file("input.dat");
        ASSERT_NE(writeCaseFile(plan, casePath.c_str()), 0) << sw.name;
        const CaseFile f = splitCaseFile(readFile(casePath));
        ASSERT_GT(f.cases.size(), 1u) << sw.name << ": no cases in the case file";
        const auto head = [&](int n) { return headWithCount(f, n); };
        const std::vector<reportcases::Case> inSweep = reportcases::runCaseLines(head, f.cases);
        // The same sweep backwards: every case gets the other neighbour before it.
        const std::vector<std::string> backwardsLines(f.cases.rbegin(), f.cases.rend());
        const std::vector<reportcases::Case> backwards = reportcases::runCaseLines(head, backwardsLines);
        int sweepDiffering = 0;
        std::map<std::string, ThroatDiff> sweepThroat;
        for (size_t k = 0; k < f.cases.size(); ++k) {
            const std::string id = std::string(sw.name) + "." + std::to_string(k + 1);
            const reportcases::Case alone = reportcases::runCaseLines(head, {f.cases[k]})[0];
            std::string diff;
            std::map<std::string, ThroatDiff> caseThroat;
            for (int dir = 0; dir < 2; ++dir) {
                const reportcases::Case& s = dir == 0 ? inSweep[k] : backwards[f.cases.size() - 1 - k];
                const std::string run = dir == 0 ? "" : "backwards: ";
                std::string d;
                if (s.computed != alone.computed) {
                    d = s.computed ? " not computed alone: " + alone.failure : " not computed in the sweep: " + s.failure;
                } else if (s.computed) {
                    compareLine("chamber", s.stateHeader, s.chamberLine, alone.chamberLine, d, caseThroat, id);
                    compareLine("exit", s.stateHeader, s.exhaustLine, alone.exhaustLine, d, caseThroat, id);
                    compareLine("frozen", s.performanceHeader, s.frozenLine, alone.frozenLine, d, caseThroat, id);
                    compareLine("shifting", s.performanceHeader, s.shiftingLine, alone.shiftingLine, d, caseThroat, id);
                }
                if (!d.empty()) diff += " " + run + d.substr(1);
            }
            // Throat differences of cases that agree otherwise, and of all cases.
            for (const auto& t : caseThroat) {
                for (auto* m : {&throatAll, &sweepThroat, diff.empty() ? &throat : nullptr}) {
                    if (!m) continue;
                    ThroatDiff& w = (*m)[t.first];
                    if (t.second.rel > w.rel) w = t.second;
                }
            }
            const auto listed = known.find(id);
            if (diff.empty() && listed != known.end())
                ADD_FAILURE() << id << " prints the same as alone now: remove it from " << knownPath;
            if (!diff.empty()) {
                ++sweepDiffering;
                listLines += id + " " + diff.substr(1, 200) + "\n";
                if (listed == known.end())
                    ADD_FAILURE() << id << " (case line \"" << f.cases[k] << "\") differs from the same case run alone:"
                                  << diff << "\n  (if it is a known fault, list it in " << knownPath << ")";
            }
            if (listed != known.end()) known.erase(listed);
        }
        std::printf("%-10s %4zu cases, %3d differ from the case run alone\n", sw.name, f.cases.size(), sweepDiffering);
        perSweep += std::string("  ") + sw.name + ":";
        for (const auto& t : sweepThroat)
            if (t.second.rel > 0) {
                char b[64];
                std::snprintf(b, sizeof b, " %s %.3g %%", t.first.c_str(), 100 * t.second.rel);
                perSweep += b;
            }
        perSweep += "\n";
        total += int(f.cases.size());
        differing += sweepDiffering;
    }
    for (const auto& k : known) ADD_FAILURE() << "listed case " << k.first << " is not in any sweep";
    std::printf("%d cases, %d differ\n", total, differing);
    std::printf("Largest throat-figure differences of each sweep, all its cases:\n%s", perSweep.c_str());
    for (const auto* m : {&throat, &throatAll}) {
        std::printf("Largest throat-figure differences, sweep against alone, %s:\n",
                    m == &throat ? "cases whose other figures agree" : "all cases");
        for (const auto& t : *m)
            std::printf("  %-16s %8.3f %%  %s (%s, alone %s)\n", t.first.c_str(), 100 * t.second.rel,
                        t.second.where.c_str(), t.second.a.c_str(), t.second.b.c_str());
    }
    const char* list = std::getenv("TARVO_SWEEP_LIST");
    if (list && *list) std::printf("Differing cases:\n%s", listLines.c_str());
}

// The phase-change points of an aluminised sweep's expansions: each is the
// pressure where the equilibrium at the phase change's temperature has the
// chamber entropy. The coupled iteration settles there; its state was
// checked at the pressure after the last correction instead of the one it
// was formed at, failed by the size of that correction (0.5 %) in 131 cases
// of the 1000-case sweep, and the bisection that took over gave up in four
// of them ("TSALT STOP", aluminium 4.57, 6.43, 6.73 and 7.63 %).
TEST(AluminiumSweep, NoExpansionSearchGivesUp) {
    TempDir dir;
    const std::string par = dir.file("sweep.par");
    writeFile(par, "1\n7.0\n# aluminium from 4 to 8 %, AP/HTPB 84/16 the rest\n160 4 8 0.025\n2\n1 84\n84 16\n");
    SweepPlan plan;
    ASSERT_NE(readParameters(par.c_str(), plan), 0);
    const std::string casePath = dir.file("input.dat");
    ASSERT_NE(writeCaseFile(plan, casePath.c_str()), 0);
    const reportcases::Run r = reportcases::runTarvo(readFile(casePath));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.report.find("TSALT STOP"), std::string::npos);
    EXPECT_EQ(r.report.find("DONT TRUST"), std::string::npos);
    int blocks = 0;
    for (size_t at = r.report.find("IMPULSE   IS EX"); at != std::string::npos; at = r.report.find("IMPULSE   IS EX", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, plan.caseCount) << "cases with a performance block";
}

// A case line whose first weight is 0 reuses the previous case's
// propellant and starts from its last composition: it must print what the
// same case written out in full prints, throat figures included (none of
// these lands on a phase plateau), within the last printed digit; A*M's
// five decimals are past what the iteration settles, so it is held to
// 1/10000. The
// previous case ends with the performance step's higher trace floor, which
// a reusing case once kept: its trace gases were held at ten times the floor
// (N2O4/MMH 62/38 at 1000 psia after 300 psia printed entropy 284.98 and
// shifting C* 5714.5 instead of 285.00 and 5718.6).
TEST(SweepIndependence, WeightReuseCasePrintsAsTheCaseWrittenOut) {
    struct Propellant {
        const char* name;
        const char* codes;    // the ingredient code line
        const char* weights;  // the weight fields of a full case line
        int count;
    };
    const Propellant kPropellants[] = {
        {"N2O4/MMH 62/38", "   17   74", "        62.         38.", 2},
        {"LOX/RP-1 72/28", "   16   51", "        72.         28.", 2},
        {"AP/Al/HTPB 68/18/14", "    1  160   84", "        68.         18.         14.", 3},
        {"KNO3/sucrose 65/35", "    7   97", "        65.         35.", 2},
    };
    // Each case after the first comes after a different pressure: up, down, far down.
    const char* kPressures[] = {"300.", "1000.", "300.", "2000.", "20."};
    for (const Propellant& p : kPropellants) {
        const auto head = [&](int n) {
            char b[96];
            std::snprintf(b, sizeof b, "r.txt\nREUSE\n%5d%5d%5d\n1.\n298.\n.3\n00000000\n%s\n", p.count, 0, n,
                          p.codes);
            return std::string(b);
        };
        std::vector<std::string> reusing, full;
        for (size_t k = 0; k < sizeof kPressures / sizeof *kPressures; ++k) {
            char b[64];
            std::snprintf(b, sizeof b, "%12s%12s", kPressures[k], "14.7");
            full.push_back(b + std::string(p.weights));
            reusing.push_back(b + std::string(k == 0 ? p.weights : "          0."));
        }
        const std::vector<reportcases::Case> a = reportcases::runCaseLines(head, reusing);
        const std::vector<reportcases::Case> b = reportcases::runCaseLines(head, full);
        for (size_t k = 1; k < a.size(); ++k) {
            SCOPED_TRACE(std::string(p.name) + ", case " + std::to_string(k + 1) + " at " + kPressures[k] + " psia");
            ASSERT_TRUE(a[k].computed && b[k].computed) << a[k].failure << b[k].failure;
            const std::pair<const std::string*, const std::string*> lines[] = {
                {&a[k].chamberLine, &b[k].chamberLine},
                {&a[k].exhaustLine, &b[k].exhaustLine},
                {&a[k].frozenLine, &b[k].frozenLine},
                {&a[k].shiftingLine, &b[k].shiftingLine}};
            for (size_t l = 0; l < 4; ++l) {
                const std::string& heading = l < 2 ? a[k].stateHeader : a[k].performanceHeader;
                const auto x = reportcases::columns(heading, *lines[l].first);
                const auto y = reportcases::columns(heading, *lines[l].second);
                ASSERT_EQ(x.size(), y.size()) << *lines[l].first << " / " << *lines[l].second;
                for (size_t c = 0; c < x.size(); ++c)
                    EXPECT_TRUE(x[c].first == "A*M" ? std::fabs(reportcases::field(x[c].second) /
                                                                     reportcases::field(y[c].second) -
                                                                 1.0) < 1.0e-4
                                                    : sameWithinLastDigit(x[c].second, y[c].second))
                        << x[c].first << " " << x[c].second << " reusing, " << y[c].second << " written out, in \""
                        << *lines[l].first << "\"";
            }
        }
    }
}

}  // namespace
