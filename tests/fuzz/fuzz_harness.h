// Shared pieces of the fuzz targets: a calculation state whose run-time
// errors return to the harness instead of ending the process.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <memory>

#include "calculator/state/calc_state.h"

namespace fuzzing {

struct Recovery {
    std::jmp_buf jump;
    char file[64];    // what the run-time error named, for the harnesses that judge it
    char what[160];
};

inline void returnToHarness(void* context, const char* file, const char* what) {
    Recovery& r = *static_cast<Recovery*>(context);
    std::snprintf(r.file, sizeof r.file, "%s", file);
    std::snprintf(r.what, sizeof r.what, "%s", what);
    std::longjmp(r.jump, 1);
}

// A fresh state reading its case input from the bytes given, writing its
// console and report into a scratch file.
struct FuzzState {
    std::unique_ptr<CalcState> S{new CalcState};
    Recovery recovery;
    FILE* input = nullptr;
    FILE* sink = nullptr;

    FuzzState(const uint8_t* data, size_t size) {
        initCalcState(*S);
        input = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::tmpfile();
        sink = std::tmpfile();
        S->io.caseInput = input;
        S->io.console = sink;
        S->io.report = sink;
        S->io.reportIsConsole = 0;
        std::snprintf(S->io.caseInputName, sizeof S->io.caseInputName, "%s", "INPUT.DAT");
        S->io.runErrorHook = returnToHarness;
        S->io.runErrorContext = &recovery;
    }
    ~FuzzState() {
        if (input) std::fclose(input);
        if (sink) std::fclose(sink);
    }
};

}  // namespace fuzzing
