// The precise method (option column 9) over the broad CEA table: every
// family of tests/reference/cea_table run with the precise method, within
// the method's own tolerances (below), and every case printing, figure for
// figure, the same report alone as after any other case of the table.
//
// Cases that deviate are listed in tests/reference/cea_table_precise_known.txt
// with their class, held both ways as the default method's list is.
#include <gtest/gtest.h>

#include <random>

#include "cea_table.h"

namespace {

using namespace ceatable;

// The precise method's tolerances, each with half a unit of the printed
// figure's last digit besides (an impulse of 150 s printed to 0.1 s is
// 0.03 % from its rounding alone). The engine converges far past the
// printed digits, so what is left is the difference of the data (Shomate
// refits of NASA's, within 5 cal/mol in G) and of the species sets; the
// throat is the same state in both.
const std::map<std::string, Tolerance>& preciseTolerances() {
    static const std::map<std::string, Tolerance> t = {
        {"chamber.T", {true, 0.0005, "refitted data: a kelvin or two", 0.5}},
        {"shifting.isp", {true, 0.0005, "impulse from the enthalpy drop of the exit state", 0.05}},
        {"frozen.isp", {true, 0.0005, "as shifting.isp, along the chamber composition", 0.05}},
        {"shifting.exit.T", {true, 0.002, "exit state of refitted data", 0.5}},
        {"frozen.exit.T", {true, 0.002, "as shifting.exit.T", 0.5}},
        {"shifting.cstar", {true, 0.001, "the throat of greatest mass flux in both", 0.05}},
        {"shifting.throat.T", {true, 0.001, "as shifting.cstar", 0.5}},
    };
    return t;
}

TEST(PreciseCeaTable, EveryFamilyAgreesWithCeaOrIsAKnownDeviation) {
    const bool survey = surveying();
    KnownList known{std::string(TARVO_SOURCE_DIR) + "/tests/reference/cea_table_precise_known.txt", survey, {}, {}};
    std::string error;
    if (!survey) known.known = loadKnown(known.path, error);
    ASSERT_TRUE(error.empty()) << error;
    const std::map<std::string, Phase> phases = condensedPhases();
    const std::vector<std::string> files = familyFiles(tableDir());
    ASSERT_FALSE(files.empty());
    int total = 0, agreeing = 0;
    std::printf("%-20s %6s %6s %6s\n", "family", "cases", "agree", "deviate");
    for (const std::string& path : files) {
        Family f;
        ASSERT_TRUE(loadFamily(path, f)) << f.error;
        for (const auto& t : preciseTolerances()) f.tolerances[t.first] = t.second;
        const std::vector<reportcases::Case> got = runFamily(f, true);
        int famAgree = 0;
        for (size_t k = 0; k < f.cases.size(); ++k) {
            const RefCase& ref = f.cases[k];
            Outcome o = compare(f, ref, got[k], phases);
            for (const char* never : {"CANNOT BE COMPUTED", "NO THROAT FOUND"})
                if (got[k].text.find(never) != std::string::npos)
                    o.deviations.push_back({"warning", NAN, NAN, NAN, std::string("the report says ") + never});
            if (known.hold(f, ref.id, o)) ++famAgree;
        }
        std::printf("%-20s %6zu %6d %6zu\n", f.stem.c_str(), f.cases.size(), famAgree, f.cases.size() - famAgree);
        total += int(f.cases.size());
        agreeing += famAgree;
    }
    known.finish();
    std::printf("%-20s %6d %6d %6d\n", "all", total, agreeing, total - agreeing);
    const char* list = std::getenv("TARVO_CEA_TABLE_LIST");
    if (survey || (list && *list)) std::printf("Deviating cases:\n%s", known.lines.c_str());
}

// A case's report without the line that carries its number and the date,
// the number in a failure's line, and the title of the next case.
std::string caseBody(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, " Case") == 0) continue;
        // The next case's title follows the last line of a case on the same
        // line, after the form feed of a new page.
        const size_t title = line.find(" CEA TABLE");
        if (title != std::string::npos && line.find("Run using") != std::string::npos) line.erase(title);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\f')) line.pop_back();
        // " CASE  n CANNOT BE COMPUTED": the number is the case's place in its run.
        const size_t number = line.find("CASE");
        if (number != std::string::npos && line.find("CANNOT BE COMPUTED") != std::string::npos)
            line.replace(number + 4, 3, "   ");
        out += line + "\n";
    }
    return out;
}

// Every case of the table (each family given four ingredient codes, zero
// weights for a family of fewer, so that one run can hold them all; the
// families with user lines, as many of them, in a run of their own), in one
// shuffled run per ions option and user-line count, against the same case
// alone; with the nozzle table and the boost velocities.
TEST(PreciseCeaTable, EveryCaseAlonePrintsWhatItPrintsAfterAnyOther) {
    constexpr size_t kCodes = 4;
    struct Entry {
        std::vector<int> codes;
        std::vector<std::string> users;
        std::string line;
        std::string id;
    };
    std::map<std::pair<int, size_t>, std::vector<Entry>> groups;  // by ions and user lines
    for (const std::string& path : familyFiles(tableDir())) {
        Family f;
        ASSERT_TRUE(loadFamily(path, f)) << f.error;
        ASSERT_LE(f.codes.size(), kCodes);
        std::vector<int> codes = f.codes;
        for (int pad : {1, 160, 84, 92})
            if (codes.size() < kCodes && std::find(codes.begin(), codes.end(), pad) == codes.end()) codes.push_back(pad);
        ASSERT_EQ(codes.size(), kCodes);
        for (const RefCase& c : f.cases) {
            // Database weights, their pads' zeros, then the user ingredients'.
            RefCase padded = c;
            padded.weights.assign(c.weights.begin(), c.weights.begin() + long(f.codes.size()));
            padded.weights.resize(kCodes, 0.0);
            padded.weights.insert(padded.weights.end(), c.weights.begin() + long(f.codes.size()), c.weights.end());
            groups[{c.ions, f.userLines.size()}].push_back({codes, f.userLines, caseLine(padded), c.id});
        }
    }
    auto block = [](const Entry& e) {
        std::string s;
        char b[8];
        for (int c : e.codes) {
            std::snprintf(b, sizeof b, "%5d", c);
            s += b;
        }
        s += "\n";
        for (const std::string& u : e.users) s += u + "\n";
        return s;
    };
    auto head = [&](int ions, int count, const Entry& e) {
        char b[200];
        std::snprintf(b, sizeof b, "report.txt\nCEA TABLE\n%5d%5d%5d\n1.\n298.\n.3\n0%d1100001\n", int(kCodes),
                      int(e.users.size()), count, ions);
        return std::string(b) + block(e);
    };
    std::mt19937 rng(20270104u);
    int compared = 0, differing = 0;
    for (auto& g : groups) {
        const int ions = g.first.first;
        std::vector<Entry>& e = g.second;
        std::shuffle(e.begin(), e.end(), rng);
        std::string input = head(ions, int(e.size()), e[0]);
        for (size_t k = 0; k < e.size(); ++k) {
            if (k > 0 && (e[k].codes != e[k - 1].codes || e[k].users != e[k - 1].users))
                input += "          0.\n" + block(e[k]);
            input += e[k].line + "\n";
        }
        const reportcases::Run all = reportcases::runTarvo(input);
        ASSERT_EQ(all.status, 0) << all.errors;
        ASSERT_NE(all.report.find("BOOST VELOCITIES"), std::string::npos);
        ASSERT_NE(all.report.find("RATIO  PRESS  PRESS"), std::string::npos);
        const std::map<int, std::string> cases = reportcases::splitCases(all.report);
        ASSERT_EQ(cases.size(), e.size());
        for (size_t k = 0; k < e.size(); ++k) {
            const reportcases::Run one = reportcases::runTarvo(head(ions, 1, e[k]) + e[k].line + "\n");
            const std::map<int, std::string> alone = reportcases::splitCases(one.report);
            ++compared;
            if (alone.size() != 1 || caseBody(alone.begin()->second) != caseBody(cases.at(int(k) + 1))) {
                ++differing;

                ADD_FAILURE() << e[k].id << " prints differently alone than as case " << k + 1 << " of the shuffled run";
            }
        }
    }
    std::printf("cases compared %d, differing %d\n", compared, differing);
}

}  // namespace
