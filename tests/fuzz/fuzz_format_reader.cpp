// Fuzz target: the format-list reader on arbitrary lines, with every format
// the case input, the settings file and the database records are read with.
#include <cstdint>

#include "calculator/records/format_records.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FormatList kTitle("(A30)");
    static const FormatList kCounts("(3I5)");
    static const FormatList kReals("(5F12.0)");
    static const FormatList kDigits("(11I1)");
    static const FormatList kCodes("(10I5)");
    static const FormatList kUser("(A30,6(I3,A2),F5.0,F6.0)");
    static const FormatList kCase("(12E12.6)");
    static const FormatList kRecord("(9X,A30,6(I3,A2),F5.0,F6.0)");
    if (size == 0) return 0;
    const uint8_t which = data[0];
    fuzzing::FuzzState F(data + 1, size - 1);
    CalcState& S = *F.S;
    Text<30> name;
    int32_t ints[12] = {};
    float reals[12] = {};
    Text<2> syms[6];
    // The lists are built before the jump point: a run-time error returns
    // here by longjmp, which must not skip their destructors.
    TargetList digits, codes, ingredient, caseLine;
    for (int k = 0; k < 11; ++k) digits.add(ints[k]);
    for (int k = 0; k < 10; ++k) codes.add(ints[k]);
    ingredient.add(name);
    for (int k = 0; k < 6; ++k) ingredient.add(ints[k]).add(syms[k]);
    ingredient.add(reals[0]).add(reals[1]);
    for (int k = 0; k < 12; ++k) caseLine.add(reals[k]);
    if (setjmp(F.recovery.jump) == 0) {
        switch (which % 8) {
        case 0: READ(S, kCaseInput, kTitle, {name}); break;
        case 1: READ(S, kCaseInput, kCounts, {ints[0], ints[1], ints[2]}); break;
        case 2: READ(S, kCaseInput, kReals, {reals[0], reals[1], reals[2], reals[3], reals[4]}); break;
        case 3: READ(S, kCaseInput, kDigits, digits); break;
        case 4: READ(S, kCaseInput, kCodes, codes); break;
        case 5:
        case 7: {
            if (which % 8 == 5) {
                READ(S, kCaseInput, kUser, ingredient);
            } else {
                // A database record is read from memory: at most its 81 bytes.
                const int32_t n = int32_t(size - 1 < 81 ? size - 1 : 81);
                READTEXT(reinterpret_cast<const char*>(data + 1), n, kRecord,
                         {name, ints[0], syms[0], ints[1], syms[1], ints[2], syms[2], ints[3], syms[3],
                          ints[4], syms[4], ints[5], syms[5], reals[0], reals[1]});
            }
            break;
        }
        case 6: READ(S, kCaseInput, kCase, caseLine); break;
        }
    }
    return 0;
}
