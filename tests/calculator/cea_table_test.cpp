// The broad comparison with NASA CEA: every family of tests/reference/
// cea_table (bipropellants over wide mixture ratios, composites with Al, Mg
// and B, metal/fluorocarbon, metal/perchlorate and metal/nitrate
// pyrotechnics, nitrate/sugar, Li/F2 and metallised propellants with ionised
// species, 10 to 3000 psia; monopropellants, storable and fluorine
// bipropellants, nitramine and azide composites, black powder and thermites,
// 1 to 10000 psia with exits to 0.01 psia, ingredients outside the database
// as user lines), each family one run of the tarvo executable over
// all its cases. Per case: chamber temperature, shifting impulse and exit
// temperature, frozen impulse and exit temperature where the frozen
// composition keeps its phases, and the set of condensed species at the
// chamber with their amounts, within the tolerances written in the
// reference files; a report that says not to trust it (no temperature
// convergence, TSALT STOP) deviates whatever its figures.
//
// Cases that deviate today are listed in tests/reference/cea_table_known.txt
// with their class; the list is held both ways: an unlisted case that
// deviates fails, and so does a listed case that now agrees (remove it from
// the list). TARVO_CEA_TABLE_DIR names another directory of family files
// (bench/cea_table.sh, the larger set); the list is then not held, and every
// deviating case is printed in the list's format.
#include <gtest/gtest.h>

#include "cea_table.h"

namespace {

using namespace ceatable;

struct Worst {
    double rel = 0;
    std::string id;
};

TEST(CeaTable, EveryFamilyAgreesWithCeaOrIsAKnownDeviation) {
    const bool survey = surveying();
    const std::string dir = tableDir();
    KnownList known{std::string(TARVO_SOURCE_DIR) + "/tests/reference/cea_table_known.txt", survey, {}, {}};
    std::string error;
    if (!survey) known.known = loadKnown(known.path, error);
    ASSERT_TRUE(error.empty()) << error;
    const std::map<std::string, Phase> phases = condensedPhases();
    ASSERT_FALSE(phases.empty()) << "no condensed species in data/JANNAF.txt";

    const std::vector<std::string> files = familyFiles(dir);
    ASSERT_FALSE(files.empty()) << "no family files in " << dir;

    std::set<std::string> seen;
    std::map<std::string, Worst> worst;  // by quantity
    int total = 0, agreeing = 0;
    std::printf("%-20s %6s %6s %6s\n", "family", "cases", "agree", "deviate");
    for (const std::string& path : files) {
        Family f;
        ASSERT_TRUE(loadFamily(path, f)) << f.error;
        const std::vector<reportcases::Case> got = runFamily(f);
        int famAgree = 0;
        for (size_t k = 0; k < f.cases.size(); ++k) {
            const RefCase& ref = f.cases[k];
            EXPECT_TRUE(seen.insert(ref.id).second) << "case id " << ref.id << " twice";
            // The case in its family's run, and alone: a user may run either.
            const reportcases::Case aloneCase = reportcases::runCaseLines(
                [&](int n) { return caseHead(f, ref.ions, n); }, {caseLine(ref)})[0];
            Outcome o = compare(f, ref, got[k], phases);
            const Outcome alone = compare(f, ref, aloneCase, phases);
            for (Deviation d : alone.deviations) {
                d.text = "alone: " + d.text;
                o.deviations.push_back(d);
            }
            if (o.suggested.empty()) o.suggested = alone.suggested;
            for (const Deviation& d : o.deviations) {
                if (!std::isfinite(d.rel)) continue;
                Worst& w = worst[d.quantity];
                if (std::fabs(d.rel) > std::fabs(w.rel)) w = {d.rel, ref.id};
            }
            if (known.hold(f, ref.id, o)) ++famAgree;
        }
        std::printf("%-20s %6zu %6d %6zu\n", f.stem.c_str(), f.cases.size(), famAgree, f.cases.size() - famAgree);
        total += int(f.cases.size());
        agreeing += famAgree;
    }
    known.finish();
    std::printf("%-20s %6d %6d %6d\n", "all", total, agreeing, total - agreeing);
    std::printf("Worst deviations among the deviating cases:\n");
    for (const auto& w : worst)
        if (w.first == "condensed.amount")
            std::printf("  %-18s %+8.4f    %s (mole fraction)\n", w.first.c_str(), w.second.rel, w.second.id.c_str());
        else
            std::printf("  %-18s %+8.2f %%  %s\n", w.first.c_str(), 100 * w.second.rel, w.second.id.c_str());
    const char* list = std::getenv("TARVO_CEA_TABLE_LIST");
    if (survey || (list && *list)) std::printf("Deviating cases (id, suggested class, deviations):\n%s", known.lines.c_str());
}

}  // namespace
