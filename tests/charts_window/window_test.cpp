// The live chart window, under a virtual X server whose screen is memory-
// mapped as an XWD file (Xvfb -fbdir): what the server shows must be the
// chart raster pixel for pixel, and the key wait must end on a key event.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sweep/charts/chart_layout.h"
#include "tests/sweep/charts_fixtures.h"
#include "tests/sweep/charts_test_support.h"
#include "tests/sweep/sweep_test_support.h"

namespace {

// The X server's screen 0 as 0xRRGGBB values, read from Xvfb's XWD file.
struct ScreenDump {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
};

uint32_t bigEndian32(const std::vector<unsigned char>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

int lowestBit(uint32_t mask) {
    int s = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++s;
    }
    return s;
}

bool readScreen(ScreenDump& dump) {
    std::vector<unsigned char> b = readFileBytes(std::string(TARVO_XVFB_FB) + "/Xvfb_screen0");
    constexpr size_t kHeaderWords = 25;  // XWDFileHeader: 25 CARD32, most significant byte first
    if (b.size() < kHeaderWords * 4) return false;
    auto field = [&](int k) { return bigEndian32(b, size_t(k) * 4); };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const uint32_t bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
    if (bitsPerPixel != 32) return false;
    const size_t pixels = headerSize + size_t(colours) * 12;  // XWDColor records are 12 bytes
    if (b.size() < pixels + size_t(bytesPerLine) * height) return false;
    dump.width = int(width);
    dump.height = int(height);
    dump.rgb.assign(size_t(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            size_t at = pixels + size_t(y) * bytesPerLine + size_t(x) * 4;
            uint32_t v = byteOrder == 0 ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                              uint32_t(b[at + 3]) << 24
                                        : bigEndian32(b, at);
            uint32_t r = (v & redMask) >> lowestBit(redMask);
            uint32_t g = (v & greenMask) >> lowestBit(greenMask);
            uint32_t bl = (v & blueMask) >> lowestBit(blueMask);
            dump.rgb[size_t(y) * width + x] = r << 16 | g << 8 | bl;
        }
    return true;
}

uint32_t paletteRgb(gdImagePtr im, int x, int y) {
    int c = gdImageGetPixel(im, x, y);
    return uint32_t(gdImageRed(im, c)) << 16 | uint32_t(gdImageGreen(im, c)) << 8 | uint32_t(gdImageBlue(im, c));
}

// Differences between the window area of the screen and the chart image.
long screenDifferences(gdImagePtr im, int wx, int wy) {
    ScreenDump s;
    if (!readScreen(s) || wx < 0 || wy < 0 || wx + kChartWidth > s.width || wy + kChartHeight > s.height) return -1;
    long differ = 0;
    for (int y = 0; y < kChartHeight; ++y)
        for (int x = 0; x < kChartWidth; ++x)
            differ += s.rgb[size_t(wy + y) * size_t(s.width) + size_t(wx + x)] != paletteRgb(im, x, y);
    return differ;
}

// Pushes a key press of the scan code in param every 20 ms, from SDL's timer
// thread, so that it arrives while the program waits.
Uint32 pressKey(Uint32 interval, void* param) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(reinterpret_cast<intptr_t>(param));
    SDL_PushEvent(&e);
    return interval;
}

void pushKeyNow(SDL_Scancode code) { pressKey(0, reinterpret_cast<void*>(intptr_t(code))); }

struct WindowTest : testing::Test {
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS); }
};

}  // namespace

TEST_F(WindowTest, ScreenShowsTheChartRasterAndTheGifEqualsTheOffScreenOne) {
    ChartFixture f = mode2Fixture();
    Chart chart{};
    beginChart(chart, 2, false, f.plan, f.tables);
    ASSERT_NE(chart.raster.window, nullptr) << "no window on the virtual display";
    drawChartContents(chart);
    presentChart(chart);

    std::vector<uint32_t> shown(size_t(kChartWidth) * kChartHeight);
    ASSERT_TRUE(readDisplayFrame(chart.raster.window, shown.data()));
    long differ = 0;
    for (int y = 0; y < kChartHeight; ++y)
        for (int x = 0; x < kChartWidth; ++x)
            differ += shown[size_t(y) * kChartWidth + size_t(x)] != paletteRgb(chart.raster.image, x, y);
    EXPECT_EQ(differ, 0);

    // The server draws asynchronously: look again until it has caught up (bounded).
    int wx = 0, wy = 0;
    displayWindowPosition(chart.raster.window, wx, wy);
    long onScreen = -1;
    for (int attempt = 0; attempt < 200 && onScreen != 0; ++attempt) {
        presentChart(chart);
        SDL_Delay(10);
        onScreen = screenDifferences(chart.raster.image, wx, wy);
    }
    EXPECT_EQ(onScreen, 0) << "window at " << wx << ", " << wy;
    // The comparison sees a single pixel that the window has not been shown.
    const int kept = rasterGetPixel(chart.raster, 5, 5);
    rasterSetPixel(chart.raster, 5, 5, kept == kBlack ? kWhite : kBlack);
    EXPECT_EQ(screenDifferences(chart.raster.image, wx, wy), 1);
    rasterSetPixel(chart.raster, 5, 5, kept);

    // A key typed while drawing is dropped; the wait ends on the next one.
    pushKeyNow(SDL_SCANCODE_A);
    SDL_TimerID timer = SDL_AddTimer(20, pressKey, reinterpret_cast<void*>(intptr_t(SDL_SCANCODE_B)));
    TempDir dir;
    std::string gif = dir.file("window.gif");
    testing::internal::CaptureStdout();
    finishChart(chart, gif.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // "Writing" is said only off-screen
    SDL_RemoveTimer(timer);
    EXPECT_TRUE(readFileBytes(gif) ==
                readFileBytes(std::string(TARVO_SOURCE_DIR) + "/tests/golden/charts/mode2_map.gif"));
}

TEST_F(WindowTest, KeyWaitDropsEarlierKeysAndEndsOnAKeyOrOnClosing) {
    struct Case {
        bool close;
        int expected;
    } cases[] = {{false, SDL_SCANCODE_B}, {true, 0}};
    for (const Case& c : cases) {
        char why[200];
        DisplayWindow* w = openDisplayWindow(64, 48, "key test", why, sizeof why);
        ASSERT_NE(w, nullptr) << why;
        pushKeyNow(SDL_SCANCODE_A);
        discardDisplayKeys(w);
        SDL_TimerID timer = 0;
        if (c.close) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        } else {
            timer = SDL_AddTimer(20, pressKey, reinterpret_cast<void*>(intptr_t(SDL_SCANCODE_B)));
        }
        EXPECT_EQ(waitDisplayKey(w), c.expected);
        if (timer != 0) SDL_RemoveTimer(timer);
        closeDisplayWindow(w);
    }
}
