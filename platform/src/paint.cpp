// Invalid areas and painting. Each window keeps the bounding rectangle of
// what was invalidated and an erase flag; WM_PAINT is synthesised from them.

#include <algorithm>
#include <vector>

#include "platform/src/user_gdi_hooks.h"
#include "platform/src/user_internal.h"
#include "platform/src/x11_backend.h"

namespace platform::user {

HDC (*windowDcHook)(HWND, const RECT*, bool, bool) = nullptr;
int (*releaseDcHook)(HWND, HDC) = nullptr;
void (*fillRectHook)(HDC, const RECT*, HBRUSH) = nullptr;
bool (*regionBoundsHook)(HRGN, RECT*) = nullptr;
void (*windowDestroyedHook)(HWND) = nullptr;

namespace {

LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }
bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return isEmpty(r) ? RECT{} : r;
}
RECT unite(const RECT& a, const RECT& b) {
  if (isEmpty(a)) return b;
  if (isEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
RECT offset(RECT r, LONG dx, LONG dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// `area` in the window's client coordinates.
void invalidate(Window* w, const RECT& area, bool erase) {
  if (!isVisibleTree(w)) return;
  RECT r = intersect(area, RECT{0, 0, width(w->client), height(w->client)});
  if (isEmpty(r)) return;
  w->update = w->updatePending ? unite(w->update, r) : r;
  w->updatePending = true;
  w->erasePending = w->erasePending || erase;
  if (w->style & WS_CLIPCHILDREN) return;
  // Without WS_CLIPCHILDREN the parent's painting covers its children, so
  // they must paint again over it.
  const RECT onScreen = offset(r, w->client.left, w->client.top);
  for (Window* c : w->children) {
    // A frame or caption the parent paints over must be painted again too.
    RECT over = intersect(onScreen, c->window);
    if (isEmpty(over)) continue;  // nor does it reach the client inside
    RECT inChild = offset(r, w->client.left - c->client.left, w->client.top - c->client.top);
    bool reachesFrame = over.left < c->client.left || over.top < c->client.top || over.right > c->client.right ||
                        over.bottom > c->client.bottom;
    if (reachesFrame && isVisibleTree(c)) c->ncPending = true;
    invalidate(c, inChild, erase);
  }
}

// Subtracts `cut` from each rectangle in `rects`.
void subtract(std::vector<RECT>& rects, const RECT& cut) {
  std::vector<RECT> out;
  for (const RECT& r : rects) {
    RECT i = intersect(r, cut);
    if (isEmpty(i)) {
      out.push_back(r);
      continue;
    }
    if (r.top < i.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
  }
  rects.swap(out);
}

// The erase DC reaches only the area to be painted (client coordinates), as
// the paint DC does: what lies outside stays as it was drawn.
void sendErase(Window* w, PAINTSTRUCT* ps, const RECT& area) {
  w->erasePending = false;
  RECT clip = offset(area, w->client.left, w->client.top);
  HDC dc = windowDcHook ? windowDcHook(w->handle, &clip, false, true) : HDC{};
  LRESULT erased = callProc(w, WM_ERASEBKGND, dc.v, 0);
  if (ps) ps->fErase = erased ? FALSE : TRUE;
  if (dc && releaseDcHook && isAlive(w)) releaseDcHook(w->handle, dc);
}

}  // namespace

bool needsPaint(const Window* w) {
  return (w->updatePending || w->ncPending) && w->redraw && !w->painting && isVisibleTree(w);
}

std::vector<RECT> visibleRects(HWND hwnd, bool wholeWindow, HWND* topLevel) {
  Window* w = lookup(hwnd, 0);
  std::vector<RECT> rects;
  if (!w || !isVisibleTree(w)) return rects;
  if (topLevel) *topLevel = topLevelOf(w)->handle;
  RECT base = wholeWindow ? w->window : w->client;
  for (Window* a = w->parent; a && a != &desktop(); a = a->parent) base = intersect(base, a->client);
  if (isEmpty(base)) return rects;
  rects.push_back(base);
  if (w->style & WS_CLIPCHILDREN)
    for (Window* c : w->children)
      if (c->style & WS_VISIBLE) subtract(rects, c->window);
  // Siblings above clip a window that asks for it, and every ancestor's
  // siblings above that ancestor when the ancestor asks.
  for (Window* a = w; a->parent && a->parent != &desktop(); a = a->parent) {
    if (!(a->style & WS_CLIPSIBLINGS)) continue;
    for (Window* s : a->parent->children) {
      if (s == a) break;
      if (s->style & WS_VISIBLE) subtract(rects, s->window);
    }
  }
  return rects;
}

}  // namespace platform::user

using namespace platform::user;

PLATFORM_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    for (Window* w : desktop().children) invalidate(w, RECT{0, 0, width(w->client), height(w->client)}, erase);
    return TRUE;
  }
  Window* w = lookup(hwnd);
  if (!w) return FALSE;
  invalidate(w, rect ? *rect : RECT{0, 0, width(w->client), height(w->client)}, erase);
  return TRUE;
}

PLATFORM_API BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  if (!region || !regionBoundsHook) return InvalidateRect(hwnd, nullptr, erase);
  Window* w = lookup(hwnd);
  if (!w) return FALSE;
  RECT bounds;
  if (!regionBoundsHook(region, &bounds)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return InvalidateRect(hwnd, &bounds, erase);
}

PLATFORM_API BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = lookup(hwnd);
  if (!w) return FALSE;
  if (!rect) w->ncPending = false;  // what asks for no paint at all asks for no frame either
  if (!w->updatePending) return TRUE;
  if (!rect) {
    w->updatePending = false;
    w->erasePending = false;
    w->update = RECT{};
    return TRUE;
  }
  // The update area is one rectangle: it shrinks only when the validated
  // part takes a whole band off one side.
  std::vector<RECT> rest{w->update};
  subtract(rest, *rect);
  RECT left{};
  for (const RECT& r : rest) left = unite(left, r);
  if (isEmpty(left)) {
    w->updatePending = false;
    w->erasePending = false;
    w->update = RECT{};
  } else if (rest.size() == 1) {
    w->update = left;
  }
  return TRUE;
}

PLATFORM_API BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  Window* w = lookup(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->updatePending ? w->update : RECT{};
  if (!w->updatePending) return FALSE;
  if (erase && w->erasePending) sendErase(w, nullptr, w->update);
  return TRUE;
}

PLATFORM_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = lookup(hwnd);
  if (!w) return {};
  if (!ps) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  Hold hold;
  *ps = PAINTSTRUCT{};
  RECT area = w->updatePending ? w->update : RECT{};
  bool erase = w->erasePending;
  w->updatePending = false;
  w->update = RECT{};
  w->painting = true;
  if (w->ncPending) {
    w->ncPending = false;
    callProc(w, WM_NCPAINT, 1, 0);
    if (!isAlive(w)) return {};
  }
  if (erase) {
    sendErase(w, ps, area);
    if (!isAlive(w)) return {};
  }
  w->painting = false;
  ps->rcPaint = area;
  RECT clip = offset(area, w->client.left, w->client.top);
  ps->hdc = windowDcHook ? windowDcHook(hwnd, &clip, false, true) : HDC{};
  return ps->hdc;
}

PLATFORM_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!lookup(hwnd)) return FALSE;
  if (ps && ps->hdc && releaseDcHook) releaseDcHook(hwnd, ps->hdc);
  return TRUE;
}

namespace {

bool anyPending(const Window* w) {
  if (w->updatePending || w->ncPending) return true;
  for (const Window* c : w->children)
    if (anyPending(c)) return true;
  return false;
}

}  // namespace

namespace {
void paintWaiting(Window* w, HWND hwnd);
}  // namespace

PLATFORM_API BOOL UpdateWindow(HWND hwnd) {
  Window* w = lookup(hwnd);
  if (!w) return FALSE;
  paintWaiting(w, hwnd);
  // A top-level window just shown and painted appears now, not at the
  // program's next look at its queue, which start-up may make much later.
  w = lookup(hwnd, 0);
  if (w && w->parent == &desktop() && platform::x11::active()) platform::x11::showNewWindows();
  return TRUE;
}

namespace {
void paintWaiting(Window* w, HWND hwnd) {
  // Most calls find nothing waiting: no list of handles then.
  if (!anyPending(w)) return;
  Hold hold;
  std::vector<HWND> order;
  order.push_back(hwnd);
  // Handles, not pointers: a paint may destroy windows later in the list.
  forEachDescendant(
      w, [](Window* c, void* ctx) { static_cast<std::vector<HWND>*>(ctx)->push_back(c->handle); }, &order);
  for (HWND h : order) {
    Window* c = lookup(h, 0);
    if (c && needsPaint(c)) {
      callProc(c, WM_PAINT, 0, 0);
      // A procedure that did not paint must not be asked again and again.
      if (isAlive(c) && (c->updatePending || c->ncPending)) ValidateRect(h, nullptr);
    }
  }
}
}  // namespace

PLATFORM_API HDC GetDC(HWND hwnd) {
  if (hwnd && !lookup(hwnd)) return {};
  return windowDcHook ? windowDcHook(hwnd, nullptr, false, false) : HDC{};
}

PLATFORM_API HDC GetWindowDC(HWND hwnd) {
  if (hwnd && !lookup(hwnd)) return {};
  return windowDcHook ? windowDcHook(hwnd, nullptr, true, false) : HDC{};
}

PLATFORM_API int ReleaseDC(HWND hwnd, HDC hdc) {
  if (hwnd && !lookup(hwnd)) return 0;
  if (!hdc || !releaseDcHook) return 0;
  return releaseDcHook(hwnd, hdc);
}
