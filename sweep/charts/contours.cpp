// Contour tracing over the grid cells and the B-spline that draws them.
#include "sweep/charts/contours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Levels of each quantity, in its own units; every major level is drawn
// thick and may be labelled.
struct LevelRange {
    int first;
    int last;
    int step;
    int major;
};
constexpr LevelRange kTemperatureLevels{1000, 5000, 100, 500};  // K
constexpr LevelRange kImpulseLevels{100, 400, 1, 5};            // s

constexpr float kCornerNudge = 0.001f;    // moves a corner off the level it equals
constexpr float kCloseThin = 0.04f;       // squared grid distance: neighbours merged on longer contours
constexpr float kVeryClose = 0.0025f;     // squared grid distance: neighbours always merged
constexpr int kLongContour = 5;           // points above which the coarser thinning and labels apply

// A cell's corner values; NaN where the index lies outside the grid or the
// case has no value.
struct Corners {
    float c00, c10, c11, c01;
};

float gridValue(const Chart& c, int i, int j) {
    if (i < 0 || j < 0 || i >= c.rowCount || j >= c.columnCount) return NAN;
    return c.quantity.table[i][j];
}

bool cellInside(const Chart& c, int i, int j) { return i >= 0 && j >= 0 && i <= c.rowCount - 2 && j <= c.columnCount - 2; }

// Where level v crosses edge e of the cell, in grid units.
void crossing(const Corners& k, float v, int i, int j, int e, float& x, float& y) {
    switch (e) {
        case kLeftEdge:
            x = float(i);
            y = float(j) + (v - k.c00) / (k.c01 - k.c00);
            break;
        case kBottomEdge:
            x = float(i) + (v - k.c00) / (k.c10 - k.c00);
            y = float(j);
            break;
        case kRightEdge:
            x = float(i + 1);
            y = float(j) + (v - k.c10) / (k.c11 - k.c10);
            break;
        default:  // top
            x = float(i) + (v - k.c01) / (k.c11 - k.c01);
            y = float(j + 1);
            break;
    }
}

// Between for grid values: an empty (NaN) or infinite value brackets nothing,
// so no crossing is ever interpolated from it.
bool brackets(float p, float q, float v) { return std::isfinite(p) && std::isfinite(q) && between(p, q, v); }

bool edgeBrackets(const Corners& k, float v, int e) {
    switch (e) {
        case kLeftEdge: return brackets(k.c00, k.c01, v);
        case kBottomEdge: return brackets(k.c00, k.c10, v);
        case kRightEdge: return brackets(k.c10, k.c11, v);
        default: return brackets(k.c01, k.c11, v);
    }
}

int oppositeEdge(int e) { return e == kLeftEdge ? kRightEdge : e == kRightEdge ? kLeftEdge : e == kBottomEdge ? kTopEdge : kBottomEdge; }

bool onBorder(const Chart& c, int i, int j, int e) {
    switch (e) {
        case kLeftEdge: return i == 0;
        case kBottomEdge: return j == 0;
        case kRightEdge: return i >= c.rowCount - 2;
        default: return j >= c.columnCount - 2;
    }
}

int roundedPixel(float v) { return int(v + 0.5f); }

// Removes slot p from the point list, moving the later points up.
void deletePoint(ContourPoints& pts, int p) {
    for (int k = p; k < pts.n; ++k) {
        pts.x[k] = pts.x[k + 1];
        pts.y[k] = pts.y[k + 1];
    }
    --pts.n;
}

float squaredDistance(const ContourPoints& pts, int a, int b) {
    float dx = pts.x[b] - pts.x[a];
    float dy = pts.y[b] - pts.y[a];
    return dx * dx + dy * dy;
}

// Spline steps per segment by its squared pixel length: long segments finely, short ones once.
int splineStep(float d2) {
    if (d2 > 1600.0f) return 1;
    if (d2 > 625.0f) return 2;
    if (d2 > 400.0f) return 3;
    if (d2 > 225.0f) return 4;
    if (d2 > 100.0f) return 5;
    if (d2 > 25.0f) return 8;
    return 16;
}

void drawSegment(Chart& chart, int x1, int y1, int x2, int y2) {
    if (chart.thickContour)
        drawThickLine(chart.raster, x1, y1, x2, y2, chart.quantity.colour);
    else
        gdImageLine(chart.raster.image, x1, y1, x2, y2, chart.quantity.colour);
}

}  // namespace

float splineWeightA(int k) { return k <= 8 ? float((8 - k) * (8 - k)) / 512.0f : 0.0f; }

float splineWeightB(int k) {
    return k <= 8 ? 0.75f - float(k * k) / 256.0f : float((24 - k) * (24 - k)) / 512.0f;
}

float splinePoint(int a, float p0, float p1, float p2, float p3) {
    return splineWeightA(a) * p0 + splineWeightB(a) * p1 + splineWeightB(kSplineSteps - a) * p2 +
           splineWeightA(kSplineSteps - a) * p3;
}

bool between(float p, float q, float v) {
    if (p == q && q == v) return false;
    return (p <= v && v <= q) || (q <= v && v <= p);
}

int traceStep(Chart& chart, float v, int i, int j, int e) {
    Corners k{gridValue(chart, i, j), gridValue(chart, i + 1, j), gridValue(chart, i + 1, j + 1),
              gridValue(chart, i, j + 1)};
    for (float* c : {&k.c00, &k.c10, &k.c11, &k.c01})
        if (*c == v) *c += kCornerNudge;

    ContourPoints& pts = chart.points;
    ++pts.n;
    crossing(k, v, i, j, e, pts.x[pts.n], pts.y[pts.n]);
    if (pts.n >= kContourTraced) return 0;
    if (!cellInside(chart, i, j)) return 0;  // the point just added lies on the grid border
    // A case without a value (or with an absurd one) leaves the cell's
    // surface unknown: the contour ends at its edge.
    if (!std::isfinite(k.c00) || !std::isfinite(k.c10) || !std::isfinite(k.c11) || !std::isfinite(k.c01)) return 0;

    uint8_t& marks = chart.tables->visitTable[i][j];
    marks |= uint8_t(e);
    int candidates[4];
    int count = 0;
    for (int edge : {kLeftEdge, kBottomEdge, kRightEdge, kTopEdge})
        if ((marks & edge) == 0 && edgeBrackets(k, v, edge)) candidates[count++] = edge;
    if (count == 0) return 0;

    auto keepIf = [&](auto predicate) {
        int kept = 0;
        for (int c = 0; c < count; ++c)
            if (predicate(candidates[c])) candidates[kept++] = candidates[c];
        count = kept;
    };
    if (count >= 2) keepIf([&](int edge) { return edge != oppositeEdge(e); });
    if (count >= 2 && pts.n == 1) {
        // Leaving the first cell, prefer the interior: the border end is where the trace came from.
        int last = candidates[count - 1];
        keepIf([&](int edge) { return !onBorder(chart, i, j, edge); });
        if (count == 0) {
            candidates[0] = last;
            count = 1;
        }
    } else if (count >= 2 && pts.n > 1) {
        bool anyBorder = false;
        for (int c = 0; c < count; ++c) anyBorder = anyBorder || onBorder(chart, i, j, candidates[c]);
        if (anyBorder) keepIf([&](int edge) { return onBorder(chart, i, j, edge); });
    }
    int chosen = candidates[0];
    if (count >= 2) {
        float best = 0.0f;
        for (int c = 0; c < count; ++c) {
            float x = 0.0f, y = 0.0f;
            crossing(k, v, i, j, candidates[c], x, y);
            float dx = x - pts.x[pts.n];
            float dy = y - pts.y[pts.n];
            float d2 = dx * dx + dy * dy;
            if (c == 0 || d2 < best) {
                best = d2;
                chosen = candidates[c];
            }
        }
    }
    marks |= uint8_t(chosen);
    return chosen;
}

// Crossings almost on top of each other (a level just grazing a corner)
// would make the spline kink; after each removal the scan starts again.
void thinContourPoints(ContourPoints& pts) {
    for (int p = 1; p < pts.n;) {
        float d2 = squaredDistance(pts, p, p + 1);
        if ((d2 < kCloseThin && pts.n > kLongContour) || d2 < kVeryClose) {
            deletePoint(pts, p + 1);
            p = 1;
        } else {
            ++p;
        }
    }
}

void traceContour(Chart& chart, float v, int i, int j, int e) {
    if (cellInside(chart, i, j) && (chart.tables->visitTable[i][j] & e) != 0) return;
    ContourPoints& pts = chart.points;
    pts.n = 0;
    for (int exit = traceStep(chart, v, i, j, e); exit != 0; exit = traceStep(chart, v, i, j, e)) {
        switch (exit) {
            case kLeftEdge: --i; e = kRightEdge; break;
            case kBottomEdge: --j; e = kTopEdge; break;
            case kRightEdge: ++i; e = kLeftEdge; break;
            default: ++j; e = kBottomEdge; break;
        }
    }
    if (pts.n < 2) return;
    thinContourPoints(pts);
    if (pts.n < 2) return;

    const int n = pts.n;
    if (pts.x[n] == pts.x[1] && pts.y[n] == pts.y[1]) {
        // Closed: wrap the ends around so the spline joins without a gap.
        if (n < 4) return;
        pts.x[0] = pts.x[n - 1];
        pts.y[0] = pts.y[n - 1];
        pts.x[n + 1] = pts.x[2];
        pts.y[n + 1] = pts.y[2];
    } else {
        // Open: a short stub within one grid unit is noise, not a line.
        if (n < 4 && int(pts.x[n] - pts.x[1]) == 0 && int(pts.y[n] - pts.y[1]) == 0) return;
        // Extend both ends straight on, so the spline reaches the end points' neighbourhood.
        pts.x[0] = 2.0f * pts.x[1] - pts.x[2];
        pts.y[0] = 2.0f * pts.y[1] - pts.y[2];
        pts.x[n + 1] = 2.0f * pts.x[n] - pts.x[n - 1];
        pts.y[n + 1] = 2.0f * pts.y[n] - pts.y[n - 1];
    }
    pts.n = n + 1;

    const ChartGeometry& g = chart.geometry;
    for (int p = 0; p <= pts.n; ++p) {
        pts.x[p] = float(g.x0) + pts.x[p] * chart.horizontalScale;
        pts.y[p] = float(g.y0) - pts.y[p] * chart.verticalScale;
    }
    if (pts.n > kLongContour) {
        int level = roundedPixel(v);
        int major = chart.majorSpacing > 0 ? chart.majorSpacing
                    : chart.quantity.which == kTemperature ? kTemperatureLevels.major
                                                            : kImpulseLevels.major;
        if (level % major == 0 && chart.labels.count - chart.labels.quantityStart < kMaxContourLabels) {
            ContourLabel& l = chart.labels.entry[chart.labels.count++];
            l.x = pts.x[pts.n / 2];
            l.y = pts.y[pts.n / 2];
            l.level = level;
            l.colour = chart.quantity.colour;
        }
    }

    ++chart.contoursDrawn;
    int cx = roundedPixel(splinePoint(0, pts.x[0], pts.x[1], pts.x[2], pts.x[3]));
    int cy = roundedPixel(splinePoint(0, pts.y[0], pts.y[1], pts.y[2], pts.y[3]));
    for (int s = 0; s <= pts.n - 3; ++s) {
        const float* x = pts.x + s;
        const float* y = pts.y + s;
        float dx = x[2] - x[1];
        float dy = y[2] - y[1];
        int d = splineStep(dx * dx + dy * dy);
        for (int a = d; a <= kSplineSteps; a += d) {
            int at = (a == kSplineSteps - 1 && d > 1) ? kSplineSteps : a;
            int nx = roundedPixel(splinePoint(at, x[0], x[1], x[2], x[3]));
            int ny = roundedPixel(splinePoint(at, y[0], y[1], y[2], y[3]));
            drawSegment(chart, cx, cy, nx, ny);
            cx = nx;
            cy = ny;
        }
    }
}

float levelOffGrid(const Chart& chart, float level) {
    // The next float above, which unlike a fixed nudge (0.00001, the same
    // float below 256) exists at every level: from 256 up the spacing of
    // floats exceeds twice that nudge, and the sum rounds back to the level.
    float** t = chart.quantity.table;
    float v = level;
    for (bool hit = true; hit;) {
        hit = false;
        for (int i = 0; i < chart.rowCount && !hit; ++i)
            for (int j = 0; j < chart.columnCount && !hit; ++j) hit = t[i][j] == v;
        if (hit) v = std::nextafter(v, INFINITY);
    }
    return v;
}

void contourSpacing(int which, float minimum, float maximum, int& step, int& major) {
    const LevelRange& range = which == kTemperature ? kTemperatureLevels : kImpulseLevels;
    static const int kFactors[3] = {1, 2, 5};
    // The levels of a spacing that lie within the values (and the range).
    auto levelsWithin = [&](int spacing) {
        long first = long(std::ceil(double(std::max(minimum, float(range.first))) / spacing));
        long last = long(std::floor(double(std::min(maximum, float(range.last))) / spacing));
        return last - first + 1;
    };
    for (int k = 0;; ++k) {
        int factor = kFactors[k % 3];
        for (int p = 0; p < k / 3; ++p) factor *= 10;
        step = range.step * factor;
        major = range.major * factor;
        // Past the whole range one level at most is left: nothing to thin.
        if (!(minimum <= maximum) || levelsWithin(step) <= kMaxContourLevels || step > range.last) return;
    }
}

void drawContours(Chart& chart) {
    const ChartQuantity& q = chart.quantity;
    chart.labels.quantityStart = chart.labels.count;
    const int rows = chart.rowCount;
    const int columns = chart.columnCount;
    if (q.table == nullptr || rows < 2 || columns < 2) return;
    // The tracer's edge marks live in the tables; a caller without them gets local ones.
    std::vector<uint8_t> localMarks;
    std::vector<uint8_t*> localRows;
    if (chart.tables->visitTable == nullptr) {
        localMarks.assign(size_t(rows) * size_t(columns), 0);
        localRows.resize(size_t(rows));
        for (int i = 0; i < rows; ++i) localRows[size_t(i)] = localMarks.data() + size_t(i) * size_t(columns);
        chart.tables->visitTable = localRows.data();
    }
    const LevelRange& range = q.which == kTemperature ? kTemperatureLevels : kImpulseLevels;
    float** t = q.table;
    float minimum = INFINITY;
    float maximum = -INFINITY;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            if (std::isfinite(t[i][j])) {
                minimum = std::min(minimum, t[i][j]);
                maximum = std::max(maximum, t[i][j]);
            }
    int step = range.step;
    int major = range.major;
    contourSpacing(q.which, minimum, maximum, step, major);
    chart.majorSpacing = major;
    const int first = (range.first + step - 1) / step * step;
    for (int level = first; level <= range.last; level += step) {
        chart.thickContour = level % major == 0;
        const float v = levelOffGrid(chart, float(level));
        for (int i = 0; i < rows; ++i) std::memset(chart.tables->visitTable[i], 0, size_t(columns));
        const int drawnBefore = chart.contoursDrawn;

        const int lastRow = rows - 1;
        const int lastColumn = columns - 1;
        for (int j = 0; j + 1 < columns; ++j)
            if (brackets(t[0][j], t[0][j + 1], v)) traceContour(chart, v, 0, j, kLeftEdge);
        for (int i = 0; i + 1 < rows; ++i)
            if (brackets(t[i][0], t[i + 1][0], v)) traceContour(chart, v, i, 0, kBottomEdge);
        for (int j = 0; j + 1 < columns; ++j)
            if (brackets(t[lastRow][j], t[lastRow][j + 1], v)) traceContour(chart, v, rows - 2, j, kRightEdge);
        for (int i = 0; i + 1 < rows; ++i)
            if (brackets(t[i][lastColumn], t[i + 1][lastColumn], v)) traceContour(chart, v, i, columns - 2, kTopEdge);
        for (int i = 0; i + 1 < rows; ++i)
            for (int j = 0; j + 1 < columns; ++j) {
                if (brackets(t[i][j], t[i + 1][j], v)) traceContour(chart, v, i, j, kBottomEdge);
                if (brackets(t[i][j], t[i][j + 1], v)) traceContour(chart, v, i, j, kLeftEdge);
            }
        if (chart.contoursDrawn != drawnBefore) presentChart(chart);
    }
    chart.majorSpacing = 0;
    if (!localRows.empty()) chart.tables->visitTable = nullptr;
    presentChart(chart);
}

void drawContourLabels(Chart& chart) {
    struct Box {
        int left, top, right, bottom;  // inclusive pixels, halo included
    };
    std::vector<Box> drawn;
    for (int l = 0; l < chart.labels.count; ++l) {
        const ContourLabel& label = chart.labels.entry[l];
        char text[16];
        std::snprintf(text, sizeof text, "%d", label.level);
        const int x = roundedPixel(label.x) - 8;
        const int y = roundedPixel(label.y) - 6;
        const Box box{x - 1, y - 1, x + kGlyphWidth * int(std::strlen(text)), y + kGlyphHeight};
        bool overlaps = false;
        for (const Box& b : drawn)
            overlaps = overlaps || (box.left <= b.right && b.left <= box.right && box.top <= b.bottom &&
                                    b.top <= box.bottom);
        if (overlaps) continue;
        drawTextHalo(chart.raster, x, y, text, label.colour, kWhite);
        drawn.push_back(box);
    }
    presentChart(chart);
}
