// Palette, geometry, quantities, value axes, legend, and the start and end of
// every chart.
#include "sweep/charts/chart_layout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/output_files.h"

const int chartPalette[kChartColours][3] = {
    {0, 0, 0},       {0, 0, 160},     {0, 160, 0},     {0, 160, 160},  {160, 0, 0},   {160, 0, 160},
    {160, 160, 0},   {160, 160, 160}, {96, 96, 96},    {0, 0, 255},    {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},     {255, 0, 255},   {255, 255, 0},   {255, 255, 255},
};

namespace {

constexpr int kPlotWidth = 544;
constexpr int kPlotHeight = 352;
constexpr int kBottomMargin = 96;       // room for the horizontal labels and up to five legend lines
constexpr int kLeftMarginCurves = 48;   // modes 1 and 3: temperature labels of four digits
constexpr int kLeftMarginMap = 64;      // mode 2: column labels and the vertical title
constexpr float kNoMinimum = 1e9f;      // extremes before any value is seen
constexpr float kNoMaximum = -1e9f;
constexpr double kPsiToMpa = 0.006894757;
// Steps of the 1-2-5 series tried for a value axis: enough for any finite
// range of a float, so the axis loop stays short even for absurd numbers.
constexpr int kMaxSeriesSteps = 120;

// The sweep's own value i of a range, accumulated as the case writer does.
double sweepValue(const SweepRange& r, int i) {
    double v = r.from;
    for (int k = 0; k < i; ++k) v += r.step;
    return v;
}

// Step k of the 1-2-5 series that starts at `base`: base, 2 base, 5 base,
// 10 base, 20 base ...
double seriesStep(double base, int k) {
    static const double kFactors[3] = {1.0, 2.0, 5.0};
    return base * kFactors[k % 3] * std::pow(10.0, k / 3);
}

int tickStep(int kind, int which) {
    if (which == kTemperature) return 100;
    if (which == kImpulse) return kind == 3 ? 10 : 1;
    return 1;  // optimum expansion
}

// Grid dots of a quantity go on every other column, so two quantities' grids interleave.
bool onGridParity(int kind, int which, int x) {
    bool odd = (x & 1) != 0;
    if (kind == 3) return which == kImpulse ? !odd : odd;
    return which == kTemperature ? !odd : odd;
}

}  // namespace

ChartGeometry chartGeometry(int kind) {
    ChartGeometry g;
    g.plotWidth = kPlotWidth;
    g.plotHeight = kPlotHeight;
    g.x0 = kind == 2 ? kLeftMarginMap : kLeftMarginCurves;
    g.bottomMargin = kBottomMargin;
    g.y0 = kChartHeight - 1 - kBottomMargin;
    g.topEdge = g.y0 - kPlotHeight;
    return g;
}

bool namesExitPressure(const SweepPlan& plan) { return plan.shiftingChart || plan.exitMpa > 0.0; }

void exitPressureLabel(const SweepPlan& plan, char* text, size_t size) {
    constexpr double kStandardExitPsi = 14.7;  // the case lines' exit without -pe
    std::snprintf(text, size, "EXIT P.: %.4g MPa", plan.exitMpa > 0.0 ? plan.exitMpa : kStandardExitPsi * kPsiToMpa);
}

bool isWholeValue(double value) { return std::fmod(value, 1.0) < 0.01; }

int rowPixel(const Chart& c, int i) { return int(float(c.geometry.x0) + float(i) * c.horizontalScale); }

int columnPixel(const Chart& c, int j) { return int(float(c.geometry.y0) - float(j) * c.verticalScale); }

void beginChart(Chart& chart, int kind, bool noScreen, const SweepPlan& plan, ReportTables& tables) {
    if (chart.createImage == nullptr) chart.createImage = gdImageCreate;
    if (chart.allocateRow == nullptr) chart.allocateRow = std::malloc;
    chart.kind = kind;
    chart.plan = &plan;
    chart.tables = &tables;
    chart.rowCount = tables.rowCount;
    chart.columnCount = tables.columnCount;
    chart.geometry = chartGeometry(kind);
    chart.labels.count = 0;
    chart.labels.quantityStart = 0;
    chart.points.n = 0;

    int failedRow = 0;
    if (!createChartRaster(chart.raster, noScreen, chart.createImage, chart.allocateRow, failedRow)) {
        std::fprintf(stderr, "out of memory, line %d\n", failedRow);
        std::exit(1);
    }
    for (const auto& rgb : chartPalette) gdImageColorAllocate(chart.raster.image, rgb[0], rgb[1], rgb[2]);
    gdImageFilledRectangle(chart.raster.image, 0, 0, kChartWidth - 1, kChartHeight - 1, kWhite);

    // A sweep has at least two values per swept range; a smaller table still
    // gets a finite scale.
    int rowSpan = kind == 3 ? chart.rowCount + 1 : chart.rowCount - 1;
    chart.horizontalScale = float(chart.geometry.plotWidth) / float(rowSpan > 0 ? rowSpan : 1);
    int columnSpan = chart.columnCount - 1;
    chart.verticalScale = kind == 2 ? float(chart.geometry.plotHeight) / float(columnSpan > 0 ? columnSpan : 1) : 0.0f;

    // A row or column whose cases gave no performance block has no printed
    // percentage; the plan knows the value it asked for.
    for (int i = 0; i < chart.rowCount; ++i)
        if (!std::isfinite(tables.rowValues[i])) tables.rowValues[i] = float(sweepValue(plan.sweepA, i));
    for (int j = 0; j < chart.columnCount; ++j)
        if (!std::isfinite(tables.columnValues[j])) tables.columnValues[j] = float(sweepValue(plan.sweepB, j));
}

bool finishChart(Chart& chart, const char* gifPath) {
    if (chart.tables != nullptr) freeReportTables(*chart.tables);
    chart.tables = nullptr;
    presentChart(chart);

    bool offScreen = chart.raster.window == nullptr;
    OutputFile file;
    int error = 0;
    bool saved = false;
    if (openOutputFile(file, gifPath, error)) {
        writeRasterGif(chart.raster, file.stream);
        saved = commitOutputFile(file, error);
        if (!saved) std::fprintf(stderr, "write error %s: %s\n", printableText(gifPath).c_str(), std::strerror(error));
    } else {
        std::fprintf(stderr, "open error %s: %s\n", printableText(gifPath).c_str(), std::strerror(error));
    }
    if (saved && offScreen) std::printf("Writing %s\n", gifPath);
    std::fflush(stdout);
    // Keys typed while the chart was drawn must not end the wait (nor reach the shell later).
    discardTypedKeys();
    discardRasterKeys(chart.raster);
    waitRasterKey(chart.raster);
    destroyChartRaster(chart.raster);
    return saved;
}

void selectQuantity(Chart& chart, int which) {
    ChartQuantity& q = chart.quantity;
    q.which = which;
    q.table = which == kTemperature ? chart.tables->temperatureTable
              : which == kImpulse   ? chart.tables->ispTable
                                    : chart.tables->optimumExpansionTable;
    q.colour = which == kTemperature ? kRed : which == kImpulse ? kBlue : kDarkGreen;
    q.minimum = kNoMinimum;
    q.maximum = kNoMaximum;
    if (q.table == nullptr) return;
    for (int i = 0; i < chart.rowCount; ++i)
        for (int j = 0; j < chart.columnCount; ++j) {
            float v = q.table[i][j];
            if (!std::isfinite(v)) continue;
            if (v < q.minimum) q.minimum = v;
            if (v > q.maximum) q.maximum = v;
        }
}

void drawValueAxis(Chart& chart) {
    const ChartQuantity& q = chart.quantity;
    const ChartGeometry& g = chart.geometry;
    ChartRaster& r = chart.raster;
    if (q.table == nullptr || q.minimum > q.maximum) {  // no case gave a value
        presentChart(chart);
        return;
    }
    const bool optimum = q.which == kOptimumExpansion;
    // The axis's own tick step while its labels stay one text height apart,
    // else the next step of the 1-2-5 series that keeps them so.
    const double baseStep = tickStep(chart.kind, q.which);
    double step = baseStep;
    double lo = 0.0;
    double hi = 0.0;
    for (int k = 0;; ++k) {
        step = seriesStep(baseStep, k);
        lo = optimum && k == 0 ? 1.0 : std::floor(q.minimum / step) * step;
        hi = std::ceil(q.maximum / step) * step;
        if (hi <= lo || k >= kMaxSeriesSteps) break;
        if (step * g.plotHeight / (hi - lo) >= kGlyphHeight) break;
    }
    // All values on one tick (or, for the expansion axis, none above its
    // start): one tick at mid-height and a flat curve through it.
    const bool flat = hi <= lo;
    if (flat) hi = lo;
    const double scale = flat ? 0.0 : g.plotHeight / (hi - lo);  // pixels per unit of the quantity
    const int middle = g.y0 - g.plotHeight / 2;

    int anchor = g.x0;
    if (q.which == kImpulse) anchor = g.x0 + g.plotWidth;
    for (int tick = 0;; ++tick) {
        double v = lo + tick * step;
        if (v > hi) break;
        bool atEnd = v == lo || v == hi;
        if (optimum && atEnd && !flat) continue;  // bottom and top lie on other axes' labels
        int y = flat ? middle : v == hi ? g.topEdge : int(g.y0 - (v - lo) * scale);

        for (int x = g.x0 + 2; x < g.x0 + g.plotWidth - 2; ++x)
            if (onGridParity(chart.kind, q.which, x) && rasterGetPixel(r, x, y) == kWhite)
                rasterSetPixel(r, x, y, q.colour);

        // v is a whole number; printed as such even where a corrupt report
        // pushed it beyond the range of int.
        char label[64];
        std::snprintf(label, sizeof label, "%.0f", v);
        int length = int(std::strlen(label));
        int offset = q.which == kTemperature ? -(kGlyphWidth * length + 4) : q.which == kImpulse ? 6 : 8;
        if (chart.kind == 3 && q.which == kTemperature)
            gdImageLine(r.image, anchor - 3, y, anchor, y, q.colour);
        else if (optimum)
            gdImageLine(r.image, anchor + 2, y, anchor + 4, y, q.colour);
        else
            gdImageLine(r.image, anchor - 2, y, anchor + 2, y, q.colour);
        if (optimum) {  // a white patch under the label, which sits inside the plot
            drawTextHalo(r, anchor + offset - 2, y - 7, label, kWhite, kWhite);
            drawTextHalo(r, anchor + offset + 2, y - 7, label, kWhite, kWhite);
        }
        drawTextBold(r, anchor + offset, y - 7, label, q.colour);
    }

    auto pointX = [&](int i) { return rowPixel(chart, chart.kind == 3 ? i + 2 : i); };
    auto pointY = [&](float value) { return flat ? middle : int(g.y0 - (double(value) - lo) * scale); };
    for (int i = 0; i + 1 < chart.rowCount; ++i) {
        float a = q.table[i][0];
        float b = q.table[i + 1][0];
        if (!std::isfinite(a) || !std::isfinite(b)) continue;  // an empty cell breaks the curve
        drawThickLine(r, pointX(i), pointY(a), pointX(i + 1), pointY(b), q.colour);
    }
    presentChart(chart);
}

void drawLegendEntries(Chart& chart, const LegendEntry* entries, int count, int top) {
    const ChartGeometry& g = chart.geometry;
    // Lines 12 pixels apart while they fit above the image's bottom edge;
    // more go into a second column, each text cut in its name to the column.
    const int fit = (kChartHeight - kGlyphHeight - top) / kLegendSpacing + 1;
    const bool twoColumns = count > fit;
    const int columnWidth = (kChartWidth - g.x0) / 2;
    const size_t maxChars = size_t(columnWidth / kGlyphWidth - 1);  // one blank before the next column
    for (int k = 0; k < count; ++k) {
        const LegendEntry& l = entries[k];
        size_t nameLength = std::strlen(l.name);
        const size_t fixedLength = std::strlen("CODE ") + std::strlen(l.suffix);
        if (twoColumns && fixedLength + nameLength > maxChars)
            nameLength = maxChars > fixedLength ? maxChars - fixedLength : 0;
        char text[160];
        std::snprintf(text, sizeof text, "CODE %.*s%s", int(nameLength), l.name, l.suffix);
        const int column = twoColumns && k >= fit ? 1 : 0;
        const int line = column == 1 ? k - fit : k;
        drawText(chart.raster, g.x0 + column * columnWidth, top + kLegendSpacing * line, text, kBlack);
    }
}

void drawLegend(Chart& chart, int swept) {
    const SweepPlan& plan = *chart.plan;
    const ReportTables& t = *chart.tables;
    const ChartGeometry& g = chart.geometry;
    ChartRaster& r = chart.raster;
    char text[160];
    auto width = [](const char* s) { return kGlyphWidth * int(std::strlen(s)); };

    std::snprintf(text, sizeof text, "CODE %s [%%]", t.ingredientNames[0]);
    drawText(r, g.x0 + g.plotWidth - width(text), g.y0 + 22, text, kBlack);
    if (swept == 2) {
        std::snprintf(text, sizeof text, "CODE %s [%%]", t.ingredientNames[1]);
        drawTextUp(r, g.x0 - 36, g.topEdge + width(text), text, kBlack);
    }
    int count = plan.ingredientCount < 10 ? plan.ingredientCount : 10;
    LegendEntry entries[10];
    int lines = 0;
    for (int e = swept; e < count; ++e) {
        LegendEntry& l = entries[lines++];
        l.name = t.ingredientNames[e];
        bool dependent = e < swept + plan.dependentCount;
        if (dependent && plan.dependentCount == 1)
            std::snprintf(l.suffix, sizeof l.suffix, " - up to 100%%");
        else if (dependent)
            std::snprintf(l.suffix, sizeof l.suffix, " - %.1f%c of remainder", plan.percent[e], '%');
        else
            std::snprintf(l.suffix, sizeof l.suffix, " - %.1f%%", plan.percent[e]);
    }
    drawLegendEntries(chart, entries, lines, g.y0 + 36);
    drawTextBold(r, g.x0 + g.plotWidth / 2 - 42, 13, "T [K]", kRed);
    if (plan.shiftingChart)
        drawTextBold(r, g.x0 + g.plotWidth / 2 + 4, 13, "Isp shf [s]", kBlue);
    else
        drawTextBold(r, g.x0 + g.plotWidth / 2 + 12, 13, "Isp [s]", kBlue);
    std::snprintf(text, sizeof text, "CH.P.: %.2f MPa", plan.chamberPsi * kPsiToMpa);
    drawText(r, g.x0 + 16, 13, text, kBlack);
    if (namesExitPressure(plan)) {
        exitPressureLabel(plan, text, sizeof text);
        drawText(r, g.x0, g.y0 + 22, text, kBlack);
    }
    if (swept == 2) {
        std::snprintf(text, sizeof text, "\\ \\ %% of dependent ingredient%s", plan.dependentCount > 1 ? "s" : "");
        drawText(r, g.x0 + g.plotWidth - 172, 13, text, kGrey);
    }
}
