// The element system of a case: the propellant's elements less those that
// the case's weights leave at zero gram-atoms (or below the mole-number
// floor).
//
// An ingredient of weight 0 (a corner of a composition sweep) brings its
// elements into the propellant's element system but no atoms of them. The
// solver cannot compute on such a system: a component with nothing in it has
// a basis species at a vanishing amount, and the reactions through it carry
// coefficients and residuals without meaning. Nor can those elements change
// the result, since none of their atoms is there. So the case is computed on
// the elements it holds, with the species table of those elements: exactly
// as the propellant without its zero-weight ingredients.
//
// The same holds for an element present in less than the mole-number floor
// (WTOT / 10^(d+8), option digit 5): every species of it would sit below
// the trace amount the passes hold absent species at, and a basis species
// that small drives the expansion searches into the same states without
// meaning (1e-12 g of aluminium and HTPB beside 14 g of AP stopped the
// throat search at 989 K). Leaving it out changes no printed figure.
#include "calculator/input/input.h"
#include "calculator/species/species.h"

namespace {
// The mole-number floor is WTOT / 10^(IOPT(kTraceFloor) + 8), as the initial estimate sets it.
constexpr int32_t kTraceExponent = 8;
}  // namespace

// SAVEEL: keep the propellant's whole element system as STOICH built it
// (before SEARCH adds the charge of ionised species): NEL, IEL, ELSYM and
// AMAT into reader.NELF, IELF, ELSYMF, AMATF. No flags.
void SAVEEL(CalcState& S) {
    ReaderWork& R = S.reader;
    R.NELF = S.NEL;
    for (int32_t j = 1; j <= kMaxElements; ++j) {
        R.IELF(j) = j <= S.NEL ? S.IEL(j) : 0;
        R.ELSYMF(j) = S.ELSYM(j);
        for (int32_t i = 1; i <= kMaxIngredients; ++i) R.AMATF(i, j) = S.AMAT(i, j);
    }
}

// CASEEL: the element system, gram-atoms and species table of the case: the
// elements of reader.IELF whose gram-atoms per 100 g (reader.BGAI) are above
// the mole-number floor WTOT / 10^(IOPT(kTraceFloor) + 8), in the same order. Writes
// NEL, IEL, ELSYM, AMAT and BGA (the charge of ionised species stays the
// last element, at 0); when the elements differ
// from those of the species table in place, the table is selected anew
// (SEARCH, without the species list of option 6, which the propellant
// printed). IERR (the case reader's IEND) as SEARCH sets it; otherwise left
// as it was. No flags.
void CASEEL(CalcState& S, int32_t& IERR) {
    const ReaderWork& R = S.reader;
    const int32_t charge = S.IOPT(kIons) == 1 ? 1 : 0;
    float trace = S.WTOT;
    for (int32_t d = 0; d < S.IOPT(kTraceFloor) + kTraceExponent; ++d) trace /= 10.0f;

    int32_t n = 0;
    bool same = true;
    for (int32_t j = 1; j <= R.NELF; ++j) {
        if (!(R.BGAI(j) > trace)) continue;
        ++n;
        if (n > S.NEL - charge || S.IEL(n) != R.IELF(j)) same = false;
    }
    if (n != S.NEL - charge) same = false;

    if (!same) {
        S.NEL = 0;
        for (int32_t j = 1; j <= R.NELF; ++j) {
            if (!(R.BGAI(j) > trace)) continue;
            S.NEL = S.NEL + 1;
            S.IEL(S.NEL) = R.IELF(j);
            S.ELSYM(S.NEL) = R.ELSYMF(j);
            for (int32_t i = 1; i <= kMaxIngredients; ++i) S.AMAT(i, S.NEL) = R.AMATF(i, j);
        }
        for (int32_t j = S.NEL + 1; j <= kMaxElements; ++j)
            for (int32_t i = 1; i <= kMaxIngredients; ++i) S.AMAT(i, j) = 0.0f;
        const int32_t list = S.IOPT(kSpeciesList);
        S.IOPT(kSpeciesList) = 0;
        SEARCH(S, IERR);
        S.IOPT(kSpeciesList) = list;
    }

    n = 0;
    for (int32_t j = 1; j <= R.NELF; ++j)
        if (R.BGAI(j) > trace) S.BGA(++n) = R.BGAI(j);
}
