// The bundled species data file: layout, names, selection sizes, fit accuracy
// against NASA Glenn thermo.inp, and that the builder reproduces it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calculator/species/species.h"
#include "calculator/state/calc_state.h"
#include "tools/shomate_fit.h"
#include "tools/thermo_inp.h"

namespace {

constexpr size_t kRecordBytes = 152;
constexpr int32_t kH = 1, kC = 6, kN = 7, kO = 8, kCharge = 0;

struct Rec {
    int32_t number = 0;      // record number in the file
    int32_t phase = 0;
    std::string name;        // trailing blanks removed
    std::vector<std::pair<int32_t, int32_t>> pairs;  // (count, element)
    float fit[2][10] = {};   // a1..a7, heat of formation, Tmin, Tmax
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int32_t int32At(const std::string& b, size_t at) {
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(b[at + i]);
    int32_t v;
    std::memcpy(&v, &u, 4);
    return v;
}

float floatAt(const std::string& b, size_t at) {
    const int32_t i = int32At(b, at);
    float v;
    std::memcpy(&v, &i, 4);
    return v;
}

const std::string& speciesBytes() {
    static const std::string bytes = readFile(std::string(TARVO_SOURCE_DIR) + "/data/JANNAF.DAT");
    return bytes;
}

const std::vector<Rec>& speciesRecords() {
    static const std::vector<Rec> recs = [] {
        std::vector<Rec> v;
        const std::string& b = speciesBytes();
        if (b.size() < kRecordBytes) return v;
        const int32_t last = int32At(b, 0);
        for (int32_t r = 2; r <= last && static_cast<size_t>(r) * kRecordBytes <= b.size(); ++r) {
            const size_t at = (r - 1) * kRecordBytes;
            Rec x;
            x.number = r;
            x.phase = int32At(b, at);
            x.name = b.substr(at + 4, 8);
            while (!x.name.empty() && x.name.back() == ' ') x.name.pop_back();
            for (int p = 0; p < 7; ++p) {
                const int32_t c = int32At(b, at + 16 + 8 * p), e = int32At(b, at + 20 + 8 * p);
                if (c == 0) break;
                x.pairs.emplace_back(c, e);
            }
            for (int m = 0; m < 2; ++m)
                for (int i = 0; i < 10; ++i) x.fit[m][i] = floatAt(b, at + 72 + 40 * m + 4 * i);
            v.push_back(x);
        }
        return v;
    }();
    return recs;
}

bool hasThermo() { return std::strlen(TARVO_THERMO_INP) > 0; }

// The NASA entry of every record, by record number, from the listing.
std::map<int32_t, std::string> nasaNames() {
    std::ifstream listing(std::string(TARVO_SOURCE_DIR) + "/data/JANNAF.txt");
    std::map<int32_t, std::string> nasaName;
    for (std::string line; std::getline(listing, line);) {
        int32_t rec = 0;
        char name[32], nasa[32], ph = 0;
        if (std::sscanf(line.c_str(), "%d %31s %c %31s", &rec, name, &ph, nasa) == 4 && (ph == 'G' || ph == 'C'))
            nasaName[rec] = nasa;
    }
    return nasaName;
}

}  // namespace

TEST(SpeciesDataFile, LayoutAndFormulas) {
    const std::string& b = speciesBytes();
    ASSERT_GE(b.size(), kRecordBytes);
    ASSERT_EQ(b.size() % kRecordBytes, 0u);
    EXPECT_EQ(static_cast<size_t>(int32At(b, 0)), b.size() / kRecordBytes) << "header names the last record";
    const std::vector<Rec>& recs = speciesRecords();
    bool condensedSeen = false;
    std::set<std::string> names;
    for (const Rec& r : recs) {
        const std::string where = "record " + std::to_string(r.number) + " " + r.name;
        if (r.phase == 1)
            EXPECT_FALSE(condensedSeen) << where << ": a gas after condensed species";
        else
            condensedSeen = true;
        EXPECT_FALSE(r.name.empty()) << where;
        EXPECT_TRUE(names.insert(r.name).second) << where << ": duplicate name";
        ASSERT_FALSE(r.pairs.empty()) << where;
        for (auto [c, e] : r.pairs) {
            EXPECT_TRUE(e >= 0 && e <= kElementNumbers) << where;
            EXPECT_TRUE(e == kCharge ? c != 0 : c >= 1) << where;
        }
        for (int m = 0; m < 2; ++m) {
            for (float v : r.fit[m]) EXPECT_TRUE(std::isfinite(v)) << where;
            // only a condensed phase that exists below 298.15 K alone (ice) has data there
            if (r.phase == 1 || r.fit[1][9] > 298.15f) {
                EXPECT_GE(r.fit[m][8], 298.15f) << where << ": a range starts below 298.15 K";
            }
            EXPECT_LT(r.fit[m][8], r.fit[m][9]) << where;
        }
        EXPECT_EQ(r.fit[0][7], r.fit[1][7]) << where << ": one heat of formation";
    }
    EXPECT_TRUE(condensedSeen);
}

// The ions a propellant calculation with ionisation needs are there, with the
// charge as element 0 (an electron is charge -1).
TEST(SpeciesDataFile, ElectronAndCommonIons) {
    std::map<std::string, int32_t> charge;
    for (const Rec& r : speciesRecords()) {
        int32_t q = 0;
        for (auto [c, e] : r.pairs)
            if (e == kCharge) q = c;
        charge[r.name] = q;
    }
    const std::pair<const char*, int32_t> ions[] = {
        {"e-", -1}, {"H+", 1}, {"H-", -1}, {"O+", 1}, {"O-", -1}, {"OH-", -1}, {"OH+", 1}, {"NO+", 1},
        {"N2+", 1}, {"O2+", 1}, {"O2-", -1}, {"CO+", 1}, {"H3O+", 1}, {"HCO+", 1}, {"K+", 1}, {"Na+", 1},
        {"CL-", -1}, {"AL+", 1}, {"F-", -1}, {"CN-", -1}};
    for (auto [name, q] : ions) {
        auto it = charge.find(name);
        ASSERT_NE(it, charge.end()) << name << " is missing";
        EXPECT_EQ(it->second, q) << name;
    }
    EXPECT_EQ(charge["H2O"], 0);
}

// Every propellant of H, C, N, O and ions with any four further elements of
// the ingredient database selects at most the table's 400 species.
TEST(SpeciesDataFile, SelectionStaysWithinTheTable) {
    // The elements of the database's formulas beyond H, C, N and O.
    std::set<int32_t> inDatabase;
    std::ifstream db(std::string(TARVO_SOURCE_DIR) + "/data/RIXCODED.DAF", std::ios::binary);
    for (std::string line; std::getline(db, line);)
        for (int p = 0; p < 6 && line.size() >= 69; ++p) {
            if (std::atoi(line.substr(39 + 5 * p, 3).c_str()) == 0) break;
            const std::string sym = line.substr(42 + 5 * p, 2);
            for (int32_t e = 1; e <= kElementNumbers; ++e)
                if (sym == ELTAB[e] && e != kH && e != kC && e != kN && e != kO) inDatabase.insert(e);
        }
    const std::vector<int32_t> number(inDatabase.begin(), inDatabase.end());
    const int kExtra = int(number.size());
    ASSERT_GE(kExtra, 18) << "the database's elements were not read";
    ASSERT_LE(kExtra, 31) << "one bit per element";
    // element mask of each record over the database's elements, or -1 when it needs others
    std::vector<int> masks;
    for (const Rec& r : speciesRecords()) {
        int mask = 0;
        for (auto [c, e] : r.pairs) {
            if (e == kH || e == kC || e == kN || e == kO || e == kCharge) continue;
            int bit = -1;
            for (int i = 0; i < kExtra; ++i)
                if (number[i] == e) bit = i;
            mask = bit < 0 ? -1 : (mask < 0 ? -1 : mask | (1 << bit));
            if (mask < 0) break;
        }
        if (mask >= 0) masks.push_back(mask);
    }
    int worst = 0, sets = 0;
    std::string worstSet;
    for (int a = 0; a < kExtra; ++a)
        for (int b = a + 1; b < kExtra; ++b)
            for (int c = b + 1; c < kExtra; ++c)
                for (int d = c + 1; d < kExtra; ++d) {
                    const int set = (1 << a) | (1 << b) | (1 << c) | (1 << d);
                    int n = 0;
                    for (int m : masks) n += (m & ~set) == 0;
                    ++sets;
                    if (n > worst) {
                        worst = n;
                        worstSet = std::string(ELTAB[number[a]]) + ELTAB[number[b]] + ELTAB[number[c]] + ELTAB[number[d]];
                    }
                }
    EXPECT_LE(worst, kMaxSpecies) << "H C N O + " << worstSet << " of " << sets << " sets";
    EXPECT_GT(worst, 300) << "the pruning left out far more than it needs to";
}

// Every product that some propellant of the CEA table forms above 1e-4 mole
// fraction (tools/species_survey.txt, from CEA with all of NASA's products)
// is in the species file, unless NASA's formula cannot be one of ours.
TEST(SpeciesDataFile, KeepsEverySpeciesTheSurveyFinds) {
    std::set<std::string> held;
    for (const auto& n : nasaNames()) held.insert(n.second);
    std::map<std::string, std::string> leftOut;  // NASA name -> reason
    std::ifstream listing(std::string(TARVO_SOURCE_DIR) + "/data/JANNAF.txt");
    bool inLeftOut = false;
    for (std::string line; std::getline(listing, line);) {
        if (line.rfind("NASA products left out", 0) == 0) inLeftOut = true;
        const size_t colon = line.find(": ");
        if (inLeftOut && line.rfind("  ", 0) == 0 && colon != std::string::npos)
            leftOut[line.substr(2, colon - 2)] = line.substr(colon + 2);
    }
    ASSERT_FALSE(leftOut.empty()) << "no left-out list in data/JANNAF.txt";
    std::ifstream survey(std::string(TARVO_SOURCE_DIR) + "/tools/species_survey.txt");
    ASSERT_TRUE(survey.good()) << "tools/species_survey.txt";
    int listed = 0;
    for (std::string line; std::getline(survey, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string name;
        f >> name;
        ++listed;
        if (held.count(name)) continue;
        const auto why = leftOut.find(name);
        EXPECT_TRUE(why != leftOut.end() && why->second.rfind("non-integer atom count", 0) == 0)
            << name << " is formed above 1e-4 (" << line << ") but left out: "
            << (why == leftOut.end() ? "not in the listing" : why->second);
    }
    EXPECT_GT(listed, 100);
}

// Every element of the bundled ingredient database has species, so no
// database ingredient stops a run with "NO COMBUSTION SPECIES".
TEST(SpeciesDataFile, CoversTheIngredientDatabase) {
    std::set<int32_t> covered;
    for (const Rec& r : speciesRecords())
        for (auto [c, e] : r.pairs) covered.insert(e);
    std::ifstream db(std::string(TARVO_SOURCE_DIR) + "/data/RIXCODED.DAF", std::ios::binary);
    int checked = 0;
    for (std::string line; std::getline(db, line);) {
        for (int p = 0; p < 6 && line.size() >= 69; ++p) {
            if (std::atoi(line.substr(39 + 5 * p, 3).c_str()) == 0) break;
            const std::string sym = line.substr(42 + 5 * p, 2);
            int32_t k = 0;
            for (int32_t e = 1; e <= kElementNumbers; ++e)
                if (sym == ELTAB[e]) k = e;
            EXPECT_TRUE(covered.count(k)) << "no species for element '" << sym << "' of " << line.substr(9, 30);
            ++checked;
        }
    }
    EXPECT_GT(checked, 300);
}

// Each record's fit against NASA's functions at points between those the
// builder checked (a quarter kelvin past each kelvin), over both ranges.
TEST(SpeciesDataFile, FitsMeetTheAccuracyLimits) {
    if (!hasThermo()) GTEST_SKIP() << "rocketcea is not installed: no thermo.inp to compare with";
    std::vector<nasa::Entry> entries;
    std::string err;
    ASSERT_TRUE(nasa::readThermoInp(TARVO_THERMO_INP, entries, err)) << err;
    std::map<std::string, std::vector<const nasa::Entry*>> byName;
    for (const nasa::Entry& e : entries)
        if (!e.reactant && !e.ranges.empty()) byName[e.name].push_back(&e);
    const std::map<int32_t, std::string> nasaName = nasaNames();
    const double R = nasa::kR / nasa::kCal;          // cal/(mol K)
    const double barToAtm = R * std::log(1.01325);   // gas entropy at 1 atm is this much lower
    int checked = 0;
    for (const Rec& r : speciesRecords()) {
        ASSERT_TRUE(nasaName.count(r.number)) << "record " << r.number << " is not in the listing";
        auto it = byName.find(nasaName.at(r.number));
        ASSERT_NE(it, byName.end()) << nasaName.at(r.number);
        // worst deviation as a fraction of its limit; a gas's limits are
        // wider above 4000 K
        double worst[4] = {};
        double at[4] = {};
        const double limit[4] = {shomate::kCpLimit, shomate::kHLimit, shomate::kSLimit, shomate::kGLimit};
        for (int m = 0; m < 2; ++m) {
            const float* a = r.fit[m];
            for (double T = std::floor(a[8]) + 1.25; T < a[9]; T += 1.0) {
                const nasa::Interval* iv = nullptr;
                for (const nasa::Entry* e : it->second)
                    if (!iv) iv = nasa::intervalAt(*e, T);
                ASSERT_NE(iv, nullptr) << r.name << " at " << T << " K is outside NASA's data";
                double cpR, hRT, sR;
                nasa::cpHs(*iv, T, cpR, hRT, sR);
                const double cpN = cpR * R, hN = hRT * R * T, sN = sR * R - (r.phase == 1 ? barToAtm : 0.0);
                const double t = T / 1000.0;
                const double cp = a[0] + a[1] * t + a[2] * t * t + a[3] * t * t * t + a[4] / (t * t);
                const double h = 1000.0 * (a[0] * t + a[1] * t * t / 2 + a[2] * t * t * t / 3 +
                                           a[3] * t * t * t * t / 4 - a[4] / t + a[5]);
                const double s = a[0] * std::log(t) + a[1] * t + a[2] * t * t / 2 + a[3] * t * t * t / 3 -
                                 a[4] / (2 * t * t) + a[6];
                const double dev[4] = {std::fabs(cp - cpN), std::fabs(h - hN), std::fabs(s - sN),
                                       std::fabs((h - T * s) - (hN - T * sN))};
                const double wider = r.phase == 1 && T > shomate::kLooseFrom ? shomate::kLooseFactor : 1.0;
                for (int q = 0; q < 4; ++q)
                    if (dev[q] / (limit[q] * wider) > worst[q]) {
                        worst[q] = dev[q] / (limit[q] * wider);
                        at[q] = T;
                    }
            }
        }
        const char* what[4] = {"Cp cal/(mol K)", "H cal/mol", "S cal/(mol K)", "G cal/mol"};
        for (int q = 0; q < 4; ++q)
            EXPECT_LE(worst[q], 1.0) << r.name << ": " << what[q] << " at " << at[q] << " K, "
                                     << worst[q] << " times its limit";
        // heat of formation: NASA's, in kcal/mol, to float precision
        EXPECT_NEAR(r.fit[0][7], it->second.front()->hf / 4184.0, 1e-6 * std::fabs(it->second.front()->hf / 4184.0) + 1e-6)
            << r.name;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

// Each record as the calculator uses it: through GIBBS itself, in single
// precision, with the blend of the two ranges within 10 K of their common
// bound, against NASA at every kelvin of its data. Where NASA's functions
// step between two intervals (the H of ALN(L) at 2700 K) or a range is
// shorter than the blend band, the builder makes separate records instead
// of blending across. The limits are those of the fits, except S and G: a
// few short pieces of phases with a lambda peak (CaF2(a2), Fe(a2), SrCL2,
// SrF2(b)) have coefficients large enough that single-precision rounding
// shows (measured S 1.37 and G 2.2 times the limits, 0.014 cal/(mol K) and
// 11 cal/mol).
TEST(SpeciesDataFile, RecordsThroughGibbsMeetTheLimits) {
    if (!hasThermo()) GTEST_SKIP() << "rocketcea is not installed: no thermo.inp to compare with";
    std::vector<nasa::Entry> entries;
    std::string err;
    ASSERT_TRUE(nasa::readThermoInp(TARVO_THERMO_INP, entries, err)) << err;
    std::map<std::string, std::vector<const nasa::Entry*>> byName;
    for (const nasa::Entry& e : entries)
        if (!e.reactant && !e.ranges.empty()) byName[e.name].push_back(&e);
    const std::map<int32_t, std::string> nasaName = nasaNames();
    const double R = nasa::kR / nasa::kCal, barToAtm = R * std::log(1.01325);
    const double limit[4] = {shomate::kCpLimit, shomate::kHLimit, 1.5 * shomate::kSLimit, 2.5 * shomate::kGLimit};
    const char* what[4] = {"Cp cal/(mol K)", "H cal/mol", "S cal/(mol K)", "G cal/mol"};
    std::unique_ptr<CalcState> S(new CalcState);
    initCalcState(*S);
    S->NS = 1;
    int checked = 0;
    for (const Rec& r : speciesRecords()) {
        S->NG = r.phase == 1 ? 1 : 0;
        for (int m = 1; m <= 2; ++m) {
            const float* a = r.fit[m - 1];
            S->CA1(1, m) = a[0], S->CA2(1, m) = a[1], S->CA3(1, m) = a[2], S->CA4(1, m) = a[3];
            S->CA5(1, m) = a[4], S->CA6(1, m) = a[5], S->CA7(1, m) = a[6];
            S->TMIN(1, m) = a[8], S->TMAX(1, m) = a[9];
        }
        const auto& parts = byName.at(nasaName.at(r.number));
        const double lo = r.fit[0][8], hi = std::max(r.fit[0][9], r.fit[1][9]);
        double worst[4] = {}, at[4] = {};
        for (double T = std::floor(lo) + 0.75; T < hi; T += 1.0) {
            if (T <= lo) continue;
            const nasa::Interval* iv = nullptr;
            for (const nasa::Entry* e : parts)
                if (!iv) iv = nasa::intervalAt(*e, T);
            ASSERT_NE(iv, nullptr) << r.name << " at " << T << " K";
            double cpR, hRT, sR;
            nasa::cpHs(*iv, T, cpR, hRT, sR);
            const double cpN = cpR * R, hN = hRT * R * T, sN = sR * R - (r.phase == 1 ? barToAtm : 0.0);
            float t = float(T);
            GIBBS(*S, t);
            ASSERT_LT(S->GMOL(1), 9.0e11f) << r.name << " at " << T << " K is outside its own data";
            const double dev[4] = {std::fabs(S->CPMOL(1) - cpN), std::fabs(S->HMOL(1) - hN),
                                   std::fabs(S->SMOL(1) - sN), std::fabs(S->GMOL(1) - (hN - T * sN))};
            const double wider = r.phase == 1 && T > shomate::kLooseFrom ? shomate::kLooseFactor : 1.0;
            for (int q = 0; q < 4; ++q)
                if (dev[q] / (limit[q] * wider) > worst[q]) {
                    worst[q] = dev[q] / (limit[q] * wider);
                    at[q] = T;
                }
        }
        for (int q = 0; q < 4; ++q)
            EXPECT_LE(worst[q], 1.0) << r.name << ": " << what[q] << " at " << at[q] << " K, " << worst[q]
                                     << " times its limit";
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

// Every gas has data from 298.15 K to 6000 K (or NASA's top, where that is
// lower): a gas missing above the end of its records would be kept out of
// every hotter equilibrium. A gas whose data one record cannot hold goes on
// in consecutive records, each starting where the last one ends.
TEST(SpeciesDataFile, EveryGasCoversItsWholeRange) {
    if (!hasThermo()) GTEST_SKIP() << "rocketcea is not installed: no thermo.inp to compare with";
    std::vector<nasa::Entry> entries;
    std::string err;
    ASSERT_TRUE(nasa::readThermoInp(TARVO_THERMO_INP, entries, err)) << err;
    std::map<std::string, double> nasaTop;
    for (const nasa::Entry& e : entries)
        if (!e.reactant && e.phase == 0 && !e.ranges.empty()) nasaTop[e.name] = e.ranges.back().thi;
    const std::map<int32_t, std::string> nasaName = nasaNames();
    std::map<std::string, std::vector<const Rec*>> pieces;  // in file order
    for (const Rec& r : speciesRecords())
        if (r.phase == 1) pieces[nasaName.at(r.number)].push_back(&r);
    int split = 0;
    for (const auto& [name, recs] : pieces) {
        ASSERT_TRUE(nasaTop.count(name)) << name;
        double reached = 298.15;
        for (const Rec* r : recs) {
            EXPECT_NEAR(r->fit[0][8], reached, 1e-3) << r->name << " does not start where the last piece ended";
            reached = std::max(r->fit[0][9], r->fit[1][9]);
        }
        EXPECT_NEAR(reached, std::min(6000.0, nasaTop[name]), 1e-3) << name << " ends short";
        split += recs.size() > 1;
    }
    EXPECT_GT(split, 0) << "no gas needed consecutive records: the check has nothing to check";
}

// The committed file and listing are what the builder makes from the
// installed thermo.inp, byte for byte.
TEST(SpeciesDataFile, BuilderReproducesTheCommittedFiles) {
    if (!hasThermo()) GTEST_SKIP() << "rocketcea is not installed: no thermo.inp to rebuild from";
    const std::string out = std::string(TARVO_BINARY_DIR) + "/data_check";
    const std::string cmd = "mkdir -p '" + out + "' && '" + TARVO_BINARY_DIR + "/tools/build_species' '" +
                            TARVO_THERMO_INP + "' '" + out + "/JANNAF.DAT' '" + out + "/JANNAF.txt' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_TRUE(readFile(out + "/JANNAF.DAT") == speciesBytes()) << "data/JANNAF.DAT differs from the builder's output";
    EXPECT_TRUE(readFile(out + "/JANNAF.txt") == readFile(std::string(TARVO_SOURCE_DIR) + "/data/JANNAF.txt"))
        << "data/JANNAF.txt differs from the builder's output";
}
