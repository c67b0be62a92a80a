// One daSnap gathers the objects under the cursor into a candidate list on
// the stack (at most kSnapMaxCands), each holding a counted reference: the
// drawing's own objects, transformed copies of compound members and the
// construction lines the letters add (the last two owned by the list). The
// letters then test points through daBetter, which keeps the one best point
// of the whole snap; a stop (' ' or the end) takes it when it lies within
// the hit radius. Nothing of the list outlives the call: the snapped
// objects are referenced again by the state before the list is released.
#include "tools/snap.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/alloc.h"
#include "base/translate.h"
#include "base/util.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/clstool.h"
#include "classes/grid.h"
#include "classes/line.h"
#include "fe/class.h"
#include "gx/dpmouse.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/isect.h"
#include "model/layer.h"
#include "model/layerc.h"
#include "model/numsimple.h"
#include "model/plane.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "tools/ietrack.h"
#include "tools/pick.h"
#include "ui/event.h"
#include "view/doc.h"
#include "view/modelvars.h"
#include "view/vwdraw.h"
#include "view/vwmodel.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

// Finds the point a cursor position snaps to, by running a string of letters over the objects near
// the cursor. daSnap fills a Run, gathers candidates and lets evaluate read the string; each
// letter offers points or adds construction lines, and a stop takes the best one or goes on.
// Without a hit the free point on the plane is the answer. The caller's SnapState carries previous
// points, sampled directions and the result between calls, so daBegin and daEnd must bracket a
// series of snaps. snapConnect makes it all reachable through the seams.
struct Cand {
  uint16_t kind;   // 0 an object of the drawing, else the letter that made the construction line
  uint16_t flags;  // kSnapLineKept: a feedback line that stays unchanged
  GObj* obj;
  const char* label;
  bool curve;
};

struct Best {
  Vect3 point;
  Vect3 screen;  // z is the screen depth
  double dist;   // squared pixels; DBL_MAX while none
  int32_t code;  // 0 while none
  int32_t count;
  int32_t cand[2];
  double param[2];
};

// Everything one daSnap call needs, zeroed at its start. r and r2 belong together: whoever changes
// the radius must square it again, because stops compare squared distances.
struct Run {
  SnapState* s;
  double probe[2];
  double r, r2;
  RECT rect;
  int32_t depth;
  bool inVolume;
  int32_t n;
  Cand* cands;
  Best best;
  uint32_t clock;
  // Points and pairs tested; the clock is read only after kWorkPerCheck more.
  int64_t work;
  int64_t workChecked;
  bool spun;
  bool abandoned;
  // The button as last read: once at the start and at each time check, since
  // every look at the mouse takes waiting input.
  bool down;
  // 'i' and 'B'/'f': pairs whose first index lies below this were tested.
  int32_t iReached;
  int32_t bfReached;
  bool planeOn;
  double plane[4];
  Vect3 free;
  int32_t construction;  // layer numbers, -1 when there is none
  int32_t temp;
  const char* classFilter;  // the letter's class in square brackets, or null
};

int64_t allocations = 0;
constexpr int64_t kWorkPerCheck = 256;
// A curve pair weighs as much as eight points, so 32 pairs alone are enough to reach the next look
// at the clock.
constexpr int64_t kWorkPerPair = 8;
int32_t lastCandidates = 0;

// Letters, their disable bits (the document's snap settings) and labels.
struct LetterRow {
  char letter;
  uint32_t disable;
  const char* label;
};
constexpr LetterRow kLetters[] = {
    {'n', 0, ""},          {'e', 0x2, "endpoint"},      {'m', 0x4, "midpoint"},      {'%', 0x100, "%point"},
    {'c', 0x20, "center"}, {'q', 0x40, "quadrant"},     {'v', 0x80, "vertex"},       {'i', 0x1, "intersect"},
    {'B', 0x200, "behind"}, {'f', 0x200, "front"},      {'p', 0, "perpendicular"},   {'t', 0, "tangent"},
    {'o', 0, "on"},        {'g', 0x400, "grid"},        {'a', 0, "align:^0"},        {'A', 0, "align:^0"},
    {'z', 0, "zero"},
};

// Codes such as 'b', 'r' and 'R' have no row, so they cannot be disabled and have an empty label.
const LetterRow* letterRow(int32_t code) {
  for (const LetterRow& r : kLetters)
    if (r.letter == code) return &r;
  return nullptr;
}

double sq(double v) { return v * v; }

void toScreen(const double p[3], double out[3]) { vwWorldToScreen(p, out); }

bool onLayer(const GObj* o, int32_t layer) { return layer >= 0 && o->layer == layer; }

// A failed lookup becomes -1, which onLayer never matches, so a missing layer simply excludes
// nothing.
int32_t layerNumber(const char* name) {
  const char* local = name;
  translate(0, name, &local);
  const int32_t n = layerLookup(local, 0);
  return n < 0 ? -1 : n;
}

// ---- The acceptance test --------------------------------------------------------------------

// Records the point when it beats the best so far; objects: count of a[] used.
bool daBetter(Run& run, const double p[3], int32_t code, int32_t count, const int32_t* cand, const double* param) {
  ++run.work;
  // With the state's plane on, a point more than 0.001 off it is refused however close it looks on
  // the screen.
  if (run.planeOn && std::fabs(vectDot3(run.plane, p) + run.plane[3]) > 0.001) return false;
  double sc[3];
  toScreen(p, sc);
  const double d = sq(sc[0] - run.probe[0]) + sq(sc[1] - run.probe[1]);
  Best& b = run.best;
  // Distances within 0.1 count as equal and the smaller screen depth decides. With a best of 4.0,
  // a point at 3.8 wins, one at 4.05 wins only with a smaller depth, and one at 4.2 loses.
  if (!(d < b.dist - 0.1)) {
    if (d >= b.dist + 0.1) return false;
    if (b.code != 0 && !(sc[2] < b.screen[2])) return false;
  }
  vectCopy3(p, b.point);
  vectCopy3(sc, b.screen);
  b.dist = d;
  b.code = code;
  b.count = count;
  for (int32_t k = 0; k < 2; ++k) {
    // Unused slots get -1. Because k < count is tested first, callers with no object may pass null
    // for cand and param.
    b.cand[k] = k < count ? cand[k] : -1;
    b.param[k] = k < count ? param[k] : -1;
  }
  return true;
}

bool better1(Run& run, const double p[3], int32_t code, int32_t i, double t) {
  return daBetter(run, p, code, 1, &i, &t);
}

// ---- Candidates -----------------------------------------------------------------------------

bool addCand(Run& run, GObj* obj, uint16_t kind, bool owned, const char* label = nullptr) {
  if (run.n >= kSnapMaxCands) {
    if (owned) objFree(obj);
    return false;
  }
  // The list holds one reference: a new object comes with none.
  if (!owned || obj->head.ref == 0) objRef(obj);
  ++run.work;
  run.cands[run.n++] = Cand{kind, 0, obj, label, objInClass(obj, "curve") > 0};
  return true;
}

void releaseCands(Run& run) {
  for (int32_t i = 0; i < run.n; ++i) objDeRefT(&run.cands[i].obj);
  run.n = 0;
}

int32_t outcode(int32_t x, int32_t y, const RECT& r) {
  return (x < r.left ? 1 : 0) | (y < r.top ? 2 : 0) | (x > r.right ? 4 : 0) | (y > r.bottom ? 8 : 0);
}

// Whether the object's box, its eight corners on the screen, is wholly on one
// side of the candidate rectangle.
bool boxOutside(const GObj* o, const RECT& r) {
  double v[6];
  cboxToDoubles(6, o->box, v);
  int32_t all = 0xF;
  for (int32_t k = 0; k < 8; ++k) {
    // Bits 0, 1 and 2 of k choose the low or high x, y and z: k = 5 takes v[3], v[1], v[5].
    const double c[3] = {v[(k & 1) ? 3 : 0], v[(k & 2) ? 4 : 1], v[(k & 4) ? 5 : 2]};
    double sc[3];
    toScreen(c, sc);
    // Converting a double beyond the int range is undefined in C++, and far corners can project
    // that far out, so the value is limited first.
    const auto clampInt = [](double d) {
      return static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
    };
    all &= outcode(clampInt(sc[0]), clampInt(sc[1]), r);
    if (!all) return false;
  }
  return all != 0;
}

int daCollect(GObj* obj, Run& run);

int collectMember(void* item, void* data) {
  auto& run = *static_cast<Run*>(data);
  auto* o = static_cast<GObj*>(item);
  if (!boxOutside(o, run.rect)) daCollect(o, run);
  return 0;
}

bool pickHit(GObj* obj) {
  // Discards a hit left over from an earlier pick, so that the test below sees only this object's.
  pickTakeHit();
  const int rc = objPick(obj);
  return pickTakeHit() != 0 || rc != 0;
}

// Descends into compounds and adds what the pick rectangle hits. Hidden or masked objects are
// dropped, except below a volume. Members of a top-level clump are collected at depth 0 and so
// count as the drawing's own objects; members of other compounds are copied. It returns 0 even
// when the list is full, so the enumeration just runs on without effect.
int daCollect(GObj* obj, Run& run) {
  if (run.n >= kSnapMaxCands) return 0;
  if (obj->flags & kGobjDragged) return 0;
  if ((obj->flags & (kGobjHidden | kGobjMasked)) && !run.inVolume) return 0;
  if (obj->viewNo && obj->viewNo != vwGetCurViewNo()) return 0;
  if (!pickHit(obj)) return 0;
  if (objIsCompound(obj) <= 0) {
    if (run.depth == 0) {
      addCand(run, obj, 0, false);
      return 0;
    }
    GObj* copy = nullptr;
    // The member's coordinates are those of its compound, so the candidate is a copy put through
    // the matrix kept since gather. addCand frees the copy if there is no room.
    if (objCopyXform(obj, ctmGetKept(), &copy) == 0 && copy) {
      ++allocations;
      addCand(run, copy, 0, true);
    }
    return 0;
  }
  if (run.depth == 0 && objInClass(obj, "clump") > 0) {
    objEnumMembers(obj, collectMember, &run, 0);
    return 0;
  }
  ++run.depth;
  if (objInClass(obj, "surface") > 0) {
    // Depth is already raised here, so the edges come in as transformed copies, while the surface
    // itself is added as it is.
    objEnumEdges(obj, collectMember, &run);
    addCand(run, obj, 0, false);
  } else if (objInClass(obj, "volume") > 0) {
    const bool was = run.inVolume;
    run.inVolume = true;
    objEnumMembers(obj, collectMember, &run, 0);
    // The old value is restored, not false, because a volume may lie within another.
    run.inVolume = was;
  } else {
    objEnumMembers(obj, collectMember, &run, 0);
  }
  --run.depth;
  return 0;
}

int collectTop(GObj* obj, void* data) { return daCollect(obj, *static_cast<Run*>(data)); }

void gather(Run& run) {
  Model* model = vwGetCurModel();
  Sieve* sieve = model ? model->sieve : nullptr;
  if (!sieve) return;
  // The matrix must be kept for the whole enumeration, since daCollect reads it for each member;
  // the call with -1 ends that.
  ctmKeep(1);
  pickSetRect(&run.rect);
  sieveEnum(sieve, collectTop, &run, 0, &run.rect, 0, 0);
  ctmKeep(-1);
}

// The feedback's construction lines (not grid lines) stay candidates.
void addFeedbackLines(Run& run) {
  for (int32_t i = 0;; ++i) {
    SnapLine line{};
    if (trackSnapSeams.feedbackLine(i, &line) != 0) break;
    if (line.kind == 'g' || !line.obj) continue;
    // The feedback still owns these lines, so the list adds its own reference. The flag is set
    // only if the line found room, as otherwise run.n - 1 would be another candidate.
    if (addCand(run, line.obj, static_cast<uint16_t>(line.kind), false, line.label))
      run.cands[run.n - 1].flags = kSnapLineKept;
  }
}

// ---- Time -----------------------------------------------------------------------------------

// live: the mouse as it is now (input taken), else as the messages left it.
bool mouseFar(Run& run, bool live) {
  POINT here{};
  run.down = (live ? dpGetMouse(&here) : dpMouseNow(&here)) != 0;
  return std::fabs(here.x - run.probe[0]) > 12 || std::fabs(here.y - run.probe[1]) > 12;
}

// False when the snap is abandoned.
bool daTimeCheck(Run& run) {
  if (run.abandoned) return false;
  // So little done since the last reading takes no measurable time; the
  // clock is left unread (a virtual clock moves at every reading).
  if (run.work - run.workChecked < kWorkPerCheck) return true;
  run.workChecked = run.work;
  const uint32_t now = uTicks();
  if (now - run.clock > kSnapTickBudget) {
    if (mouseFar(run, true)) {
      run.abandoned = true;
      return false;
    }
    run.clock = now;
    if (!run.spun) {
      run.spun = true;
      classToolSeams.busy(true);
      trackSnapSeams.clearFeedback(1);
    }
  }
  if (run.spun) classToolSeams.spin(1);
  return true;
}

// ---- The letters ----------------------------------------------------------------------------

bool plainObject(const Run& run, const Cand& c) { return c.kind == 0 && !onLayer(c.obj, run.temp); }

bool inFilter(const Run& run, const Cand& c) { return !run.classFilter || objInClass(c.obj, run.classFilter) > 0; }

void letterParams(Run& run, int32_t code, const double* params, int32_t count) {
  for (int32_t i = 0; i < run.n; ++i) {
    const Cand& c = run.cands[i];
    if (!plainObject(run, c) || !inFilter(run, c)) continue;
    if (code == 'm' || code == '%') {
      // Midpoints and percentage points of endless helper lines mean little, so the construction
      // layer is left out; closed curves are skipped for 'm' but not for '%'.
      if (onLayer(c.obj, run.construction)) continue;
      if (code == 'm' && objIsClosed(c.obj) > 0) continue;
    }
    for (int32_t k = 0; k < count; ++k) {
      double p[3];
      if (objEvalPt(c.obj, params[k], p) != 0) continue;
      better1(run, p, code, i, params[k]);
    }
  }
}

struct PointVisit {
  Run* run;
  int32_t cand;
  int32_t code;
  bool skipCentre;
  Vect3 centre;
};

int visitVertex(void* item, void* data) {
  auto& v = *static_cast<PointVisit*>(data);
  const auto* p = static_cast<const double*>(item);
  // The limit is a squared distance, so only a point within 1e-15 of the arc's centre is dropped.
  if (v.skipCentre && vectDistSq3(p, v.centre) < 1e-30) return 0;
  better1(*v.run, p, v.code, v.cand, -1);
  return 0;
}

void letterVertices(Run& run) {
  for (int32_t i = 0; i < run.n; ++i) {
    const Cand& c = run.cands[i];
    if (!plainObject(run, c) || !inFilter(run, c)) continue;
    PointVisit v{&run, i, 'v', false, {}};
    const bool shown = c.obj->flags & kGobjCtlPtsShown;
    if (!shown && objInClass(c.obj, "arc") > 0) {
      double radius = 0;
      // The centre is skipped only if arcInfo could deliver it. With control points shown, they
      // are enumerated instead and nothing is left out.
      v.skipCentre = arcInfo(reinterpret_cast<const ArcObj*>(c.obj), v.centre, &radius, nullptr, nullptr) == 0;
    }
    if (shown)
      objEnumPts(c.obj, visitVertex, &v, 0);
    else
      objEnumSnapPts(c.obj, visitVertex, &v, 0);
  }
}

struct ExtremeVisit {
  Run* run;
  int32_t cand;
};

int visitExtreme(double t, void* data) {
  auto& v = *static_cast<ExtremeVisit*>(data);
  double p[3];
  if (objEvalPt(v.run->cands[v.cand].obj, t, p) == 0) better1(*v.run, p, 'q', v.cand, t);
  return 0;
}

void letterQuadrants(Run& run) {
  for (int32_t i = 0; i < run.n; ++i) {
    const Cand& c = run.cands[i];
    if (!plainObject(run, c) || !inFilter(run, c)) continue;
    ExtremeVisit v{&run, i};
    // Asks the object for its extreme parameters between 0 and 1; each one comes back through
    // visitExtreme, which turns it into a point.
    ArcExtremeBlock block{0.0, 1.0, 1, visitExtreme, &v};
    objSend(c.obj, objmExtremeParams, reinterpret_cast<intptr_t>(&block));
  }
}

// Offers only centres that afterResult remembered, so an arc has to be snapped once before its
// centre can be. The point carries no object.
void letterCentres(Run& run) {
  for (int32_t i = 0;; ++i) {
    int32_t key = 0;
    double p[3];
    if (trackSnapSeams.remembered(i, &key, p) != 0) break;
    if (key == 'c') daBetter(run, p, 'c', 0, nullptr, nullptr);
  }
}

bool isCurve(const Cand& c) { return c.curve; }

// All intersections of the pair; false when the time check abandoned.
void intersectPair(Run& run, int32_t i, int32_t j, double tol) {
  IsectReq req{};
  req.curveA = run.cands[i].obj;
  req.curveB = run.cands[j].obj;
  req.tol = tol;
  const int count = intersect(&req);
  // A crossing of two grid lines is recorded as a grid point without objects, which also keeps
  // daSnap from refining it.
  const bool grid = run.cands[i].kind == 'g' && run.cands[j].kind == 'g';
  for (int k = 0; k < count; ++k) {
    double p[3], t[2] = {-1, -1};
    req.getPoint(&req, k, p);
    if (req.getParams) req.getParams(&req, k, &t[0], &t[1]);
    const int32_t pair[2] = {i, j};
    if (grid)
      daBetter(run, p, 'g', 0, nullptr, nullptr);
    else
      daBetter(run, p, 'i', 2, pair, t);
  }
  if (req.release) req.release(&req);
}

void letterIntersections(Run& run) {
  // This coarse tolerance is enough to choose a pair; refineIntersection computes the winner again
  // with 1e-7 in place of 0.1.
  const double tol = 0.1 / vwGetCurOutScale();
  const int32_t from = run.iReached;
  run.iReached = run.n;
  for (int32_t i = 0; i < run.n; ++i) {
    if (!isCurve(run.cands[i])) continue;
    // Starting at from skips pairs tested by an earlier 'i'. If that one saw 5 candidates and 'g'
    // added 2, only j = 5 and 6 are tried: 11 pairs instead of 21.
    for (int32_t j = std::max(i + 1, from); j < run.n; ++j) {
      if (!isCurve(run.cands[j])) continue;
      intersectPair(run, i, j, tol);
      run.work += kWorkPerPair;
      // Leaving early needs no signal here, since evaluate finds the snap abandoned at its next
      // character.
      if (!daTimeCheck(run)) return;
    }
  }
}

void letterApparent(Run& run, int32_t code) {
  const int32_t from = run.bfReached;
  run.bfReached = run.n;
  // One deadline covers the whole letter, not each pair.
  const uint32_t deadline = uTicks() + 30;
  for (int32_t i = 0; i < run.n; ++i) {
    const Cand& a = run.cands[i];
    if (a.kind != 0 || !isCurve(a)) continue;
    for (int32_t j = std::max(i + 1, from); j < run.n; ++j) {
      const Cand& b = run.cands[j];
      if (b.kind != 0 || !isCurve(b)) continue;
      int32_t count = 0;
      uint32_t capacity = 0;
      IsectParamPt* pa = nullptr;
      IsectParamPt* pb = nullptr;
      curveApparentIntersect(a.obj, 0, b.obj, 0, &count, &capacity, &pa, &pb, deadline);
      run.work += kWorkPerPair;
      for (int32_t k = 0; k < count; ++k) {
        double za[3], zb[3];
        toScreen(pa[k].point, za);
        toScreen(pb[k].point, zb);
        const double dz = za[2] - zb[2];
        // Nearly equal depths mean that the curves really meet there, which is the business of
        // 'i'.
        if (std::fabs(dz) < 1e-10) continue;
        // 'B' keeps the curve behind, 'f' the one in front.
        const bool onB = (dz >= 0) == (code == 'B');
        // The curve the point lies on comes first, so it ends up in s->obj with its own parameter
        // and the other curve in s->obj2.
        const int32_t pair[2] = {onB ? j : i, onB ? i : j};
        const double t[2] = {onB ? pb[k].t : pa[k].t, onB ? pa[k].t : pb[k].t};
        daBetter(run, onB ? pb[k].point : pa[k].point, code, 2, pair, t);
      }
      // The arrays belong to this one pair and start as null, so they are freed here before the
      // next pair gets its own.
      uFree(&pa);
      uFree(&pb);
    }
  }
}

void letterPerpTan(Run& run, int32_t code) {
  const SnapState* s = run.s;
  if (s->prevCount <= 0) return;
  const double* last = s->prevPts[s->prevCount - 1];
  double sc[3];
  toScreen(last, sc);
  // Within 5 pixels of the previous point (25 squared) there is no useful direction, so nothing is
  // offered.
  if (sq(sc[0] - run.probe[0]) + sq(sc[1] - run.probe[1]) < 25) return;
  for (int32_t i = 0; i < run.n; ++i) {
    const Cand& c = run.cands[i];
    if (c.kind != 0 || !inFilter(run, c)) continue;
    double t = 0, foot[3];
    const int rc = code == 'p' ? objPerp(c.obj, run.free, last, &t, foot, 0)
                               : objTanFromPt(c.obj, run.free, last, &t, foot, 0);
    if (rc == 1) better1(run, foot, code, i, t);
  }
}

// Compares distances itself instead of using daBetter, because objNearest2d already yields the
// squared one. Unlike most letters it also accepts construction and grid lines.
void letterNearest(Run& run) {
  for (int32_t i = 0; i < run.n; ++i) {
    const Cand& c = run.cands[i];
    if (!inFilter(run, c)) continue;
    ++run.work;
    double d = -1, t = -1, tolerance = 0.1;
    if (objNearest2d(c.obj, run.probe, &tolerance, nullptr, &d, &t, reinterpret_cast<void*>(4)) != 0) continue;
    if (d < 0 || d > run.r2) continue;
    double p[3];
    if (objEvalPt(c.obj, t, p) != 0) continue;
    if (run.planeOn && std::fabs(vectDot3(run.plane, p) + run.plane[3]) > 0.001) continue;
    // The handicap lets a real object win over a helper line: a construction line at 4.0 counts as
    // 4.5, so an object at 4.3 is preferred in either order.
    if (onLayer(c.obj, run.construction)) d += 0.5;
    if (!(d < run.best.dist)) continue;
    Best& b = run.best;
    vectCopy3(p, b.point);
    toScreen(p, b.screen);
    // Stored slightly smaller, so a later curve at the same distance does not replace this one.
    b.dist = d - 0.01;
    b.code = 'o';
    b.count = 1;
    b.cand[0] = i;
    b.cand[1] = -1;
    b.param[0] = t;
    b.param[1] = -1;
  }
}

void letterGrid(Run& run) {
  const double device[2] = {run.probe[0], run.probe[1]};
  Group* lines = gridMakeLines(device);
  if (!lines) return;
  grpForEach(lines, [&](GObj* o) {
    // This reference keeps the line alive when the group is freed below. addCand sees a non-zero
    // count and takes it over without adding another.
    objRef(o);
    if (addCand(run, o, 'g', true)) ++allocations;
    return 0;
  });
  grpFree(lines);
}

// A construction line from start along the world direction, on "Construction".
GObj* constructionLine(const double start[3], const double end[3]) {
  GObj* line = lineMake(start, end);
  if (!line) return nullptr;
  ++allocations;
  const char* layer = "Construction";
  translate(0, layer, &layer);
  layerNameSet(line, layer, static_cast<int32_t>(std::strlen(layer)), 0);
  return line;
}

// Adds a line for each direction that passes within the hit radius of the cursor on the screen.
// Several may pass; 'i' can then cross them with each other, and 'o' can snap to them.
void alignThrough(Run& run, const double start[3], const SnapDir* dirs, int32_t count) {
  double s0[3];
  toScreen(start, s0);
  const double d[2] = {run.probe[0] - s0[0], run.probe[1] - s0[1]};
  const double threshold = run.r * 4096;
  for (int32_t k = 0; k < count && run.n < kSnapMaxCands; ++k) {
    double tip[3], s1[3];
    toScreen(vectAdd3(start, dirs[k].dir, tip), s1);
    double e[2] = {s1[0] - s0[0], s1[1] - s0[1]};
    const double len = std::hypot(e[0], e[1]);
    // A direction seen end-on has no length on the screen and cannot be aimed at.
    if (!(len > 0)) continue;
    // The screen direction scaled to 4096, as integers.
    e[0] = std::nearbyint(e[0] / len * 4096);
    e[1] = std::nearbyint(e[1] / len * 4096);
    // The cross product is the distance from the line times 4096. With r = 8, direction (4096, 0)
    // and a cursor offset of (100, 5) it is -20480, below the limit of 32768, so the line is
    // taken.
    if (!(std::fabs(d[0] * e[1] - d[1] * e[0]) < threshold)) continue;
    const double es[2] = {s1[0] - s0[0], s1[1] - s0[1]};
    const double t = (d[0] * es[0] + d[1] * es[1]) / (es[0] * es[0] + es[1] * es[1]);
    double end[3];
    // t places the cursor's foot along the direction; doubling it puts the foot in the middle of
    // the line. A negative t simply extends the line the other way.
    vectAdd3(start, vectScale(3, 2 * t, dirs[k].dir, end), end);
    if (GObj* line = constructionLine(start, end)) addCand(run, line, 'a', true, dirs[k].label);
  }
}

void letterAlign(Run& run, int32_t code) {
  const SnapState* s = run.s;
  SnapDir dirs[kSnapMaxDirs];
  int32_t count = trackSnapSeams.alignDirs(code == 'a' ? 0 : 1, dirs, kSnapMaxDirs);
  // The work plane's normal is added only if there is room, and only for 'A'.
  if (code == 'A' && count < kSnapMaxDirs) {
    vwWPVect(2, dirs[count].dir);
    dirs[count++].label = "z";
  }
  // 'a' aligns with the latest previous point alone, while 'A' goes through every previous point
  // and then every remembered one.
  if (code == 'a') {
    if (s->prevCount > 0) alignThrough(run, s->prevPts[s->prevCount - 1], dirs, count);
    return;
  }
  for (int32_t i = 0; i < s->prevCount; ++i) alignThrough(run, s->prevPts[i], dirs, count);
  for (int32_t i = 0;; ++i) {
    int32_t key = 0;
    double p[3];
    if (trackSnapSeams.remembered(i, &key, p) != 0) break;
    alignThrough(run, p, dirs, count);
  }
}

void letterTangentLines(Run& run) {
  const SnapState* s = run.s;
  if (s->prevCount <= 0) return;
  const double* start = s->prevPts[s->prevCount - 1];
  double s0[3];
  toScreen(start, s0);
  for (int32_t k = 0; k < s->dirCount && run.n < kSnapMaxCands; ++k) {
    double tip[3], s1[3];
    toScreen(vectAdd3(start, s->dirs[k], tip), s1);
    const double e[2] = {s1[0] - s0[0], s1[1] - s0[1]};
    const double ee = e[0] * e[0] + e[1] * e[1];
    if (!(ee > 0)) continue;
    const double t = ((run.probe[0] - s0[0]) * e[0] + (run.probe[1] - s0[1]) * e[1]) / ee;
    const double f[2] = {s0[0] + t * e[0], s0[1] + t * e[1]};
    // The foot f is the point of the screen line nearest the cursor, and it has to lie inside the
    // hit radius.
    if (!(sq(run.probe[0] - f[0]) + sq(run.probe[1] - f[1]) < run.r2)) continue;
    double end[3];
    vectAdd3(start, vectScale(3, 2 * t, s->dirs[k], end), end);
    // sampleCurve stores directions in pairs, so even indices are tangents and odd ones
    // perpendiculars.
    if (GObj* line = constructionLine(start, end)) addCand(run, line, (k % 2) ? 'p' : 't', true);
  }
}

// The plane 'r' and 'R' round on: the state's when its flag is set, else the work plane's.
void roundingPlane(const Run& run, double plane[4]) {
  if (run.planeOn)
    std::memcpy(plane, run.plane, sizeof(double) * 4);
  else
    vwGetWPEquation(plane);
}

// Casts the pixels one step either side of the cursor onto the plane: a probe at (100, 50) uses
// (99, 49) and (101, 51). The swap at the end makes lo <= hi in each component, whatever way the
// view is turned.
void pixelCorners(const Run& run, double lo[3], double hi[3]) {
  double plane[4];
  roundingPlane(run, plane);
  double normal[3];
  vwWPVect(2, normal);
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t px[2] = {static_cast<int32_t>(run.probe[0]) + (k ? 1 : -1),
                           static_cast<int32_t>(run.probe[1]) + (k ? 1 : -1)};
    double w[3];
    vwScreenToWPlane(px, w);
    wpLineToPlane(normal, w, plane, k ? hi : lo);
  }
  for (int32_t c = 0; c < 3; ++c)
    if (lo[c] > hi[c]) std::swap(lo[c], hi[c]);
}

// Changes only the free point, not the best one, so it shows when no snap point is taken. It has
// to stand before the 'n' or the end that uses it.
void letterSimplest(Run& run) {
  double lo[3], hi[3];
  pixelCorners(run, lo, hi);
  numSimplestBetween(3, lo, hi, run.free);
}

void letterDecimal(Run& run) {
  double lo[3], hi[3];
  pixelCorners(run, lo, hi);
  for (int32_t c = 0; c < 3; ++c) {
    const double h = (hi[c] - lo[c]) / 2;
    if (!(h > 0)) continue;
    // The largest power of ten not above half the range. For 1.20 to 1.26, h is 0.03 and the step
    // 0.01, so 1.2345 becomes 1.23.
    const double step = std::pow(10.0, std::floor(std::log10(h)));
    run.free[c] = std::nearbyint(run.free[c] / step) * step;
  }
  double plane[4];
  roundingPlane(run, plane);
  // Rounding each component by itself can move the point off the plane, so it is put back on it.
  wpProjectPt(run.free, plane, run.free);
}

// 'H': "<digits>" sets the radius (at most 12 characters read), a bare 'H' halves it.
const unsigned char* letterRadius(Run& run, const unsigned char* at) {
  if (*at != '<') {
    run.r = std::max<double>(kSnapMinRadius, std::floor(run.r / 2));
  } else {
    int64_t v = 0;
    int32_t k = 1;
    bool closed = false;
    for (; k <= 12 && at[k]; ++k) {
      if (at[k] == '>') {
        closed = true;
        break;
      }
      if (at[k] >= '0' && at[k] <= '9') v = v * 10 + (at[k] - '0');
    }
    if (closed) {
      run.r = snapClampRadius(v);
      at += k + 1;
    }
  }
  run.r2 = run.r * run.r;
  return at;
}

void runLetter(Run& run, int32_t code) {
  const uint32_t disabled = trackSnapSeams.disabled();
  // A disabled letter is skipped silently, as if it were not in the string.
  if (const LetterRow* row = letterRow(code); row && (row->disable & disabled)) return;
  switch (code) {
    case 'e': {
      constexpr double kEnds[] = {0, 1};
      letterParams(run, 'e', kEnds, 2);
      break;
    }
    case 'm': {
      constexpr double kMid[] = {0.5};
      letterParams(run, 'm', kMid, 1);
      break;
    }
    case '%': {
      const double* pcts = nullptr;
      const int32_t count = trackSnapSeams.percents(&pcts);
      for (int32_t k = 0; k < count; ++k) {
        // Percentages become curve parameters: 25 is tried at 0.25.
        const double t = pcts[k] / 100;
        letterParams(run, '%', &t, 1);
      }
      break;
    }
    case 'c': letterCentres(run); break;
    case 'q': letterQuadrants(run); break;
    case 'v': letterVertices(run); break;
    case 'i': letterIntersections(run); break;
    case 'B':
    case 'f': letterApparent(run, code); break;
    case 'p':
    case 't': letterPerpTan(run, code); break;
    case 'o': letterNearest(run); break;
    case 'g': letterGrid(run); break;
    case 'a':
    case 'A': letterAlign(run, code); break;
    case 'b': letterTangentLines(run); break;
    case 'z': {
      const double zero[3] = {0, 0, 0};
      double p[3];
      vwWPXVect(0, zero, nullptr, p);
      daBetter(run, p, 'z', 0, nullptr, nullptr);
      break;
    }
    case 'r': letterSimplest(run); break;
    case 'R': letterDecimal(run); break;
    default: break;
  }
}

// ---- The result -----------------------------------------------------------------------------

void releaseResult(SnapState* s) {
  if (s->obj) objDeRefT(&s->obj);
  if (s->obj2) objDeRefT(&s->obj2);
  s->objCount = 0;
}

// Copies the best point into the state and takes references of its own, which is what keeps the
// objects alive once releaseCands has run.
void takeResult(Run& run) {
  SnapState* s = run.s;
  const Best& b = run.best;
  vectCopy3(b.point, s->point);
  s->code = b.code;
  s->objCount = b.count;
  GObj** slots[2] = {&s->obj, &s->obj2};
  for (int32_t k = 0; k < 2; ++k) {
    s->param[k] = b.param[k];
    s->lineKind[k] = k < b.count ? run.cands[b.cand[k]].kind : 0;
    s->lineLabel[k] = k < b.count ? run.cands[b.cand[k]].label : nullptr;
    if (k < b.count) {
      *slots[k] = run.cands[b.cand[k]].obj;
      objRef(*slots[k]);
    }
  }
}

void takeFree(Run& run) {
  SnapState* s = run.s;
  vectCopy3(run.free, s->point);
  s->code = 'n';
  s->objCount = 0;
  s->param[0] = s->param[1] = -1;
  s->lineKind[0] = s->lineKind[1] = 0;
}

// The two snapped curves intersected again, finely; the crossing nearest the probe.
void refineIntersection(Run& run) {
  // If the finer run finds no crossing, the coarse point and its parameters stay. Where there are
  // several, the nearest to the cursor counts, which may differ from the index found before.
  SnapState* s = run.s;
  IsectReq req{};
  req.curveA = s->obj;
  req.curveB = s->obj2;
  req.tol = 1e-7 / vwGetCurOutScale();
  const int count = intersect(&req);
  double bestD = DBL_MAX;
  for (int k = 0; k < count; ++k) {
    double p[3], sc[3], t[2] = {-1, -1};
    req.getPoint(&req, k, p);
    if (req.getParams) req.getParams(&req, k, &t[0], &t[1]);
    toScreen(p, sc);
    const double d = sq(sc[0] - run.probe[0]) + sq(sc[1] - run.probe[1]);
    if (!(d < bestD)) continue;
    bestD = d;
    vectCopy3(p, s->point);
    s->param[0] = t[0];
    s->param[1] = t[1];
  }
  if (req.release) req.release(&req);
}

void afterResult(Run& run) {
  SnapState* s = run.s;
  trackSnapSeams.feedbackUpdate(s);
  ++s->counter;
  const bool arc = s->objCount == 1 && objInClass(s->obj, "arc") > 0;
  // The test for a non-zero code is needed because strchr also finds the terminating zero.
  const bool kept = s->code && std::strchr("eqvm", s->code);
  // Nothing is remembered if the mouse has already left, since the point was then only passed
  // over.
  if ((!arc && !kept && s->forced != 'a') || mouseFar(run, false)) return;
  double centre[3], radius = 0;
  if (arc && arcInfo(reinterpret_cast<const ArcObj*>(s->obj), centre, &radius, nullptr, nullptr) == 0)
    trackSnapSeams.remember(centre, 'c');
  if (kept) {
    trackSnapSeams.remember(s->point, 0);
  } else if (s->forced == 'a') {
    // The forced 'a' works once: its point is stored for later alignment and the force is dropped.
    trackSnapSeams.remember(s->point, 0);
    s->forced = 0;
  }
}

// The letters read; the answer of daSnap.
int32_t evaluate(Run& run, const char* text) {
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  for (;;) {
    const unsigned char ch = *at;
    if (ch && !daTimeCheck(run)) {
      // Moving to an empty string ends the loop through the normal end branch; daSnap then
      // replaces whatever answer results with -1.
      at = reinterpret_cast<const unsigned char*>("");
      continue;
    }
    if (ch == ' ' || ch == 0) {
      // The counter is 0 until a snap has succeeded since daBegin, so a first snap with the button
      // up still gets a point.
      if (run.s->counter != 0 && !run.down) return kSnapMouseUp;
      // The best point is kept when a stop does not accept it, so a later 'H' with a larger radius
      // can still let it through. At radius 8 a point 5 pixels off has 25 < 64 and is taken.
      if (run.best.code != 0 && run.best.dist < run.r2) {
        takeResult(run);
        return 0;
      }
      if (ch == 0) {
        takeFree(run);
        return 0;
      }
      ++at;
      continue;
    }
    ++at;
    if (ch == 'n') {
      takeFree(run);
      return 0;
    }
    if (ch == 'H') {
      at = letterRadius(run, at);
      continue;
    }
    char cls[32];
    run.classFilter = nullptr;
    // "e[arc]" limits 'e' to arcs. Names are cut at 31 characters, but reading still goes on to
    // the bracket. cls lives only for this turn of the loop, so the filter is cleared right after
    // the letter.
    if (*at == '[') {
      int32_t k = 0;
      const unsigned char* q = at + 1;
      while (*q && *q != ']' && k < 31) cls[k++] = static_cast<char>(*q++);
      while (*q && *q != ']') ++q;
      cls[k] = 0;
      if (*q == ']') ++q;
      at = q;
      run.classFilter = cls;
    }
    runLetter(run, ch);
    run.classFilter = nullptr;
  }
}

void freeDirs(SnapState* s) {
  std::free(s->dirs);
  s->dirs = nullptr;
  s->dirCount = s->dirCap = 0;
}

void copyPrev(SnapState* s, const double (*pts)[3], int32_t count) {
  // Allocates room for two points more than are copied. If memory runs out, the old points and
  // their count stay valid.
  if (count + 2 > s->prevCap) {
    auto* grown = static_cast<Vect3*>(std::realloc(s->prevPts, sizeof(Vect3) * static_cast<size_t>(count + 2)));
    if (!grown) return;
    s->prevPts = grown;
    s->prevCap = count + 2;
  }
  for (int32_t i = 0; i < count; ++i) vectCopy3(pts[i], s->prevPts[i]);
  s->prevCount = count;
}

struct DirSample {
  SnapState* s;
  double normal[3];
};

// Stores the curve's unit tangent and the perpendicular to it in the work plane. A sample that
// cannot be evaluated is passed over; returning 1 ends the sampling, after four curves or when
// memory runs out.
int sampleCurve(GObj* curve, void* arg, double t) {
  auto& d = *static_cast<DirSample*>(arg);
  SnapState* s = d.s;
  if (s->dirCount + 2 > 8) return 1;
  double eval[6];
  if (objEval(curve, t, 1, 0, eval) != 0) return 0;
  double tangent[3], perp[3];
  // eval holds the point in its first three numbers and the first derivative in the next three.
  if (!vectNorm3(eval + 3, tangent)) return 0;
  vectCross(tangent, d.normal, perp);
  if (!vectNorm3(perp, perp)) return 0;
  if (s->dirCount + 2 > s->dirCap) {
    const int32_t cap = s->dirCap ? s->dirCap * 2 : 4;
    auto* grown = static_cast<Vect3*>(std::realloc(s->dirs, sizeof(Vect3) * static_cast<size_t>(cap)));
    if (!grown) return 1;
    s->dirs = grown;
    s->dirCap = cap;
  }
  vectCopy3(tangent, s->dirs[s->dirCount++]);
  vectCopy3(perp, s->dirs[s->dirCount++]);
  return 0;
}

}  // namespace

int32_t snapClampRadius(int64_t radius) {
  // The 64-bit argument matters for 'H': eleven digits do not fit into 32 bits and would change
  // value before being limited.
  return static_cast<int32_t>(std::clamp<int64_t>(radius, kSnapMinRadius, kSnapMaxRadius));
}

int64_t daSnapAllocations() { return allocations; }
int32_t daSnapCandidates() { return lastCandidates; }

const char* daSnapLabel(int32_t code) {
  const LetterRow* row = letterRow(code);
  return row ? row->label : "";
}

void daStateInit(SnapState* s) {
  s->hitRadius = snapClampRadius(classToolSeams.hitRadius());
  std::strncpy(s->snapStr, kSnapDefaultString, sizeof s->snapStr - 1);
  s->snapText = nullptr;
  Model* model = vwGetCurModel();
  // The model's own last points come first; only without them are the previous points asked from
  // ieSnapPrevPts.
  if (model && model->vars && model->vars->lastCount > 0)
    copyPrev(s, model->vars->lastPts, model->vars->lastCount);
  else
    ieSnapPrevPts(s);
}

void daBegin(SnapState* s) {
  // Drops the objects, directions and remembered points of an earlier series. The previous points
  // survive, and the last of them gives the directions for 'b'.
  daEnd(s);
  s->counter = 0;
  s->code = 0;
  s->forced = 0;
  if (s->prevCount > 0) daSampleDirs(s->prevPts[s->prevCount - 1], s, 0.1);
}

void daEnd(SnapState* s) {
  trackSnapSeams.forgetRemembered();
  releaseResult(s);
  freeDirs(s);
  trackSnapSeams.clearFeedback(1);
}

void daSampleDirs(const double point[3], SnapState* s, double tolerance) {
  // Only the count is reset; the array is reused until freeDirs releases it.
  s->dirCount = 0;
  DirSample d{s, {}};
  vwWPVect(2, d.normal);
  trackSnapSeams.nearPtEnum(point, tolerance, sampleCurve, &d);
}

int32_t daKeyToSnap() {
  // Esc is no snap letter: it stays queued for the tool, which ends its
  // command on it.
  MSG first;
  if (PeekMessageA(&first, HWND{}, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) && first.message == WM_KEYDOWN &&
      first.wParam == VK_ESCAPE)
    return 0;
  int32_t key = uiGetKey();
  if (!key) return 0;
  if (key < 128 && std::isalpha(key)) key = std::tolower(key);
  // Translated labels are tried first, then the built-in ones, and the first row that fits wins.
  // By the built-in labels 'b' gives 'B' from "behind", and 'a' always gives 'a', never 'A'. A key
  // without a match is returned as it is.
  for (int32_t pass = 0; pass < 2; ++pass)
    for (const LetterRow& row : kLetters) {
      const char* label = row.label;
      if (pass == 0) translate(0, row.label, &label);
      if (label && label[0] && static_cast<unsigned char>(label[0]) == key) return row.letter;
    }
  return key;
}

int32_t daSnap(SnapState* s) {
  // A state nobody set up (the shared one before the hover assistant runs)
  // snaps with the document's radius and the default string.
  if (s->hitRadius <= 0) s->hitRadius = snapClampRadius(classToolSeams.hitRadius());
  if (!s->snapText && !s->snapStr[0]) std::strncpy(s->snapStr, kSnapDefaultString, sizeof s->snapStr - 1);
  Cand cands[kSnapMaxCands];
  Run run{};
  run.s = s;
  run.cands = cands;
  run.clock = uTicks();
  // The previous result is given up before anything else, so no path can leave old references in
  // the state.
  releaseResult(s);
  run.probe[0] = s->screen[0];
  run.probe[1] = s->screen[1];
  run.r = s->hitRadius;
  run.r2 = run.r * run.r;
  run.best.dist = DBL_MAX;
  run.best.cand[0] = run.best.cand[1] = -1;
  const auto ri = static_cast<int32_t>(std::lround(run.r));
  const auto clampI = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // Computed in 64 bits and then limited, because a cursor coordinate near the int range would
  // overflow when the radius is added.
  run.rect = RECT{clampI(int64_t{s->screen[0]} - ri), clampI(int64_t{s->screen[1]} - ri),
                  clampI(int64_t{s->screen[0]} + ri), clampI(int64_t{s->screen[1]} + ri)};
  run.construction = layerNumber("Construction");
  run.temp = layerNumber(".temp");
  // The free point follows the state's plane only while the plane flag is
  // set (tracking with kIeModePlane); otherwise it is the work-plane point.
  vwScreenToWPlane(s->screen, run.free);
  if (s->planeSet) {
    run.planeOn = true;
    wpMakePlane(s->planeNormal, s->planePoint, run.plane);
    double normal[3];
    vwWPVect(2, normal);
    wpLineToPlane(normal, run.free, run.plane, run.free);
  }
  gather(run);
  addFeedbackLines(run);

  char text[64];
  const char* string = s->snapText ? s->snapText : s->snapStr;
  // A letter forces the snap only while the press is held. A key typed
  // after the release, while the press is still being handled, belongs to
  // what comes next, even though the release is not taken yet.
  run.down = dpMouseNow(nullptr) != 0;
  if (run.down && !dpButtonUpWaiting())
    if (const int32_t key = trackSnapSeams.keyToSnap()) s->forced = key;
  if (!trackSnapSeams.enabled()) {
    // With snapping off, the empty string goes straight to the end branch and yields the free
    // point.
    string = "";
  } else if (s->forced) {
    // The forced letter gets a stop of its own: 'm' makes "m " followed by the usual string, so a
    // midpoint in reach wins before any other letter is tried. The state's string is cut to 58
    // characters to fit.
    text[0] = static_cast<char>(s->forced);
    text[1] = ' ';
    std::strncpy(text + 2, string, 58);
    text[60] = 0;
    string = text;
  }
  int32_t rc = evaluate(run, string);
  if (run.abandoned) rc = -1;
  if (rc == 0) {
    // Refining comes before afterResult, so that feedback and remembered points use the exact
    // crossing.
    if (s->objCount == 2 && s->code == 'i') refineIntersection(run);
    afterResult(run);
  } else {
    releaseResult(s);
  }
  // Has to be read before releaseCands sets the count to zero.
  lastCandidates = run.n;
  releaseCands(run);
  // Busy was switched on only if the time budget ran out, so it is switched off under the same
  // condition.
  if (run.spun) classToolSeams.busy(false);
  if (rc == -1) trackSnapSeams.clearFeedback(1);
  return rc;
}

// ---- Wiring ---------------------------------------------------------------------------------

namespace {

bool snapPixel(POINT* pixel, int32_t* radius) {
  const SnapState* s = snapState();
  // No code means that there is no snapped point yet, and both outputs stay untouched.
  if (!s->code) return false;
  int32_t at[2];
  vwWorldToPixel(s->point, at);
  pixel->x = at[0];
  pixel->y = at[1];
  *radius = s->hitRadius > 0 ? s->hitRadius : snapClampRadius(classToolSeams.hitRadius());
  return true;
}

}  // namespace

// Connects the snap to tracking and events; until it has run, those seams do not lead here.
void snapConnect() {
  trackSnapSeams.stateInit = daStateInit;
  trackSnapSeams.begin = daBegin;
  trackSnapSeams.snap = daSnap;
  trackSnapSeams.end = daEnd;
  trackSnapSeams.keyToSnap = daKeyToSnap;
  trackSnapSeams.snapLabel = daSnapLabel;
  eventSeams.snapPixel = snapPixel;
  pickConnect();
}
