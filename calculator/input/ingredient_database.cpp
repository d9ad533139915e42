// Records of the ingredient database "RIXCODED.DAF".
#include <cstdio>
#include <cstring>

#include "calculator/records/format_records.h"
#include "calculator/input/input.h"

namespace {
constexpr long kRecordBytes = 81;     // 80 columns and the line end
constexpr int32_t kRecordColumns = 80;
constexpr const char* kDatabaseName = "RIXCODED.DAF";
}  // namespace

// READDB: read record number ICODE of the database into ingredient slot I:
// INGNAM(I), ANUM(I, 1..6) (counts as reals), ES(I, 1..6), HF(I), DENS(I);
// then echo it on the console. The record starts at byte 81 (ICODE - 1).
// A code of 0 or below, a code past the end of the file, a record that is
// not 80 columns long (the file would be misaligned from there on) or a
// field that holds no valid number ends the run with a run-time error.
void READDB(CalcState& S, int32_t& ICODE, int32_t& I) {
    static const FormatList FRECORD("(9X,A30,6(I3,A2),F5.0,F6.0)");
    static const FormatList FECHO("(1X,A30,6(I3,A2),F6.0,F6.5)");
    char why[200];
    FILE* db = S.io.database;
    if (ICODE <= 0) {
        std::snprintf(why, sizeof why, "ingredient code %d names no record (codes start at 1)", ICODE);
        RUNERR(S, kDatabaseName, why);
    }
    char rec[kRecordBytes];
    size_t got = 0;
    if (std::fseek(db, kRecordBytes * (ICODE - 1), SEEK_SET) == 0) got = std::fread(rec, 1, kRecordBytes, db);
    if (got < size_t(kRecordColumns)) {
        long records = 0;
        if (std::fseek(db, 0, SEEK_END) == 0) records = std::ftell(db) / kRecordBytes;
        std::snprintf(why, sizeof why, "ingredient code %d is past the end of the file (%ld records)",
                      ICODE, records);
        RUNERR(S, kDatabaseName, why);
    }
    if (std::memchr(rec, '\n', kRecordColumns) || std::memchr(rec, '\r', kRecordColumns)) {
        std::snprintf(why, sizeof why, "record %d is not 80 columns long", ICODE);
        RUNERR(S, kDatabaseName, why);
    }

    int32_t n[kMaxSlots + 1] = {};
    char bad[96];
    if (READTEXT(rec, kRecordColumns, FRECORD,
                 {S.INGNAM(I), n[1], S.ES(I, 1), n[2], S.ES(I, 2), n[3], S.ES(I, 3), n[4], S.ES(I, 4),
                  n[5], S.ES(I, 5), n[6], S.ES(I, 6), S.HF(I), S.DENS(I)},
                 bad, sizeof bad) != 0) {
        std::snprintf(why, sizeof why, "record %d: %s", ICODE, bad);
        RUNERR(S, kDatabaseName, why);
    }
    for (int32_t m = 1; m <= kMaxSlots; ++m) S.ANUM(I, m) = float(n[m]);

    WRITE(S, kConsole, FECHO,
          {S.INGNAM(I), n[1], S.ES(I, 1), n[2], S.ES(I, 2), n[3], S.ES(I, 3), n[4], S.ES(I, 4), n[5],
           S.ES(I, 5), n[6], S.ES(I, 6), S.HF(I), S.DENS(I)});
}
