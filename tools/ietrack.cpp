// The point buffer holds at most six entries; entries at and past the count
// are zero (no object). Each entry's object is a counted reference. One level
// of nesting: a nested tool moves the running tool's entries, count and
// feedback into the save area and ieClear brings them back.
#include "tools/ietrack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "classes/arc.h"
#include "classes/arcsub.h"
#include "classes/ellipse.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "model/lnfont.h"
#include "model/vect.h"
#include "tools/constr.h"
#include "tools/iehover.h"
#include "tools/track.h"
#include "tools/tracksnap.h"
#include "platform/win/user.h"
#include "ui/event.h"
#include "view/doc.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwmodel.h"
#include "view/vwobj.h"
#include "view/wplane.h"

namespace {

struct Buffer {
  IePoint pts[kIeMaxPoints];
  int32_t count;
  IeFeedbackFn feedback;
  // The class and data ieTrackClass's step and feedback send message 401 with.
  uint16_t cls;
  void* clsData;
  // What a click would make next, shown between clicks: set by the tool
  // before it tracks, cleared with the buffer.
  IeNext next;
  bool nextCentred;
};

struct ExtraPoint {
  Vect3 p;
};

Buffer buf{};
Buffer saved{};
bool isSaved = false;
uint16_t mode = 0;
uint32_t lastMods = 0;
bool escaped = false;
std::vector<ExtraPoint> extras;
IeLastValues last{};

constexpr int32_t kDragPixels = 8;
constexpr int32_t kIeEscapedResult = -2;
constexpr uint16_t kModeKept = kIeModePlane;
constexpr char kMaskedLetters[] = "aAb";

void releaseEntry(IePoint& e) {
  if (e.obj) objDeRefT(&e.obj);
  e = IePoint{};
}

// The entry takes the snap state's point, and its object and code only when
// exactly one object was snapped.
IePoint entryFromSnap(const SnapState* s) {
  IePoint e{};
  vectCopy3(s->point, e.point);
  if (s->objCount == 1) {
    e.obj = s->obj;
    e.code = s->code;
    if (e.code == 'o' && (mode & (kIeModeOpenAsNear | kIeModeModeBit2)) == kIeModeOpenAsNear) e.code = 'n';
  }
  return e;
}

void takeEntry(IePoint& slot, const IePoint& e) {
  slot = e;
  if (slot.obj) objRef(slot.obj);
}

bool samePoint(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

bool sameEntry(const IePoint& a, const IePoint& b) {
  return samePoint(a.point, b.point) && a.code == b.code && a.obj == b.obj;
}

void setSnapMask(SnapState* s, bool on) {
  for (char* c = s->snapStr; *c; ++c) {
    const char plain = static_cast<char>(*c & 0x7F);
    if (!std::strchr(kMaskedLetters, plain)) continue;
    *c = on ? static_cast<char>(plain | 0x80) : plain;
  }
}

void redrawFeedback(int32_t drawMode) {
  if (!buf.count || !buf.feedback) return;
  gxPushState();
  gxMode(drawMode);
  buf.feedback(drawMode);
  gxPopState();
}

// The buffer's feedback comes back on every redrawn view.
void afterRedraw(void*) {
  if (buf.count && buf.feedback) redrawFeedback(kGxCopy);
}

void editFlags() {
  if (vwGetCurDoc()) undoSetEditFlags();
}

int32_t modifiers() { return uiCurModifiers(); }

}  // namespace

// The loop reads the position itself: the moves the display queued meanwhile
// are taken off, so that the queue empties and the next input can come.
int32_t ieMouseHeld(POINT* m, bool poll) {
  MSG msg;
  while (PeekMessageA(&msg, HWND{}, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
  }
  // Only looked at: a snap letter queued before it keeps its place.
  if (PeekMessageA(&msg, HWND{}, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && msg.wParam == VK_ESCAPE) {
    escaped = true;
    return 0;
  }
  return dpFollowMouse(m, poll);
}

bool ieEscaped() { return escaped; }
void ieEscReset() { escaped = false; }

namespace {

bool farFrom(const POINT& m, const int32_t screen[2]) {
  return std::abs(m.x - screen[0]) >= kDragPixels || std::abs(m.y - screen[1]) >= kDragPixels;
}

int classStep(IePoint* buffer, int32_t count, const IePoint* previous, int32_t flag, void* data) {
  IeTrackRec rec{count, buffer, previous, snapState()};
  return objMeth(buf.cls, objmTrack, nullptr, flag == 0 ? 0 : 1, reinterpret_cast<intptr_t>(&rec),
                 reinterpret_cast<intptr_t>(data));
}
void classFeedback(int32_t) {
  IeTrackRec rec{buf.count, buf.pts, nullptr, snapState()};
  objMeth(buf.cls, objmTrack, nullptr, 2, reinterpret_cast<intptr_t>(&rec), reinterpret_cast<intptr_t>(buf.clsData));
}

}  // namespace

void ieAnnounce(int32_t count) { feExecf("mark %d aOnState cleartomark", static_cast<int>(count)); }

void ieSnapPrevPts(SnapState* s) {
  const int32_t need = static_cast<int32_t>(extras.size()) + buf.count +
                       ((mode & kIeModeFirstAgain) && buf.count >= 2 ? 1 : 0);
  if (need + 2 > s->prevCap) {
    const int32_t cap = need + 2;
    auto* grown = static_cast<Vect3*>(std::realloc(s->prevPts, sizeof(Vect3) * static_cast<size_t>(cap)));
    if (grown) {
      s->prevPts = grown;
      s->prevCap = cap;
    }
  }
  int32_t n = 0;
  auto add = [&](const double* p) {
    if (n < s->prevCap) vectCopy3(p, s->prevPts[n++]);
  };
  for (const ExtraPoint& e : extras) add(e.p);
  for (int32_t i = 0; i < buf.count; ++i) add(buf.pts[i].point);
  if ((mode & kIeModeFirstAgain) && buf.count >= 2) add(buf.pts[0].point);
  s->prevCount = n;
  s->planeSet = 0;
  if ((mode & kIeModePlane) && buf.count > 0) {
    vectCopy3(buf.pts[0].point, s->planePoint);
    vwWPVect(2, s->planeNormal);
    s->planeSet = 1;
  }
}

int32_t ieTrack(const int32_t screen[2], IeStepFn step, void* data, int32_t minCount, IeFeedbackFn feedback) {
  if (buf.count >= kIeMaxPoints) {
    ieClear();
    panic("too many points in buffer");
    return -1;
  }
  buf.feedback = feedback;
  escaped = false;
  const int32_t entryCount = buf.count;
  trackSnapSeams.eraseFeedback();
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  linefontSelect(1);
  SnapState* s = snapState();
  bool changed = false;
  if (screen[0] != s->screen[0] || screen[1] != s->screen[1]) {
    trackSnapSeams.snapStep(screen, s, 2);
    changed = true;
  }
  double hover[3];
  if (trackSnapSeams.hoverPoint(hover) != 0) {
    s->screen[0] = screen[0];
    s->screen[1] = screen[1];
    trackSnapSeams.snap(s);
    changed = true;
  }
  int32_t result = 0;
  bool drag = false;
  bool rubberBand = false;
  bool stepped = false;
  POINT m{};
  IePoint start{};
  if (buf.count == 0 && minCount >= 2) {
    rubberBand = true;
    takeEntry(buf.pts[0], entryFromSnap(s));
    buf.count = 1;
    step(buf.pts, 1, nullptr, 0, data);
    lastPtUpdate(buf.pts[0].point, 1);
    while (ieMouseHeld(&m, true)) {
      if (farFrom(m, screen)) {
        drag = true;
        break;
      }
      int32_t key = trackSnapSeams.keyToSnap();
      if (!key) continue;
      if (key == 'p' || key == 't') key = 'o';
      s->code = key;
      IePoint copy = buf.pts[0];
      const int32_t pixel[2] = {m.x, m.y};
      trackSnapSeams.snapStep(pixel, s, 1);
      takeEntry(buf.pts[0], entryFromSnap(s));
      step(buf.pts, buf.count, &copy, 1, data);
      lastPtUpdate(buf.pts[0].point, 1);
      if (copy.obj) objDeRefT(&copy.obj);
    }
    vectCopy3(buf.pts[0].point, last.trackEnd);
    ieAnnounce(buf.count);
    if (!drag) goto end;
    trackSnapSeams.dropPoint();
    changed = true;
  }
  // Begin forgets the snapped object, which a click without a move keeps.
  if (!rubberBand) takeEntry(start, entryFromSnap(s));
  if (changed) {
    ieSnapPrevPts(s);
    trackSnapSeams.begin(s);
  }
  if (mode & kIeModeMaskApex) setSnapMask(s, true);
  if (!rubberBand) {
    buf.pts[buf.count] = start;
    ++buf.count;
    step(buf.pts, buf.count, nullptr, 0, data);
    lastPtUpdate(buf.pts[buf.count - 1].point, 1);
    if (buf.count == kIeMaxPoints) {
      result = -1;
      goto end;
    }
  }
  {
    bool pendingAppend = drag;
    int32_t steps = 0;
    while (ieMouseHeld(&m, true)) {
      const auto mods = static_cast<uint32_t>(modifiers());
      if (!pendingAppend && m.x == s->screen[0] && m.y == s->screen[1] && mods == lastMods) continue;
      s->screen[0] = m.x;
      s->screen[1] = m.y;
      if (trackSnapSeams.snap(s) != 0) continue;
      const bool isNew = pendingAppend;
      if (pendingAppend) {
        ++buf.count;
        pendingAppend = false;
      }
      IePoint& e = buf.pts[buf.count - 1];
      const IePoint fresh = entryFromSnap(s);
      if (!isNew && sameEntry(fresh, e) && mods == lastMods) continue;
      lastMods = mods;
      IePoint copy = e;
      takeEntry(e, fresh);
      gxMode(kGxXor);
      step(buf.pts, buf.count, isNew ? nullptr : &copy, isNew ? 0 : ++steps, data);
      lastPtUpdate(e.point, 1);
      if (copy.obj) objDeRefT(&copy.obj);
      stepped = true;
    }
    if (stepped) {
      trackSnapSeams.clearFeedback(1);
      vectCopy3(buf.pts[buf.count - 1].point, last.trackEnd);
      ieAnnounce(buf.count);
    } else {
      // A click without a move took a point too: the prompt goes on to
      // the next step.
      ieAnnounce(buf.count);
    }
  }
end:
  // Esc: the points this step took go, with their feedback, as if the
  // press had not been; what a class made is the caller's to drop.
  if (escaped && buf.count > entryCount) {
    redrawFeedback(kGxErase);
    for (int32_t i = buf.count - 1; i >= entryCount; --i) releaseEntry(buf.pts[i]);
    buf.count = entryCount;
    trackSnapSeams.clearFeedback(1);
    ieAnnounce(buf.count);
    result = kIeEscapedResult;
  }
  if (mode & kIeModeMaskApex) setSnapMask(s, false);
  linefontSelect(0);
  gxPopState();
  mode &= kModeKept;
  editFlags();
  return result;
}

int32_t ieTrackClass(const int32_t screen[2], int32_t minCount, uint16_t cls, void* data) {
  buf.cls = cls;
  buf.clsData = data;
  const int32_t rc = ieTrack(screen, classStep, data, minCount, classFeedback);
  // The class makes its object into the slot as the points come; drawn in
  // exclusive-or, it is drawn once more to go.
  if (escaped && data) {
    auto** slot = static_cast<GObj**>(data);
    if (*slot) {
      gxPushState();
      gxMode(kGxXor);
      objDraw(*slot);
      gxPopState();
      objFree(*slot);
      *slot = nullptr;
    }
  }
  return rc;
}

void ieTrackMode(int32_t word) {
  if ((word & kIeModeNest) && !isSaved) {
    saved = buf;
    buf = Buffer{};
    isSaved = true;
  }
  mode = static_cast<uint16_t>(word);
}

int32_t ieTrackModeGet() { return mode; }

void ieTrackNext(IeNext next, bool centred) {
  buf.next = next;
  buf.nextCentred = centred;
}

namespace {

// The centre arc a click would make: turning the short way from the start,
// as the class makes it from a fresh slot.
GObj* centreArcTo(const IePoint* b, const double* end) {
  double ds[3], de[3], cross[3], normal[3];
  vectSub3(b[1].point, b[0].point, ds);
  vectSub3(end, b[0].point, de);
  vectCross(ds, de, cross);
  vectNorm3(cross, normal);
  if (vectMag3(normal) < 0.5) arcPlaneAxis(2, normal);
  GObj* arc = nullptr;
  arcFromCenter(&arc, b[1].point, b[0].point, end, normal, 0);
  return arc;
}

GObj* threePointArcTo(const IePoint* b, const SnapState* s) {
  IePoint copy[3] = {b[0], b[1], entryFromSnap(s)};
  GObj* arc = nullptr;
  arc3PtTangent(&copy[0], &copy[1], &copy[2], arc3PtFullCircle(), &arc);
  return arc;
}

constexpr double kTwoPi = 6.283185307179586476925286766559;

// The ellipse a click would make, as the ellipse tool makes it from its
// points: from a frame's corner (or centre) and the diagonal split along the
// work plane's axes, or from an axis and the second axis's end.
GObj* ellipseTo(const IePoint* b, int32_t count, IeNext next, bool centred, const double* at) {
  double v1[3], v2[3];
  if (next == IeNext::EllipseFrame) {
    double d[3], x[3], y[3], xd[3];
    vectSub3(at, b[0].point, d);
    vwWPVect(0, x);
    vectScale3(vectDot3(d, x), x, v1);
    vectCross(x, d, xd);
    if (vectMag3(xd) < 1e-15 || !vectNorm3(vectCross(xd, x, y), y)) vwWPVect(1, y);
    vectScale3(vectDot3(d, y), y, v2);
  } else {
    if (count < 2) return nullptr;
    vectSub3(b[1].point, b[0].point, v1);
    vectSub3(at, b[1].point, v2);
  }
  if (vectMag3(v1) < 1e-12 || vectMag3(v2) < 1e-12) return nullptr;
  return ellipseMake(centred ? 1 : 0, b[0].point, v1, v2, 0, kTwoPi);
}

// The circle a click would make, in the work plane as the circle tools
// make it: about the first point, or across the diameter to the pointer.
GObj* circleTo(const IePoint* b, bool centred, const double* at) {
  double centre[3], normal[3];
  if (centred) vectCopy3(b[0].point, centre);
  else vectInterpolate(3, 0.5, b[0].point, at, centre);
  arcPlaneAxis(2, normal);
  GObj* arc = nullptr;
  arcFromCenter(&arc, at, centre, at, normal, 1);
  return arc;
}

}  // namespace

bool ieNextShape(const SnapState* s, double from[3], GObj** arc) {
  *arc = nullptr;
  IeNext next = buf.next;
  if (next == IeNext::None && buf.feedback == classFeedback && buf.cls == arcctrClass()) next = IeNext::CentreArc;
  if (next == IeNext::None || buf.count < 1 || buf.count > 2 || !s) return false;
  if (next == IeNext::Circle) {
    double d[3];
    if (buf.count != 1 || vectMag3(vectSub3(s->point, buf.pts[0].point, d)) < 1e-12) return false;
    *arc = circleTo(buf.pts, buf.nextCentred, s->point);
    return *arc != nullptr;
  }
  const bool ellipse = next == IeNext::EllipseFrame || next == IeNext::ThreePointEllipse;
  if (buf.count == 1 && next != IeNext::EllipseFrame) {
    vectCopy3(buf.pts[0].point, from);
    return true;
  }
  if (ellipse) *arc = buf.count == 1 || next == IeNext::ThreePointEllipse
                          ? ellipseTo(buf.pts, buf.count, next, buf.nextCentred, s->point)
                          : nullptr;
  else *arc = next == IeNext::CentreArc ? centreArcTo(buf.pts, s->point) : threePointArcTo(buf.pts, s);
  return *arc != nullptr;
}

void ieClear() {
  // The snap's marks and the hover's rubber shape, drawn in exclusive-or
  // over the points, go first: painted over with the points' feedback,
  // their own erase would draw them back where they crossed it.
  if (buf.count) {
    ieRubberErase();
    trackSnapSeams.clearFeedback(1);
    redrawFeedback(kGxErase);
  }
  for (int32_t i = kIeMaxPoints - 1; i >= 0; --i) releaseEntry(buf.pts[i]);
  if (isSaved) {
    buf = saved;
    saved = Buffer{};
    isSaved = false;
  } else {
    buf.count = 0;
    buf.next = IeNext::None;
    buf.nextCentred = false;
  }
  mode = 0;
  ieAnnounce(buf.count);
  editFlags();
}

void iePreset(const IePoint* entries, int32_t count) {
  for (IePoint& e : buf.pts) releaseEntry(e);
  buf.count = std::clamp(count, 0, kIeMaxPoints);
  for (int32_t i = 0; i < buf.count; ++i) takeEntry(buf.pts[i], entries[i]);
}

void ieGetPtBuf(IePoint** buffer, int32_t* count) {
  if (buffer) *buffer = buf.pts;
  if (count) *count = buf.count;
}

void ieSetCount(int32_t count) {
  count = std::clamp(count, 0, kIeMaxPoints);
  for (int32_t i = buf.count - 1; i >= count; --i) releaseEntry(buf.pts[i]);
  for (int32_t i = buf.count; i < count; ++i) buf.pts[i].obj = nullptr;
  buf.count = count;
  if (count == 0) {
    buf.feedback = nullptr;
    buf.next = IeNext::None;
  }
  ieAnnounce(count);
  editFlags();
}

void ieSetEntryPoint(int32_t i, const double point[3]) {
  redrawFeedback(kGxErase);
  IePoint& e = buf.pts[i];
  vectCopy3(point, e.point);
  e.code = 'n';
  if (e.obj) objDeRefT(&e.obj);
  redrawFeedback(kGxXor);
}

void ieSnapPtEdit(int32_t op, const double point[3]) {
  if (op == 1) {
    ExtraPoint e;
    vectCopy3(point, e.p);
    if (extras.size() == extras.capacity()) extras.reserve(extras.size() + 8);
    extras.push_back(e);
    return;
  }
  if (op != -1) return;
  for (auto it = extras.rbegin(); it != extras.rend(); ++it) {
    if (!samePoint(it->p, point)) continue;
    extras.erase(std::next(it).base());
    trackSnapSeams.reset();
    return;
  }
}

int32_t ieSnapExtraCount() { return static_cast<int32_t>(extras.size()); }
void ieSnapExtraClear() { extras.clear(); }

uint32_t ieLastModifiers() { return lastMods; }

int32_t daTrackDrag(int32_t screen[2], DaDragFn draw, double result[3], void* arg) {
  if (!vwGetCurModel()) return -1;
  curPtMarkSet(0, nullptr);
  escaped = false;
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  linefontSelect(0);
  SnapState* s = snapState();
  double hover[3];
  if (trackSnapSeams.hoverPoint(hover) != 0) {
    trackSnapSeams.stateInit(s);
    trackSnapSeams.begin(s);
  }
  s->screen[0] = screen[0];
  s->screen[1] = screen[1];
  trackSnapSeams.snap(s);
  draw(s->point, 1, 1, arg, s);
  vectCopy3(s->point, result);
  POINT m{};
  while (ieMouseHeld(&m, false)) {
    const bool moved = m.x != screen[0] || m.y != screen[1];
    screen[0] = m.x;
    screen[1] = m.y;
    if (!moved && !uiPeekKey()) continue;
    s->screen[0] = m.x;
    s->screen[1] = m.y;
    if (trackSnapSeams.snap(s) != 0) continue;
    POINT now{};
    dpGetMouse(&now);
    const int32_t settled = now.x == m.x && now.y == m.y ? 1 : 0;
    draw(s->point, 1, settled, arg, s);
    draw(result, 0, settled, arg, nullptr);
    vectCopy3(s->point, result);
  }
  trackSnapSeams.end(s);
  gxPopState();
  return 0;
}

int32_t objPerpTanPt(int32_t code, GObj* curve, double point[3], const double reference[3]) {
  // The query starts from the reference and picks the answer nearest the
  // point.
  double foot[3], param = 0;
  const int rc = code == 'p' ? objPerp(curve, point, reference, &param, foot, 0)
                             : objTanFromPt(curve, point, reference, &param, foot, 0);
  if (rc == 1) {
    vectCopy3(foot, point);
    return 0;
  }
  if (rc > 1) return 0;
  if (rc < 0) return -1;
  // No solution: the nearer end as seen on the screen.
  double e0[3], e1[3];
  objEvalPt(curve, 0, e0);
  objEvalPt(curve, 1, e1);
  int32_t p[2], a[2], b[2];
  vwWorldToPixel(point, p);
  vwWorldToPixel(e0, a);
  vwWorldToPixel(e1, b);
  auto sq = [&](const int32_t* q) {
    const double dx = q[0] - p[0], dy = q[1] - p[1];
    return dx * dx + dy * dy;
  };
  vectCopy3(sq(a) <= sq(b) ? e0 : e1, point);
  return -1;
}

IeLastValues& ieLast() { return last; }

void lastPtUpdate(const double point[3], int32_t flag) {
  if (!flag) return;
  vectCopy3(point, last.point);
  feExecuteX("aUpdate");
}

void setLastPt(const double point[3]) { vectCopy3(point, last.point); }

void setLenAng(const double a[3], const double b[3]) {
  last.length = PtDistance3(a, b);
  last.angle = last.length == 0 ? 0 : lineAngleInPlane(a, b);
  vectCopy3(b, last.point);
  vectSub3(b, a, last.delta);
}

void setLastLen(double length) { last.length = length; }
void setLastAng(double turns) { last.angle = turns; }

void ieHookRedraw() { vwAddRedraw(afterRedraw, nullptr); }

void ieClose() {
  for (IePoint& e : buf.pts) releaseEntry(e);
  for (IePoint& e : saved.pts) releaseEntry(e);
  buf = Buffer{};
  saved = Buffer{};
  isSaved = false;
  mode = 0;
  lastMods = 0;
  extras.clear();
  extras.shrink_to_fit();
  last = IeLastValues{};
  snapStateFree();
}
