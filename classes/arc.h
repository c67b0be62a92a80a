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
