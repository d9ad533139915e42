// Creation, live display, GIF output and destruction of the chart raster.
#include "sweep/charts/screen_raster.h"

#include <cstdlib>

// The result 0 has three meanings: the row table failed, row 0 failed, or every allocation
// succeeded this time.
int firstUnallocatableRow(int width, int height, RowAllocator allocate) {
    void** rows = static_cast<void**>(allocate(sizeof(void*) * size_t(height)));
    if (rows == nullptr) return 0;
    int failed = 0;
    int made = 0;
    for (; made < height; ++made) {
        rows[made] = allocate(size_t(width));
        if (rows[made] == nullptr) {
            failed = made;
            break;
        }
    }
    // `made` counts the rows actually obtained: if row 5 fails, it stays 5 and rows 0 to 4 are
    // freed.
    for (int i = 0; i < made; ++i) std::free(rows[i]);
    std::free(rows);
    return failed;
}

bool createChartRaster(ChartRaster& raster, bool noScreen, ImageCreator create, RowAllocator allocate,
                       int& failedRow) {
    raster.image = create(kChartWidth, kChartHeight);
    raster.window = nullptr;
    if (raster.image == nullptr) {
        // The failed creation doesn't tell which row ran out, so the allocations are repeated at
        // the same size to find it.
        failedRow = firstUnallocatableRow(kChartWidth, kChartHeight, allocate);
        return false;
    }
    failedRow = -1;
    if (!noScreen) {
        char why[200];
        raster.window = openDisplayWindow(kChartWidth, kChartHeight, "lupra", why, sizeof why);
        // A missing display is no failure: the image exists, so the function still returns true.
        if (raster.window == nullptr)
            std::fprintf(stderr, "No display can be opened (%s): the chart is drawn off-screen.\n", why);
    }
    return true;
}

void presentRaster(ChartRaster& raster) {
    if (raster.window == nullptr || raster.image == nullptr) return;
    int rgb[kChartColours][3];
    int colours = gdImageColorsTotal(raster.image);
    // A gd palette can hold up to 256 colours, but `rgb` has 16 entries; the cap keeps the loop
    // inside the array.
    if (colours > kChartColours) colours = kChartColours;
    for (int i = 0; i < colours; ++i) {
        rgb[i][0] = gdImageRed(raster.image, i);
        rgb[i][1] = gdImageGreen(raster.image, i);
        rgb[i][2] = gdImageBlue(raster.image, i);
    }
    showDisplayFrame(raster.window, raster.image->pixels, rgb, colours);
}

bool writeRasterGif(ChartRaster& raster, FILE* file) {
    gdImageGif(raster.image, file);
    // gdImageGif returns nothing, so the stream's error flag is the only evidence. It's sticky, so
    // an earlier error on the stream also gives false.
    return std::ferror(file) == 0;
}

void discardRasterKeys(ChartRaster& raster) { discardDisplayKeys(raster.window); }

void waitRasterKey(ChartRaster& raster) {
    if (raster.window != nullptr) waitDisplayKey(raster.window);
}

void destroyChartRaster(ChartRaster& raster) {
    closeDisplayWindow(raster.window);
    // Clearing both pointers makes a later presentRaster return at once and keeps a repeated call
    // from freeing the image twice.
    raster.window = nullptr;
    if (raster.image != nullptr) gdImageDestroy(raster.image);
    raster.image = nullptr;
}
