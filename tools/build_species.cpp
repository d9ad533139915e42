// Builds the species data file of tarvo from NASA Glenn thermo.inp.
//
// usage: build_species THERMO_INP OUT.DAT OUT.txt
//
// OUT.DAT: 152-byte little-endian records. Record 1: the number of the last
// record, then a provenance text. Records 2..: one species each (phase code 1
// gas / 2 condensed, 8-character name, 7 (count, element number) pairs with
// element 0 the charge, two Shomate fit ranges in calories); gases first.
// OUT.txt: a listing of every record and of every NASA product left out, with
// the reason, so that changes of the data show in a diff.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/species_build.h"
#include "tools/thermo_inp.h"

namespace {

// Turns the parsed entries of thermo.inp into the binary records and the text listing; choosing
// and fitting the species is left to buildAll, and the code here only serialises its results. main
// reads the entries, lets buildAll fill the built and left-out lists, then writes a header record
// and one encoded record per species, and last the listing. Both outputs walk the same list in the
// same order, which is what makes the listing's record numbers match the data file. Both also
// carry the input's fingerprint.
constexpr int kRecordBytes = 152;

// Copies the bits to an unsigned value so that shifting a negative number is well defined, then
// stores the low byte first whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00.
void putInt32(unsigned char* p, int32_t v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

// Stores the float's bit pattern, not its rounded value: 1.0f (0x3F800000) becomes 00 00 80 3F.
void putFloat(unsigned char* p, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

// FNV-1a of the input file: names the exact thermo.inp in the provenance.
uint64_t fingerprint(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint64_t h = 1469598103934665603ull;
    for (char c; in.get(c);) {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would flip the upper
        // bits of the hash where char is signed.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Fills all 152 bytes: phase at 0, name at 4, pairs from 16 to 71, and two 40-byte ranges from 72.
// The name must have at most 8 characters and there may be at most 7 pairs, or they would run into
// the next field.
void encode(const species_build::Built& b, unsigned char (&rec)[kRecordBytes]) {
    // main reuses one buffer for all records, so clearing it keeps the previous species' pairs
    // out; unused pairs then read as count 0, element 0.
    std::memset(rec, 0, sizeof rec);
    putInt32(rec, b.gas ? 1 : 2);
    std::memset(rec + 4, ' ', 8);
    std::memcpy(rec + 4, b.name.data(), b.name.size());
    for (size_t p = 0; p < b.pairs.size(); ++p) {
        putInt32(rec + 16 + 8 * p, b.pairs[p].first);
        putInt32(rec + 20 + 8 * p, b.pairs[p].second);
    }
    for (int m = 0; m < 2; ++m) {
        // Range 0 starts at byte 72 and range 1 at 112: seven coefficients (28 bytes), then dhf,
        // tmin and tmax. dhf is the same in both.
        unsigned char* q = rec + 72 + 40 * m;
        for (int i = 0; i < 7; ++i) putFloat(q + 4 * i, b.fit[m].a[i]);
        putFloat(q + 28, b.dhf);
        putFloat(q + 32, b.tmin[m]);
        putFloat(q + 36, b.tmax[m]);
    }
}

// Writes the count even when it is 1, so two H and one O give "H2 O1".
std::string formulaText(const species_build::Built& b) {
    std::string t;
    for (auto [count, el] : b.pairs) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%s%d", t.empty() ? "" : " ", species_build::symbolOf(el).c_str(), count);
        t += buf;
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: build_species THERMO_INP OUT.DAT OUT.txt\n");
        return 2;
    }
    std::vector<nasa::Entry> entries;
    std::string err;
    // An unreadable input ends the run before either output is opened, so earlier results are not
    // truncated.
    if (!nasa::readThermoInp(argv[1], entries, err)) {
        std::fprintf(stderr, "build_species: %s\n", err.c_str());
        return 2;
    }
    std::vector<species_build::Built> built;
    std::vector<species_build::LeftOut> left;
    species_build::buildAll(entries, built, left);

    // Species start at record 2, so three of them end at record 4.
    const int32_t last = static_cast<int32_t>(built.size()) + 1;
    FILE* dat = std::fopen(argv[2], "wb");
    if (!dat) {
        std::fprintf(stderr, "build_species: cannot create %s\n", argv[2]);
        return 2;
    }
    unsigned char rec[kRecordBytes];
    std::memset(rec, 0, sizeof rec);
    putInt32(rec, last);
    char prov[kRecordBytes - 4 + 1];
    std::snprintf(prov, sizeof prov, "tarvo species data from NASA Glenn thermo.inp (FNV-1a %016llx), tools/build_species",
                  static_cast<unsigned long long>(fingerprint(argv[1])));
    // Copies the text without its terminator; the rest of the record stays zero from the memset.
    std::memcpy(rec + 4, prov, std::strlen(prov));
    std::fwrite(rec, 1, sizeof rec, dat);
    for (const species_build::Built& b : built) {
        encode(b, rec);
        std::fwrite(rec, 1, sizeof rec, dat);
    }
    // Closing flushes what is still buffered, so a full disk may show only here.
    if (std::fclose(dat) != 0) {
        std::fprintf(stderr, "build_species: cannot write %s\n", argv[2]);
        return 2;
    }

    std::ostringstream txt;
    txt << "Species data file listing. Built by tools/build_species from NASA Glenn thermo.inp\n"
        << "(McBride, Zehe and Gordon; FNV-1a " << std::hex << fingerprint(argv[1]) << std::dec << ").\n"
        << "Fits: Shomate form in calories. Gases 298.15-1000 K and 1000-6000 K; a gas that cannot meet\n"
        << "the limits so is split at 1500, 2000 or 2500 K, or else meets three times the limits above\n"
        << "4000 K, or else goes on in further records (\"MgO-2\" from 4000 K), each from the last one's top.\n"
        << "Condensed phases within NASA's limits for the phase, from 298.15 K at the lowest (a phase that\n"
        << "exists only below it, as ice, over its own limits), split where they fit best; a phase with a\n"
        << "lambda peak or a step in Cp is cut into pieces, one record each.\n"
        << "Entropies of gases are for 1 atm. Worst deviations from NASA over every half kelvin of each\n"
        << "range and of the band where GIBBS blends the two: Cp cal/(mol K), H cal/mol, S cal/(mol K),\n"
        << "G cal/mol (limits 0.15, 15, 0.01, 5).\n"
        << "Formula: element symbol and atom count; E is the charge (e- E-1, NO+ E1).\n\n"
        << "Rec Name     Ph NASA name        Formula                   Hf kcal/mol  Range 1          Range 2"
           "            dCp     dH     dS     dG\n";
    // Incremented before each line is printed, so the first species shows as 2; after the loop,
    // rno - 1 is the number of species.
    int rno = 1;
    for (const species_build::Built& b : built) {
        char line[400];
        std::snprintf(line, sizeof line, "%3d %-8s %c  %-16s %-25s %11.4f  %7.2f-%7.2f  %7.2f-%7.2f  %6.4f %6.2f %6.4f %6.2f\n",
                      ++rno, b.name.c_str(), b.gas ? 'G' : 'C', b.nasaName.c_str(), formulaText(b).c_str(),
                      static_cast<double>(b.dhf), static_cast<double>(b.tmin[0]), static_cast<double>(b.tmax[0]),
                      static_cast<double>(b.tmin[1]), static_cast<double>(b.tmax[1]), b.worst.cp, b.worst.h,
                      b.worst.s, b.worst.g);
        txt << line;
    }
    txt << "\nNASA products left out (" << left.size() << "):\n";
    for (const species_build::LeftOut& l : left) txt << "  " << l.nasaName << ": " << l.reason << "\n";
    std::ofstream out(argv[3], std::ios::binary);
    out << txt.str();
    if (!out) {
        std::fprintf(stderr, "build_species: cannot write %s\n", argv[3]);
        return 2;
    }
    std::printf("build_species: %d species (%zu left out)\n", rno - 1, left.size());
    return 0;
}
