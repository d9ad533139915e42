// The propellant's element system and composition matrix.
#include <cstdio>
#include <cstring>

#include "calculator/records/format_records.h"
#include "calculator/records/input_notes.h"
#include "calculator/input/input.h"

namespace {

// Element number of a two-character symbol as spelled in ELTAB (upper
// case, one-letter symbols followed by a blank); 0 when unknown.
int32_t elementNumber(const Text<2>& symbol) {
    for (int32_t k = 1; k <= kElementNumbers; ++k)
        if (std::memcmp(symbol.c, ELTAB[k], 2) == 0) return k;
    return 0;
}

// The symbol in upper case: "Al", "al", "c " and "Cl" are typed as often as
// "AL", "C " and "CL", and no two elements differ only in case.
void upperCase(Text<2>& symbol) {
    for (char& c : symbol.c)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

// Columns of slot m's count (symbol: the two after it) in a user line, and
// of ingredient code i in the codes line.
constexpr int32_t kFirstPairColumn = 31;
constexpr int32_t kRecordPairColumn = 40;
constexpr int32_t kPairColumns = 5;
constexpr int32_t kCodeColumns = 5;
int32_t pairColumn(int32_t m, int32_t first) { return first + kPairColumns * (m - 1); }

// The console's word on slot m of ingredient i: the case input line it
// comes from and its columns (a database ingredient: the code on the codes
// line, the record's columns in the message).
void slotError(CalcState& S, int32_t i, int32_t m, bool symbol, const char* what) {
    const ReaderWork& R = S.reader;
    char text[320];
    const int32_t at = pairColumn(m, i <= R.NDB ? kRecordPairColumn : kFirstPairColumn) + (symbol ? 3 : 0);
    const int32_t to = at + (symbol ? 1 : 2);
    if (i <= R.NDB) {
        std::snprintf(text, sizeof text, "ingredient %d, code %d: RIXCODED.DAF record %d, columns %d-%d: %s", int(i),
                      int(S.ICODE(i)), int(S.ICODE(i)), int(at), int(to), what);
        INERR(S, R.codesLine, kCodeColumns * (i - 1) + 1, kCodeColumns * i, text);
    } else {
        std::snprintf(text, sizeof text, "ingredient %d: %s", int(i), what);
        INERR(S, R.userLine(i), at, to, text);
    }
}

}  // namespace

// STOICH: identify the element symbols of every ingredient's formula, list
// the distinct elements of the propellant in order of element number and
// build the atoms of each system element per formula unit of each
// ingredient. A formula runs up to its first slot with count 0.
// Reads NING, ANUM, ES, IOPT(kIons), the reader's NDB and ICODE (to name the
// code of a database ingredient without a formula); writes IUSED, IEN, NEL,
// IEL, ELSYM, AMAT.
// IERR (the reader's IEND) is set to 1 for a malformed formula: a negative
// count, an unknown symbol, a formula with no element, or more elements
// than the element system holds (12, or 11 leaving room for the charge
// pseudo-element of ionised species); otherwise it is left unchanged.
// Every ingredient is examined, so one propellant can give several messages;
// the element system is built from what was recognised. Symbols are read
// regardless of case (ES is left in upper case); an unknown one names the
// line and columns it stands in, in the report and on standard error, and
// every message is also given on standard error with its case input line
// (see input_notes.h).
void STOICH(CalcState& S, int32_t& IERR) {
    static const FormatList FGOOFED("(/' INGREDIENT CARD ',I2,' GOOFED UP.')");
    static const FormatList FWHAT("('0WHAT,S ',A2)");
    static const FormatList FNOELEMENT("(/' INGREDIENT CARD ',I2,' NAMES NO ELEMENT.')");
    static const FormatList FNOINGREDIENT("(/' INGREDIENT CODE',I5,' HOLDS NO INGREDIENT.')");
    static const FormatList FTOOMANY(
        "(/' THE PROPELLANT HAS',I3,' ELEMENTS, MORE THAN THE',I3,' ALLOWED.')");
    static const FormatList FUSERRULE(
        "(' INGREDIENT CARD',I3,' IS LINE',I4,' OF THE CASE INPUT; COLUMNS',I3,'-',I2,"
        "' HOLD NO ELEMENT SYMBOL (TWO COLUMNS, A ONE-LETTER SYMBOL FOLLOWED BY A BLANK)')");
    static const FormatList FDBRULE(
        "(' INGREDIENT CARD',I3,' IS RECORD',I5,' OF RIXCODED.DAF; COLUMNS',I3,'-',I2,"
        "' HOLD NO ELEMENT SYMBOL (TWO COLUMNS, A ONE-LETTER SYMBOL FOLLOWED BY A BLANK)')");
    const ReaderWork& R = S.reader;
    char what[200];

    for (int32_t k = 1; k <= kElementNumbers; ++k) S.IUSED(k) = 0;

    for (int32_t i = 1; i <= S.NING; ++i) {
        // An empty formula would give a formula weight of 0 and nothing to
        // burn. For a database ingredient the fault is the code (a record
        // such as "(UNUSED)" that holds no ingredient), so the code is named.
        if (S.ANUM(i, 1) == 0.0f) {
            if (i <= R.NDB) {
                WRITE(S, S.IOUT, FNOINGREDIENT, {S.ICODE(i)});
                std::snprintf(what, sizeof what, "INGREDIENT CODE %d HOLDS NO INGREDIENT (its record in RIXCODED.DAF "
                              "names no element)", int(S.ICODE(i)));
                INERR(S, R.codesLine, kCodeColumns * (i - 1) + 1, kCodeColumns * i, what);
            } else {
                WRITE(S, S.IOUT, FNOELEMENT, {i});
                slotError(S, i, 1, false, "INGREDIENT CARD NAMES NO ELEMENT (its first atom count is 0 or blank)");
            }
            IERR = 1;
        }
        for (int32_t m = 1; m <= kMaxSlots; ++m) S.IEN(i, m) = 0;
        for (int32_t m = 1; m <= kMaxSlots; ++m) {
            if (S.ANUM(i, m) < 0.0f) {
                WRITE(S, S.IOUT, FGOOFED, {i});
                std::snprintf(what, sizeof what, "INGREDIENT CARD GOOFED UP: the atom count %d is negative",
                              int(S.ANUM(i, m)));
                slotError(S, i, m, false, what);
                IERR = 1;
                continue;
            }
            if (S.ANUM(i, m) == 0.0f) break;
            upperCase(S.ES(i, m));
            const int32_t k = elementNumber(S.ES(i, m));
            if (k != 0) {
                S.IUSED(k) = 1;
                S.IEN(i, m) = k;
                continue;
            }
            const int32_t at = pairColumn(m, i <= R.NDB ? kRecordPairColumn : kFirstPairColumn) + 3;
            WRITE(S, S.IOUT, FWHAT, {S.ES(i, m)});
            if (i <= R.NDB)
                WRITE(S, S.IOUT, FDBRULE, {i, S.ICODE(i), at, at + 1});
            else
                WRITE(S, S.IOUT, FUSERRULE, {i, R.userLine(i), at, at + 1});
            WRITE(S, S.IOUT, FGOOFED, {i});
            std::snprintf(what, sizeof what,
                          "WHAT,S %.2s: no element symbol (two columns, a one-letter symbol followed by a blank)",
                          S.ES(i, m).c);
            slotError(S, i, m, true, what);
            IERR = 1;
        }
    }

    const int32_t limit = S.IOPT(kIons) == 1 ? kMaxElements - 1 : kMaxElements;
    int32_t found = 0;
    for (int32_t k = 1; k <= kElementNumbers; ++k) found += S.IUSED(k);
    if (found > limit) {
        WRITE(S, S.IOUT, FTOOMANY, {found, limit});
        std::snprintf(what, sizeof what, "THE PROPELLANT HAS %d ELEMENTS, MORE THAN THE %d ALLOWED%s", int(found),
                      int(limit), S.IOPT(kIons) == 1 ? " (one place is the charge of ionised species, option column 2)" : "");
        INERR(S, R.blockLine, 0, 0, what);
        IERR = 1;
    }

    S.NEL = 0;
    for (int32_t k = 1; k <= kElementNumbers && S.NEL < limit; ++k) {
        if (S.IUSED(k) != 1) continue;
        S.NEL = S.NEL + 1;
        S.ELSYM(S.NEL).set(ELTAB[k]);
        S.IEL(S.NEL) = k;
    }

    for (int32_t i = 1; i <= S.NING; ++i) {
        for (int32_t j = 1; j <= kMaxElements; ++j) S.AMAT(i, j) = 0.0f;
        for (int32_t j = 1; j <= S.NEL; ++j) {
            for (int32_t m = 1; m <= kMaxSlots && S.ANUM(i, m) != 0.0f; ++m) {
                if (S.IEN(i, m) == S.IEL(j)) {
                    S.AMAT(i, j) = S.ANUM(i, m);
                    break;
                }
            }
        }
    }
}
