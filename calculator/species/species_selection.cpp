// Species selection: the combustion species of the propellant's element
// system, read from the binary species data file (stream 12).
//
// The file holds fixed records of 152 bytes, little-endian. Record 1 carries
// the number of the last record; records 2..last are species:
//   0   int32      phase code (1 gas, anything else condensed)
//   4   char[8]    name, blank-padded
//   12  4 bytes    not used
//   16  7 x int32 pairs (atom count, element number); element 0 is the charge;
//                  the formula ends at the first pair with count 0
//   72  10 x float fit range 1: a1..a7, heat of formation (kcal/mol), Tmin, Tmax
//   112 10 x float fit range 2: the same ten values
// Gases come before condensed species, since NG is the position of the last
// selected gas.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "calculator/records/format_records.h"
#include "calculator/records/input_notes.h"
#include "calculator/species/species.h"

namespace {

constexpr long kRecordBytes = 152;   // fixed record length of the species file
constexpr int32_t kPairs = 7;        // formula pairs per record
constexpr int32_t kFitValues = 10;   // a1..a7, heat of formation, Tmin, Tmax
constexpr int32_t kPairsOffset = 16;
constexpr int32_t kFitOffset = 72;
constexpr int32_t kNameOffset = 4;
// Largest atom count (and charge) a record may carry. Ingredient formulas
// hold at most 999 atoms of an element (three-digit fields), and real
// combustion products have a few dozen at most: a larger count can only come
// from a damaged or foreign file, and would wreck the element balance.
constexpr int32_t kMaxCount = 999;
constexpr int32_t kChargeElement = 0;   // element number of the charge entry
constexpr int32_t kGasPhase = 1;        // phase code of a gaseous species
// Ranking key of a species: simpler species (fewer atoms) rank higher.
constexpr float kKeyBase = 50.0f;

struct SpeciesRecord {
    int32_t phase;
    char name[8];
    int32_t count[kPairs + 1];    // 1-based
    int32_t element[kPairs + 1];  // 1-based
    float fit[kFitRanges + 1][kFitValues + 1];  // fit[m][1..10]
};

int32_t int32At(const unsigned char* p) {
    uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

float floatAt(const unsigned char* p) {
    uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Name of the species file for messages; never empty, always terminated.
void fileLabel(const CalcState& S, char (&out)[80]) {
    const char* n = S.io.speciesName;
    size_t len = strnlen(n, sizeof S.io.speciesName);
    if (len == 0) {
        std::snprintf(out, sizeof out, "species data file");
    } else {
        std::snprintf(out, sizeof out, "%.*s", int(len), n);
    }
}

[[noreturn]] void fileError(CalcState& S, const char* what) {
    char label[80];
    fileLabel(S, label);
    RUNERR(S, label, what);
}

// Decode one record and check it. A record whose first count is 0 is not a
// species and is returned unchecked (the caller skips it). Any other record
// must have element numbers 0..100, counts within kMaxCount (negative only
// for the charge) and finite fit values and bounds; otherwise the run ends.
void decodeRecord(CalcState& S, const unsigned char* b, int32_t r, SpeciesRecord& rec) {
    rec.phase = int32At(b);
    std::memcpy(rec.name, b + kNameOffset, sizeof rec.name);
    for (int32_t p = 1; p <= kPairs; ++p) {
        rec.count[p] = int32At(b + kPairsOffset + 8 * (p - 1));
        rec.element[p] = int32At(b + kPairsOffset + 8 * (p - 1) + 4);
    }
    for (int32_t m = 1; m <= kFitRanges; ++m)
        for (int32_t i = 1; i <= kFitValues; ++i)
            rec.fit[m][i] = floatAt(b + kFitOffset + 40 * (m - 1) + 4 * (i - 1));
    if (rec.count[1] == 0) return;

    char what[160];
    const int nameLen = 8;
    for (int32_t p = 1; p <= kPairs && rec.count[p] != 0; ++p) {
        const int32_t e = rec.element[p], c = rec.count[p];
        if (e < kChargeElement || e > kElementNumbers) {
            std::snprintf(what, sizeof what, "record %d (%.*s): element number %d outside 0..%d",
                          int(r), nameLen, rec.name, int(e), int(kElementNumbers));
            fileError(S, what);
        }
        const bool countOk = (e == kChargeElement) ? (c >= -kMaxCount && c <= kMaxCount)
                                                   : (c >= 1 && c <= kMaxCount);
        if (!countOk) {
            std::snprintf(what, sizeof what, "record %d (%.*s): atom count %d of element %d outside %d..%d",
                          int(r), nameLen, rec.name, int(c), int(e),
                          int(e == kChargeElement ? -kMaxCount : 1), int(kMaxCount));
            fileError(S, what);
        }
    }
    for (int32_t m = 1; m <= kFitRanges; ++m)
        for (int32_t i = 1; i <= kFitValues; ++i)
            if (!std::isfinite(rec.fit[m][i])) {
                std::snprintf(what, sizeof what, "record %d (%.*s): fit range %d value %d is not a finite number",
                              int(r), nameLen, rec.name, int(m), int(i));
                fileError(S, what);
            }
}

// Read the header and check that the file holds every record it names.
// Leaves the stream positioned at record 2. Returns the last record number.
int32_t openScan(CalcState& S) {
    FILE* f = S.io.species;
    if (f == nullptr) fileError(S, "the species data file is not open");
    unsigned char b[kRecordBytes];
    if (std::fseek(f, 0, SEEK_END) != 0) fileError(S, "cannot position in the species data file");
    const long bytes = std::ftell(f);
    if (bytes < 0 || std::fseek(f, 0, SEEK_SET) != 0) fileError(S, "cannot position in the species data file");
    const long held = bytes / kRecordBytes;
    if (held < 1 || std::fread(b, 1, kRecordBytes, f) != size_t(kRecordBytes))
        fileError(S, "record 1: the header record is missing");
    const int32_t last = int32At(b);
    char what[160];
    if (last < 1) {
        std::snprintf(what, sizeof what, "record 1: the header names %d as the last record", int(last));
        fileError(S, what);
    }
    if (long(last) > held) {
        std::snprintf(what, sizeof what, "record 1: the header names %d records but the file holds %ld",
                      int(last), held);
        fileError(S, what);
    }
    return last;
}

}  // namespace

// SEARCH: build the species table for the element system.
// Reads NEL, IEL, IOPT(kIons), IOPT(kSpeciesList) and the species file (stream 12, every
// call scans it from record 1). Writes NS, NG, NSV, SNAME, ASP, CA1..CA7,
// DHF, TMIN, TMAX and RKEY; with IOPT(kIons) = 1 also adds the charge
// pseudo-element (NEL + 1, IEL = 0, BGA = 0, ELSYM blank).
// IERR (the case reader's IEND) is set to 1 when a system element occurs in
// no selected species, when more than 400 species qualify (the propellant is
// refused rather than computed on a truncated table), or when the element
// system has no room for the charge; otherwise it is left as it was.
// A damaged species file ends the run with a run-time error (exit status 2).
void SEARCH(CalcState& S, int32_t& IERR) {
    static const FormatList fOverflow("(51H0NO. OF COMBUS. SPECIES EXCEEDS PROG. LIMIT OF 400 )");
    static const FormatList fHark("('0 HARK. NO COMBUSTION SPECIES FOR ',A2,' REVISE JANNAF   .DAT')");
    static const FormatList fList("('0COMPLETE SPECIES LIST FOLLOWS'/(1X,8A8))");
    static const FormatList fNoRoom("('0NO ROOM FOR THE CHARGE OF IONISED SPECIES: TOO MANY ELEMENTS')");

    if (S.IOPT(kIons) == 1) {
        if (S.NEL >= kMaxElements) {
            WRITE(S, S.IOUT, fNoRoom, ValueList());
            INERR(S, S.reader.blockLine, 0, 0,
                  "NO ROOM FOR THE CHARGE OF IONISED SPECIES (option column 2): TOO MANY ELEMENTS");
            IERR = 1;
        } else {
            S.NEL = S.NEL + 1;
            S.IEL(S.NEL) = kChargeElement;
            S.BGA(S.NEL) = 0.0f;
            S.ELSYM(S.NEL).blank();  // the charge has no element symbol
        }
    }

    // A new table: copies of the state no longer hold the same species data.
    S.speciesTable = S.speciesTable + 1;
    const int32_t last = openScan(S);
    int32_t k = 1;
    S.NG = 0;
    bool overflow = false;
    SpeciesRecord rec;
    unsigned char b[kRecordBytes];
    int32_t jOf[kPairs + 1];  // system element of each formula pair
    for (int32_t r = 2; r <= last; ++r) {
        if (std::fread(b, 1, kRecordBytes, S.io.species) != size_t(kRecordBytes)) {
            char what[96];
            std::snprintf(what, sizeof what, "record %d: cannot be read", int(r));
            fileError(S, what);
        }
        decodeRecord(S, b, r, rec);
        if (rec.count[1] == 0) continue;

        int32_t pairs = 0;
        bool foreign = false;
        for (int32_t p = 1; p <= kPairs && rec.count[p] != 0; ++p) {
            int32_t match = 0;
            for (int32_t j = 1; j <= S.NEL; ++j)
                if (S.IEL(j) == rec.element[p]) {
                    match = j;
                    break;
                }
            if (match == 0) {
                foreign = true;
                break;
            }
            jOf[++pairs] = match;
        }
        if (foreign) continue;

        if (k > kMaxSpecies) {
            WRITE(S, S.IOUT, fOverflow, ValueList());
            INERR(S, S.reader.blockLine, 0, 0, "NO. OF COMBUS. SPECIES EXCEEDS PROG. LIMIT OF 400");
            overflow = true;
            continue;
        }
        for (int32_t j = 1; j <= kMaxElements; ++j) S.ASP(j, k) = 0.0f;
        for (int32_t p = 1; p <= pairs; ++p) S.ASP(jOf[p], k) = float(rec.count[p]);
        std::memcpy(S.SNAME(k).c, rec.name, sizeof rec.name);
        for (int32_t m = 1; m <= kFitRanges; ++m) {
            const float* a = rec.fit[m];
            S.CA1(k, m) = a[1];
            S.CA2(k, m) = a[2];
            S.CA3(k, m) = a[3];
            S.CA4(k, m) = a[4];
            S.CA5(k, m) = a[5];
            S.CA6(k, m) = a[6];
            S.CA7(k, m) = a[7];
            S.DHF(k, m) = a[8];
            S.TMIN(k, m) = a[9];
            S.TMAX(k, m) = a[10];
        }
        if (rec.phase == kGasPhase) S.NG = k;
        k = k + 1;
    }
    S.NS = k - 1;
    S.NSV = k;
    if (overflow) IERR = 1;

    for (int32_t kk = 1; kk <= S.NS; ++kk) {
        float sum = 0.0f;
        for (int32_t j = 1; j <= S.NEL; ++j) sum += std::sqrt(std::fabs(S.ASP(j, kk)));
        S.RKEY(kk) = kKeyBase - sum;
    }

    for (int32_t j = 1; j <= S.NEL; ++j) {
        float sum = 0.0f;
        for (int32_t kk = 1; kk <= S.NS; ++kk) sum += std::fabs(S.ASP(j, kk));
        if (sum == 0.0f) {
            WRITE(S, S.IOUT, fHark, {S.ELSYM(j)});
            char what[160];
            std::snprintf(what, sizeof what, "HARK. NO COMBUSTION SPECIES FOR %.2s in the species data file %s",
                          S.ELSYM(j).c, S.io.speciesName[0] ? S.io.speciesName : "");
            INERR(S, S.reader.blockLine, 0, 0, what);
            IERR = 1;
        }
    }

    if (S.IOPT(kSpeciesList) != 0) {
        ValueList names;
        for (int32_t kk = 1; kk <= S.NS; ++kk) names.add(S.SNAME(kk));
        WRITE(S, S.IOUT, fList, names);
    }
}
