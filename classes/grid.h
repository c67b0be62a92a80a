// The drawing grid: each document's spacing and ticks (class "grid"), drawn
// in the work plane of the views that show it as families of lines along the
// snap assistant's alignment directions, and the short lines the snap
// assistant snaps to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fe/obj.h"
#include "view/docdata.h"

struct Doc;
struct GObj;
struct Group;
struct GxClip;
struct View;

// The record inside each document's drawing record (DocData::grid). It is
// copied in and out of the slice, never cast onto it.
struct GridRec {
  uint16_t cls;  // "grid", set whenever the record is handed out
  uint8_t spare[2];
  int32_t ticks;  // at least 1
  float spacing;  // inches, finite and above 0
};
static_assert(offsetof(GridRec, cls) == 0);
static_assert(offsetof(GridRec, ticks) == 4);
static_assert(offsetof(GridRec, spacing) == 8);
static_assert(sizeof(GridRec) == kDocGridBytes);

inline constexpr int32_t kGridTicksDefault = 4;
inline constexpr float kGridSpacingDefault = 1.0f;
inline constexpr int32_t kGridColour = 14;
// Lines closer than 1 / this many pixels are not drawn: 2.56 pixels.
inline constexpr double kGridDensest = 0.390625;

GridRec gridLoad(const uint8_t* slice);
void gridStore(uint8_t* slice, const GridRec& grid);

// The snap assistant's alignment directions, built later. Least defaults:
// the plane's x axis for index 0, its y axis for 1, -1 past them; nothing to
// refresh.
struct GridAlignSeams {
  // Direction n in plane coordinates and in the world; -1 past the last.
  int (*getAlignLine)(int32_t index, double plane[3], double world[3]);
  // Brings the directions' screen data up to date for the current view.
  void (*refresh)();
};
extern GridAlignSeams gridAlignSeams;
void gridAlignSeamsReset();

// The world pen the grid draws with (fMoveTo, fLineTo); tests record it.
struct GridPen {
  void (*moveTo)(const double* point);
  void (*lineTo)(const double* point);
};
extern GridPen gridPen;
void gridPenReset();

// Registers the built-ins, the preference variables, the view and work-plane
// event hooks, the class "grid" and its check list (start-up, once).
void gridInit();
// The drawing record's slice on every document event: 1 created (the current
// grid's values, else 4 ticks and spacing 1), 2 removed (forgotten when
// current), 4 and 11 made current.
void gridDocEvent(int32_t op, uint8_t* slice);
// The current grid's slice, or null.
uint8_t* gridCurrent();
// The document's grid for scripts: a counted object that finds the grid by
// the document's id at each use. kVwNoCurDoc for a null record, kVwBadObject
// for a record that is not a live drawing record.
int gridOfDoc(DocData* record, FeObj* out);
// The same for a document (its "grid" key).
int gridOfDocument(Doc* doc, FeObj* out);
uint16_t gridClass();

// Changes of the current grid, as the built-ins and preferences make them.
// A spacing that is not finite and above 0 is refused (false, nothing
// changed); ticks below 1 become 1.
bool gridSetSpacing(uint8_t* slice, double spacing);
void gridSetTicks(uint8_t* slice, int32_t ticks);

// Drawing. mode 0 draws (the alignment directions refreshed first), 1
// refreshes the view instead, any other is the drawing mode.
void gridDraw(View* view, const uint8_t* slice, int32_t mode);
void gridDrawFamilies(View* view, double along, double across);
void gridDrawFamily(const GxClip& clip, const double origin[3], const double u[3], const double v[3]);
// -1 when the plane direction leaves the plane; else U = world · a and
// V = (world × normal) · b.
int gridStepVectors(const double plane[3], const double world[3], double a, double b, double u[3], double v[3]);
// The range of parameters along a of the lines o + s·a + t·b that cross the
// clip; -1 when a and b are parallel on the screen or the lines would lie
// closer than 2.56 pixels.
int gridParamRange(const GxClip& clip, const double o[3], const double a[3], const double b[3], double* lo,
                   double* hi);
// Refreshes every view of the document that shows the grid.
void gridRefreshDoc(Doc* doc);
// Toggles the view's grid flag, drawing the grid when it comes on and
// refreshing the view when it goes; the view's "grid" key does it with the
// grid of the view's document.
void gridToggle(View* view, const uint8_t* slice);
void gridToggleView(View* view);
// The view's document's grid slice, or null.
uint8_t* gridOfView(View* view);

// The snap assistant's grid lines: one line per in-plane alignment
// direction along the family line nearest the device point, two steps long
// and centred on the point's foot; null without a current grid, a current
// view or the view's grid flag.
Group* gridMakeLines(const double device[2]);
GObj* gridNearLine(const double device[2], const double origin[3], const double u[3], const double v[3]);

// Event hooks.
void gridViewEvent(int32_t code, void* arg);
void gridPlaneEvent(int32_t code, void* arg);

// Built-ins ("aGridToggle", "aGridSetParm", "aGridGetParm").
int aGridToggle();
int aGridSetParm(int32_t shown, double spacing, int32_t ticks);
int aGridGetParm(int32_t* shown, double* spacing, int32_t* ticks);
// Runs "aGridTxUpdate" when the view is the one the interface shows.
void gridTxUpdate(View* view);

// Forgets the current grid (tests).
void gridReset();
