/*
 * Turns curves in the parameter plane into trim regions, each an outer loop with its holes.
 * trimLoopsInRect adds curves and then a rectangle to an arrangement, traces its faces as loops
 * and returns one clump for each region. nurbSurfTrimByLoopedCurves needs no arrangement: it makes
 * its loops straight from the lists given and stores the regions on the surface. Both end in
 * regionsOf, where curve chains pass from the loop set to the regions and the rest are freed. A
 * chain holds one reference to each of its curves.
 */
#include "freeform/nurbtrim.h"

#include <cmath>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/util.h"
#include "classes/classesc.h"
#include "classes/clump.h"
#include "fe/class.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/vect.h"

// The arrangement is a planar graph: every curve is an edge between the
// nodes at its ends, and each node keeps its edges sorted by the direction
// in which they leave it, highest angle first. Arriving at a node along an
// edge and leaving by the edge after it in that order is the sharpest left
// turn, so every walk traces one face with the face on its left: bounded
// faces come out counter-clockwise (positive area), the outside of a
// component clockwise. Every edge is walked once each way.

namespace {

// Angles are measured in turns, so the millionth of a radian is divided by a full circle.
constexpr double kAngleEps = 1e-6 / (2 * M_PI);
constexpr double kChordEps = 1e-6;
// Ten steps of a tenth take the comparison along the whole curve, from one end to the other.
constexpr double kOrderStep = 0.1;
constexpr int kOrderSteps = 10;
constexpr double kMeasureTolerance = 0.01;
constexpr double kHoleRatio = 1.01;

// Compares u and v separately, so the match area is a square and not a circle. Nearness does not
// carry over: two points may both match a third without matching each other.
bool coincide(const double* a, const double* b) {
  return std::fabs(a[0] - b[0]) < kTrimNodeMatch && std::fabs(a[1] - b[1]) < kTrimNodeMatch;
}

bool ends(GObj* c, double p0[3], double p1[3]) { return objEvalPt(c, 0, p0) == 0 && objEvalPt(c, 1, p1) == 0; }

// The direction leaving the curve's end at t, in turns.
double leaving(GObj* c, double t, bool reversed) {
  // Going back from the end means travelling against the derivative, hence the minus signs: a
  // curve that arrives heading along +u leaves its end along -u, half a turn round.
  double d[3] = {0, 0, 0};
  objEval(c, t, 1, 0, d);
  double a = 0;
  if (reversed) uATan2(-d[1], -d[0], &a);
  else uATan2(d[1], d[0], &a);
  return a;
}

bool startsAt(const TrimLink* l, const TrimNode* n) { return l->start == n; }
double angleAt(const TrimLink* l, const TrimNode* n) { return startsAt(l, n) ? l->startAngle : l->endAngle; }
// A link sits in two edge lists at once, one for each of its nodes, and the node tells which list
// is meant. This works only because addEdge refuses a link whose ends are the same node.
TrimLink** nextSlot(TrimLink* l, const TrimNode* n) { return startsAt(l, n) ? &l->nextAtStart : &l->nextAtEnd; }

// The unit chord from the node to the curve stepped k times away from it;
// false when the chord has no length.
bool chord(const TrimNode* n, const TrimLink* l, int k, double out[2]) {
  // Step 3 is parameter 0.3 seen from the start and 0.7 seen from the end.
  const double t = startsAt(l, n) ? k * kOrderStep : 1 - k * kOrderStep;
  double p[3];
  if (objEvalPt(l->curve, t, p) != 0) return false;
  const double dx = p[0] - n->u, dy = p[1] - n->v;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (safediv(dx, len, &out[0]) != 0 || safediv(dy, len, &out[1]) != 0) return false;
  return true;
}

void insertAt(TrimNode* n, TrimLink* l) {
  // Walks to the first edge with a lower angle and links in before it. Edges that compare equal
  // stay ahead, so ties keep the order of adding.
  TrimLink** at = &n->edges;
  while (*at && trimLinkOrder(n, l, *at) <= 0) at = nextSlot(*at, n);
  *nextSlot(l, n) = *at;
  *at = l;
}

int addEdge(TrimArrangement* a, GObj* c, const double* p0, const double* p1) {
  TrimNode* s = trimNodeAt(a, p0[0], p0[1]);
  TrimNode* e = trimNodeAt(a, p1[0], p1[1]);
  // Ends that fall to one node would make an edge no walk can leave.
  if (s == e) return 0;
  TrimLink* l = nullptr;
  uAllocT(&l, nullptr, 1);
  l->curve = c;
  // The link's own reference, given back in trimArrangementFree.
  objRef(c);
  l->startAngle = leaving(c, 0, false);
  l->endAngle = leaving(c, 1, true);
  l->start = s;
  l->end = e;
  insertAt(s, l);
  insertAt(e, l);
  l->next = a->links;
  a->links = l;
  return 0;
}

void freeChain(GObj** first) {
  GObj* c = *first;
  *first = nullptr;
  while (c) {
    GObj* next = c->next;
    // Unlinked before the reference goes, since the curve may live on elsewhere and must not point
    // at curves freed after it.
    c->next = nullptr;
    objDeRef(&c);
    c = next;
  }
}

// Appends a held curve to the chain whose last link is *tail.
void append(GObj*** tail, GObj* c) {
  objRef(c);
  c->next = nullptr;
  **tail = c;
  *tail = &c->next;
}

// Hands out the next loop, empty and unmeasured. The array grows from 0 to 4, 12 and 28 entries
// and may move as it does, so a pointer to an earlier loop, or to its first field, must not be
// used after the next call.
TrimLoop* newLoop(TrimLoopSet* set) {
  if (set->count >= set->capacity) {
    auto held = static_cast<uint32_t>(set->capacity);
    set->capacity = set->capacity * 2 + 4;
    uAllocT(&set->loops, &held, set->capacity);
  }
  TrimLoop* l = &set->loops[set->count++];
  *l = TrimLoop{0, nullptr, {0, 0}, -1, 0};
  return l;
}

// The points of the loop's curves linearised one after another.
struct Points {
  std::vector<double> xy;
  static int add(const double* p, void* d) {
    auto* pts = static_cast<Points*>(d);
    pts->xy.push_back(p[0]);
    pts->xy.push_back(p[1]);
    return 0;
  }
};
Points linearized(const TrimLoop& loop) {
  Points pts;
  // Moves and lines go to the same callback, so the curves join into one polyline. A joint
  // reported by both neighbours only makes a segment of no length, which adds nothing to the area
  // or the crossings.
  for (GObj* c = loop.first; c; c = c->next) objLinearizeWorld(c, kMeasureTolerance, Points::add, Points::add, &pts);
  return pts;
}

// Crossings strictly left of (x, y) of a ray towards -x with the polyline.
int32_t leftCrossings(const Points& pts, double x, double y) {
  int32_t n = 0;
  for (size_t k = 2; k + 1 < pts.xy.size(); k += 2) {
    const double px = pts.xy[k - 2], py = pts.xy[k - 1], qx = pts.xy[k], qy = pts.xy[k + 1];
    // One end of the height range is open and the other closed, so a ray through a shared corner
    // is not counted for both segments, and level segments never count.
    if (!((y > py && y <= qy) || (y <= py && y > qy))) continue;
    double f;
    if (safediv(y - qy, py - qy, &f) != 0) continue;
    // For a segment from (2, 0) to (4, 2) and y 1, f is (1 - 2) / (0 - 2) = 0.5, so the crossing
    // lies at 4 + (2 - 4) * 0.5 = 3.
    if (qx + (px - qx) * f < x) ++n;
  }
  return n;
}

}  // namespace

// Finds the node that matches the point or makes one. A node keeps the position of the first point
// that made it, so curve ends that nearly meet are joined there. The search is linear and starts
// from the newest node.
TrimNode* trimNodeAt(TrimArrangement* a, double u, double v) {
  const double p[2] = {u, v};
  for (TrimNode* n = a->nodes; n; n = n->next) {
    const double q[2] = {n->u, n->v};
    if (coincide(p, q)) return n;
  }
  TrimNode* n = nullptr;
  // The edge list is not set here, yet insertAt reads it, so the memory must come back zeroed.
  uAllocT(&n, nullptr, 1);
  n->u = u;
  n->v = v;
  n->next = a->nodes;
  a->nodes = n;
  return n;
}

// Adds a curve as one edge, or a closed curve as two halves, because an edge needs two different
// nodes. A circle thus gives two arcs between opposite points. A half whose ends still meet is
// left out without an error.
int trimAddCurve(TrimArrangement* a, GObj* curve) {
  double p0[3], p1[3];
  if (!curve || !ends(curve, p0, p1)) return -1;
  if (!coincide(p0, p1)) return addEdge(a, curve, p0, p1);
  // Split once only: the halves of a curve of no length meet again.
  for (double t0 : {0.0, 0.5}) {
    GObj* half = nullptr;
    if (objReParam(curve, t0, t0 + 0.5, &half) != 0 || !half) return -1;
    // Held during the work and released below: a half that became an edge lives on through the
    // link's reference, another one goes.
    objRef(half);
    double q0[3], q1[3];
    int rc = ends(half, q0, q1) ? 0 : -1;
    if (rc == 0 && !coincide(q0, q1)) rc = addEdge(a, half, q0, q1);
    objDeRef(&half);
    if (rc != 0) return rc;
  }
  return 0;
}

// Positive when the added edge leaves at the higher angle, negative when at the lower one, and 0
// when the two cannot be told apart.
int trimLinkOrder(const TrimNode* at, const TrimLink* added, const TrimLink* other) {
  const double diff = angleAt(added, at) - angleAt(other, at);
  if (diff < -kAngleEps) return -1;
  if (diff > kAngleEps) return 1;
  // Leaving in one direction: where the two go after a while decides.
  for (int k = 1; k <= kOrderSteps; ++k) {
    double d1[2] = {0, 0}, d2[2] = {0, 0};
    chord(at, added, k, d1);
    chord(at, other, k, d2);
    // The cross product of the other chord with the added one, positive when the added edge lies
    // counter-clockwise: (1, 0) against (0, 1) gives 1. A chord that failed stays zero and decides
    // nothing at this step.
    const double c = d2[0] * d1[1] - d2[1] * d1[0];
    if (c < -kChordEps) return -1;
    if (c > kChordEps) return 1;
  }
  return 0;
}

// Adds the rectangle's sides, cut wherever a node lies on them. Run it after the curves are in,
// because a node made later would not split a side.
void trimAddFrame(TrimArrangement* a, const double rect[4]) {
  const double umin = rect[0], vmin = rect[1], umax = rect[2], vmax = rect[3];
  trimNodeAt(a, umin, vmin);
  trimNodeAt(a, umax, vmin);
  trimNodeAt(a, umax, vmax);
  trimNodeAt(a, umin, vmax);
  struct Side {
    bool uFixed;
    double value;
  };
  const Side sides[4] = {{true, umin}, {false, vmin}, {true, umax}, {false, vmax}};
  double* values = nullptr;
  int32_t capacity = 0;
  for (const Side& side : sides) {
    // Gathers the nodes on this side and sorts them by their other coordinate as they come. A
    // bottom side from 0 to 4 with a curve ending at 1 gives 0, 1 and 4, and so two lines, 0 to 1
    // and 1 to 4.
    int32_t n = 0;
    for (TrimNode* node = a->nodes; node; node = node->next) {
      const double fixed = side.uFixed ? node->u : node->v, other = side.uFixed ? node->v : node->u;
      if (std::fabs(fixed - side.value) >= kTrimNodeMatch) continue;
      if (n >= capacity) {
        auto held = static_cast<uint32_t>(capacity);
        capacity = capacity * 2 + 10;
        uAllocT(&values, &held, capacity);
      }
      int32_t at = n++;
      while (at > 0 && values[at - 1] > other) {
        values[at] = values[at - 1];
        --at;
      }
      values[at] = other;
    }
    for (int32_t k = 0; k + 1 < n; ++k) {
      double p0[3] = {side.value, values[k], 0}, p1[3] = {side.value, values[k + 1], 0};
      // The points were written as for a side of fixed u; a side of fixed v has its coordinates
      // the other way round.
      if (!side.uFixed) {
        std::swap(p0[0], p0[1]);
        std::swap(p1[0], p1[1]);
      }
      GObj* line = lineMake(p0, p1);
      if (!line) continue;
      // The link takes its own reference, so releasing this one frees the line only if it was not
      // added.
      objRef(line);
      trimAddCurve(a, line);
      objDeRef(&line);
    }
  }
  uFree(&values);
}

// Walks the edges in both directions and appends one measured loop for each walk. The marks stay
// on the links, so an arrangement can be traced only once.
void trimTraceLoops(TrimArrangement* a, TrimLoopSet* out) {
  size_t edges = 0;
  for (TrimLink* l = a->links; l; l = l->next) ++edges;
  for (TrimLink* first = a->links; first; first = first->next)
    for (bool forward : {false, true}) {
      const uint8_t mark = forward ? kTrimWalkedForward : kTrimWalkedBackward;
      // This side of the edge already belongs to a loop traced earlier.
      if (first->marks & mark) continue;
      TrimLoop* loop = newLoop(out);
      GObj** tail = &loop->first;
      TrimLink* e = first;
      bool fw = forward;
      // A face uses each edge at most once each way; an arrangement whose
      // curves cross away from the nodes can still send a walk round again.
      for (size_t steps = 0; steps < 2 * edges; ++steps) {
        e->marks |= fw ? kTrimWalkedForward : kTrimWalkedBackward;
        GObj* piece = nullptr;
        // The loops get copies that run in the direction of the walk, so the arrangement can be
        // freed without harm to them.
        if (fw) piece = objDup(e->curve);
        else objReParam(e->curve, 1, 0, &piece);
        if (piece) append(&tail, piece);
        TrimNode* n = fw ? e->end : e->start;
        TrimLink* next = *nextSlot(e, n);
        // The list is used as a ring: past its last edge comes its first. At a node with a single
        // edge this is the same edge, and the walk turns back along it.
        if (!next) next = n->edges;
        e = next;
        fw = startsAt(e, n);
        if (e == first || (e->marks & (fw ? kTrimWalkedForward : kTrimWalkedBackward))) break;
      }
      // Has to come before the next newLoop, which may move the loop.
      trimLoopMeasure(loop);
    }
}

void trimArrangementFree(TrimArrangement* a) {
  while (TrimLink* l = a->links) {
    a->links = l->next;
    objDeRef(&l->curve);
    uFree(&l);
  }
  while (TrimNode* n = a->nodes) {
    a->nodes = n->next;
    uFree(&n);
  }
}

// Sets twice the signed area and the leftmost point, which trimAssignHoles uses as its test point,
// and clears the hole fields. A loop without points gets zeros.
void trimLoopMeasure(TrimLoop* loop) {
  const Points pts = linearized(*loop);
  double area = 0, left[2] = {0, 0};
  if (pts.xy.size() >= 2) {
    left[0] = pts.xy[0];
    left[1] = pts.xy[1];
  }
  for (size_t k = 2; k + 1 < pts.xy.size(); k += 2) {
    const double px = pts.xy[k - 2], py = pts.xy[k - 1], x = pts.xy[k], y = pts.xy[k + 1];
    // Round the unit square counter-clockwise only the top edge adds anything, (1 - 0) * (1 + 1) =
    // 2, twice the area of 1.
    area += (px - x) * (py + y);
    if (x < left[0]) {
      left[0] = x;
      left[1] = y;
    }
  }
  loop->area2 = area;
  loop->leftmost[0] = left[0];
  loop->leftmost[1] = left[1];
  loop->holeOf = -1;
  loop->counter = 0;
}

// Writes indexes into the set's loops, not copies; outers needs room for as many as the set holds.
int32_t trimRegionsFromLoops(const TrimLoopSet* set, int32_t* outers) {
  int32_t n = 0;
  for (int32_t k = 1; k < set->count; ++k)
    if (set->loops[k].area2 > 0) outers[n++] = k;
  return n;
}

// Decides by crossing parity which loops lie inside which outer, then builds one region for each
// outer. The chosen chains move into the regions, so the set afterwards holds only those that
// found no place.
void trimAssignHoles(TrimLoopSet* set, const int32_t* outers, int32_t count, TrimRegion** regions) {
  auto candidate = [set](int32_t k) { return k > 0 && set->loops[k].area2 <= 0; };
  for (int32_t r = 0; r < count; ++r) {
    const TrimLoop& outer = set->loops[outers[r]];
    const Points pts = linearized(outer);
    for (int32_t k = 1; k < set->count; ++k) {
      TrimLoop& c = set->loops[k];
      // A hole must be clearly smaller than its outer, which keeps an outline from becoming a hole
      // in itself: with an outer of 10, a loop of -10 fails since 10.1 is not below 10, while one
      // of -8 passes with 8.08.
      if (!candidate(k) || !(std::fabs(c.area2) * kHoleRatio < outer.area2)) continue;
      c.counter += leftCrossings(pts, c.leftmost[0], c.leftmost[1]);
    }
    for (int32_t k = 1; k < set->count; ++k) {
      TrimLoop& c = set->loops[k];
      // An odd number of crossings to the left means that the leftmost point is inside the outer
      // loop.
      if (c.counter % 2 != 0) c.holeOf = r;
      c.counter = 0;
    }
  }
  *regions = nullptr;
  if (count <= 0) return;
  uAllocT(regions, nullptr, count);
  for (int32_t r = 0; r < count; ++r) {
    TrimRegion& reg = (*regions)[r];
    int32_t holes = 0;
    // Counted first because the array is allocated once, with one entry more for the outer loop.
    for (int32_t k = 1; k < set->count; ++k)
      if (candidate(k) && set->loops[k].holeOf == r) ++holes;
    uAllocT(&reg.loops, nullptr, holes + 1);
    reg.loops[0] = set->loops[outers[r]];
    // The struct copy shares the chain, so the set must let go of it, or trimLoopSetFree would
    // release the region's curves.
    set->loops[outers[r]].first = nullptr;
    reg.loopCount = 1;
    for (int32_t k = 1; k < set->count; ++k) {
      if (!candidate(k) || set->loops[k].holeOf != r) continue;
      reg.loops[reg.loopCount++] = set->loops[k];
      set->loops[k].first = nullptr;
    }
  }
}

void trimLoopSetFree(TrimLoopSet* set) {
  // Chains handed to regions are null here and are passed over.
  for (int32_t k = 0; k < set->count; ++k) freeChain(&set->loops[k].first);
  uFree(&set->loops);
  set->count = set->capacity = 0;
}

namespace {

// Loops into regions with their holes; the set's remaining chains freed.
int32_t regionsOf(TrimLoopSet* set, TrimRegion** regions) {
  std::vector<int32_t> outers(static_cast<size_t>(set->count > 0 ? set->count : 1));
  const int32_t n = trimRegionsFromLoops(set, outers.data());
  trimAssignHoles(set, outers.data(), n, regions);
  trimLoopSetFree(set);
  return n;
}

}  // namespace

Group* trimLoopsInRect(const Group* curves, const double rect[4]) {
  TrimArrangement a{};
  grpForEach(curves, [&a](GObj* o) {
    // A curve that cannot be added is left out, and the rest still form regions.
    if (objInClass(o, "curve") > 0) trimAddCurve(&a, o);
    return 0;
  });
  trimAddFrame(&a, rect);
  TrimLoopSet set{};
  trimTraceLoops(&a, &set);
  // The loops hold their own copies by now.
  trimArrangementFree(&a);
  TrimRegion* regions = nullptr;
  const int32_t n = regionsOf(&set, &regions);
  grpBegin();
  for (int32_t r = 0; r < n; ++r) {
    // A second group opens inside the first, so the region's curves gather here and the clump made
    // from them goes to the outer group.
    grpBegin();
    for (int32_t l = 0; l < regions[r].loopCount; ++l)
      for (GObj* c = regions[r].loops[l].first; c; c = c->next) grpAdd(c);
    Group* members = grpEnd();
    void* made = nullptr;
    if (clumpMake(members, nullptr, &made) == 0 && made) {
      auto* holder = static_cast<Group*>(made);
      // Taken out of its holder first, because the holder is freed next.
      grpAdd(getObj(holder, 0));
      grpFree(holder);
    }
    grpFree(members);
  }
  Group* out = grpEnd();
  FreeRegions(&regions, n);
  return out;
}

// Replaces the trimming of a surface by the loops given. The copies are all made before the
// surface is touched, so a failed reversal or a wrong object returns -1 with the old trimming in
// place. No curves at all means that the surface becomes untrimmed.
int nurbSurfTrimByLoopedCurves(GObj* surface, GObj* const* const* loops, const int32_t* counts,
                               int32_t loopCount) {
  auto isCurve = [](GObj* o) { return o && objInClass(o, "curve") > 0; };
  int32_t curves = 0;
  for (int32_t k = 0; k < loopCount; ++k)
    for (int32_t i = 0; i < counts[k]; ++i)
      if (isCurve(loops[k][i])) ++curves;
  // Each loop forward, then its reversed copy from its last curve back.
  TrimLoopSet set{};
  bool failed = false;
  for (int32_t k = 0; k < loopCount; ++k) {
    bool any = false;
    for (int32_t i = 0; i < counts[k] && !any; ++i) any = isCurve(loops[k][i]);
    // A list without curves makes no loop, so the set gets no empty entries.
    if (!any) continue;
    GObj** tail = &newLoop(&set)->first;
    for (int32_t i = 0; i < counts[k]; ++i)
      if (isCurve(loops[k][i]))
        if (GObj* d = objDup(loops[k][i])) append(&tail, d);
    // The reversed copy has the opposite sign of area, and the sign is what parts outer loops from
    // hole candidates.
    tail = &newLoop(&set)->first;
    for (int32_t i = counts[k] - 1; i >= 0; --i) {
      if (!isCurve(loops[k][i])) continue;
      GObj* r = nullptr;
      if (objReParam(loops[k][i], 1, 0, &r) != 0 || !r) failed = true;
      else append(&tail, r);
    }
  }
  NurbSurf* s = nurbSurfOf(surface);
  if (!s) print("No nurbsurf in group\n");
  if (!s || failed) {
    trimLoopSetFree(&set);
    return -1;
  }
  if (s->owned) objDeRef(&s->owned);
  FreeRegions(&s->regions, s->regionCount);
  s->regionCount = 0;
  if (curves == 0) {
    s->flags &= static_cast<uint8_t>(~kNurbTrimmed);
    trimLoopSetFree(&set);
  } else {
    // newLoop leaves the area at 0, so without this no loop would count as an outer.
    for (int32_t k = 0; k < set.count; ++k) trimLoopMeasure(&set.loops[k]);
    s->regionCount = regionsOf(&set, &s->regions);
    s->flags |= kNurbTrimmed;
  }
  // Comes after the regions and the flag are set, the same order that nurbSurfRead keeps.
  nurbSurfIsoCurves(s, s->iu, s->iv);
  return 0;
}
