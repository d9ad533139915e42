// Species selection from a species data file, and the species functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "calculator/species/species.h"
#include "tests/calculator/case_run.h"
#include "tests/calculator/species_fixture.h"

namespace {

constexpr int32_t H = 1, C = 6, N = 7, O = 8, NA = 11, AL = 13, CL = 17, CHARGE = 0;

struct Harness {
    std::unique_ptr<CalcState> S{new CalcState};
    FILE* report = nullptr;
    explicit Harness(FILE* speciesFile) {
        initCalcState(*S);
        report = std::tmpfile();
        S->io.report = report;
        S->io.reportIsConsole = 0;
        S->io.species = speciesFile;
        std::snprintf(S->io.speciesName, sizeof S->io.speciesName, "synthetic.dat");
    }
    ~Harness() {
        if (S->io.species) std::fclose(S->io.species);
        if (report) std::fclose(report);
    }
    // Element system from element numbers, in the order given (ascending).
    void elements(std::initializer_list<int32_t> numbers) {
        S->NEL = 0;
        for (int32_t e : numbers) {
            S->NEL += 1;
            S->IEL(S->NEL) = e;
            S->ELSYM(S->NEL).set(ELTAB[e]);
            S->BGA(S->NEL) = 1.0f;
        }
    }
    std::string reportText() { return caserun::drain(report); }
    int32_t find(const char* name) const {
        for (int32_t k = 1; k <= S->NS; ++k)
            if (S->SNAME(k).equals(name)) return k;
        return 0;
    }
};

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Gases, ions and condensed species over H, C, N, O, NA, CL, AL, in file order.
std::vector<FixtureRecord> selectionFile() {
    std::vector<FixtureRecord> v;
    v.push_back(gasRecord("H2O", {{2, H}, {1, O}}));
    v.push_back(gasRecord("CO2", {{1, C}, {2, O}}));
    v.push_back(gasRecord("N2", {{2, N}}));
    v.push_back(gasRecord("NACL", {{1, NA}, {1, CL}}));
    v.push_back(gasRecord("H+", {{1, H}, {1, CHARGE}}));
    v.push_back(gasRecord("E-", {{-1, CHARGE}}));
    FixtureRecord hole = gasRecord("HOLE", {{0, H}, {2, O}});  // not a species
    hole.r1.a[0] = std::numeric_limits<float>::quiet_NaN();
    v.push_back(hole);
    v.push_back(gasRecord("OH-", {{1, O}, {1, H}, {-1, CHARGE}}));
    FixtureRecord cs = gasRecord("C(S)", {{1, C}});
    cs.phase = 2;
    cs.r1.tmin = 298.15f;
    v.push_back(cs);
    FixtureRecord water = gasRecord("H2O(L)", {{2, H}, {1, O}});
    water.phase = 3;
    v.push_back(water);
    FixtureRecord alumina = gasRecord("AL2O3(L)", {{2, AL}, {3, O}});
    alumina.phase = 2;
    v.push_back(alumina);
    return v;
}

TEST(Search, SelectsOnlySpeciesOfTheSystemInFileOrder) {
    Harness h(writeSpeciesFile(selectionFile()));
    h.elements({H, C, N, O});
    h.S->IOPT(8) = 1;
    int32_t ierr = 7;  // must be left alone when every element is covered
    SEARCH(*h.S, ierr);
    EXPECT_EQ(ierr, 7);
    ASSERT_EQ(h.S->NS, 5);
    EXPECT_EQ(h.S->NG, 3);
    EXPECT_EQ(h.S->NSV, 6);
    EXPECT_EQ(h.S->NEL, 4);
    const char* order[] = {"H2O", "CO2", "N2", "C(S)", "H2O(L)"};
    for (int32_t k = 1; k <= 5; ++k) EXPECT_TRUE(h.S->SNAME(k).equals(order[k - 1])) << k;

    const int32_t w = h.find("H2O"), c = h.find("C(S)");
    EXPECT_EQ(h.S->ASP(1, w), 2.0f);
    EXPECT_EQ(h.S->ASP(2, w), 0.0f);
    EXPECT_EQ(h.S->ASP(4, w), 1.0f);
    EXPECT_EQ(h.S->ASP(2, c), 1.0f);
    // Both fit ranges travel with the species.
    EXPECT_EQ(h.S->CA1(w, 1), 7.0f);
    EXPECT_EQ(h.S->CA5(w, 2), -0.8f);
    EXPECT_EQ(h.S->CA7(w, 2), 47.0f);
    EXPECT_EQ(h.S->DHF(w, 1), -57.8f);
    EXPECT_EQ(h.S->TMIN(c, 1), 298.15f);
    EXPECT_EQ(h.S->TMAX(c, 2), 5000.0f);

    // Keys: 50 minus the sum of square roots of the atom counts.
    EXPECT_NEAR(h.S->RKEY(w), 47.585787f, 1e-5f);  // float resolution near 50
    EXPECT_NEAR(h.S->RKEY(h.find("N2")), 50.0f - std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(h.S->RKEY(c), 49.0f, 1e-5f);

    const std::string rep = h.reportText();
    EXPECT_NE(rep.find("COMPLETE SPECIES LIST FOLLOWS"), std::string::npos) << rep;
    EXPECT_NE(rep.find("H2O     CO2     N2      C(S)    H2O(L)"), std::string::npos) << rep;
    EXPECT_EQ(rep.find("HARK"), std::string::npos);
}

TEST(Search, IonsOnlyWithTheChargePseudoElement) {
    Harness h(writeSpeciesFile(selectionFile()));
    h.elements({H, C, N, O});
    h.S->IOPT(2) = 1;
    int32_t ierr = 0;
    SEARCH(*h.S, ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(h.S->NEL, 5);
    EXPECT_EQ(h.S->IEL(5), 0);
    EXPECT_EQ(h.S->BGA(5), 0.0f);
    EXPECT_TRUE(h.S->ELSYM(5).equals("  "));
    ASSERT_EQ(h.S->NS, 8);
    EXPECT_EQ(h.S->NG, 6);
    const int32_t hp = h.find("H+"), e = h.find("E-"), oh = h.find("OH-");
    ASSERT_TRUE(hp && e && oh);
    EXPECT_EQ(h.S->ASP(5, hp), 1.0f);
    EXPECT_EQ(h.S->ASP(5, e), -1.0f);
    EXPECT_EQ(h.S->ASP(1, e), 0.0f);
    EXPECT_EQ(h.S->ASP(5, oh), -1.0f);
    EXPECT_EQ(h.S->ASP(1, oh), 1.0f);
    EXPECT_EQ(h.S->ASP(5, h.find("H2O")), 0.0f);
    EXPECT_NEAR(h.S->RKEY(e), 49.0f, 1e-5f);  // the charge counts in the key
}

TEST(Search, HarkForEveryUncoveredElement) {
    // CL occurs only with NA, so no species qualifies for it; with ions asked
    // and no charged species in the file the charge is uncovered as well.
    std::vector<FixtureRecord> recs = selectionFile();
    recs.erase(recs.begin() + 4, recs.begin() + 6);  // H+ and E-
    recs.erase(recs.begin() + 5);                    // OH-
    Harness h(writeSpeciesFile(recs));
    h.elements({H, O, CL});
    h.S->IOPT(2) = 1;
    int32_t ierr = 0;
    SEARCH(*h.S, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(h.S->NS, 2);  // H2O, H2O(L)
    const std::string rep = h.reportText();
    EXPECT_NE(rep.find(" HARK. NO COMBUSTION SPECIES FOR CL REVISE JANNAF   .DAT"), std::string::npos) << rep;
    EXPECT_NE(rep.find(" HARK. NO COMBUSTION SPECIES FOR    REVISE JANNAF   .DAT"), std::string::npos) << rep;
    EXPECT_EQ(countOf(rep, "HARK"), 2u);
}

TEST(Search, MoreThan400QualifyingSpeciesRefuseThePropellant) {
    std::vector<FixtureRecord> recs;
    for (int i = 1; i <= 403; ++i) recs.push_back(gasRecord("H" + std::to_string(i), {{i % 7 + 1, H}}));
    FixtureRecord solid = gasRecord("ICE", {{2, H}, {1, O}});
    solid.phase = 2;
    recs.push_back(solid);  // a condensed species that the table cannot hold
    Harness h(writeSpeciesFile(recs));
    h.elements({H, O});
    int32_t ierr = 0;
    SEARCH(*h.S, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(h.S->NS, 400);
    EXPECT_EQ(h.S->NG, 400);
    EXPECT_EQ(h.S->NSV, 401);
    EXPECT_TRUE(h.S->SNAME(400).equals("H400"));
    const std::string rep = h.reportText();
    EXPECT_EQ(countOf(rep, "NO. OF COMBUS. SPECIES EXCEEDS PROG. LIMIT OF 400"), 4u) << rep;
}

// NG is the position of the last selected gas: a gas placed after condensed
// records makes the condensed species before it count as gases.
TEST(Search, GasAfterCondensedRecordsCountsThemAsGases) {
    FixtureRecord ice = gasRecord("ICE", {{2, H}, {1, O}});
    ice.phase = 2;
    Harness h(writeSpeciesFile({gasRecord("H2", {{2, H}}), ice, gasRecord("O2", {{2, O}})}));
    h.elements({H, O});
    int32_t ierr = 0;
    SEARCH(*h.S, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(h.S->NS, 3);
    EXPECT_EQ(h.S->NG, 3);
}

// With all twelve element slots taken there is no slot for the charge: the
// propellant is refused with a line in the report instead of writing past
// the element arrays.
TEST(Search, IonsWithTwelveElementsRefuseThePropellant) {
    Harness h(writeSpeciesFile(selectionFile()));
    h.elements({H, 2, 3, 4, 5, C, N, O, 9, 10, NA, CL});
    h.S->IOPT(2) = 1;
    int32_t ierr = 0;
    SEARCH(*h.S, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(h.S->NEL, 12);
    EXPECT_NE(h.reportText().find("\nNO ROOM FOR THE CHARGE OF IONISED SPECIES: TOO MANY ELEMENTS"), std::string::npos);
}

// A damaged species file ends the run with exit status 2 and a message that
// names the file and the record.
struct Damage {
    const char* what;
    int recordIndex;  // 0-based record of selectionFile() to damage, -1 none
    void (*apply)(FixtureRecord&);
    int32_t header;   // header override, 0 none
    const char* message;
};

TEST(SearchDeathTest, DamagedFileEndsTheRun) {
    const Damage cases[] = {
        {"header beyond the end", -1, nullptr, 20, "record 1: the header names 20 records but the file holds 12"},
        {"header zero", -1, nullptr, -3, "record 1: the header names -3"},
        {"element 101", 1, [](FixtureRecord& r) { r.pairs[1].second = 101; }, 0, "record 3 \\(CO2 *\\): element number 101"},
        {"element -1", 2, [](FixtureRecord& r) { r.pairs[0].second = -1; }, 0, "record 4 \\(N2 *\\): element number -1"},
        {"count 1000", 0, [](FixtureRecord& r) { r.pairs[0].first = 1000; }, 0, "record 2 \\(H2O *\\): atom count 1000"},
        {"negative atoms", 0, [](FixtureRecord& r) { r.pairs[1].first = -1; }, 0, "record 2 \\(H2O *\\): atom count -1"},
        {"charge -1000", 5, [](FixtureRecord& r) { r.pairs[0].first = -1000; }, 0, "record 7 \\(E- *\\): atom count -1000"},
        {"NaN coefficient", 3, [](FixtureRecord& r) { r.r2.a[4] = std::numeric_limits<float>::quiet_NaN(); }, 0, "record 5 \\(NACL *\\): fit range 2 value 5"},
        {"infinite bound", 9, [](FixtureRecord& r) { r.r1.tmax = std::numeric_limits<float>::infinity(); }, 0, "record 11 \\(H2O\\(L\\) *\\): fit range 1 value 10"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        std::vector<FixtureRecord> recs = selectionFile();
        if (d.recordIndex >= 0) d.apply(recs[size_t(d.recordIndex)]);
        Harness h(writeSpeciesFile(recs, d.header));
        h.elements({H, C, N, O});
        int32_t ierr = 0;
        EXPECT_EXIT(SEARCH(*h.S, ierr), ::testing::ExitedWithCode(2),
                    std::string("synthetic.dat.*") + d.message);
    }
    Harness closed(nullptr);
    closed.elements({H});
    int32_t ierr = 0;
    EXPECT_EXIT(SEARCH(*closed.S, ierr), ::testing::ExitedWithCode(2), "synthetic.dat.*not open");
}

// ---- species functions

struct Shomate {
    double cp, h, s;
};

Shomate shomate(const FitRange& r, double T) {
    const double t = T / 1000.0;
    const float* a = r.a;
    Shomate f;
    f.cp = a[0] + a[1] * t + a[2] * t * t + a[3] * t * t * t + a[4] / (t * t);
    f.h = 1000.0 * (a[0] * t + a[1] * t * t / 2 + a[2] * t * t * t / 3 + a[3] * t * t * t * t / 4 - a[4] / t + a[5]);
    f.s = a[0] * std::log(t) + a[1] * t + a[2] * t * t / 2 + a[3] * t * t * t / 3 - a[4] / (2 * t * t) + a[6];
    return f;
}

struct GibbsCase {
    const char* species;
    float T;
    double w2;     // weight of range 2 in the result
    bool penalty;  // outside the data, or negative heat capacity
    float from;    // below the data: the functions at this temperature, continued (0: none)
};

TEST(Gibbs, RangesBlendingAndPenalties) {
    std::vector<FixtureRecord> recs;
    recs.push_back(gasRecord("JOINED", {{2, H}}));  // 300-1000, 1000-5000
    FixtureRecord gap = gasRecord("GAP", {{1, H}});
    gap.r2.tmin = 1200.0f;                          // 300-1000, 1200-5000
    recs.push_back(gap);
    FixtureRecord neg = gasRecord("NEGCP", {{3, H}});
    neg.r1 = {{-5.0f, 0, 0, 0, 0, 1.0f, 2.0f}, 0.0f, 300.0f, 5000.0f};
    neg.r2 = {{0, 0, 0, 0, 0, 0, 0}, 0.0f, 0.0f, 0.0f};
    recs.push_back(neg);
    FixtureRecord ref = gasRecord("REF", {{4, H}});  // data from 298.15 K, as every gas of the file
    ref.r1.tmin = 298.15f;
    recs.push_back(ref);
    FixtureRecord ice = gasRecord("ICE", {{5, H}});  // a phase that exists only below 298.15 K
    ice.phase = 2;
    ice.r1.tmin = 200.0f;
    ice.r1.tmax = 273.15f;
    ice.r2 = ice.r1;                                 // one range, stored twice
    recs.push_back(ice);
    FixtureRecord liquid = gasRecord("LIQUID", {{6, H}});  // a phase from its melting point
    liquid.phase = 2;
    liquid.r1.tmin = 500.0f;
    recs.push_back(liquid);
    Harness h(writeSpeciesFile(recs));
    h.elements({H});
    int32_t ierr = 0;
    SEARCH(*h.S, ierr);
    ASSERT_EQ(h.S->NS, 6);

    const GibbsCase cases[] = {
        {"JOINED", 500.0f, 0.0, false, 0},   {"JOINED", 300.0f, 0.0, false, 0},  // closed lower bound
        {"JOINED", 3000.0f, 1.0, false, 0},  {"JOINED", 1000.0f, 0.5, false, 0},
        {"JOINED", 995.0f, 0.25, false, 0},  {"JOINED", 1005.0f, 0.75, false, 0},
        {"JOINED", 990.0f, 0.0, false, 0},   {"JOINED", 1010.0f, 1.0, false, 0},
        {"JOINED", 6000.0f, 1.0, true, 0},   {"JOINED", 299.0f, 0.0, true, 300.0f},
        {"GAP", 1000.0f, 0.0, false, 0},     {"GAP", 1100.0f, 1.0, true, 0},
        {"GAP", 1200.0f, 1.0, true, 0},      {"GAP", 1201.0f, 1.0, false, 0},  // range 2 open below
        {"NEGCP", 1000.0f, 0.0, true, 0},    {"GAP", 5600.0f, 1.0, true, 0},
        // Below the start of its data a species continues from there with
        // its heat capacity there, counted once; only data that begin
        // higher than 298.15 K make it absent.
        {"JOINED", 250.0f, 0.0, true, 300.0f}, {"GAP", 250.0f, 0.0, true, 300.0f},
        {"REF", 298.15f, 0.0, false, 0},     {"REF", 250.0f, 0.0, false, 298.15f},
        {"REF", 60.0f, 0.0, false, 298.15f}, {"LIQUID", 250.0f, 0.0, true, 500.0f},
        {"LIQUID", 400.0f, 0.0, true, 500.0f},
        {"ICE", 250.0f, 0.0, false, 0},      {"ICE", 150.0f, 0.0, false, 200.0f},
        {"ICE", 280.0f, 1.0, true, 0},       // above its top: continued from there
    };
    for (const GibbsCase& c : cases) {
        SCOPED_TRACE(std::string(c.species) + " at " + std::to_string(c.T));
        const int32_t k = h.find(c.species);
        const FixtureRecord& rec = recs[size_t(k - 1)];
        float T = c.T;
        GIBBS(*h.S, T);
        EXPECT_EQ(T, c.T);
        const double te = c.from > 0 ? c.from : c.T;
        // Above the last bound the fit continues from that bound with its heat
        // capacity there.
        const double top = rec.r2.tmax;
        const bool above = top > rec.r2.tmin && te > top;
        const Shomate f1 = shomate(rec.r1, te), f2 = shomate(rec.r2, above ? top : te);
        double cp = (1 - c.w2) * f1.cp + c.w2 * f2.cp;
        double hh = (1 - c.w2) * f1.h + c.w2 * f2.h;
        double s = (1 - c.w2) * f1.s + c.w2 * f2.s;
        if (above) {
            hh += cp * (te - top);
            s += cp * std::log(te / top);
        }
        hh += cp * (c.T - te);
        s += cp * std::log(c.T / te);
        // Single-precision evaluation of terms up to ~7e4 cal/mol: errors of a
        // few ulp of the largest term, well below 1e-5 relative.
        EXPECT_NEAR(h.S->CPMOL(k), cp, 1e-5 * (1 + std::fabs(cp)));
        EXPECT_NEAR(h.S->HMOL(k), hh, 1e-5 * (1 + std::fabs(hh)));
        EXPECT_NEAR(h.S->SMOL(k), s, 1e-5 * (1 + std::fabs(s)));
        const double g = double(h.S->HMOL(k)) - c.T * double(h.S->SMOL(k));
        if (c.penalty) {
            // 1e12 in single precision: ulp 2^16, so only the size is checked.
            EXPECT_GE(h.S->GMOL(k), 9.0e11f);
            EXPECT_NEAR(h.S->GMOL(k), 1.0e12 + g, 1.0e6);
        } else {
            EXPECT_NEAR(h.S->GMOL(k), g, 1e-5 * (1 + std::fabs(h.S->HMOL(k)) + c.T * std::fabs(s)));
        }
    }
}

// Nitrogen of the bundled data at 250 K: its enthalpy is NASA's (H(250) -
// H(298.15) = -1.400 kJ/mol, -334.6 cal/mol) with the heat capacity counted
// once, and it is available to the equilibrium.
TEST(Gibbs, BelowTheReferenceNitrogenAsNasa) {
    Harness h(std::fopen((std::string(TARVO_RUN_DIR) + "/JANNAF.DAT").c_str(), "rb"));
    ASSERT_NE(h.S->io.species, nullptr);
    h.elements({N});
    int32_t ierr = 0;
    SEARCH(*h.S, ierr);
    const int32_t k = h.find("N2");
    ASSERT_GT(k, 0);
    float T = 250.0f;
    GIBBS(*h.S, T);
    EXPECT_NEAR(h.S->HMOL(k), -334.6f, 1.5f);
    EXPECT_NEAR(h.S->SMOL(k), 45.77f - 6.96f * std::log(298.15f / 250.0f), 0.02f);  // NASA 1 atm entropy at 298.15 K
    EXPECT_LT(h.S->GMOL(k), 9.0e11f);
}

TEST(Gibbs, DiagnosticTableTwoSpeciesToALine) {
    std::vector<FixtureRecord> recs;
    for (const char* n : {"A", "B", "C"}) recs.push_back(gasRecord(n, {{1, H}}));
    Harness h(writeSpeciesFile(recs));
    h.elements({H});
    int32_t ierr = 0;
    SEARCH(*h.S, ierr);
    float T = 1500.0f;
    GIBBS(*h.S, T);
    EXPECT_EQ(h.reportText(), "");  // only IOPT(11) = 1 prints
    h.S->IOPT(11) = 1;
    GIBBS(*h.S, T);
    const std::string rep = h.reportText();
    EXPECT_NE(rep.find("T= 1500.  H,S-D,MU-D, 2/LINE"), std::string::npos) << rep;
    // Three species: two on the first line, one on the second, each ending
    // with its index in I3.
    std::vector<std::string> lines;
    for (size_t a = 0, b; a < rep.size(); a = b + 1) {
        b = rep.find('\n', a);
        if (b == std::string::npos) b = rep.size();
        std::string line = rep.substr(a, b - a);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (countOf(line, "E+") > 0) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2u) << rep;
    EXPECT_EQ(countOf(lines[0], "E+"), 6u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "  2");
    EXPECT_EQ(lines[0].substr(36, 3), "  1");  // 3E12.4 then I3; the 1X is the carriage control
    EXPECT_EQ(countOf(lines[1], "E+"), 3u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), "  3");
}

// A temperature that is not a positive number (a search gone astray) fails
// the case, not the run: the flag is raised with its reason, and the table
// keeps the functions of the last temperature.
TEST(Gibbs, NonPositiveTemperatureFailsTheCase) {
    std::vector<FixtureRecord> recs{gasRecord("A", {{1, H}})};
    Harness h(writeSpeciesFile(recs));
    h.elements({H});
    int32_t ierr = 0;
    SEARCH(*h.S, ierr);
    float T = 1000.0f;
    GIBBS(*h.S, T);
    const float g = h.S->GMOL(1), hm = h.S->HMOL(1);
    for (float bad : {0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        h.S->IFAIL = 0;
        T = bad;
        GIBBS(*h.S, T);
        EXPECT_EQ(h.S->IFAIL, 1) << bad;
        EXPECT_TRUE(h.S->FAILWHY.equals("A TEMPERATURE NOT A NUMBER ABOVE 0 K"));
        EXPECT_EQ(h.S->GMOL(1), g);
        EXPECT_EQ(h.S->HMOL(1), hm);
    }
}

}  // namespace
