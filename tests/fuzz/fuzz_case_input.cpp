// Fuzz target: the case reader on arbitrary case input files, with
// the bundled ingredient database and species file. The report destination on the
// first line is replaced by a fixed file name so that no input can make the
// harness write elsewhere or start the print command.
#include <cstdint>
#include <cstring>
#include <string>

#include "calculator/records/format_records.h"
#include "calculator/input/input.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const size_t firstEnd = text.find('\n');
    text = "fuzz_report.txt" + (firstEnd == std::string::npos ? std::string("\n") : text.substr(firstEnd));

    fuzzing::FuzzState F(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    CalcState& S = *F.S;
    FILE* db = std::fopen(TARVO_SOURCE_DIR "/data/RIXCODED.DAF", "rb");
    FILE* sp = std::fopen(TARVO_SOURCE_DIR "/data/JANNAF.DAT", "rb");
    if (!db || !sp) {
        std::fprintf(stderr, "bundled data missing under %s/data\n", TARVO_SOURCE_DIR);
        std::abort();
    }
    S.io.database = db;
    S.io.species = sp;
    std::snprintf(S.io.speciesName, sizeof S.io.speciesName, "%s", "JANNAF.DAT");
    if (setjmp(F.recovery.jump) == 0) {
        // Read cases the way the driver does, without the chemistry.
        for (int guard = 0; guard < 64; ++guard) {
            int32_t IEND = 0;
            PUTIN(S, IEND);
            if (IEND == 1 || S.NLEFT == 0) break;
        }
    }
    std::fclose(db);
    std::fclose(sp);
    // The report file being written (beside its name) goes with the run.
    discardReport(S.io.reportFile);
    if (S.io.report && S.io.report != F.sink) std::fclose(S.io.report);
    S.io.report = nullptr;
    std::remove("fuzz_report.txt");
    return 0;
}
