// Window DCs: one 32-bit backing store per top-level window (its pixels
// allocated at the first drawing, so a DC only measured with, or one of a
// hidden window, costs none), DCs over it for
// GetDC, GetWindowDC and BeginPaint, CS_OWNDC DCs that keep their state, and
// scrolling a window's pixels together with its pending update area.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/src/gdi_internal.h"
#include "platform/src/user_gdi_hooks.h"
#include "platform/src/user_internal.h"
#include "platform/win/kernel.h"

namespace platform::gdi {
namespace {

namespace user = platform::user;

struct Stores {
  uint64_t drawCount = 0;
  // By top-level window; a surface never moves and never shrinks, so DCs
  // handed out before a resize stay inside it.
  std::unordered_map<uint32_t, std::unique_ptr<Surface>> byTop;
  std::unordered_map<uint32_t, HDC> ownDc;     // CS_OWNDC windows
  std::unordered_map<uint32_t, uint32_t> dcTop;  // live window DC -> its store's window
  std::unordered_map<uint32_t, uint32_t> dcWindow;  // live window DC -> the window it draws in
};

Stores& stores() {
  static auto* s = new Stores;
  return *s;
}

RECT offsetRect(RECT r, LONG dx, LONG dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Drops stores of windows that are gone, ending DCs the program never gave back.
void sweep() {
  Stores& s = stores();
  for (auto it = s.ownDc.begin(); it != s.ownDc.end();) {
    if (!user::lookup(HWND(it->first), 0)) {
      s.dcTop.erase(it->second.v);
      s.dcWindow.erase(it->second.v);
      releaseWindowDc(it->second);
      it = s.ownDc.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = s.byTop.begin(); it != s.byTop.end();) {
    if (user::lookup(HWND(it->first), 0)) {
      ++it;
      continue;
    }
    for (auto d = s.dcTop.begin(); d != s.dcTop.end();) {
      if (d->second == it->first) {
        releaseWindowDc(HDC(d->first));
        s.dcWindow.erase(d->first);
        d = s.dcTop.erase(d);
      } else {
        ++d;
      }
    }
    it = s.byTop.erase(it);
  }
}

Surface* storeFor(HWND top, int32_t w, int32_t h) {
  auto& slot = stores().byTop[top.v];
  if (!slot) {
    slot = std::make_unique<Surface>();
    surfaceDefer(*slot, std::max(w, 1), std::max(h, 1), 0x00FFFFFFu);
    return slot.get();
  }
  Surface& s = *slot;
  if (s.deferred && (w > s.width || h > s.height)) {
    surfaceDefer(s, std::max(w, s.width), std::max(h, s.height), s.deferredFill);
  } else if (w > s.width || h > s.height) {
    Surface bigger;
    surfaceAllocate(bigger, std::max(w, s.width), std::max(h, s.height), false, 0x00FFFFFFu);
    for (int32_t y = 0; y < s.height; ++y) std::copy_n(s.row(y), s.width, bigger.row(y));
    s.storage = std::move(bigger.storage);
    s.width = bigger.width;
    s.height = bigger.height;
    s.stride = bigger.stride;
    s.pixels = s.storage.data();
    noteStoreDrawn(s, RECT{0, 0, s.width, s.height});
  }
  return &s;
}

// Where a DC of the window may draw: its uncovered parts, cut to the clip
// when given, in its top-level store's coordinates; the origin of its own
// area in that store.
struct Area {
  std::vector<RECT> rects;
  POINT origin{};
  user::Window* top = nullptr;
};
Area areaOf(HWND hwnd, user::Window* w, const RECT* clip, bool wholeWindow) {
  Area a;
  HWND top;
  a.rects = user::visibleRects(hwnd, wholeWindow, &top);
  a.top = user::lookup(top, 0);
  if (!a.top) a.top = user::topLevelOf(w);
  const RECT& tr = a.top->window;
  for (RECT& r : a.rects) {
    if (clip) {
      r = RECT{std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
               std::min(r.bottom, clip->bottom)};
    }
    r = offsetRect(r, -tr.left, -tr.top);
  }
  std::erase_if(a.rects, [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; });
  const RECT& own = wholeWindow ? w->window : w->client;
  a.origin = POINT{own.left - tr.left, own.top - tr.top};
  return a;
}

// BeginPaint's DC is an ordinary window DC whose clip the caller already cut
// to the update area.
HDC windowDc(HWND hwnd, const RECT* clip, bool wholeWindow, bool /*paint*/) {
  sweep();
  ++stores().drawCount;
  if (!hwnd) return createInfoDc();
  user::Window* w = user::lookup(hwnd);
  if (!w) return HDC{};
  const Area a = areaOf(hwnd, w, clip, wholeWindow);
  const RECT& tr = a.top->window;
  Surface* store = storeFor(a.top->handle, tr.right - tr.left, tr.bottom - tr.top);
  Stores& s = stores();
  bool owned = w->cls && (w->cls->style & CS_OWNDC) && !wholeWindow;
  if (owned) {
    auto it = s.ownDc.find(hwnd.v);
    if (it != s.ownDc.end() && setWindowDcArea(it->second, a.origin, a.rects)) {
      // The DC's program clip belongs to it; only the visible area changes.
      return it->second;
    }
  }
  HDC dc = createWindowDc(store, a.origin, a.rects);
  if (!dc) return dc;
  s.dcTop[dc.v] = a.top->handle.v;
  s.dcWindow[dc.v] = hwnd.v;
  if (owned) s.ownDc[hwnd.v] = dc;
  return dc;
}

int releaseDc(HWND hwnd, HDC hdc) {
  Stores& s = stores();
  ++s.drawCount;
  auto own = s.ownDc.find(hwnd.v);
  if (own != s.ownDc.end() && own->second == hdc) {
    // Kept with its state; a program that holds it on draws after the paint
    // anywhere the window shows, not only where the paint was.
    if (user::Window* w = user::lookup(hwnd, 0)) {
      const Area a = areaOf(hwnd, w, nullptr, false);
      setWindowDcArea(hdc, a.origin, a.rects);
    }
    return 1;
  }
  s.dcTop.erase(hdc.v);
  s.dcWindow.erase(hdc.v);
  return releaseWindowDc(hdc) ? 1 : 0;
}

void fillRect(HDC hdc, const RECT* rect, HBRUSH brush) { FillRect(hdc, rect, brush); }

bool regionBounds(HRGN region, RECT* bounds) { return GetRgnBox(region, bounds) != ERROR; }

// The window layer learns of GDI when the library loads.
const bool installed = [] {
  user::windowDcHook = windowDc;
  user::releaseDcHook = releaseDc;
  user::fillRectHook = fillRect;
  user::regionBoundsHook = regionBounds;
  return true;
}();

}  // namespace

const Surface* windowStore(HWND topLevel) {
  auto it = stores().byTop.find(topLevel.v);
  if (it == stores().byTop.end()) return nullptr;
  surfaceReady(*it->second);
  return it->second.get();
}

bool windowStoreHasPixels(HWND topLevel) {
  auto it = stores().byTop.find(topLevel.v);
  return it != stores().byTop.end() && it->second->pixels;
}

void noteWindowDrawn() { ++stores().drawCount; }

// The area, not its bounding box: a frame's border ring is thin, its box
// the whole window. Many pieces become their box, which keeps each union cheap.
void noteStoreDrawn(Surface& s, const Region& area) {
  if (rgnEmpty(area) || rgnEqual(s.drawnLast, area)) return;
  s.drawnLast = area;
  if (rgnEmpty(s.drawn)) {
    s.drawn = area;
    return;
  }
  s.drawn = rgnCombine(s.drawn, area, RgnOp::Or);
  if (s.drawn.spans.size() > 64) {
    RECT b = rgnBox(s.drawn);
    rgnSetRect(s.drawn, b.left, b.top, b.right, b.bottom);
  }
}

void noteStoreDrawn(Surface& s, const RECT& r) {
  Region area;
  rgnSetRect(area, r.left, r.top, r.right, r.bottom);
  noteStoreDrawn(s, area);
}

std::vector<RECT> takeWindowDrawn(HWND topLevel) {
  auto it = stores().byTop.find(topLevel.v);
  if (it == stores().byTop.end()) return {};
  std::vector<RECT> parts = rgnRects(it->second->drawn);
  rgnClear(it->second->drawn);
  rgnClear(it->second->drawnLast);
  return parts;
}

uint64_t windowDrawCount() {
  // A window DC still out (beside the kept CS_OWNDC ones) may draw at any
  // time without a call here: the stores count as changing all along.
  Stores& s = stores();
  if (s.dcTop.size() > s.ownDc.size()) ++s.drawCount;
  return s.drawCount;
}

}  // namespace platform::gdi

using namespace platform::gdi;

HWND WindowFromDC(HDC hdc) {
  auto it = stores().dcWindow.find(hdc.v);
  if (it == stores().dcWindow.end() || !platform::user::lookup(HWND(it->second), 0)) return HWND{};
  return HWND(it->second);
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags) {
  namespace user = platform::user;
  user::Window* w = user::lookup(hwnd);
  if (!w) return ERROR;
  HDC dc = GetDC(hwnd);
  if (!dc) return ERROR;
  HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
  RECT box{};
  ScrollDC(dc, dx, dy, scroll, clip, uncovered, &box);
  ReleaseDC(hwnd, dc);
  int kind = GetRgnBox(uncovered, &box);
  if (update) CombineRgn(update, uncovered, uncovered, RGN_COPY);
  DeleteObject(uncovered);
  if (updateRect) *updateRect = box;
  // What was waiting to be painted inside the scrolled area moves with the
  // pixels; the window keeps one bounding rectangle, so a pending area that
  // only partly lies inside stays as it was and grows by the moved part.
  if (w->updatePending) {
    RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    RECT area = scroll ? *scroll : client;
    RECT limit = clip ? *clip : area;
    RECT u = w->update;
    RECT in{std::max(u.left, area.left), std::max(u.top, area.top), std::min(u.right, area.right),
            std::min(u.bottom, area.bottom)};
    bool inside = in.left == u.left && in.top == u.top && in.right == u.right && in.bottom == u.bottom;
    RECT moved{in.left + dx, in.top + dy, in.right + dx, in.bottom + dy};
    moved = RECT{std::max(moved.left, std::max(limit.left, client.left)), std::max(moved.top, std::max(limit.top, client.top)),
                 std::min(moved.right, std::min(limit.right, client.right)),
                 std::min(moved.bottom, std::min(limit.bottom, client.bottom))};
    bool movedEmpty = moved.right <= moved.left || moved.bottom <= moved.top || in.right <= in.left || in.bottom <= in.top;
    if (inside) {
      if (movedEmpty) {
        w->updatePending = false;
        w->update = RECT{};
      } else {
        w->update = moved;
      }
    } else if (!movedEmpty) {
      w->update = RECT{std::min(u.left, moved.left), std::min(u.top, moved.top), std::max(u.right, moved.right),
                       std::max(u.bottom, moved.bottom)};
    }
  }
  if ((flags & SW_INVALIDATE) && kind != NULLREGION && kind != ERROR)
    InvalidateRect(hwnd, &box, (flags & SW_ERASE) ? TRUE : FALSE);
  return kind;
}
