// The poly-curve's built-ins ("aPcurve", "aPolyHoles", "aPCLNH"), the loop
// and surface-selection built-ins' registration in their places, flattening
// to plain curves and the hole-free polygon.
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/util.h"
#include "classes/clstool.h"
#include "classes/contain.h"
#include "classes/pcurve.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "freeform/loop.h"
#include "freeform/loopop.h"
#include "freeform/surfselop.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "model/group.h"

namespace {

constexpr uint16_t kMemberClearedFlags = kGobjCtlPtsShown | kGobjHidden;
// Compared with a squared length, so points nearer than about 0.00316 to the last kept one are
// dropped.
constexpr double kDropDistance2 = 1e-5;
constexpr double kCrossSlack = 0.001;
constexpr double kPclnhTolerance = 0.01;

// An object that someone already counts is left alone; only one with a count of zero is freed.
void dropIfUnheld(GObj* obj) {
  if (obj && obj->head.ref == 0) objFree(obj);
}

// Whether h is p or holds p through its holes, at any depth.
bool holds(PcurveObj* h, const PcurveObj* p) {
  // Counting h itself as held is what lets pcurveAttachHoles refuse a pcurve as its own hole.
  if (h == p) return true;
  for (PcurveObj* k = h->firstHole; k; k = k->nextHole)
    if (holds(k, p)) return true;
  return false;
}

bool isCurve(GObj* o) { return objInClass(o, "curve") > 0; }
bool isCompound(GObj* o) { return objInClass(o, "clump") > 0 || objInClass(o, "pcurve") > 0; }
int flattenInto(GObj* o, Group** out) { return objSend(o, objmFlatten, reinterpret_cast<intptr_t>(out)); }

// --- Linear polygons ------------------------------------------------------------------

using Pt2 = double[2];

// Grows in place: twice the capacity plus 2, the points kept.
template <class T>
void grow(T** array, int32_t* capacity) {
  // The old capacity goes in as the number of elements held. The plus 2 lets an empty array grow:
  // 0 becomes 2, 2 becomes 6, 10 becomes 22.
  auto held = static_cast<uint32_t>(*capacity);
  const int32_t cap = *capacity * 2 + 2;
  uAllocT(array, &held, cap);
  *capacity = cap;
}

// Each moveto opens a new polygon. The first one becomes polygon 0, which pcurveLinearizeNH takes
// as the outline; the later ones are its holes.
int moveToPoly(const double* pt, void* data) {
  auto* set = static_cast<LinPolygonSet*>(data);
  if (set->last + 1 >= set->capacity) grow(&set->polys, &set->capacity);
  // Taken after the growth, which may move the array.
  LinPolygon* p = &set->polys[++set->last];
  *p = LinPolygon{10, 0, 0, nullptr};
  uAllocT(&p->pts, nullptr, p->capacity);
  // The output transform is the identity here: the point is in the world.
  p->pts[0][0] = pt[0];
  p->pts[0][1] = pt[1];
  return 0;
}

int lineToPoly(const double* pt, void* data) {
  auto* set = static_cast<LinPolygonSet*>(data);
  // A lineto before any moveto has no polygon to extend and is ignored.
  if (set->last < 0) return 0;
  LinPolygon* p = &set->polys[set->last];
  const double dx = pt[0] - p->pts[p->last][0], dy = pt[1] - p->pts[p->last][1];
  // The distance is measured from the last kept point, so a run of tiny steps still adds a point
  // once it has gone far enough.
  if (dx * dx + dy * dy < kDropDistance2) return 0;
  if (p->last + 1 >= p->capacity) grow(&p->pts, &p->capacity);
  ++p->last;
  p->pts[p->last][0] = pt[0];
  p->pts[p->last][1] = pt[1];
  // The strict test keeps the first of equal points, so a closing point that repeats the start
  // does not become the leftmost.
  if (pt[0] < p->pts[p->leftmost][0]) p->leftmost = p->last;
  return 0;
}

// A freed polygon keeps its place in the set; last at -1 makes findBridge and mergeHole pass over
// it.
void freePolygon(LinPolygon* p) {
  uFree(&p->pts);
  p->capacity = 0;
  p->last = -1;
  p->leftmost = 0;
}

// The crossing of the horizontal line through P nearest on its left, over
// every polygon but the hole that still has points.
struct Bridge {
  int32_t target = -1;
  int32_t edge = -1;
  double x;
};
// The x0 passed in is the floor of the search: a crossing must lie right of it and of the best so
// far, and a tie keeps the earlier edge. A target of -1 means nothing was found.
Bridge findBridge(const LinPolygonSet* set, int32_t hole, const double* P, double x0) {
  Bridge b;
  b.x = x0;
  for (int32_t j = 0; j <= set->last; ++j) {
    const LinPolygon& m = set->polys[j];
    if (j == hole || m.last < 0 || !m.pts) continue;
    for (int32_t k = 1; k <= m.last; ++k) {
      const double* a = m.pts[k - 1];
      const double* c = m.pts[k];
      // An end exactly on the line counts with those below it. With P at y 5, an edge from 5 to 8
      // crosses and one from 2 to 5 does not, so a vertex on a rising chain counts once.
      // Horizontal edges never pass, which keeps the division below from having a zero divisor.
      if (((P[1] - a[1]) < 0) == ((P[1] - c[1]) < 0)) continue;
      const double A = a[0] + (P[1] - a[1]) * (c[0] - a[0]) / (c[1] - a[1]);
      // The slack admits a crossing up to 0.001 right of P, for a hole that touches the edge.
      if (A <= P[0] + kCrossSlack && A > b.x) {
        b.target = j;
        b.edge = k;
        b.x = A;
      }
    }
  }
  return b;
}

// The hole's sense at its leftmost point E: the difference of the slopes
// of its two edges there, a vertical edge standing in by its rise.
double senseAt(const LinPolygon& h, int32_t E) {
  // The last point is taken to repeat the first, so the neighbours step over the duplicate. With
  // last 4, the point before 0 is 3 and the point after 4 is 1.
  const int32_t next = E == h.last ? 1 : E + 1;
  const int32_t prev = E == 0 ? h.last - 1 : E - 1;
  const double dxn = h.pts[next][0] - h.pts[E][0], dyn = h.pts[next][1] - h.pts[E][1];
  const double dxp = h.pts[prev][0] - h.pts[E][0], dyp = h.pts[prev][1] - h.pts[E][1];
  double sn = 0, sp = 0;
  if (safediv(dyn, dxn, &sn) != 0) return dyn;
  if (safediv(dyp, dxp, &sp) != 0) return -dyp;
  // Both edges run rightwards from the leftmost point, so their slopes order them by height. A
  // positive result means the next edge leaves above the previous one, which is clockwise with y
  // upwards; a negative one is counterclockwise.
  return sn - sp;
}

struct Writer {
  Pt2* out;
  int32_t cap;
  int32_t n = 0;
  bool over = false;
  void put(const double* p) {
    if (n >= cap) {
      over = true;
      return;
    }
    out[n][0] = p[0];
    out[n][1] = p[1];
    ++n;
  }
};

// Splices hole i into the polygon that findBridge meets on its left: that polygon up to the
// crossing, across to the hole, once round it, back over the same bridge, then the rest.
void mergeHole(LinPolygonSet* set, int32_t i, double x0) {
  LinPolygon& h = set->polys[i];
  if (h.last < 0 || !h.pts) return;
  const int32_t E = h.leftmost;
  const double P[2] = {h.pts[E][0], h.pts[E][1]};
  const Bridge br = findBridge(set, i, P, x0);
  if (br.target < 0) {
    print("pcurveLinearizeNH: hole without bridge skipped\n");
    // Emptied so that no later hole can bridge to it.
    freePolygon(&h);
    return;
  }
  // The target may be a later hole instead of polygon 0. It then carries this hole's points along
  // when its own turn comes.
  LinPolygon& m = set->polys[br.target];
  const int32_t k = br.edge;
  const double B[2] = {br.x, P[1]};
  const double s = m.pts[k][1] - m.pts[k - 1][1];
  const double D = senseAt(h, E);
  // The hole is walked against the sense that the target's edge implies: a rising edge wants it
  // counterclockwise, a falling one clockwise. When the stored order already runs that way it is
  // followed forward, otherwise backward.
  const bool forward = (s > 0 && D < 0) || (s < 0 && D > 0);
  // Room for m.last + 1 target points, h.last + 1 hole points and the crossing twice. Two closed
  // squares with last 4 each need 5 + 5 + 2 = 12.
  const int32_t cap = m.last + h.last + 4;
  Pt2* merged = nullptr;
  uAllocT(&merged, nullptr, cap);
  Writer w{merged, cap};
  for (int32_t j = 0; j < k; ++j) w.put(m.pts[j]);
  w.put(B);
  int32_t at = E;
  w.put(h.pts[at]);
  // The index wraps at h.last - 1, so h.last steps visit each distinct point and end on E again,
  // closing the hole.
  for (int32_t step = 0; step < h.last; ++step) {
    if (forward) at = at == h.last - 1 ? 0 : at + 1;
    else at = at == 0 ? h.last - 1 : at - 1;
    w.put(h.pts[at]);
  }
  w.put(B);
  for (int32_t j = k; j <= m.last; ++j) w.put(m.pts[j]);
  if (w.over) {
    // Never past the array: the merge is dropped and both loops stay.
    panic("Size mismatch merging holes in pcurveLinearizeNH");
    uFree(&merged);
    return;
  }
  // The splice puts h.last + 3 points before old index k, so a leftmost point at or after k moves
  // by that much: 7 for a hole with last 4.
  if (m.leftmost >= k) m.leftmost += h.last + 3;
  uFree(&m.pts);
  m.pts = merged;
  m.capacity = cap;
  m.last = w.n - 1;
  freePolygon(&h);
}

}  // namespace

void linPolygonSetFree(LinPolygonSet* set) {
  for (int32_t i = 0; i <= set->last; ++i) uFree(&set->polys[i].pts);
  uFree(&set->polys);
  set->capacity = 0;
  set->last = -1;
}

void pcurveLinearizeNH(LinPolygonSet* set) {
  if (set->last < 1 || set->polys[0].last < 0) return;
  // The floor lies one unit left of the outline's leftmost point, so that a crossing exactly at
  // that point still passes the strict test in findBridge.
  const double x0 = set->polys[0].pts[set->polys[0].leftmost][0] - 1.0;
  for (int32_t i = 1; i <= set->last; ++i) mergeHole(set, i, x0);
}

int pcurveLinearizeHoles(GObj* obj, double tol, ObjPtFn moveTo, ObjPtFn lineTo, void* data) {
  PcurveObj* p = pcurveOf(obj);
  if (!p) return -1;
  if (!p->firstHole) return objLinearize(obj, tol, moveTo, lineTo, data);
  LinPolygonSet set{0, -1, nullptr};
  // The transform is kept and cleared only while points are collected; the ctmKeep(-1) below ends
  // the bracket and must stay paired with this call.
  ctmKeep(1);
  ctmClear();
  objLinearize(obj, tol, moveToPoly, lineToPoly, &set);
  ctmKeep(-1);
  pcurveLinearizeNH(&set);
  // Only polygon 0 is sent out, since it has taken in the holes that found a way to it.
  if (set.last >= 0 && set.polys[0].last >= 0) {
    const LinPolygon& poly = set.polys[0];
    for (int32_t j = 0; j <= poly.last; ++j) {
      const double pt[3] = {poly.pts[j][0], poly.pts[j][1], 0.0};
      ObjPtFn fn = j == 0 ? moveTo : lineTo;
      if (fn) fn(pt, data);
    }
  }
  linPolygonSetFree(&set);
  return 0;
}

int pcurveMake(const Group* curves, const FeObj* attrs, Group** out) {
  if (out) *out = nullptr;
  GObj* made = objNew(pcurveClass());
  PcurveObj* p = pcurveOf(made);
  if (!p) return -1;
  if (int rc = objAttrPutList(made, attrs)) {
    dropIfUnheld(made);
    return rc;
  }
  // Read after the attributes are put, because they may change the flag; the copies follow the
  // pcurve's selection and not that of their sources.
  const bool selected = made->flags & kGobjSelected;
  const int32_t temp = objSeams.layerLookup(".temp", 1);
  ContainAppender to(&p->first, kMemberClearedFlags);
  const int rc = grpForEach(curves, [&](GObj* o) {
    if (classToolSeams.spin(1)) return static_cast<int>(FE_INTERRUPT);
    if (temp >= 0 && o->layer == temp) return 0;
    GObj* d = nullptr;
    objCopy(o, &d);
    if (!d) return 0;
    // Joint and reversed bits travel with the copy, the undo mark does not: 0x13 becomes 0x12.
    d->undoMark = static_cast<uint8_t>(o->undoMark & ~kCurveUndoMark);
    to.add(d);
    if (selected) d->flags |= kGobjSelected;
    else d->flags &= static_cast<uint16_t>(~kGobjSelected);
    return 0;
  });
  if (rc != 0) {
    dropIfUnheld(made);
    return rc;
  }
  // Without an out group nothing would hold the new pcurve, so it is dropped.
  if (out) *out = grpObj(made);
  else dropIfUnheld(made);
  return 0;
}

int32_t pcurveAttachHoles(GObj* owner, const Group* candidates) {
  PcurveObj* p = pcurveOf(owner);
  if (!p) return 0;
  int32_t attached = 0;
  grpForEach(candidates, [&](GObj* o) {
    PcurveObj* h = pcurveOf(o);
    // A hole has a single nextHole link, so one that already has an owner cannot join a second
    // list; this also stops a candidate listed twice. Refusing a holder of the owner prevents a
    // cycle, in which the recursion of holds would not end.
    if (!h || h->owner || holds(h, p)) return 0;
    h->owner = p;
    h->nextHole = p->firstHole;
    p->firstHole = h;
    // This is the count the owner's hole list keeps on the hole.
    objRef(h);
    ++attached;
    return 0;
  });
  return attached;
}

int pcurveFlattenCurves(GObj* compound, Group** out) {
  *out = nullptr;
  std::vector<Group*> pending;  // flattened compounds, the newest walked first
  Group* first = nullptr;
  if (int rc = flattenInto(compound, &first)) return rc;
  if (first) pending.push_back(first);
  // Opened only after the first flattening succeeded, so the early return above leaves no group
  // open.
  grpBegin();
  int rc = 0;
  while (!pending.empty() && rc == 0) {
    Group* g = pending.back();
    pending.pop_back();
    rc = grpForEach(g, [&](GObj* o) {
      if (isCurve(o)) {
        if (o->flags & kGobjChanged) objChanged(o, 0);
        grpAdd(o);
      } else if (isCompound(o)) {
        Group* inner = nullptr;
        if (int r = flattenInto(o, &inner)) return r;
        // Nested compounds are queued instead of recursed into; g has already left the vector, so
        // growing it here does not disturb the walk.
        if (inner) pending.push_back(inner);
      }
      return 0;
    });
    grpFree(g);
  }
  // Groups are left here only when the walk stopped early.
  for (Group* g : pending) grpFree(g);
  // The group is closed on failure too, to match grpBegin, and then freed.
  Group* result = grpEnd();
  if (rc != 0) {
    grpFree(result);
    return rc;
  }
  *out = result;
  return 0;
}

// --- Built-ins ----------------------------------------------------------------------------

int aPcurve(void* group, const FeObj* attrs, void** out) {
  Group* made = nullptr;
  const int rc = pcurveMake(static_cast<const Group*>(group), attrs, &made);
  *out = made;
  return rc;
}

int aPolyHoles(void* owners, void* holes) {
  const auto* g = static_cast<const Group*>(owners);
  // Only the first object of the owners group receives holes.
  GObj* owner = g ? getObj(g, 0) : nullptr;
  pcurveAttachHoles(owner, static_cast<const Group*>(holes));
  return 0;
}

namespace {

int logMove(const double* p, void*) {
  print("[%g %g 0] aMoveTo\n", p[0], p[1]);
  return 0;
}
int logDraw(const double* p, void*) {
  print("[%g %g 0] aDrawTo\n", p[0], p[1]);
  return 0;
}

}  // namespace

int aPCLNH(void* group) {
  grpForEach(static_cast<const Group*>(group), [](GObj* o) {
    if (pcurveOf(o)) pcurveLinearizeHoles(o, kPclnhTolerance, logMove, logDraw, nullptr);
    return 0;
  });
  return 0;
}

// The selection attributes are set up before the built-ins of the surface selection are installed;
// pcurveBuiltinsExit undoes them.
void pcurveBuiltinsInit() {
  feInstallOpDS<aPcurve>("aPcurve", "Q[group]O#Q/group attrs # pcurve/");
  feInstallOpDS<aPolyFace>("aPolyFace", "!Q i#Q");
  feInstallOpDS<aPolyLine>("aPolyLine", "!Q#Q");
  feInstallOpDS<aPolyHoles>("aPolyHoles", "!QQ");
  feInstallOpDS<aPCLNH>("aPCLNH", "!Q");
  surfSelectAttrsInit();
  feInstallOpDS<aSurfSelect>("aSurfSelect", "!O#i");
  feInstallOpDS<aSurfToggle>("aSurfToggle", "!Ii");
  feInstallOpDS<aSurfDeSelect>("aSurfDeSelect", "!");
  feInstallOpDS<aSurfDrawSelect>("aSurfDrawSelect", "!");
  feInstallOpDS<aSurfGroup>("aSurfGroup", "!Q[group]i");
  feInstallOpDS<aSurfLayer>("aSurfLayer", "!");
  feInstallOpDS<aLoopSetJoint>("aLoopSetJoint", "!Q[group]i");
  feInstallOpDS<aLoopDiv4InView>("aLoopDiv4", "!Q[group]ii");
}

void pcurveBuiltinsExit() {
  surfSelectAttrsExit();
  loopClose();
}
