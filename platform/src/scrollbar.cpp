// Scroll bars: the "scrollbar" control and the window scroll bars share the
// values (ScrollState), the geometry, the painting and the tracking loop.
// Arrows and page areas send their code at the press and again on a timer
// while the mouse stays on them; the thumb follows a drag with SB_THUMBTRACK
// but the position itself changes only when the program sets it.

#include "platform/src/scrollbar.h"

#include <algorithm>

#include "platform/src/controls.h"
#include "platform/src/metrics.h"
#include "platform/src/nonclient.h"

namespace platform::scrollbar {
namespace {

using user::ScrollState;
using user::Window;

constexpr UINT_PTR kRepeatTimer = 0xFFFF5CB0;
constexpr UINT kFirstRepeat = 400;  // ms before an arrow or page press repeats
constexpr UINT kRepeat = 50;
constexpr int kMinThumb = 8;

enum Part { kNoPart, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

// Where a bar lies: `rect` in the coordinates of the DC it is painted on,
// `origin` the screen point of that DC's (0, 0).
struct Bar {
  Window* w = nullptr;
  int index = 0;  // into w->scroll
  bool control = false;
  bool vertical = false;
  RECT rect{};
  POINT origin{};
};

struct Geometry {
  int arrow = 0;       // each arrow's length along the bar
  int track = 0;       // the track's length between the arrows
  int thumbStart = 0;  // from the track's start; thumbLength 0 when there is no thumb
  int thumbLength = 0;
};

int length(const Bar& b) { return b.vertical ? b.rect.bottom - b.rect.top : b.rect.right - b.rect.left; }
int along(const Bar& b, POINT screen) {
  return b.vertical ? screen.y - b.origin.y - b.rect.top : screen.x - b.origin.x - b.rect.left;
}

// The last position the thumb can take: the page's end meets the range's end.
int lastPos(const ScrollState& s) { return s.max - std::max<int>(static_cast<int>(s.page), 1) + 1; }
bool enabled(const ScrollState& s) { return s.max > s.min && (s.page == 0 || static_cast<int64_t>(s.page) <= int64_t{s.max} - s.min); }

Geometry geometryOf(const Bar& b) {
  const ScrollState& s = b.w->scroll[b.index];
  Geometry g;
  int len = length(b);
  g.arrow = std::min(metrics::get(b.vertical ? SM_CYVSCROLL : SM_CXHSCROLL), len / 2);
  g.track = len - 2 * g.arrow;
  if (!enabled(s)) return g;
  int64_t span = int64_t{s.max} - s.min + 1;
  int thumb = s.page ? static_cast<int>(g.track * int64_t{s.page} / span) : metrics::get(b.vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
  thumb = std::max(thumb, kMinThumb);
  if (thumb > g.track) return g;
  int pos = s.tracking ? s.trackPos : s.pos;
  int last = lastPos(s);
  g.thumbLength = thumb;
  g.thumbStart = last > s.min ? static_cast<int>(int64_t{g.track - thumb} * (pos - s.min) / (int64_t{last} - s.min)) : 0;
  return g;
}

Part partAt(const Bar& b, POINT screen) {
  POINT p{screen.x - b.origin.x, screen.y - b.origin.y};
  if (!controls::inside(b.rect, p) || !enabled(b.w->scroll[b.index])) return kNoPart;
  Geometry g = geometryOf(b);
  int a = along(b, screen);
  if (a < g.arrow) return kLineUp;
  if (a >= g.arrow + g.track) return kLineDown;
  if (!g.thumbLength) return kNoPart;
  a -= g.arrow;
  return a < g.thumbStart ? kPageUp : a < g.thumbStart + g.thumbLength ? kThumb : kPageDown;
}

// A stretch of the bar from `from` to `to` along it, across its full width.
RECT stretch(const Bar& b, int from, int to) {
  const RECT& r = b.rect;
  return b.vertical ? RECT{r.left, r.top + from, r.right, r.top + to} : RECT{r.left + from, r.top, r.left + to, r.bottom};
}

void arrowGlyph(HDC dc, const RECT& box, bool vertical, bool towardsEnd, bool grey) {
  HBRUSH ink = GetSysColorBrush(grey ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  for (int i = 0; i < 4; ++i) {
    int row = towardsEnd ? 1 - i : i - 2;  // the point comes first along the bar
    RECT r = vertical ? RECT{cx - i, cy + row, cx + i + 1, cy + row + 1} : RECT{cx + row, cy - i, cx + row + 1, cy + i + 1};
    FillRect(dc, &r, ink);
  }
}

void arrowBox(HDC dc, const RECT& box, bool vertical, bool towardsEnd, bool pressed, bool grey) {
  controls::fillColour(dc, box, COLOR_BTNFACE);
  if (pressed) nonclient::edge(dc, box, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
  else nonclient::raisedEdge(dc, box);
  RECT glyph = box;
  if (pressed) glyph = RECT{box.left + 1, box.top + 1, box.right + 1, box.bottom + 1};
  arrowGlyph(dc, glyph, vertical, towardsEnd, grey);
}

// The track between the arrows: its brush, a pressed page area and the thumb.
void paintTrack(HDC dc, const Bar& b, const Geometry& g, HBRUSH track) {
  const ScrollState& s = b.w->scroll[b.index];
  RECT all = stretch(b, g.arrow, g.arrow + g.track);
  FillRect(dc, &all, track);
  if (!g.thumbLength) return;
  int thumbFrom = g.arrow + g.thumbStart, thumbTo = thumbFrom + g.thumbLength;
  if (s.pressed == kPageUp) controls::fillColour(dc, stretch(b, g.arrow, thumbFrom), COLOR_3DDKSHADOW);
  if (s.pressed == kPageDown) controls::fillColour(dc, stretch(b, thumbTo, g.arrow + g.track), COLOR_3DDKSHADOW);
  RECT thumb = stretch(b, thumbFrom, thumbTo);
  controls::fillColour(dc, thumb, COLOR_BTNFACE);
  nonclient::raisedEdge(dc, thumb);
}

void paintBar(HDC dc, const Bar& b, HBRUSH track) {
  const ScrollState& s = b.w->scroll[b.index];
  Geometry g = geometryOf(b);
  bool grey = !enabled(s) || !user::isEnabledTree(b.w);
  arrowBox(dc, stretch(b, 0, g.arrow), b.vertical, false, s.pressed == kLineUp, grey);
  arrowBox(dc, stretch(b, g.arrow + g.track, length(b)), b.vertical, true, s.pressed == kLineDown, grey);
  paintTrack(dc, b, g, track);
}

// The window's own bar in window coordinates.
Bar windowBar(Window* w, int index) {
  Bar b;
  b.w = w;
  b.index = index;
  b.vertical = index == SB_VERT;
  RECT c{w->client.left - w->window.left, w->client.top - w->window.top, w->client.right - w->window.left,
         w->client.bottom - w->window.top};
  b.rect = b.vertical ? RECT{c.right, c.top, c.right + metrics::get(SM_CXVSCROLL), c.bottom}
                      : RECT{c.left, c.bottom, c.right, c.bottom + metrics::get(SM_CYHSCROLL)};
  b.origin = POINT{w->window.left, w->window.top};
  return b;
}

Bar controlBar(Window* w) {
  Bar b;
  b.w = w;
  b.control = true;
  b.vertical = (w->style & SBS_VERT) != 0;
  b.rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  b.origin = POINT{w->client.left, w->client.top};
  return b;
}

// The whole bar, or with `only` just that stretch of its track.
void repaint(const Bar& b, const RECT* only = nullptr) {
  if (!user::isVisibleTree(b.w)) return;
  HWND h = b.w->handle;
  const bool control = b.control;
  if (!control && !(b.w->style & (b.vertical ? WS_VSCROLL : WS_HSCROLL))) return;
  HDC dc = control ? GetDC(h) : GetWindowDC(h);
  if (!dc) return;
  HBRUSH track = control ? controls::parentColours(h, dc, WM_CTLCOLORSCROLLBAR) : GetSysColorBrush(COLOR_SCROLLBAR);
  if (user::isAlive(b.w) && only) {
    IntersectClipRect(dc, only->left, only->top, only->right, only->bottom);
    paintTrack(dc, b, geometryOf(b), track);
  } else if (user::isAlive(b.w)) {
    paintBar(dc, b, track);
  }
  ReleaseDC(h, dc);
}

// After a change of position alone only the thumb's old and new places can
// differ from a whole repaint: the track and the thumb are painted there, and
// nothing when the thumb kept its place.
void repaintThumbMove(const Bar& b, const Geometry& before) {
  const Geometry after = geometryOf(b);
  const ScrollState& s = b.w->scroll[b.index];
  // A pressed page area ends at the thumb: it moves with it.
  if (after.arrow != before.arrow || after.track != before.track || after.thumbLength != before.thumbLength ||
      s.pressed == kPageUp || s.pressed == kPageDown)
    return repaint(b);
  if (after.thumbStart == before.thumbStart) return;
  const int from = std::min(before.thumbStart, after.thumbStart);
  const int to = std::max(before.thumbStart, after.thumbStart) + after.thumbLength;
  const RECT only = stretch(b, after.arrow + from, after.arrow + to);
  repaint(b, &only);
}

void send(const Bar& b, WORD code, int pos = 0) {
  UINT msg = b.vertical ? WM_VSCROLL : WM_HSCROLL;
  WPARAM wp = MAKEWPARAM(code, static_cast<WORD>(pos));
  HWND h = b.w->handle;
  if (b.control) SendMessageA(GetParent(h), msg, wp, static_cast<LPARAM>(h.v));
  else SendMessageA(h, msg, wp, 0);
}

WORD codeOf(Part p) {
  switch (p) {
    case kLineUp: return SB_LINEUP;
    case kLineDown: return SB_LINEDOWN;
    case kPageUp: return SB_PAGEUP;
    default: return SB_PAGEDOWN;
  }
}

// The position that puts the thumb's start `offset` pixels into the track.
int posForThumb(const Bar& b, int offset) {
  const ScrollState& s = b.w->scroll[b.index];
  Geometry g = geometryOf(b);
  int room = g.track - g.thumbLength, last = lastPos(s);
  if (room <= 0 || last <= s.min) return s.min;
  offset = std::clamp(offset, 0, room);
  return s.min + static_cast<int>((int64_t{offset} * (int64_t{last} - s.min) + room / 2) / room);
}

// The press at `screen`; `fresh` recomputes the bar's place, which may move
// while the program answers.
void track(Window* w, Bar (*fresh)(Window*, int), int index, POINT screen) {
  user::Hold hold;
  HWND h = w->handle;
  Bar b = fresh(w, index);
  Part part = partAt(b, screen);
  if (part == kNoPart) return;
  ScrollState& s = w->scroll[b.index];
  int grab = 0;
  if (part == kThumb) {
    s.tracking = true;
    s.trackPos = s.pos;
    grab = along(b, screen) - geometryOf(b).arrow - geometryOf(b).thumbStart;
  }
  s.pressed = part;
  repaint(b);
  // Captured before the program answers the first request, so that a
  // release arriving meanwhile still ends the tracking.
  SetCapture(h);
  if (part != kThumb) send(b, codeOf(part));
  if (part != kThumb) SetTimer(h, kRepeatTimer, kFirstRepeat, nullptr);
  POINT last = screen;
  MSG m;
  while (user::isAlive(w) && GetCapture() == h) {
    BOOL got = GetMessageA(&m, HWND{}, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (got < 0) break;
    b = fresh(w, index);
    if (m.message == WM_TIMER && m.hwnd == h && m.wParam == kRepeatTimer) {
      if (partAt(b, last) == part) send(b, codeOf(part));
      if (user::isAlive(w)) SetTimer(h, kRepeatTimer, kRepeat, nullptr);
    } else if (m.hwnd == h && (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP)) {
      last = m.pt;
      if (part == kThumb) {
        int pos = posForThumb(b, along(b, last) - geometryOf(b).arrow - grab);
        if (pos != s.trackPos) {
          s.trackPos = pos;
          repaint(b);
          send(b, SB_THUMBTRACK, pos);
        }
      } else {
        int shown = partAt(b, last) == part ? part : kNoPart;
        if (shown != s.pressed) {
          s.pressed = shown;
          repaint(b);
        }
      }
      if (m.message == WM_LBUTTONUP) break;
    } else if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
      // A release read off the server with the press, before the capture
      // was taken, is addressed to whatever lay under it; it still ends
      // the tracking.
      break;
    } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN || m.message == WM_KEYUP ||
               m.message == WM_CHAR) {
      // Keys wait until the mouse is let go.
    } else {
      DispatchMessageA(&m);
    }
  }
  if (!user::isAlive(w)) return;
  KillTimer(h, kRepeatTimer);
  if (GetCapture() == h) ReleaseCapture();
  b = fresh(w, index);
  if (part == kThumb) send(b, SB_THUMBPOSITION, s.trackPos);
  if (!user::isAlive(w)) return;
  s.tracking = false;
  s.pressed = kNoPart;
  repaint(b);
  send(b, SB_ENDSCROLL);
}

Bar windowBarFresh(Window* w, int index) { return windowBar(w, index); }
Bar controlBarFresh(Window* w, int) { return controlBar(w); }

// Shows or hides a window bar as its range asks: hidden when the range is
// empty or a page covers it, unless the caller wants it kept (disabled).
void showAsRangeAsks(Window* w, int index, bool keep) {
  DWORD flag = index == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  bool want = keep || enabled(w->scroll[index]);
  if (want == ((w->style & flag) != 0)) return;
  SetWindowLongPtrA(w->handle, GWL_STYLE, static_cast<LONG_PTR>(want ? (w->style | flag) : (w->style & ~flag)));
  SetWindowPos(w->handle, HWND{}, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int clampPos(const ScrollState& s, int pos) { return std::clamp(pos, s.min, std::max(lastPos(s), s.min)); }

// Applies the parts of `info` its mask names; returns the position after.
int applyInfo(ScrollState& s, const SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    s.min = info.nMin;
    s.max = std::max(info.nMax, info.nMin);
  }
  if (info.fMask & SIF_PAGE) s.page = static_cast<UINT>(std::min<int64_t>(info.nPage, int64_t{s.max} - s.min + 1));
  if (info.fMask & SIF_POS) s.pos = info.nPos;
  s.pos = clampPos(s, s.pos);
  return s.pos;
}

bool readInfo(const ScrollState& s, SCROLLINFO* info) {
  if (!(info->fMask & SIF_ALL)) return false;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s.min;
    info->nMax = s.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s.page;
  if (info->fMask & SIF_POS) info->nPos = s.pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.trackPos : s.pos;
  return true;
}

bool goodInfo(const SCROLLINFO* info) {
  if (info && info->cbSize == sizeof(SCROLLINFO)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// The window's own bar for SB_HORZ or SB_VERT, else nullptr.
Window* windowFor(HWND h, int bar) {
  Window* w = user::lookup(h);
  if (!w) return nullptr;
  if (bar != SB_HORZ && bar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return w;
}

bool posOnly(const SCROLLINFO& info) { return !(info.fMask & (SIF_RANGE | SIF_PAGE)); }

int setWindowInfo(Window* w, int bar, const SCROLLINFO& info, bool redraw) {
  user::Hold hold;
  const Geometry before = geometryOf(windowBar(w, bar));
  int pos = applyInfo(w->scroll[bar], info);
  if (!posOnly(info)) showAsRangeAsks(w, bar, (info.fMask & SIF_DISABLENOSCROLL) != 0);
  if (!redraw || !user::isAlive(w)) return pos;
  if (posOnly(info)) repaintThumbMove(windowBar(w, bar), before);
  else repaint(windowBar(w, bar));
  return pos;
}

LRESULT keyCode(WPARAM vk) {
  switch (vk) {
    case VK_UP:
    case VK_LEFT: return SB_LINEUP;
    case VK_DOWN:
    case VK_RIGHT: return SB_LINEDOWN;
    case VK_PRIOR: return SB_PAGEUP;
    case VK_NEXT: return SB_PAGEDOWN;
    case VK_HOME: return SB_TOP;
    case VK_END: return SB_BOTTOM;
    default: return -1;
  }
}

LRESULT controlProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = user::lookup(h, 0);
  if (!w) return 0;
  ScrollState& s = w->scroll[0];
  switch (msg) {
    case WM_NCCREATE:
      s = ScrollState{};
      s.max = 0;  // a control's range starts empty, a window bar's at 0 to 100
      return DefWindowProcA(h, msg, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) {
        HBRUSH track = controls::parentColours(h, dc, WM_CTLCOLORSCROLLBAR);
        if (user::isAlive(w)) paintBar(dc, controlBar(w), track);
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ENABLE: repaint(controlBar(w)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      user::Hold hold;
      if (w->style & WS_TABSTOP) controls::focusOnClick(h);
      if (!user::isAlive(w)) return 0;
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(h, &p);
      track(w, controlBarFresh, 0, p);
      return 0;
    }
    case WM_KEYDOWN: {
      LRESULT code = keyCode(wParam);
      if (code >= 0) send(controlBar(w), static_cast<WORD>(code));
      return 0;
    }
    case WM_KEYUP:
      if (keyCode(wParam) >= 0) send(controlBar(w), SB_ENDSCROLL);
      return 0;
    case SBM_GETPOS: return s.pos;
    case SBM_SETPOS: {
      int old = s.pos;
      const Geometry before = geometryOf(controlBar(w));
      s.pos = clampPos(s, static_cast<int>(wParam));
      if (lParam) repaintThumbMove(controlBar(w), before);
      return old;
    }
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = s.pos;
      SCROLLINFO info;
      info.fMask = SIF_RANGE;
      info.nMin = static_cast<int>(wParam);
      info.nMax = static_cast<int>(lParam);
      applyInfo(s, info);
      if (msg == SBM_SETRANGEREDRAW) repaint(controlBar(w));
      return old;
    }
    case SBM_GETRANGE:
      if (auto* lo = reinterpret_cast<int*>(wParam)) *lo = s.min;
      if (auto* hi = reinterpret_cast<int*>(lParam)) *hi = s.max;
      return 0;
    case SBM_SETSCROLLINFO: {
      auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (!goodInfo(info)) return 0;
      const Geometry before = geometryOf(controlBar(w));
      int pos = applyInfo(s, *info);
      if (wParam && posOnly(*info)) repaintThumbMove(controlBar(w), before);
      else if (wParam) repaint(controlBar(w));
      return pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
      return goodInfo(info) && readInfo(s, info);
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

[[maybe_unused]] const bool registered = controls::registerBuiltIn("scrollbar", controlProc, CS_DBLCLKS);

}  // namespace

void paintWindowBars(Window* w, HDC dc) {
  bool both = (w->style & WS_VSCROLL) && (w->style & WS_HSCROLL);
  if (w->style & WS_VSCROLL) paintBar(dc, windowBar(w, SB_VERT), GetSysColorBrush(COLOR_SCROLLBAR));
  if (w->style & WS_HSCROLL) paintBar(dc, windowBar(w, SB_HORZ), GetSysColorBrush(COLOR_SCROLLBAR));
  if (both) {
    RECT v = windowBar(w, SB_VERT).rect, hz = windowBar(w, SB_HORZ).rect;
    controls::fillColour(dc, RECT{v.left, hz.top, v.right, hz.bottom}, COLOR_BTNFACE);
  }
}

void trackWindowBar(Window* w, int hit, POINT screen) {
  track(w, windowBarFresh, hit == HTVSCROLL ? SB_VERT : SB_HORZ, screen);
}

}  // namespace platform::scrollbar

using namespace platform::scrollbar;
using platform::user::Window;

PLATFORM_API int SetScrollInfo(HWND h, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (bar == SB_CTL) return static_cast<int>(SendMessageA(h, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  Window* w = windowFor(h, bar);
  if (!w || !goodInfo(info)) return 0;
  return setWindowInfo(w, bar, *info, redraw);
}

PLATFORM_API BOOL GetScrollInfo(HWND h, int bar, LPSCROLLINFO info) {
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageA(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  Window* w = windowFor(h, bar);
  return w && goodInfo(info) && readInfo(w->scroll[bar], info);
}

PLATFORM_API int SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
  if (bar == SB_CTL) return static_cast<int>(SendMessageA(h, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
  Window* w = windowFor(h, bar);
  if (!w) return 0;
  int old = w->scroll[bar].pos;
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = pos;
  setWindowInfo(w, bar, info, redraw);
  return old;
}

PLATFORM_API int GetScrollPos(HWND h, int bar) {
  if (bar == SB_CTL) return static_cast<int>(SendMessageA(h, SBM_GETPOS, 0, 0));
  Window* w = windowFor(h, bar);
  return w ? w->scroll[bar].pos : 0;
}

PLATFORM_API BOOL SetScrollRange(HWND h, int bar, int minPos, int maxPos, BOOL redraw) {
  if (bar == SB_CTL) {
    if (!IsWindow(h)) return FALSE;
    SendMessageA(h, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(minPos), maxPos);
    return TRUE;
  }
  Window* w = windowFor(h, bar);
  if (!w) return FALSE;
  SCROLLINFO info;
  info.fMask = SIF_RANGE;
  info.nMin = minPos;
  info.nMax = maxPos;
  setWindowInfo(w, bar, info, redraw);
  return TRUE;
}

PLATFORM_API BOOL GetScrollRange(HWND h, int bar, int* minPos, int* maxPos) {
  if (!minPos || !maxPos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (bar == SB_CTL) {
    if (!IsWindow(h)) return FALSE;
    SendMessageA(h, SBM_GETRANGE, reinterpret_cast<WPARAM>(minPos), reinterpret_cast<LPARAM>(maxPos));
    return TRUE;
  }
  Window* w = windowFor(h, bar);
  if (!w) return FALSE;
  *minPos = w->scroll[bar].min;
  *maxPos = w->scroll[bar].max;
  return TRUE;
}
