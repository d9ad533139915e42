// The three charts: curves over one percentage, the contour map over two,
// and curves over chamber pressure.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sweep/charts/charts.h"
#include "sweep/charts/contours.h"

namespace {

int textWidth(const char* s) { return kGlyphWidth * int(std::strlen(s)); }

constexpr float kCrossWidth = 7.0f;  // pixels across a grid point's cross in the map

// The labels of the sweep values on the horizontal axis, centred on their
// x, each with its tick (and in mode 1 a dotted grid line). A label that
// would come closer than one blank to the last one drawn is skipped, with
// its grid line; the ticks stay.
void drawRowLabelsAndTicks(Chart& chart, bool gridLines) {
    const ChartGeometry& g = chart.geometry;
    ChartRaster& r = chart.raster;
    int lastRight = INT_MIN;  // right edge of the last label drawn
    for (int i = 0; i < chart.rowCount; ++i) {
        int x = rowPixel(chart, i);
        double value = chart.tables->rowValues[i];
        if (isWholeValue(value)) {
            char label[64];
            std::snprintf(label, sizeof label, "%.0f", value);
            int left = x - textWidth(label) / 2 + 1;
            if (lastRight == INT_MIN || left >= lastRight + kGlyphWidth) {
                drawText(r, left, g.y0 + 8, label, kBlack);
                lastRight = left + textWidth(label);
                if (gridLines)
                    for (int y = g.topEdge; y < g.y0; ++y)
                        if ((y & 1) == 0) rasterSetPixel(r, x, y, kGrey);
            }
        }
        gdImageLine(r.image, x, g.y0 - 2, x, g.y0 + 2, kBlack);
    }
}

// The labels of the second swept percentage up the left edge (mode 2), each
// with its tick; a label that would overlap the last one drawn is skipped.
void drawColumnLabelsAndTicks(Chart& chart) {
    const ChartGeometry& g = chart.geometry;
    ChartRaster& r = chart.raster;
    int lastY = INT_MAX;  // y of the last label drawn
    for (int j = 0; j < chart.columnCount; ++j) {
        int y = j == chart.columnCount - 1 ? g.topEdge : columnPixel(chart, j);
        double value = chart.tables->columnValues[j];
        if (isWholeValue(value) && (lastY == INT_MAX || lastY - y >= kGlyphHeight)) {
            char label[64];
            std::snprintf(label, sizeof label, "%.0f", value);
            drawText(r, g.x0 - 8 * int(std::strlen(label)) - 4, y - 7, label, kBlack);
            lastY = y;
        }
        gdImageLine(r.image, g.x0 - 2, y, g.x0 + 2, y, kBlack);
    }
}

void drawFrame(Chart& chart) {
    const ChartGeometry& g = chart.geometry;
    gdImageRectangle(chart.raster.image, g.x0, g.topEdge, g.x0 + g.plotWidth, g.y0, kBlack);
}

// Rounded as the charts round: add one half, then truncate toward zero.
int rounded(double v) { return int(v + 0.5); }

// Remainder left to the dependent ingredients at swept percentages a and b.
double remainderAt(const Chart& chart, double a, double b) { return 100.0 - a - b - chart.plan->fixedSum; }

bool betweenD(double p, double q, double v) {
    if (p == q && q == v) return false;
    return (p <= v && v <= q) || (q <= v && v <= p);
}

}  // namespace

// The remainder is linear in both percentages, so its levels are straight
// lines between two points on the frame.
void drawRemainderLines(Chart& chart) {
    const ChartGeometry& g = chart.geometry;
    const ReportTables& t = *chart.tables;
    ChartRaster& r = chart.raster;
    if (chart.rowCount < 1 || chart.columnCount < 1) return;
    double aFirst = t.rowValues[0];
    double aLast = t.rowValues[chart.rowCount - 1];
    double bFirst = t.columnValues[0];
    double bLast = t.columnValues[chart.columnCount - 1];
    double rMax = remainderAt(chart, aFirst, bFirst);  // bottom left
    double rMin = remainderAt(chart, aLast, bLast);    // top right
    double rTl = remainderAt(chart, aFirst, bLast);    // top left
    double rBr = remainderAt(chart, aLast, bFirst);    // bottom right
    if (!std::isfinite(rMax) || !std::isfinite(rMin) || !std::isfinite(rTl) || !std::isfinite(rBr)) return;
    const int top = g.topEdge;
    const int right = g.x0 + g.plotWidth;
    for (int v = 0; v <= 99; ++v) {
        if (!(rMin < v && v < rMax)) continue;
        bool haveFirst = false;
        bool haveSecond = false;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (betweenD(rTl, rMax, v)) {  // on the left edge
            x1 = g.x0;
            y1 = top + rounded(g.plotHeight * (v - rTl) / (rMax - rTl));
            haveFirst = true;
        }
        if (betweenD(rMin, rTl, v)) {  // on the top edge
            x1 = right - rounded(g.plotWidth * (v - rMin) / (rTl - rMin));
            y1 = top;
            haveFirst = true;
        }
        if (betweenD(rBr, rMax, v)) {  // on the bottom edge
            x2 = right - rounded(g.plotWidth * (v - rBr) / (rMax - rBr));
            y2 = g.y0;
            haveSecond = true;
        }
        if (betweenD(rMin, rBr, v)) {  // on the right edge
            x2 = right;
            y2 = top + rounded(g.plotHeight * (v - rMin) / (rBr - rMin));
            haveSecond = true;
        }
        if (!haveFirst || !haveSecond) continue;
        gdImageDashedLine(r.image, x1, y1, x2, y2, kGrey);
        if (v % 5 == 0) {
            gdImageLine(r.image, x1, y1, x2, y2, kGrey);
            char label[8];
            std::snprintf(label, sizeof label, "%d", v);
            drawTextHalo(r, (x1 + x2) / 2, (y1 + y2) / 2 - 4, label, kGrey, kWhite);
        }
    }
}

namespace {

void drawMode1Contents(Chart& chart) {
    const ChartGeometry& g = chart.geometry;
    ChartRaster& r = chart.raster;
    gdImageLine(r.image, g.x0, g.y0, g.x0 + g.plotWidth, g.y0, kBlack);
    drawRowLabelsAndTicks(chart, true);
    drawLegend(chart, 1);
    presentChart(chart);

    selectQuantity(chart, kTemperature);
    gdImageLine(r.image, g.x0, g.y0, g.x0, g.topEdge, kRed);
    drawValueAxis(chart);
    selectQuantity(chart, kImpulse);
    gdImageLine(r.image, g.x0 + g.plotWidth, g.y0, g.x0 + g.plotWidth, g.topEdge, kBlue);
    drawValueAxis(chart);
}

void drawMode2Contents(Chart& chart) {
    const ChartGeometry& g = chart.geometry;
    ChartRaster& r = chart.raster;
    // A cross at every interior grid point, unless the points lie closer
    // than a cross is wide: then the crosses would cover the map in grey.
    const bool crosses = chart.horizontalScale >= kCrossWidth && chart.verticalScale >= kCrossWidth;
    for (int i = 1; crosses && i + 1 < chart.rowCount; ++i)
        for (int j = 1; j + 1 < chart.columnCount; ++j) {
            int x = rowPixel(chart, i);
            int y = columnPixel(chart, j);
            gdImageLine(r.image, x - 3, y, x + 3, y, kGrey);
            gdImageLine(r.image, x, y - 3, x, y + 3, kGrey);
        }
    drawFrame(chart);
    drawRowLabelsAndTicks(chart, false);
    drawColumnLabelsAndTicks(chart);
    drawLegend(chart, 2);
    drawRemainderLines(chart);
    presentChart(chart);

    selectQuantity(chart, kTemperature);
    drawContours(chart);
    selectQuantity(chart, kImpulse);
    drawContours(chart);
    drawContourLabels(chart);

    drawFrame(chart);
    gdImageLine(r.image, g.x0, g.topEdge - 1, g.x0 + g.plotWidth, g.topEdge - 1, kWhite);
}

void drawMode3Contents(Chart& chart) {
    const SweepPlan& plan = *chart.plan;
    const ReportTables& tables = *chart.tables;
    const ChartGeometry& g = chart.geometry;
    ChartRaster& r = chart.raster;
    gdImageLine(r.image, g.x0, g.y0, g.x0 + g.plotWidth, g.y0, kBlack);
    constexpr int kPressureTicks = 10;  // 0 to 10 MPa, one tick per MPa
    for (int i = 0; i <= kPressureTicks; ++i) {
        int x = g.x0 + i * g.plotWidth / kPressureTicks;
        char label[8];
        std::snprintf(label, sizeof label, "%d", i);
        drawText(r, x - textWidth(label) / 2 + 1, g.y0 + 8, label, kBlack);
        for (int y = g.topEdge; y < g.y0; ++y)
            if ((y & 1) == 0) rasterSetPixel(r, x, y, kGrey);
        gdImageLine(r.image, x, g.y0 - 2, x, g.y0 + 2, kBlack);
    }
    drawTextBold(r, g.x0 + g.plotWidth - 48, g.y0 + 21, "P [MPa]", kGrey);
    presentChart(chart);

    selectQuantity(chart, kTemperature);
    gdImageLine(r.image, g.x0, g.y0, g.x0, g.topEdge, kRed);
    drawValueAxis(chart);
    selectQuantity(chart, kImpulse);
    gdImageLine(r.image, g.x0 + g.plotWidth, g.y0, g.x0 + g.plotWidth, g.topEdge, kBlue);
    drawValueAxis(chart);
    selectQuantity(chart, kOptimumExpansion);
    gdImageLine(r.image, g.x0 + 2, g.y0 - 1, g.x0 + 2, g.topEdge + 1, kDarkGreen);
    drawValueAxis(chart);

    int count = plan.ingredientCount < 10 ? plan.ingredientCount : 10;
    LegendEntry entries[10];
    for (int e = 0; e < count; ++e) {
        entries[e].name = tables.ingredientNames[e];
        std::snprintf(entries[e].suffix, sizeof entries[e].suffix, " - %.1f%%", plan.percent[e]);
    }
    drawLegendEntries(chart, entries, count, g.y0 + 21);
    drawTextBold(r, g.x0 + g.plotWidth / 2 - 78, 13, "T [K]", kRed);
    if (plan.shiftingChart) {
        drawTextBold(r, g.x0 + g.plotWidth / 2 - 24, 13, "Isp shf [s]", kBlue);
        drawTextBold(r, g.x0 + g.plotWidth / 2 + 72, 13, "OPT-EX shf", kDarkGreen);
    } else {
        drawTextBold(r, g.x0 + g.plotWidth / 2 - 24, 13, "Isp [s]", kBlue);
        drawTextBold(r, g.x0 + g.plotWidth / 2 + 48, 13, "OPT-EX", kDarkGreen);
    }
    if (namesExitPressure(plan)) {
        char text[48];
        exitPressureLabel(plan, text, sizeof text);
        drawText(r, g.x0 + 16, 13, text, kBlack);
    }
}

bool drawChart(int kind, const SweepPlan& plan, ReportTables& tables, const char* gifPath, bool noScreen) {
    Chart chart{};
    beginChart(chart, kind, noScreen, plan, tables);
    drawChartContents(chart);
    return finishChart(chart, gifPath);
}

}  // namespace

void drawChartContents(Chart& chart) {
    if (chart.kind == 1) drawMode1Contents(chart);
    if (chart.kind == 2) drawMode2Contents(chart);
    if (chart.kind == 3) drawMode3Contents(chart);
}

bool drawMode1Chart(const SweepPlan& plan, ReportTables& tables, const char* gifPath, bool noScreen) {
    return drawChart(1, plan, tables, gifPath, noScreen);
}

bool drawMode2Chart(const SweepPlan& plan, ReportTables& tables, const char* gifPath, bool noScreen) {
    return drawChart(2, plan, tables, gifPath, noScreen);
}

bool drawMode3Chart(const SweepPlan& plan, ReportTables& tables, const char* gifPath, bool noScreen) {
    return drawChart(3, plan, tables, gifPath, noScreen);
}
