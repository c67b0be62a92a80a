// The assistant lives on the sheet's mouse-move and click hooks. A click is
// taken once by the events, so every press ends with a restart that hangs
// the hooks back. Saved states own what their snap state held, so the
// stopped assistant's end releases nothing of theirs.
#include "tools/iehover.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fe/api.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "model/gobj.h"
#include "model/lnfont.h"
#include "model/pen.h"
#include "model/vect.h"
#include "tools/dafeed.h"
#include "tools/ietrack.h"
#include "tools/snap.h"
#include "tools/track.h"
#include "tools/tracksnap.h"
#include "ui/event.h"
#include "ui/windproc.h"
#include "view/modelvars.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwevent.h"
#include "view/vwobj.h"

namespace {

struct Saved {
  uint16_t flags;
  IeGateFn gate;
  void* data;
  char str[kIeStrMax + 1];
  SnapState state;
};

uint16_t flags = 0;
IeGateFn gateFn = nullptr;
void* gateData = nullptr;
char hoverStr[kIeStrMax + 1] = "*";
std::vector<Saved> stack;
Vect3 previous{};

// What the next click would make, drawn in exclusive-or (drawn again, it
// goes): the line from the command's current point, or the tracking's
// segment or arc through its points so far and the hover point.
struct Rubber {
  bool shown;
  Vect3 from, to;
  GObj* arc;  // owned
};
Rubber rubber{};

void rubberDraw() {
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  linefontSelect(1);
  penSelect(0);
  if (rubber.arc) {
    objDraw(rubber.arc);
  } else {
    fMoveTo(rubber.from);
    fLineTo(rubber.to);
  }
  linefontSelect(0);
  gxPopState();
}

void rubberDrop() {
  if (rubber.arc) objFree(rubber.arc);
  rubber = Rubber{};
}

void rubberErase() {
  if (rubber.shown) rubberDraw();
  rubberDrop();
}

// After a hover step: what a click would make, while a command waits for
// its next point.
void rubberFollow(const SnapState* s) {
  rubberErase();
  if (gxSeams.isPrinting()) return;
  ModelVars* v = trackVars();
  if (v && trackRubberWanted()) {
    vectCopy3(v->curPt, rubber.from);
  } else if (!ieNextShape(s, rubber.from, &rubber.arc)) {
    return;
  }
  vectCopy3(s->point, rubber.to);
  rubberDraw();
  rubber.shown = true;
}

void applyString(SnapState* s) {
  const char* text = std::strcmp(hoverStr, "*") == 0 ? kSnapDefaultString : hoverStr;
  std::memset(s->snapStr, 0, sizeof s->snapStr);
  std::strncpy(s->snapStr, text, sizeof s->snapStr - 1);
  s->snapText = nullptr;
}

void onMove(const int32_t point[2], void*) { ieHoverStep(point); }

void onClick(const int32_t point[2], void*) {
  SnapState* s = snapState();
  if (point[0] != s->screen[0] || point[1] != s->screen[1]) ieSnapStep(point, s, 2);
  feLongPush(kIeClickKey);
  feStrPush("", 0);
  feExecuteX("onKey");
  aIEReset();
  if (flags & kIeRunning) {
    POINT m{};
    dpMouseNow(&m);
    const int32_t at[2] = {m.x, m.y};
    ieHoverStep(at);
  }
}

void hooksOff() { vwSetEventHooks(VwMoveHook{}, VwClickHook{}, nullptr); }

void afterRedraw(void*) {
  if (gxSeams.isPrinting()) return;
  // The redraw painted over it: drawn again, it shows.
  if (rubber.shown) rubberDraw();
  if (flags) daDrawFeedback(1, 2);
  daRememberedDraw();
}

// "aXTrack"'s gate: the kept procedure answers true to leave a position
// unsnapped.
FeObj keptProc{};
bool haveProc = false;
int32_t procGate(const int32_t[2], void*) {
  if (!haveProc || fePushOpStack(&keptProc) != 0) return -1;
  if (feExecuteX("exec") != 0) return -1;
  return fePopBool() ? 0 : -1;
}

void releaseProc() {
  if (haveProc) feFree(&keptProc);
  keptProc = FeObj{};
  haveProc = false;
}

// Moves what the snap state owns into the copy, leaving the state empty.
void takeState(SnapState* s, SnapState* out) {
  *out = *s;
  s->obj = s->obj2 = nullptr;
  s->objCount = 0;
  s->prevPts = nullptr;
  s->prevCount = s->prevCap = 0;
  s->dirs = nullptr;
  s->dirCount = s->dirCap = 0;
}

void freeState(SnapState* s) {
  if (s->obj) objDeRefT(&s->obj);
  if (s->obj2) objDeRefT(&s->obj2);
  std::free(s->prevPts);
  std::free(s->dirs);
  *s = SnapState{};
}

}  // namespace

void ieRun(IeGateFn gate, void* data) {
  if (flags & kIeRunning) aIEOff();
  if (!vwGetCurView()) return;
  gateFn = gate;
  gateData = data;
  SnapState* s = snapState();
  trackSnapSeams.stateInit(s);
  applyString(s);
  trackSnapSeams.begin(s);
  flags |= kIeRunning;
  vwSetEventHooks(VwMoveHook{onMove}, VwClickHook{onClick}, nullptr);
}

void aIEReset() {
  if (flags & kIeRunning) ieRun(gateFn, gateData);
}

void aIEOff() {
  if (!(flags & kIeRunning)) return;
  ieEraseFeedback();
  trackSnapSeams.end(snapState());
  hooksOff();
  flags = 0;
}

void ieDropPoint() {
  flags &= static_cast<uint16_t>(~kIeValid);
  ieEraseFeedback();
}

int32_t ieEraseFeedback() {
  rubberErase();
  if (!(flags & kIeShown)) return 0;
  flags &= static_cast<uint16_t>(~kIeShown);
  return trackSnapSeams.clearFeedback(1);
}

void ieRubberErase() { rubberErase(); }

bool ieHasPoint() { return (flags & kIeValid) != 0; }

int32_t ieHoverPoint(double out[3]) {
  if (!ieHasPoint()) return -1;
  vectCopy3(snapState()->point, out);
  return 0;
}

void ieSnapStep(const int32_t pixel[2], SnapState* s, int32_t kind) {
  vectCopy3(s->point, previous);
  s->counter = 0;
  s->screen[0] = pixel[0];
  s->screen[1] = pixel[1];
  trackSnapSeams.snap(s);
  const char* text = s->snapText ? s->snapText : s->snapStr;
  if (text[0]) flags |= kIeShown;
  flags |= kIeValid;
  if (kind == 2) {
    lastPtUpdate(s->point, 1);
  } else if (kind == 1) {
    POINT m{};
    dpMouseNow(&m);
    if (m.x == pixel[0] && m.y == pixel[1]) lastPtUpdate(s->point, 1);
  }
}

void ieHoverStep(const int32_t pixel[2]) {
  if (!vwGetCurView()) return;
  SnapState* s = snapState();
  if ((uiEventModifiers() & 0xFB) == 1) {
    // Ctrl and Shift together: the default letters whatever the hover string.
    const char* kept = s->snapText;
    s->snapText = kSnapDefaultString;
    ieSnapStep(pixel, s, 0);
    s->snapText = kept;
    return;
  }
  if (gateFn && !gateFn(pixel, gateData)) {
    ieDropPoint();
    return;
  }
  ieSnapStep(pixel, s, 0);
  rubberFollow(s);
}

uint16_t ieHoverFlags() { return flags; }
const char* ieHoverString() { return hoverStr; }

void ieSetHoverString(const char* text, int32_t length) {
  if (length < 0) length = 0;
  if (length > kIeStrMax) length = kIeStrMax;
  std::memset(hoverStr, 0, sizeof hoverStr);
  if (text && length) std::memcpy(hoverStr, text, static_cast<size_t>(length));
}

void ieHoverPush() {
  Saved saved{};
  saved.flags = flags;
  saved.gate = gateFn;
  saved.data = gateData;
  std::memcpy(saved.str, hoverStr, sizeof hoverStr);
  aIEOff();
  takeState(snapState(), &saved.state);
  stack.push_back(saved);
}

void ieHoverPop() {
  // Nothing pushed: nothing to restore, the assistant stays as it is.
  if (stack.empty()) return;
  Saved saved = stack.back();
  stack.pop_back();
  aIEOff();
  SnapState* s = snapState();
  freeState(s);
  *s = saved.state;
  gateFn = saved.gate;
  gateData = saved.data;
  std::memcpy(hoverStr, saved.str, sizeof hoverStr);
  flags = saved.flags & kIeRunning;
  if (flags & kIeRunning) {
    flags = 0;
    ieRun(gateFn, gateData);
  }
}

int32_t ieHoverDepth() { return static_cast<int32_t>(stack.size()); }

void ieHoverKeepProc(const FeObj* proc) {
  releaseProc();
  feDup(proc, &keptProc);
  haveProc = true;
}

void ieHoverRunProc() { ieRun(procGate, nullptr); }

void ieHoverClose() {
  rubberDrop();
  aIEOff();
  for (Saved& s : stack) freeState(&s.state);
  stack.clear();
  releaseProc();
  flags = 0;
  gateFn = nullptr;
  gateData = nullptr;
  std::strcpy(hoverStr, "*");
}

void ieHoverConnect() {
  trackSnapSeams.snapStep = ieSnapStep;
  trackSnapSeams.hoverPoint = ieHoverPoint;
  trackSnapSeams.dropPoint = ieDropPoint;
  trackSnapSeams.eraseFeedback = ieEraseFeedback;
  trackSnapSeams.reset = aIEReset;
  objSeams.aIEReset = aIEReset;
  uiSeams.ieEraseFeedback = ieEraseFeedback;
  vwAddRedraw(afterRedraw, nullptr);
}
