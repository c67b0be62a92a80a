// The loop graph of a curve network: vertices where curve ends meet, edges
// (the curves), junctions (vertices that are corners), paths between
// junctions and the three- and four-junction faces they bound.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/gobj.h"

struct Group;
struct LoopEdge;
struct LoopJunction;
struct LoopPath;
struct LoopFace;

struct LoopVertex {
  int32_t serial;
  double pt[3];
  int32_t index;
  int32_t degree;
  int32_t unmarked;  // edge ends here without their joint mark
  std::vector<LoopEdge*> edges;  // in edge-list order, a closed edge twice
  LoopJunction* junction;
  int32_t visited;  // the walk that last passed it
  LoopVertex* pred;
};

struct LoopEdge {
  int32_t serial;
  int32_t index;
  LoopVertex* start;  // the curve at parameter 0
  LoopVertex* end;    // at parameter 1
  GObj* curve;        // one count held
};

struct LoopEdgeEntry {
  int32_t dir;  // 1 when walked from its end to its start
  LoopEdge* edge;
};
struct LoopPathEntry {
  int32_t dir;  // in a junction: 1 at the path's from end; in a face: 1 when walked from its to end
  LoopPath* path;
};

struct LoopJunction {
  int32_t serial;
  LoopVertex* vertex;
  std::vector<LoopPathEntry> paths;
  std::vector<LoopFace*> faces;
};

struct LoopPath {
  int32_t serial;
  LoopJunction* from;
  LoopJunction* to;
  std::vector<LoopEdgeEntry> edges;  // in walking order
};

struct LoopFace {
  int32_t serial;
  std::vector<LoopJunction*> junctions;  // in cycle order
  std::vector<LoopPathEntry> paths;      // junction k to junction k + 1
  GObj* pcurve;                          // one count held, or null
};

// Every list in creation order: the newest is the last.
struct LoopGraph {
  int32_t serial;
  std::vector<LoopVertex*> vertices;
  std::vector<LoopEdge*> edges;
  std::vector<LoopJunction*> junctions;
  std::vector<LoopPath*> paths;
  std::vector<LoopFace*> faces;
};

// The graph of the last call, kept until the next one.
extern LoopGraph loopGraph;

inline constexpr double kLoopVertexTol = 0.001;
inline constexpr double kLoopCrossTol = 1e-10;

// Whether two points are one vertex: every coordinate within the tolerance.
bool loopSameSpot(const double* a, const double* b);
// Frees every record (and the counts they hold); serials start again at 1.
void loopGraphFree(LoopGraph* g);
// The curves of the group: curves as they are, clumps flattened and their
// curves taken at once (nested ones again), anything else left out. A curve from a
// clump with its changed flag is passed to objChanged first. Counts held.
std::vector<GObj*> loopCollectCurves(const Group* group);
// The curve's pieces at its crossings with the others, or the curve itself;
// new counts held on what is returned.
std::vector<GObj*> loopSplitAtCrossings(GObj* curve, const std::vector<GObj*>& others);
// Adds the curve as an edge between its end vertices; false when it was left
// out (closed and shorter than the vertex tolerance).
bool loopAddCurve(LoopGraph* g, GObj* curve);
// The vertex's junction, made when it has none.
LoopJunction* loopMakeJunction(LoopGraph* g, LoopVertex* v);
// Degrees, edge arrays and junctions of the added edges.
void loopMakeJunctions(LoopGraph* g);
// The paths between junctions; dead ends become junctions.
void loopMakePaths(LoopGraph* g);
// The faces of three, then four junctions.
void loopMakeFaces(LoopGraph* g);
// A face of the junctions in cycle order, its paths found between them; at
// the head of the face list and entered at each junction.
LoopFace* loopAddFace(LoopGraph* g, const std::vector<LoopJunction*>& cycle);
// The single cycle through the newest path, as one face; null without paths.
LoopFace* loopFollowCycle(LoopGraph* g);
// Draws the faces' curves as feedback in the current view.
void loopDrawFeedback(const LoopGraph* g);
// A stored pcurve on the layer (when not negative) for every face, newest
// face first, in out; each members run head to tail.
void loopMakePcurves(LoopGraph* g, int32_t layer, std::vector<GObj*>* out);
// A group walked in the vector's order.
Group* loopGroupInOrder(const std::vector<GObj*>& objs);
// The number of the layer "Loops" of the current document, made when
// missing; negative without a layer table. Kept in loopLayerNo.
int32_t loopLayer();
extern int32_t loopLayerNo;

// The sides of a loop: its flattened curves cut into runs at the corners
// (curve starts without a joint mark), the run before the first corner
// joined to the end of the last. fn gets each run as a group (freed after
// the call) and more = 1, the last run more = 0. 0, or the flattening's
// error (nothing called).
using LoopSideFn = void (*)(Group* side, int32_t more, void* data);
int loopSplitSides(GObj* loop, LoopSideFn fn, void* data);

// The curves of each side, in order, a count held on each for the caller.
std::vector<std::vector<GObj*>> loopSideCurves(GObj* loop);

using LoopPt = std::array<double, 3>;
// n + 1 points of a side, every (total length / n) along it; the first the
// first curve's start, the last the last curve's end.
std::vector<LoopPt> loopSampleSide(const std::vector<GObj*>& curves, int32_t n);
// The Coons patch of the four sampled sides (bottom and top of N + 1 points
// in u, right and left of M + 1 in v); grid[i][j] is P(i / N, j / M), the
// sides' own points on the border.
std::vector<std::vector<LoopPt>> loopCoonsGrid(const std::vector<LoopPt>& bottom, const std::vector<LoopPt>& right,
                                               const std::vector<LoopPt>& top, const std::vector<LoopPt>& left);
// The world pen the grid is drawn with; tests record it.
struct LoopPen {
  void (*moveTo)(const double* point);
  void (*lineTo)(const double* point);
};
extern LoopPen loopPen;
void loopPenReset();
// The grid's rows at u = i / N (i = 1 .. N - 1) with the joins from the row
// before (the left side before the first), then the right side and its
// joins to the last row; dotted, the drawing state kept.
void loopDrawGrid(const std::vector<std::vector<LoopPt>>& grid);

void loopClose();
