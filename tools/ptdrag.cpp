// The point drag engine and the typed point transforms.
//
// A drag moves wholly selected objects by the step matrix between two
// handled positions (never the accumulated one), and the selected points of
// the other objects by the step vector or matrix, so every object follows
// the grab point from where the last step left it. The edit group (the
// objects that accepted objmEditBegin) is what the exclusive-or feedback
// draws; the real redraw happens once, through the deferred list.
#include "tools/ptdrag.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "classes/clstool.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "gx/dpmouse.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/vect.h"
#include "platform/win/user.h"
#include "tools/iehover.h"
#include "tools/ptsel.h"
#include "tools/sel.h"
#include "tools/snap.h"
#include "ui/event.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

// Set only when ptDragXform runs to its end: 1 if at least one step was handled. A click that ends
// a copying drag early, or a break during copying, leaves the previous value.
int16_t dragMoved = 0;
// Written by each parallel step and read by ptXformBuild, so a typed parallel distance depends on
// the last parallel drag.
int16_t parallelSide = 0;

constexpr char kGroupSnap[] = "eicvmq Ai gi o";
constexpr int32_t kMaxRefPts = 8;
constexpr int32_t kStepWrap = 32767;

void identity(double m[16]) { xformIdentN(4, m); }

// Reaching the threshold along one axis is enough, so the still zone is a square around the probe.
bool farFrom(const POINT& m, const int32_t probe[2]) {
  return std::abs(m.x - probe[0]) >= kPtDragThreshold || std::abs(m.y - probe[1]) >= kPtDragThreshold;
}

// Polls until the mouse is far enough from the probe; false when the button
// came up first.
bool waitForDrag(const int32_t probe[2], POINT* m) {
  while (dpFollowMouse(m, false))
    if (farFrom(*m, probe)) return true;
  return false;
}

void runHook(const char* text) { feExecuteX(text); }
// The mark goes down before the argument because the hook texts end in cleartomark, which clears
// the stack down to that mark.
void hookVector(const char* text, const double v[3]) {
  feMarkPush();
  feVect3Push(0, v);
  runHook(text);
}
void hookReal(const char* text, double v) {
  feMarkPush();
  feRealPush(v);
  runHook(text);
}

// Crossing both arms with n drops their parts along n and turns them by the same quarter turn, so
// the angle between them is kept. With c at the origin, n = (0,0,1), from = (1,0,0) and to =
// (0,1,0), u is (0,-1,0), w is (1,0,0) and their cross product is +n: a positive quarter turn. An
// arm parallel to n has no direction left, and the answer is 0.
double signedTurns(const double c[3], const double from[3], const double to[3], const double n[3]) {
  double a[3], b[3], u[3], w[3], x[3];
  vectCross(vectSub3(from, c, a), n, u);
  vectCross(vectSub3(to, c, b), n, w);
  if (!vectNorm3(u, u) || !vectNorm3(w, w)) return 0;
  vectCross(u, w, x);
  double t = 0;
  uATan2(vectDot3(x, n), vectDot3(u, w), &t);
  return t;
}

void scaleAbout(const double c[3], double factor, double out[16]) {
  double id[16], core[16];
  identity(id);
  aScale(id, factor, core);
  xformAboutCentre(id, c, core, out);
}

void translation(const double v[3], double out[16]) {
  double id[16];
  identity(id);
  aTranslate(id, v, out);
}

// Multiplying instead of dividing lets a zero den be refused without a division. With den = 2, num
// may run from 0.002 to 2000.
bool ratioOk(double num, double den) { return den > 0 && num >= 0.001 * den && num <= 1000 * den; }

// best is a squared pixel distance that starts at the squared hit radius, so found stays false
// unless a point lies strictly within that radius.
struct Nearest {
  const int32_t* probe;
  double best;
  double point[3];
  bool found;
};

int nearestSelected(void* item, void* data) {
  auto& n = *static_cast<Nearest*>(data);
  const auto* p = static_cast<const double*>(item);
  double s[3];
  vwWorldToScreen(p, s);
  const double dx = s[0] - n.probe[0], dy = s[1] - n.probe[1];
  // Only screen x and y count, not depth; on a tie the point met first stays.
  if (dx * dx + dy * dy < n.best) {
    n.best = dx * dx + dy * dy;
    vectCopy3(p, n.point);
    n.found = true;
  }
  return 0;
}

// Holds at most kMaxRefPts points and silently drops later ones. With distinct false a point may
// be repeated, which startSnap uses to list the grab point twice.
struct RefPts {
  Vect3 pts[kMaxRefPts + 1];
  int32_t count = 0;
  void add(const double p[3], bool distinct = true) {
    if (count >= kMaxRefPts) return;
    if (distinct)
      for (int32_t i = 0; i < count; ++i)
        if (vectEq3(pts[i], p)) return;
    vectCopy3(p, pts[count++]);
  }
};

bool isAnnotation(GObj* obj) {
  return objInClass(obj, "dimen") > 0 || objInClass(obj, "label") > 0 || objInClass(obj, "balloon") > 0;
}

int32_t pointCount(GObj* obj) {
  int32_t n = 0;
  objEnumPts(
      obj,
      [](void*, void* d) {
        ++*static_cast<int32_t*>(d);
        return 0;
      },
      &n, 0);
  return n;
}

// Clearing the whole-object flag sends the annotation down the point branch of ptDragStep, so the
// drag acts on point 0 instead of transforming the whole object.
void selectOnlyPoint0(GObj* obj) {
  obj->flags &= static_cast<uint16_t>(~kGobjSelected);
  const int32_t n = pointCount(obj);
  for (int32_t i = 0; i < n; ++i) objPtSelect(obj, 0, i == 0 ? 1 : 0, i);
}
void restoreAnnotation(GObj* obj) {
  objPtDeselectAll(obj);
  obj->flags |= kGobjSelected;
}

bool whollySelected(const GObj* obj) { return obj->flags & kGobjSelected; }

void transformObject(GObj* obj, const double m[16], int32_t step) {
  GObj* out = nullptr;
  objXform(obj, m, &out, step);
  // objXform may hand back a different object; it is freed here only if nobody holds a reference
  // to it.
  if (out && out != obj && out->head.ref == 0) objFree(out);
}

// Ends the edit of every object: a replacement takes the object's place.
void endEdit(Group* g, int32_t copy) {
  grpForEach(g, [copy](GObj* obj) {
    obj->flags &= static_cast<uint16_t>(~kGobjDragged);
    GObj* rep = nullptr;
    objEditEnd(obj, reinterpret_cast<intptr_t>(&rep));
    if (rep && rep != obj) {
      // When copying, obj is itself a copy that was never stored, so there is nothing to delete;
      // whichever object results is stored for the first time.
      if (!copy) objDelete(obj, 1);
      objStore(rep);
    } else if (copy) {
      objStore(obj);
    }
    return 0;
  });
}

// A group of copies of the objects not on ".temp", the selection moved from
// each object to its copy; null with *broken set when the user broke in.
// The selection moves only once every copy is made, so a break leaves it as
// it was and the partial copies, never stored, go with their group.
Group* copyGroup(Group* g, bool poll, bool* broken) {
  *broken = false;
  // Without a layer lookup temp is -1 and no object is skipped.
  const int32_t temp = objSeams.layerLookup ? objSeams.layerLookup(".temp", 0) : -1;
  std::vector<std::pair<GObj*, GObj*>> made;
  grpBegin();
  grpForEach(g, [&](GObj* obj) {
    if (poll && classToolSeams.spin(1)) {
      *broken = true;
      return 1;
    }
    if (temp >= 0 && obj->layer == temp) return 0;
    GObj* copy = nullptr;
    objCopy(obj, &copy);
    if (copy) grpAdd(copy);
    // The pair is recorded even when the copy failed; the original then loses its selection and
    // nothing takes it over.
    made.emplace_back(obj, copy);
    return 0;
  });
  Group* copies = grpEnd();
  if (copies) objRef(copies);
  if (*broken) {
    if (copies) objDeRefT(&copies);
    return nullptr;
  }
  for (auto [obj, copy] : made) {
    const bool wasSelected = obj->flags & kGobjSelected;
    // A partly selected original loses its point selection; only a wholly selected one has its
    // copy selected here.
    if (wasSelected) objSelect(obj, 0);
    else objPtDeselectAll(obj);
    if (copy && wasSelected) objSelect(copy, 1);
  }
  return copies;
}

Group* beginEdit(Group* g, const double grab[3]) {
  grpBegin();
  grpForEach(g, [grab](GObj* obj) {
    // This is a toggle, made on every object of g and not just on those that accept the edit.
    // ptXformApply relies on that when it toggles the same group again.
    obj->flags ^= kGobjDragged;
    // An object that answers with a negative number stays out of the feedback group, yet it is
    // still transformed, since the steps run over g.
    if (objEditBegin(obj, reinterpret_cast<intptr_t>(grab)) >= 0) grpAdd(obj);
    return 0;
  });
  Group* edit = grpEnd();
  if (edit) objRef(edit);
  return edit;
}

// Throws away queued mouse moves so that a slow step is followed by the current position and not
// by a backlog of old ones.
void drainMouseMoves() {
  MSG msg;
  while (PeekMessageA(&msg, HWND{}, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
  }
}

// c is a centre for rotating and expanding but a direction for the parallel move. p0 keeps the
// first grab point for the totals shown to the hooks, while g advances to each handled position.
struct Drag {
  const double* c;  // the point argument
  int32_t method;
  double n[3];
  double p0[3];
  double g[3];
  SnapState snap{};
};

// One handled position: the hook, then the step matrix (false to skip it).
bool stepMatrix(Drag& d, const double s[3], double m[16], double moveBy[3]) {
  double t[3];
  identity(m);
  vectSub3(s, d.g, moveBy);
  switch (d.method) {
    case kPtRotate:
    case kPtExpand: {
      const double rs = PtDistance3(s, d.c), rg = PtDistance3(d.g, d.c);
      // A refused step leaves d.g alone, so the next one is measured from the last accepted
      // position.
      if (!ratioOk(rs, rg)) return false;
      if (d.method == kPtRotate) {
        // The hook gets the whole angle since p0, the matrix only the turn from d.g to s.
        hookReal("aPointRotateHook cleartomark", signedTurns(d.c, d.p0, s, d.n));
        double id[16];
        identity(id);
        if (aPtRotate(id, d.c, d.g, s, d.n, m) != 0) identity(m);
      } else {
        const double r0 = PtDistance3(d.p0, d.c);
        // With p0 at distance 2 from c, d.g at 3 and s at 6, the hook gets 3 while the step matrix
        // scales by 2.
        hookReal("aPointExpandHook cleartomark", r0 > 0 ? rs / r0 : 1.0);
        scaleAbout(d.c, rg > 0 ? rs / rg : 1.0, m);
      }
      return true;
    }
    case kPtParallel: {
      // Keeps only the part of the step along d.c, which must be a unit vector for the lengths to
      // be true. With c = (1,0,0), g = (2,0,0) and s = (5,4,0) the step is (3,0,0).
      vectScale3(vectDot3(moveBy, d.c), d.c, t);
      translation(t, m);
      // moveBy is scratch space here for the offset from p0; the next line gives it the projected
      // step.
      const double off = vectDot3(vectSub3(s, d.p0, moveBy), d.c);
      vectCopy3(t, moveBy);
      hookReal("aPointParallelHook cleartomark", std::fabs(off));
      // The side follows the total offset from p0, not the last step; an offset of exactly zero
      // counts as side 1.
      parallelSide = off <= 0 ? 1 : 0;
      return true;
    }
    default:
      hookVector("aPointMoveHook cleartomark", vectSub3(s, d.p0, t));
      translation(moveBy, m);
      return true;
  }
}

void setPrev(SnapState* s, const RefPts& refs) {
  // The first reference point, the grab point, is left out: four collected points give three
  // previous ones.
  const int32_t n = refs.count - 1;
  if (n + 2 > s->prevCap) {
    auto* grown = static_cast<Vect3*>(std::realloc(s->prevPts, sizeof(Vect3) * static_cast<size_t>(n + 2)));
    // A failed realloc leaves the old buffer valid, so the state keeps its former points and
    // count.
    if (!grown) return;
    s->prevPts = grown;
    s->prevCap = n + 2;
  }
  for (int32_t i = 0; i < n; ++i) vectCopy3(refs.pts[i + 1], s->prevPts[i]);
  s->prevCount = n;
}

void freeSnap(SnapState* s) {
  daEnd(s);
  // prevPts comes from realloc in setPrev, hence free; clearing pointer and counts lets setPrev
  // start afresh.
  std::free(s->prevPts);
  s->prevPts = nullptr;
  s->prevCount = s->prevCap = 0;
}

// The grab point (steps 2 and 3).
void grabPoint(Group* g, const int32_t probe[2], double out[3], int32_t* count, GObj** last) {
  const double r = classToolSeams.hitRadius();
  Nearest n{probe, r * r, {}, false};
  *count = 0;
  // This pass must come before the early returns, because startSnap needs count and last whichever
  // way the point is found.
  grpForEach(g, [&](GObj* obj) {
    objPtEnumSel(obj, nearestSelected, &n, 0);
    *last = obj;
    ++*count;
    return 0;
  });
  // The hover point wins, then the nearest selected point within the hit radius, and last a plain
  // snap at the probe.
  if (ieHoverPoint(out) == 0) return;
  if (n.found) {
    vectCopy3(n.point, out);
    return;
  }
  SnapState s{};
  s.screen[0] = probe[0];
  s.screen[1] = probe[1];
  s.hitRadius = snapClampRadius(classToolSeams.hitRadius());
  s.snapText = kSnapDefaultString;
  daSnap(&s);
  vectCopy3(s.point, out);
  // Only the point is wanted, so the references the snap returned with it are dropped.
  if (s.obj) objDeRefT(&s.obj);
  if (s.obj2) objDeRefT(&s.obj2);
}

void startSnap(Drag& d, Group* g, int32_t count, GObj* last) {
  RefPts refs;
  refs.add(d.g);
  grpForEach(g, [&](GObj* obj) {
    // Wholly selected objects add no points; those of the partly selected ones follow the grab
    // point, without repeats.
    if (!whollySelected(obj))
      objEnumPts(
          obj,
          [](void* item, void* data) {
            static_cast<RefPts*>(data)->add(static_cast<const double*>(item));
            return 0;
          },
          &refs, 0);
    return 0;
  });
  daStateInit(&d.snap);
  // Previous points already supplied by daStateInit are left as they are.
  if (d.snap.prevCount == 0) {
    refs.add(d.g, false);
    if (count == 1 && last && objInClass(last, "line") > 0) {
      double e0[3], e1[3];
      objEvalPt(last, 0, e0);
      objEvalPt(last, 1, e1);
      // For a single line the end farther from the grab point comes last: on a line from 0 to 10
      // grabbed at 3, that is the end at 10 (49 against 9).
      refs.add(vectDistSq3(e1, d.g) > vectDistSq3(e0, d.g) ? e1 : e0, false);
    } else {
      std::strncpy(d.snap.snapStr, kGroupSnap, sizeof d.snap.snapStr - 1);
    }
    setPrev(&d.snap, refs);
  }
  daBegin(&d.snap);
}

}  // namespace

// step is 0 for the first move and above 0 afterwards. Partly selected objects take the vector for
// kPtMove and the matrix for the other methods.
void ptDragStep(Group* g, int32_t method, const double m[16], const double moveBy[3], int32_t step) {
  grpForEach(g, [&](GObj* obj) {
    if (whollySelected(obj)) transformObject(obj, m, step);
    else if (method == kPtMove) objPtMove(obj, moveBy, step, reinterpret_cast<intptr_t>(m));
    else objPtXform(obj, m, step);
    return 0;
  });
}

int32_t ptDragMoved() { return dragMoved; }
int32_t ptParallelSide() { return parallelSide; }
void ptDragReset() { dragMoved = parallelSide = 0; }

int32_t ptDragXform(const double point[3], const int32_t probe[2], int32_t method, int32_t copy, Group* group) {
  POINT m{};
  // A copying drag waits here, before anything is touched, so a mere click makes no copies. A
  // plain drag waits further down, after the edit has begun.
  if (copy && !waitForDrag(probe, &m)) return 0;
  Group* g = group;
  if (g) objRef(g);
  Drag d;
  d.c = point;
  d.method = method;
  int32_t count = 0;
  GObj* last = nullptr;
  grabPoint(g, probe, d.g, &count, &last);
  startSnap(d, g, count, last);

  std::vector<GObj*> annotations;
  // An empty group must not pass as all annotations. One other object, or one partly selected
  // annotation, is enough to drag everything in the normal way.
  bool allAnnotations = count > 0;
  grpForEach(g, [&](GObj* obj) {
    if (!whollySelected(obj) || !isAnnotation(obj)) allAnnotations = false;
    return 0;
  });
  if (allAnnotations)
    grpForEach(g, [&](GObj* obj) {
      annotations.push_back(obj);
      selectOnlyPoint0(obj);
      return 0;
    });

  vwWPVect(2, d.n);
  vectCopy3(d.g, d.p0);
  if (!copy) {
    // Must come before beginEdit and the first step, while the objects still have their old state.
    if (g) undoRememberGroup(g, 0);
  } else {
    bool broken = false;
    classToolSeams.busy(true);
    Group* copies = copyGroup(g, true, &broken);
    classToolSeams.busy(false);
    if (broken) {
      // copyGroup has already dropped the partial copies; what remains is to end the snap, give
      // the annotations their full selection back and release the group.
      freeSnap(&d.snap);
      for (GObj* a : annotations) restoreAnnotation(a);
      if (g) objDeRefT(&g);
      return kPtDragInterrupt;
    }
    if (g) objDeRefT(&g);
    // From here on the drag works on the copies, and the originals stay where they were.
    g = copies;
  }
  Group* edit = beginEdit(g, d.g);
  if (method == kPtParallel) d.snap.prevCount = 0;

  int32_t down = copy ? 1 : waitForDrag(probe, &m);
  ptOpModeSet(kPtOpDrag);
  const uint32_t oldFlags = vwDrawFlags(2);
  int32_t i = 0;
  POINT handled{INT32_MIN, INT32_MIN};
  while (down) {
    drainMouseMoves();
    // An unmoved mouse is only polled again, but a waiting key lets the step run at the same
    // place. The test on i makes the first position count.
    if (i > 0 && m.x == handled.x && m.y == handled.y && !uiPeekKey()) {
      // Goes back to 1, not 0, because 0 means that nothing has been moved or drawn yet.
      if (i >= kStepWrap) i = 1;
      down = dpFollowMouse(&m, false);
      continue;
    }
    handled = m;
    d.snap.screen[0] = m.x;
    d.snap.screen[1] = m.y;
    double mat[16], moveBy[3];
    if (daSnap(&d.snap) == 0 && stepMatrix(d, d.snap.point, mat, moveBy)) {
      vectCopy3(d.snap.point, d.g);
      // Drawing again in exclusive-or wipes the last image, so it must happen before the objects
      // move. On the first step there is no such image, and the originals' area is damaged
      // instead; copies are not yet stored and need neither.
      if (i > 0) grpDrawXor(edit);
      else if (!copy) grpDamage(edit);
      ptDragStep(g, method, mat, moveBy, i);
      // With the button already up the loop ends before a new image is drawn, so none is left to
      // wipe; the step still counts.
      if (!dpMouseNow(nullptr)) {
        ++i;
        break;
      }
      grpDrawXor(edit);
      ++i;
    }
    down = dpFollowMouse(&m, false);
    // Wipes the image of the last step when this poll ends the drag.
    if (!down && i > 0) grpDrawXor(edit);
  }
  objDrawDeferredList(edit);
  freeSnap(&d.snap);
  vwDrawFlags(oldFlags);
  ptOpModeSet(kPtOpNone);
  endEdit(g, copy);
  for (GObj* a : annotations) restoreAnnotation(a);
  if (edit) objDeRefT(&edit);
  if (g) objDeRefT(&g);
  dragMoved = i > 0 ? 1 : 0;
  return 0;
}

// Returns 0 with the matrix in out, or -1 when the method is unknown or the geometry is refused.
// The caller must not apply the matrix after -1.
int32_t ptXformBuild(const double o[3], const double a[3], const double b[3], double v, int32_t method,
                     double out[16]) {
  double n[3], t[3], id[16];
  vwWPVect(2, n);
  identity(id);
  identity(out);
  switch (method) {
    case kPtMove:
      hookVector("aPointMoveHook cleartomark", b);
      translation(vectSub3(b, a, t), out);
      return 0;
    case kPtRotate: {
      if (!ratioOk(PtDistance3(o, b), PtDistance3(o, a))) return -1;
      hookReal("aPointRotateHook cleartomark", signedTurns(o, a, b, n));
      return aPtRotate(id, o, a, b, n, out) == 0 ? 0 : -1;
    }
    case kPtExpand: {
      const double da = PtDistance3(o, a);
      // A start point on the centre gives ratio 0, which the next test refuses. Distances 2 and 5
      // give 2.5.
      const double ratio = da > 0 ? PtDistance3(o, b) / da : 0;
      if (!(ratio > 0.001 && ratio <= 1000)) return -1;
      hookReal("aPointExpandHook cleartomark", ratio);
      scaleAbout(o, ratio, out);
      return 0;
    }
    case kPtParallel: {
      // Kept as the scripts have it: pb - delta, delta taken from the side
      // of the last parallel drag.
      const double pa = vectDot3(a, o), pb = vectDot3(b, o);
      // With pa = 2 and pb = 5, side 0 gives delta 3 and dist 2, side 1 gives delta -3 and dist 8.
      const double delta = parallelSide ? pa - pb : pb - pa;
      const double dist = pb - delta;
      hookReal("aPointParallelHook cleartomark", dist);
      translation(vectScale3(dist, o, t), out);
      return 0;
    }
    case kPtRotateBy: {
      hookReal("aPointRotateHook cleartomark", v);
      double c = 1, s = 0;
      uCosSin(v, &c, &s);
      return xformRotate(id, o, n, c, s, out) == 0 ? 0 : -1;
    }
    case kPtExpandBy:
      hookReal("aPointExpandHook cleartomark", v);
      scaleAbout(o, v, out);
      return 0;
    case kPtParallelBy: {
      // A positive value goes to the side of the last parallel drag: after a drag against o, 5
      // becomes -5.
      const double by = parallelSide ? -v : v;
      hookReal("aPointParallelHook cleartomark", by);
      translation(vectScale3(by, o, t), out);
      return 0;
    }
    case kPtMoveX:
      translation(vectSet3(t, v, 0, 0), out);
      return 0;
    case kPtMoveY:
      translation(vectSet3(t, 0, v, 0), out);
      return 0;
    default: return -1;
  }
}

int32_t ptXformApply(Group* group, const double matrix[16], int32_t copy) {
  Group* g = group;
  if (!g) return 0;
  objRef(g);
  if (!copy) {
    undoRememberGroup(g, 0);
  } else {
    bool broken = false;
    // With poll false copyGroup never asks for a break, so broken stays false.
    Group* copies = copyGroup(g, false, &broken);
    objDeRefT(&g);
    g = copies;
  }
  const double zero[3] = {0, 0, 0};
  Group* edit = beginEdit(g, zero);
  // beginEdit marks the objects dragged; a typed transform is no drag.
  grpForEach(g, [](GObj* obj) {
    // A second toggle cancels the one in beginEdit, so it has to run over the same group g, not
    // over edit.
    obj->flags ^= kGobjDragged;
    return 0;
  });
  if (!copy) grpDamage(edit);
  grpForEach(g, [matrix](GObj* obj) {
    if (whollySelected(obj)) transformObject(obj, matrix, 0);
    else objPtXform(obj, matrix, 0);
    return 0;
  });
  objDrawDeferredList(edit);
  endEdit(g, copy);
  if (edit) objDeRefT(&edit);
  if (g) objDeRefT(&g);
  return 0;
}

namespace {

// The point-selected objects without the locked and hidden ones; the
// caller's reference.
Group* dragGroup() {
  Group* g = ptSelGroup();
  if (!g) return nullptr;
  int32_t removed = 0;
  aGListRmLocked(g, &g, &removed);
  g = grpRmHidden(g);
  if (g) objRef(g);
  return g;
}

}  // namespace

int32_t ptDragSelected(const double wpPoint[3], const int32_t probe[2], int32_t method, int32_t copy) {
  double p[3] = {0, 0, 0};
  // For the parallel method the point is a direction, hence the different first argument. Without
  // a point p stays at the origin.
  if (wpPoint) vwWPXVect(method == kPtParallel ? 1 : 0, wpPoint, nullptr, p);
  Group* g = dragGroup();
  const int32_t rc = ptDragXform(p, probe, method, copy, g);
  if (g) objDeRefT(&g);
  return rc;
}

int32_t ptXformIncSelected(const double wpPoint[3], double value, int32_t method, int32_t copy) {
  double p[3], m[16];
  vwWPXVect(method == kPtParallel ? 1 : 0, wpPoint, nullptr, p);
  Group* g = dragGroup();
  // The amount travels in value, so p fills all three point arguments. If the matrix is refused
  // nothing is applied, and the answer is still 0.
  if (ptXformBuild(p, p, p, value, method + 8, m) == 0) ptXformApply(g, m, copy);
  if (g) objDeRefT(&g);
  return 0;
}

int32_t ptXformInc2Selected(const double origin[3], const double start[3], const double end[3], int32_t method,
                            int32_t copy) {
  double m[16];
  Group* g = dragGroup();
  // The three points are used as given, without the vwWPXVect conversion of the other two entry
  // points.
  if (ptXformBuild(origin, start, end, 0, method, m) == 0) ptXformApply(g, m, copy);
  if (g) objDeRefT(&g);
  return 0;
}
