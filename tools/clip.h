// Cutting drawing objects down to an axis-parallel rectangle: curves split at
// its sides, crosshatches closed along them, clumps member by member.
#pragma once

#include <cstdint>

struct GObj;
struct Group;

// A rectangle is four doubles: left, top, right, bottom (top above bottom),
// in world x and y.
inline constexpr int32_t kClipLeft = 0, kClipTop = 1, kClipRight = 2, kClipBottom = 3;
// How far a piece may stray outside the rectangle and still count as in it.
inline constexpr double kClipInBoxSlack = 0.001;
// Two outline coordinates closer than this are the same.
inline constexpr double kClipSame = 1e-8;

// The four sides as lines at z = 0, bottom, right, top, left (a new group).
Group* clipEdges(const double box[4]);
// The pieces of a curve or a wall between its crossings with the cutters
// (a new group in *out; the object itself when nothing cuts it); any other
// object gives an empty group.
void vwSplitCurve(GObj* obj, const Group* cutters, Group** out);
// 1 when the object's points at 0.323, 0.532 and 0.677 lie in the rectangle
// grown by kClipInBoxSlack.
int vwObjInBox(GObj* obj, const double box[4]);
// Adds the part of the hatch inside the rectangle, as a new hatch of the same
// style, flags and colour, to the group the caller has open; 1 when one was
// added. The hatch is not changed.
int hatchClipToBox(GObj* hatch, const double box[4]);
// Adds what of obj lies in the rectangle to the group the caller has open: a
// clump becomes a clump of its members clipped; a curve, wall or hatch inside
// a container is cut; nothing else, and nothing without a container.
void clumpClipToBox(GObj* container, GObj* obj, const double box[4]);
// 1 when a corner of the x/y box of the envelope (min x, y, z, max x, y, z)
// lies strictly inside the rectangle.
int vwBoxCornerInside(const double env[6], const double box[4]);
// Adds to a new group in *out what of each member lies in the rectangle:
// curves and walls cut at its sides, clumps and hatches clipped, anything
// else whole when a corner of its box lies strictly inside. The members
// are not changed.
int vwClipCorners(const Group* group, const double box[4], Group** out);
