// The X11 display. Every pixel is drawn into the backing stores as headless;
// here top-level windows get X windows (decorated by the window manager, or
// override-redirect for pop-ups), the stores are put on screen, and X events
// are fed to the input module as display events in screen coordinates.
//
// X windows follow the window tree lazily: each poll brings them in line with
// the top-level windows (created, shown, moved, retitled, destroyed), so USER
// needs no calls into the display.

#include "platform/src/x11_backend.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/src/clipboard.h"
#include "platform/src/clock.h"
#include "platform/src/codepage.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/input.h"
#include "platform/src/metrics.h"
#include "platform/src/nonclient.h"
#include "platform/src/remote_window.h"
#include "platform/src/user_internal.h"
#include "platform/src/x11_calls.h"
#include "platform/src/x11_present.h"
#include "platform/testing.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace platform::x11 {
namespace {

namespace user = platform::user;

struct XWin {
  ::Window xid = 0;
  RECT shown{};       // where the X window is, screen coordinates
  RECT asked{};       // the presented rectangle last brought to the display
  std::string title;  // as last given to the window manager
  bool mapped = false;
  bool decorated = false;
  // The whole window goes to the display at the next present (it was mapped,
  // moved or resized); otherwise what was drawn or exposed since.
  bool whole = true;
  std::vector<RECT> exposedParts;  // window coordinates
  // The request that last sent the whole window: exposures the server made
  // before it are already painted over.
  unsigned long wholeSerial = 0;
  // The server has shown it since it was last mapped here. Until then the
  // window manager is still taking it on (reparenting it into its frame,
  // moving that frame from its first spot), and the places it passes
  // through are no move of the user's.
  bool viewable = false;
  bool refit = false;  // the window manager's frame changed: fit again at the next sync
};

struct Conn {
  ::Display* dpy = nullptr;
  int screen = 0;
  ::Window root = 0;
  Visual* visual = nullptr;
  GC gc = nullptr;
  unsigned long gcForeground = ~0ul;  // ~0: not known
  Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8String = 0, windowType = 0, typeDialog = 0,
       typeNormal = 0, frameExtents = 0;
  // What the window manager adds around a decorated window (left, top,
  // right, bottom), as it last told for any of ours; none until it does.
  RECT extents{};
  std::unordered_map<uint32_t, XWin> wins;  // by HWND
  HWND focused;                             // the top-level window given the X focus last
  HWND grabbed;                             // the top-level window holding the pointer grab
  std::unordered_map<uint32_t, ::Cursor> cursors;  // by HCURSOR
  ::Cursor cursor = 0;                             // shown over every window; 0 the default
  uint64_t lastPresent = 0;
  uint64_t presentedDraws = UINT64_MAX;  // windowDrawCount() at the last present
  bool exposed = false;
  bool active = false;
  unsigned long drainedAt = 0;  // the next request's number when the events were last taken
  // The last poll: the display, then `sockets` window sockets, then the
  // clipboard's connection when it has one.
  std::vector<pollfd> fds;
  size_t sockets = 0;
  bool clipPolled = false;
  bool waited = false;    // a wait has just polled and synced, and nothing ran since
  uint64_t polledAt = 0;  // µs on the monotonic clock
  bool quiet = false;     // the last look ran no window code
};

Conn& conn() {
  static auto* c = new Conn;
  return *c;
}

constexpr uint64_t kPresentInterval = 16;
// How long one wait lasts at most while scripted input waits for a dialog's
// answer from another process.
constexpr int kHeldScriptSlice = 10;

int (*previousErrorHandler)(::Display*, XErrorEvent*) = nullptr;

// Requests on windows the server already dropped (a focus change racing an
// unmap) fail harmlessly; other connections keep their own handling.
int ignoreOwnErrors(::Display* dpy, XErrorEvent* e) {
  if (dpy == conn().dpy) return 0;
  return previousErrorHandler ? previousErrorHandler(dpy, e) : 0;
}

using platform::nonclient::isDecorated;
using platform::nonclient::presentedRect;

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void setTitle(Conn& c, XWin& x, const std::string& title) {
  x.title = title;
  std::string utf8 = platform::codepage::ansiToUtf8(title);
  xlib.XChangeProperty(c.dpy, x.xid, c.netWmName, c.utf8String, 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  xlib.XChangeProperty(c.dpy, x.xid, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

// Static gravity: the place asked is the X window's own, not the corner of
// the frame the window manager puts around it. A window without a sizing
// border has its one size as both least and most, so the window manager
// offers no resizing and draws no sizing handle under it (a message box).
void setSizeHints(Conn& c, const XWin& x, const user::Window* w, const RECT& r) {
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PWinGravity;
  hints.win_gravity = StaticGravity;
  hints.x = r.left;
  hints.y = r.top;
  hints.width = std::max<int>(r.right - r.left, 1);
  hints.height = std::max<int>(r.bottom - r.top, 1);
  if (!(w->style & WS_THICKFRAME)) {
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = hints.width;
    hints.min_height = hints.max_height = hints.height;
  }
  xlib.XSetWMNormalHints(c.dpy, x.xid, &hints);
}

void createXWindow(Conn& c, user::Window* w, XWin& x) {
  RECT r = presentedRect(w);
  x.decorated = isDecorated(w);
  XSetWindowAttributes a{};
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                 KeyReleaseMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
  a.override_redirect = x.decorated ? False : True;
  a.background_pixmap = 0;  // no server background: exposures are served from the store
  a.bit_gravity = NorthWestGravity;
  unsigned long mask = CWEventMask | CWOverrideRedirect | CWBackPixmap | CWBitGravity;
  x.xid = xlib.XCreateWindow(c.dpy, c.root, r.left, r.top, static_cast<unsigned>(std::max<LONG>(r.right - r.left, 1)),
                             static_cast<unsigned>(std::max<LONG>(r.bottom - r.top, 1)), 0, 24, InputOutput, c.visual,
                             mask, &a);
  x.shown = r;
  if (x.decorated) {
    xlib.XSetWMProtocols(c.dpy, x.xid, &c.wmDelete, 1);
    setSizeHints(c, x, w, r);
    Atom type = w->owner ? c.typeDialog : c.typeNormal;
    xlib.XChangeProperty(c.dpy, x.xid, c.windowType, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(&type), 1);
    if (w->owner) {
      auto owner = c.wins.find(w->owner->handle.v);
      if (owner != c.wins.end()) xlib.XSetTransientForHint(c.dpy, x.xid, owner->second.xid);
    }
    // Asks the window manager for its frame before the window shows, so the
    // first place already allows for it.
    XEvent ask{};
    ask.xclient.type = ClientMessage;
    ask.xclient.window = x.xid;
    ask.xclient.message_type = xlib.XInternAtom(c.dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    ask.xclient.format = 32;
    xlib.XSendEvent(c.dpy, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ask);
    // The process and handle behind the window, so that the file-dialog
    // program can put its dialog above the window named in its request.
    long made[2] = {static_cast<long>(::getpid()), static_cast<long>(static_cast<uint32_t>(w->handle.v))};
    xlib.XChangeProperty(c.dpy, x.xid, xlib.XInternAtom(c.dpy, "KESTRUNE_WINDOW", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*>(made), 2);
  }
  if (c.cursor) xlib.XDefineCursor(c.dpy, x.xid, c.cursor);
  XClassHint cls{const_cast<char*>("kestrune"), const_cast<char*>("Kestrune")};
  xlib.XSetClassHint(c.dpy, x.xid, &cls);
  setTitle(c, x, w->title);
}

// The font cursor standing for a system cursor.
unsigned fontShape(int id) {
  switch (id) {
    case 32513: return XC_xterm;
    case 32514: case 32650: return XC_watch;
    case 32515: return XC_crosshair;
    case 32516: return XC_sb_up_arrow;
    case 32640: case 32646: return XC_fleur;
    case 32641: return XC_icon;
    case 32642: return XC_bottom_right_corner;
    case 32643: return XC_bottom_left_corner;
    case 32644: return XC_sb_h_double_arrow;
    case 32645: return XC_sb_v_double_arrow;
    case 32648: return XC_X_cursor;
    case 32649: return XC_hand2;
    case 32651: return XC_question_arrow;
    default: return XC_left_ptr;
  }
}

// X bitmaps are least significant bit first.
uint8_t reversed(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// A pixmap cursor from AND and XOR planes: the screen shows through where
// AND is set and XOR clear; inverting pixels (both set) are shown black.
::Cursor pixmapCursor(Conn& c, const platform::testing::CursorImage& image) {
  const int src = (image.width + 15) / 16 * 2, dst = (image.width + 7) / 8;
  std::vector<char> shape(static_cast<size_t>(dst * image.height)), mask(shape.size());
  for (int y = 0; y < image.height; ++y)
    for (int i = 0; i < dst; ++i) {
      const uint8_t a = image.andPlane[static_cast<size_t>(y * src + i)];
      const uint8_t x = image.xorPlane[static_cast<size_t>(y * src + i)];
      shape[static_cast<size_t>(y * dst + i)] = static_cast<char>(reversed(static_cast<uint8_t>(~(a ^ x))));
      mask[static_cast<size_t>(y * dst + i)] = static_cast<char>(reversed(static_cast<uint8_t>(~a | x)));
    }
  const auto w = static_cast<unsigned>(image.width), h = static_cast<unsigned>(image.height);
  Pixmap source = xlib.XCreateBitmapFromData(c.dpy, c.root, shape.data(), w, h);
  Pixmap maskMap = xlib.XCreateBitmapFromData(c.dpy, c.root, mask.data(), w, h);
  XColor black{}, white{};
  white.red = white.green = white.blue = 0xFFFF;
  white.flags = black.flags = DoRed | DoGreen | DoBlue;
  // X wants the hot spot inside the shape.
  const auto hotX = static_cast<unsigned>(std::clamp(image.hotX, 0, image.width - 1));
  const auto hotY = static_cast<unsigned>(std::clamp(image.hotY, 0, image.height - 1));
  ::Cursor made = xlib.XCreatePixmapCursor(c.dpy, source, maskMap, &black, &white, hotX, hotY);
  xlib.XFreePixmap(c.dpy, source);
  xlib.XFreePixmap(c.dpy, maskMap);
  return made;
}

::Cursor xCursor(Conn& c, HCURSOR cursor) {
  if (!cursor) return 0;
  auto found = c.cursors.find(cursor.v);
  if (found != c.cursors.end()) return found->second;
  const platform::testing::CursorImage* image = input::createdCursorImage(cursor);
  ::Cursor made = image ? pixmapCursor(c, *image)
                        : xlib.XCreateFontCursor(c.dpy, fontShape(platform::testing::systemCursorId(cursor)));
  c.cursors[cursor.v] = made;
  return made;
}

bool workArea(RECT* out);

// Where a decorated window shows so that it and the window manager's frame
// around it lie inside the work area (the screen without a window manager):
// made smaller where it does not fit, then moved in.
RECT fitted(const Conn& c, RECT r) {
  RECT work{0, 0, DisplayWidth(c.dpy, c.screen), DisplayHeight(c.dpy, c.screen)};
  RECT wm;
  if (workArea(&wm)) work = wm;
  const RECT& e = c.extents;
  const LONG maxW = work.right - work.left - e.left - e.right, maxH = work.bottom - work.top - e.top - e.bottom;
  if (r.right - r.left > maxW) r.right = r.left + std::max<LONG>(maxW, 1);
  if (r.bottom - r.top > maxH) r.bottom = r.top + std::max<LONG>(maxH, 1);
  LONG dx = 0, dy = 0;
  if (r.right + e.right > work.right) dx = work.right - e.right - r.right;
  if (r.left + dx - e.left < work.left) dx = work.left + e.left - r.left;
  if (r.bottom + e.bottom > work.bottom) dy = work.bottom - e.bottom - r.bottom;
  if (r.top + dy - e.top < work.top) dy = work.top + e.top - r.top;
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Brings the X windows in line with the top-level windows.
void syncWindows(Conn& c) {
  // Nothing here changes the window tree.
  const auto& tops = user::desktop().children;
  for (auto it = c.wins.begin(); it != c.wins.end();) {
    if (user::lookup(HWND(it->first), 0)) {
      ++it;
      continue;
    }
    xlib.XDestroyWindow(c.dpy, it->second.xid);
    it = c.wins.erase(it);
  }
  // Bottom first, so raising each shown window in turn leaves the X stacking
  // as ours.
  for (auto t = tops.rbegin(); t != tops.rend(); ++t) {
    user::Window* w = *t;
    bool visible = (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE);
    auto found = c.wins.find(w->handle.v);
    if (!visible) {
      if (found != c.wins.end() && found->second.mapped) {
        xlib.XUnmapWindow(c.dpy, found->second.xid);
        found->second.mapped = false;
        found->second.viewable = false;
      }
      continue;
    }
    XWin& x = c.wins[w->handle.v];
    if (!x.xid) createXWindow(c, w, x);
    // Only a change made here is fitted: a place the user gave through the
    // window manager (a window dragged half off the screen) stays.
    RECT want = presentedRect(w);
    RECT r = sameRect(want, x.asked) && !x.refit ? x.shown : (x.decorated ? fitted(c, want) : want);
    x.asked = want;
    x.refit = false;
    if (!sameRect(r, x.shown)) {
      // A fixed size the window manager holds to is given anew first.
      if (x.decorated && !(w->style & WS_THICKFRAME) &&
          (r.right - r.left != x.shown.right - x.shown.left || r.bottom - r.top != x.shown.bottom - x.shown.top))
        setSizeHints(c, x, w, r);
      xlib.XMoveResizeWindow(c.dpy, x.xid, r.left, r.top, static_cast<unsigned>(std::max<LONG>(r.right - r.left, 1)),
                             static_cast<unsigned>(std::max<LONG>(r.bottom - r.top, 1)));
      x.shown = r;
      x.whole = true;
      c.exposed = true;
    }
    if (x.title != w->title) setTitle(c, x, w->title);
    if (!x.mapped) {
      xlib.XMapRaised(c.dpy, x.xid);
      x.mapped = true;
      x.whole = true;
      c.exposed = true;
    }
  }
  // While a window has the capture the pointer is grabbed, so presses and
  // moves outside every window of ours (a click that closes a menu) arrive too.
  HWND capture = GetCapture();
  user::Window* cw = capture ? user::lookup(capture, 0) : nullptr;
  HWND top = cw ? user::topLevelOf(cw)->handle : HWND{};
  if (top != c.grabbed) {
    if (c.grabbed) xlib.XUngrabPointer(c.dpy, CurrentTime);
    c.grabbed = HWND{};
    auto it = top ? c.wins.find(top.v) : c.wins.end();
    if (it != c.wins.end() && it->second.mapped &&
        xlib.XGrabPointer(c.dpy, it->second.xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                          GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess)
      c.grabbed = top;
  }
  HWND active = GetActiveWindow();
  if (active != c.focused) {
    auto it = c.wins.find(active.v);
    if (it != c.wins.end() && it->second.mapped) {
      xlib.XRaiseWindow(c.dpy, it->second.xid);
      xlib.XSetInputFocus(c.dpy, it->second.xid, RevertToParent, CurrentTime);
      // Windows it owns stay above it, as the window tree keeps them.
      for (auto& [h, x] : c.wins) {
        const user::Window* owned = x.mapped ? user::lookup(HWND(h), 0) : nullptr;
        if (owned && owned->owner && owned->owner->handle == active) xlib.XRaiseWindow(c.dpy, x.xid);
      }
    }
    c.focused = active;
  }
}

// Each window's store goes to the display whole only when the window is new
// on screen, moved or resized; otherwise just the parts drawn or exposed
// since the last present, so a palette's drawing does not send the frame again.
void present(Conn& c) {
  for (auto& [h, x] : c.wins) {
    if (!x.mapped) continue;
    user::Window* w = user::lookup(HWND(h), 0);
    const gdi::Surface* s = w ? gdi::windowStore(HWND(h)) : nullptr;
    if (!s || !s->pixels) continue;
    const std::vector<RECT> drawn = gdi::takeWindowDrawn(HWND(h));
    // Store coordinates are relative to the window rectangle.
    int sx = x.shown.left - w->window.left, sy = x.shown.top - w->window.top;
    int width = std::min<int>(x.shown.right - x.shown.left, s->width - sx);
    int height = std::min<int>(x.shown.bottom - x.shown.top, s->height - sy);
    if (sx < 0 || sy < 0 || width <= 0 || height <= 0) continue;
    // The parts to send, in the X window's coordinates.
    std::vector<RECT> parts = std::move(x.exposedParts);
    x.exposedParts.clear();
    if (x.whole) {
      parts.assign(1, RECT{0, 0, width, height});
      x.wholeSerial = xlib.XNextRequest(c.dpy);
    } else {
      for (const RECT& d : drawn) parts.push_back(RECT{d.left - sx, d.top - sy, d.right - sx, d.bottom - sy});
      std::erase_if(parts, [&](RECT& p) {
        p = RECT{std::max<LONG>(p.left, 0), std::max<LONG>(p.top, 0), std::min<LONG>(p.right, width),
                 std::min<LONG>(p.bottom, height)};
        return p.right <= p.left || p.bottom <= p.top;
      });
      if (parts.empty()) continue;
    }
    x.whole = false;
    XImage* img = xlib.XCreateImage(c.dpy, c.visual, 24, ZPixmap, 0,
                                    reinterpret_cast<char*>(const_cast<uint32_t*>(s->row(sy) + sx)),
                                    static_cast<unsigned>(width), static_cast<unsigned>(height), 32, s->stride * 4);
    if (!img) continue;
    img->byte_order = LSBFirst;  // the store's pixels are little-endian BGRX
    for (const RECT& part : parts)
      for (const PresentPiece& p : presentPieces(s->row(sy) + sx, s->stride, part)) {
        const auto pw = static_cast<unsigned>(p.r.right - p.r.left), ph = static_cast<unsigned>(p.r.bottom - p.r.top);
        if (!p.fill) {
          xlib.XPutImage(c.dpy, x.xid, c.gc, img, p.r.left, p.r.top, p.r.left, p.r.top, pw, ph);
          continue;
        }
        // The visual's pixel is the store's: the server fills in exactly
        // what the image would have held.
        if (c.gcForeground != p.pixel) xlib.XSetForeground(c.dpy, c.gc, c.gcForeground = p.pixel);
        xlib.XFillRectangle(c.dpy, x.xid, c.gc, p.r.left, p.r.top, pw, ph);
      }
    img->data = nullptr;  // the store owns the pixels
    XDestroyImage(img);
  }
  xlib.XFlush(c.dpy);
  c.lastPresent = clock::now();
  c.presentedDraws = gdi::windowDrawCount();
  c.exposed = false;
}

// Whether the screen may be behind the stores: an exposure, or drawing since
// the last present. An idle program sends the display nothing.
bool stale(const Conn& c) { return c.exposed || c.presentedDraws != gdi::windowDrawCount(); }

HWND windowOf(Conn& c, ::Window xid) {
  for (auto& [h, x] : c.wins)
    if (x.xid == xid) return HWND(h);
  return {};
}

struct KeyMap {
  KeySym sym;
  int vk;
};
constexpr KeyMap kKeys[] = {
    {XK_Return, VK_RETURN},     {XK_KP_Enter, VK_RETURN},     {XK_Escape, VK_ESCAPE},   {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},  {XK_BackSpace, VK_BACK},      {XK_Delete, VK_DELETE},   {XK_Insert, VK_INSERT},
    {XK_Home, VK_HOME},         {XK_End, VK_END},             {XK_Left, VK_LEFT},       {XK_Right, VK_RIGHT},
    {XK_Up, VK_UP},             {XK_Down, VK_DOWN},           {XK_Prior, VK_PRIOR},     {XK_Next, VK_NEXT},
    {XK_space, VK_SPACE},       {XK_Shift_L, VK_SHIFT},       {XK_Shift_R, VK_SHIFT},   {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},          {XK_Alt_R, VK_MENU},      {XK_Meta_L, VK_MENU},
    {XK_Pause, VK_PAUSE},       {XK_Caps_Lock, VK_CAPITAL},   {XK_Help, VK_HELP},       {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},        {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Divide, VK_DIVIDE},
    {XK_semicolon, VK_OEM_1},   {XK_equal, VK_OEM_PLUS},      {XK_comma, VK_OEM_COMMA}, {XK_minus, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD}, {XK_slash, VK_OEM_2},         {XK_grave, VK_OEM_3},     {XK_bracketleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5},   {XK_bracketright, VK_OEM_6},  {XK_apostrophe, VK_OEM_7},
};

// The virtual key of a key's unshifted symbol on a US layout; 0 when none.
int virtualKey(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<int>(sym - XK_a) + 'A';
  if (sym >= XK_A && sym <= XK_Z) return static_cast<int>(sym - XK_A) + 'A';
  if (sym >= XK_0 && sym <= XK_9) return static_cast<int>(sym - XK_0) + '0';
  if (sym >= XK_F1 && sym <= XK_F12) return static_cast<int>(sym - XK_F1) + VK_F1;
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<int>(sym - XK_KP_0) + VK_NUMPAD0;
  for (const KeyMap& k : kKeys)
    if (k.sym == sym) return k.vk;
  return 0;
}

// A release immediately followed by a press of the same key at the same time
// is auto-repeat: the press alone goes on, as a repeated key-down.
bool isRepeatRelease(::Display* dpy, const XKeyEvent& release) {
  if (!xlib.XEventsQueued(dpy, QueuedAfterReading)) return false;
  XEvent next;
  xlib.XPeekEvent(dpy, &next);
  return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

void handleKey(Conn& c, XKeyEvent& e, bool down) {
  if (!down && isRepeatRelease(c.dpy, e)) return;
  char text[8];
  KeySym shifted = 0;
  int n = xlib.XLookupString(&e, text, sizeof text, &shifted, nullptr);
  int vk = virtualKey(xlib.XLookupKeysym(&e, 0));
  if (vk) {
    input::keyChanged(vk, down);
    return;
  }
  // Characters no US key makes (a national layout's letters) arrive as the
  // code page's byte; the X text is Latin-1, which cp1252 shares above 0xA0.
  if (down && n == 1 && static_cast<unsigned char>(text[0]) >= 0xA0) {
    std::string ansi = platform::codepage::utf8ToAnsi(platform::codepage::ansiToUtf8(std::string(1, text[0])));
    if (ansi.size() == 1 && ansi[0] != '?') input::charTyped(static_cast<unsigned char>(ansi[0]));
  }
}

POINT screenPoint(Conn& c, ::Window xid, int x, int y, int rootX, int rootY) {
  HWND h = windowOf(c, xid);
  auto it = c.wins.find(h.v);
  if (it == c.wins.end()) return POINT{rootX, rootY};
  return POINT{it->second.shown.left + x, it->second.shown.top + y};
}

// The X window moved or changed size (the window manager's doing, or the
// answer to ours): our window follows it.
void follow(Conn& c, ::Window xid, int width, int height) {
  HWND h = windowOf(c, xid);
  user::Window* w = user::lookup(h, 0);
  if (!w) return;
  XWin& x = c.wins[h.v];
  if (!x.viewable) return;
  int rx = 0, ry = 0;
  ::Window child;
  xlib.XTranslateCoordinates(c.dpy, xid, c.root, 0, 0, &rx, &ry, &child);
  RECT now{rx, ry, rx + width, ry + height};
  // Our window also follows a place fitted to the work area.
  RECT p = presentedRect(w);
  if (sameRect(now, x.shown) && sameRect(now, p)) return;
  x.shown = now;
  x.whole = true;
  c.exposed = true;
  // Our window keeps its own frame around what the X window shows.
  RECT win{now.left - (p.left - w->window.left), now.top - (p.top - w->window.top),
           now.right + (w->window.right - p.right), now.bottom + (w->window.bottom - p.bottom)};
  SetWindowPos(h, HWND{}, win.left, win.top, win.right - win.left, win.bottom - win.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (user::lookup(h, 0)) x.asked = presentedRect(w);
}

// The window manager told its frame around one of ours: every decorated
// window is fitted again with it.
void handleExtents(Conn& c, const XPropertyEvent& e) {
  if (e.atom != c.frameExtents || e.state != PropertyNewValue) return;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (xlib.XGetWindowProperty(c.dpy, e.window, c.frameExtents, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after,
                              &data) != Success)
    return;
  if (data && type == XA_CARDINAL && format == 32 && items == 4) {
    const long* v = reinterpret_cast<long*>(data);
    RECT now{static_cast<LONG>(v[0]), static_cast<LONG>(v[2]), static_cast<LONG>(v[1]), static_cast<LONG>(v[3])};
    if (!sameRect(now, c.extents)) {
      c.extents = now;
      for (auto& [h, x] : c.wins)
        if (x.decorated) x.refit = true;
    }
  }
  if (data) xlib.XFree(data);
}

// Shown: the window manager has taken the window on and placed it, where
// our window now follows it.
void handleMapped(Conn& c, ::Window xid) {
  HWND h = windowOf(c, xid);
  auto it = c.wins.find(h.v);
  if (it == c.wins.end() || !it->second.mapped) return;
  it->second.viewable = true;
  XWindowAttributes a{};
  if (xlib.XGetWindowAttributes(c.dpy, xid, &a)) follow(c, xid, a.width, a.height);
}

void handleEvent(Conn& c, XEvent& e) {
  switch (e.type) {
    case MotionNotify:
      input::pointerMoved(screenPoint(c, e.xmotion.window, e.xmotion.x, e.xmotion.y, e.xmotion.x_root, e.xmotion.y_root));
      break;
    case ButtonPress:
    case ButtonRelease: {
      bool down = e.type == ButtonPress;
      input::pointerMoved(screenPoint(c, e.xbutton.window, e.xbutton.x, e.xbutton.y, e.xbutton.x_root, e.xbutton.y_root));
      switch (e.xbutton.button) {
        case Button1: input::buttonChanged(VK_LBUTTON, down); break;
        case Button2: input::buttonChanged(VK_MBUTTON, down); break;
        case Button3: input::buttonChanged(VK_RBUTTON, down); break;
        case Button4:
          if (down) input::wheelTurned(WHEEL_DELTA);
          break;
        case Button5:
          if (down) input::wheelTurned(-WHEEL_DELTA);
          break;
        default: break;
      }
      break;
    }
    case KeyPress: handleKey(c, e.xkey, true); break;
    case KeyRelease: handleKey(c, e.xkey, false); break;
    case Expose: {
      auto it = c.wins.find(windowOf(c, e.xexpose.window).v);
      if (it == c.wins.end()) break;
      XWin& x = it->second;
      // A window just mapped is exposed whole, and the present that mapped
      // it has usually sent it whole already.
      if (e.xexpose.serial < x.wholeSerial) break;
      const XExposeEvent& ex = e.xexpose;
      x.exposedParts.push_back(RECT{ex.x, ex.y, ex.x + ex.width, ex.y + ex.height});
      if (x.exposedParts.size() > 64) x.whole = true;
      c.exposed = true;
      break;
    }
    // Xlib keeps its own copy of the key map; a changed layout reaches
    // it only so.
    case MappingNotify: xlib.XRefreshKeyboardMapping(&e.xmapping); break;
    case ConfigureNotify: follow(c, e.xconfigure.window, e.xconfigure.width, e.xconfigure.height); break;
    case MapNotify: handleMapped(c, e.xmap.window); break;
    case UnmapNotify: {
      auto it = c.wins.find(windowOf(c, e.xunmap.window).v);
      if (it != c.wins.end()) it->second.viewable = false;
      break;
    }
    case PropertyNotify: handleExtents(c, e.xproperty); break;
    case FocusIn: {
      if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) break;
      HWND h = windowOf(c, e.xfocus.window);
      if (h && GetActiveWindow() != h && IsWindowEnabled(h)) {
        c.focused = h;
        SetActiveWindow(h);
      }
      break;
    }
    case ClientMessage:
      if (e.xclient.message_type == c.wmProtocols && static_cast<Atom>(e.xclient.data.l[0]) == c.wmDelete) {
        HWND h = windowOf(c, e.xclient.window);
        if (h && IsWindowEnabled(h)) PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    default: break;
  }
}

// Takes every event the display has sent into the queue.
bool drain(Conn& c) {
  bool any = false;
  while (xlib.XPending(c.dpy)) {
    XEvent e;
    xlib.XNextEvent(c.dpy, &e);
    handleEvent(c, e);
    any = true;
  }
  c.drainedAt = xlib.XNextRequest(c.dpy);
  return any;
}

// Events can wait beyond what the socket shows only in Xlib's queue, or when
// a request went out since the last drain (a reply read in with events, or
// output still to flush).
bool mayHoldEvents(const Conn& c) { return xlib.XQLength(c.dpy) > 0 || xlib.XNextRequest(c.dpy) != c.drainedAt; }

uint64_t monotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// Looks in quick succession (a message handled and the next one asked for)
// share one poll: what arrives meanwhile waits at most this long, or wakes
// the wait that follows at once.
constexpr uint64_t kLookIntervalUs = 1000;

// One poll over the display, the window sockets and the clipboard's
// connection; the answers stay in c.fds.
void pollAll(Conn& c, int timeout) {
  std::vector<pollfd>& fds = c.fds;
  fds.assign(1, pollfd{ConnectionNumber(c.dpy), POLLIN, 0});
  remote::addPollFds(fds);
  c.sockets = fds.size() - 1;
  const int clipFd = x11clip::pollFd();
  c.clipPolled = clipFd >= 0;
  if (c.clipPolled) fds.push_back(pollfd{clipFd, POLLIN, 0});
  if (::poll(fds.data(), fds.size(), timeout) < 0)
    for (pollfd& p : fds) p.revents = 0;  // interrupted: the next look or wait sees it
  c.polledAt = monotonicUs();
}

// One look: at most one poll, which does not wait, and each source served
// only when it is ready. Straight after a wait, its poll is the look's.
void poll(bool queueEmpty) {
  Conn& c = conn();
  if (!c.waited) {
    syncWindows(c);
    if (monotonicUs() - c.polledAt >= kLookIntervalUs) pollAll(c, 0);
    else
      for (pollfd& p : c.fds) p.revents = 0;  // served by the look that polled
  }
  c.waited = false;
  // Serving may run window procedures that make windows, so the answers are
  // read before anything can change them.
  const bool display = c.fds[0].revents != 0;
  const bool clip = c.clipPolled && c.fds.back().revents != 0;
  bool sockets = false;
  for (size_t i = 1; i <= c.sockets; ++i) sockets = sockets || c.fds[i].revents != 0;
  bool any = sockets && remote::serveReady(std::span<const pollfd>(c.fds).subspan(1, c.sockets)) > 0;
  any |= x11clip::serve(clip) > 0;
  if (display || mayHoldEvents(c)) any |= drain(c);
  if (c.exposed || (stale(c) && clock::now() - c.lastPresent >= kPresentInterval)) present(c);
  // Scripted input still works on a real display.
  const bool scripted = queueEmpty && !any && platform::testing::pendingInput() > 0;
  if (scripted) backend::headless().pollEvents(true);
  c.quiet = !sockets && !display && !any && !scripted;
}

// Called only straight after a look found the queue empty: when that look
// ran no window code the windows are still in line.
bool wait(uint64_t deadline) {
  Conn& c = conn();
  if (!c.quiet) syncWindows(c);
  c.quiet = false;
  if (stale(c)) present(c);
  if (mayHoldEvents(c)) {
    if (xlib.XPending(c.dpy)) return true;  // flushes what syncWindows asked for, if anything
    c.drainedAt = xlib.XNextRequest(c.dpy);
  }
  const bool scripted = platform::testing::pendingInput() > 0;
  const bool held = scripted && backend::scriptWaitsForAnswer(0);
  if (scripted && !held) {
    backend::headless().pollEvents(true);
    return true;
  }
  int timeout = -1;
  if (deadline != UINT64_MAX) {
    uint64_t now = clock::now();
    timeout = deadline <= now ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, INT_MAX));
  }
  // The child answering for the script wakes nothing here when it ends.
  if (held && (timeout < 0 || timeout > kHeldScriptSlice)) timeout = kHeldScriptSlice;
  pollAll(c, timeout);
  c.waited = true;
  return true;
}

}  // namespace

namespace {

// One CARDINAL of a root window property, by index; false when absent.
bool rootCardinals(Conn& c, const char* name, long first, long count, long* out) {
  Atom prop = xlib.XInternAtom(c.dpy, name, True);
  if (prop == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (xlib.XGetWindowProperty(c.dpy, c.root, prop, first, count, False, XA_CARDINAL, &type, &format, &items, &after,
                              &data) != Success)
    return false;
  bool ok = data && type == XA_CARDINAL && format == 32 && items == static_cast<unsigned long>(count);
  // Xlib hands 32-bit items back as longs.
  if (ok)
    for (long i = 0; i < count; ++i) out[i] = reinterpret_cast<long*>(data)[i];
  if (data) xlib.XFree(data);
  return ok;
}

// The window manager's work area for the current desktop, when it publishes one.
bool workArea(RECT* out) {
  Conn& c = conn();
  if (!c.active) return false;
  long desktop = 0;
  if (!rootCardinals(c, "_NET_CURRENT_DESKTOP", 0, 1, &desktop) || desktop < 0 || desktop > 64) desktop = 0;
  long area[4];
  if (!rootCardinals(c, "_NET_WORKAREA", desktop * 4, 4, area) &&
      (desktop == 0 || !rootCardinals(c, "_NET_WORKAREA", 0, 4, area)))
    return false;
  if (area[2] <= 0 || area[3] <= 0) return false;
  *out = RECT{static_cast<LONG>(area[0]), static_cast<LONG>(area[1]), static_cast<LONG>(area[0] + area[2]),
              static_cast<LONG>(area[1] + area[3])};
  return true;
}

}  // namespace

const backend::Backend* connect() {
  Conn& c = conn();
  if (c.dpy || !xlibLoad()) return nullptr;
  c.dpy = xlib.XOpenDisplay(nullptr);
  if (!c.dpy) {
    std::fprintf(stderr, "platform: cannot open the X display, running headless\n");
    return nullptr;
  }
  c.screen = DefaultScreen(c.dpy);
  c.root = RootWindow(c.dpy, c.screen);
  XVisualInfo want{};
  want.screen = c.screen;
  want.depth = 24;
  want.c_class = TrueColor;
  int count = 0;
  XVisualInfo* found = xlib.XGetVisualInfo(c.dpy, VisualScreenMask | VisualDepthMask | VisualClassMask, &want, &count);
  for (int i = 0; found && i < count && !c.visual; ++i)
    if (found[i].red_mask == 0xFF0000 && found[i].green_mask == 0xFF00 && found[i].blue_mask == 0xFF)
      c.visual = found[i].visual;
  if (found) xlib.XFree(found);
  int formats = 0;
  bool bpp32 = false;
  XPixmapFormatValues* pf = xlib.XListPixmapFormats(c.dpy, &formats);
  for (int i = 0; pf && i < formats; ++i)
    if (pf[i].depth == 24 && pf[i].bits_per_pixel == 32) bpp32 = true;
  if (pf) xlib.XFree(pf);
  if (!c.visual || !bpp32) {
    std::fprintf(stderr, "platform: the X display has no 24-bit TrueColor visual, running headless\n");
    xlib.XCloseDisplay(c.dpy);
    c.dpy = nullptr;
    c.visual = nullptr;
    return nullptr;
  }
  previousErrorHandler = xlib.XSetErrorHandler(ignoreOwnErrors);
  c.gc = xlib.XCreateGC(c.dpy, c.root, 0, nullptr);
  c.wmProtocols = xlib.XInternAtom(c.dpy, "WM_PROTOCOLS", False);
  c.wmDelete = xlib.XInternAtom(c.dpy, "WM_DELETE_WINDOW", False);
  c.netWmName = xlib.XInternAtom(c.dpy, "_NET_WM_NAME", False);
  c.utf8String = xlib.XInternAtom(c.dpy, "UTF8_STRING", False);
  c.windowType = xlib.XInternAtom(c.dpy, "_NET_WM_WINDOW_TYPE", False);
  c.typeDialog = xlib.XInternAtom(c.dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  c.typeNormal = xlib.XInternAtom(c.dpy, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  c.frameExtents = xlib.XInternAtom(c.dpy, "_NET_FRAME_EXTENTS", False);
  c.active = true;
  metrics::setDisplay(DisplayWidth(c.dpy, c.screen), DisplayHeight(c.dpy, c.screen), workArea);
  static const backend::Backend b{"x11", poll, wait, false};
  return &b;
}

bool active() { return conn().active; }


void bell() {
  Conn& c = conn();
  if (!c.active) return;
  xlib.XBell(c.dpy, 0);
  xlib.XFlush(c.dpy);
}

void showCursor(HCURSOR cursor) {
  Conn& c = conn();
  if (!c.active) return;
  ::Cursor shown = xCursor(c, cursor);
  if (shown == c.cursor) return;
  c.cursor = shown;
  for (auto& [h, x] : c.wins) {
    if (shown) xlib.XDefineCursor(c.dpy, x.xid, shown);
    else xlib.XUndefineCursor(c.dpy, x.xid);
  }
  xlib.XFlush(c.dpy);
}

void forgetCursor(HCURSOR cursor) {
  Conn& c = conn();
  auto found = c.cursors.find(cursor.v);
  if (found == c.cursors.end()) return;
  if (c.cursor == found->second) {
    c.cursor = 0;
    for (auto& [h, x] : c.wins) xlib.XUndefineCursor(c.dpy, x.xid);
  }
  xlib.XFreeCursor(c.dpy, found->second);
  c.cursors.erase(found);
}

void showNewWindows() {
  Conn& c = conn();
  if (!c.active) return;
  syncWindows(c);
  if (!c.exposed) return;  // nothing new: the next look presents as usual
  present(c);
}

void presentAll() {
  Conn& c = conn();
  if (!c.active) return;
  syncWindows(c);
  present(c);
  xlib.XSync(c.dpy, False);  // on screen before anyone else looks
}

}  // namespace platform::x11
