// Element system and composition matrix from ingredient formulas; database
// records; date and time texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calculator/input/input.h"
#include "platform/clock.h"
#include "run_support.h"

namespace {

// Runs the input stage's formula handling on small hand-made states and checks the element system,
// composition matrix and messages it leaves. One path fills ingredient slots in memory and calls
// STOICH; the other reads a record from the fixture database with READDB, and the deuterium test
// feeds such a record on to STOICH. Report and console output go to temporary files so that texts
// can be compared to the byte. The date and time texts are checked separately, under a fixed
// clock.
struct Slot {
    int count;
    const char* symbol;
};

struct Formulas {
    std::vector<std::vector<Slot>> ingredients;
    int32_t ions = 0;  // IOPT(2)
};

// Holds what one STOICH run leaves behind. The state is kept as well as the texts, so that a test
// can look into IEL, AMAT and NEL afterwards.
struct StoichResult {
    std::unique_ptr<CalcState> S;
    std::string report;
    int32_t IERR = 0;
    std::string elements;  // ELSYM(1..NEL) joined
};

// Stands in for the case reader: it sets only IOPT(2), NING and the formula slots on a fresh
// state. The tests compare the captured report exactly, so an empty one means no complaint.
StoichResult stoich(const Formulas& f) {
    StoichResult r;
    r.S.reset(new CalcState);
    CalcState& S = *r.S;
    initCalcState(S);
    FILE* report = std::tmpfile();
    S.io.report = report;
    S.io.reportIsConsole = 0;
    S.IOPT(2) = f.ions;
    S.NING = int32_t(f.ingredients.size());
    for (int32_t i = 1; i <= S.NING; ++i) {
        // Clear all slots first: a formula ends at its first zero count, so one shorter than
        // kMaxSlots needs zeros behind it.
        for (int32_t m = 1; m <= kMaxSlots; ++m) {
            S.ANUM(i, m) = 0.0f;
            S.ES(i, m).set("");
        }
        int32_t m = 0;
        for (const Slot& s : f.ingredients[i - 1]) {
            ++m;
            S.ANUM(i, m) = float(s.count);
            S.ES(i, m).set(s.symbol);
        }
    }
    STOICH(S, r.IERR);
    r.report = runtest::drain(report);
    std::fclose(report);
    // The state outlives the temporary file, so it must not keep the closed stream.
    S.io.report = nullptr;
    // Symbols are two characters wide, blank included, hence the explicit length; H and C give "H
    // |C |".
    for (int32_t j = 1; j <= S.NEL; ++j) r.elements += std::string(S.ELSYM(j).c, 2) + "|";
    return r;
}

// Both formulas name their elements out of order (C before H, O before N), so the expected columns
// 1, 6, 7, 8 come from sorting, not from order of appearance.
TEST(Composition, ElementsInOrderOfElementNumber) {
    StoichResult r = stoich({{{{1, "C"}, {4, "H"}}, {{2, "O"}, {1, "N"}}}});
    EXPECT_EQ(r.IERR, 0);
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.elements, "H |C |N |O |");
    const CalcState& S = *r.S;
    const int32_t numbers[4] = {1, 6, 7, 8};
    for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(S.IEL(j), numbers[j - 1]);
    // Rows: CH4 = (4, 1, 0, 0), NO2 = (0, 0, 1, 2).
    const float want[2][4] = {{4, 1, 0, 0}, {0, 0, 1, 2}};
    for (int32_t i = 1; i <= 2; ++i)
        for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(S.AMAT(i, j), want[i - 1][j - 1]) << i << "," << j;
}

TEST(Composition, FormulaEndsAtFirstZeroAndRepeatsCountOnce) {
    // "C " twice: only the first count; after the zero slot nothing is read.
    StoichResult r = stoich({{{{1, "C"}, {2, "C"}, {0, "N"}, {5, "O"}}}});
    EXPECT_EQ(r.IERR, 0);
    EXPECT_EQ(r.elements, "C |");
    // 1, not 1 + 2 = 3: the repeated symbol adds nothing.
    EXPECT_EQ(r.S->AMAT(1, 1), 1.0f);
}

// One bad card must not hide the next: all three are reported in a single pass, and IERR is still
// 1. The line number in the message is 0 because stoich() sets none.
TEST(Composition, MalformedFormulasAreReportedAndTheRestExamined) {
    // Ingredient 1: negative first count, then a valid slot; 2: lower case
    // (read as upper case) and leading blank (no symbol); 3: no element at all.
    StoichResult r = stoich({{{{-1, "O"}, {2, "H"}}, {{1, "c"}, {1, " C"}, {1, "N"}}, {}}});
    EXPECT_EQ(r.IERR, 1);
    EXPECT_EQ(r.report,
              "\r\n\r\nINGREDIENT CARD  1 GOOFED UP."
              "\r\n\r\nWHAT,S  C"
              "\r\nINGREDIENT CARD  2 IS LINE   0 OF THE CASE INPUT; COLUMNS 39-40 HOLD NO ELEMENT SYMBOL (TWO "
              "COLUMNS, A ONE-LETTER SYMBOL FOLLOWED BY A BLANK)"
              "\r\n\r\nINGREDIENT CARD  2 GOOFED UP."
              "\r\n\r\nINGREDIENT CARD  3 NAMES NO ELEMENT.");
    EXPECT_EQ(r.elements, "H |C |N |");  // built from what was recognised
    EXPECT_EQ(std::string(r.S->ES(2, 1).c, 2), "C ");  // kept in upper case
    // The H slot behind the rejected O is still read, so row 1 holds 2 in the H column.
    EXPECT_EQ(r.S->AMAT(1, 1), 2.0f);
    EXPECT_EQ(r.S->AMAT(3, 1), 0.0f);
    EXPECT_EQ(r.S->AMAT(3, 2), 0.0f);
}

// Al with AL, and the other mixed-case symbols, must merge into one column each: four elements
// from five slots.
TEST(Composition, SymbolsAreReadRegardlessOfCase) {
    StoichResult r = stoich({{{{1, "Al"}, {1, "cl"}, {3, "o "}}, {{1, "AL"}, {2, "h "}}}});
    EXPECT_EQ(r.IERR, 0);
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.elements, "H |O |AL|CL|");
}

// Twelve elements fill the system exactly; ions take one place, leaving 11. When the limit is
// passed, NEL stops at the limit while the message gives the full count, 13 against 12 in the last
// case.
TEST(Composition, TooManyElementsAreRefusedWithoutOverrunningTheSystem) {
    const std::vector<Slot> a = {{1, "H"}, {1, "LI"}, {1, "BE"}, {1, "B"}, {1, "C"}, {1, "N"}};
    const std::vector<Slot> b = {{1, "O"}, {1, "F"}, {1, "NA"}, {1, "MG"}, {1, "AL"}, {1, "SI"}};
    StoichResult twelve = stoich({{a, b}});
    EXPECT_EQ(twelve.IERR, 0);
    EXPECT_EQ(twelve.S->NEL, 12);

    StoichResult ions = stoich({{a, b}, 1});  // the charge pseudo-element needs the 12th place
    EXPECT_EQ(ions.IERR, 1);
    EXPECT_EQ(ions.S->NEL, 11);
    EXPECT_EQ(ions.report, "\r\n\r\nTHE PROPELLANT HAS 12 ELEMENTS, MORE THAN THE 11 ALLOWED.");

    StoichResult thirteen = stoich({{a, b, {{1, "P"}}}});
    EXPECT_EQ(thirteen.IERR, 1);
    EXPECT_EQ(thirteen.S->NEL, 12);
    EXPECT_EQ(thirteen.report, "\r\n\r\nTHE PROPELLANT HAS 13 ELEMENTS, MORE THAN THE 12 ALLOWED.");
}

// Database records read from the fixture file.
struct DbRead {
    std::unique_ptr<CalcState> S;
    std::string console;
};

// Reads the record with this code into ingredient slot 1 and captures the console echo. Both
// streams are closed before returning, so use the result for its fields, not for another read.
DbRead readRecord(int32_t code) {
    DbRead d;
    d.S.reset(new CalcState);
    initCalcState(*d.S);
    d.S->io.database = std::fopen(TARVO_FIXTURES "/RIXCODED.DAF", "rb");
    FILE* console = std::tmpfile();
    d.S->io.console = console;
    int32_t slot = 1;
    READDB(*d.S, code, slot);
    d.console = runtest::drain(console);
    std::fclose(console);
    std::fclose(d.S->io.database);
    return d;
}

// The echo prints all six formula slots, three columns of count and two of symbol, so the two
// unused ones appear as zeros with blank symbols.
TEST(DatabaseRecords, RecordFieldsAndConsoleEcho) {
    DbRead ap = readRecord(1);
    const CalcState& S = *ap.S;
    EXPECT_TRUE(S.INGNAM(1).equals("AMMONIUM PERCHLORATE"));
    EXPECT_EQ(S.ANUM(1, 1), 4.0f);
    EXPECT_TRUE(S.ES(1, 3).equals("CL"));
    EXPECT_FLOAT_EQ(S.HF(1), -601.0f);
    EXPECT_FLOAT_EQ(S.DENS(1), 0.0705f);
    // F6.5 of 0.0705 has no room for the leading zero.
    EXPECT_EQ(ap.console,
              std::string(" AMMONIUM PERCHLORATE          ") + "  4H   1N   1CL  4O   0    0  " +
                  " -601." + ".07050" + "\r\n");
}

TEST(DatabaseRecords, OddRecords) {
    EXPECT_FLOAT_EQ(readRecord(10).S->HF(1), -1234.0f);  // F5.0 without a point: no scaling
    EXPECT_EQ(readRecord(6).S->DENS(1), 0.0f);           // blank density reads 0 (floored by the reader)
    DbRead one = readRecord(7);  // second count 0: the formula ends there whatever follows
    EXPECT_EQ(one.S->ANUM(1, 2), 0.0f);
    // READDB keeps the 5 behind the zero count; ending the formula there is left to STOICH.
    EXPECT_EQ(one.S->ANUM(1, 3), 5.0f);
}

TEST(Composition, DeuteriumAsElement87WeighsTwo) {
    DbRead d = readRecord(8);  // heavy water, written with "FR"
    CalcState& S = *d.S;
    // readRecord fills slot 1 but does not set the ingredient count, which STOICH needs.
    S.NING = 1;
    int32_t ierr = 0;
    FILE* report = std::tmpfile();
    S.io.report = report;
    STOICH(S, ierr);
    std::fclose(report);
    S.io.report = nullptr;
    ASSERT_EQ(ierr, 0);
    // Oxygen, number 8, sorts ahead of 87, so FR is the second column.
    EXPECT_TRUE(S.ELSYM(2).equals("FR"));
    // Two atoms at 2.014 give 4.028; the weight is looked up by element number, not by column.
    EXPECT_FLOAT_EQ(AW[S.IEL(2)] * S.AMAT(1, 2), 2 * 2.014f);
}

struct ClockCase {
    ClockReading at;
    const char* date;
    const char* time;
};

// The rows cover the edges of the 12-hour clock: hour 12 stays 12 pm, hour 23 becomes 11 pm, and
// hour 0 prints as 0 am rather than 12. Numbers below ten are padded with a blank, not a zero,
// which keeps the texts at 11 and 14 characters.
TEST(DateTime, TextsOfTheCaseHeading) {
    const ClockCase table[] = {
        {{2026, 12, 21, 10, 5, 3, 7}, "21 Dec 2026", "10: 5: 3. 7 am"},
        {{1990, 1, 5, 12, 30, 5, 0}, " 5 Jan 1990", "12:30: 5. 0 pm"},
        {{90, 6, 15, 0, 30, 0, 0}, "15 Jun 1990", " 0:30: 0. 0 am"},  // two-digit year
        {{2000, 2, 29, 23, 59, 59, 99}, "29 Feb 2000", "11:59:59.99 pm"},
    };
    CalcState* S = new CalcState;
    initCalcState(*S);
    for (const ClockCase& c : table) {
        fixClock(&c.at);
        Text<11> d;
        Text<14> t;
        DATETIME(*S, d, t);
        EXPECT_EQ(std::string(d.c, 11), c.date);
        EXPECT_EQ(std::string(t.c, 14), c.time);
    }
    // The clock was last given an address inside table, which ends with this test.
    fixClock(nullptr);
    delete S;
}

}  // namespace
