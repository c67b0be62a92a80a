// Records and helpers shared by the USER modules of the layer (internal).
// All of it runs on the UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/kernel.h"
#include "platform/win/user.h"

namespace platform::user {

// Error codes of USER that kernel.h does not list.
constexpr DWORD kErrorTopLevelWithChildStyle = 1406;
constexpr DWORD kErrorCannotFindClass = 1407;
constexpr DWORD kErrorClassHasWindows = 1412;
constexpr DWORD kErrorInvalidIndex = 1413;
constexpr DWORD kErrorResourceNotFound = 1814;

// Extra bytes: one 8-byte slot per 4-byte index.
constexpr size_t extraSlots(int bytes) { return bytes <= 0 ? 0 : static_cast<size_t>(bytes + 3) / 4; }
// The slot behind a byte index, false when it is outside or not 4-aligned.
constexpr bool extraSlot(int index, size_t slots, size_t* slot) {
  if (index < 0 || index % 4 != 0 || static_cast<size_t>(index / 4) >= slots) return false;
  *slot = static_cast<size_t>(index / 4);
  return true;
}

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance;
  HICON icon;
  HCURSOR cursor;
  HBRUSH background;  // a brush or COLOR_x + 1
  std::string menuName;
  int wndExtraBytes = 0;  // as asked; windows get extraSlots(wndExtraBytes) slots
  int clsExtraBytes = 0;
  std::vector<LONG_PTR> extra;
  int liveWindows = 0;
  bool builtIn = false;
};

// One scroll bar's values: the window's horizontal and vertical bars, or a
// "scrollbar" control's own (index 0).
struct ScrollState {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool tracking = false;  // the thumb is being dragged
  int pressed = 0;        // the part shown pressed while tracking, 0 none
};

struct Window {
  HWND handle;
  WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string title;
  Window* parent = nullptr;  // the desktop for top-level windows
  Window* owner = nullptr;
  std::vector<Window*> children;  // Z order, topmost first
  RECT window;  // screen coordinates
  RECT client;  // screen coordinates
  UINT_PTR id = 0;  // children only
  HMENU menu;       // top-level windows' menu bar
  RECT restore;     // the rectangle to return to from minimised or maximised
  HINSTANCE instance;
  LONG_PTR userData = 0;
  std::vector<LONG_PTR> extra;
  std::vector<std::pair<std::string, HANDLE>> props;
  // Pending paint: the bounding rectangle of what was invalidated, in client
  // coordinates, and whether the background must be erased first.
  bool updatePending = false;
  RECT update;
  bool erasePending = false;
  bool painting = false;
  bool redraw = true;  // WM_SETREDRAW FALSE holds painting back
  bool destroying = false;
  bool released = false;  // its handle is out of the table: stale
  // Non-client state: drawn active, waiting to be painted, the bar item
  // shown highlighted (-1 none) and the caption button shown pressed (its
  // hit code, 0 none).
  bool ncActive = false;
  bool ncPending = false;
  // The procedure lays out its non-client area itself (it answered
  // WM_NCCALCSIZE without the default procedure), so it draws its own frame.
  bool ownFrame = false;
  int barHot = -1;
  int pressedButton = 0;
  HMENU systemMenu;  // made at the first GetSystemMenu
  ScrollState scroll[2];  // SB_HORZ, SB_VERT
};

// The desktop: root of the window tree; its children are the top-level windows.
Window& desktop();
// The live window behind h, else nullptr. Failures set `error` unless it is
// 0 and, in debug builds, are logged once per call site.
Window* lookup(HWND h, DWORD error = ERROR_INVALID_WINDOW_HANDLE, const char* file = __builtin_FILE(),
               int line = __builtin_LINE());
// Debug builds: USER runs on one thread; a call from another fails the test.
void checkThread(const char* function);
bool isDescendant(const Window* ancestor, const Window* w);
Window* topLevelOf(Window* w);
// Calls the window's procedure. Window records stay allocated while any
// Hold exists, so a pointer taken before a call is still safe to test with
// isAlive afterwards; only the handle goes stale at once.
LRESULT callProc(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
struct Hold {
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};
bool isAlive(const Window* w);
// Converts between screen and a window's client coordinates.
POINT toClient(const Window* w, POINT screen);
// The window under a screen point: the deepest visible one; disabled child
// windows let the point through to their parent. The desktop when none.
Window* windowAt(POINT screen);
// Moves a top-level window and those it owns to the top of the Z order.
void raiseTopLevel(Window* w);
// Runs the move (SC_MOVE) or size (SC_SIZE, edge 1-8) loop of a window,
// with the mouse pressed at `from` (screen).
void sizeMoveLoop(Window* w, UINT command, int edge, POINT from);
// Every live window, parents before children, siblings in Z order.
void forEachWindow(void (*fn)(Window*, void*), void* ctx);
// Every descendant of `w` (not `w` itself), in the same order.
void forEachDescendant(Window* w, void (*fn)(Window*, void*), void* ctx);
bool isVisibleTree(const Window* w);  // visible together with all its ancestors
bool isEnabledTree(const Window* w);

// The window filter of GetMessageA and PeekMessageA that takes only thread
// messages.
inline constexpr HWND kThreadMessagesOnly{0xFFFFFFFFu};
// Whether a message for `target` passes a window filter: NULL takes all, a
// window takes itself and its descendants.
bool filterMatches(HWND target, HWND filter);

// Queue services used by the input, timer and paint modules.
// The point GetMessagePos answers, as if the press at `pt` had been taken
// from the queue: activation by a click runs before the press is posted.
void setMessagePos(POINT pt);
// Keyboard input takes its window when it is read; a system key stays one.
enum class RoutedKey : uint8_t { No, Plain, System };
void queueInput(const MSG& msg, int vk = 0, bool keyDown = false, RoutedKey key = RoutedKey::No);
// Lets the display deliver input, as a poll of the queue would; for calls
// that look at input without taking messages (GetAsyncKeyState ...).
void pollDisplay();
void dropMessagesFor(HWND h);
// True when nothing is queued or waiting to be painted, without asking the
// display (or the input script) for more: the moment a modal loop is idle.
bool queueIdle();
// Whether a mouse button's message is queued and not yet read.
bool buttonMessageWaiting();
// True when the window could get a WM_PAINT now.
bool needsPaint(const Window* w);
// Timers: the earliest due time among timers matching the filter, or UINT64_MAX.
uint64_t nextTimerDue(HWND filter);
bool takeTimer(MSG* out, HWND filter, bool remove);
// The queue gave out something other than a timer message.
void timersNoteActivity();
// Called before a wait for timers: counts a round when every timer matching
// the filter (and at least one) has fired since the last round or activity,
// and is true once so many rounds passed with nothing else happening that
// the timers only repeat themselves.
bool timersOnlyRepeat(HWND filter);
void killTimersOf(HWND h);

// Input state released or moved when a window goes away or hides.
void inputWindowGone(Window* w);
void inputWindowHidden(Window* w);

// A case-insensitive comparison of class names, property names and titles.
bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace platform::user
