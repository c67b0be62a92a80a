// Trimming in a surface's parameter plane: closed curves (x is u, y is v)
// arranged into nodes and edges, traced into loops, sorted into regions
// with holes; and the surface trimmed by given loops.
#pragma once

#include <cstdint>

#include "freeform/nurbsurf.h"
#include "model/gobj.h"

struct Group;
struct TrimLink;

inline constexpr double kTrimNodeMatch = 1e-6;
inline constexpr uint8_t kTrimWalkedForward = 0x1;
inline constexpr uint8_t kTrimWalkedBackward = 0x2;

// A point where curves end; its edges in decreasing angle order.
struct TrimNode {
  double u, v;
  TrimLink* edges;
  TrimNode* next;
};

// One curve between two nodes. The angles (in turns) are the directions in
// which the curve leaves its start and its end node.
struct TrimLink {
  uint8_t marks;  // kTrimWalkedForward, kTrimWalkedBackward
  double startAngle, endAngle;
  GObj* curve;  // one reference
  TrimNode* start;
  TrimNode* end;
  TrimLink* nextAtStart;  // in the start node's list
  TrimLink* nextAtEnd;    // in the end node's list
  TrimLink* next;         // newest first
};

struct TrimArrangement {
  TrimNode* nodes;  // newest first
  TrimLink* links;  // newest first
};

struct TrimLoopSet {
  TrimLoop* loops;
  int32_t count, capacity;
};

// The node at (u, v), made at the head of the list when none matches.
TrimNode* trimNodeAt(TrimArrangement* a, double u, double v);
// Adds the curve as an edge; a curve whose ends meet is split at 0.5 and
// its halves added, a half whose ends still meet is left out. 0, or -1 when
// the curve could not be evaluated or split.
int trimAddCurve(TrimArrangement* a, GObj* curve);
// How the added edge ranks against the other at the node: 1 higher, -1
// lower, 0 equal.
int trimLinkOrder(const TrimNode* at, const TrimLink* added, const TrimLink* other);
// The rectangle (umin, vmin, umax, vmax) as lines split at every node on
// its sides' lines.
void trimAddFrame(TrimArrangement* a, const double rect[4]);
// Every edge walked once each way into loops of copied curves, each
// measured.
void trimTraceLoops(TrimArrangement* a, TrimLoopSet* out);
// Releases the nodes and edges and the edges' curves.
void trimArrangementFree(TrimArrangement* a);

// Twice the signed area (positive counter-clockwise) and the leftmost point
// of the linearised loop; the hole index reset.
void trimLoopMeasure(TrimLoop* loop);
// The loops after the first whose area is positive, as indices.
int32_t trimRegionsFromLoops(const TrimLoopSet* set, int32_t* outers);
// Each non-positive loop after the first becomes a hole of the last region,
// in order, whose outer loop encloses its leftmost point and whose area is
// more than 1.01 times its own. The regions receive their loops; the chains
// they take are cleared from the set.
void trimAssignHoles(TrimLoopSet* set, const int32_t* outers, int32_t count, TrimRegion** regions);
// Releases the loops' chains and the array.
void trimLoopSetFree(TrimLoopSet* set);

// The regions formed by the group's curves inside the rectangle: a group
// holding one clump of each region's loop curves (empty when none).
Group* trimLoopsInRect(const Group* curves, const double rect[4]);

// Trims the surface by the loops (each counts[k] objects; the curves among
// them in order): each loop given forward and reversed, regions and holes
// formed, iso-curves rebuilt. With no curve the surface is untrimmed. 0, or
// -1 without a surface or when a reversed copy cannot be made.
int nurbSurfTrimByLoopedCurves(GObj* surface, GObj* const* const* loops, const int32_t* counts, int32_t loopCount);
