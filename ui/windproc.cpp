/*
 * Handles each message sent to the program's record windows: windProc looks up the record, keeps
 * it alive, and passes a Call through before, offer and after. The first stage can settle a
 * message or send it to the Windows default, the second shows it to the attached objects, and the
 * third finishes paint, activation and capture. A single timer on the active document window
 * drives the automatic save and goes to sleep when nothing happens. windForwardMouse hands a
 * grabbing window's mouse input to whatever lies under the pointer, and windToolProc adds a
 * self-drawn frame. Nested messages share the state in st.
 */
#include "ui/windproc.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/message.h"
#include "base/log.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "model/ctab.h"
#include "platform/win/clipboard.h"
#include "platform/win/gdi.h"
#include "platform/win/mdi.h"
#include "platform/win/resource.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "gx/gx.h"

namespace {

constexpr UINT kDocBackground = 1;
constexpr uint32_t kDebugSlowTimer = 0x1000;  // also flashes every painted area
constexpr UINT kTimerMs = 100, kSlowTimerMs = 300;
// Counted in ticks, not time: at 100 ms a tick the timer goes quiet after about half a second, at
// 300 ms after about one and a half.
constexpr int32_t kQuietTicks = 5;
constexpr DWORD kFlashMs = 300;
constexpr int32_t kQueryEndSessionMsg = 132;
// A command handler answers this for a command that is not its own; WM_SYSCOMMAND then goes on to
// the objects and the Windows default.
constexpr int32_t kCmdUnknown = -2;
constexpr UINT kOdtListBox = 2;
// These equal the Windows hit-test codes, because toolHitTest returns them directly as the answer
// to WM_NCHITTEST.
enum Hit : LRESULT { kHitNowhere = 0, kHitClient = 1, kHitCaption = 2, kHitSysMenu = 3, kHitBorder = 18 };

// The position is the key: row 0 is kind 1 and row 4 is kind 5 (kWindXTool). Inserting or
// reordering a row shifts the kinds that windClassRow finds and the class that gets windToolProc.
constexpr WindClassRow kClasses[] = {
    {"pmwdoc", 0x2B, 0x00CF0000, 0, 1, 1},
    {"pmwdlg", 0x28, 0x80C00000, 0x1, 0, 2},
    {"pmwparm", 0x28, 0x80C00000, 0, 0, 2},
    {"pmwtool", 0x28, 0x80C80000, 0, 0, 2},
    {"pmwxtool", 0x28, 0x80C00000, 0x80, 0, 2},
    {"pmwytool", 0x28, 0x80C00000, 0, 0, 2},
    {"pmwstool", 0x28, 0x80400000, 0, 0, 2},
    {"altdialog", 0x28, 0x80C00000, 0, 0, 2},
    {"testdialog", 0x28, 0x80400000, 0, 0, 2},
    {"pmwnoclosewtool", 0x28, 0x80C00000, 0, 0, 2},
    {"scrollbox", 0x08, 0x04A00000, 0, 0, 3},
    {"feedbackbox", 0x08, 0x04800000, 0, 2, 3},
};

// ---- Least defaults ------------------------------------------------------------------
int32_t notOwnerDrawn(UINT, WPARAM, LPARAM) { return 0; }
int32_t noMenuItem(int32_t) { return kCmdUnknown; }
int32_t noCommand(int32_t, int32_t, const char*) { return kCmdUnknown; }
int32_t noFeedback() { return 0; }
int32_t noFeedbackMode(int32_t) { return 0; }
int32_t noHelpMode(int32_t) { return 0; }
void noCursor(int32_t) {}
void noRecord(const MSG*) {}
void nothing() {}

// With these in place every hook can be called without a null test. Zero means not done, so owner
// drawing falls through to the objects, and no system command is claimed.
constexpr UiSeams kUiDefaults = {
    .menuOwnerDraw = notOwnerDrawn,
    .lboxOwnerDraw = notOwnerDrawn,
    .menuSelectItem = noMenuItem,
    .menuExecCmd = noCommand,
    .ieEraseFeedback = noFeedback,
    .daClearFeedback = noFeedbackMode,
    .uiHelpMode = noHelpMode,
    .uiSetCursor = noCursor,
    .uiRecordEvent = noRecord,
    .appActivated = nothing,
    .blinking = [] { return false; },
};

// ---- State ------------------------------------------------------------------------------
struct ProcState {
  // Depth of windProc calls now on the stack; 1 means the outermost message, the only depth at
  // which autoSaveCheck saves.
  int32_t nesting = 0;
  int32_t lastMenuId = 0;
  HWND timerWindow;  // the document window whose timer runs, record or not
  // The window that held the capture after a forwarded message; it gets the following mouse input
  // whatever lies under the pointer. Null means the target is looked up afresh.
  HWND forwardTarget;
  POINT lastForward{-1, -1};
  DWORD autoSaveInterval = 0;  // ms, 0 off
  DWORD autoSaveLast = 0;
  bool autoSaveBusy = false;
  int32_t quietTicks = 0;  // ticks since the last message that could bring work
  bool asleep = false;     // the timer runs only for a due automatic save, or not at all
  DWORD sleepMs = 0;       // its period then
  bool ticking = false;    // a tick is being handled
};
ProcState st;

// One message on its way through the window procedure.
struct Call {
  HWND hwnd;
  Wind* w;
  // before may change the message parameters for the later stages: collapsed mouse moves replace
  // both, and a paint puts the address of update in lParam.
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  // Once set, offer is skipped and after mostly returns result instead of calling the Windows
  // default.
  bool handled = false;
  bool outputSaved = false;
  HWND previousOutput{};
  PAINTSTRUCT ps{};
  RECT update{};
};

// Default goes straight to the Windows default procedure, Leave returns the result already set,
// and Dispatch goes on to the attached objects and then after.
enum class Next { Default, Leave, Dispatch };

LRESULT defaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // MDI children need their own default procedure, or activation, maximizing and the window menu
  // stop working. The value 1 in the class's extra data marks them.
  if (GetClassLongPtrA(hwnd, 0) == 1) return DefMDIChildProcA(hwnd, msg, wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}
LRESULT defaultProc(const Call& c) { return defaultProc(c.hwnd, c.msg, c.wParam, c.lParam); }

// The window at the top of the parent chain; owned pop-ups lead to their owner.
HWND topLevel(HWND hwnd) {
  for (HWND p = GetParent(hwnd); p; p = GetParent(p)) hwnd = p;
  return hwnd;
}

bool gone(const Wind* w) { return (w->flags & (kWindHidden | kWindClosed)) != 0; }
bool grabbing(const Wind* w) { return w && (w->flags & kWindGrab); }
bool debugSlow() { return (uDebugFlags() & kDebugSlowTimer) != 0; }

void makeOutput(Call& c) {
  // Only the first call saves the output, so a second call within the same message cannot
  // overwrite the window to restore with this one. windProc puts it back.
  if (!c.outputSaved) {
    gxGetWindow(&c.previousOutput);
    c.outputSaved = true;
  }
  gxSetWindow(c.hwnd);
}

// Output to the window, its box the client area and the output clipped to it.
void setBoxAndClip(Call& c) {
  makeOutput(c);
  RECT client{};
  GetClientRect(c.hwnd, &client);
  GxRect r;
  gxSetRect(&r, client.left, client.top, client.right, client.bottom);
  c.w->box[0] = r.left, c.w->box[1] = r.top, c.w->box[2] = r.right, c.w->box[3] = r.bottom;
  gxSetClip(&r);
}

void onCreate(HWND hwnd, LPARAM lParam) {
  char name[16] = "";
  GetClassNameA(hwnd, name, sizeof name);
  if (std::strcmp(name, "pmwdoc") == 0) {
    // An MDI child's creation parameter is the MDI record; creation stores
    // the window record afterwards.
    SetWindowLongPtrA(hwnd, 0, 0);
    // Posted rather than sent, so the frame handles it after this creation message has returned.
    if (HWND frame = windFrameSeams.mainWnd()) PostMessageA(frame, WM_QUERYNEWPALETTE, 0, 0);
    return;
  }
  const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
  // Every other class gets its record as the creation parameter and keeps it in the window's extra
  // bytes from the start.
  if (cs) SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
}

HBRUSH classBrush(HWND hwnd) { return HBRUSH{static_cast<uint32_t>(GetClassLongPtrA(hwnd, GCLP_HBRBACKGROUND))}; }

LRESULT eraseBackground(HWND hwnd, HDC dc) {
  RECT client{};
  GetClientRect(hwnd, &client);
  IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
  HBRUSH brush = classBrush(hwnd);
  FillRect(dc, &client, brush ? brush : uiDocBrush());
  return 1;
}

// Gives a control's text the same background colour as the brush returned for the rest of it, so
// that no differently coloured box shows behind the text. Without a class brush the colour stays
// as it was and the result is 0.
LRESULT controlColour(HWND hwnd, HDC dc) {
  HBRUSH brush = classBrush(hwnd);
  LOGBRUSH lb{};
  if (brush && GetObjectA(brush, sizeof lb, &lb)) SetBkColor(dc, lb.lbColor);
  return static_cast<LRESULT>(brush.v);
}

// The timer of the active document window drives the end of each command
// and the automatic save; only one runs.
UINT tickMs() { return debugSlow() ? kSlowTimerMs : kTimerMs; }

void armDocTimer() {
  st.asleep = false;
  st.sleepMs = 0;
  st.quietTicks = 0;
  // Setting a timer with the same window and id replaces the running one, so this also turns a
  // long sleep period back into the normal tick.
  SetTimer(st.timerWindow, kWindDocTimer, tickMs(), nullptr);
}

// The record may still be null here, since a document window can be activated before its record is
// stored; windAdoptTimer fills in the owner later.
void startDocTimer(HWND hwnd, Wind* w) {
  if (st.timerWindow && st.timerWindow != hwnd) KillTimer(st.timerWindow, kWindDocTimer);
  st.timerWindow = hwnd;
  windSetTimerOwner(w);
  armDocTimer();
}

void stopDocTimer() {
  if (st.timerWindow) KillTimer(st.timerWindow, kWindDocTimer);
  st.timerWindow = HWND{};
  st.asleep = false;
  st.sleepMs = 0;
  windSetTimerOwner(nullptr);
}

// Work reaches the program only with messages; once a few ticks have passed
// without one (and no selection blinks) every further tick would find
// nothing, so the timer sleeps, waking only when an automatic save falls due.
void afterTick() {
  // Counting goes on past the limit, so after a sleeping timer fires this test passes at once and
  // the next sleep is worked out without five more ticks.
  if (!st.timerWindow || ++st.quietTicks < kQuietTicks || uiSeams.blinking()) return;
  st.asleep = true;
  if (st.autoSaveInterval == 0) {
    // With no automatic save there is nothing to wake for. timerWindow stays set so that
    // windTimerWake can start the timer again.
    KillTimer(st.timerWindow, kWindDocTimer);
    return;
  }
  // Unsigned subtraction stays right when the tick count wraps. With an interval of 600000 ms and
  // 200000 ms gone, the timer sleeps 400000 ms; if the save is overdue or nearly due, it waits one
  // normal tick instead.
  const DWORD since = GetTickCount() - st.autoSaveLast;
  const DWORD left = std::max<DWORD>(since < st.autoSaveInterval ? st.autoSaveInterval - since : 0, tickMs());
  // Once it runs a save an interval it is left alone: a timer set again on
  // every tick never counts as merely repeating.
  if (left == st.sleepMs) return;
  st.sleepMs = left;
  SetTimer(st.timerWindow, kWindDocTimer, left, nullptr);
}

// Messages that only show what is there bring no work.
bool bringsWork(UINT msg) {
  // Paint and hit-test messages also arise from the program's own drawing, and WM_TIMER from the
  // timer itself; counting them as work would keep the timer from ever sleeping.
  switch (msg) {
    case WM_TIMER:
    case WM_PAINT:
    case WM_NCPAINT:
    case WM_ERASEBKGND:
    case WM_SETCURSOR:
    case WM_NCHITTEST:
    case WM_CTLCOLOR:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: return false;
    default: return true;
  }
}

// Nested calls run inside a script that is already working on something:
// saving then could write a document half-way through a command.
void autoSaveCheck() {
  if (st.nesting > 1 || st.autoSaveInterval == 0 || st.autoSaveBusy) return;
  if (GetTickCount() - st.autoSaveLast < st.autoSaveInterval) return;
  // The save runs a script that may handle messages of its own; the flag keeps a timer message
  // among them from starting a second save.
  st.autoSaveBusy = true;
  feExecute("autoSaveSave");
  // Taken after the save, so a slow save does not shorten the wait before the next one.
  st.autoSaveLast = GetTickCount();
  st.autoSaveBusy = false;
}

// Inverting twice restores the original pixels. The wait blocks the thread for about 300 ms for
// each painted area.
void flash(HDC dc, const RECT& r) {
  InvertRect(dc, &r);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kFlashMs) Sleep(10);
  InvertRect(dc, &r);
}

Next beginPaint(Call& c) {
  if (!c.w) {
    // The empty pair validates the window; without it Windows would go on sending WM_PAINT.
    BeginPaint(c.hwnd, &c.ps);
    EndPaint(c.hwnd, &c.ps);
    return Next::Leave;
  }
  setBoxAndClip(c);
  if (c.w->kind == kWindDoc) uiSeams.ieEraseFeedback();
  // Has to come before BeginPaint, which validates the window and leaves no update rectangle to
  // read.
  GetUpdateRect(c.hwnd, &c.update, TRUE);
  // Attached objects thus receive the update rectangle's address as lParam; it points into this
  // Call and is valid only while the message is handled.
  c.lParam = reinterpret_cast<LPARAM>(&c.update);
  BeginPaint(c.hwnd, &c.ps);
  const RECT& p = c.ps.rcPaint;
  c.w->paint[0] = p.left, c.w->paint[1] = p.top, c.w->paint[2] = p.right, c.w->paint[3] = p.bottom;
  if ((c.w->flags & kWindShowUpdate) || debugSlow()) flash(c.ps.hdc, p);
  c.w->painting = 1;
  // BeginPaint stays open while the objects draw; after calls EndPaint and clears painting, so
  // every path from here has to reach it.
  return Next::Dispatch;
}

// A tool window with the small caption is activated only from its caption or
// close box: a click into it leaves the document window active.
Next activation(Call& c, bool activating) {
  if (!c.w) return Next::Dispatch;
  if (activating && c.w->kind == kWindXTool) {
    // GetMessagePos gives the pointer in screen coordinates, packed just as WM_NCHITTEST expects
    // them.
    const LRESULT hit = SendMessageA(c.hwnd, WM_NCHITTEST, 0, static_cast<LPARAM>(GetMessagePos()));
    if (hit != kHitCaption && hit != kHitSysMenu) {
      windActivate(c.w, 1);
      c.result = 0;
      return Next::Leave;
    }
  }
  if (activating) c.w->flags |= kWindActive;
  else c.w->flags &= ~kWindActive;
  return Next::Dispatch;
}

Next palette(Call& c) {
  // The window that caused the palette change must not answer it, or realizing again would send
  // the message round without end.
  if (c.msg == WM_PALETTECHANGED && HWND{static_cast<uint32_t>(c.wParam)} == c.hwnd) return Next::Leave;
  HPALETTE pal = ctabPalette();
  if (!pal) return Next::Leave;
  HDC dc = GetDC(c.hwnd);
  if (!dc) return Next::Leave;
  HPALETTE old = SelectPalette(dc, pal, FALSE);
  const UINT realized = RealizePalette(dc);
  c.result = static_cast<LRESULT>(realized);
  // A palette changed elsewhere always needs a repaint; for WM_QUERYNEWPALETTE one is needed only
  // if realizing changed some entries.
  if (c.msg == WM_PALETTECHANGED || realized) InvalidateRect(c.hwnd, nullptr, TRUE);
  SelectPalette(dc, old, FALSE);
  ReleaseDC(c.hwnd, dc);
  return Next::Leave;
}

Next minMax(Call& c) {
  auto* mmi = reinterpret_cast<MINMAXINFO*>(c.lParam);
  if (!mmi) return Next::Default;
  mmi->ptMinTrackSize = POINT{200, 120};
  if (!c.w || c.w->kind != kWindXTool) return Next::Default;
  const WindClassRow* row = windClassRow(c.w->kind);
  // The largest size by dragging is the outer size whose client area is the record's box. Leaving
  // here keeps the default procedure from touching these limits.
  RECT r{c.w->box[0], c.w->box[1], c.w->box[2], c.w->box[3]};
  AdjustWindowRectEx(&r, row->style, FALSE, row->exStyle);
  mmi->ptMaxTrackSize = POINT{r.right - r.left, r.bottom - r.top};
  return Next::Leave;
}

// Queued moves for this window collapse into the last one.
void collapseMoves(Call& c) {
  MSG m;
  // The filter on window and message leaves other queued input in place. Only the last position
  // matters, so slow handlers do not fall behind the pointer.
  while (PeekMessageA(&m, c.hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    c.wParam = m.wParam;
    c.lParam = m.lParam;
  }
}

Next forward(Call& c, UINT ncMsg) {
  return grabbing(c.w) && windForwardMouse(c.w, c.hwnd, c.msg, ncMsg, c.wParam, c.lParam, &c.result)
             ? Next::Leave
             : Next::Dispatch;
}

Next before(Call& c) {
  switch (c.msg) {
    case WM_CREATE: onCreate(c.hwnd, c.lParam); return Next::Dispatch;
    case WM_ACTIVATE:
    case kWindFrameActivate: return activation(c, LOWORD(c.wParam) != WA_INACTIVE);
    case WM_MDIACTIVATE: {
      const bool activating = HWND{static_cast<uint32_t>(c.lParam)} == c.hwnd;
      // lParam names the window being activated, so the one losing activation takes the other
      // branch and stops the timer.
      if (activating) startDocTimer(c.hwnd, c.w);
      else if (st.timerWindow) stopDocTimer();
      if (c.w) setBoxAndClip(c);
      // Called here so that the default activation is done before the objects hear of it; after
      // marks the message handled so that it does not run a second time.
      c.result = DefMDIChildProcA(c.hwnd, c.msg, c.wParam, c.lParam);
      return activation(c, activating);
    }
    case WM_PAINT: return beginPaint(c);
    case WM_ERASEBKGND:
      c.result = eraseBackground(c.hwnd, HDC{static_cast<uint32_t>(c.wParam)});
      return Next::Leave;
    case WM_CTLCOLOR:
    case WM_WINDOWPOSCHANGING:
    case WM_NCHITTEST:
    case WM_NCPAINT:
    case WM_NCMOUSEMOVE: return Next::Default;
    case WM_ACTIVATEAPP:
      if (c.wParam) uiSeams.appActivated();
      return Next::Default;
    case WM_SETCURSOR:
      // An inactive window leaves the cursor to Windows, unless a grabbing window is at work, when
      // the objects still get to choose it.
      return c.w && !(c.w->flags & kWindActive) && !windGrabActive() ? Next::Default : Next::Dispatch;
    case WM_MOUSEACTIVATE:
      // The low word of lParam is the hit-test code. Outside the caption and close box the click
      // is still delivered, but the tool window is not activated.
      if (c.w && c.w->kind == kWindXTool && LOWORD(c.lParam) != kHitCaption && LOWORD(c.lParam) != kHitSysMenu) {
        c.result = MA_NOACTIVATE;
        return Next::Leave;
      }
      return Next::Dispatch;
    case WM_GETMINMAXINFO: return minMax(c);
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
      // Both structures start with the control type.
      const auto* type = reinterpret_cast<const UINT*>(c.lParam);
      if (!type) return Next::Dispatch;
      int32_t done = 0;
      if (*type == ODT_MENU) done = uiSeams.menuOwnerDraw(c.msg, c.wParam, c.lParam);
      else if (*type == kOdtListBox) done = uiSeams.lboxOwnerDraw(c.msg, c.wParam, c.lParam);
      return done ? Next::Leave : Next::Dispatch;
    }
    case WM_KEYDOWN:
      // Marking it handled means the Escape that ended help mode reaches neither the attached
      // objects nor the parent window.
      if (c.wParam == VK_ESCAPE && uiSeams.uiHelpMode(0)) c.handled = true;
      // The high bit of GetKeyState makes the value negative while Shift is down. Objects do not
      // see this key.
      if (c.wParam == VK_F1 && GetKeyState(VK_SHIFT) < 0) {
        uiSeams.uiHelpMode(1);
        return Next::Default;
      }
      return Next::Dispatch;
    case WM_COMMAND:
      // Controls post their notifications with their own handle in lParam.
      if (c.lParam != 0) return Next::Dispatch;
      // The answer is ignored: menu and accelerator commands end here even when unknown, unlike
      // system commands, which need the Windows default for moving, sizing and closing.
      uiSeams.menuExecCmd(LOWORD(c.wParam), HIWORD(c.wParam), nullptr);
      return Next::Leave;
    case WM_SYSCOMMAND:
      return uiSeams.menuExecCmd(static_cast<int32_t>(c.wParam), HIWORD(c.lParam), nullptr) == kCmdUnknown
                 ? Next::Dispatch
                 : Next::Leave;
    case WM_TIMER: autoSaveCheck(); return Next::Dispatch;
    case WM_MENUSELECT: {
      const int32_t id = LOWORD(c.wParam);
      // Repeats of the last reported item are dropped, as is id 0.
      if (id != 0 && id != st.lastMenuId) {
        st.lastMenuId = id;
        uiSeams.menuSelectItem(id);
      }
      return Next::Dispatch;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      c.result = controlColour(c.hwnd, HDC{static_cast<uint32_t>(c.wParam)});
      return Next::Leave;
    case WM_MOUSEMOVE:
      collapseMoves(c);
      if (!c.w) return Next::Dispatch;
      if (forward(c, WM_NCMOUSEMOVE) == Next::Leave) return Next::Leave;
      return !(c.w->flags & kWindActive) && !windGrabActive() ? Next::Default : Next::Dispatch;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (!c.w) return Next::Dispatch;
      // Capture makes sure the button's release arrives even outside the window. A grabbing window
      // already holds the mouse, so it is not taken from it.
      if (!windGrabActive()) SetCapture(c.hwnd);
      // Over a non-client area the left button is forwarded as its non-client message; the right
      // button keeps its client message there too.
      return forward(c, c.msg == WM_LBUTTONDOWN ? WM_NCLBUTTONDOWN : c.msg);
    case WM_LBUTTONUP: return forward(c, WM_NCLBUTTONUP);
    case WM_LBUTTONDBLCLK: return forward(c, WM_NCLBUTTONDBLCLK);
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: return forward(c, c.msg);
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED: return palette(c);
    default: return Next::Dispatch;
  }
}

// The attached objects in slot order, the list and its count read afresh for
// each slot since a handler may attach or detach; the first that answers
// non-zero takes the message.
bool offer(Wind* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!w) return false;
  for (int32_t i = 0; i < w->objectCount; ++i) {
    void* o = w->objects[i];
    if (o && objMeth(static_cast<ObjHeader*>(o)->cls, kObjmWinMessage, o, msg, static_cast<intptr_t>(wParam),
                     lParam) != 0)
      return true;
  }
  return false;
}

LRESULT orDefault(const Call& c) { return c.handled ? c.result : defaultProc(c); }

void stillActive() {
  char title[128] = "";
  messageSeams.productInfo(2, title, sizeof title, "");
  uError(kQueryEndSessionMsg, "I^{PROG} is still active", title);
}

LRESULT after(Call& c) {
  switch (c.msg) {
    case WM_DESTROY:
      if (c.handled) return c.result;
      // The timer and forwarding state must let go of the handle now, or later messages would use
      // a window that no longer exists.
      if (st.timerWindow == c.hwnd) stopDocTimer();
      if (st.forwardTarget == c.hwnd) st.forwardTarget = HWND{};
      if (c.w) windForget(c.w);
      gxForgetWindow(c.hwnd);
      return defaultProc(c);
    case WM_PAINT:
      EndPaint(c.hwnd, &c.ps);
      if (c.w) c.w->painting = 0;
      return c.result;
    case WM_ACTIVATE:
    case kWindFrameActivate:
    case WM_MDIACTIVATE: {
      const bool activating = c.msg == WM_MDIACTIVATE ? HWND{static_cast<uint32_t>(c.lParam)} == c.hwnd
                                                      : LOWORD(c.wParam) != WA_INACTIVE;
      // before has already called the MDI default procedure for this message.
      if (c.msg == WM_MDIACTIVATE) c.handled = true;
      if (activating && c.hwnd) {
        HWND focus = GetFocus();
        // Focus already on this window or on one of its controls is left alone, so activation does
        // not pull it out of the field being edited.
        if (!focus || (focus != c.hwnd && !IsChild(c.hwnd, focus))) SetFocus(c.hwnd);
        if (grabbing(c.w)) {
          SetCapture(c.hwnd);
          windSetGrabActive(true);
        }
      }
      return orDefault(c);
    }
    case WM_QUERYENDSESSION:
      // An object that takes this message blocks the end of the session: the user is told and 0
      // refuses it. Otherwise the Windows default agrees.
      if (!c.handled) return defaultProc(c);
      stillActive();
      return 0;
    case WM_SHOWWINDOW:
      // A hidden window that kept the capture would go on swallowing all mouse input.
      if (!c.wParam && GetCapture() == c.hwnd) ReleaseCapture();
      return orDefault(c);
    case WM_SETCURSOR:
      if (c.handled) return c.result;
      // wParam is the window under the pointer; child controls and non-client parts get the
      // default cursor.
      if (HWND{static_cast<uint32_t>(c.wParam)} == c.hwnd && LOWORD(c.lParam) == kHitClient) {
        uiSeams.uiSetCursor(-1);
        return c.result;
      }
      return defaultProc(c);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
      // The default comes first because it runs the whole caption drag and returns only when that
      // is over; activation then goes back to the document.
      const LRESULT r = defaultProc(c);
      if (c.wParam == kHitCaption && c.w && c.w->kind == kWindXTool) {
        // The small caption takes activation only while pressed.
        Wind* doc = windLastDoc();
        if (doc && doc->hwnd) windActivate(doc, 1);
        if (HWND frame = windFrameSeams.mainWnd()) SetActiveWindow(frame);
        // Posted so that the window is closed only after this message has finished with it.
        if (c.msg == WM_NCLBUTTONDBLCLK && c.hwnd) PostMessageA(c.hwnd, WM_CLOSE, 0, 0);
      }
      return r;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
      if (c.handled) return c.result;
      HWND parent = GetParent(c.hwnd);
      // Unanswered keys climb the parent chain, each parent offering them to its own objects; at
      // the top they are dropped with 0.
      return parent ? SendMessageA(parent, c.msg, c.wParam, c.lParam) : 0;
    }
    case WM_MENUSELECT:
      // An opening menu needs the mouse for itself.
      if (grabbing(c.w)) ReleaseCapture();
      return orDefault(c);
    case WM_MOUSEMOVE:
      if (c.handled) return c.result;
      uiSeams.uiSetCursor(0);
      return defaultProc(c);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      // The right button releases what its press took, as the left does.
      if (!windGrabActive()) ReleaseCapture();
      return orDefault(c);
    case WM_DESTROYCLIPBOARD: feExecuteX("aObjScratchReset"); return c.result;
    default: return orDefault(c);
  }
}

// An object's non-zero answer only says that it took the message; it does not become the window
// procedure's result, which is cleared before the offer. before can mark a message handled and
// still choose Dispatch, which skips the objects but runs after.
LRESULT run(Call& c) {
  const Next next = before(c);
  if (next == Next::Default) return defaultProc(c);
  if (next == Next::Leave) return c.result;
  c.result = 0;
  makeOutput(c);
  if (!c.handled) c.handled = offer(c.w, c.msg, c.wParam, c.lParam);
  return after(c);
}

// ---- The tool window's frame: a 13-pixel caption band with a close box ---------------

bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The order goes from client area to close box to caption, and whatever is left is border. For a
// window at 100,200 to 300,400 the client area starts at 101,213, the close box covers x 101 to
// 111 and the caption starts at x 113; column 112 between them is border.
LRESULT toolHitTest(HWND hwnd, POINT p) {
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  if (!inside(wr, p)) return kHitNowhere;
  if (inside(RECT{wr.left + 1, wr.top + 13, wr.right - 1, wr.bottom - 1}, p)) return kHitClient;
  if (inside(RECT{wr.left + 1, wr.top + 1, wr.left + 12, wr.top + 12}, p)) return kHitSysMenu;
  if (inside(RECT{wr.left + 13, wr.top + 1, wr.right - 1, wr.top + 12}, p)) return kHitCaption;
  return kHitBorder;
}

void fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Draws in window coordinates, with 0,0 at the outer corner, so the sizes must agree with
// toolHitTest and with the insets in windToolProc. The frame colour goes down first, and the close
// box and caption are laid over it, leaving one-pixel lines between them.
void paintToolFrame(HWND hwnd, bool active) {
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  const int32_t w = wr.right - wr.left, h = wr.bottom - wr.top;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
  fill(dc, RECT{0, 0, w, 13}, frame);
  fill(dc, RECT{0, 13, 1, h}, frame);
  fill(dc, RECT{w - 1, 13, w, h}, frame);
  fill(dc, RECT{0, h - 1, w, h}, frame);
  const RECT box{1, 1, 12, 12};
  fill(dc, box, RGB(0xC0, 0xC0, 0xC0));
  // For the box 1,1 to 12,12 both centres are 7. The grey bar is drawn first, then the black one a
  // pixel up and left, then the white inside, which leaves an outlined bar with a shadow.
  const int32_t cx = (box.left + box.right + 2) / 2, cy = (box.top + box.bottom + 2) / 2;
  fill(dc, RECT{cx - 4, cy - 2, cx + 4, cy + 2}, RGB(0x80, 0x80, 0x80));
  fill(dc, RECT{cx - 5, cy - 3, cx + 3, cy + 1}, RGB(0, 0, 0));
  fill(dc, RECT{cx - 4, cy - 2, cx + 2, cy}, RGB(0xFF, 0xFF, 0xFF));
  fill(dc, RECT{13, 1, w - 1, 12}, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  ReleaseDC(hwnd, dc);
}

}  // namespace

const WindClassRow* windClassRow(int32_t kind) {
  // Kinds count from 1, so 0, 13 and the offscreen kind 254 all give null.
  return kind >= 1 && kind <= static_cast<int32_t>(std::size(kClasses)) ? &kClasses[kind - 1] : nullptr;
}

// The outer rectangle for a client rectangle, the inverse of the WM_NCCALCSIZE insets:
// 10,20,110,70 becomes 9,7,111,71. Both must change together.
RECT windToolFrame(const RECT& r) { return RECT{r.left - 1, r.top - 13, r.right + 1, r.bottom + 1}; }

UiSeams uiSeams = kUiDefaults;
void uiSeamsReset() { uiSeams = kUiDefaults; }

int32_t windNesting() { return st.nesting; }

void windAdoptTimer(Wind* w) {
  // Covers a document window that was activated, and got the timer, before its record had a handle
  // to be found by.
  if (w && w->hwnd && w->hwnd == st.timerWindow) windSetTimerOwner(w);
}

// Zero or a negative count turns automatic saving off. The interval starts again from now, and
// waking the timer makes the next sleep use the new value; during a tick the wake does nothing,
// but afterTick reads the new interval.
void windSetAutoSave(int32_t minutes) {
  st.autoSaveInterval = minutes > 0 ? static_cast<DWORD>(minutes) * 60000u : 0;
  st.autoSaveLast = GetTickCount();
  windTimerWake();
}

void windTimerWake() {
  // Messages set off by a tick must not count as work, or the tick would keep resetting the count
  // that lets the timer sleep.
  if (st.ticking) return;
  st.quietTicks = 0;
  if (st.asleep && st.timerWindow) armDocTimer();
}

void windMessageArrived(UINT msg) {
  if (bringsWork(msg)) windTimerWake();
}

int32_t windAutoSaveMinutes() { return static_cast<int32_t>(st.autoSaveInterval / 60000u); }

// Entry for all the classes; windToolProc passes on what it does not answer itself. Everything
// between the raised and lowered nesting must run to the end, so new early returns belong before
// the count is raised.
LRESULT windProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CAPTURECHANGED) return 0;
  if (msg == WM_SYSCOLORCHANGE) return 1;
  Call c{.hwnd = hwnd, .w = nullptr, .msg = msg, .wParam = wParam, .lParam = lParam};
  // The record may be null, for instance while a document window is being created; the stages test
  // for that.
  windFromHwnd(hwnd, &c.w);
  // The record outlives this message even when a handler closes its window.
  windRetain(c.w);
  // Recorded before any stage can alter the parameters, so a collapsed mouse move is recorded with
  // its original position. Time and pointer position are left zero.
  const MSG event{hwnd, msg, wParam, lParam, 0, {}};
  uiSeams.uiRecordEvent(&event);
  ++st.nesting;
  // Must come before the tick is marked below, because windTimerWake does nothing while one is
  // being handled.
  windMessageArrived(msg);
  if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) feExecute("aModeSelectSetup");
  // What a tick sends on its own way is no news.
  const bool tick = msg == WM_TIMER && wParam == kWindDocTimer && hwnd == st.timerWindow && !st.ticking;
  if (tick) st.ticking = true;
  const LRESULT result = run(c);
  if (tick) {
    st.ticking = false;
    afterTick();
  }
  // This can drop the last reference, so the record must not be used below this point.
  windDropRef(c.w);
  // A window destroyed meanwhile (this one, or the one drawn on before) is
  // never left or put back as the output: the next drawing would go to a
  // dead handle.
  const bool previousLives = c.previousOutput == kGxPortWindow || IsWindow(c.previousOutput);
  if (c.outputSaved && c.previousOutput && c.previousOutput != hwnd && previousLives) gxSetWindow(c.previousOutput);
  // The graphics layer must not keep a handle to a window that died during this message.
  if (c.outputSaved && (msg == WM_NCDESTROY || !IsWindow(hwnd))) gxForgetWindow(hwnd);
  --st.nesting;
  return result;
}

int32_t windForwardMouse(Wind* w, HWND hwnd, UINT msg, UINT ncMsg, WPARAM wParam, LPARAM lParam,
                         LRESULT* result) {
  // Returns 1 when the message has been dealt with and 0 when the grabbing window should handle it
  // itself.
  if (!grabbing(w)) return 0;
  if (!IsWindowVisible(hwnd)) {
    if (GetCapture() == hwnd) ReleaseCapture();
    return 1;
  }
  // The coordinates are signed: with the capture held, the pointer can be left of or above the
  // client area.
  POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(hwnd, &screen);
  auto at = [](HWND target, POINT p) {
    ScreenToClient(target, &p);
    return MAKELPARAM(p.x, p.y);
  };
  if (st.forwardTarget && st.forwardTarget != hwnd) {
    // A window that took the capture while handling an earlier message keeps
    // getting the input until the left button goes up.
    HWND target = st.forwardTarget;
    SetCapture(target);
    *result = SendMessageA(target, msg, wParam, at(target, screen));
    if (gone(w) || msg == WM_LBUTTONUP) {
      ReleaseCapture();
      st.forwardTarget = HWND{};
    } else {
      // SetCapture returns the previous holder. If the target still had the mouse it stays the
      // target; if it let go, the result is null and the next message looks for a target again.
      st.forwardTarget = SetCapture(hwnd);
    }
    return 1;
  }
  st.forwardTarget = HWND{};
  HWND target = WindowFromPoint(screen);
  if (!target) return 0;
  const HWND top = topLevel(hwnd);
  if (msg == WM_LBUTTONDOWN) {
    HWND targetTop = topLevel(target);
    // A press on a window under another top-level window closes the grabbing one, with a beep. The
    // desktop is excepted.
    if (targetTop != top && targetTop != GetDesktopWindow()) {
      MessageBeep(MB_OK);
      ReleaseCapture();
      SendMessageA(hwnd, WM_CLOSE, 0, 0);
      return 1;
    }
  }
  HWND client = windFrameSeams.mdiClient();
  // Document windows other than the active one get nothing forwarded; the grabbing window handles
  // the message itself.
  if (client && GetParent(target) == client && target != st.timerWindow) return 0;
  const LRESULT hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  if (hit == kHitClient) {
    if (target == hwnd) return 0;
    // Windows sends no WM_SETCURSOR while the mouse is captured, so the target is asked here to
    // set its cursor.
    SendMessageA(target, WM_SETCURSOR, target.v, MAKELPARAM(kHitClient, msg));
    *result = SendMessageA(target, msg, wParam, at(target, screen));
    // After a left press the capture is not taken back, so a target that began a drag keeps the
    // mouse. After other messages the previous holder is remembered as the next target.
    if (!gone(w) && msg != WM_LBUTTONDOWN && !IsIconic(top)) st.forwardTarget = SetCapture(hwnd);
    return 1;
  }
  // Windows can send moves although the pointer stands still; each would release and retake the
  // capture for nothing.
  const bool sameMove = msg == WM_MOUSEMOVE && screen.x == st.lastForward.x && screen.y == st.lastForward.y;
  st.lastForward = screen;
  if (!sameMove) {
    // The default handling of a non-client press runs its own loop for moving, sizing or scrolling
    // and needs the capture free.
    ReleaseCapture();
    SendMessageA(target, WM_SETCURSOR, target.v, MAKELPARAM(hit, ncMsg));
    *result = SendMessageA(target, ncMsg, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
    HWND parent = GetParent(hwnd);
    if (!gone(w) && parent && !IsIconic(parent)) SetCapture(hwnd);
  }
  return 1;
}

// Answers the frame messages itself, so that Windows reserves and paints no standard caption, and
// leaves the rest to windProc.
LRESULT windToolProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lParam);  // also the first rectangle of NCCALCSIZE_PARAMS
      // Turns the proposed outer rectangle into the client area, leaving 13 pixels at the top and
      // 1 on the other sides.
      if (r) *r = RECT{r->left + 1, r->top + 13, r->right - 1, r->bottom - 1};
      return 0;
    }
    case WM_NCHITTEST: return toolHitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: paintToolFrame(hwnd, GetActiveWindow() == hwnd); return 0;
    case WM_NCACTIVATE:
      // The default procedure would paint the standard caption here, so the frame is redrawn
      // directly in the new state; returning 1 lets the activation change go ahead.
      paintToolFrame(hwnd, wParam != 0);
      uiSeams.daClearFeedback(1);
      return 1;
    case kWindToolFrameMessage: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r) *r = windToolFrame(*r);
      return 0;
    }
    default: return windProc(hwnd, msg, wParam, lParam);
  }
}

void windRegisterClasses() {
  HCURSOR arrow = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  HICON icon = LoadIconA(windFrameSeams.resInstance(), MAKEINTRESOURCEA(201));
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kClasses)); ++i) {
    const WindClassRow& row = kClasses[i];
    WNDCLASSA wc{};
    wc.style = row.classStyle;
    // Only kind 5 has the self-drawn frame; the index is one less than the kind.
    wc.lpfnWndProc = i + 1 == kWindXTool ? &windToolProc : &windProc;
    wc.cbWndExtra = sizeof(LONG_PTR);  // the record
    wc.hInstance = windFrameSeams.instance();
    wc.hIcon = icon;
    wc.hCursor = arrow;
    wc.hbrBackground = row.background == kDocBackground ? uiDocBrush() : GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = row.name;
    windFrameSeams.registerClass(&wc, row.creation);
  }
}

void windUnregisterClasses() {
  // Windows refuses to unregister a class that still has windows, so they have to be destroyed
  // first.
  for (const WindClassRow& row : kClasses) UnregisterClassA(row.name, windFrameSeams.instance());
}
