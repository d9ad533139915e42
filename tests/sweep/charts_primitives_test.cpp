// The charts' own primitives: font and text, the halo, upward text, the thick line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/sweep/charts_test_support.h"

TEST(ChartFont, DrawTextMatchesGdsOwnRenderingOfTheSameFont) {
    // gd draws its small font with its own routine; our 78-bit stream and
    // byte-wise drawing must put exactly the same pixels, accented letters included.
    const char* text = "Isp [s] 3400 \xB1\xE8\xBE~";
    BlankRaster ours;
    BlankRaster theirs;
    drawText(ours.raster, 17, 40, text, 3);
    gdImageString(theirs.raster.image, gdFontGetSmall(), 17, 40, reinterpret_cast<unsigned char*>(const_cast<char*>(text)), 3);
    EXPECT_FALSE(ours.pixelsOf(3).empty());
    EXPECT_EQ(ours.pixelsOf(3), theirs.pixelsOf(3));
}

TEST(ChartFont, StreamIsMostSignificantBitFirstAt78BitsPerCharacter) {
    gdFontPtr f = gdFontGetSmall();
    ASSERT_EQ(f->w, kGlyphWidth);
    ASSERT_EQ(f->h, kGlyphHeight);
    const uint8_t* s = chartFont();
    for (int c : {int('A'), int('g'), int('%'), 0xB1}) {
        for (int p = 0; p < kGlyphBits; ++p) {
            int bit = c * kGlyphBits + p;
            bool set = (s[bit / 8] >> (7 - bit % 8)) & 1;
            EXPECT_EQ(set, f->data[(c - f->offset) * kGlyphBits + p] != 0) << "char " << c << " bit " << p;
        }
    }
}

TEST(ChartText, BoldIsTheTextTwiceOnePixelApart) {
    BlankRaster bold;
    BlankRaster expected;
    drawTextBold(bold.raster, 50, 50, "T [K]", 12);
    drawText(expected.raster, 50, 50, "T [K]", 12);
    drawText(expected.raster, 51, 50, "T [K]", 12);
    EXPECT_EQ(bold.pixelsOf(12), expected.pixelsOf(12));
}

TEST(ChartText, UpwardTextRotatesEachCellAndStacksCharactersUpwards) {
    BlankRaster across;
    BlankRaster up;
    drawText(across.raster, 0, 0, "Fk", 0);
    drawTextUp(up.raster, 100, 300, "Fk", 0);
    // Across, pixel (row r, column c) of character k lies at (6k + c, r); upwards at (100 + r, 300 - 6k - c).
    PixelSet rotated;
    for (const auto& p : across.pixelsOf(0)) rotated.insert({100 + p.second, 300 - p.first});
    EXPECT_FALSE(rotated.empty());
    EXPECT_EQ(up.pixelsOf(0), rotated);
}

TEST(ChartText, HaloCoversSevenNeighboursButNotUpLeft) {
    BlankRaster r;
    drawTextHalo(r.raster, 200, 200, ".", 2, 1);
    PixelSet dot;
    for (int row = 0; row < kGlyphHeight; ++row)
        for (int col = 0; col < kGlyphWidth; ++col)
            if (fontPixel('.', row, col)) dot.insert({200 + col, 200 + row});
    ASSERT_FALSE(dot.empty());
    EXPECT_EQ(r.pixelsOf(2), dot);  // the text itself comes last, on top of its halo
    PixelSet halo;
    for (const auto& p : dot)
        for (auto o : {std::pair{0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}})
            if (!dot.count({p.first + o.first, p.second + o.second}))
                halo.insert({p.first + o.first, p.second + o.second});
    EXPECT_EQ(r.pixelsOf(1), halo);
    // The up-left corner of the dot's top-left pixel is reachable only through (-1, -1).
    EXPECT_EQ(r.at(dot.begin()->first - 1, dot.begin()->second - 1), 15);
}

TEST(ChartText, ClippedAtTheImageEdges) {
    BlankRaster r;
    drawText(r.raster, -3, -5, "WW", 4);
    drawTextUp(r.raster, 636, 3, "WW", 4);
    drawText(r.raster, 630, 475, "WW", 4);
    EXPECT_FALSE(r.pixelsOf(4).empty());
}

// The centre line of a thick line: the pixels whose neighbours across the
// line's main direction are also set.
struct ThickCase {
    int x1, y1, x2, y2;
};

class ThickLineOctants : public testing::TestWithParam<ThickCase> {};

TEST_P(ThickLineOctants, ThreeWideOneStepPerPixelFromEndToEnd) {
    const ThickCase c = GetParam();
    BlankRaster r;
    drawThickLine(r.raster, c.x1, c.y1, c.x2, c.y2, 5);
    const int ax = std::abs(c.x2 - c.x1);
    const int ay = std::abs(c.y2 - c.y1);
    const bool horizontal = ax > ay;
    const int n = horizontal ? ax : ay;
    // Rebuild the centre line: each step along the main axis moves by one,
    // across by at most one, and the line ends on (x2, y2).
    PixelSet centre;
    for (const auto& p : r.pixelsOf(5)) {
        int dx = horizontal ? 0 : 1, dy = horizontal ? 1 : 0;
        if (r.at(p.first - dx, p.second - dy) == 5 && r.at(p.first + dx, p.second + dy) == 5) centre.insert(p);
    }
    EXPECT_TRUE(centre.count({c.x1, c.y1}));
    EXPECT_TRUE(centre.count({c.x2, c.y2}));
    EXPECT_EQ(r.pixelsOf(5).size(), size_t(3 * (n + 1)));
}

INSTANTIATE_TEST_SUITE_P(EightOctants, ThickLineOctants,
                         testing::Values(ThickCase{300, 200, 340, 215}, ThickCase{300, 200, 315, 240},
                                         ThickCase{300, 200, 285, 240}, ThickCase{300, 200, 260, 215},
                                         ThickCase{300, 200, 260, 185}, ThickCase{300, 200, 285, 160},
                                         ThickCase{300, 200, 315, 160}, ThickCase{300, 200, 340, 185},
                                         ThickCase{300, 200, 330, 230}, ThickCase{300, 200, 300, 200}));

TEST(ThickLine, StepsLikeTheErrorAccumulatorAndWidensAcross) {
    // (0, 0) to (4, 2): the first step never moves, so the centre is
    // (0,0) (1,0) (2,1) (3,1) (4,2), each widened vertically.
    BlankRaster r;
    drawThickLine(r.raster, 10, 10, 14, 12, 6);
    PixelSet expected;
    for (auto p : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}})
        for (int d = -1; d <= 1; ++d) expected.insert({10 + p.first, 10 + p.second + d});
    EXPECT_EQ(r.pixelsOf(6), expected);
}
