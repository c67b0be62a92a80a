// Mouse and keyboard input, key state, focus, activation, capture and cursors.

#include "platform/src/input.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/src/clock.h"
#include "platform/src/handle_table.h"
#include "platform/src/metrics.h"
#include "platform/src/stock_icons.h"
#include "platform/src/x11_backend.h"
#include "platform/testing.h"

namespace platform::input {
namespace {

using user::Hold;
using user::Window;

// Holds a window by handle, so one that died reads as nullptr.
struct WindowRef {
  HWND h;
  // Only the handle is kept, so assigning nullptr clears the reference and nothing here extends
  // the window's life. Callers that run window procedures must read it again afterwards.
  WindowRef& operator=(Window* w) {
    h = w ? w->handle : HWND{};
    return *this;
  }
  Window* get() const { return user::lookup(h, 0); }
  HWND live() const { return get() ? h : HWND{}; }
  operator Window*() const { return get(); }
  // Each use looks the handle up again, so test for nullptr before going through the arrow: the
  // window may have died since the last use.
  Window* operator->() const { return *this; }
};

// The one input state shared by the event entry points, the router and the API functions below.
// Most functions change it before they call a window procedure, so a handler that asks for the
// focus, capture or active window sees the new value.
struct State {
  POINT cursor{400, 300};
  // Changed as soon as an event arrives, even if its message has to wait in the backlog.
  // GetAsyncKeyState reads it.
  std::array<bool, 256> async{};  // physical state now
  // Changed through syncKeyState. GetKeyState and charForKey read it, so they agree with the
  // message being handled and not with keys already pressed since.
  std::array<bool, 256> sync{};   // as of the last retrieved message
  // Flips each time a key goes from up to down in sync; it supplies the low bit of GetKeyState.
  std::array<bool, 256> toggled{};
  WindowRef focus;
  WindowRef active;
  WindowRef capture;
  // The last press, for double clicks.
  HWND lastPressWindow;
  UINT lastPressMessage = 0;
  uint64_t lastPressTime = 0;
  POINT lastPressPoint;
  HCURSOR cursorShape;
  std::vector<HCURSOR> cursorHistory;
  std::vector<uint32_t> beeps;
  // Mouse input that arrived while a button message still waited to be
  // read, and the keys, characters and wheel steps that came after it, in
  // order, as the display gave them: nothing typed overtakes a press or a
  // release made before it.
  enum class Raw : uint8_t { Mouse, Key, Char, Wheel };
  struct RawInput {
    UINT message;
    int vk;
    bool down;
    POINT pt;
    WPARAM keys;  // a key: whether it is in its system form; a character: its byte
    uint64_t time;
    Raw kind = Raw::Mouse;
    LPARAM lParam = 0;  // a key's
  };
  std::deque<RawInput> backlog;
  // True while routeBacklog runs. Delivery calls window procedures, which can bring in new input;
  // that input then joins the end of the backlog, and a nested routeBacklog returns at once.
  bool routing = false;
};

State& state() {
  static State s;
  return s;
}

bool alive(Window* w) { return w && user::isAlive(w); }

// The caller picks the key array. Mouse and wheel events pass the physical state, so a message
// carries the keys held when the event happened.
WPARAM mouseKeys(const std::array<bool, 256>& keys) {
  WPARAM k = 0;
  if (keys[VK_LBUTTON]) k |= MK_LBUTTON;
  if (keys[VK_RBUTTON]) k |= MK_RBUTTON;
  if (keys[VK_MBUTTON]) k |= MK_MBUTTON;
  if (keys[VK_SHIFT]) k |= MK_SHIFT;
  if (keys[VK_CONTROL]) k |= MK_CONTROL;
  return k;
}

// Each coordinate keeps its low 16 bits, so a negative one survives as two's complement: -5
// becomes 0xFFFB and the receiver has to sign-extend it.
LPARAM packPoint(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

void post(Window* w, UINT message, WPARAM wParam, LPARAM lParam, int vk = 0, bool down = false,
          user::RoutedKey key = user::RoutedKey::No) {
  MSG m;
  m.hwnd = w->handle;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  user::queueInput(m, vk, down, key);
}

// The other window may have died in an earlier handler, in which case 0 is passed for it. The high
// word of wParam tells whether w is minimized.
void sendActivate(Window* w, UINT state, Window* other) {
  Window* o = alive(other) ? other : nullptr;
  user::callProc(w, WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(state), (w->style & WS_MINIMIZE) ? 1 : 0),
                 o ? o->handle.v : 0);
}

// Moves activation from the old window to w, or to none when w is null. Going from A to B, A gets
// WM_NCACTIVATE and WM_ACTIVATE, and WM_KILLFOCUS if the focus was inside it; then B gets
// WM_NCACTIVATE and WM_ACTIVATE. Handlers run in between, so liveness is tested again between the
// steps.
void activate(Window* w, UINT how) {
  State& s = state();
  Window* old = s.active.get();
  if (w == old) return;
  Hold hold;
  // Set before the first message, so a handler that activates the same window again returns at the
  // test above instead of recursing.
  s.active = w;
  if (w) user::raiseTopLevel(w);
  if (old) {
    user::callProc(old, WM_NCACTIVATE, FALSE, 0);
    if (alive(old)) sendActivate(old, WA_INACTIVE, w);
    if (alive(s.focus) && user::isDescendant(old, s.focus)) {
      Window* f = s.focus;
      // The focus is cleared first, so the handler of WM_KILLFOCUS already finds no focus window
      // and may set a new one.
      s.focus = nullptr;
      user::callProc(f, WM_KILLFOCUS, 0, 0);
    }
  }
  // WM_ACTIVATEAPP goes out only when activation leaves for no window or comes from none; a switch
  // between two windows of the program sends neither form.
  if (old && !w && alive(old)) user::callProc(old, WM_ACTIVATEAPP, FALSE, 0);
  // A handler above may have destroyed w or activated another window. Going on would announce an
  // activation that no longer holds. A null w also ends here.
  if (!alive(w) || s.active != w) return;
  if (!old) user::callProc(w, WM_ACTIVATEAPP, TRUE, 0);
  if (alive(w)) user::callProc(w, WM_NCACTIVATE, TRUE, 0);
  if (alive(w)) sendActivate(w, how, old);
}

// Where activation goes when the active window hides or dies: its owner,
// else the topmost other visible, enabled top-level window.
Window* successor(Window* leaving) {
  Window* owner = leaving->owner;
  if (alive(owner) && (owner->style & WS_VISIBLE) && !(owner->style & WS_DISABLED)) return owner;
  // The leaving window may still be in the list, as may others being destroyed; both are passed
  // over, or activation would go to a dying window.
  for (Window* t : user::desktop().children)
    if (t != leaving && !t->destroying && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) &&
        !(t->style & WS_MINIMIZE))
      return t;
  return nullptr;
}

// The new holder is stored before the old one is told, and its handle travels in lParam. Taking
// the capture again for the same window sends nothing.
void releaseCapture(Window* to) {
  State& s = state();
  Window* old = s.capture.get();
  s.capture = to;
  if (old && old != to) user::callProc(old, WM_CAPTURECHANGED, 0, to ? to->handle.v : 0);
}

// Indexed by the digit, so it begins with the character of Shift+0; index 3 gives '#'. keyForChar
// searches the same string backwards.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";
struct Punct {
  int vk;
  char plain;
  char shifted;
};
constexpr Punct kPunct[] = {{VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
                            {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
                            {VK_OEM_3, '`', '~'},      {VK_OEM_4, '[', '{'},    {VK_OEM_5, '\\', '|'},
                            {VK_OEM_6, ']', '}'},      {VK_OEM_7, '\'', '"'},   {VK_SPACE, ' ', ' '},
                            {VK_MULTIPLY, '*', '*'},   {VK_ADD, '+', '+'},      {VK_SUBTRACT, '-', '-'},
                            {VK_DECIMAL, '.', '.'},    {VK_DIVIDE, '/', '/'},   {VK_RETURN, '\r', '\r'},
                            {VK_BACK, '\b', '\b'},     {VK_TAB, '\t', '\t'},    {VK_ESCAPE, 27, 27}};

// The character a key types, or 0 for none. With Ctrl a letter becomes its control code, so Ctrl+C
// gives 67 - 65 + 1 = 3, and other keys give nothing. The keypad digits ignore Shift.
int charFor(int vk, bool shift, bool ctrl) {
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return vk - 'A' + 1;
    return shift ? vk : vk + 32;
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') return shift ? kShiftedDigits[vk - '0'] : vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return '0' + vk - VK_NUMPAD0;
  for (const Punct& p : kPunct)
    if (p.vk == vk) return shift ? p.shifted : p.plain;
  return 0;
}

struct SystemCursor {
  int id;
  HCURSOR handle;
};
// Cursors and icons need separate lists because their ids overlap: 32512 to 32516 occur in both,
// and one list would return the same handle for a cursor and an icon.
std::vector<SystemCursor>& systemCursors() {
  static std::vector<SystemCursor> list;
  return list;
}
std::vector<SystemCursor>& systemIcons() {
  static std::vector<SystemCursor> list;
  return list;
}

constexpr int kCursorIds[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
                              32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};
constexpr int kIconIds[] = {32512, 32513, 32514, 32515, 32516, 32517};

// The shared handle of a system cursor or icon, made at its first load.
HICON systemHandle(std::vector<SystemCursor>& list, int id) {
  // A repeated load returns the handle made the first time, so programs can compare handles, and
  // DrawIcon and systemCursorId can find the id from one.
  for (const SystemCursor& c : list)
    if (c.id == id) return c.handle;
  static std::deque<int> records;  // the table's objects: addresses must not move
  records.push_back(id);
  HICON h(handles::add(handles::Kind::Icon, &records.back()));
  list.push_back(SystemCursor{id, h});
  return h;
}

template <size_t N>
HICON loadSystem(std::vector<SystemCursor>& list, const int (&ids)[N], HINSTANCE instance, LPCSTR name) {
  if (instance || !name || !IS_INTRESOURCE(name)) {
    // Program cursors and icons come from resources, which are not there yet.
    SetLastError(user::kErrorResourceNotFound);
    return {};
  }
  // An integer resource name is a small number stored in the pointer itself; it is never
  // dereferenced.
  int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  for (int known : ids)
    if (known == id) return systemHandle(list, id);
  SetLastError(user::kErrorResourceNotFound);
  return {};
}

}  // namespace

POINT cursorPos() { return state().cursor; }

// The reverse of charFor: finds a key and Shift state that type c. For '#' it gives the key '3'
// with Shift. The first match wins, so '*' gives Shift+8 and not the keypad key. On failure vk is
// left as it was and shift is false.
bool keyForChar(unsigned char c, int* vk, bool* shift) {
  *shift = false;
  if (c == '\n') c = '\r';
  for (int key = 'A'; key <= 'Z'; ++key)
    if (c == key || c == key + 32) {
      *vk = key;
      *shift = c == key;
      return true;
    }
  for (int d = 0; d < 10; ++d)
    if (c == '0' + d || c == kShiftedDigits[d]) {
      *vk = '0' + d;
      *shift = c != '0' + d;
      return true;
    }
  // The main keyboard's keys come before the keypad's in the table.
  for (const Punct& p : kPunct)
    if (c == static_cast<unsigned char>(p.plain) || c == static_cast<unsigned char>(p.shifted)) {
      *vk = p.vk;
      *shift = c != static_cast<unsigned char>(p.plain);
      return true;
    }
  return false;
}

void syncKeyState(int vk, bool down) {
  State& s = state();
  // Events without a key, such as pointer moves, use vk 0, and the range test keeps them out of
  // the arrays.
  if (vk <= 0 || vk > 255) return;
  // Must run before sync is overwritten, since it compares with the old state. Auto-repeat sends
  // further downs while the key is held, and those must not flip the toggle again.
  if (down && !s.sync[vk]) s.toggled[vk] = !s.toggled[vk];
  s.sync[vk] = down;
}

int charForKey(int vk) {
  State& s = state();
  // Ctrl together with Alt does not count as Ctrl, so Ctrl+Alt+C gives 'c' and not the control
  // code 3.
  return charFor(vk, s.sync[VK_SHIFT], s.sync[VK_CONTROL] && !s.sync[VK_MENU]);
}

namespace {

// Keys, characters and wheel steps go to the focus, else the active window.
void deliverTyped(const State::RawInput& r) {
  State& s = state();
  // A character without a focus window is dropped, whereas keys and wheel steps fall back to the
  // active window. routeKey follows the same rule for characters.
  Window* target = r.kind == State::Raw::Char ? s.focus.get() : s.focus ? s.focus.get() : s.active.get();
  if (!target || !user::isEnabledTree(target)) return;
  switch (r.kind) {
    case State::Raw::Key:
      post(target, r.message, static_cast<WPARAM>(r.vk), r.lParam, r.vk, r.down,
           r.keys ? user::RoutedKey::System : user::RoutedKey::Plain);
      break;
    case State::Raw::Char: post(target, WM_CHAR, r.keys, 1, 0, false, user::RoutedKey::Plain); break;
    // The wheel point stays in screen coordinates, unlike the client mouse messages.
    default: post(target, WM_MOUSEWHEEL, r.keys, packPoint(r.pt)); break;
  }
}

// Routes a mouse event: capture first, else the window under the pointer
// after WM_NCHITTEST. Presses on an inactive window ask WM_MOUSEACTIVATE.
void deliver(const State::RawInput& r) {
  if (r.kind != State::Raw::Mouse) return deliverTyped(r);
  State& s = state();
  Hold hold;
  const UINT clientMessage = r.message;
  const int vk = r.vk;
  const bool down = r.down;
  const POINT pt = r.pt;
  const WPARAM keys = r.keys;
  // With a capture there is no hit test, cursor message, activation or double-click detection. The
  // point is converted to the holder's client area and can lie outside it, even at negative
  // coordinates.
  if (alive(s.capture)) {
    Window* c = s.capture;
    post(c, clientMessage, keys, packPoint(user::toClient(c, pt)), vk, down);
    return;
  }
  Window* target = user::windowAt(pt);
  if (target == &user::desktop()) return;
  if (!user::isEnabledTree(target)) return;  // a disabled window gets no input
  int hit = static_cast<int>(user::callProc(target, WM_NCHITTEST, 0, packPoint(pt)));
  // Each procedure called from here on may destroy the target, so it is tested again after each
  // call before it is used.
  if (!alive(target)) return;
  if (clientMessage == WM_MOUSEMOVE || down) {
    user::callProc(target, WM_SETCURSOR, target->handle.v, MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(clientMessage)));
    if (!alive(target)) return;
  }
  bool eat = false;
  if (down) {
    Window* top = user::topLevelOf(target);
    // Only a press on a top-level window that is not yet active asks about activation. The answer
    // decides two things separately: whether to activate, and whether the press is swallowed.
    // MA_NOACTIVATE leaves the window inactive but still posts the press.
    if (top != s.active && !(top->exStyle & WS_EX_NOACTIVATE)) {
      user::setMessagePos(pt);
      LRESULT how = user::callProc(target, WM_MOUSEACTIVATE, top->handle.v,
                                   MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(clientMessage)));
      if (!alive(target) || !alive(top)) return;
      if (how == MA_ACTIVATE || how == MA_ACTIVATEANDEAT) activate(top, WA_CLICKACTIVE);
      eat = how == MA_ACTIVATEANDEAT || how == MA_NOACTIVATEANDEAT;
      if (!alive(target)) return;
    }
  }
  if (hit == HTNOWHERE || hit == HTERROR || hit == HTTRANSPARENT) return;
  UINT message = clientMessage;
  // The non-client area always tells double clicks apart.
  if (down && ((target->cls->style & CS_DBLCLKS) || hit != HTCLIENT)) {
    const uint64_t now = r.time;
    // The metrics give the full size of the area around the first press, and the distance is
    // measured to either side of it, hence the half. A width of 4 would allow 2 pixels left or
    // right.
    int dx = metrics::get(SM_CXDOUBLECLK) / 2, dy = metrics::get(SM_CYDOUBLECLK) / 2;
    bool twice = s.lastPressWindow == target->handle && s.lastPressMessage == clientMessage &&
                 now - s.lastPressTime <= 500 && std::abs(pt.x - s.lastPressPoint.x) <= dx &&
                 std::abs(pt.y - s.lastPressPoint.y) <= dy;
    if (twice) {
      message = clientMessage + 2;  // the DBLCLK form follows DOWN and UP
      // Forgetting the press makes a third quick one a plain press again, not a second double
      // click.
      s.lastPressWindow = HWND{};
    } else {
      s.lastPressWindow = target->handle;
      s.lastPressMessage = clientMessage;
      s.lastPressTime = now;
      s.lastPressPoint = pt;
    }
  }
  if (eat) {
    // A swallowed press is never posted, so no retrieved message can update the synchronous key
    // state; it is done here instead.
    if (vk) syncKeyState(vk, down);
    return;
  }
  // A client message carries the held keys and client coordinates; a non-client one carries the
  // hit code and screen coordinates. WM_LBUTTONDOWN, 0x201, becomes 0x201 - 0x200 + 0xA0 = 0xA1.
  if (hit == HTCLIENT) {
    post(target, message, keys, packPoint(user::toClient(target, pt)), vk, down);
  } else {
    // The non-client forms lie at a fixed distance from the client ones.
    post(target, message - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), packPoint(pt), vk, down);
  }
}

// A mouse message's window is chosen once the messages before it were
// handled, as Windows does when it reads one: a press that took the capture
// gets the release that follows, however fast the two came.
void routeMouse(UINT clientMessage, int vk, bool down) {
  State& s = state();
  // The position, keys and time are taken now, because the event may be delivered much later, when
  // the pointer and keys have changed.
  const State::RawInput r{clientMessage, vk, down, s.cursor, mouseKeys(s.async), clock::now()};
  if (!s.backlog.empty() || s.routing || user::buttonMessageWaiting()) {
    s.backlog.push_back(r);
    return;
  }
  deliver(r);
}

// What is typed waits behind the mouse input still to be routed.
void routeTyped(const State::RawInput& r) {
  State& s = state();
  // With an empty backlog the message is posted directly, behind any press already queued. Its
  // window is not final, since routeKey chooses again.
  if (!s.backlog.empty() || s.routing) s.backlog.push_back(r);
  else deliverTyped(r);
}

}  // namespace

void routeBacklog() {
  State& s = state();
  if (s.routing) return;
  s.routing = true;
  // The test is repeated for each event: once a delivered press waits to be read, the rest stay.
  // From a press, a move and a release, this call may deliver just the press, and a later one the
  // others.
  while (!s.backlog.empty() && !user::buttonMessageWaiting()) {
    // Copied and removed before delivery, since the handlers that run may append to the backlog.
    const State::RawInput r = s.backlog.front();
    s.backlog.pop_front();
    deliver(r);
  }
  s.routing = false;
}

size_t backlogSize() { return state().backlog.size(); }

void pointerMoved(POINT screen) {
  State& s = state();
  if (screen.x == s.cursor.x && screen.y == s.cursor.y) return;
  // Stored before routing because routeMouse takes the position from here. A move to the same
  // point was already ignored, so it makes no message.
  s.cursor = screen;
  routeMouse(WM_MOUSEMOVE, 0, false);
}

void buttonChanged(int vkButton, bool down) {
  State& s = state();
  UINT base = vkButton == VK_LBUTTON ? WM_LBUTTONDOWN : vkButton == VK_RBUTTON ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  // Updated first, so the key flags of a press include its own button and those of a release do
  // not.
  s.async[vkButton] = down;
  routeMouse(down ? base : base + 1, vkButton, down);
}

void keyChanged(int vk, bool down) {
  State& s = state();
  if (vk <= 0 || vk > 255) return;
  bool was = s.async[vk];
  s.async[vk] = down;
  // When Alt itself is released its state is already up, so the key code is tested too; otherwise
  // its release would lose the system form.
  bool alt = s.async[VK_MENU] || vk == VK_MENU;
  bool system = (alt && !s.async[VK_CONTROL]) || vk == VK_F10;
  UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // Low bits hold a repeat count of 1, bit 29 Alt, bit 30 that the key was down before, bit 31 a
  // release. A first press gives 0x00000001, an auto-repeat 0x40000001 and a release 0xC0000001;
  // Alt adds 0x20000000.
  uint32_t lParam = 1;
  if (alt) lParam |= 1u << 29;
  if (was) lParam |= 1u << 30;
  if (!down) lParam |= 1u << 31 | 1u << 30;
  routeTyped(State::RawInput{message, vk, down, s.cursor, system ? 1u : 0u, clock::now(), State::Raw::Key,
                             static_cast<LPARAM>(lParam)});
}

void charTyped(unsigned char byte) {
  State& s = state();
  routeTyped(State::RawInput{WM_CHAR, 0, false, s.cursor, byte, clock::now(), State::Raw::Char});
}

// Keys typed ahead go where the focus is when the program reads them, as
// Windows routes them: keys typed while a window opens reach it once it
// takes the focus. Without a focus window the active window gets them in
// their system form; characters only go to a focus.
bool routeKey(MSG& m, bool system) {
  // Chooses the window of a typed message anew and rewrites the message in place. False means that
  // no window may take it: there is no enabled target, or it is a character without a focus; the
  // message's window may have been changed even then.
  State& s = state();
  const bool toFocus = alive(s.focus);
  Window* target = toFocus ? s.focus.get() : alive(s.active) ? s.active.get() : nullptr;
  if (!target || !user::isEnabledTree(target)) return false;
  m.hwnd = target->handle;
  if (m.message == WM_CHAR) return toFocus;
  system = system || !toFocus;
  const bool up = m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
  m.message = up ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
  return true;
}

void wheelTurned(int delta) {
  State& s = state();
  // The step is signed and sits in the high word: -120 is stored as 0xFF88. The low word holds the
  // mouse and modifier keys.
  WPARAM wParam = MAKEWPARAM(static_cast<WORD>(mouseKeys(s.async)), static_cast<WORD>(static_cast<SHORT>(delta)));
  routeTyped(State::RawInput{WM_MOUSEWHEEL, 0, false, s.cursor, wParam, clock::now(), State::Raw::Wheel});
}

}  // namespace platform::input

namespace platform::user {

void inputWindowGone(Window* w) {
  using input::State;
  State& s = input::state();
  Hold hold;
  if (s.capture && isDescendant(w, s.capture)) {
    Window* c = s.capture;
    s.capture = nullptr;
    // A captured child inside the dying window is told of its loss; the dying window itself is
    // not.
    if (c != w) callProc(c, WM_CAPTURECHANGED, 0, 0);
  }
  // Cleared without WM_KILLFOCUS, unlike on hiding. Doing it before the activation below also
  // keeps activate from sending that message to a window inside w.
  if (s.focus && isDescendant(w, s.focus)) s.focus = nullptr;
  if (s.active == w) {
    Window* next = input::successor(w);
    if (next) input::activate(next, WA_ACTIVE);
    else {
      input::activate(nullptr, WA_INACTIVE);
      // activate has already cleared this, but the messages it sends may have set it again, and a
      // window that is going must not stay active.
      s.active = nullptr;
    }
  }
}

void inputWindowHidden(Window* w) {
  using input::State;
  State& s = input::state();
  Hold hold;
  if (s.capture && isDescendant(w, s.capture)) input::releaseCapture(nullptr);
  if (s.focus && isDescendant(w, s.focus)) {
    Window* f = s.focus;
    s.focus = nullptr;
    callProc(f, WM_KILLFOCUS, 0, 0);
  }
  // The focus and capture are dropped in any case, but activation moves on only if the window is
  // really hidden or minimized. With no successor, the activation is simply cleared.
  if (s.active == w && (!(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE))) {
    Window* next = input::successor(w);
    input::activate(next, WA_ACTIVE);
  }
}

}  // namespace platform::user

using platform::input::state;
using platform::user::Hold;
using platform::user::lookup;
using platform::user::Window;

// Returns the focus window from before the call, even if activation moves the focus in between. A
// null hwnd takes the focus away from everyone; an unknown, disabled or desktop window changes
// nothing and returns null.
PLATFORM_API HWND SetFocus(HWND hwnd) {
  auto& s = state();
  Window* old = s.focus.get();
  HWND previous = old ? old->handle : HWND{};
  Window* w = nullptr;
  if (hwnd) {
    w = lookup(hwnd);
    if (!w || w == &platform::user::desktop()) return {};
    if (!platform::user::isEnabledTree(w)) return {};
  }
  if (w == old) return previous;
  Hold hold;
  if (w) {
    Window* top = platform::user::topLevelOf(w);
    if (top != s.active) {
      platform::input::activate(top, WA_ACTIVE);
      // Activation may already have given the focus to the top-level window.
      old = s.focus.get();
      // Activation handlers may have destroyed the window that was to get the focus.
      if (!platform::user::isAlive(w)) return previous;
    }
  }
  s.focus = w;
  if (old && old != w) platform::user::callProc(old, WM_KILLFOCUS, w ? w->handle.v : 0, 0);
  // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed w, and then
  // WM_SETFOCUS would reach the wrong window.
  if (w && platform::user::isAlive(w) && s.focus == w)
    platform::user::callProc(w, WM_SETFOCUS, old && platform::user::isAlive(old) ? old->handle.v : 0, 0);
  return previous;
}

PLATFORM_API HWND GetFocus() {
  auto& s = state();
  return s.focus.live();
}

PLATFORM_API HWND SetActiveWindow(HWND hwnd) {
  auto& s = state();
  HWND previous = s.active.live();
  Window* w = lookup(hwnd);
  if (!w || w == &platform::user::desktop()) return {};
  // A child stands for its top-level window, since only those are activated.
  w = platform::user::topLevelOf(w);
  if (w->style & WS_DISABLED) return {};  // a disabled window is never activated
  platform::input::activate(w, WA_ACTIVE);
  return previous;
}

PLATFORM_API HWND GetActiveWindow() {
  auto& s = state();
  return s.active.live();
}

PLATFORM_API BOOL SetForegroundWindow(HWND hwnd) {
  if (!lookup(hwnd)) return FALSE;
  // SetActiveWindow returns null both on failure and when no window was active before, so the
  // second test recognizes the latter as success.
  return SetActiveWindow(hwnd) || GetActiveWindow() == platform::user::topLevelOf(lookup(hwnd))->handle;
}

PLATFORM_API HWND GetForegroundWindow() { return GetActiveWindow(); }

PLATFORM_API HWND SetCapture(HWND hwnd) {
  auto& s = state();
  // Read before releaseCapture replaces the holder.
  HWND previous = s.capture.live();
  Window* w = lookup(hwnd);
  if (!w || w == &platform::user::desktop()) return {};
  Hold hold;
  platform::input::releaseCapture(w);
  return previous;
}

PLATFORM_API BOOL ReleaseCapture() {
  Hold hold;
  platform::input::releaseCapture(nullptr);
  return TRUE;
}

PLATFORM_API HWND GetCapture() {
  auto& s = state();
  return s.capture.live();
}

namespace {

SHORT keyState(const std::array<bool, 256>& keys, const std::array<bool, 256>& toggled, int vk) {
  if (vk <= 0 || vk > 255) return 0;
  auto down = [&keys](int k) { return keys[static_cast<size_t>(k)]; };
  bool isDown = down(vk);
  // The left and right variants report the state of the common key, while the toggle bit is still
  // the one of the code asked for.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) isDown = down(VK_SHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) isDown = down(VK_CONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU) isDown = down(VK_MENU);
  // A held key sets bit 15, which makes the SHORT negative, so callers may test for a value below
  // 0. Held and toggled gives 0x8001.
  return static_cast<SHORT>((isDown ? 0x8000 : 0) | (toggled[static_cast<size_t>(vk)] ? 1 : 0));
}

}  // namespace

PLATFORM_API SHORT GetKeyState(int vk) {
  auto& s = state();
  return keyState(s.sync, s.toggled, vk);
}

PLATFORM_API SHORT GetAsyncKeyState(int vk) {
  platform::user::pollDisplay();  // a loop that only watches keys still sees scripted input
  auto& s = state();
  // The toggle bit is masked off, leaving just the physical state.
  return static_cast<SHORT>(keyState(s.async, s.toggled, vk) & 0x8000);
}

PLATFORM_API BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::user::pollDisplay();
  *pt = state().cursor;
  return TRUE;
}

PLATFORM_API BOOL SetCursorPos(int x, int y) {
  // Keeps the pointer on the screen: with a width of 800, x = 900 becomes 799. The move then takes
  // the path of a real one, so the program gets its WM_MOUSEMOVE.
  x = std::clamp(x, 0, platform::metrics::screenWidth() - 1);
  y = std::clamp(y, 0, platform::metrics::screenHeight() - 1);
  platform::input::pointerMoved(POINT{x, y});
  return TRUE;
}

PLATFORM_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  return platform::input::loadSystem(platform::input::systemCursors(), platform::input::kCursorIds, instance, name);
}

PLATFORM_API HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  return platform::input::loadSystem(platform::input::systemIcons(), platform::input::kIconIds, instance, name);
}

PLATFORM_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  // Only handles from LoadIconA match; a cursor handle is refused although both share one handle
  // kind.
  for (const auto& c : platform::input::systemIcons())
    if (c.handle == icon && icon) return platform::stock_icons::draw(dc, x, y, c.id) ? TRUE : FALSE;
  SetLastError(ERROR_INVALID_ICON_HANDLE);
  return FALSE;
}

PLATFORM_API HCURSOR SetCursor(HCURSOR cursor) {
  auto& s = state();
  // Null is accepted as a cursor, and so is a system icon, because icons and cursors have the same
  // kind. A refused handle leaves the shape and the history unchanged.
  if (cursor && platform::handles::kindOf(cursor.v) != platform::handles::Kind::Icon) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return {};
  }
  HCURSOR previous = s.cursorShape;
  s.cursorShape = cursor;
  s.cursorHistory.push_back(cursor);
  platform::x11::showCursor(cursor);
  return previous;
}

PLATFORM_API HCURSOR GetCursor() { return state().cursorShape; }

// Every sound is the display's bell.
PLATFORM_API BOOL MessageBeep(UINT type) {
  state().beeps.push_back(type);
  platform::x11::bell();
  return TRUE;
}

namespace platform::testing {

const std::vector<HCURSOR>& cursorHistory() { return input::state().cursorHistory; }

const std::vector<uint32_t>& beepHistory() { return input::state().beeps; }

void clearBeeps() { input::state().beeps.clear(); }

int systemCursorId(HCURSOR cursor) {
  for (const auto& c : input::systemCursors())
    if (c.handle == cursor) return c.id;
  return 0;
}

}  // namespace platform::testing
