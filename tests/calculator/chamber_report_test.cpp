// Whole chamber-only runs through the driver against golden reports, with
// the clock fixed: several propellants, new propellant blocks and a case
// that reuses the previous composition.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "calculator/run/run.h"
#include "platform/clock.h"
#include "run_support.h"

namespace {

constexpr ClockReading kFixedTime = {2026, 12, 21, 10, 5, 3, 7};

std::string runInDirectory(const std::string& fixture, int32_t& status) {
    runtest::TempDir dir;
    for (const char* f : {"setup.rix", "RIXCODED.DAF", "JANNAF.DAT"})
        runtest::copyFile(std::string(TARVO_RUN_DIR) + "/" + f, dir.file(f));
    runtest::copyFile(std::string(TARVO_FIXTURES) + "/chamber/" + fixture, dir.file("INPUT.DAT"));
    runtest::InDirectory here(dir.path());
    // The banner waits for Enter on standard input: give it an empty one.
    EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    fixClock(&kFixedTime);
    std::unique_ptr<CalcState> S(new CalcState);
    initCalcState(*S);
    status = MAIN(*S);
    fixClock(nullptr);
    return runtest::readFile(dir.file("report.txt"));
}

TEST(ChamberReportGolden, ChamberOnlyMultiCase) {
    int32_t status = -1;
    const std::string report = runInDirectory("chamber_only.dat", status);
    EXPECT_EQ(status, 0);
    runtest::expectGolden(report, std::string(TARVO_SOURCE_DIR) + "/tests/golden/chamber/chamber_only.report");
}

}  // namespace
