// Species selection from the bundled species file for real propellants.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "calculator/species/species.h"

namespace {

// Runs SEARCH on the bundled species file and compares its totals with a count made by reading the
// file directly. BundledFile supplies the calculator state and the open files; the elements, and
// the ion option where wanted, must be set before SEARCH, and find looks up names in the table it
// leaves. countQualifying opens the file itself, so it does not disturb the handle SEARCH uses.
constexpr int32_t kH = 1, kC = 6, kN = 7, kO = 8, kAl = 13, kCl = 17, kCharge = 0;

// Owns the state and both files. A species file that fails to open leaves a null pointer here,
// which each test asserts on before searching.
struct BundledFile {
    std::unique_ptr<CalcState> S{new CalcState};
    FILE* report = nullptr;
    BundledFile() {
        initCalcState(*S);
        report = std::tmpfile();
        S->io.report = report;
        S->io.reportIsConsole = 0;
        S->io.species = std::fopen(TARVO_SOURCE_DIR "/data/JANNAF.DAT", "rb");
        std::snprintf(S->io.speciesName, sizeof S->io.speciesName, "JANNAF.DAT");
    }
    ~BundledFile() {
        if (S->io.species) std::fclose(S->io.species);
        if (report) std::fclose(report);
    }
    void elements(std::initializer_list<int32_t> numbers) {
        S->NEL = 0;
        for (int32_t e : numbers) {
            // The tables count from 1, so NEL goes up before it is used as the index.
            S->NEL += 1;
            S->IEL(S->NEL) = e;
            S->ELSYM(S->NEL).set(ELTAB[e]);
            S->BGA(S->NEL) = 1.0f;
        }
    }
    int32_t find(const char* name) const {
        for (int32_t k = 1; k <= S->NS; ++k)
            if (S->SNAME(k).equals(name)) return k;
        return 0;
    }
};

// Records of the file whose elements all lie in `system` (charge included
// only when ions are asked for): the count SEARCH must arrive at.
void countQualifying(const std::initializer_list<int32_t>& system, bool ions, int& all, int& gases) {
    FILE* f = std::fopen(TARVO_SOURCE_DIR "/data/JANNAF.DAT", "rb");
    ASSERT_NE(f, nullptr);
    unsigned char b[152];
    // The first record is a header and is read only to step past it.
    ASSERT_EQ(std::fread(b, 1, sizeof b, f), sizeof b);
    all = gases = 0;
    while (std::fread(b, 1, sizeof b, f) == sizeof b) {
        // 18 words cover the first 72 bytes: phase in v[0], then seven count and element pairs
        // from v[4] to v[17].
        int32_t v[18];
        std::memcpy(v, b, sizeof v);  // the build machines are little-endian, as the file
        bool ok = v[4] != 0;
        for (int p = 0; p < 7 && ok && v[4 + 2 * p] != 0; ++p) {
            const int32_t e = v[5 + 2 * p];
            bool in = e == kCharge ? ions : false;
            for (int32_t s : system) in = in || (e != kCharge && s == e);
            ok = in;
        }
        if (ok) {
            ++all;
            gases += v[0] == 1;
        }
    }
    std::fclose(f);
}

}  // namespace

// Ammonium perchlorate, aluminium and a polybutadiene binder: H C N O AL CL.
TEST(BundledSpeciesSelection, PerchlorateAluminiumBinder) {
    BundledFile h;
    ASSERT_NE(h.S->io.species, nullptr);
    h.elements({kH, kC, kN, kO, kAl, kCl});
    int32_t ierr = 0;
    SEARCH(*h.S, ierr);
    EXPECT_EQ(ierr, 0);
    int all = 0, gases = 0;
    countQualifying({kH, kC, kN, kO, kAl, kCl}, false, all, gases);
    EXPECT_EQ(h.S->NS, all);
    EXPECT_EQ(h.S->NG, gases);
    EXPECT_GT(h.S->NS, 100);
    EXPECT_LE(h.S->NS, kMaxSpecies);
    for (const char* name : {"H2O", "CO", "CO2", "H2", "N2", "HCL", "CL", "ALCL", "ALCL3", "ALOCL", "ALOH"})
        EXPECT_GT(h.find(name), 0) << name;
    for (const char* name : {"AL2O3(a)", "AL2O3(L)", "AL(cr)", "AL(L)", "C(gr)"}) {
        const int32_t k = h.find(name);
        // Gases come first in the table, so a condensed species must sit above NG; a missing name
        // gives 0 and fails too.
        EXPECT_GT(k, h.S->NG) << name << " is condensed";
    }
    EXPECT_EQ(h.find("e-"), 0) << "no ions without the ion option";
}

TEST(BundledSpeciesSelection, IonsComeWithTheOption) {
    BundledFile h;
    ASSERT_NE(h.S->io.species, nullptr);
    h.elements({kH, kC, kN, kO});
    h.S->IOPT(2) = 1;
    int32_t ierr = 0;
    SEARCH(*h.S, ierr);
    EXPECT_EQ(ierr, 0);
    int all = 0, gases = 0;
    countQualifying({kH, kC, kN, kO}, true, all, gases);
    EXPECT_EQ(h.S->NS, all);
    const int32_t e = h.find("e-"), no = h.find("NO+");
    ASSERT_GT(e, 0);
    ASSERT_GT(no, 0);
    // The charge is expected in the last element row, so NEL is read after SEARCH. With only the
    // four elements set above, that row would be oxygen.
    EXPECT_EQ(h.S->ASP(h.S->NEL, e), -1.0f);
    EXPECT_EQ(h.S->ASP(h.S->NEL, no), 1.0f);
}
