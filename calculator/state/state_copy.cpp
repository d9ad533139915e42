// A copy of a state without the species entries no routine reads: see state_copy.h.
#include "calculator/state/state_copy.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// One array with an entry per species, as a byte range of the state: `rows`
// runs of `capacity` entries of `entryBytes` each, `stride` bytes apart (an
// array indexed by element and species has one run per element row).
struct SpeciesArray {
    size_t offset;
    size_t rows;
    size_t stride;
    size_t entryBytes;
    size_t capacity;
    enum Kind {
        Used,       // the entries of the species in use are copied
        Table,      // species data, the same in every state of one species table
        Cache,      // each entry a value and what it was computed from: right whatever it holds
        Rewritten,  // written by every expansion before it reads them: not copied
    } kind;
    size_t end() const { return offset + (rows - 1) * stride + capacity * entryBytes; }
};

size_t offsetIn(const CalcState& S, const void* member) {
    return size_t(static_cast<const char*>(member) - reinterpret_cast<const char*>(&S));
}

template <typename T, int N>
SpeciesArray array(const CalcState& S, const Vec1<T, N>& a) {
    return {offsetIn(S, &a), 1, 0, sizeof(T), size_t(N) + 1, SpeciesArray::Used};
}
// Species in rows: an entry is a species' whole row.
template <typename T, int N, int C>
SpeciesArray rowsOf(const CalcState& S, const Mat1<T, N, C>& a) {
    return {offsetIn(S, &a), 1, 0, sizeof(T) * (size_t(C) + 1), size_t(N) + 1, SpeciesArray::Used};
}
// Species in columns: one run per row.
template <typename T, int R, int N>
SpeciesArray columnsOf(const CalcState& S, const Mat1<T, R, N>& a) {
    return {offsetIn(S, &a), size_t(R) + 1, sizeof(T) * (size_t(N) + 1), sizeof(T), size_t(N) + 1, SpeciesArray::Used};
}
template <typename T, size_t N>
SpeciesArray plain(const CalcState& S, const T (&a)[N]) {
    return {offsetIn(S, &a), 1, 0, sizeof(T), N, SpeciesArray::Used};
}

// The state's species arrays in the order they lie in it.
struct Layout {
    SpeciesArray a[40];
    int32_t n = 0;
    Layout() {
        static CalcState probe;  // only its addresses are taken
        const CalcState& S = probe;
        auto add = [this](SpeciesArray s, SpeciesArray::Kind kind = SpeciesArray::Used) {
            s.kind = kind;
            a[n++] = s;
        };
        add(array(S, S.SNAME), SpeciesArray::Table);
        add(columnsOf(S, S.ASP), SpeciesArray::Table);
        for (const auto* m : {&S.CA1, &S.CA2, &S.CA3, &S.CA4, &S.CA5, &S.CA6, &S.CA7, &S.DHF, &S.TMIN, &S.TMAX})
            add(rowsOf(S, *m), SpeciesArray::Table);
        for (const auto* v : {&S.RKEY, &S.CPMOL, &S.HMOL, &S.SMOL, &S.GMOL}) add(array(S, *v));
        add(array(S, S.X));
        add(rowsOf(S, S.RCOEF));
        add(array(S, S.DGRT));
        add(array(S, S.IORD));
        add(array(S, S.ISTAT));
        add(array(S, S.XLOW));
        add(array(S, S.XHIGH));
        // A logarithm is taken again where its amount differs from the one
        // it was taken of.
        add(plain(S, S.solver.lnCache.bits), SpeciesArray::Cache);
        add(plain(S, S.solver.lnCache.value), SpeciesArray::Cache);
        add(plain(S, S.solver.terms.n));
        add(plain(S, S.solver.terms.k));
        add(plain(S, S.solver.terms.peak));
        // The chamber composition kept at the start of an expansion, for
        // that expansion.
        add(array(S, S.perf.chamber.X), SpeciesArray::Rewritten);
        add(array(S, S.perf.chamber.ISTAT), SpeciesArray::Rewritten);
        add(rowsOf(S, S.perf.chamberBasis.RCOEF), SpeciesArray::Rewritten);
        std::sort(a, a + n, [](const SpeciesArray& x, const SpeciesArray& y) { return x.offset < y.offset; });
    }
};

}  // namespace

void copyCaseState(CalcState& TO, const CalcState& FROM) {
    static const Layout layout;
    if (&TO == &FROM) return;
    char* to = reinterpret_cast<char*>(&TO);
    const char* from = reinterpret_cast<const char*>(&FROM);
    // Slots 0..NS + 1: the species and the pressure variable after them.
    const size_t used = size_t(std::min(std::max(FROM.NS, int32_t(0)), kMaxSpecies)) + 2;
    // The species data of a table TO already holds stay where they are.
    const bool sameTable = TO.speciesTable == FROM.speciesTable && TO.NS == FROM.NS;
    size_t at = 0;
    for (int32_t k = 0; k < layout.n; ++k) {
        const SpeciesArray& s = layout.a[k];
        std::memcpy(to + at, from + at, s.offset - at);
        at = s.end();
        if (s.kind == SpeciesArray::Cache || (s.kind == SpeciesArray::Table && sameTable)) continue;
        const size_t take = s.kind == SpeciesArray::Rewritten ? 0 : std::min(used, s.capacity) * s.entryBytes;
        for (size_t r = 0; r < s.rows; ++r) {
            const size_t row = s.offset + r * s.stride;
            std::memcpy(to + row, from + row, take);
#ifndef NDEBUG
            std::memset(to + row + take, 0xFF, s.capacity * s.entryBytes - take);
#endif
        }
    }
    std::memcpy(to + at, from + at, sizeof(CalcState) - at);
}
