// The chart raster: 640 x 480 pixels of 16 palette colours in a gd image,
// shown live in a window unless the chart is drawn off-screen. The GIF file
// is always written from the image, so the window and the file agree.
#pragma once

#include <gd.h>

#include <cstddef>
#include <cstdio>

#include "platform/display.h"

constexpr int kChartWidth = 640;   // the VGA graphics mode the charts were laid out for
constexpr int kChartHeight = 480;
constexpr int kChartColours = 16;  // 4-bit palette: one VGA plane per bit

struct ChartRaster {
    gdImagePtr image;       // the pixels; null before creation and after destruction
    DisplayWindow* window;  // live view, or null for an off-screen chart
};

// Image creation and row allocation, replaceable so that an allocation
// failure can be exercised.
using ImageCreator = gdImagePtr (*)(int width, int height);
using RowAllocator = void* (*)(size_t bytes);

// Index of the first image row whose memory cannot be allocated, allocating
// the way gd does (the row table, then one row after another) and freeing all
// again; 0 when the row table or nothing at all fails.
int firstUnallocatableRow(int width, int height, RowAllocator allocate);

// Creates the raster: the image (through create), and unless noScreen a
// window. Returns false when the image cannot be allocated, with failedRow the
// row index that ran out of memory. When a window was asked for but no
// display can be opened, one line on stderr says so and the raster stays
// off-screen (raster.window null).
bool createChartRaster(ChartRaster& raster, bool noScreen, ImageCreator create, RowAllocator allocate,
                       int& failedRow);

// Pixel access; coordinates outside the image are ignored (get returns 0).
inline void rasterSetPixel(ChartRaster& r, int x, int y, int colour) { gdImageSetPixel(r.image, x, y, colour); }
inline int rasterGetPixel(const ChartRaster& r, int x, int y) { return gdImageGetPixel(r.image, x, y); }

// Shows the raster as it is now in the window (nothing off-screen).
void presentRaster(ChartRaster& raster);

// Writes the raster as a GIF87a file to an open binary stream. Returns false
// when the stream reports a write error.
bool writeRasterGif(ChartRaster& raster, FILE* file);

// Drops keys typed into the window so far; then waits for one key press in
// the window or its closing. Both do nothing off-screen.
void discardRasterKeys(ChartRaster& raster);
void waitRasterKey(ChartRaster& raster);

// Closes the window and frees the image.
void destroyChartRaster(ChartRaster& raster);
