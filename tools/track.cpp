// Each model's working record keeps the command's current objects (oldest
// first, each referenced and flagged 0x8) and its last points (oldest first);
// both lists hold at most 16 and drop their oldest. The current point is the
// newest last point. Every change of the objects is recorded for undo, so
// that undo and redo keep the lists right.
#include "tools/track.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/errcodes.h"
#include "base/message.h"
#include "classes/classesc.h"
#include "classes/line.h"
#include "classes/point.h"
#include "fe/class.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/damage.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/sieve.h"
#include "model/tbl.h"
#include "model/vect.h"
#include "tools/ietrack.h"
#include "tools/tracksnap.h"
#include "view/modelvars.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwmodel.h"
#include "view/vwobj.h"
#include "view/vwsheet.h"
#include "view/wplane.h"

namespace {

constexpr int32_t kEvCmdEnd = 0x101;
constexpr int32_t kModeEnded = INT32_MIN;  // the start-point phase ended the call
constexpr int32_t kCurPtMarker = 9;
constexpr char kTempLayer[] = ".temp";

struct Marker {
  bool shown;
  Vect3 point;
  const View* view;  // where it was shown; only compared, never followed
};
Marker marker{};
bool rubber = false;
bool startDragged = false;

void markerDraw() {
  gxPushState();
  gxMode(kGxXor);
  ptDrawMode(marker.point, kCurPtMarker, -1);
  gxPopState();
}

void undoRemove(void* obj, int32_t, void*) { curObjRemove(static_cast<GObj*>(obj)); }
void undoAdd(void* obj, int32_t, void*) { curObjAdd(static_cast<GObj*>(obj)); }

bool onTempLayer(const GObj* obj) {
  int32_t n = -1;
  NamedTbl* t = layerCurTable();
  return t && tblName2Num(t, kTempLayer, sizeof kTempLayer - 1, 0, &n) == 0 && obj->layer == n;
}

void toTempLayer(GObj* obj) { layerNameSet(obj, kTempLayer, sizeof kTempLayer - 1, 0); }

// Objects on ".temp" only mark where a command stands: neither their
// coming nor their going is a step Undo should spend a press on, nor one
// an Esc should leave behind.
void deleteTemp(GObj* obj) {
  undoSuspend(1);
  objDelete(obj, 1);
  undoSuspend(-1);
}

void setEnd(ModelVars* v, GObj* obj) {
  vectZero3(v->endPt);
  vectZero3(v->endTan);
  if (!obj) return;
  // One derivative at a time: the point (order 0), then the tangent.
  double tangent[3];
  if (objEval(obj, 1, 1, 0, tangent) == 0) {
    objEvalPt(obj, 1, v->endPt);
    vectCopy3(tangent, v->endTan);
  }
}

void removeAt(ModelVars* v, int32_t i) {
  GObj* obj = v->curObjs[i];
  std::memmove(v->curObjs + i, v->curObjs + i + 1, sizeof(GObj*) * static_cast<size_t>(v->curCount - i - 1));
  v->curObjs[--v->curCount] = nullptr;
  obj->flags = static_cast<uint16_t>(obj->flags & ~kGobjCurObj);
  objDeRefT(&obj);
}

void showMarkerAtCurrent(ModelVars* v) {
  if (v->lastCount > 0) curPtMarkSet(1, v->curPt);
}

// The group enumerators: the newest current object, and all of them newest first.
int enumLast(GrpEnumCb cb, void* data, int32_t) {
  ModelVars* v = trackVars();
  return v && v->curCount ? cb(v->curObjs[v->curCount - 1], data) : 0;
}
int enumCurrent(GrpEnumCb cb, void* data, int32_t) {
  ModelVars* v = trackVars();
  if (!v) return 0;
  for (int32_t i = v->curCount - 1; i >= 0; --i)
    if (int rc = cb(v->curObjs[i], data)) return rc;
  return 0;
}

// Stores a made object, makes it current and has it redrawn.
void storeMade(GObj* obj) {
  objSelect(obj, 1);
  sieveObjBox(obj, obj->box);
  aObjErase(obj);
  objStore(obj);
  curObjAdd(obj);
}

void storeTemp(GObj* obj) {
  undoSuspend(1);
  storeMade(obj);
  undoSuspend(-1);
}

void trace(const char* text) { uError(0, text, nullptr); }

// Line tangent or perpendicular to a curve from the single last point.
struct Pending {
  int32_t letter;
  GObj* curve;
  Vect3 point;
};

GObj* trackPoint(const int32_t pixel[2], int32_t* rc) {
  *rc = ieTrackClass(pixel, 3, pointClass(), nullptr);
  IePoint* b = nullptr;
  int32_t n = 0;
  ieGetPtBuf(&b, &n);
  if (n < 1) return nullptr;
  GObj* p = ptObjMake(b[0].point);
  if (p) toTempLayer(p);
  return p;
}

// The start point of a command without last points; answers the mode to go
// on with, or kModeEnded when the call ends here.
int32_t startPointPhase(const int32_t pixel[2], int32_t mode, Pending* pending) {
  double at[3];
  if (trackSnapSeams.hoverPoint(at) != 0) return 7;
  GObj* p = ptObjMake(at);
  lastPtUpdate(at, 1);
  POINT m{};
  bool drag = false;
  int32_t forced = 0;
  SnapState* s = snapState();
  while (ieMouseHeld(&m, false)) {
    if (std::abs(m.x - pixel[0]) >= 8 || std::abs(m.y - pixel[1]) >= 8) {
      drag = true;
      break;
    }
    const int32_t key = trackSnapSeams.keyToSnap();
    if (!key) continue;
    forced = key;
    const int32_t here[2] = {m.x, m.y};
    trackSnapSeams.snapStep(here, s, 1);
    objFree(p);
    p = ptObjMake(s->point);
  }
  // Esc while the button was held: no start point, the command not begun.
  if (ieEscaped()) {
    if (p) objFree(p);
    return kModeEnded;
  }
  if (!p) return kModeEnded;
  toTempLayer(p);
  storeTemp(p);
  startDragged = drag;
  if (!drag || mode != 0 || s->code != 'o' || s->objCount != 1 || !s->obj || onTempLayer(s->obj))
    return kModeEnded;
  int32_t letter = forced;
  if (letter != 'p' && letter != 't') {
    // The tangent at the snapped parameter, turned onto the screen (no translation).
    double dw[3] = {};
    objEval(s->obj, s->param[0], 1, 0, dw);
    const double* out = ctmCurOut();
    static constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (!out) out = kIdentity;
    const double t[2] = {out[0] * dw[0] + out[1] * dw[1] + out[2] * dw[2],
                         out[4] * dw[0] + out[5] * dw[1] + out[6] * dw[2]};
    double d[2] = {static_cast<double>(m.x - s->screen[0]), static_cast<double>(m.y - s->screen[1])};
    const double nt = std::hypot(t[0], t[1]), nd = std::hypot(d[0], d[1]);
    const double dot = nt > 0 && nd > 0 ? (t[0] * d[0] + t[1] * d[1]) / (nt * nd) : 0;
    letter = std::fabs(dot) >= 0.5 ? 't' : 'p';
  }
  pending->letter = letter;
  pending->curve = s->obj;
  vectCopy3(s->point, pending->point);
  return 5;
}

GObj* trackPerpTan(const int32_t pixel[2], ModelVars* v, const Pending& pending, int32_t* rc) {
  if (v->lastCount != 1) return nullptr;
  SnapState* s = snapState();
  for (char* c = s->snapStr; *c; ++c)
    if (std::strchr("aAbB", *c & 0x7F)) *c = static_cast<char>(*c | 0x80);
  IePoint first{};
  vectCopy3(v->curPt, first.point);
  // Upper case: the curve's tangent or perpendicular through the next point.
  first.code = pending.letter & ~0x20;
  first.obj = pending.curve;
  iePreset(&first, 1);
  curPtMarkSet(0, nullptr);
  ieTrackMode(kIeModeMaskApex);
  GObj* made = nullptr;
  v->lastCount = 0;
  *rc = ieTrackClass(pixel, 2, lineClass(), &made);
  v->lastCount = 1;
  IePoint* b = nullptr;
  int32_t n = 0;
  ieGetPtBuf(&b, &n);
  if (n > 0 && (b[0].code == 'T' || b[0].code == 'P')) {
    int32_t at[2];
    vwWorldToPixel(b[0].point, at);
    trackSnapSeams.drawLabel(trackSnapSeams.snapLabel(b[0].code == 'T' ? 't' : 'p'), at);
  }
  for (char* c = s->snapStr; *c; ++c) *c = static_cast<char>(*c & 0x7F);
  return made;
}

GObj* trackArcTan(const int32_t pixel[2], ModelVars* v, int32_t* rc) {
  const uint16_t cls = objFindClass("arctan");
  if (v->lastCount < 2 || !cls) return nullptr;
  IePoint preset[2] = {};
  vectCopy3(v->curPt, preset[0].point);
  vectAdd3(v->curPt, v->endTan, preset[1].point);
  iePreset(preset, 2);
  ieTrackMode(kIeModeFirstAgain);
  GObj* made = nullptr;
  *rc = ieTrackClass(pixel, 3, cls, &made);
  return made;
}

GObj* trackLine(const int32_t pixel[2], ModelVars* v, int32_t* rc) {
  if (v->lastCount > 0) {
    IePoint first{};
    vectCopy3(v->curPt, first.point);
    iePreset(&first, 1);
  }
  GObj* made = nullptr;
  *rc = ieTrackClass(pixel, 2, lineClass(), &made);
  return made;
}

}  // namespace

ModelVars* trackVars() {
  Model* m = vwGetCurModel();
  return m ? m->vars : nullptr;
}

void lastPtsAppend(ModelVars* v, const double point[3]) {
  if (v->lastCount == kModelVarsMax) {
    std::memmove(v->lastPts[0], v->lastPts[1], sizeof v->lastPts[0] * (kModelVarsMax - 1));
    --v->lastCount;
  }
  vectCopy3(point, v->lastPts[v->lastCount++]);
  vectCopy3(point, v->curPt);
  vectCopy3(point, ieLast().trackEnd);
}

void curObjAdd(GObj* obj) {
  ModelVars* v = trackVars();
  if (!v || !obj) return;
  undoRememberFn(undoRemove, obj, 0, nullptr);
  double end[3] = {};
  objEvalPt(obj, 1, end);
  lastPtsAppend(v, end);
  if (v->curCount == kModelVarsMax) removeAt(v, 0);
  setEnd(v, obj);
  objRef(obj);
  obj->flags |= kGobjCurObj;
  v->curObjs[v->curCount++] = obj;
}

int32_t curObjRemove(GObj* obj) {
  ModelVars* v = trackVars();
  if (!v) return errNoDoc;
  curPtMarkSet(0, nullptr);
  for (int32_t i = v->curCount - 1; i >= 0; --i) {
    if (v->curObjs[i] != obj) continue;
    // Undo adds back only what was in the list.
    undoRememberFn(undoAdd, obj, 0, nullptr);
    v->flags |= kModelVarsChanged;
    removeAt(v, i);
    return 0;
  }
  return -1;
}

GObj* curObjPop() {
  ModelVars* v = trackVars();
  if (!v || v->curCount == 0) return nullptr;
  GObj* obj = v->curObjs[v->curCount - 1];
  objRef(obj);  // the caller's
  removeAt(v, v->curCount - 1);
  if (v->curCount > 0) objEvalPt(v->curObjs[v->curCount - 1], 1, v->curPt);
  if (!onTempLayer(obj)) return obj;
  deleteTemp(obj);
  objDeRefT(&obj);
  return nullptr;
}

void curPtMarkSet(int32_t visible, const double point[3]) {
  const bool show = visible != 0;
  const bool samePoint = !point || (point[0] == marker.point[0] && point[1] == marker.point[1] &&
                                    point[2] == marker.point[2]);
  if (show == marker.shown && samePoint) return;
  if (marker.shown) markerDraw();
  if (point) vectCopy3(point, marker.point);
  marker.shown = show;
  marker.view = vwGetCurView();
  if (marker.shown) markerDraw();
}

namespace {

// A repaint of its sheet wipes the marker while it stays shown: it is drawn
// again in its view, whichever of the sheet's views was drawn last, or the
// next hide would draw it back instead of taking it off.
void curPtMarkRedraw(void*) {
  View* last = vwGetCurView();
  if (!marker.shown || !last) return;
  if (marker.view == last) {
    markerDraw();
    return;
  }
  // Found among the sheet's views, the marker's view is still alive.
  for (View* v = last->sheet ? last->sheet->views : nullptr; v; v = v->next)
    if (v == marker.view) {
      vwPushView(last);
      vwSetCurView(v);
      markerDraw();
      vwPopView();
      return;
    }
}

}  // namespace

void curObjChanged() {
  if (ModelVars* v = trackVars()) v->flags |= kModelVarsChanged;
}

bool curObjsChanged() {
  ModelVars* v = trackVars();
  return v && (v->flags & kModelVarsChanged);
}

int32_t aLineTrack(const FeArgSlot* screen, int32_t mode) {
  ModelVars* v = trackVars();
  if (!v) return errNoDoc;
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  Pending pending{};
  GObj* made = nullptr;
  int32_t rc = 0;
  bool classMade = false;  // a line or arc was to come from the class
  ieEscReset();
  startDragged = false;
  const int32_t asked = mode;
  if (v->lastCount == 0 && mode < 3) mode = startPointPhase(pixel, mode, &pending);
  switch (mode) {
    case kModeEnded: break;
    case 1: made = trackArcTan(pixel, v, &rc), classMade = true; break;
    case 5: made = trackPerpTan(pixel, v, pending, &rc), classMade = true; break;
    case 7:
    case 8:
      made = trackPoint(pixel, &rc);
      if (made && mode == 8) made->style = static_cast<uint8_t>((made->style & ~0x1F) | 3);
      break;
    default:
      made = trackLine(pixel, v, &rc), classMade = true;
      if (made && mode < 0) toTempLayer(made);
      break;
  }
  ieClear();
  if (mode != kModeEnded && !ieEscaped()) {
    if (rc != 0) trace("TTc: err!=0");
    if (classMade && !made) trace(mode == 5 ? "TTb: obj==0" : "TTa: obj==0");
  }
  // The line steps go on from the current point: the next line follows the
  // pointer between clicks. An arc or a lone point does not.
  rubber = asked != 1 && asked != 5 && asked != 7 && asked != 8 && v->lastCount > 0;
  if (made && onTempLayer(made)) storeTemp(made);
  else if (made) storeMade(made);
  else vectZero3(v->endTan);
  showMarkerAtCurrent(v);
  return 0;
}

int32_t aCmdEnd() {
  eventBroadcast(kEvCmdEnd, nullptr);
  ModelVars* v = trackVars();
  if (v && (v->flags & kModelVarsChanged)) {
    curPtMarkSet(0, nullptr);
    v->lastCount = 0;
    for (int32_t i = 0; i < v->curCount; ++i) {
      double p[3];
      objEvalPt(v->curObjs[i], 0, p);
      lastPtsAppend(v, p);
      objEvalPt(v->curObjs[i], 1, p);
      lastPtsAppend(v, p);
    }
    setEnd(v, v->curCount ? v->curObjs[v->curCount - 1] : nullptr);
    // Cleared before the repaint, which would end the command again.
    v->flags &= static_cast<uint8_t>(~kModelVarsChanged);
    trackSnapSeams.reset();
  }
  if (v) showMarkerAtCurrent(v);
  damageRepaint(1);
  if (sieveExtentGrown()) {
    vwOpSetScrollBars();
    sieveClearExtentGrown();
  }
  return 0;
}

bool trackRubberWanted() {
  ModelVars* v = trackVars();
  return rubber && v && v->lastCount > 0;
}
void trackRubberOff() { rubber = false; }
bool trackStartDragged() { return startDragged; }

int32_t aNewCurrent() {
  ModelVars* v = trackVars();
  rubber = false;
  curPtMarkSet(0, nullptr);
  if (!v) return 0;
  while (v->curCount > 0) {
    GObj* obj = v->curObjs[v->curCount - 1];
    objRef(obj);
    removeAt(v, v->curCount - 1);
    if (onTempLayer(obj)) deleteTemp(obj);
    if (obj->flags & kGobjInSieve) objDrawDeferred(obj);
    objDeRefT(&obj);
  }
  v->lastCount = 0;
  return 0;
}

void trackRegisterEnums() {
  grpDefEnum("last", enumLast, 0);
  grpDefEnum("current", enumCurrent, 0);
  vwAddRedraw(curPtMarkRedraw, nullptr);
}

void trackClose() {
  marker = Marker{};
  rubber = false;
}
