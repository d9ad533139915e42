// The three-pixel line of the charts' curves and major contours.
#include <cstdlib>

#include "sweep/charts/chart_draw.h"

namespace {

// One point of the thick line: widened across the line's main direction.
void plotThick(ChartRaster& raster, int x, int y, bool mostlyHorizontal, int colour) {
    rasterSetPixel(raster, x, y, colour);
    if (mostlyHorizontal) {
        rasterSetPixel(raster, x, y - 1, colour);
        rasterSetPixel(raster, x, y + 1, colour);
    } else {
        rasterSetPixel(raster, x - 1, y, colour);
        rasterSetPixel(raster, x + 1, y, colour);
    }
}

}  // namespace

void drawThickLine(ChartRaster& raster, int x1, int y1, int x2, int y2, int colour) {
    int dx = x2 - x1;
    int dy = y2 - y1;
    int sx = dx < 0 ? -1 : 1;
    int sy = dy < 0 ? -1 : 1;
    int ax = std::abs(dx);
    int ay = std::abs(dy);
    int n = ax > ay ? ax : ay;
    bool mostlyHorizontal = ax > ay;
    int x = x1;
    int y = y1;
    int ex = 0;  // error accumulators of the two axes, in units of 1/n pixel
    int ey = 0;
    plotThick(raster, x, y, mostlyHorizontal, colour);
    for (int step = 0; step <= n; ++step) {
        bool moved = false;
        ex += ax;
        ey += ay;
        if (ex > n) {
            ex -= n;
            x += sx;
            moved = true;
        }
        if (ey > n) {
            ey -= n;
            y += sy;
            moved = true;
        }
        if (moved) plotThick(raster, x, y, mostlyHorizontal, colour);
    }
}
