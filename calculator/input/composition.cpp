// The propellant's element system and composition matrix.
#include <cstring>

#include "calculator/records/format_records.h"
#include "calculator/input/input.h"

namespace {

// Element number of a two-character symbol, exactly as spelled in ELTAB
// (upper case, one-letter symbols followed by a blank); 0 when unknown.
int32_t elementNumber(const Text<2>& symbol) {
    for (int32_t k = 1; k <= kElementNumbers; ++k)
        if (std::memcmp(symbol.c, ELTAB[k], 2) == 0) return k;
    return 0;
}

}  // namespace

// STOICH: identify the element symbols of every ingredient's formula, list
// the distinct elements of the propellant in order of element number and
// build the atoms of each system element per formula unit of each
// ingredient. A formula runs up to its first slot with count 0.
// Reads NING, ANUM, ES, IOPT(2), the reader's NDB and ICODE (to name the
// code of a database ingredient without a formula); writes IUSED, IEN, NEL,
// IEL, ELSYM, AMAT.
// IERR (the reader's IEND) is set to 1 for a malformed formula: a negative
// count, an unknown symbol, a formula with no element, or more elements
// than the element system holds (12, or 11 leaving room for the charge
// pseudo-element of ionised species); otherwise it is left unchanged.
// Every ingredient is examined, so one propellant can give several messages;
// the element system is built from what was recognised.
void STOICH(CalcState& S, int32_t& IERR) {
    static const FormatList FGOOFED("(/' INGREDIENT CARD ',I2,' GOOFED UP.')");
    static const FormatList FWHAT("('0WHAT,S ',A2)");
    static const FormatList FNOELEMENT("(/' INGREDIENT CARD ',I2,' NAMES NO ELEMENT.')");
    static const FormatList FNOINGREDIENT("(/' INGREDIENT CODE',I5,' HOLDS NO INGREDIENT.')");
    static const FormatList FTOOMANY(
        "(/' THE PROPELLANT HAS',I3,' ELEMENTS, MORE THAN THE',I3,' ALLOWED.')");

    for (int32_t k = 1; k <= kElementNumbers; ++k) S.IUSED(k) = 0;

    for (int32_t i = 1; i <= S.NING; ++i) {
        // An empty formula would give a formula weight of 0 and nothing to
        // burn. For a database ingredient the fault is the code (a record
        // such as "(UNUSED)" that holds no ingredient), so the code is named.
        if (S.ANUM(i, 1) == 0.0f) {
            if (i <= S.reader.NDB)
                WRITE(S, S.IOUT, FNOINGREDIENT, {S.ICODE(i)});
            else
                WRITE(S, S.IOUT, FNOELEMENT, {i});
            IERR = 1;
        }
        for (int32_t m = 1; m <= kMaxSlots; ++m) S.IEN(i, m) = 0;
        for (int32_t m = 1; m <= kMaxSlots; ++m) {
            if (S.ANUM(i, m) < 0.0f) {
                WRITE(S, S.IOUT, FGOOFED, {i});
                IERR = 1;
                continue;
            }
            if (S.ANUM(i, m) == 0.0f) break;
            const int32_t k = elementNumber(S.ES(i, m));
            if (k != 0) {
                S.IUSED(k) = 1;
                S.IEN(i, m) = k;
                continue;
            }
            WRITE(S, S.IOUT, FWHAT, {S.ES(i, m)});
            WRITE(S, S.IOUT, FGOOFED, {i});
            IERR = 1;
        }
    }

    const int32_t limit = S.IOPT(2) == 1 ? kMaxElements - 1 : kMaxElements;
    int32_t found = 0;
    for (int32_t k = 1; k <= kElementNumbers; ++k) found += S.IUSED(k);
    if (found > limit) {
        WRITE(S, S.IOUT, FTOOMANY, {found, limit});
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
