// Rewrites the golden chart images from the fixed fixtures, and a PNG
// rendering of each for review (converted by gd from the GIF just written).
//
//   chart_goldens_tool <source>/tests/golden/charts <png directory>
//
// (run by the build target regen_chart_goldens).
//
// Look at every PNG before committing changed goldens.
#include <gd.h>

#include <cstdio>
#include <string>

#include "sweep/charts/charts.h"
#include "tests/sweep/charts_fixtures.h"

namespace {

bool writePng(const std::string& gif, const std::string& png) {
    FILE* in = std::fopen(gif.c_str(), "rb");
    if (in == nullptr) return false;
    gdImagePtr image = gdImageCreateFromGif(in);
    std::fclose(in);
    if (image == nullptr) return false;
    FILE* out = std::fopen(png.c_str(), "wb");
    if (out != nullptr) {
        gdImagePng(image, out);
        std::fclose(out);
    }
    gdImageDestroy(image);
    return out != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <golden directory> <png directory>\n", argv[0]);
        return 2;
    }
    // The source directory: the golden directory is tests/golden/charts in it.
    const std::string source = std::string(argv[1]) + "/../../..";
    for (const ChartGoldenCase& g : chartGoldens()) {
        std::string gif = std::string(argv[1]) + "/" + g.name + ".gif";
        std::string png = std::string(argv[2]) + "/" + g.name + ".png";
        ChartFixture f = g.make(source);
        if (f.plan.mode == 0) {
            std::fprintf(stderr, "no fixture for %s\n", g.name);
            return 1;
        }
        if (f.plan.mode == 1) drawMode1Chart(f.plan, f.tables, gif.c_str(), true);
        if (f.plan.mode == 2) drawMode2Chart(f.plan, f.tables, gif.c_str(), true);
        if (f.plan.mode == 3) drawMode3Chart(f.plan, f.tables, gif.c_str(), true);
        if (!writePng(gif, png)) {
            std::fprintf(stderr, "cannot render %s as %s\n", gif.c_str(), png.c_str());
            return 1;
        }
        std::printf("review %s\n", png.c_str());
    }
    return 0;
}
