// The shared state's constant tables hold the values the data files were built against.
#include <gtest/gtest.h>

#include <memory>

#include "calculator/state/calc_state.h"

TEST(ElementTable, SymbolsAndOddWeights) {
    EXPECT_STREQ(ELTAB[1], "H ");
    EXPECT_STREQ(ELTAB[13], "AL");
    EXPECT_STREQ(ELTAB[93], "NP");
    EXPECT_STREQ(ELTAB[94], "U6");
    EXPECT_STREQ(ELTAB[100], "FM");
    EXPECT_FLOAT_EQ(AW[87], 2.014f);
    EXPECT_FLOAT_EQ(AW[89], 92.906f);
    EXPECT_FLOAT_EQ(AW[95], 12.011f);
}

TEST(CalcStateInit, ZeroFilledWithConsoleReport) {
    std::unique_ptr<CalcState> S(new CalcState);
    initCalcState(*S);
    EXPECT_EQ(S->IOUT, 6);
    EXPECT_EQ(S->NS, 0);
    EXPECT_EQ(S->X(401), 0.0f);
    EXPECT_EQ(S->io.reportIsConsole, 1);
}
