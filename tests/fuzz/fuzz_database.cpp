// Fuzz target: the ingredient database reader on arbitrary database files;
// the first byte chooses the ingredient code asked for.
#include <cstdint>

#include "calculator/records/format_records.h"
#include "calculator/input/input.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzzing::FuzzState F(nullptr, 0);
    CalcState& S = *F.S;
    FILE* db = fmemopen(const_cast<uint8_t*>(data + 1), size - 1 ? size - 1 : 1, "rb");
    if (!db) return 0;
    S.io.database = db;
    int32_t code = int32_t(int8_t(data[0]));
    int32_t slot = 1;
    if (setjmp(F.recovery.jump) == 0) READDB(S, code, slot);
    std::fclose(db);
    return 0;
}
