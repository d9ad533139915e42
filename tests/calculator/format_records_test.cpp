// Format-list records: field editing checked against what gfortran prints
// for the same REAL*4 values, record structure (groups, reuse, early stop),
// reading rules, the report's carriage control and the run-time errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calculator/state/calc_state.h"
#include "calculator/records/format_records.h"

namespace {

std::string one(const char* format, FmtValue v) {
    const FormatList f(format);
    return formatToString(f, {v});
}

struct EditCase {
    const char* format;
    float value;
    const char* expected;
};

// Expected texts are gfortran's output for the same float values. Several
// sit on a rounding boundary: 0.99995f is 0.99994999..., 9.9995f is
// 9.99950027..., so the exact binary value decides the last digit.
TEST(FormatWrite, NumbersAsFortranPrintsThem) {
    const EditCase cases[] = {
        {"(F8.1)", 3000.0f, "  3000.0"},
        {"(F8.1)", 1.0e7f, "********"},
        {"(F8.4)", 0.99995f, "  0.9999"},
        {"(F6.4)", 0.99995f, "0.9999"},
        {"(F8.3)", 9.9995f, "  10.000"},
        {"(F5.3)", -0.5f, "-.500"},  // no room for the leading zero: it is dropped
        {"(F6.3)", -0.5f, "-0.500"},
        {"(F4.3)", -0.5f, "****"},
        {"(F6.0)", 42.3f, "   42."},
        {"(F6.5)", 0.06f, ".06000"},
        {"(F6.5)", 0.07045f, ".07045"},  // the database echo of a density: seven characters do not fit six
        {"(F6.5)", 1.0e-5f, ".00001"},
        {"(F6.5)", 1.5f, "******"},
        {"(F2.0)", 0.3f, "0."},
        {"(F1.0)", 0.3f, "*"},  // the zero before the point cannot go when it is the only digit
        {"(F9.3)", -1234.5678f, "-1234.568"},
        {"(F7.3)", -0.0001f, "  0.000"},  // rounds to zero: no sign
        {"(E12.4)", 0.99995f, "  0.9999E+00"},
        {"(E12.4)", 9.9995f, "  0.1000E+02"},
        {"(E10.4)", -0.5f, "-.5000E+00"},
        {"(E12.4)", 0.0f, "  0.0000E+00"},
        {"(E12.4)", 1.0e-30f, "  0.1000E-29"},
        {"(E9.4)", 1.0f, ".1000E+01"},
        {"(E8.4)", 1.0f, "********"},
        {"(1PE11.4)", 0.99995f, " 9.9995E-01"},
        {"(1PE9.2)", 0.05f, " 5.00E-02"},
        {"(1PE9.2)", -0.05f, "-5.00E-02"},
        {"(1PE8.2)", -0.05f, "********"},
        {"(1PE11.4)", 6.02e23f, " 6.0200E+23"},
        {"(1PE13.4)", -1.5e-38f, "  -1.5000E-38"},
        {"(G12.4)", 9.9995f, "   10.00    "},
        // 0.99995f lies below 0.99995, so four significant digits give 0.9999
        // (as F8.4 prints it); gfortran compares in single precision here and
        // prints 1.000.
        {"(G12.4)", 0.99995f, "  0.9999    "},
        {"(G12.4)", 0.099996f, "  0.1000    "},
        {"(G12.4)", 0.0999f, "  0.9990E-01"},
        {"(G12.4)", 9999.5f, "  0.1000E+05"},
        {"(G12.4)", 9999.4f, "   9999.    "},
        {"(G12.4)", -3.25f, "  -3.250    "},
        {"(G14.4)", 12345.0f, "    0.1234E+05"},  // exact tie 1.2345: to the even digit
        {"(1PG14.4)", 12345.0f, "    1.2345E+04"},
        {"(1PG14.4)", 123.0f, "     123.0    "},  // the fixed form ignores the scale factor
        // Zero is below 0.1, so G gives the exponent form (Fortran 77's rule).
        {"(G12.4)", 0.0f, "  0.0000E+00"},
        {"(1PE12.4)", 0.0f, "  0.0000E+00"},
        {"(1PE9.2)", -0.0f, " 0.00E+00"},
    };
    for (const EditCase& c : cases) EXPECT_EQ(one(c.format, c.value), c.expected) << c.format << " " << c.value;
}

TEST(FormatWrite, NonFiniteIsAsterisks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(one("(F8.2)", nan), "********");
    EXPECT_EQ(one("(E11.4)", -inf), "***********");
    EXPECT_EQ(one("(1PE9.2)", inf), "*********");
    EXPECT_EQ(one("(G12.4)", nan), "************");
}

TEST(FormatWrite, IntegersTextsAndCharacters) {
    const FormatList f("(1X,I6,' ',A3,I3,1X,A8,A,'it''s',5HAB'CD,2X,I2)");
    const Text<5> name = [] {
        Text<5> t;
        t.set("ABCDE");
        return t;
    }();
    EXPECT_EQ(formatToString(f, {int32_t(-123), name, int32_t(-5), "ABC", "xy", int32_t(100)}),
              "   -123 ABC -5      ABCxyit'sAB'CD  **");
    // "1H " is one blank; the count of an H text includes trailing blanks.
    EXPECT_EQ(formatToString(FormatList("(17H0CANT FIND BASIS )"), {}), "0CANT FIND BASIS ");
    EXPECT_EQ(formatToString(FormatList("(1H )"), {}), " ");
    // An integer given to a real item is written as a real.
    EXPECT_EQ(formatToString(FormatList("(F6.1)"), {int32_t(7)}), "   7.0");
}

TEST(FormatWrite, RecordStructure) {
    struct Case {
        const char* format;
        std::vector<FmtValue> values;
        std::vector<std::string> records;
    };
    const std::vector<Case> cases = {
        // Six pairs through a four-pair group: the group is used again.
        {"(4(1X,F9.5,1X,A8))",
         {1.0f, "AA", 2.0f, "BB", 3.0f, "CC", 4.0f, "DD", 5.0f, "EE", 6.0f, "FF"},
         {"   1.00000       AA   2.00000       BB   3.00000       CC   4.00000       DD",
          "   5.00000       EE   6.00000       FF"}},
        // Fewer values: the record stops at the first item without a value.
        {"(4(1X,F9.5,1X,A8))", {1.0f, "AA"}, {"   1.00000       AA"}},
        // Reuse from the last top-level group, the texts before it not repeated.
        {"('a',2(I3,'b'),I2)", {int32_t(1), int32_t(2), int32_t(3), int32_t(4), int32_t(5), int32_t(6), int32_t(7)},
         {"a  1b  2b 3", "  4b  5b 6", "  7b"}},
        // No group: the whole list again.
        {"('a',3I3)", {int32_t(1), int32_t(2), int32_t(3), int32_t(4)}, {"a  1  2  3", "a  4"}},
        // Texts after the last value, up to the next value item, are written.
        {"(1X,'T=',F6.0,'  H,S-D')", {1500.0f}, {" T= 1500.  H,S-D"}},
        {"(2(' A',I2))", {int32_t(1)}, {" A 1 A"}},
        // Texts before the first value item appear without values.
        {"('pre',I3,'post')", {}, {"pre"}},
        // Slashes: leading, trailing and doubled give empty records.
        {"(/1X,'X',F4.1/)", {1.0f}, {"", " X 1.0", ""}},
        {"('A'//'B')", {}, {"A", "", "B"}},
        // Blanks of nX that would end a record are not written.
        {"(I3,5X)", {int32_t(1)}, {"  1"}},
        // 1P stays in force on the following items and after reuse.
        {"(' ',1PE10.3,E10.3)", {0.5f, 0.5f, 0.25f}, {"  5.000E-01 5.000E-01", "  2.500E-01"}},
        {"(/6(F5.0,'/',F6.0))", {1.0f, 2.0f, 3.0f, 4.0f}, {"", "   1./    2.   3./    4."}},
    };
    for (const Case& c : cases) {
        const FormatList f(c.format);
        EXPECT_EQ(f.format(c.values.data(), c.values.size()), c.records) << c.format;
    }
}

TEST(FormatList, MalformedTextAborts) {
    const char* bad[] = {"F8.2", "(F8)", "(F8.2", "(I5,,I5)", "(I5 I5)", "(Q5)", "(E10.0)",
                         "(3'x')", "(5Hab)", "('abc)", "(2())", "(0I5)", "(A0)", "(I5))"};
    for (const char* text : bad) EXPECT_DEATH(FormatList{text}, "internal error: format") << text;
    // Values left over for a reused group that takes none would repeat forever.
    const FormatList textGroup("(I3,2('x'))");
    EXPECT_DEATH(formatToString(textGroup, {int32_t(1), int32_t(2)}), "reused part takes none");
}

// ---- reading

TEST(FormatRead, FieldsByColumn) {
    int32_t n[10];
    std::vector<FmtTarget> t;
    for (int32_t& x : n) t.emplace_back(x);
    ASSERT_EQ(FormatList("(10I5)").read({"  123  200"}, t.data(), t.size()), 1);
    EXPECT_EQ(n[0], 123);
    EXPECT_EQ(n[1], 200);
    for (int k = 2; k < 10; ++k) EXPECT_EQ(n[k], 0) << k;

    float r[12];
    std::vector<FmtTarget> rt;
    for (float& x : r) rt.emplace_back(x);
    const FormatList cse("(12E12.6)");
    ASSERT_EQ(cse.read({"1000.       14.7        70"}, rt.data(), rt.size()), 1);
    EXPECT_FLOAT_EQ(r[0], 1000.0f);
    EXPECT_FLOAT_EQ(r[1], 14.7f);
    EXPECT_FLOAT_EQ(r[2], 0.00007f);  // no point: scaled by 10^-6
    EXPECT_EQ(r[3], 0.0f);
    ASSERT_EQ(cse.read({"                        70."}, rt.data(), rt.size()), 1);
    EXPECT_FLOAT_EQ(r[2], 70.0f);
}

TEST(FormatRead, RealFieldForms) {
    struct Case {
        const char* format;
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"(F12.0)", "    -1234   ", -1234.0f},
        {"(F5.0)", "-1234", -1234.0f},
        {"(F6.0)", "-123.5", -123.5f},
        {"(E12.6)", "1000", 0.001f},
        {"(E12.6)", "1 0 0 0 .", 1000.0f},  // blanks inside a field are ignored
        {"(E12.6)", "  1.5D+03", 1500.0f},
        {"(E12.6)", "  1.5d-3", 0.0015f},
        {"(E12.6)", " -2.5E 2", -250.0f},
        {"(E12.6)", "1.0+05", 1.0e5f},  // exponent without its letter
        {"(E12.6)", "15E2", 0.0015f},  // no point: the mantissa is scaled as well
        {"(E12.6)", "+.3", 0.3f},
        {"(E12.6)", "", 0.0f},
        {"(F5.2)", "12345678", 123.45f},  // only the field's columns count
    };
    for (const Case& c : cases) {
        float v = -99.0f;
        FmtTarget t(v);
        ASSERT_EQ(FormatList(c.format).read({c.text}, &t, 1), 1) << c.format << " '" << c.text << "'";
        EXPECT_FLOAT_EQ(v, c.expected) << c.format << " '" << c.text << "'";
    }
}

TEST(FormatRead, BadFieldsAreRejected) {
    const char* texts[] = {"x1", "1.2.3", "1E", "--1", "1-", "+", ".", "1e99", "12a"};
    for (const char* text : texts) {
        float v = 5.0f;
        FmtTarget t(v);
        EXPECT_EQ(FormatList("(E12.6)").read({text}, &t, 1), -2) << text;
    }
    const char* ints[] = {"1.0", "1 -", "99999999999", "-", "I"};
    for (const char* text : ints) {
        int32_t v = 5;
        FmtTarget t(v);
        EXPECT_EQ(FormatList("(I12)").read({text}, &t, 1), -2) << text;
    }
    int32_t v = 0;
    FmtTarget t(v);
    ASSERT_EQ(FormatList("(I12)").read({"  - 4 2"}, &t, 1), 1);
    EXPECT_EQ(v, -42);
}

TEST(FormatRead, CharactersSlashesAndReuse) {
    Text<30> name;
    Text<2> sym[6];
    int32_t count[6];
    float hf = 0, dens = 0;
    TargetList t;
    t.add(name);
    for (int k = 0; k < 6; ++k) t.add(count[k]).add(sym[k]);
    t.add(hf).add(dens);
    // A short line: the missing fields are blank or zero.
    const std::string line = std::string("AMMONIUM PERCHLORATE") + std::string(10, ' ') + "  1CL  4H ";
    ASSERT_EQ(FormatList("(A30,6(I3,A2),F5.0,F6.0)").read({line}, t.t.data(), t.t.size()), 1);
    EXPECT_TRUE(name.equals("AMMONIUM PERCHLORATE"));
    EXPECT_EQ(count[0], 1);
    EXPECT_TRUE(sym[0].equals("CL"));
    EXPECT_EQ(count[1], 4);
    EXPECT_TRUE(sym[1].equals("H"));
    EXPECT_EQ(count[2], 0);
    EXPECT_TRUE(sym[5].equals(""));
    EXPECT_EQ(hf, 0.0f);

    // "/" and reuse of the list both move to the next line.
    int32_t a = 0, b = 0, c = 0, d = 0;
    std::vector<FmtTarget> abcd = {a, b, c, d};
    EXPECT_EQ(FormatList("(I3/I3)").read({"  1  9", "  2", "  3", "  4"}, abcd.data(), 4), 4);
    EXPECT_EQ(a * 1000 + b * 100 + c * 10 + d, 1234);
    EXPECT_EQ(FormatList("(I3/I3)").read({"  1", "  2", "  3"}, abcd.data(), 4), -1);

    // Aw into a shorter target keeps the rightmost characters, into a longer one pads.
    Text<4> four;
    Text<2> two;
    std::vector<FmtTarget> ft = {four, two};
    ASSERT_EQ(FormatList("(A2,A4)").read({"ABCDEF"}, ft.data(), 2), 1);
    EXPECT_TRUE(four.equals("AB"));
    EXPECT_TRUE(two.equals("EF"));
}

// ---- streams

struct StreamState {
    std::unique_ptr<CalcState> S{new CalcState};
    StreamState() { initCalcState(*S); }
    ~StreamState() {
        for (FILE* f : open)
            if (f) std::fclose(f);
    }
    std::vector<FILE*> open;
    FILE* input(const std::string& text) {
        FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        open.push_back(f);
        return f;
    }
    FILE* sink() {
        FILE* f = std::tmpfile();
        open.push_back(f);
        return f;
    }
    static std::string contents(FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        for (int c = std::getc(f); c != EOF; c = std::getc(f)) s.push_back(static_cast<char>(c));
        return s;
    }
};

TEST(FormatStreams, ReportCarriageControlAndConsoleLines) {
    StreamState T;
    CalcState& S = *T.S;
    FILE* rep = T.sink();
    FILE* con = T.sink();
    S.io.report = rep;
    S.io.reportIsConsole = 0;
    S.io.console = con;
    WRITE(S, S.IOUT, FormatList("('1',1X,A5/'  Case',I3)"), {"TITLE", int32_t(1)});
    WRITE(S, S.IOUT, FormatList("('0LINE')"), {});
    WRITE(S, S.IOUT, FormatList("('+OVER')"), {});
    WRITE(S, S.IOUT, FormatList("(/'XLINE')"), {});
    WRITE(S, kConsole, FormatList("(' Case',I3)"), {int32_t(2)});
    EXPECT_EQ(StreamState::contents(rep), "\f\r TITLE\r\n Case  1\r\n\r\nLINE\rOVER\r\n\r\nLINE");
    EXPECT_EQ(StreamState::contents(con), " Case  2\r\n");
    closeReport(S);  // the last line gets its end; the report file is released
    EXPECT_EQ(S.io.report, nullptr);
    T.open[0] = nullptr;
}

TEST(FormatStreams, CloseReportEndsTheConsoleLineOnce) {
    StreamState T;
    CalcState& S = *T.S;
    FILE* con = T.sink();
    S.io.report = con;
    S.io.console = con;
    S.io.reportIsConsole = 1;
    closeReport(S);  // nothing written yet: nothing to end
    WRITE(S, S.IOUT, FormatList("(' A')"), {});
    closeReport(S);
    closeReport(S);
    EXPECT_EQ(S.io.report, con);  // the console stays open
    EXPECT_EQ(StreamState::contents(con), "\r\nA\r\n");
}

TEST(FormatStreams, ReadsLinesOfAnyLengthWithCrLf) {
    StreamState T;
    CalcState& S = *T.S;
    const std::string longLine(5000, '7');
    S.io.caseInput = T.input("print.txt\r\n" + longLine + "\n    1    0    3");
    Text<30> name;
    float x = 0;
    int32_t a = 0, b = 0, c = 0;
    READ(S, kCaseInput, FormatList("(A30)"), {name});
    READ(S, kCaseInput, FormatList("(F5.0)"), {x});
    READ(S, kCaseInput, FormatList("(3I5)"), {a, b, c});  // a last line without LF still counts
    EXPECT_TRUE(name.equals("print.txt"));  // the CR is not part of the text
    EXPECT_EQ(x, 77777.0f);
    EXPECT_EQ(a * 100 + b * 10 + c, 103);
    EXPECT_EQ(S.io.caseInputLines, 3);

    // The console's end of input reads as an empty line (the Enter wait).
    S.io.consoleInput = T.input("");
    Text<1> any;
    READ(S, kConsole, FormatList("(A1)"), {any});
    EXPECT_TRUE(any.equals(""));
}

TEST(FormatStreamsDeath, RunTimeErrorsNameFileAndLine) {
    auto badNumber = [] {
        StreamState T;
        CalcState& S = *T.S;
        std::snprintf(S.io.caseInputName, sizeof S.io.caseInputName, "%s", "INPUT.DAT");
        std::string text;
        for (int k = 0; k < 8; ++k) text += "\n";
        text += "1000.       x1\n";
        S.io.caseInput = T.input(text);
        Text<1> skip;
        for (int k = 0; k < 8; ++k) READ(S, kCaseInput, FormatList("(A1)"), {skip});
        float pc = 0, pe = 0;
        READ(S, kCaseInput, FormatList("(12E12.6)"), {pc, pe});
    };
    EXPECT_EXIT(badNumber(), testing::ExitedWithCode(2),
                "tarvo: INPUT.DAT: bad number 'x1' in columns 13-24 of line 9");

    auto settingsEnd = [] {
        StreamState T;
        CalcState& S = *T.S;
        S.io.settings = T.input("HD\nx\n");
        Text<40> line;
        for (int k = 0; k < 3; ++k) READ(S, kSettings, FormatList("(A40)"), {line});
    };
    EXPECT_EXIT(settingsEnd(), testing::ExitedWithCode(2), "tarvo: setup.rix: unexpected end of file at line 3");

    auto unattached = [] {
        StreamState T;
        T.S->io.caseInput = nullptr;
        int32_t n = 0;
        READ(*T.S, kCaseInput, FormatList("(I5)"), {n});
    };
    EXPECT_EXIT(unattached(), testing::ExitedWithCode(2), "tarvo: case input: no file is attached");
}

TEST(FormatStreams, RecordInMemory) {
    // A database record: nine unused columns, then the fields.
    const std::string rec = std::string("000000001") + "AMMONIUM NITRATE" + std::string(14, ' ') + "  2N   4H   3O " +
                            "  0  " + std::string(10, ' ') + "-1098" + ".06253";
    Text<30> name;
    int32_t cnt[6] = {};
    Text<2> sym[6];
    float hf = 0, dens = 0;
    const FormatList f("(9X,A30,6(I3,A2),F5.0,F6.0)");
    ASSERT_EQ(READTEXT(rec.data(), static_cast<int32_t>(rec.size()), f,
                       {name, cnt[0], sym[0], cnt[1], sym[1], cnt[2], sym[2], cnt[3], sym[3], cnt[4], sym[4], cnt[5],
                        sym[5], hf, dens}),
              0);
    EXPECT_TRUE(name.equals("AMMONIUM NITRATE"));
    EXPECT_EQ(cnt[0] * 100 + cnt[1] * 10 + cnt[2], 243);
    EXPECT_TRUE(sym[2].equals("O"));
    EXPECT_EQ(hf, -1098.0f);
    EXPECT_FLOAT_EQ(dens, 0.06253f);

    char why[100];
    const std::string bad = std::string(9, ' ') + "NAME" + std::string(26, ' ') + "  2N  ZZH";
    EXPECT_EQ(READTEXT(bad.data(), static_cast<int32_t>(bad.size()), f, {name, cnt[0], sym[0], cnt[1]}, why,
                       sizeof why),
              1);
    EXPECT_STREQ(why, "bad number 'ZZ' in columns 45-47");
}

}  // namespace

// ---- the exact decimal conversion against the C library's

#include <random>

#include "calculator/records/format_internal.h"

namespace {

TEST(FormatDecimal, AgreesWithCorrectlyRoundedLibraryConversion) {
    std::mt19937 gen(12345);  // fixed seed: the same values every run
    std::vector<float> values = {0.0f, 1.0f, 0.5f, 0.125f, 2.5f, 0.0625f, 9.5f, 1e-45f, 3.4e38f, 1e18f, 9.99995e17f,
                                 99.995f, 0.99995f, 1e-5f, 123456789.0f, 0.3f};
    for (int k = 0; k < 30000; ++k) {
        uint32_t bits = gen() & 0x7fffffffu;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        // Also values on the report's usual scale, with ties and near-ties.
        values.push_back(std::ldexp(static_cast<float>(gen() % 4096), static_cast<int>(gen() % 40) - 20));
    }
    char mine[200], lib[200];
    for (float v : values) {
        const float a = v;
        for (int32_t d : {0, 1, 2, 3, 4, 5, 6, 8, 12}) {
            fmt_detail::fixedText(a, d, mine, sizeof mine);
            std::snprintf(lib, sizeof lib, "%.*f", d, static_cast<double>(a));
            ASSERT_STREQ(mine, lib) << "F with " << d << " decimals of " << v;
        }
        for (int32_t s : {1, 3, 4, 5, 7, 9}) {
            int32_t e = 0;
            fmt_detail::significantDigits(a, s, mine, e);
            std::snprintf(lib, sizeof lib, "%.*e", s - 1, static_cast<double>(a));
            std::string digits;
            const char* p = lib;
            for (; *p != 'e'; ++p)
                if (*p != '.') digits.push_back(*p);
            ASSERT_EQ(mine, digits) << s << " digits of " << v;
            ASSERT_EQ(e, std::atoi(p + 1)) << s << " digits of " << v;
        }
    }
}

}  // namespace
