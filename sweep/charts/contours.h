// Contour lines of the current quantity over the two-ingredient grid: level
// crossings on the cell edges followed from cell to cell, thinned, extended
// at the ends and drawn as a quadratic B-spline.
#pragma once

#include "sweep/charts/chart_layout.h"

// Edge codes of a grid cell; a cell's visit byte ORs the edges crossed.
enum CellEdge : int { kLeftEdge = 1, kBottomEdge = 2, kRightEdge = 4, kTopEdge = 8 };

constexpr int kSplineSteps = 16;  // the spline between two points is sampled in sixteenths

// Weights of the uniform quadratic B-spline at step k = 0..16.
float splineWeightA(int k);
float splineWeightB(int k);
// The spline point of P0..P3 at step a: A(a) P0 + B(a) P1 + B(16 - a) P2 + A(16 - a) P3.
float splinePoint(int a, float p0, float p1, float p2, float p3);

// v lies between p and q, ends included, unless all three are equal.
bool between(float p, float q, float v);

// All contours of the current quantity (temperature or impulse), on
// chart.tables->visitTable, collecting their labels in chart.labels. Cells
// without a value end a contour. The levels are those of the quantity at its
// own spacing (100 K, 1 s) when the values span at most kMaxContourLevels of
// them, else at 2, 5, 10, 20 ... times it; every fifth level is major.
constexpr int kMaxContourLevels = 25;
void drawContours(Chart& chart);

// Draws the labels collected by drawContours, in order; a label whose box
// (with its halo) would overlap one already drawn is skipped.
void drawContourLabels(Chart& chart);

// The level as traced over the current quantity's grid: a level equal to a
// grid value is moved to the next float above it (repeatedly, until no grid
// value equals it), so every grid value lies clearly on one side of it.
float levelOffGrid(const Chart& chart, float level);

// The level spacing and the major spacing for a quantity whose values lie
// within minimum .. maximum.
void contourSpacing(int which, float minimum, float maximum, int& step, int& major);

// Removes crossings that nearly coincide with their predecessor: closer
// than 0.2 grid units when the contour has more than 5 points, else closer
// than 0.05. Works on slots 1..n of the grid-unit point list.
void thinContourPoints(ContourPoints& points);

// Traces and draws the contour of level v that enters cell (i, j) through
// edge e, unless that edge of the cell is already marked.
void traceContour(Chart& chart, float v, int i, int j, int e);

// One step of a trace: appends the crossing on edge e of cell (i, j) to
// chart.points, marks the edge and returns the edge the contour leaves by,
// or 0 when it ends (border reached, 98 points, no exit, or a cell with an
// empty corner).
int traceStep(Chart& chart, float v, int i, int j, int e);
