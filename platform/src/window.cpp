// Windows: the tree of parents, children and owners, creation and
// destruction with their message order, geometry and Z order, window data.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "platform/src/handle_table.h"
#include "platform/src/input.h"
#include "platform/src/menu.h"
#include "platform/src/metrics.h"
#include "platform/src/nonclient.h"
#include "platform/src/remote_window.h"
#include "platform/src/test_hooks.h"
#include "platform/src/user_gdi_hooks.h"
#include "platform/src/user_internal.h"
#include "platform/src/window_class.h"

namespace platform::user {
namespace {

namespace handles = platform::handles;

// Process-wide window state. The desktop is the root of the tree, and its children are the
// top-level windows in Z order, front first. holds counts the live Hold objects, and cascade the
// overlapped windows that asked for a default place.
struct Tree {
  Window desktop;
  WindowClass desktopClass;
  int holds = 0;
  std::vector<Window*> graveyard;  // destroyed records, freed when no Hold is left
  int cascade = 0;
};

Tree& tree() {
  static Tree* t = [] {
    auto* made = new Tree;  // lives to the end: handles may be used from static destructors
    made->desktopClass.name = "#32769";
    made->desktopClass.proc = DefWindowProcA;
    made->desktopClass.builtIn = true;
    Window& d = made->desktop;
    d.cls = &made->desktopClass;
    d.proc = DefWindowProcA;
    d.style = WS_VISIBLE | WS_CLIPCHILDREN;
    d.window = RECT{0, 0, metrics::screenWidth(), metrics::screenHeight()};
    d.client = d.window;
    d.handle = HWND(handles::add(handles::Kind::Window, &d));
    return made;
  }();
  return *t;
}

LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }
RECT offset(RECT r, LONG dx, LONG dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Owned windows count as top-level too: an owner is kept apart from the parent, which stays the
// desktop.
bool isTopLevel(const Window* w) { return w->parent == &tree().desktop; }

// A snapshot of handles rather than pointers: message handlers may destroy windows or change the
// list during a walk, so callers look each handle up again before using it.
std::vector<HWND> handlesOf(const std::vector<Window*>& list) {
  std::vector<HWND> out;
  out.reserve(list.size());
  for (Window* w : list) out.push_back(w->handle);
  return out;
}

// Takes w out of its parent's list but leaves w->parent set, so a caller can put it back at
// another place in the same list.
void unlink(Window* w) {
  if (w->parent) std::erase(w->parent->children, w);
}

// Top-level windows: topmost ones first, then the rest; a new or raised
// window goes to the front of its group.
void insertTopLevel(Window* w, bool front) {
  auto& list = tree().desktop.children;
  bool topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
  auto firstNormal = std::find_if(list.begin(), list.end(), [](Window* o) { return !(o->exStyle & WS_EX_TOPMOST); });
  // With the list [T1, T2, N1], T being topmost, a normal window sent to the front goes in at
  // index 2, before N1, and so does a topmost one sent to the back of its group.
  if (topmost) list.insert(front ? list.begin() : firstNormal, w);
  else list.insert(front ? firstNormal : list.end(), w);
}

// Rectangles are kept in screen coordinates, so when a client area moves, its descendants must
// move by the same distance. w itself is left alone and no messages are sent.
void shiftTree(Window* w, LONG dx, LONG dy) {
  for (Window* c : w->children) {
    c->window = offset(c->window, dx, dy);
    c->client = offset(c->client, dx, dy);
    shiftTree(c, dx, dy);
  }
}

// The client rectangle for a window rectangle, through WM_NCCALCSIZE.
RECT clientFor(Window* w, const RECT& windowInParent, bool resizing) {
  // Rectangles go in and come out in the parent's client coordinates. The procedure may destroy
  // the window, so callers hold it and check isAlive() before they store the result.
  w->ownFrame = true;  // until the default procedure lays the frame out
  if (!resizing) {
    RECT r = windowInParent;
    callProc(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // For a resize the message carries three rectangles: the new window, the old window and the old
  // client area. w must therefore still have its old geometry here. The answer comes back in the
  // first one.
  NCCALCSIZE_PARAMS p;
  p.rgrc[0] = windowInParent;
  p.rgrc[1] = offset(w->window, -w->parent->client.left, -w->parent->client.top);
  p.rgrc[2] = offset(w->client, -w->parent->client.left, -w->parent->client.top);
  callProc(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
  return p.rgrc[0];
}

// The final step of destruction: cuts the links other records have to w, retires the handle and
// parks the record. Runs after WM_NCDESTROY, and at most once per window, which callers ensure
// with isAlive().
void release(Window* w) {
  Tree& t = tree();
  if (windowDestroyedHook) windowDestroyedHook(w->handle);
  // The quiet lookup skips a menu that is absent or already destroyed.
  if (platform::menu::lookup(w->systemMenu, 0)) DestroyMenu(w->systemMenu);
  // A top-level window's menu bar goes with it.
  if (!(w->style & WS_CHILD))
    if (platform::menu::Menu* bar = platform::menu::lookup(w->menu, 0); bar && bar->window == w->handle) {
      bar->window = HWND{};
      DestroyMenu(w->menu);
    }
  killTimersOf(w->handle);
  dropMessagesFor(w->handle);
  platform::remote::topLevelReleased(w);
  unlink(w);
  for (Window* c : w->children) c->parent = nullptr;  // only when a child outlived its parent's teardown
  w->children.clear();
  // Clears the owner pointers that still name w, which would dangle once the record is freed.
  for (Window* o : t.desktop.children)
    if (o->owner == w) o->owner = nullptr;
  // The handle and the released flag change together, because isAlive() reads the flag in place of
  // asking the handle table.
  handles::remove(w->handle.v, handles::Kind::Window);
  w->released = true;
  if (w->cls) --w->cls->liveWindows;
  w->props.clear();
  // Not deleted here: callers further up the stack may still read w, if only to ask isAlive(). The
  // last Hold to end frees it.
  t.graveyard.push_back(w);
}

// WM_DESTROY travels from parent to children. Marking a child as destroying first makes a
// DestroyWindow call on it from a handler return at once, and a child already being destroyed
// elsewhere is skipped.
void sendDestroy(Window* w) {
  callProc(w, WM_DESTROY, 0, 0);
  for (HWND h : handlesOf(w->children))
    if (Window* c = lookup(h, 0); c && !c->destroying) {
      c->destroying = true;
      sendDestroy(c);
    }
}

// WM_NCDESTROY goes the other way, children before their parent, and each window is released right
// after its own message. The checks on both sides of the call cover a window released meanwhile by
// a handler.
void sendNcDestroy(Window* w) {
  for (HWND h : handlesOf(w->children))
    if (Window* c = lookup(h, 0)) sendNcDestroy(c);
  if (!isAlive(w)) return;
  callProc(w, WM_NCDESTROY, 0, 0);
  if (isAlive(w)) release(w);
}

// Visits each parent before its children, excluding w itself. It walks the live lists, so fn must
// not create, destroy or reorder windows.
void collectPreOrder(Window* w, void (*fn)(Window*, void*), void* ctx) {
  for (Window* c : w->children) {
    fn(c, ctx);
    collectPreOrder(c, fn, ctx);
  }
}

}  // namespace

Window& desktop() { return tree().desktop; }

// An error code of 0 makes this a quiet probe, for handles that may well be stale. With a nonzero
// code, debug builds report a bad handle once per calling file and line.
Window* lookup(HWND h, DWORD error, const char* file, int line) {
  auto* w = static_cast<Window*>(handles::get(h.v, handles::Kind::Window, error));
#ifndef NDEBUG
  if (!w && error) {
    static std::set<std::pair<const char*, int>> logged;
    if (logged.emplace(file, line).second)
      std::fprintf(stderr, "platform: bad window handle 0x%08x (%s:%d)\n", h.v, file, line);
  }
#else
  (void)file;
  (void)line;
#endif
  return w;
}

void checkThread(const char* function) {
#ifndef NDEBUG
  // The first thread to get here becomes the UI thread that later calls are compared with.
  static const std::thread::id ui = std::this_thread::get_id();
  if (std::this_thread::get_id() != ui)
    hooks::fail(std::string(function) + " called from a thread other than the UI thread");
#else
  (void)function;
#endif
}

// The record answers without the handle table's lock: a window leaves the
// table only on release.
bool isAlive(const Window* w) { return w && !w->released; }

// Holds nest. If a handler run by callProc calls DestroyWindow, the count goes from 1 to 2 and up
// to 3 for the messages inside; the destroyed record is freed only when the outermost Hold ends.
Hold::Hold() { ++tree().holds; }
Hold::~Hold() {
  Tree& t = tree();
  if (--t.holds == 0 && !t.graveyard.empty()) {
    std::vector<Window*> dead;
    // The list is emptied before anything is deleted, so the graveyard never contains a freed
    // record.
    dead.swap(t.graveyard);
    for (Window* w : dead) delete w;
  }
}

// The Hold keeps w valid for the duration of the call only. A caller that touches w afterwards
// needs a Hold of its own and should check isAlive(), as the procedure may have destroyed the
// window.
LRESULT callProc(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  Hold hold;
  WNDPROC proc = w->proc ? w->proc : DefWindowProcA;
  return proc(w->handle, msg, wParam, lParam);
}

// A window counts as its own descendant; a null w gives false.
bool isDescendant(const Window* ancestor, const Window* w) {
  for (; w; w = w->parent)
    if (w == ancestor) return true;
  return false;
}

// Climbs to the ancestor directly below the desktop. The desktop and null come back unchanged.
Window* topLevelOf(Window* w) {
  while (w && w->parent && !isTopLevel(w)) w = w->parent;
  return w;
}

void forEachWindow(void (*fn)(Window*, void*), void* ctx) { collectPreOrder(&tree().desktop, fn, ctx); }

void forEachDescendant(Window* w, void (*fn)(Window*, void*), void* ctx) { collectPreOrder(w, fn, ctx); }

// One hidden ancestor hides everything below it. The climb includes the desktop, which is created
// with WS_VISIBLE.
bool isVisibleTree(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

bool isEnabledTree(const Window* w) {
  for (; w; w = w->parent)
    if (w->style & WS_DISABLED) return false;
  return true;
}

POINT toClient(const Window* w, POINT screen) { return POINT{screen.x - w->client.left, screen.y - w->client.top}; }

// Takes the front-most visible top-level window under the point, then descends through the
// children. A disabled child is passed over, so the point falls to a sibling behind it or to the
// parent, while a disabled top-level window is still found. Edges are half-open: a window from 10
// to 20 contains 10 but not 20.
Window* windowAt(POINT pt) {
  auto inside = [&pt](const RECT& r) { return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom; };
  Window* found = &tree().desktop;
  for (Window* w : tree().desktop.children)
    if ((w->style & WS_VISIBLE) && inside(w->window)) {
      found = w;
      break;
    }
  // A minimised window is hit as a whole, without looking at its children.
  if (found == &tree().desktop || (found->style & WS_MINIMIZE)) return found;
  for (bool deeper = true; deeper;) {
    deeper = false;
    // A point on the frame belongs to the window itself; children are reachable only through the
    // client area.
    if (!inside(found->client)) break;
    for (Window* c : found->children)
      if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) && inside(c->window)) {
        found = c;
        deeper = true;
        break;
      }
  }
  return found;
}

void raiseTopLevel(Window* w) {
  unlink(w);
  insertTopLevel(w, true);
  // Owned windows stay above their owner.
  std::vector<Window*> owned;
  // Collected first, because the recursive calls below reorder the list being read here.
  for (Window* o : tree().desktop.children)
    if (o->owner == w) owned.push_back(o);
  // Back to front, so that the owned windows keep their order: with P in front of Q, both owned by
  // w, Q is raised first and then P, giving P, Q, w.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) raiseTopLevel(*it);
}

}  // namespace platform::user

using namespace platform::user;
namespace metrics = platform::metrics;

namespace {
void maximize(Window* w);
}  // namespace

// Registers and links the record first, then sends WM_GETMINMAXINFO (where it applies),
// WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE, and shows the window last. Any
// handler may destroy the window, hence the isAlive() check after each message; the Hold keeps the
// record readable for it.
PLATFORM_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                                  int cx, int cy, HWND parentHandle, HMENU menu, HINSTANCE instance,
                                  LPVOID param) {
  checkThread("CreateWindowExA");
  WindowClass* cls = findClass(className);
  if (!cls) {
    SetLastError(kErrorCannotFindClass);
    return {};
  }
  Window* parent = &desktop();
  Window* owner = nullptr;
  if (style & WS_CHILD) {
    if (!parentHandle) {
      SetLastError(kErrorTopLevelWithChildStyle);
      return {};
    }
    parent = lookup(parentHandle);
    if (!parent) return {};
  } else if (parentHandle) {
    Window* p = lookup(parentHandle);
    if (!p) return {};
    // Owners are top-level windows: given a child as the parent of a non-child window, its
    // top-level ancestor becomes the owner.
    owner = topLevelOf(p);
  }

  Hold hold;
  bool overlapped = !(style & (WS_CHILD | WS_POPUP));
  if (!(style & WS_CHILD)) style |= WS_CLIPSIBLINGS;
  if (overlapped) style |= WS_CAPTION;  // an overlapped window always has a caption

  // Default places and sizes keep an overlapped window inside the work area.
  RECT work = metrics::workArea();
  if (x == CW_USEDEFAULT) {
    if (overlapped) {
      // Each default place is 26 pixels further right and down, starting over after ten: the
      // fourth window is offset by 78, the eleventh by 0 again. The y argument is ignored here.
      int step = 26 * (tree().cascade++ % 10);
      x = work.left + step;
      y = work.top + step;
    } else {
      x = y = 0;
    }
  }
  if (cx == CW_USEDEFAULT) {
    if (overlapped) {
      // Three quarters of the work area: a width of 1000 gives 750. The default width replaces the
      // caller's height as well.
      cx = (work.right - work.left) * 3 / 4;
      cy = (work.bottom - work.top) * 3 / 4;
    } else {
      cx = cy = 0;
    }
  }

  auto* w = new Window;
  // The handle must exist before the first message, since window procedures know the window by its
  // handle alone.
  w->handle = HWND(platform::handles::add(platform::handles::Kind::Window, w));
  if (!w->handle) {
    delete w;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return {};
  }
  HWND h = w->handle;
  w->cls = cls;
  // Counts the window against its class from here on; release() takes it off again, also when
  // creation fails later.
  ++cls->liveWindows;
  w->proc = cls->proc;
  // Kept hidden while it is being built. ShowWindow at the end turns visibility on, so the window
  // goes through the normal hidden-to-visible steps.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->title = title && !IS_INTRESOURCE(title) ? title : "";
  w->parent = parent;
  w->owner = owner;
  if (style & WS_CHILD) w->id = menu.v & 0xFFFF;  // a child's "menu" is its 16-bit id
  else if (platform::menu::Menu* bar = platform::menu::lookup(menu, 0)) {
    w->menu = menu;
    bar->window = h;
  }
  w->instance = instance;
  w->extra.assign(extraSlots(cls->wndExtraBytes), 0);
  if (style & WS_CHILD) parent->children.push_back(w);  // children are added at the bottom
  else insertTopLevel(w, true);
  platform::remote::topLevelCreated(w);

  // The size limits are asked for before the first rectangle is computed, so WM_GETMINMAXINFO
  // arrives even before WM_NCCREATE.
  if (!(style & WS_CHILD) || (style & WS_THICKFRAME)) {
    MINMAXINFO mmi = metrics::defaultMinMax();
    callProc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!isAlive(w)) return {};
    if (metrics::tracksMinMax(style)) {
      // std::clamp needs an upper bound no smaller than the lower one, so a maximum below the
      // minimum is raised to it: limits of 120 and 100 give exactly 120.
      cx = std::clamp(cx, static_cast<int>(mmi.ptMinTrackSize.x), std::max<int>(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
      cy = std::clamp(cy, static_cast<int>(mmi.ptMinTrackSize.y), std::max<int>(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
    }
  }
  // In the parent's client coordinates, with negative sizes taken as 0. The stored rectangles are
  // the same area in screen coordinates.
  RECT inParent{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
  w->window = offset(inParent, parent->client.left, parent->client.top);
  // Provisional, so that WM_NCCREATE handlers find a usable client rectangle; WM_NCCALCSIZE below
  // supplies the real one.
  w->client = w->window;
  w->restore = w->window;

  // One structure serves both WM_NCCREATE and WM_CREATE. It carries the adjusted style and size,
  // including the WS_VISIBLE bit withheld from the record. It lives on this stack, so handlers
  // must not keep its address.
  CREATESTRUCTA cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parentHandle;
  cs.cx = cx;
  cs.cy = cy;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // A refusal here ends with WM_NCDESTROY alone. Refusing WM_CREATE below goes through
  // DestroyWindow, so WM_DESTROY is sent as well.
  if (!callProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (isAlive(w)) sendNcDestroy(w);
    return {};
  }
  if (!isAlive(w)) return {};
  RECT client = clientFor(w, inParent, false);
  if (!isAlive(w)) return {};
  w->client = offset(client, parent->client.left, parent->client.top);

  if (callProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return {};
  }
  if (!isAlive(w)) return {};
  callProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(width(w->client)), static_cast<WORD>(height(w->client))));
  if (!isAlive(w)) return {};
  // WM_MOVE reports the client origin relative to the parent's client area. Each coordinate is cut
  // to 16 bits, so a negative one must be sign-extended by the reader.
  POINT origin = toClient(w->parent, POINT{w->client.left, w->client.top});
  callProc(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
  if (!isAlive(w)) return {};
  // Cleared so that the code below sees a real change: showWindow() does nothing for a state whose
  // bit is already set.
  w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
  if (style & WS_VISIBLE) {
    int show = (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
    ShowWindow(h, show);
  } else if (style & WS_MAXIMIZE) {
    maximize(w);  // a hidden window made maximised shows maximised later
  }
  return isAlive(w) ? h : HWND{};
}

// Destroys owned windows, hides the window, drops its input state, then sends WM_DESTROY downwards
// and WM_NCDESTROY upwards through the tree.
PLATFORM_API BOOL DestroyWindow(HWND hwnd) {
  Window* w = lookup(hwnd);
  if (!w) return FALSE;
  if (w == &desktop()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A repeated call, for instance from the window's own WM_DESTROY handler, succeeds without
  // starting a second teardown.
  if (w->destroying) return TRUE;
  Hold hold;
  w->destroying = true;
  // Owned windows go first, while their owner still works.
  if (isTopLevel(w)) {
    std::vector<HWND> owned;
    // Handles are collected because destroying one owned window may destroy another; DestroyWindow
    // then just fails the lookup of the stale handle.
    for (Window* o : desktop().children)
      if (o->owner == w) owned.push_back(o->handle);
    for (HWND o : owned) DestroyWindow(o);
  }
  if (w->style & WS_VISIBLE) {
    w->style &= ~WS_VISIBLE;
    if (!isTopLevel(w)) {
      // The parent must repaint the area the child covered; the child's rectangle is turned into
      // the parent's client coordinates for that.
      RECT area = offset(w->window, -w->parent->client.left, -w->parent->client.top);
      InvalidateRect(w->parent->handle, &area, TRUE);
    }
  }
  inputWindowGone(w);
  sendDestroy(w);
  if (isAlive(w)) sendNcDestroy(w);
  return TRUE;
}

PLATFORM_API BOOL IsWindow(HWND hwnd) {
  // Handles of windows in other processes are not in this table, so they are recognised and asked
  // about first.
  if (platform::remote::isRemote(hwnd)) return platform::remote::isAlive(hwnd);
  return lookup(hwnd, 0) != nullptr;
}

PLATFORM_API BOOL IsWindowVisible(HWND hwnd) {
  Window* w = lookup(hwnd, 0);
  return w && isVisibleTree(w);
}

PLATFORM_API BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = lookup(hwnd);
  // Looks at the window's own flag only. isEnabledTree() is the one that takes disabled ancestors
  // into account.
  return w && !(w->style & WS_DISABLED);
}

PLATFORM_API BOOL IsChild(HWND parentHandle, HWND hwnd) {
  Window* p = lookup(parentHandle);
  Window* w = p ? lookup(hwnd) : nullptr;
  if (!w || w == p) return FALSE;
  // The climb stops at the first window without WS_CHILD, so ownership does not count, and an
  // ordinary top-level window is not a child of the desktop.
  for (Window* a = w; a && (a->style & WS_CHILD); a = a->parent)
    if (a->parent == p) return TRUE;
  return FALSE;
}

PLATFORM_API BOOL IsIconic(HWND hwnd) {
  Window* w = lookup(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

PLATFORM_API BOOL IsZoomed(HWND hwnd) {
  Window* w = lookup(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

PLATFORM_API LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  if (!lookup(hwnd)) return 0;
  // A procedure called directly, as subclassing code does, gets the same protection as in
  // callProc(): the record outlives the call even if the window is destroyed in it.
  Hold hold;
  return proc(hwnd, msg, wParam, lParam);
}

PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Window* w = lookup(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return w->instance.v;
    case GWLP_HWNDPARENT:
      // The same index names the parent of a child and the owner of any other window, 0 when it
      // has none.
      return (w->style & WS_CHILD) ? w->parent->handle.v : (w->owner ? w->owner->handle.v : 0);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    // Converted through the signed 32-bit type, so a style with the top bit set, such as WS_POPUP,
    // reads as a negative number.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  // Other indexes address the class's extra window bytes; extraSlot() turns the index into a
  // position or rejects it.
  size_t slot;
  if (!extraSlot(index, w->extra.size(), &slot)) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  return w->extra[slot];
}

PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Window* w = lookup(hwnd);
  if (!w) return 0;
  // Read before anything changes, as every successful path returns the previous value.
  LONG_PTR old = GetWindowLongPtrA(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE: w->instance = HINSTANCE(static_cast<uint32_t>(value)); return old;
    case GWLP_HWNDPARENT:
      // For a child the value is ignored and the present parent returned. For other windows this
      // changes the owner, again raised to its top-level window; 0 removes it.
      if (!(w->style & WS_CHILD)) {
        Window* o = value ? lookup(HWND(static_cast<uint32_t>(value))) : nullptr;
        if (value && !o) return 0;
        w->owner = o ? topLevelOf(o) : nullptr;
      }
      return old;
    case GWLP_ID: w->id = static_cast<UINT_PTR>(value); return old;
    // Only the bits are stored: nothing is repainted, laid out or sent. A changed frame takes
    // effect at the next WM_NCCALCSIZE, which SetWindowPos with SWP_FRAMECHANGED forces.
    case GWL_STYLE: w->style = static_cast<DWORD>(value); return old;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); return old;
    case GWLP_USERDATA: w->userData = value; return old;
    default: break;
  }
  size_t slot;
  if (!extraSlot(index, w->extra.size(), &slot)) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  w->extra[slot] = value;
  return old;
}

// The 32-bit forms cannot carry a procedure.
PLATFORM_API LONG GetWindowLongA(HWND hwnd, int index) {
  if (index == GWLP_WNDPROC) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  // Keeps the low 32 bits, so a pointer stored through the wider form does not survive being read
  // here.
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

PLATFORM_API LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  if (index == GWLP_WNDPROC) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

PLATFORM_API HWND GetParent(HWND hwnd) {
  Window* w = lookup(hwnd);
  if (!w) return {};
  if (w->style & WS_CHILD) return w->parent->handle;
  // The owner is reported for pop-ups only. For an owned overlapped window the result is empty,
  // though GetWindow with GW_OWNER still names the owner.
  if ((w->style & WS_POPUP) && w->owner) return w->owner->handle;
  return {};
}

PLATFORM_API HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = lookup(hwnd);
  if (!w) return {};
  if (w == &desktop() && cmd != GW_CHILD) return {};
  // Sibling lists run from front to back, so "first" is the top of the Z order and "next" the
  // window just behind.
  const std::vector<Window*>* siblings = w->parent ? &w->parent->children : nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return siblings && !siblings->empty() ? siblings->front()->handle : HWND{};
    case GW_HWNDLAST: return siblings && !siblings->empty() ? siblings->back()->handle : HWND{};
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      if (!siblings) return {};
      auto it = std::find(siblings->begin(), siblings->end(), w);
      if (it == siblings->end()) return {};
      if (cmd == GW_HWNDNEXT) return ++it == siblings->end() ? HWND{} : (*it)->handle;
      return it == siblings->begin() ? HWND{} : (*--it)->handle;
    }
    case GW_OWNER: return w->owner ? w->owner->handle : HWND{};
    case GW_CHILD: return w->children.empty() ? HWND{} : w->children.front()->handle;
    case GW_ENABLEDPOPUP:
      // The front-most visible and enabled window owned directly by w; empty when there is none.
      for (Window* o : desktop().children)
        if (o->owner == w && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return o->handle;
      return {};
    default: SetLastError(ERROR_INVALID_PARAMETER); return {};
  }
}

PLATFORM_API HWND GetDesktopWindow() { return desktop().handle; }

PLATFORM_API HWND WindowFromPoint(POINT pt) {
  Window* w = windowAt(pt);
  return w == &desktop() ? HWND{} : w->handle;
}

PLATFORM_API HWND FindWindowA(LPCSTR className, LPCSTR title) {
  WindowClass* cls = nullptr;
  if (className) {
    cls = findClass(className);
    // A class unknown here may still belong to a window of another process, which is searched only
    // when no title was given.
    if (!cls) return title ? HWND{} : platform::remote::find(className);
  }
  // Front to back, so the top-most match wins. Windows being destroyed are skipped, although their
  // handles still work.
  for (Window* w : desktop().children)
    if ((!cls || w->cls == cls) && (!title || equalNoCase(w->title, title)) && !w->destroying) return w->handle;
  // Only a class reaches another process: a title match there is never made.
  if (className && !title) return platform::remote::find(className);
  return {};
}

PLATFORM_API BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!lookup(hwnd)) return FALSE;
  // The text goes through the window procedure, so a window that handles WM_SETTEXT itself decides
  // what is stored.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

PLATFORM_API int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!lookup(hwnd)) return 0;
  if (!buffer || size <= 0) return 0;
  // Leaves an empty string in the buffer if the procedure handles WM_GETTEXT without writing
  // anything.
  buffer[0] = '\0';
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

PLATFORM_API int GetWindowTextLengthA(HWND hwnd) {
  if (!lookup(hwnd)) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

PLATFORM_API BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE value) {
  Window* w = lookup(hwnd);
  if (!w) return FALSE;
  if (!name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Names are compared without regard to case, and a second set replaces the value, so a name
  // occurs once in the list.
  for (auto& [key, v] : w->props)
    if (equalNoCase(key, name)) {
      v = value;
      return TRUE;
    }
  w->props.emplace_back(name, value);
  return TRUE;
}

PLATFORM_API HANDLE GetPropA(HWND hwnd, LPCSTR name) {
  Window* w = lookup(hwnd);
  if (!w || !name || IS_INTRESOURCE(name)) return {};
  for (auto& [key, v] : w->props)
    if (equalNoCase(key, name)) return v;
  return {};
}

PLATFORM_API HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
  Window* w = lookup(hwnd);
  if (!w || !name || IS_INTRESOURCE(name)) return {};
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (equalNoCase(it->first, name)) {
      // Copied out first, as erasing the entry invalidates the iterator.
      HANDLE v = it->second;
      w->props.erase(it);
      return v;
    }
  return {};
}

PLATFORM_API BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = lookup(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = RECT{0, 0, width(w->client), height(w->client)};
  return TRUE;
}

PLATFORM_API BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = lookup(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = w->window;
  return TRUE;
}

PLATFORM_API BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  Window* w = lookup(hwnd);
  if (!w || !pt) return FALSE;
  pt->x += w->client.left;
  pt->y += w->client.top;
  return TRUE;
}

PLATFORM_API BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  Window* w = lookup(hwnd);
  if (!w || !pt) return FALSE;
  *pt = toClient(w, *pt);
  return TRUE;
}

namespace {

// Applies a new rectangle (parent client coordinates) and Z position.
void applyPos(Window* w, WINDOWPOS& wp) {
  // Works in four steps: new geometry, new Z position, correction of wp to what really happened,
  // and repainting. Callers need a Hold, because the layout message may destroy w.
  Window* parent = w->parent;
  RECT oldWindow = w->window;
  RECT oldClient = w->client;
  RECT inParent = offset(w->window, -parent->client.left, -parent->client.top);
  // Shifts by the difference: a left edge at 30 with wp.x of 50 moves everything by 20 and keeps
  // the size.
  if (!(wp.flags & SWP_NOMOVE)) inParent = offset(inParent, wp.x - inParent.left, wp.y - inParent.top);
  if (!(wp.flags & SWP_NOSIZE)) {
    inParent.right = inParent.left + std::max(wp.cx, 0);
    inParent.bottom = inParent.top + std::max(wp.cy, 0);
  }
  bool sized = width(inParent) != width(oldWindow) || height(inParent) != height(oldWindow);
  bool moved = inParent.left + parent->client.left != oldWindow.left || inParent.top + parent->client.top != oldWindow.top;
  if (sized || moved || (wp.flags & SWP_FRAMECHANGED)) {
    // Must run before w->window and w->client are changed, as it sends them along as the old
    // rectangles.
    RECT client = clientFor(w, inParent, true);
    if (!isAlive(w)) return;
    w->window = offset(inParent, parent->client.left, parent->client.top);
    w->client = offset(client, parent->client.left, parent->client.top);
    // Children follow the client origin rather than the window's corner, so a frame that grows
    // thicker moves them too.
    shiftTree(w, w->client.left - oldClient.left, w->client.top - oldClient.top);
    if (!(wp.flags & SWP_NOREDRAW)) platform::nonclient::invalidate(w);
  }
  if (!(wp.flags & SWP_NOZORDER)) {
    if (isTopLevel(w)) {
      // Set before the window is put back in the list, because insertTopLevel() picks the group by
      // this bit.
      if (wp.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    auto& list = parent->children;
    Window* after = nullptr;
    if (!(wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_BOTTOM || wp.hwndInsertAfter == HWND_TOPMOST ||
          wp.hwndInsertAfter == HWND_NOTOPMOST))
      after = lookup(wp.hwndInsertAfter, 0);
    // Placing a window behind itself changes nothing.
    if (after != w) {
      if (wp.hwndInsertAfter == HWND_BOTTOM) {
        unlink(w);
        list.push_back(w);
      } else if (after && after->parent == parent) {
        // Removed before searching, because the removal shifts positions: in [A, B, C], placing A
        // after B gives [B, A, C].
        unlink(w);
        list.insert(std::find(list.begin(), list.end(), after) + 1, w);
      } else if (isTopLevel(w)) {
        // Reached for the top, topmost and no-longer-topmost requests, and for a handle that is no
        // longer a sibling. Owned windows are raised along with it.
        raiseTopLevel(w);
      } else {
        unlink(w);
        list.insert(list.begin(), w);
      }
    }
  }
  // A changed frame that moves the client edges resizes the client area.
  bool clientSized = width(oldClient) != width(w->client) || height(oldClient) != height(w->client);
  // The caller sends wp on in WM_WINDOWPOSCHANGED, so the flags and the numbers below are
  // rewritten to the actual outcome, not the request.
  if (clientSized) wp.flags &= ~SWP_NOSIZE;
  else if (!sized) wp.flags |= SWP_NOSIZE;
  if (!moved) wp.flags |= SWP_NOMOVE;
  wp.x = inParent.left;
  wp.y = inParent.top;
  wp.cx = width(inParent);
  wp.cy = height(inParent);

  if ((sized || moved) && !(wp.flags & SWP_NOREDRAW) && isVisibleTree(w)) {
    UINT cs = w->cls ? w->cls->style : 0;
    // A child's pixels live in its top-level window's store, so a moved child
    // is drawn afresh where it lands.
    bool whole = (width(oldClient) != width(w->client) && (cs & CS_HREDRAW)) ||
                 (height(oldClient) != height(w->client) && (cs & CS_VREDRAW)) || (moved && !isTopLevel(w));
    if (whole) {
      InvalidateRect(w->handle, nullptr, TRUE);
    } else if (sized) {
      // Only what the growth uncovered.
      LONG ow = width(oldClient), oh = height(oldClient);
      // Growing from 100x80 to 120x90 invalidates x 100 to 120 over the full height and y 80 to 90
      // over the full width. When a side shrinks, its strip is empty or inverted and is skipped.
      RECT right{ow, 0, width(w->client), height(w->client)};
      RECT bottom{0, oh, width(w->client), height(w->client)};
      if (right.right > right.left) InvalidateRect(w->handle, &right, TRUE);
      if (bottom.bottom > bottom.top) InvalidateRect(w->handle, &bottom, TRUE);
    }
    if (!isTopLevel(w)) {
      // The place the child has left is repainted by its parent, in the parent's client
      // coordinates.
      RECT uncovered = offset(oldWindow, -parent->client.left, -parent->client.top);
      InvalidateRect(parent->handle, &uncovered, TRUE);
    }
  }
}

BOOL showWindow(Window* w, int cmd);

// A window that appears paints whole, with every visible window inside it
// (a parent with WS_CLIPCHILDREN would not invalidate them).
void invalidateTree(Window* w) {
  InvalidateRect(w->handle, nullptr, TRUE);
  platform::nonclient::invalidate(w);
  // A hidden child is skipped with its whole subtree; it is invalidated when it is shown itself.
  for (Window* c : w->children)
    if (c->style & WS_VISIBLE) invalidateTree(c);
}

}  // namespace

PLATFORM_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = lookup(hwnd);
  if (!w) return FALSE;
  if (w == &desktop()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A bad sibling handle is refused before any message is sent, but only if the Z order is to
  // change at all.
  if (!(flags & SWP_NOZORDER) && !(insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM ||
                                   insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) &&
      !lookup(insertAfter))
    return FALSE;
  Hold hold;
  WINDOWPOS wp;
  wp.hwnd = hwnd;
  wp.hwndInsertAfter = insertAfter;
  wp.x = x;
  wp.y = y;
  wp.cx = cx;
  wp.cy = cy;
  wp.flags = flags;
  if (!(flags & SWP_NOSENDCHANGING)) {
    // The handler may edit position, size and flags in wp, so from here on wp counts and not the
    // arguments.
    callProc(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!isAlive(w)) return FALSE;
  }
  applyPos(w, wp);
  if (!isAlive(w)) return FALSE;
  // Shown after it was placed, so the window appears at its new position.
  if (wp.flags & SWP_SHOWWINDOW) showWindow(w, (wp.flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (wp.flags & SWP_HIDEWINDOW) showWindow(w, SW_HIDE);
  if (!isAlive(w)) return FALSE;
  callProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  // Activation is the default for a visible, enabled top-level window; callers that do not want it
  // must pass SWP_NOACTIVATE.
  if (isAlive(w) && isTopLevel(w) && !(wp.flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && (w->style & WS_VISIBLE) &&
      !(w->style & WS_DISABLED))
    SetActiveWindow(hwnd);
  return TRUE;
}

PLATFORM_API BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(hwnd, HWND{}, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

PLATFORM_API BOOL BringWindowToTop(HWND hwnd) {
  // Without SWP_NOACTIVATE, so a visible and enabled top-level window becomes active as well as
  // raised.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

// Sends the size change that a maximise, minimise or restore makes.
void placeFor(Window* w, const RECT& inParent, UINT sizeType) {
  // Callers set the style bits first, as the frame is laid out from them. WM_MOVE is sent only if
  // the window's corner moved, WM_SIZE in every case, and both after the new rectangles are
  // stored.
  Hold hold;
  RECT old = w->window;
  RECT client = clientFor(w, inParent, true);
  if (!isAlive(w)) return;
  RECT oldClient = w->client;
  w->window = offset(inParent, w->parent->client.left, w->parent->client.top);
  w->client = offset(client, w->parent->client.left, w->parent->client.top);
  shiftTree(w, w->client.left - oldClient.left, w->client.top - oldClient.top);
  if (old.left != w->window.left || old.top != w->window.top) {
    POINT origin = toClient(w->parent, POINT{w->client.left, w->client.top});
    callProc(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
    if (!isAlive(w)) return;
  }
  callProc(w, WM_SIZE, sizeType, MAKELPARAM(static_cast<WORD>(width(w->client)), static_cast<WORD>(height(w->client))));
  if (!isAlive(w)) return;
  InvalidateRect(w->handle, nullptr, TRUE);
  platform::nonclient::invalidate(w);
}

void maximize(Window* w) {
  RECT inParent = offset(w->window, -w->parent->client.left, -w->parent->client.top);
  // A minimised window's present rectangle is its icon spot, so the normal rectangle saved earlier
  // is kept instead.
  if (!(w->style & WS_MINIMIZE)) w->restore = inParent;
  w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
  // The frame lies just outside the work area (or the parent's client area).
  RECT area{0, 0, width(w->parent->client), height(w->parent->client)};
  // For a top-level window the work area replaces the desktop's full client area.
  if (isTopLevel(w)) SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  int frame = metrics::frameSize(w->style, w->exStyle);
  // With a frame of 4, an area of 0,0 to 1000,700 becomes -4,-4 to 1004,704, so the client side of
  // the frame meets the area's edges.
  area = RECT{area.left - frame, area.top - frame, area.right + frame, area.bottom + frame};
  placeFor(w, area, SIZE_MAXIMIZED);
}

// Returns whether the window was visible before the call, not whether the command succeeded.
BOOL showWindow(Window* w, int cmd) {
  Hold hold;
  HWND h = w->handle;
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    // Sent while the window still counts as visible; the bit is cleared only afterwards.
    callProc(w, WM_SHOWWINDOW, FALSE, 0);
    if (!isAlive(w)) return TRUE;
    w->style &= ~WS_VISIBLE;
    inputWindowHidden(w);
    if (isAlive(w) && !isTopLevel(w)) {
      RECT area = offset(w->window, -w->parent->client.left, -w->parent->client.top);
      InvalidateRect(w->parent->handle, &area, TRUE);
    }
    return TRUE;
  }
  // Commands that show without activating; SW_MINIMIZE joins them further down.
  bool activate = !(cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWMINNOACTIVE);
  if (!wasVisible) {
    callProc(w, WM_SHOWWINDOW, TRUE, 0);
    if (!isAlive(w)) return FALSE;
    w->style |= WS_VISIBLE;
    invalidateTree(w);
  }
  bool wantMax = cmd == SW_MAXIMIZE;
  bool wantMin = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE;
  bool wantRestore = cmd == SW_RESTORE || cmd == SW_SHOWNORMAL;
  // Computed after WM_SHOWWINDOW, whose handler may have moved the window.
  RECT inParent = offset(w->window, -w->parent->client.left, -w->parent->client.top);
  if (wantMax && !(w->style & WS_MAXIMIZE)) {
    maximize(w);
  } else if (wantMin && !(w->style & WS_MINIMIZE)) {
    // Going from maximised to minimised keeps the older normal rectangle, so a later restore
    // returns to that and not to the maximised size.
    if (!(w->style & WS_MAXIMIZE)) w->restore = inParent;
    w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
    int mw = metrics::get(SM_CXMINIMIZED), mh = metrics::get(SM_CYMINIMIZED);
    // The bottom left corner of the parent's client area: with a height of 700 and an icon height
    // of 30 it spans 670 to 700.
    RECT spot{0, height(w->parent->client) - mh, mw, height(w->parent->client)};
    placeFor(w, spot, SIZE_MINIMIZED);
    // SW_MINIMIZE gives up the input state and is not activated, whereas SW_SHOWMINIMIZED leaves
    // the window active.
    if (isAlive(w) && cmd == SW_MINIMIZE) inputWindowHidden(w);
    activate = activate && cmd != SW_MINIMIZE;
  } else if (wantRestore && (w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    placeFor(w, w->restore, SIZE_RESTORED);
  }
  if (isAlive(w) && activate && isTopLevel(w) && !(w->style & WS_DISABLED)) SetActiveWindow(h);
  return wasVisible ? TRUE : FALSE;
}

}  // namespace

PLATFORM_API BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = lookup(hwnd);
  if (!w || w == &desktop()) return FALSE;
  if (cmd < SW_HIDE || cmd > SW_SHOWDEFAULT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return showWindow(w, cmd);
}

PLATFORM_API BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = lookup(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  // Already in the wanted state, so no WM_ENABLE is sent. The result is in either case whether the
  // window was disabled before.
  if (wasDisabled == !enable) return wasDisabled;
  Hold hold;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    inputWindowHidden(w);  // a disabled window keeps neither focus nor capture
  }
  if (isAlive(w)) callProc(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

namespace platform::user {

// Gives both rectangles in screen coordinates. Either pointer may be null, and on a stale handle
// neither is written.
bool windowRects(HWND hwnd, RECT* window, RECT* client) {
  Window* w = lookup(hwnd, 0);
  if (!w) return false;
  if (window) *window = w->window;
  if (client) *client = w->client;
  return true;
}

}  // namespace platform::user
