// The chart font and text drawing.
#include <gdfonts.h>

#include "sweep/charts/chart_draw.h"

namespace {

// Repacks gd's small font into a bit stream and draws text from it pixel by pixel. The drawing
// functions ask fontPixel about each cell position, which builds the stream on first use, and send
// only set pixels to the raster. Bold and halo text are repeated drawText calls with shifted
// positions.
constexpr int kFontBytes = kFontChars * kGlyphBits / 8;

struct FontStream {
    // 256 characters of 78 bits are 19968 bits, which fill 2496 bytes exactly.
    uint8_t bits[kFontBytes];
};

// Packs gd's small font (one byte per pixel) into the 78-bit cells. Characters
// the gd font lacks stay blank.
FontStream buildFont() {
    FontStream s{};
    gdFontPtr f = gdFontGetSmall();
    // A font with another cell size would be unpacked wrongly, so the stream stays all zero and
    // text draws nothing.
    if (f == nullptr || f->w != kGlyphWidth || f->h != kGlyphHeight) return s;
    for (int c = 0; c < kFontChars; ++c) {
        // gd's glyphs start at character f->offset: with an offset of 32, character 65 would be
        // glyph 33.
        int glyph = c - f->offset;
        if (glyph < 0 || glyph >= f->nchars) continue;
        const char* cell = f->data + glyph * kGlyphBits;
        for (int p = 0; p < kGlyphBits; ++p) {
            if (cell[p] == 0) continue;
            int bit = c * kGlyphBits + p;
            // Pixel 0 of character 1 is bit 78: byte 9, bit 6 from the left, mask 0x02.
            s.bits[bit >> 3] |= uint8_t(0x80u >> (bit & 7));
        }
    }
    return s;
}

}  // namespace

const uint8_t* chartFont() {
    static const FontStream font = buildFont();
    return font.bits;
}

bool fontPixel(unsigned char c, int row, int column) {
    // The row must be 0 to 12 and the column 0 to 5; nothing checks this, and column 6 would read
    // the next row's first pixel.
    int bit = c * kGlyphBits + row * kGlyphWidth + column;
    return (chartFont()[bit >> 3] & (0x80u >> (bit & 7))) != 0;
}

void drawText(ChartRaster& raster, int x, int y, const char* text, int colour) {
    for (int k = 0; text[k] != '\0'; ++k) {
        // Where char is signed, bytes above 127 would otherwise be negative and index before the
        // stream.
        unsigned char c = static_cast<unsigned char>(text[k]);
        for (int r = 0; r < kGlyphHeight; ++r)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (fontPixel(c, r, col)) rasterSetPixel(raster, x + kGlyphWidth * k + col, y + r, colour);
    }
}

void drawTextBold(ChartRaster& raster, int x, int y, const char* text, int colour) {
    drawText(raster, x, y, text, colour);
    drawText(raster, x + 1, y, text, colour);
}

void drawTextUp(ChartRaster& raster, int x, int y, const char* text, int colour) {
    for (int k = 0; text[k] != '\0'; ++k) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        // From (100, 200), row 0, column 2 of the second character lands on (100, 192).
        for (int r = 0; r < kGlyphHeight; ++r)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (fontPixel(c, r, col)) rasterSetPixel(raster, x + r, y - kGlyphWidth * k - col, colour);
    }
}

void drawTextHalo(ChartRaster& raster, int x, int y, const char* text, int textColour, int haloColour) {
    // Up-left is left out: the glyphs' own shadow side reads cleaner without it.
    static const int kHalo[7][2] = {{0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    // The whole halo comes first, so that no character's halo covers a neighbour's text.
    for (const auto& o : kHalo) drawText(raster, x + o[0], y + o[1], text, haloColour);
    drawText(raster, x, y, text, textColour);
}
