// PDF export's drawing of objects: the page cell's mapping from screen to
// page points, layer marking, and the emitters that turn drawing objects
// into the PDF writer's path operators (lines, polygons, arrowheads, dashes).
#pragma once

#include <cstdint>

#include "platform/win/types.h"

struct GObj;

// One PDF page: the screen rectangle of the sheet it shows and its size in
// points. Screen y grows downwards, page y upwards.
struct PdfPageCell {
  int32_t left, top, right, bottom;
  int32_t width, height;
};

// Begins the page in the writer with the mapping of the cell; no layer
// open, dash accumulator 0. An inverted background paints the page black
// first. The encoding selector (1 Cyrillic, 2 Western) goes to the fonts.
void pdfObjPageBegin(const PdfPageCell& cell, bool inverted, int32_t encoding);
// Closes an open layer and ends the page: 0, or -1 when it could not be
// written.
int pdfObjPageEnd();
// Closes the open layer, so that a graphics-state save or restore that
// follows nests with the marked content.
void pdfObjLayerClose();

// Layers that have an optional-content group; others are drawn unmarked.
void pdfObjLayersReset();
void pdfObjLayerKnown(int32_t layer);

// Screen and world points of the current view on the page.
void pdfScreenToPage(double sx, double sy, double out[2]);
void pdfWorldToPage(const double world[3], double out[2]);

// A 16-bit colour, red, green, blue.
struct PdfRgb {
  uint16_t r, g, b;
};
PdfRgb pdfObjColor(int32_t colorId);

// Width in points of the object's pen.
double pdfObjWidth(const GObj* obj);

// The emitters. Points are page points.
void pdfStrokeLine(const double a[2], const double b[2], PdfRgb color, int32_t font, double width, int32_t layer);
void pdfPolygon(const double (*points)[2], int32_t count, PdfRgb color, int32_t layer);
// The arrowhead of the kind at the tip, pointing away from `other` (world
// points; `side` the across direction).
void pdfArrowhead(int32_t kind, const double tip[3], const double other[3], double length, double height,
                  double width, const double side[3], PdfRgb color, int32_t layer);
void pdfLine(GObj* obj);
// A cubic piece (page points). Line fonts from 2 take up their pattern where
// the last curve of the page left it: the phase is the running length of the
// page's curves (ten chords each) modulo the pattern's length.
void pdfStrokeCurve(const double (*points)[2], PdfRgb color, int32_t font, double width, int32_t layer);
// centre + a cos t + b sin t (world) for t from start over sweep (turns,
// either way round) as cubic pieces of at most 0.2 turn each.
void pdfEllipseArc(const double centre[3], const double a[3], const double b[3], double start, double sweep,
                   PdfRgb color, int32_t font, double width, int32_t layer);
void pdfEllipse(GObj* obj);
// The arc and the arrowheads its style shows, placed as the arc draws them.
void pdfArc(GObj* obj);
// Spans of order 4 as they are, of order 3 raised to cubics, of order 2 as
// lines; other orders and rational splines as their flattened pieces.
void pdfSpline(GObj* obj);
// Each trapezoid of the fill's decomposition as one polygon.
void pdfFill(GObj* obj);
// The text as PDF text: each string the text module draws, in the font it
// realised, at its baseline and angle, with the widths it measured.
void pdfText(GObj* obj);
// The text hook pdfText sets: one string in the context's selected font,
// its top-left and advances in screen pixels, the angle in tenths of a
// degree.
void pdfTextOut(HDC dc, int32_t x, int32_t y, const char* chars, int32_t count, const int32_t* advances,
                double angle);

// One object of the spatial index or of a compound (a sieve callback; data
// unused). Always 0, so that the walk goes on.
int pdfEmitObject(GObj* obj, void* data);
