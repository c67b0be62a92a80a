#include "view/vwevent.h"

#include <cstdio>
#include <utility>

#include "base/message.h"
#include "fe/exec.h"
#include "fe/script.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "gx/gx.h"
#include "ui/cursor.h"
#include "ui/etxtctl.h"
#include "ui/event.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwframe.h"
#include "view/vwio.h"
#include "view/vwobj.h"
#include "view/vwsheet.h"
#include "view/vwview.h"

namespace {

// The UI event hook's kind for a document window's button events; a
// non-zero answer vetoes a button-down.
constexpr int32_t kUiEventDocButton = 5;

// Cursor slots: the arrow outside the drawing area, the drawing cursor, the
// panning claw.
constexpr int32_t kCursorOutside = 0;
constexpr int32_t kCursorDrawing = 2;
constexpr int32_t kCursorClaw = 3;

constexpr uint16_t kButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;

void drawDeferred(int32_t) { aDrawDeferList(); }
constexpr VwSelIdleSeam kSelIdleDefault = {.selIdle = drawDeferred};
// No text editing yet: Enter always ends the command.
bool enterNeverTyped(const SheetEvent*) { return false; }
constexpr VwEnterSeam kEnterDefault = {.typed = enterNeverTyped};

// Process-wide: one mouse, one keyboard.
struct EventState {
  int32_t last[2] = {0, 0};  // the last mouse position seen: a panning step starts there
  int32_t lastModifiers = 0;
  int32_t savedCursor = -1;  // the cursor panning replaced, -1 none
  bool spacePan = false;
  VwMoveHook move{};
  VwClickHook click{};
  void* value = nullptr;
  VwSheetHandler handler = vwSheetEventHandler;
};
EventState st;

// Mouse messages carry their point as two signed 16-bit words: a captured
// mouse left of or above the window is negative.
void wordsOf(uint32_t packed, int32_t out[2]) {
  out[0] = static_cast<int16_t>(packed & 0xFFFF);
  out[1] = static_cast<int16_t>(packed >> 16 & 0xFFFF);
}

void toClient(HWND window, int32_t p[2]) {
  POINT q{p[0], p[1]};
  if (window) ScreenToClient(window, &q);
  p[0] = q.x, p[1] = q.y;
}

// The mouse where it was when the message was taken.
void messagePoint(HWND window, int32_t out[2]) {
  wordsOf(GetMessagePos(), out);
  toClient(window, out);
}

uint16_t heldButtons() {
  uint16_t b = 0;
  if (GetKeyState(VK_LBUTTON) < 0) b |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) b |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) b |= MK_MBUTTON;
  return b;
}

bool isEnter(WPARAM wParam) { return wParam == VK_RETURN || wParam == '\n'; }

int32_t mouseCode(UINT msg) {
  switch (msg) {
    case WM_MOUSEMOVE: return kSevMouseMove;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return kSevLeftDown;
    case WM_LBUTTONUP: return kSevLeftUp;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: return kSevRightDown;
    case WM_RBUTTONUP: return kSevRightUp;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: return kSevMiddleDown;
    case WM_MBUTTONUP: return kSevMiddleUp;
    default: return kSevNone;
  }
}

int32_t otherCode(const Sheet* s, UINT msg, WPARAM wParam, LPARAM lParam, HWND* previous) {
  switch (msg) {
    case WM_CREATE: return kSevActivate;
    case WM_SIZE: return kSevSize;
    case WM_ACTIVATE:
      *previous = HWND{static_cast<uint32_t>(lParam)};
      return LOWORD(wParam) != 0 ? kSevActivate : kSevDeactivate;
    case WM_MDIACTIVATE:
      *previous = HWND{static_cast<uint32_t>(wParam)};
      return HWND{static_cast<uint32_t>(lParam)} == s->window ? kSevActivate : kSevDeactivate;
    case WM_PAINT: return kSevPaint;
    case WM_QUERYENDSESSION: return kSevEndSession;
    case WM_TIMER: return kSevEnter;
    default: return kSevNone;
  }
}

bool inDrawArea(const Sheet* s, const int32_t p[2]) {
  Wind* w = nullptr;
  windFromHwnd(s->window, &w);
  if (w) return windPtInDrawRect(w, POINT{p[0], p[1]}) != 0;
  return p[0] >= s->screenBox[0] && p[0] < s->screenBox[2] && p[1] >= s->screenBox[1] && p[1] < s->screenBox[3];
}

bool panning(const SheetEvent* e) {
  return (e->buttons & MK_MBUTTON) || (st.spacePan && (e->buttons & MK_LBUTTON));
}

int32_t offerHook(SheetEvent* e) {
  const auto packed = static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(e->point[0])) |
                                            static_cast<uint32_t>(static_cast<uint16_t>(e->point[1])) << 16);
  return uiEventHook(kUiEventDocButton, packed, e->key, e);
}

// "onKey" with the key code and a string of length 0 or 1.
void runOnKey(int32_t code, const char* text, int32_t length) {
  FeObj v[2];
  feMakeInt(&v[0], code);
  if (feMakeString(&v[1], text, length) != 0) return;
  feProcRunValues(feproc::kOnKey, v, 2);
  feFree(&v[1]);
}

// A typed key: "onKey" with the modifiers over the key word and the
// character, in an undo step of its own.
void keyToScript(const SheetEvent* e) {
  aUndoStart(1);
  const char ch = static_cast<char>(e->ch & 0xFF);
  runOnKey(static_cast<int32_t>(static_cast<uint32_t>(e->modifiers) << 16 | e->key), &ch, 1);
}

bool returnCharacter(const SheetEvent* e) { return !(e->key & 0x8000) && (e->ch == '\r' || e->ch == '\n'); }

// A fixed text run with the operand stack as it was afterwards.
void runText(const char* text) {
  const int32_t depth = feStackDepth(feOperandStack);
  feExecuteX(text);
  const int32_t now = feStackDepth(feOperandStack);
  if (now > depth) fePopN(feOperandStack, now - depth);
}

void grabClaw() {
  if (st.savedCursor == -1) st.savedCursor = uiGetCursor();
  runText(feproc::kCursClaw);
  uiSetCursor(kCursorClaw);
}

void restoreCursor() {
  if (st.savedCursor == -1) return;
  uiSetCursor(st.savedCursor);
  st.savedCursor = -1;
}

int32_t buttonUp(const Sheet* s, SheetEvent* e) {
  if (inDrawArea(s, e->point)) offerHook(e);
  return 0;
}

int32_t leftDown(Sheet* s, SheetEvent* e) {
  if (!inDrawArea(s, e->point) || panning(e) || offerHook(e)) return 0;
  aUndoStart(1);
  const POINT at{e->point[0], e->point[1]};
  if (const int32_t hit = vwFrameHitTest(s, at)) {
    vwSnapFeedbackSeams.erase();
    vwFrameClick(s, at, hit);
    if (hit > 1) return 1;
  }
  // Taken before the call: whatever the callback or the script installs
  // waits for the next click.
  st.move = VwMoveHook{};
  const VwClickHook click = std::exchange(st.click, VwClickHook{});
  if (click.fn) click.fn(e->point, st.value);
  else runOnKey(kSevClickKey, "", 0);
  return 1;
}

int32_t mouseMove(Sheet* s, SheetEvent* e) {
  const bool in = inDrawArea(s, e->point);
  const bool pan = panning(e);
  if (in) {
    const int32_t hit = vwFrameHitTest(s, POINT{e->point[0], e->point[1]});
    if (hit > 1) {
      vwSnapFeedbackSeams.erase();
      uiSetCursor(hit);
    } else {
      if (st.move.fn) st.move.fn(e->point, st.value);
      uiSetCursor(pan || st.spacePan ? kCursorClaw : kCursorDrawing);
    }
  } else {
    uiSetCursor(kCursorOutside);
  }
  if (pan) {
    vwSnapFeedbackSeams.erase();
    if (Sheet* cur = vwGetCurSheet()) vwOpScrollSheet(cur, e->point[0] - st.last[0], e->point[1] - st.last[1]);
  } else {
    vwSelIdleSeam.selIdle(0);
  }
  return in ? 1 : 0;
}

bool carriesMouse(int32_t code) {
  switch (code) {
    case kSevLeftDown:
    case kSevLeftUp:
    case kSevMouseMove:
    case kSevRightDown:
    case kSevRightUp:
    case kSevMiddleDown:
    case kSevMiddleUp:
    case kSevWheel: return true;
    default: return false;
  }
}

// Events whose point or key goes to the script or a tracking callback, which
// may draw in the current view at once.
bool reachesScript(int32_t code) {
  switch (code) {
    case kSevLeftDown:
    case kSevKey:
    case kSevMouseMove:
    case kSevCommand:
    case kSevRightDown:
    case kSevMiddleDown:
    case kSevWheel:
    case kSevSpaceDown: return true;
    default: return false;
  }
}

void clipToSheet(Sheet* s) {
  GxClip clip;
  vwGetSheetClip(s, &clip);
  if (clip.window) gxSetWindow(clip.window);
  gxSetClip(&clip.rect);
}

}  // namespace

VwSelIdleSeam vwSelIdleSeam = kSelIdleDefault;
VwEnterSeam vwEnterSeam = kEnterDefault;

void vwEventReset() {
  st = EventState{};
  vwSelIdleSeam = kSelIdleDefault;
  vwEnterSeam = kEnterDefault;
}

void vwKeyEvent(UINT msg, WPARAM wParam, LPARAM lParam, SheetEvent* out) {
  *out = SheetEvent{};
  int32_t code = kSevNone;
  const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:  // reaches edit fields only: a window's table has no row for it
      if (wParam == VK_SHIFT || wParam == VK_CONTROL || wParam == VK_MENU) return;
      code = wParam == VK_SPACE ? kSevSpaceDown : isEnter(wParam) ? kSevEnter : kSevKey;
      break;
    case WM_CHAR: code = isEnter(wParam) ? kSevEnter : kSevKey; break;
    case WM_KEYUP:
      if (wParam != VK_SPACE) return;
      code = kSevSpaceUp;
      break;
    default: return;
  }
  const int32_t mods = uiEventModifiers();
  out->code = code;
  out->modifiers = static_cast<uint16_t>(mods);
  out->ch = static_cast<uint16_t>(wParam & 0xFF);
  out->key = uiKeyWord(wParam, lParam, down, mods);
}

void vwWinMsgToEvent(Sheet* s, UINT msg, WPARAM wParam, LPARAM lParam, SheetEvent* out, HWND* previous) {
  HWND other{};
  *out = SheetEvent{};
  if (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_KEYUP) {
    vwKeyEvent(msg, wParam, lParam, out);
  } else if (const int32_t code = mouseCode(msg)) {
    out->code = code;
    wordsOf(static_cast<uint32_t>(lParam), out->point);
    out->buttons = static_cast<uint16_t>(wParam & kButtons);
  } else if (msg == WM_MOUSEWHEEL) {
    out->code = kSevWheel;
    wordsOf(static_cast<uint32_t>(lParam), out->point);
    toClient(s->window, out->point);
    out->ch = HIWORD(wParam);
    out->buttons = static_cast<uint16_t>(LOWORD(wParam) & kButtons);
  } else {
    out->code = otherCode(s, msg, wParam, lParam, &other);
  }
  if (previous) *previous = other;
  if (out->code == kSevNone) return;
  if (!carriesMouse(out->code)) {
    messagePoint(s->window, out->point);
    out->buttons = heldButtons();
  }
  out->modifiers = static_cast<uint16_t>(uiEventModifiers());
}

int32_t vwDispatchSheetEvent(Sheet* s, SheetEvent* e) {
  if (!s || e->code == kSevNone || vwIoInProgressScript()) return 0;
  gxNormal();
  if (e->modifiers != st.lastModifiers) {
    const int32_t changed = (e->modifiers ^ st.lastModifiers) / 8, now = e->modifiers / 8;
    st.lastModifiers = e->modifiers;
    char text[64];
    std::snprintf(text, sizeof text, feproc::kOnModifier, static_cast<int>(changed), static_cast<int>(now));
    runText(text);
  }
  if (!s->activeView) vwWinActivate(s);
  // The window's timer ticks ten times a second: an idle tick that finds the
  // view current leaves the clip as it is (what it draws sets its own).
  if (!s->activeView) {
    vwSetCurSheet(s);
    clipToSheet(s);
  } else if (vwGetCurView() != s->activeView || reachesScript(e->code)) {
    vwSetCurView(s->activeView);
  }
  // The handler may close the sheet's document: the sheet is not looked at
  // again.
  const int32_t result = st.handler(s, e);
  if (View* active = vwActiveView(); active && active->sheet && vwGetCurView() != active) vwSetCurView(active);
  return result;
}

int32_t vwSheetWinMessage(Sheet* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  SheetEvent e;
  vwWinMsgToEvent(s, msg, wParam, lParam, &e, nullptr);
  return vwDispatchSheetEvent(s, &e);
}

VwSheetHandler vwSetSheetHandler(VwSheetHandler handler) {
  return std::exchange(st.handler, handler ? handler : vwSheetEventHandler);
}

int32_t vwSheetEventHandler(Sheet* s, SheetEvent* e) {
  int32_t result = 0;
  switch (e->code) {
    case kSevLeftDown: result = leftDown(s, e); break;
    case kSevLeftUp:
    case kSevRightUp: result = buttonUp(s, e); break;
    case kSevKey:
      keyToScript(e);
      result = 1;
      break;
    case kSevPaint:
      if (!gxSeams.isPrinting()) vwRedrawSheet(s);
      break;
    case kSevActivate:
      aUndoStart(1);
      vwWinActivate(s);
      if (inDrawArea(s, e->point)) uiSetCursor(kCursorDrawing);
      break;
    case kSevDeactivate: break;
    case kSevSize:
      vwSheetResize(s);
      vwSelIdleSeam.selIdle(1);
      break;
    case kSevMouseMove: result = mouseMove(s, e); break;
    case kSevCommand: runOnKey(e->command, "", 0); break;
    case kSevEnter:
      if (vwEnterSeam.typed(e)) break;
      // Return's character reaches the scripts first, so that a tool whose
      // command runs over several clicks can end it there; the key-down and
      // the timer's tick only end the command.
      if (returnCharacter(e)) keyToScript(e);
      docUiSeams.cmdEnd();
      vwSelIdleSeam.selIdle(2);
      break;
    case kSevEndSession: {
      const Doc* d = vwGetCurDoc();
      result = d && (d->flags & kDocDirty) ? 1 : 0;
      break;
    }
    case kSevRightDown:
      if (inDrawArea(s, e->point) && !offerHook(e)) runOnKey(kSevRightClickKey, "", 0);
      break;
    case kSevMiddleDown:
      // The capture keeps the drag's moves coming past the window's edges.
      if (s->window) SetCapture(s->window);
      grabClaw();
      result = buttonUp(s, e);
      break;
    case kSevMiddleUp:
      if (s->window && GetCapture() == s->window) ReleaseCapture();
      restoreCursor();
      result = buttonUp(s, e);
      break;
    case kSevWheel:
      feProcRun(static_cast<int16_t>(e->ch) < 1 ? feproc::kWheelZoomMinus : feproc::kWheelZoomPlus);
      break;
    case kSevSpaceDown:
      grabClaw();
      st.spacePan = true;
      break;
    case kSevSpaceUp:
      restoreCursor();
      st.spacePan = false;
      break;
    default: vwSelIdleSeam.selIdle(0); break;
  }
  if (carriesMouse(e->code)) st.last[0] = e->point[0], st.last[1] = e->point[1];
  return result;
}

void vwSetEventHooks(VwMoveHook move, VwClickHook click, void* value) {
  st.move = move;
  st.click = click;
  st.value = value;
}

void vwSetPointProc(VwClickHook click) { st.click = click; }
void vwSetMoveProc(VwMoveHook move) { st.move = move; }
VwClickHook vwGetPointProc() { return st.click; }

void* ieSetTrackData(void* value) { return std::exchange(st.value, value); }
void* ieGetTrackData() { return st.value; }
IeTrackMoveFn ieGetTrackMoveProc() { return st.move.fn; }
VwSheetHandler ieSetSheetEventFn(VwSheetHandler handler) { return vwSetSheetHandler(handler); }

int vwOpPostMesgEvent(int32_t kind) {
  if (kind != 0) {
    uError(0, "TaPostEvent: unimplemented", nullptr);
    return 0;
  }
  if (HWND w = vwGetCurSheetWin()) UpdateWindow(w);
  return 0;
}

void vwEventConnectSeams() {
  etxtKeyEventSeam.keyEvent = [](UINT msg, WPARAM wParam, LPARAM lParam, EtxtKeyEvent* out) {
    SheetEvent e;
    vwKeyEvent(msg, wParam, lParam, &e);
    *out = EtxtKeyEvent{.kind = e.code, .modifiers = e.modifiers, .key = e.key, .ch = static_cast<char>(e.ch)};
  };
}
