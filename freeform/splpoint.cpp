#include "freeform/splpoint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/alloc.h"
#include "base/util.h"
#include "classes/classesc.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/script.h"
#include "fe/stack.h"
#include "freeform/splhandle.h"
#include "freeform/spline.h"
#include "freeform/splinterp.h"
#include "freeform/xpoly.h"
#include "gx/gx.h"
#include "model/damage.h"
#include "model/vect.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"

// A drag never touches the spline until it ends: every step refits the
// handles (moved by the total displacement from the start) into a new
// preview, drawn in exclusive-or over the old one, and the end hands the
// last preview to the point tool, which replaces the spline with it. The
// first preview is a copy of the spline itself, so the first step's erase
// hides the spline while the previews stand in for it.
//
// Handle i of the n handles: 0 the start, 1 the start tangent, n - 2 the
// end tangent, n - 1 the end; the tangent handles are the second and the
// second-to-last control points, which the refits take as given.

namespace {

constexpr int32_t kSelectedMarker = 1;
constexpr int32_t kLockedMarker = 4;
constexpr double kRatioFloor = 1e-10;

void at(const SplineHandle& h, double p[3]) { vectSet3(p, h.x, h.y, h.z); }
void put(SplineHandle& h, const double p[3]) {
  h.x = p[0];
  h.y = p[1];
  h.z = p[2];
}

bool movable(const SplineHandle& h) { return (h.state & kSplHandleSelected) && !(h.state & kSplHandleLock); }
bool tangentHandle(int32_t i, int32_t n) { return i == 1 || i == n - 2; }

SplineWork* work(Spline* s) { return static_cast<SplineWork*>(s->editBlock); }

SplineWork* newWork(Spline* s, SplWorkKind kind) {
  splFreeWork(s);
  SplineWork* w = nullptr;
  uAllocT(&w, nullptr, 1);
  w->kind = kind;
  s->editBlock = w;
  return w;
}

// The handle count the B-spline form gives, without making the handles.
int32_t handleCountOf(Spline* s) {
  if (s->handles && s->handleCount > 0) return s->handleCount;
  const Spline* b = splLinkedForm(s);
  return b && b->pointCount > 0 ? std::max(b->pointCount - b->order + 4, 0) : 0;
}

bool inHandles(Spline* s, intptr_t i) { return i >= 0 && i < handleCountOf(s); }

void drawXor(Spline* s) {
  gxPushState();
  gxMode(kGxXor);
  objDraw(&s->g);
  gxPopState();
}

void lineXor(const double a[3], const double b[3]) {
  gxPushState();
  gxMode(kGxXor);
  fMoveTo(a);
  fLineTo(b);
  gxPopState();
}

void marker(const SplineHandle& h, int32_t kind, bool on) {
  double p[3];
  at(h, p);
  ptDrawMode(p, kind, on ? kGxCopy : kGxErase);
}

bool anyState(const Spline* s, uint8_t bit) {
  for (int32_t i = 0; i < s->handleCount; ++i)
    if (s->handles[i].state & bit) return true;
  return false;
}

// A point buffer of the handles, tangent handles left out; the movable ones
// displaced by g when given.
XPolyLine* handleBuffer(const Spline* s, const double* g, const std::vector<bool>* skip) {
  const int32_t n = s->handleCount;
  if (n > kXplMaxCount) return nullptr;
  XPolyLine* b = AllocXPolyLine(n, 0);
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (tangentHandle(i, n) || (skip && (*skip)[i])) continue;
    const SplineHandle& h = s->handles[i];
    double* p = b->points + 3 * k++;
    at(h, p);
    if (g && movable(h)) vectAdd3(p, g, p);
  }
  b->pointCount = static_cast<int16_t>(k);
  return b;
}

Spline* refit(const Spline* s, const double* g, const std::vector<bool>* skip, const double j[3], const double k[3]) {
  XPolyLine* b = handleBuffer(s, g, skip);
  Spline* out = splInterpolate(b, 3, kSplGivenEnds, j, k);
  FreeXPolyLine(b);
  return out;
}

// The ratio of the first coordinate of a over b that b carries.
double firstRatio(const double a[3], const double b[3]) { return splFirstRatio(a[0], b[0], a[1], b[1], a[2], b[2]); }

// Moves the end vector v (J or K) for an end point e and its tangent handle t,
// as they move by g.
void moveEndVector(double v[3], const double e[3], const double t[3], bool endMoved, bool tangentMoved,
                   const double g[3]) {
  double a[3], b[3];
  if (endMoved && tangentMoved) {
    vectAdd3(v, g, v);
  } else if (endMoved) {
    vectExtrapolate3(firstRatio(vectSub3(t, v, a), vectSub3(t, e, b)), v, g, v);
  } else if (tangentMoved) {
    vectExtrapolate3(firstRatio(vectSub3(e, v, a), vectSub3(e, t, b)), v, g, v);
  }
}

// Scales v about e so that the fit's tangent handle f would land where the
// tangent handle t is.
void rescaleEndVector(double v[3], const double e[3], const double t[3], const double f[3]) {
  double a[3], b[3], d[3];
  const double c = firstRatio(vectSub3(t, e, a), vectSub3(f, e, b));
  vectExtrapolate3(c, e, vectSub3(v, e, d), v);
}

// What the preview carries of the spline: its header (through the parent
// class), its handle states index by index and the point flags.
void adoptHeader(Spline* s, Spline* p) {
  splCopyHeader(s, p);
  p->g.flags = static_cast<uint16_t>((p->g.flags & ~(kGobjSelected | kGobjPtsSelected | kGobjCtlPtsShown)) |
                                     (s->g.flags & (kGobjSelected | kGobjCtlPtsShown)));
  MakeSplineControl(p);
  const int32_t n = std::min(s->handleCount, p->handleCount);
  for (int32_t i = 0; i < n; ++i) p->handles[i].state = s->handles[i].state;
  if (anyState(p, kSplHandleSelected)) p->g.flags |= kGobjPtsSelected;
  if (anyState(p, kSplHandleLock)) p->splineFlags |= kSplHandleLocked;
}

// The first step's erase draws the copy of the spline: it hides the spline.
void dropPreview(SplineEditBlock* e) {
  if (!e->preview) return;
  drawXor(e->preview);
  FreeSpline(e->preview);
  e->preview = nullptr;
}

// A two-point spline: its handles 0 and 2 lie on the start, 1 and 3 on the
// end; each end moves with either of its handles and the segment stays
// straight.
int twoHandleStep(Spline* s, const double* d, SplineEditBlock* e) {
  MakeSplineControl(s);
  if (s->handleCount != 4) return OBJ_NOT_APPLICABLE;
  SplineHandle* h = s->handles;
  double a[3], b[3];
  at(h[0], a);
  at(h[1], b);
  lineXor(a, b);
  const bool start = movable(h[0]) || movable(h[2]);
  const bool end = movable(h[1]) || movable(h[3]);
  if (start) vectAdd3(a, d, a);
  if (end) vectAdd3(b, d, b);
  put(h[0], a);
  put(h[2], a);
  put(h[1], b);
  put(h[3], b);
  lineXor(a, b);
  ++e->steps;
  return 0;
}

// The two-point spline rebuilt between its handles, their states kept.
void twoHandleEnd(Spline* s, SplineEditBlock* e) {
  s->splineFlags &= static_cast<uint16_t>(~kSplTwoHandle);
  if (!e || e->steps == 0 || !s->handles || s->handleCount != 4) return;
  double a[3], b[3];
  at(s->handles[0], a);
  at(s->handles[1], b);
  lineXor(a, b);
  uint8_t states[4];
  for (int32_t i = 0; i < 4; ++i) states[i] = s->handles[i].state;
  objDamage(&s->g);
  Spline* self = s;
  splMakeSegment(&self, a, b, false);
  MakeSplineControl(s);
  for (int32_t i = 0; i < 4 && i < s->handleCount; ++i) s->handles[i].state = states[i];
  objChanged(&s->g, 1);
}

// The notes cut so that five handles stay: the last note goes first, then a
// note of the start, then every note past the first n - 5.
void trimNotes(std::vector<int32_t>& notes, int32_t n) {
  auto left = [&] { return n - static_cast<int32_t>(notes.size()); };
  if (!notes.empty() && left() < kSplMinHandlesLeft) notes.pop_back();
  if (!notes.empty() && notes.front() == 0 && left() < kSplMinHandlesLeft) notes.erase(notes.begin());
  const auto most = static_cast<size_t>(std::max(n - kSplMinHandlesLeft, 0));
  if (notes.size() > most) notes.resize(most);
}

bool noted(const std::vector<int32_t>& notes, int32_t i) { return std::binary_search(notes.begin(), notes.end(), i); }

// Control point i of the piecewise form, kept inside it, as a plain point.
void controlPoint(Spline* s, int32_t i, double out[3]) {
  const int32_t n = s->pointCount;
  i = n >= 3 ? std::clamp(i, 1, n - 2) : std::clamp(i, 0, std::max(n - 1, 0));
  SetSplinePointers(s);
  vectSet3(out, s->xRow[i], s->yRow[i], s->zRow[i]);
  if (s->splineFlags & kSplRational)
    for (int32_t r = 0; r < 3; ++r) {
      double q;
      if (safediv(out[r], s->wRow[i], &q) == 0) out[r] = q;
    }
}

// The start and end vectors of the refit after a removal: the old ones
// where an end stays, else those of the first (last) span that remains.
void removalEndVectors(Spline* s, const std::vector<int32_t>& notes, double j[3], double k[3]) {
  const int32_t n = s->handleCount, stride = s->order - 1;
  splTangentHandles(s, j, k);
  if (noted(notes, 0)) {
    int32_t g = 0;
    for (size_t i = 1; i < notes.size() && notes[i] == 2 + g; ++i) ++g;
    controlPoint(s, stride * (g + 1) + 1, j);
  }
  if (noted(notes, n - 1)) {
    int32_t g = 0;
    for (auto i = static_cast<int32_t>(notes.size()) - 2; i >= 0 && notes[i] == n - 3 - g; --i) ++g;
    controlPoint(s, s->pointCount - stride * (g + 1) - 2, k);
  }
}

// The new index of old handle i, counted along the curve: a knot handle
// keeps its place among the points that stay (the one that becomes the
// start or the end takes that handle), a tangent handle stays one.
int32_t indexAfterRemoval(int32_t i, int32_t n, int32_t newCount, const std::vector<int32_t>& notes) {
  if (i == 1) return 1;
  if (i == n - 2) return newCount - 2;
  const int32_t before = static_cast<int32_t>(std::lower_bound(notes.begin(), notes.end(), i) - notes.begin());
  const int32_t place = (i == 0 ? 0 : i == n - 1 ? n - 3 : i - 1) - before;
  if (place <= 0) return 0;
  return place >= newCount - 3 ? newCount - 1 : place + 1;
}

void carryLocks(Spline* from, Spline* to, const std::vector<int32_t>& notes) {
  MakeSplineControl(to);
  const int32_t n = from->handleCount;
  for (int32_t i = 0; i < n; ++i) {
    if (!(from->handles[i].state & kSplHandleLock)) continue;
    const int32_t j = indexAfterRemoval(i, n, to->handleCount, notes);
    if (j < 0 || j >= to->handleCount) continue;
    to->handles[j].state |= kSplHandleLock;
    to->splineFlags |= kSplHandleLocked;
    marker(to->handles[j], kLockedMarker, true);
  }
}

// The refit takes the spline's place in the drawing through the scripts.
void replaceInDrawing(Spline* old, Spline* fresh) {
  const bool whole = old->g.flags & kGobjSelected;
  objRef(&old->g);
  objSend(&old->g, objmDelete);
  FeObj v;
  feFobMake(&v, &fresh->g);
  if (fePushFree(&feOperandStack, &v) != 0) feFree(&v);
  feExecute(feproc::kStoreObj);
  if (!whole) feExecute(feproc::kDeselectObj);
  objDeRef(&old);
}

}  // namespace

double splFirstRatio(double a, double b, double c, double d, double e, double f) {
  if (std::fabs(b) > kRatioFloor) return a / b;
  if (std::fabs(d) > kRatioFloor) return c / d;
  if (std::fabs(f) > kRatioFloor) return e / f;
  return 0;
}

SplineEditBlock* splEditBlock(Spline* s) {
  SplineWork* w = work(s);
  return w && w->kind == SplWorkKind::kDrag ? &w->edit : nullptr;
}

SplineRemoveBlock* splRemoveBlock(Spline* s) {
  SplineWork* w = work(s);
  return w && w->kind == SplWorkKind::kRemove ? &w->remove : nullptr;
}

void splFreeWork(Spline* s) {
  SplineWork* w = work(s);
  if (!w) return;
  if (w->kind == SplWorkKind::kDrag && w->edit.preview) FreeSpline(w->edit.preview);
  uFree(&w);
  s->editBlock = nullptr;
}

int splEnumHandles(Spline* s, ObjEnumFn fn, void* data, intptr_t base, bool selectedOnly) {
  MakeSplineControl(s);
  const int32_t n = s->handleCount;
  // The callback may change the handles: each point is handed over as a copy.
  for (int32_t i = 0; i < n && i < s->handleCount && s->handles; ++i) {
    if (selectedOnly && !(s->handles[i].state & kSplHandleSelected)) continue;
    double p[3];
    at(s->handles[i], p);
    if (fn) fn(p, data);
  }
  return static_cast<int>(base + n);
}

int splPtSelect(Spline* s, intptr_t mode, intptr_t index) {
  if (!inHandles(s, index)) return OBJ_NOT_APPLICABLE;
  if (mode != 0 && mode != 1 && mode != 2) return 0;
  // Nothing to deselect while no handle is made.
  if (mode == 0 && !s->handles) return 0;
  MakeSplineControl(s);
  SplineHandle& h = s->handles[index];
  const bool was = h.state & kSplHandleSelected;
  const bool on = mode == 2 ? !was : mode == 1;
  if (on) {
    h.state |= kSplHandleSelected;
    s->g.flags |= kGobjPtsSelected;
    marker(h, kSelectedMarker, true);
    return 0;
  }
  h.state &= static_cast<uint8_t>(~kSplHandleSelected);
  if (was) marker(h, kSelectedMarker, false);
  if (anyState(s, kSplHandleSelected)) return 0;
  s->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  if (!anyState(s, kSplHandleLock)) splFreeHandles(s);
  return 0;
}

int splPtLock(Spline* s, intptr_t flag, intptr_t index) {
  if (!inHandles(s, index)) return OBJ_NOT_APPLICABLE;
  if (!flag && !s->handles) return 0;
  MakeSplineControl(s);
  SplineHandle& h = s->handles[index];
  const bool locked = flag ? !(h.state & kSplHandleLock) : false;
  if (locked) h.state |= kSplHandleLock;
  else h.state &= static_cast<uint8_t>(~kSplHandleLock);
  if (anyState(s, kSplHandleLock)) s->splineFlags |= kSplHandleLocked;
  else s->splineFlags &= static_cast<uint16_t>(~kSplHandleLocked);
  marker(h, kLockedMarker, locked);
  return 0;
}

int splEditBegin(Spline* s, const double* start) {
  if (s->g.flags & kGobjSelected) return 1;
  MakeSplineControl(s);
  SplineWork* w = newWork(s, SplWorkKind::kDrag);
  if (start) {
    vectCopy3(start, w->edit.start);
    vectCopy3(start, w->edit.current);
  }
  if (s->pointCount == 2) {
    s->splineFlags |= kSplTwoHandle;
    return -1;
  }
  s->splineFlags &= static_cast<uint16_t>(~kSplTwoHandle);
  splineCopy(s, &w->edit.preview);
  return -1;
}

int splPtMove(Spline* s, const double* d) {
  SplineEditBlock* e = splEditBlock(s);
  if (!e || !d) return OBJ_NOT_APPLICABLE;
  if (s->splineFlags & kSplTwoHandle) return twoHandleStep(s, d, e);
  MakeSplineControl(s);
  const int32_t n = s->handleCount;
  if (n < 4) return OBJ_NOT_APPLICABLE;
  double g[3];
  vectAdd3(e->current, d, e->current);
  vectSub3(e->current, e->start, g);

  const SplineHandle* h = s->handles;
  const bool m0 = movable(h[0]), m1 = movable(h[1]), me1 = movable(h[n - 2]), me = movable(h[n - 1]);
  double j[3], k[3], h0[3], h1[3], he1[3], he[3];
  splTangentHandles(s, j, k);
  at(h[0], h0);
  at(h[1], h1);
  at(h[n - 2], he1);
  at(h[n - 1], he);
  moveEndVector(j, h0, h1, m0, m1, g);
  moveEndVector(k, he, he1, me, me1, g);
  if (m0) vectAdd3(h0, g, h0);
  if (m1) vectAdd3(h1, g, h1);
  if (me1) vectAdd3(he1, g, he1);
  if (me) vectAdd3(he, g, he);

  dropPreview(e);
  if (Spline* first = refit(s, g, nullptr, j, k)) {
    double fs[3], fe[3];
    splTangentHandles(first, fs, fe);
    rescaleEndVector(j, h0, h1, fs);
    rescaleEndVector(k, he, he1, fe);
    FreeSpline(first);
  }
  ++e->steps;
  e->preview = refit(s, g, nullptr, j, k);
  if (!e->preview) return 0;
  adoptHeader(s, e->preview);
  drawXor(e->preview);
  return 0;
}

int splEditEnd(Spline* s, GObj** slot) {
  if (s->g.flags & kGobjSelected) return 0;
  SplineEditBlock* e = splEditBlock(s);
  if (s->splineFlags & kSplTwoHandle) {
    twoHandleEnd(s, e);
    splFreeWork(s);
    return 0;
  }
  if (!e) return 0;
  Spline* p = e->preview;
  const bool stepped = e->steps > 0;
  e->preview = nullptr;
  splFreeWork(s);
  // A drag that never stepped leaves the spline as it was; one whose refit
  // failed shows the spline again where the steps hid it.
  if (!stepped || !p || !slot) {
    if (stepped) objDamage(&s->g);
    FreeSpline(p);
    return 0;
  }
  drawXor(p);
  adoptHeader(s, p);
  *slot = &p->g;
  return 0;
}

int splPtDelCheck(Spline* s) {
  MakeSplineControl(s);
  return s->handleCount >= kSplMinHandlesLeft + 1 ? 0 : 1;
}

int splPtDelBegin(Spline* s, GObj** slot) {
  if (slot) *slot = &s->g;
  newWork(s, SplWorkKind::kRemove);
  return 0;
}

int splPtDelMark(Spline* s, intptr_t index) {
  SplineRemoveBlock* r = splRemoveBlock(s);
  if (!r || !inHandles(s, index)) return 0;
  MakeSplineControl(s);
  const auto i = static_cast<int32_t>(index);
  if ((s->handles[i].state & kSplHandleLock) || tangentHandle(i, s->handleCount)) return 0;
  if (r->count >= kSplMaxRemoveNotes || std::find(r->notes, r->notes + r->count, i) != r->notes + r->count) return 0;
  r->notes[r->count++] = i;
  return 0;
}

int splPtDelApply(Spline* s) {
  SplineRemoveBlock* r = splRemoveBlock(s);
  if (!r) return OBJ_NOT_APPLICABLE;
  std::vector<int32_t> notes(r->notes, r->notes + r->count);
  splFreeWork(s);
  MakeSplineControl(s);
  const int32_t n = s->handleCount;
  // The handles may have been made again since the marks.
  std::erase_if(notes, [n](int32_t i) { return i < 0 || i >= n || tangentHandle(i, n); });
  std::sort(notes.begin(), notes.end());
  trimNotes(notes, n);
  if (notes.empty()) return 0;

  double j[3], k[3];
  removalEndVectors(s, notes, j, k);
  std::vector<bool> skip(n, false);
  for (int32_t i : notes) skip[i] = true;
  Spline* fresh = refit(s, nullptr, &skip, j, k);
  if (!fresh) return 0;
  carryLocks(s, fresh, notes);
  objCopyHeader(&s->g, &fresh->g);
  // The removed handles were the selected ones.
  if (!anyState(fresh, kSplHandleSelected)) fresh->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  replaceInDrawing(s, fresh);
  return 0;
}
