// The blink redraws only selected objects, and at most every 20 ticks: in
// phase 1 with the colour locked to the inverse of the selection colour,
// in phase 0 as they are, so the screen alternates every 320 ms.
#include "tools/sel.h"

#include <algorithm>

#include "base/util.h"
#include "classes/clstool.h"
#include "gx/gx.h"
#include "model/docvar.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "tools/nearest.h"
#include "tools/snap.h"
#include "tools/tracksnap.h"
#include "ui/windproc.h"
#include "view/docdata.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwdrawop.h"
#include "view/vwevent.h"
#include "view/vwmodel.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

// Keeps the state behind the selection display and drives the blink of selected objects. Model and
// layer events, like aResetSelection, only raise one changed flag. After a command selIdle
// consumes that flag: it clears it, announces the new selection and passes the old value to
// blinkRun, which then starts the blink afresh. The select-by word decides whether there is a
// blink and which colour it inverts. Other modules reach this state through the seams that
// selConnect fills.
uint16_t selectBy = kSelByColor;
uint16_t changed = 0;
int32_t phase = 0;
uint32_t nextBlink = 0;
int32_t drawn = 0;
int16_t defaultRadius = kHitRadDefault;
int16_t ptOpMode = kPtOpNone;

// selIdle calls both seams without testing them for null, so the defaults have to be real
// functions that do nothing.
void nothing() {}
void noInfo(int32_t) {}
constexpr SelIdleSeams kLeastSelIdleSeams = {.wallUpdateOpenings = nothing, .aGetInfo = noInfo};

Sieve* curSieve() {
  Model* m = vwGetCurModel();
  return m ? m->sieve : nullptr;
}

// Calls fn for every selected object of the current model.
template <class F>
void eachSelected(F fn) {
  Sieve* sieve = curSieve();
  if (!sieve) return;
  // fn travels through the plain callback as the address of this call's own copy, so it must not
  // be kept beyond the enumeration.
  sieveEnum(
      sieve,
      [](GObj* obj, void* data) {
        (*static_cast<F*>(data))(obj);
        return 0;
      },
      &fn, -2, nullptr, kGobjSelected, kGobjSelected);
}

// The inverse of a colour as a plain RGB.
COLORREF inverse(COLORREF c) {
  // Red sits in the low byte, so 0x102030 gives r = 0xCF, g = 0xDF, b = 0xEF and the result
  // 0xEFDFCF. The top byte of the input is dropped.
  const uint32_t r = 255 - (c & 0xFF), g = 255 - ((c >> 8) & 0xFF), b = 255 - ((c >> 16) & 0xFF);
  return r | (g << 8) | (b << 16);
}

void drawPhase(GObj* obj, int32_t inPhase) {
  ++drawn;
  if (inPhase == 0) {
    objDraw(obj);
    return;
  }
  int32_t index = obj->color;
  // Without a current document the seam leaves index alone, so the object's own colour is
  // inverted, just as when the by-colour bit is off.
  if (selectBy & kSelByColor) objSeams.selectionColor(&index);
  const COLORREF blink = inverse(gxSeams.colorRef(index));
  objColorLock(1);
  // The previous colour is kept and put back before the lock is released, and the pen is selected
  // again after each swap so that it follows the colour in force.
  const COLORREF previous = gxSwapRGB(blink);
  gxSelectPen();
  objDraw(obj);
  gxSwapRGB(previous);
  gxSelectPen();
  objColorLock(-1);
}

void blinkRun(int32_t restart, bool wasChanged) {
  drawn = 0;
  if (!(selectBy & kSelByBlink)) return;
  // Objects that have just become selected are first drawn steady; this pass counts towards drawn
  // as well as a blink step in the same call.
  if (wasChanged) eachSelected([](GObj* obj) { drawPhase(obj, 0); });
  if (restart) {
    phase = 0;
    nextBlink = uTicks() + kSelBlinkTicks;
    return;
  }
  const uint32_t now = uTicks();
  // The signed difference keeps the test right when the tick counter wraps: now = 5 and nextBlink
  // = 0xFFFFFFF0 give 21, which is due.
  if (static_cast<int32_t>(now - nextBlink) < 0) return;
  const int32_t inPhase = phase;
  eachSelected([inPhase](GObj* obj) { drawPhase(obj, inPhase); });
  // The next step is timed from now and not from the missed deadline, so a late call draws one
  // step instead of catching up. Phase flips after drawing, so selBlinkPhase reports the phase of
  // the coming step.
  nextBlink = now + kSelBlinkTicks;
  phase ^= 1;
}

void onModelOrLayerEvent(int32_t, void*) { changed = 1; }

// The group enumerators over the current model.
int enumFlags(GrpEnumCb cb, void* data, int32_t value) {
  Sieve* sieve = curSieve();
  if (!sieve) return 0;
  struct Walk {
    GrpEnumCb cb;
    void* data;
    uint16_t flags;
    int rc;
  } w{cb, data, static_cast<uint16_t>(value), 0};
  sieveEnum(
      sieve,
      [](GObj* obj, void* d) {
        auto& k = *static_cast<Walk*>(d);
        // Any one bit of the mask is enough: "ptselected" also yields objects with only one of its
        // two flags. A non-zero rc is repeated, so cb is not called again after it asked to stop.
        if (k.rc || !(obj->flags & k.flags)) return k.rc;
        k.rc = k.cb(obj, k.data);
        return k.rc;
      },
      &w, -1, nullptr, 0, 0);
  return w.rc;
}

void deselectAll(Group* objects) {
  grpForEach(objects, [](GObj* m) {
    if (m->flags & kGobjSelected) objSelect(m, 0);
    return 0;
  });
}

}  // namespace

SelIdleSeams selIdleSeams = kLeastSelIdleSeams;
void selIdleSeamsReset() { selIdleSeams = kLeastSelIdleSeams; }

uint16_t selByGet() { return selectBy; }
// Other bits are untouched: from 0x2, setting 0x1 gives 0x3, and clearing 0x2 then gives 0x1.
void selBySet(uint16_t bit, bool on) { selectBy = static_cast<uint16_t>(on ? selectBy | bit : selectBy & ~bit); }
bool selByColor() { return selectBy & kSelByColor; }
bool selByStyle() { return selectBy & kSelByStyle; }
bool selByWeight() { return selectBy & kSelByWeight; }
bool selChanged() { return changed != 0; }
void aResetSelection() { changed = 1; }

void selIdle(int32_t kind) {
  selIdleSeams.wallUpdateOpenings();
  aDrawDeferList();
  undoSuspend(-1);
  const bool was = changed != 0;
  if (was && kind == 2) {
    // Cleared before the broadcast, so a handler that changes the selection again raises the flag
    // for the next round instead of losing it. For other kinds the flag stays up until a command
    // arrives.
    changed = 0;
    eventBroadcast(kEvSelectionUpdated, nullptr);
    selIdleSeams.aGetInfo(0);
    if (Sieve* sieve = curSieve()) sieveAutoResort(sieve);
  }
  // The value read before clearing is passed on; reading changed here would miss the very change
  // just announced.
  blinkRun(was || kind == 1 ? 1 : 0, was);
}

void selBlink(int32_t restart) { blinkRun(restart, changed != 0); }

bool selBlinking() {
  if (!(selectBy & kSelByBlink)) return false;
  Sieve* sieve = curSieve();
  if (!sieve) return false;
  bool any = false;
  sieveEnum(
      sieve,
      [](GObj*, void* d) {
        *static_cast<bool*>(d) = true;
        return 1;
      },
      &any, -2, nullptr, kGobjSelected, kGobjSelected);
  return any;
}
int32_t selBlinkPhase() { return phase; }
int32_t selBlinkDrawn() { return drawn; }

int32_t hitRadGet() {
  const DocData* dd = docDataCur();
  return dd ? dd->hitRadius : defaultRadius;
}

void hitRadSet(int32_t radius) {
  // Clamping comes before the narrowing to 16 bits below, which could otherwise cut a large radius
  // to a wrong value.
  const int32_t r = snapClampRadius(radius);
  if (DocData* dd = docDataCur())
    dd->hitRadius = r;
  else
    defaultRadius = static_cast<int16_t>(r);
}

int16_t ptOpModeGet() { return ptOpMode; }
void ptOpModeSet(int16_t mode) { ptOpMode = mode; }

int32_t selPrefIO(const char*, void*, IOStream* s) {
  uint16_t word = selectBy;
  const int32_t bytes = ioFormat(s, "s", &word);
  // The word is read into a local copy, so a failed read leaves the current setting as it was.
  if (ioReading(s) && !s->failed) selectBy = word;
  return bytes;
}

void selInitState() {
  docVarDef(selPrefIO, {"$BLINKCURSOR"});
  grpDefEnum("selected", enumFlags, kGobjSelected);
  grpDefEnum("ptselected", enumFlags, kGobjSelected | kGobjPtsSelected);
  eventInstall(kEvKindMask, kEvKindModel, onModelOrLayerEvent);
  eventInstall(kEvKindMask, kEvKindLayer, onModelOrLayerEvent);
  // Blinking starts switched off, since only the by-colour bit is set.
  selectBy = kSelByColor;
  changed = 0;
  phase = 0;
  nextBlink = 0;
}

void selClose() {
  drawn = 0;
  selectBy = kSelByColor;
  changed = 0;
  phase = 0;
  nextBlink = 0;
  defaultRadius = kHitRadDefault;
  ptOpMode = kPtOpNone;
}

void selConnect() {
  objSeams.selChanged = selChanged;
  objSeams.aResetSelection = aResetSelection;
  objSeams.selByColor = selByColor;
  objSeams.selByStyle = selByStyle;
  objSeams.selByWeight = selByWeight;
  objSeams.selectionColor = [](int32_t* color) {
    const DocData* dd = docDataCur();
    if (!dd) return false;
    *color = dd->selColor;
    return true;
  };
  layerViewSeams.deselect = deselectAll;
  gobjectSeams.docVarDefine = [](const char* name, int (*fn)(const char*, void*, IOStream*)) {
    docVarDef(fn, {name});
  };
  classToolSeams.hitRadius = hitRadGet;
  classToolSeams.ptOpMode = [] { return static_cast<int32_t>(ptOpMode); };
  vwSelIdleSeam.selIdle = selIdle;
  // A view whose transform changed shows the selection steady first.
  vwViewSeams.restartBlink = [] { selBlink(1); };
  trackSnapSeams.nearPtEnum = nearPtEnum;
}
