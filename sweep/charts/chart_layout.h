// What the three charts share: the palette, the plot geometry, the quantity
// being drawn, the value axes with their curves, the legend, and the start
// and end of a chart. Contours (mode 2) keep their working lists here too.
#pragma once

#include <cstddef>

#include "sweep/charts/chart_draw.h"
#include "sweep/charts/screen_raster.h"
#include "sweep/model/report_tables.h"
#include "sweep/model/sweep_plan.h"

// Palette indices by use (the colour of each index is in chartPalette).
enum ChartColour : int {
    kBlack = 0,       // axes, frame, ticks, legend text
    kDarkGreen = 2,   // optimum expansion
    kGrey = 7,        // grid, remainder lines, pressure axis title
    kBlue = 9,        // specific impulse
    kRed = 12,        // chamber temperature
    kWhite = 15,      // background, label halos
};

// The 16 colours as red, green, blue; allocated in this order so that the
// colour index equals the position.
extern const int chartPalette[kChartColours][3];

struct ChartGeometry {
    int plotWidth;     // pixels across the plot
    int plotHeight;    // pixels down the plot
    int x0;            // left edge of the plot (the left margin)
    int bottomMargin;  // pixels below the plot for labels and legend
    int y0;            // bottom edge of the plot
    int topEdge;       // top edge of the plot
};

// Geometry of a chart kind (mode 1, 2 or 3).
ChartGeometry chartGeometry(int kind);

enum QuantityId : int { kTemperature = 1, kImpulse = 2, kOptimumExpansion = 3 };

struct ChartQuantity {
    int which;       // QuantityId
    float** table;   // rows x columns, NaN where a case gave no value
    int colour;      // ChartColour of its axis, curve and labels
    float minimum;   // over the cells with a value; 1e9 when there is none
    float maximum;   // likewise; -1e9 when there is none
};

constexpr int kContourSlots = 100;    // point list slots 0..99: traced points 1..98 and the two ends
constexpr int kContourTraced = 98;    // a trace stops after this many crossings
constexpr int kMaxContourLabels = 32; // labels per quantity

struct ContourPoints {
    float x[kContourSlots];  // grid units while tracing, pixels when drawn
    float y[kContourSlots];
    int n;                   // points in use: slots 1..n (0 and n + 1 for the end extensions)
};

struct ContourLabel {
    float x;     // pixels
    float y;
    int level;
    int colour;  // the quantity's colour
};

// The labels of both quantities' contours, drawn after all contour lines.
struct ContourLabels {
    ContourLabel entry[2 * kMaxContourLabels];
    int count;           // labels collected so far
    int quantityStart;   // the first label of the current quantity
};

struct Chart {
    int kind;                 // the sweep mode: 1, 2 or 3
    const SweepPlan* plan;
    ReportTables* tables;     // null once released
    int rowCount;             // grid size of the tables
    int columnCount;
    ChartRaster raster;
    ChartGeometry geometry;
    float horizontalScale;    // pixels per row index
    float verticalScale;      // pixels per column index (mode 2)
    ChartQuantity quantity;   // the quantity being drawn
    ContourPoints points;     // the contour being traced (mode 2)
    ContourLabels labels;     // labels collected for the contours of both quantities
    bool thickContour;        // the level being traced is a major one
    int majorSpacing;         // labelled levels are multiples of it (0: the quantity's own)
    int contoursDrawn;        // contours drawn so far (the window is refreshed when it grows)
    ImageCreator createImage; // gdImageCreate, or a stand-in for tests
    RowAllocator allocateRow; // malloc, or a stand-in for tests
};

// Sets up a chart of the given kind over plan and tables: creates the raster
// (off-screen when noScreen, else with a window), allocates the palette,
// fills the image white and sets the scales. Rows or columns whose sweep
// value the report did not give get the plan's value. When the image cannot
// be allocated prints "out of memory, line %d" and exits with status 1.
void beginChart(Chart& chart, int kind, bool noScreen, const SweepPlan& plan, ReportTables& tables);

// Ends a chart: releases the tables (freeReportTables), writes the GIF file
// complete or not at all (saying "Writing %s" when off-screen, once the file
// is complete; "open error %s: %s" or "write error %s: %s" on stderr when it
// cannot be created or written), drops keys typed so far, waits for a key
// when the chart is in a window, and destroys the raster. Returns whether
// the file was saved.
bool finishChart(Chart& chart, const char* gifPath);

// Makes quantity `which` current: its table, colour and extremes over all
// cells that hold a value.
void selectQuantity(Chart& chart, int which);

// Modes 1 and 3: the ticks, labels and grid of the current quantity's value
// axis (the axis line is drawn by the caller) and its curve over the rows.
// A quantity whose values all sit on one tick gets that tick at mid-height
// and a flat curve; cells without a value break the curve.
void drawValueAxis(Chart& chart);

// Modes 1 and 2: axis titles, the dependent and fixed ingredients, the
// quantity titles and the chamber pressure. swept: 1 or 2 ingredients.
void drawLegend(Chart& chart, int swept);

// One ingredient line of a legend: "CODE " + name + suffix.
struct LegendEntry {
    const char* name;  // as the report gives it
    char suffix[64];   // its share, e.g. " - 12.0%"
};
constexpr int kLegendSpacing = 12;  // pixels from one legend line to the next

// The ingredient lines of a legend from y = top down, 12 pixels apart at the
// plot's left edge; when they do not all fit above the image's bottom edge,
// the rest go into a second column at the middle of the room right of x0,
// and every text is cut (in its name) to the width of a column.
void drawLegendEntries(Chart& chart, const LegendEntry* entries, int count, int top);

// Everything of the chart of chart.kind between beginChart and finishChart.
void drawChartContents(Chart& chart);

// Mode 2: dashed lines of equal remainder (what the dependent ingredients
// get) across the map; multiples of 5 % solid and labelled.
void drawRemainderLines(Chart& chart);

// Row index i at pixel x (truncated); column index j at pixel y (mode 2).
int rowPixel(const Chart& chart, int i);
int columnPixel(const Chart& chart, int j);

// Whether a sweep value gets a label: a whole number to within 0.01.
// The chart names its exit pressure when -shifting or -pe: is given (the
// text "EXIT P.: <MPa> MPa", the standard 14.7 psi line without -pe).
bool namesExitPressure(const SweepPlan& plan);
void exitPressureLabel(const SweepPlan& plan, char* text, size_t size);
bool isWholeValue(double value);

// Shows the raster so far in the window, if there is one.
inline void presentChart(Chart& chart) { presentRaster(chart.raster); }
