// The charts' own drawing primitives: text in the 6 x 13 chart font and the
// three-pixel line. Everything is clipped pixel by pixel at the raster edges.
#pragma once

#include <cstdint>

#include "sweep/charts/screen_raster.h"

constexpr int kGlyphWidth = 6;    // pixels per character cell, across
constexpr int kGlyphHeight = 13;  // and down
constexpr int kGlyphBits = kGlyphWidth * kGlyphHeight;  // 78 bits per character in the font stream
constexpr int kFontChars = 256;

// The chart font as one bit stream, most significant bit first: character c
// starts at bit 78 c, its 13 rows of 6 bits top row first, left pixel first.
// Built once from gd's 6 x 13 ISO 8859-2 font.
const uint8_t* chartFont();
// Whether pixel (row, column) of character c is set in the font stream.
bool fontPixel(unsigned char c, int row, int column);

// Text left to right, byte by byte: character k with its top-left pixel at
// (x + 6k, y). Set font bits take the colour; clear ones leave the pixel.
void drawText(ChartRaster& raster, int x, int y, const char* text, int colour);
// drawText at (x, y) and again one pixel to the right.
void drawTextBold(ChartRaster& raster, int x, int y, const char* text, int colour);
// Text reading upwards: pixel (row r, column c) of character k goes to
// (x + r, y - 6k - c).
void drawTextUp(ChartRaster& raster, int x, int y, const char* text, int colour);
// The text in haloColour at the seven neighbouring offsets (all but up-left),
// then in textColour on top, so a label stays readable over lines.
void drawTextHalo(ChartRaster& raster, int x, int y, const char* text, int textColour, int haloColour);

// A line three pixels wide from (x1, y1) to (x2, y2): a stepping line along
// the longer axis, each point widened by one pixel on both sides across it.
void drawThickLine(ChartRaster& raster, int x1, int y1, int x2, int y2, int colour);
