// The copy of a state an expansion works on: every byte but the species
// entries past the propellant's own, which earlier propellants left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "calculator/state/state_copy.h"

namespace {

std::unique_ptr<CalcState> patterned(unsigned seed) {
    std::unique_ptr<CalcState> S(new CalcState());
    unsigned char* b = reinterpret_cast<unsigned char*>(S.get());
    for (size_t k = 0; k < sizeof(CalcState); ++k) b[k] = static_cast<unsigned char>((k * 7 + seed) % 251);
    return S;
}

// With every species slot in use nothing is skipped: a gap between the
// species arrays left out of the copy shows here.
TEST(StateCopy, FullSpeciesTableCopiesEveryByte) {
    std::unique_ptr<CalcState> from = patterned(3), to = patterned(11);
    from->NS = kMaxSpecies;
    copyCaseState(*to, *from);
    // Not carried: the logarithm cache and the composition an expansion
    // keeps of its chamber.
    to->solver.lnCache = from->solver.lnCache;
    to->perf.chamber.X = from->perf.chamber.X;
    to->perf.chamber.ISTAT = from->perf.chamber.ISTAT;
    to->perf.chamberBasis.RCOEF = from->perf.chamberBasis.RCOEF;
    EXPECT_EQ(std::memcmp(to.get(), from.get(), sizeof(CalcState)), 0);
}

TEST(StateCopy, SpeciesInUseAndThePressureVariableAreCopied) {
    std::unique_ptr<CalcState> from = patterned(5), to = patterned(17);
    from->NS = 37;
    from->NSV = 38;
    copyCaseState(*to, *from);
    EXPECT_EQ(to->NS, 37);
    EXPECT_EQ(std::memcmp(&to->PC, &from->PC, sizeof from->PC), 0);
    EXPECT_EQ(std::memcmp(&to->X(1), &from->X(1), sizeof(float) * 38), 0);
    EXPECT_EQ(std::memcmp(&to->SNAME(1), &from->SNAME(1), sizeof from->SNAME(1) * 37), 0);
    // Arrays by element and species: each element's run of species.
    for (int32_t j = 1; j <= kMaxElements; ++j) {
        EXPECT_EQ(std::memcmp(&to->ASP(j, 1), &from->ASP(j, 1), sizeof(float) * 38), 0) << "element " << j;
        EXPECT_EQ(std::memcmp(&to->RCOEF(37, j), &from->RCOEF(37, j), sizeof(float)), 0) << "element " << j;
    }
    EXPECT_EQ(std::memcmp(&to->CA7(37, 2), &from->CA7(37, 2), sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&to->solver.terms.k[37], &from->solver.terms.k[37], sizeof from->solver.terms.k[37]), 0);
    EXPECT_EQ(std::memcmp(&to->balance, &from->balance, sizeof from->balance), 0);
    EXPECT_EQ(std::memcmp(&to->io, &from->io, sizeof from->io), 0);
#ifndef NDEBUG
    // Entries past them read as no number in a Debug build.
    EXPECT_TRUE(std::isnan(to->X(40)));
    EXPECT_TRUE(std::isnan(to->ASP(kMaxElements, 40)));
    EXPECT_EQ(to->IORD(40), -1);
#else
    EXPECT_NE(std::memcmp(&to->X(40), &from->X(40), sizeof(float)), 0);
#endif
}

// A copy from a state of the same species table leaves the species data
// where they are; one of another table brings them.
TEST(StateCopy, SpeciesDataComeOnlyFromAnotherTable) {
    std::unique_ptr<CalcState> from = patterned(5), to = patterned(17);
    from->NS = to->NS = 37;
    from->speciesTable = to->speciesTable = 4;
    const float kept = to->CA3(20, 1);
    copyCaseState(*to, *from);
    EXPECT_EQ(std::memcmp(&to->CA3(20, 1), &kept, sizeof kept), 0);
    EXPECT_EQ(std::memcmp(&to->X(20), &from->X(20), sizeof(float)), 0);
    from->speciesTable = 5;
    copyCaseState(*to, *from);
    EXPECT_EQ(std::memcmp(&to->CA3(20, 1), &from->CA3(20, 1), sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&to->SNAME(37), &from->SNAME(37), sizeof from->SNAME(37)), 0);
}

}  // namespace
