// Whole charts: goldens of the three modes, and the layout rules read back
// from the GIF files.
#include <gtest/gtest.h>

#include <cmath>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <string>

#include "sweep/charts/chart_layout.h"
#include "sweep/charts/charts.h"
#include "tests/sweep/charts_fixtures.h"
#include "tests/sweep/charts_test_support.h"
#include "tests/sweep/sweep_test_support.h"

namespace {

void drawChart(ChartFixture& f, const std::string& gif, bool noScreen = true) {
    testing::internal::CaptureStdout();
    if (f.plan.mode == 1) drawMode1Chart(f.plan, f.tables, gif.c_str(), noScreen);
    if (f.plan.mode == 2) drawMode2Chart(f.plan, f.tables, gif.c_str(), noScreen);
    if (f.plan.mode == 3) drawMode3Chart(f.plan, f.tables, gif.c_str(), noScreen);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Writing " + gif + "\n");
}

// Draws the fixture and reads the chart back; the caller destroys the image.
gdImagePtr drawAndRead(ChartFixture f) {
    TempDir dir;
    std::string gif = dir.file("chart.gif");
    drawChart(f, gif);
    return readGif(gif);
}

struct Image {
    gdImagePtr im;
    explicit Image(gdImagePtr p) : im(p) {}
    ~Image() {
        if (im != nullptr) gdImageDestroy(im);
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    int at(int x, int y) const { return gdImageGetPixel(im, x, y); }
};

constexpr int kX0 = 48;    // left edge of the plot, modes 1 and 3
constexpr int kY0 = 383;   // bottom edge
constexpr int kTop = 31;   // top edge

}  // namespace

TEST(ChartGolden, EachModeMatchesItsBlessedImageByteForByte) {
    for (const ChartGoldenCase& c : chartGoldens()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string gif = dir.file(std::string(c.name) + ".gif");
        ChartFixture f = c.make(TARVO_SOURCE_DIR);
        ASSERT_GT(f.plan.mode, 0);
        drawChart(f, gif);
        std::vector<unsigned char> got = readFileBytes(gif);
        std::vector<unsigned char> blessed =
            readFileBytes(std::string(TARVO_SOURCE_DIR) + "/tests/golden/charts/" + c.name + ".gif");
        ASSERT_FALSE(blessed.empty()) << c.name;
        EXPECT_TRUE(got == blessed) << c.name << " differs from its golden; if the change was meant, build the "
                                    << "regen_chart_goldens target and review the PNGs";
        // GIF87a, 640 x 480, a global table of 16 colours, then the image at (0, 0)
        // of 640 x 480, not interlaced, LZW minimum code size 4.
        ASSERT_GT(got.size(), size_t(72));
        EXPECT_EQ(std::string(got.begin(), got.begin() + 6), "GIF87a");
        EXPECT_EQ(got[6] | got[7] << 8, 640);
        EXPECT_EQ(got[8] | got[9] << 8, 480);
        EXPECT_EQ(got[10] & 0x87, 0x83);  // global table present, 2^(3+1) entries
        const size_t image = 13 + 3 * 16;
        EXPECT_EQ(got[image], ',');
        EXPECT_EQ(got[image + 1] | got[image + 2] << 8 | got[image + 3] << 16 | got[image + 4] << 24, 0);
        EXPECT_EQ(got[image + 5] | got[image + 6] << 8, 640);
        EXPECT_EQ(got[image + 7] | got[image + 8] << 8, 480);
        EXPECT_EQ(got[image + 9] & 0x40, 0);
        EXPECT_EQ(got[image + 10], 4);
        EXPECT_EQ(got.back(), ';');
        Image im(readGif(gif));
        ASSERT_NE(im.im, nullptr);
        for (int i = 0; i < kChartColours; ++i) {
            EXPECT_EQ(gdImageRed(im.im, i), chartPalette[i][0]);
            EXPECT_EQ(gdImageGreen(im.im, i), chartPalette[i][1]);
            EXPECT_EQ(gdImageBlue(im.im, i), chartPalette[i][2]);
        }
    }
}

TEST(ChartMode1, TemperaturesFrom3012To3388GetTicks3000To3400WithTheLastAtTheTop) {
    Image im(drawAndRead(mode1Fixture()));
    ASSERT_NE(im.im, nullptr);
    // 352 pixels for 400 K: a tick every 88 pixels.
    for (int k = 0; k <= 4; ++k) {
        int y = k == 4 ? kTop : kY0 - 88 * k;
        EXPECT_EQ(im.at(kX0 - 2, y), kRed) << 3000 + 100 * k;
        char label[8];
        std::snprintf(label, sizeof label, "%d", 3000 + 100 * k);
        EXPECT_TRUE(textShownAt(im.im, kX0 - 28, y - 7, label, kRed)) << label;
    }
    EXPECT_EQ(im.at(kX0 - 2, kY0 - 44), kWhite);  // nothing between two ticks
    EXPECT_FALSE(textShownAt(im.im, kX0 - 28, kTop - 88 - 7, "3500", kRed));
}

TEST(ChartMode1, HalfPercentRowsGetATickButNoLabelOrGridLine) {
    Image im(drawAndRead(mode1Fixture()));
    ASSERT_NE(im.im, nullptr);
    const float scale = 544.0f / 20.0f;
    int whole = int(kX0 + 2 * scale);  // row 2: 11 %
    int half = int(kX0 + 3 * scale);   // row 3: 11.5 %
    EXPECT_EQ(im.at(whole, kY0 + 2), kBlack);
    EXPECT_EQ(im.at(half, kY0 + 2), kBlack);
    EXPECT_TRUE(textShownAt(im.im, whole - 6 + 1, kY0 + 8, "11", kBlack));
    EXPECT_EQ(im.at(whole, 100), kGrey);  // dotted grid on even y
    EXPECT_EQ(im.at(whole, 101), kWhite);
    EXPECT_EQ(im.at(half, 100), kWhite);
    EXPECT_EQ(im.at(half + 1, kY0 + 12), kWhite);  // no digits under the half-percent tick
}

TEST(ChartMode1, LegendNamesDependentSharesAndFixedPercentages) {
    Image im(drawAndRead(mode1Fixture()));
    ASSERT_NE(im.im, nullptr);
    EXPECT_TRUE(textShownAt(im.im, kX0, kY0 + 36, "CODE    1 AMMONIUM PERCHLORATE - 84.0% of remainder", kBlack));
    EXPECT_TRUE(textShownAt(im.im, kX0, kY0 + 48, "CODE   84 HTPB (R-45 TYPE) - 16.0% of remainder", kBlack));
    EXPECT_TRUE(textShownAt(im.im, kX0, kY0 + 60, "CODE   37 IRON OXIDE - 2.0%", kBlack));
    const char* axis = "CODE  160 ALUMINUM [%]";
    EXPECT_TRUE(textShownAt(im.im, kX0 + 544 - 6 * int(std::strlen(axis)), kY0 + 22, axis, kBlack));
    EXPECT_TRUE(textShownAt(im.im, kX0 + 16, 13, "CH.P.: 7.00 MPa", kBlack));
}

// Nine legend lines do not fit under the plot: the sixth and later go into
// a second column, and a text too wide for its column is cut in its name.
TEST(ChartLegend, EveryIngredientIsListed) {
    Image im(drawAndRead(runFixture(std::string(TARVO_FIXTURES) + "/sweep/charts", "ten_ingredients",
                                    std::string(TARVO_SOURCE_DIR) + "/data/RIXCODED.DAF")));
    ASSERT_NE(im.im, nullptr);
    const int second = kX0 + (640 - kX0) / 2;
    EXPECT_TRUE(textShownAt(im.im, kX0, kY0 + 36, "CODE    1 AMMONIUM PERCHLOR - 60.0% of remainder", kBlack));
    EXPECT_TRUE(textShownAt(im.im, kX0, kY0 + 84, "CODE  104 GRAPHITE - 4.0% of remainder", kBlack));
    EXPECT_TRUE(textShownAt(im.im, second, kY0 + 36, "CODE  105 SULFUR - 3.0% of remainder", kBlack));
    EXPECT_TRUE(textShownAt(im.im, second, kY0 + 48, "CODE  123 TNT - 3.0% of remainder", kBlack));
    EXPECT_TRUE(textShownAt(im.im, second, kY0 + 72, "CODE   97 SUCROSE - 1.0%", kBlack));
}

// Impulse from 77 to 155 s: 1 s ticks would stack their labels 4.5 pixels
// apart; 5 s ticks put them 23 pixels apart. The rows' labels come every
// other percent, 22 pixels apart, never run together.
TEST(ChartValueAxis, CrowdedLabelsTakeTheNextStepOfTheSeries) {
    Image im(drawAndRead(runFixture(std::string(TARVO_FIXTURES) + "/sweep/charts", "kno3_sucrose",
                                    std::string(TARVO_SOURCE_DIR) + "/data/RIXCODED.DAF")));
    ASSERT_NE(im.im, nullptr);
    const int right = kX0 + 544;
    EXPECT_TRUE(textShownAt(im.im, right + 6, kY0 - 7, "80", kBlue));
    EXPECT_TRUE(textShownAt(im.im, right + 6, kTop - 7, "155", kBlue));
    for (int v = 81; v < 155; ++v) {
        int y = int(kY0 - (v - 80) * 352.0 / 75.0);
        EXPECT_EQ(textShownAt(im.im, right + 6, y - 7, std::to_string(v).c_str(), kBlue), v % 5 == 0) << v;
    }
    for (int p = 40; p <= 90; ++p) {
        int x = int(kX0 + (p - 40) * 544.0f / 50.0f);
        EXPECT_EQ(textShownAt(im.im, x - 6 + 1, kY0 + 8, std::to_string(p).c_str(), kBlack), p % 2 == 0) << p;
    }
}

TEST(ChartValueAxis, EqualValuesDrawOneMidHeightTickAndAFlatCurve) {
    // Mode 1 impulse all 250 s (a multiple of its step), and mode 3 optimum
    // expansion all 1, which is its axis start: either way hi = lo.
    struct Case {
        int mode;
        int colour;
        int tickX;   // a pixel of the tick beside the axis, clear of label and curve
        int labelX;
        const char* label;
    } cases[] = {{1, kBlue, kX0 + 544 + 2, kX0 + 544 + 6, "250"}, {3, kDarkGreen, kX0 + 4, kX0 + 8, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ChartFixture f = c.mode == 1 ? mode1Fixture() : mode3Fixture();
        for (int i = 0; i < f.plan.rowCount; ++i) {
            if (c.mode == 1) f.tables.ispTable[i][0] = 250.0f;
            if (c.mode == 3) f.tables.optimumExpansionTable[i][0] = 1.0f;
        }
        Image im(drawAndRead(f));
        ASSERT_NE(im.im, nullptr);
        const int middle = kY0 - 176;
        int ticks = 0;
        for (int y = kTop + 1; y < kY0; ++y) ticks += im.at(c.tickX, y) == c.colour;
        EXPECT_EQ(ticks, 1);
        EXPECT_EQ(im.at(c.tickX, middle), c.colour);
        EXPECT_TRUE(textShownAt(im.im, c.labelX, middle - 7, c.label, c.colour));
        for (int x = kX0 + 60; x < kX0 + 544 - 30; x += 7) EXPECT_EQ(im.at(x, middle), c.colour) << x;
    }
}

TEST(ChartMode1, EmptyCellsBreakTheCurveAndAnAllEmptyQuantityDrawsNoCurve) {
    for (bool empty : {false, true}) {
        ChartFixture f = mode1Fixture();
        if (empty) {
            f.tables.temperatureTable[10][0] = NAN;
            for (int i = 0; i < f.plan.rowCount; ++i) f.tables.ispTable[i][0] = NAN;
        }
        Image im(drawAndRead(f));
        ASSERT_NE(im.im, nullptr);
        const float scale = 544.0f / 20.0f;
        int red = 0;
        int blue = 0;
        for (int x = int(kX0 + 9 * scale) + 2; x < int(kX0 + 11 * scale) - 1; ++x)
            for (int y = kTop + 1; y < kY0; ++y) {
                if ((kY0 - y) % 88 == 0) continue;  // tick rows carry the grid dots
                red += im.at(x, y) == kRed;
                blue += im.at(x, y) == kBlue;
            }
        EXPECT_EQ(red == 0, empty);
        EXPECT_EQ(blue == 0, empty);
    }
}

TEST(ChartMode2, RemainderLinesSolidAndLabelledOnMultiplesOfFive) {
    // AP 60..75 and Al 4..20 with nothing fixed: the remainder runs from 36
    // (bottom left) to 5 (top right), 20 top left, 21 bottom right.
    ChartFixture f = mode2Fixture();
    BlankRaster blank;
    Chart chart{};
    chart.kind = 2;
    chart.plan = &f.plan;
    chart.tables = &f.tables;
    chart.rowCount = f.plan.rowCount;
    chart.columnCount = f.plan.columnCount;
    chart.raster = blank.raster;
    chart.geometry = chartGeometry(2);
    drawRemainderLines(chart);
    const int x0 = 64, right = 64 + 544;
    struct Line {
        int v, x1, y1, x2, y2;
    } lines[] = {
        {10, right - 181, kTop, right, kTop + 110},  // 544 * 5/15, 352 * 5/16, rounded
        {35, x0, kTop + 330, right - 508, kY0},      // 352 * 15/16, 544 * 14/15
        {7, right - 73, kTop, right, kTop + 44},
    };
    for (const Line& l : lines) {
        BlankRaster path;
        gdImageLine(path.raster.image, l.x1, l.y1, l.x2, l.y2, 0);
        int grey = 0, total = 0;
        for (const auto& p : path.pixelsOf(0)) {
            ++total;
            grey += blank.at(p.first, p.second) == kGrey;
        }
        char label[8];
        std::snprintf(label, sizeof label, "%d", l.v);
        bool labelled = textShownAt(blank.raster.image, (l.x1 + l.x2) / 2, (l.y1 + l.y2) / 2 - 4, label, kGrey);
        if (l.v % 5 == 0) {
            EXPECT_GT(4 * grey, 3 * total) << l.v;  // solid but for the label and its halo
            EXPECT_TRUE(labelled) << l.v;
        } else {
            EXPECT_GT(grey, total * 3 / 10) << l.v;  // dashed: half drawn
            EXPECT_LT(grey, total * 7 / 10) << l.v;
            EXPECT_FALSE(labelled) << l.v;
        }
    }
    // Levels 6..35 only: 5 lies on the top right corner, 36 on the bottom left.
    EXPECT_EQ(blank.at(right - 1, kTop + 1), kWhite);
    EXPECT_EQ(blank.at(x0 + 1, kY0 - 1), kWhite);
    freeReportTables(f.tables);
}

TEST(ChartMode2, OneDependentIngredientReadsUpTo100Percent) {
    Image im(drawAndRead(mode2Fixture()));
    ASSERT_NE(im.im, nullptr);
    EXPECT_TRUE(textShownAt(im.im, 64, kY0 + 36, "CODE   84 HTPB (R-45 TYPE) - up to 100%", kBlack));
    EXPECT_TRUE(textShownAt(im.im, 64 + 544 - 172, 13, "\\ \\ % of dependent ingredient", kGrey));
}

// A chart that cannot be saved is reported, with the system's reason, and
// leaves no file behind: neither a partial chart nor the temporary one. The
// file-size limit stands in for a full disk.
TEST(ChartFinish, UnsavedChartIsReportedAndLeavesNoFile) {
    struct Case {
        const char* what;
        std::string gif;          // with @ for the scratch directory
        rlim_t sizeLimit;         // 0: none
        std::string err;
    } cases[] = {
        {"missing folder", "@/no/chart.gif", 0, "open error @/no/chart.gif: No such file or directory\n"},
        {"device that is full", "/dev/full", 0, "write error /dev/full: No space left on device\n"},
        {"disk full while writing", "@/chart.gif", 4096, "write error @/chart.gif: File too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto expand = [&](std::string s) {
            for (size_t at = s.find('@'); at != std::string::npos; at = s.find('@')) s.replace(at, 1, dir.path.string());
            return s;
        };
        const std::string gif = expand(c.gif);
        const std::string errPath = dir.file("err.txt");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // In a child, so that the limit and the redirection stay there.
            if (c.sizeLimit != 0) {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit{c.sizeLimit, c.sizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (std::freopen(errPath.c_str(), "w", stderr) == nullptr) _exit(3);
            ChartFixture f = mode3Fixture();
            bool saved = drawMode3Chart(f.plan, f.tables, gif.c_str(), true);
            std::fflush(stderr);
            _exit(saved ? 0 : f.tables.ispTable == nullptr ? 1 : 2);  // the tables are released all the same
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(readFile(errPath), expand(c.err));
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"err.txt"});
    }
}

TEST(ChartRaster, FailingImageReportsTheRowThatRanOutOfMemory) {
    static int budget;
    auto allocator = [](size_t bytes) -> void* { return budget-- > 0 ? std::malloc(bytes) : nullptr; };
    struct Case {
        int allocations, expectedRow;
    } cases[] = {{0, 0}, {1, 0}, {124, 123}, {100000, 0}};
    for (const Case& c : cases) {
        budget = c.allocations;
        EXPECT_EQ(firstUnallocatableRow(640, 480, allocator), c.expectedRow) << c.allocations;
    }
    EXPECT_EXIT(
        {
            ChartFixture f = mode1Fixture();
            Chart chart{};
            chart.createImage = [](int, int) -> gdImagePtr { return nullptr; };
            budget = 201;  // the row table and rows 0..199
            chart.allocateRow = allocator;
            beginChart(chart, 1, true, f.plan, f.tables);
        },
        testing::ExitedWithCode(1), "out of memory, line 200\n");
}

TEST(ChartScreen, WithoutAVisibleDisplayTheChartIsDrawnOffScreenAndSaidSo) {
    // No X or Wayland session; and SDL's offscreen driver, which would open a
    // window nobody sees and wait for ever for its key.
    for (const char* driver : {"", "offscreen"}) {
        SCOPED_TRACE(driver);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (driver[0] != '\0')
            setenv("SDL_VIDEODRIVER", driver, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        TempDir dir;
        std::string gif = dir.file("screen.gif");
        ChartFixture f = mode3Fixture();
        testing::internal::CaptureStderr();
        drawChart(f, gif, false);  // also checks that "Writing" is printed, as off-screen
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("No display can be opened", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(readFileBytes(gif) ==
                    readFileBytes(std::string(TARVO_SOURCE_DIR) + "/tests/golden/charts/mode3_pressure.gif"));
    }
    unsetenv("SDL_VIDEODRIVER");
}

TEST(ChartRobustness, AbsurdNumbersFromACorruptReportStillGiveAChart) {
    // A report can hold digit-led tokens such as 1e999 (infinite) or 3e38:
    // every mode must still draw, bounded, and write a whole image.
    const float absurd[] = {INFINITY, -INFINITY, 3e38f, -3e38f, NAN};
    for (int mode = 1; mode <= 3; ++mode) {
        ChartFixture f = mode == 1 ? mode1Fixture() : mode == 2 ? mode2Fixture() : mode3Fixture();
        for (int k = 0; k < 5; ++k) {
            int i = 1 + 2 * k;
            f.tables.temperatureTable[i][0] = absurd[k];
            f.tables.ispTable[i + 1][0] = absurd[(k + 1) % 5];
            if (f.tables.optimumExpansionTable != nullptr) f.tables.optimumExpansionTable[i][0] = absurd[(k + 2) % 5];
        }
        f.tables.rowValues[3] = 3e38f;
        f.tables.rowValues[4] = INFINITY;
        if (mode == 2) f.tables.columnValues[f.plan.columnCount - 1] = -INFINITY;
        Image im(drawAndRead(f));
        ASSERT_NE(im.im, nullptr) << "mode " << mode;
        EXPECT_EQ(gdImageSX(im.im), 640);
        EXPECT_EQ(gdImageSY(im.im), 480);
    }
}
