// Contour tracing and smoothing on small grids.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "sweep/charts/contours.h"
#include "tests/sweep/charts_fixtures.h"
#include "tests/sweep/charts_test_support.h"

namespace {

// A mode 2 chart over a grid of impulse values, drawn into a blank raster.
struct GridChart {
    BlankRaster blank;
    ReportTables tables{};
    Chart chart{};
    GridChart(int rows, int columns, const std::function<float(int, int)>& value) {
        allocateFixtureTables(tables, rows, columns, false);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) tables.ispTable[i][j] = value(i, j);
        chart.kind = 2;
        chart.tables = &tables;
        chart.rowCount = rows;
        chart.columnCount = columns;
        chart.raster = blank.raster;
        chart.geometry = chartGeometry(2);
        chart.horizontalScale = 544.0f / float(rows - 1);
        chart.verticalScale = 352.0f / float(columns - 1);
        chart.quantity = ChartQuantity{kImpulse, tables.ispTable, kBlue, 0.0f, 0.0f};
    }
    ~GridChart() { freeReportTables(tables); }
    int colourPixels() const { return int(blank.pixelsOf(kBlue).size()); }
};

}  // namespace

TEST(ContourSpline, WeightsGiveTheQuadraticBSplineIdentities) {
    const float p0 = 3.0f, p1 = -5.0f, p2 = 17.0f, p3 = 1.0f, p4 = 40.0f;
    // Exact in binary: the weights are multiples of 1/512.
    EXPECT_EQ(splinePoint(0, p0, p1, p2, p3), p0 / 8 + 3 * p1 / 4 + p2 / 8);
    EXPECT_EQ(splinePoint(8, p0, p1, p2, p3), (p1 + p2) / 2);
    EXPECT_EQ(splinePoint(16, p0, p1, p2, p3), p1 / 8 + 3 * p2 / 4 + p3 / 8);
    EXPECT_EQ(splinePoint(16, p0, p1, p2, p3), splinePoint(0, p1, p2, p3, p4));
    for (int k = 0; k <= kSplineSteps; ++k)
        EXPECT_EQ(splineWeightA(k) + splineWeightB(k) + splineWeightB(16 - k) + splineWeightA(16 - k), 1.0f) << k;
}

TEST(ContourBetween, InclusiveEndsExceptAllEqual) {
    struct Case {
        float p, q, v;
        bool expected;
    } cases[] = {{1, 3, 2, true}, {3, 1, 2, true}, {1, 3, 1, true}, {1, 3, 3, true}, {1, 3, 4, false},
                 {2, 2, 2, false}, {2, 2, 3, false}, {NAN, 3, 2, false}, {1, NAN, 2, false}};
    for (const Case& c : cases) EXPECT_EQ(between(c.p, c.q, c.v), c.expected) << c.p << " " << c.q << " " << c.v;
}

TEST(ContourTraceStep, SaddleTurnsToANeighbouringEdgeNeverStraightAcross) {
    // Cell (1, 1) of a 4 x 4 grid with all four edges crossed by level 5,
    // entered through its left edge; the nearer of bottom and top wins.
    struct Case {
        float c10, c01;
        int expected;
    } cases[] = {{-10.0f, 0.0f, kBottomEdge}, {0.0f, 4.0f, kTopEdge}, {0.0f, 0.0f, kBottomEdge /* tie: earlier */}};
    for (const Case& c : cases) {
        GridChart g(4, 4, [&](int i, int j) {
            if (i == 2 && j == 1) return c.c10;
            if (i == 1 && j == 2) return c.c01;
            return 10.0f;
        });
        g.chart.points.n = 0;
        EXPECT_EQ(traceStep(g.chart, 5.0f, 1, 1, kLeftEdge), c.expected) << c.c10 << " " << c.c01;
        EXPECT_EQ(g.tables.visitTable[1][1], kLeftEdge | c.expected);
    }
}

TEST(ContourTraceStep, FirstCellAvoidsTheBorderLaterCellsFollowIt) {
    // The same saddle in the corner cell (0, 0): bottom is the nearer exit but
    // lies on the border.
    auto grid = [](int i, int j) { return (i == 1 && j == 0) ? -10.0f : (i == 0 && j == 1) ? 0.0f : 10.0f; };
    {
        GridChart g(4, 4, grid);
        g.chart.points.n = 0;  // the first crossing of a trace
        EXPECT_EQ(traceStep(g.chart, 5.0f, 0, 0, kLeftEdge), kTopEdge);
    }
    {
        GridChart g(4, 4, [](int i, int j) { return (i == 1 && j == 0) ? 0.0f : (i == 0 && j == 1) ? 2.0f : 10.0f; });
        g.chart.points.n = 1;  // a trace arriving here: the border exit is taken although top is nearer
        EXPECT_EQ(traceStep(g.chart, 5.0f, 0, 0, kLeftEdge), kBottomEdge);
    }
    {
        GridChart g(4, 4, grid);
        g.chart.points.n = 0;  // in the interior the nearest exit is taken
        g.tables.ispTable[2][1] = -10.0f;
        g.tables.ispTable[1][2] = 0.0f;
        g.tables.ispTable[1][0] = 10.0f;
        g.tables.ispTable[0][1] = 10.0f;
        EXPECT_EQ(traceStep(g.chart, 5.0f, 1, 1, kLeftEdge), kBottomEdge);
    }
}

TEST(ContourTrace, EndsAfter98CrossingsAsAnOpenCurve) {
    GridChart g(120, 3, [](int, int j) { return 10.0f * float(j); });
    traceContour(g.chart, 5.0f, 0, 0, kLeftEdge);
    // 98 crossings plus the two end extensions; the last crossing is on row 97.
    EXPECT_EQ(g.chart.points.n, kContourTraced + 1);
    EXPECT_FLOAT_EQ(g.chart.points.x[kContourTraced], 64.0f + 97.0f * g.chart.horizontalScale);
    EXPECT_EQ(g.chart.contoursDrawn, 1);
}

TEST(ContourThinning, CloseNeighboursGoMoreEagerlyOnLongContours) {
    struct Case {
        std::vector<float> steps;     // x distance from each point to the next
        std::vector<float> expected;  // x of the points left
    } cases[] = {
        {{1, 1, 0.1f, 1, 1}, {0, 1, 2, 3.1f, 4.1f}},            // 6 points: the later of the close pair goes
        {{1, 0.1f, 1, 1}, {0, 1, 1.1f, 2.1f, 3.1f}},            // 5 points: 0.1 apart stays
        {{1, 0.03f, 1}, {0, 1, 2.03f}},                          // very close always goes
        {{0.1f, 1, 1, 0.1f, 1, 1}, {0, 1.1f, 2.1f, 3.2f, 4.2f}}, // 7 points: both go, the second with 6 left
    };
    for (const Case& c : cases) {
        ContourPoints pts{};
        pts.n = 1;
        for (float s : c.steps) {
            ++pts.n;
            pts.x[pts.n] = pts.x[pts.n - 1] + s;
        }
        thinContourPoints(pts);
        ASSERT_EQ(pts.n, int(c.expected.size())) << "steps " << c.steps.size();
        for (int p = 1; p <= pts.n; ++p) EXPECT_NEAR(pts.x[p], c.expected[size_t(p - 1)], 1e-5f);  // sums of floats
    }
}

TEST(ContourTrace, BorderToBorderContourIsTracedOnceAndEmptyCellsCutIt) {
    // A ramp across the rows, 200 to 250: 51 levels of 1 s are too many, so
    // the levels are 5 s apart; every level 200..245 runs from the bottom
    // border to the top border and is traced once, from the bottom. An empty
    // value at node (3, 3) blanks the four cells around it: the levels
    // passing rows 2 to 4 (220..235) stop there and come in two pieces.
    for (bool gap : {false, true}) {
        GridChart g(6, 6, [&](int i, int j) { return (gap && i == 3 && j == 3) ? NAN : 200.0f + 10.0f * float(i); });
        drawContours(g.chart);
        int inGap = 0;
        for (int y = columnPixel(g.chart, 4) + 3; y <= columnPixel(g.chart, 2) - 3; ++y)
            for (int x = rowPixel(g.chart, 2) + 2; x <= rowPixel(g.chart, 4) - 2; ++x) inGap += g.blank.at(x, y) == kBlue;
        EXPECT_EQ(g.chart.contoursDrawn, gap ? 14 : 10);
        if (gap)
            EXPECT_EQ(inGap, 0);
        else
            EXPECT_GT(inGap, 0);
    }
}

// A level equal to grid values moves just above them, at every level: the
// fixed nudge of 0.00001 would be lost in single precision from 256 up.
TEST(ContourLevels, LevelEqualToGridValuesMovesJustAboveThem) {
    for (float level : {100.0f, 255.0f, 257.0f, 3700.0f}) {
        SCOPED_TRACE(level);
        // The level itself and the float just above it are both grid values.
        const float above = std::nextafter(level, INFINITY);
        GridChart g(3, 3, [&](int i, int j) { return i == 1 ? (j == 1 ? above : level) : level - 50.0f; });
        const float v = levelOffGrid(g.chart, level);
        EXPECT_EQ(v, std::nextafter(above, INFINITY));
        EXPECT_EQ(levelOffGrid(g.chart, level + 1.0f), level + 1.0f);  // no grid value there
    }
}

TEST(ContourTrace, LevelOutsideTheValuesDrawsNothing) {
    GridChart g(5, 5, [](int i, int j) { return 100.2f + 0.05f * float(i + j); });
    drawContours(g.chart);
    EXPECT_EQ(g.chart.contoursDrawn, 0);
    EXPECT_EQ(g.colourPixels(), 0);
}

TEST(ContourTrace, ClosedContourAroundAPeakJoinsWithoutAGap) {
    GridChart g(9, 9, [](int i, int j) { return 250.0f - 2.0f * float((i - 4) * (i - 4) + (j - 4) * (j - 4)); });
    traceContour(g.chart, 240.0f, 6, 4, kBottomEdge);  // the ring crosses row 6..7 on column 4
    ASSERT_EQ(g.chart.contoursDrawn, 1);
    // Fill from the peak through background pixels: a closed ring keeps the
    // fill away from the image edge.
    std::vector<std::pair<int, int>> todo{{rowPixel(g.chart, 4), columnPixel(g.chart, 4)}};
    std::vector<bool> seen(kChartWidth * kChartHeight, false);
    bool leaked = false;
    while (!todo.empty() && !leaked) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x <= 0 || y <= 0 || x >= kChartWidth - 1 || y >= kChartHeight - 1) {
            leaked = true;
            break;
        }
        if (seen[y * kChartWidth + x] || g.blank.at(x, y) == kBlue) continue;
        seen[y * kChartWidth + x] = true;
        todo.push_back({x + 1, y});
        todo.push_back({x - 1, y});
        todo.push_back({x, y + 1});
        todo.push_back({x, y - 1});
    }
    EXPECT_FALSE(leaked);
}

TEST(ContourLabels, OnlyMajorLevelsWithMoreThanFivePointsAtMost32) {
    struct Case {
        int rows, columns;
        float (*value)(int, int);
        int expectedLabels;
    } cases[] = {
        {20, 7, [](int i, int) { return 180.0f + float(i); }, 4},  // 180..199: majors 180, 185, 190, 195
        {20, 4, [](int i, int) { return 180.0f + float(i); }, 0},  // 4 crossings per contour: too short for a label
        // Stripes 170, 190, 170 ...: 199 contours of each major level, capped.
        {200, 7, [](int i, int) { return i % 2 == 0 ? 170.0f : 190.0f; }, 32},
    };
    for (const Case& c : cases) {
        GridChart g(c.rows, c.columns, c.value);
        drawContours(g.chart);
        EXPECT_EQ(g.chart.labels.count, c.expectedLabels) << c.rows << " x " << c.columns;
        for (int l = 0; l < g.chart.labels.count; ++l) EXPECT_EQ(g.chart.labels.entry[l].level % 5, 0);
    }
}

// At most 25 levels per quantity: the quantity's own spacing, else 2, 5, 10
// ... times it; every fifth level is major.
TEST(ContourLevels, SpacingGrowsInTheOneTwoFiveSeries) {
    struct Case {
        int which;
        float minimum, maximum;
        int step, major;
    } cases[] = {
        {kImpulse, 252.7f, 258.9f, 1, 5},     {kImpulse, 240.0f, 264.0f, 1, 5},  // 25 levels
        {kImpulse, 240.0f, 265.0f, 2, 10},    {kImpulse, 77.0f, 149.0f, 2, 10},   // levels from 100 only
        {kImpulse, 150.0f, 270.0f, 5, 25},    {kTemperature, 3140.0f, 3773.0f, 100, 500},
        {kTemperature, 1000.0f, 5000.0f, 200, 1000},
    };
    for (const Case& c : cases) {
        int step = 0, major = 0;
        contourSpacing(c.which, c.minimum, c.maximum, step, major);
        EXPECT_EQ(step, c.step) << c.minimum << " .. " << c.maximum;
        EXPECT_EQ(major, c.major) << c.minimum << " .. " << c.maximum;
    }
}

// Labels are drawn after every line, in order; one whose box would overlap a
// label already drawn is skipped.
TEST(ContourLabels, OverlappingLabelsAreSkipped) {
    GridChart g(3, 3, [](int, int) { return 0.0f; });
    g.chart.labels.count = 3;
    g.chart.labels.entry[0] = ContourLabel{100.0f, 100.0f, 3500, kRed};
    g.chart.labels.entry[1] = ContourLabel{110.0f, 108.0f, 260, kBlue};  // on the first one's box
    g.chart.labels.entry[2] = ContourLabel{130.0f, 100.0f, 265, kBlue};  // just clear of it
    drawContourLabels(g.chart);
    EXPECT_TRUE(textShownAt(g.blank.raster.image, 92, 94, "3500", kRed));
    EXPECT_FALSE(textShownAt(g.blank.raster.image, 102, 102, "260", kBlue));
    EXPECT_TRUE(textShownAt(g.blank.raster.image, 122, 94, "265", kBlue));
}

TEST(ContourTrace, ShortStubWithinOneGridUnitIsNotDrawn) {
    // Level 5 cutting the corner of cell (0, 0) gives two crossings half a
    // unit apart: noise, not a line. Across three rows the same two-to-three
    // point contour spans two units and is drawn.
    struct Case {
        int rows, columns;
        float (*value)(int, int);
        int drawn;
    } cases[] = {
        {3, 3, [](int i, int j) { return (i == 0 && j == 0) ? 0.0f : 10.0f; }, 0},
        {3, 2, [](int, int j) { return 10.0f * float(j); }, 1},
    };
    for (const Case& c : cases) {
        GridChart g(c.rows, c.columns, c.value);
        traceContour(g.chart, 5.0f, 0, 0, kLeftEdge);
        EXPECT_EQ(g.chart.contoursDrawn, c.drawn) << c.rows << " x " << c.columns;
        EXPECT_EQ(g.colourPixels() > 0, c.drawn > 0) << c.rows << " x " << c.columns;
    }
}
