// The arc record: circular arcs and full circles, and the flag and style
// bits the arc classes and the arc geometry share.
#pragma once

#include <cstdint>

#include "model/gobj.h"

struct Vertex;

// An arc is P(t) = centre + cos(2π·sweep·t)·(start − centre) + sin(2π·sweep·t)·axis
// for t in [0, 1]: axis lies in the plane a quarter turn ahead of the start
// radius and is as long as it. Radius and sweep are derived from the points
// (the recompute); a degenerate arc stands for the segment start-end.
struct ArcObj {
  GObj g;
  Vertex* start;
  Vertex* end;
  Vertex* axis;    // a vector, not a point
  Vertex* centre;
  double radius;   // |start − centre|; 1e30 when degenerate
  double sweep;    // turns, 0 < sweep <= 1; 0 when degenerate
  GObj* guide;     // the guide circle of a centre arc during a point edit
  uint16_t flags;
  uint16_t style;  // the style word, as the line's
  Vertex* fourth;  // middle point, plane normal or tangent handle, by subclass
};

// ArcObj::flags.
inline constexpr uint16_t kArcSelMask = 0x000F;  // selected: start, centre, end, fourth point
inline constexpr uint16_t kArcPtXformed = 0x0200;
inline constexpr uint16_t kArcFullCircle = 0x0400;
inline constexpr uint16_t kArcDegenerate = 0x0800;

// ArcObj::style: the line-style index and the two arrowheads.
inline constexpr uint16_t kArcStyleIndex = 0x07FF;
inline constexpr uint16_t kArcArrowStart = 0x4000;
inline constexpr uint16_t kArcArrowEnd = 0x8000;

// The degenerate arc's radius, and the sweep tolerance of a full circle.
inline constexpr double kArcHugeRadius = 1e30;
inline constexpr double kArcFullTol = 1e-11;

// ---- The class "arc" ---------------------------------------------------------------------

struct Group;

inline constexpr int32_t kArcClassVersion = 5;

uint16_t arcClass();
int32_t arcMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The arc, or null when the object is not one (subclasses included).
ArcObj* arcOf(GObj* obj);

// Moves the points the mask names (bits 0 start, 1 centre: the whole arc, 2
// end, 3 fourth point, which an arcctr keeps: it is its normal) by v; when
// the start moved the axis follows the normal taken before the move.
void arcPtMoveMask(ArcObj* arc, const double* v, int32_t mask);
// The selected control points (bits 0-3); the header's points-selected
// flag follows.
void arcSetSelection(ArcObj* arc, int32_t bits);
// Re-parameterises the arc over [t0, t1] into the slot (a copy when empty;
// the arc itself when the slot holds it). 0, or -1 without an arc.
int arcReParam(ArcObj* arc, double t0, double t1, GObj** slot);

// The slot's vertex becomes a (new or shared) vertex at p.
void arcSetPoint(Vertex** slot, const double* p);
// The work plane's x axis (0), y axis (1) or normal (2) in world coordinates.
void arcPlaneAxis(int32_t which, double out[3]);

// The style word of an arc (for the arrowhead built-in); null otherwise.
uint16_t* arcStyleWord(GObj* obj);
// The style word of a line or an arc (lineArrowSeams.styleWord).
uint16_t* arcOrLineStyleWord(GObj* obj);
// The arrowheads the style word shows, placed as the arc draws its own:
// fn(style, tip, towards, side, data) for each flagged end; nothing when the
// word shows none or the radius is below 1e-30.
struct LnStyle;
using ArcHeadFn = void (*)(const LnStyle* style, const double* tip, const double* towards, const double* side,
                           void* data);
void arcForEachArrowhead(const ArcObj* arc, ArcHeadFn fn, void* data);
// How far an arc's arrowheads reach beyond its envelope in x and y: the
// largest size of its line style when it shows arrowheads; 0 otherwise
// (objSeams.arrowAllowance).
double arcArrowAllowance(GObj* obj);

// Message 704: the parameters in [t0, t1] where a world coordinate (or a
// coordinate of the current work plane, with inPlane) of the arc is
// extreme, each passed to fn.
struct ArcExtremeBlock {
  double t0;
  double t1;
  int32_t inPlane;
  int (*fn)(double t, void* data);
  void* data;
};

// Built-ins: "aArc" (a group holding the new arc), "aCircle" (the new arc),
// "aSetDiameter".
int aArc(const FeObj* pairs, void** out);
int aCircle(const FeObj* pairs, void** out);
int aSetDiameter(void* group, double diameter);

// Registers "arc", its check list and built-ins, then the subclasses and
// the arc tools at their places (the curve init's "arcInit").
void arcInit();
void arcExit();
