// Sheet pages and plotting: the plot area's page grid on the screen, placing
// and scaling the plot area, one printed page of a sheet, the conversions
// between sheet and device rectangles, and the view-object walk the layers
// redraw through.
#pragma once

#include <cstdint>

#include "fe/argcode.h"
#include "view/vwobj.h"

struct GObj;
struct Group;

// The pages a sheet covers (across × down; a 0 read from a file counts as 1),
// and the column and row of page k (from 0) within it, row 0 the top row.
int32_t vwPageCount(const Sheet* sheet);
void vwPageCell(const Sheet* sheet, int32_t k, int32_t* column, int32_t* row);
// One page (from 1) of the sheet drawn into the printer window record's
// port, page rectangle in port->page; everything the page changes is put
// back. kVwNoCurSheet for a page outside the sheet or nothing to print on.
int vwPrintSheetPage(Sheet* sheet, int32_t page, void* window, void* port);

// The page grid: outline and page lines in grey, mode 1 drawn as
// exclusive-or. The hook draws the current sheet's on the screen when the
// document shows page breaks.
void vwDrawPageGrid(int32_t mode, Sheet* sheet);
void vwPageGridHook(void* arg);
// Erases and invalidates 4-pixel strips along the current sheet's plot
// outline.
void vwInvalPlotFrame();
// vwSheetSeams.pageOutline of the current sheet: draws the grid, or takes it
// off the screen (the strips it covers erased and invalidated).
void vwPageOutline(Sheet* sheet, bool on);

// Both plot corners through the sheet-to-device transform, rounded
// (left, top, right, bottom in the transform's order).
void vwPlotScreenBox(const Sheet* sheet, int32_t out[4]);

// The plot area moved by the device movement from one pixel to another.
void vwPlotMoveBy(Sheet* sheet, const int32_t from[2], const int32_t to[2]);

// Sets the current sheet's plot scale keeping the plot area's paper size,
// about the centre (the area's middle when null). kVwBadScale for a scale
// not above 0, kVwTooFarOut when the area degenerates.
int vwChangeScale(double scale, const double* centre);
// The scale new sheets start from; the last one vwChangeScale set.
double vwDefaultPlotScale();
void vwPageReset();

// Calls fn for every object of every windowed view of the document inside
// the view's device rectangle, with that view current and its window the
// drawing port in the mode.
void vwEnumViewObjects(Doc* doc, int32_t mode, int (*fn)(GObj* obj, void* data), void* data);

// Exported to plug-ins (main/exports.list).
extern "C" {
// Ordered, the lower corner raised to -16383 and the upper lowered to 32767.
void vwSheetBoxToScreenBox2(const Sheet* sheet, const double box[4], int32_t out[4]);
// 1 plot scale, 2 view scale, 3 zoom, 4 zoom over plot scale; value 1.0
// when not found. kVwNoCurSheet, kVwNoViewNow (kind 2), -1 for other kinds.
int vwGetScaleKind(int32_t kind, double* value);
}

// What the tools floor offers this one. Least: 275 (not available).
struct VwToolOps {
  int (*creatPlot)(const int32_t start[2]);
  // The view navigation that tracks points: "aView" from the point buffer;
  // "aViewTrack" (two points suffice when twoPoints is set); "aViewTrackBox"
  // (box: world x, y of both points); "aWPlaneTrack".
  int (*view)(double scale, int32_t* made);
  int (*viewTrack)(const int32_t start[2], double scale, int32_t twoPoints, int32_t* made);
  int (*viewTrackBox)(const int32_t start[2], double box[4], int32_t* made);
  int (*wplaneTrack)(const int32_t start[2], int32_t onePoint, int32_t* done);
  // "aUnfoldTrack" and "aGetUnfoldInfo" (first point, second point, fold
  // normal).
  int (*unfoldTrack)(const int32_t start[2], int32_t* done);
  int (*unfoldInfo)(double first[3], double second[3], double normal[3]);
  // "aViewFlattenEx" (null view or sheet: the current one) and
  // "aClipCorners" (left, top, right, bottom); each a new group in *out.
  int (*flatten)(View* view, Sheet* sheet, Group** out);
  int (*clipCorners)(const Group* group, const double box[4], Group** out);
};
extern VwToolOps vwToolOps;
void vwToolOpsReset();

// Built-ins of the view table (view/vwops).
int vwOpChangeScale(int32_t ignored, double scale, int32_t centre);
int vwOpFitPlot(double* out);
int vwOpCreatPlot(const FeArgSlot* start);
int vwOpInvalAll();

// Fills the sheets' page seams and the layers' drawing seam.
void vwPageConnectSeams();
