// Helpers for chart tests: blank rasters, reading a GIF back, pixel sets.
#pragma once

#include <gd.h>
#include <gdfonts.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sweep/charts/chart_draw.h"

using PixelSet = std::set<std::pair<int, int>>;

// An off-screen raster with the 16 chart colours, all pixels colour 15.
struct BlankRaster {
    ChartRaster raster{};
    BlankRaster() {
        raster.image = gdImageCreate(kChartWidth, kChartHeight);
        for (int i = 0; i < kChartColours; ++i) gdImageColorAllocate(raster.image, i * 16, i * 16, i * 16);
        gdImageFilledRectangle(raster.image, 0, 0, kChartWidth - 1, kChartHeight - 1, 15);
    }
    ~BlankRaster() { gdImageDestroy(raster.image); }
    BlankRaster(const BlankRaster&) = delete;
    BlankRaster& operator=(const BlankRaster&) = delete;
    int at(int x, int y) const { return gdImageGetPixel(raster.image, x, y); }
    PixelSet pixelsOf(int colour) const {
        PixelSet s;
        for (int y = 0; y < kChartHeight; ++y)
            for (int x = 0; x < kChartWidth; ++x)
                if (at(x, y) == colour) s.insert({x, y});
        return s;
    }
};

inline std::vector<unsigned char> readFileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return bytes;
}

// The GIF at path as a gd image (null when unreadable); the caller destroys it.
inline gdImagePtr readGif(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return nullptr;
    gdImagePtr im = gdImageCreateFromGif(f);
    std::fclose(f);
    return im;
}

// Whether every pixel that drawText would set for text at (x, y) has the colour in image.
inline bool textShownAt(gdImagePtr image, int x, int y, const char* text, int colour) {
    BlankRaster probe;
    drawText(probe.raster, x, y, text, 0);
    PixelSet want = probe.pixelsOf(0);
    if (want.empty()) return false;
    for (const auto& p : want)
        if (gdImageGetPixel(image, p.first, p.second) != colour) return false;
    return true;
}
