// Mapping modes: window and viewport origins and extents of a DC, the
// conversions every primitive applies, and LPtoDP/DPtoLP.
//
// A DC maps a logical point l to (l - winOrg) * vpExt / winExt + vpOrg on
// each axis, in DC pixels; the DC's own origin (a window's place in its
// store) is added after that. MM_TEXT keeps both extents at 1, so only the
// origins move it. Everything lives in DcState, so SaveDC/RestoreDC carry it.
#include <cmath>
#include <cstdlib>

#include "platform/src/metafile.h"
#include "platform/win/kernel.h"

namespace platform::gdi {
namespace {

// n / d rounded to nearest, halves away from zero (|n| stays below 2^96).
__int128 divRound(__int128 n, __int128 d) {
  if (d < 0) n = -n, d = -d;
  return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

// Mapped coordinates stay within 2^52 pixels, where the rasteriser's
// integer steps and doubles are exact; nothing that far can be visible.
constexpr int64_t kFar = int64_t{1} << 52;

int64_t mapAxis(int64_t v, int32_t wo, int32_t we, int32_t vo, int32_t ve) {
  if (we == ve) return v - wo + vo;
  __int128 r = divRound(static_cast<__int128>(v - wo) * ve, we) + vo;
  return r > kFar ? kFar : r < -kFar ? -kFar : static_cast<int64_t>(r);
}

// |len * ve / we|, no further than kFar.
int64_t scaleLen(int64_t len, int32_t ve, int32_t we) {
  __int128 v = divRound(static_cast<__int128>(len) * ve, we);
  if (v < 0) v = -v;
  return v > kFar ? kFar : static_cast<int64_t>(v);
}

bool scalable(int mode) { return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC; }

// Isotropic mapping keeps a logical unit the same size on both axes by
// shrinking the viewport extent of the axis that would stretch more (square
// pixels: both axes report the same resolution).
void fixIsotropic(DcState& s) {
  if (s.mapMode != MM_ISOTROPIC) return;
  long double xdim = std::abs(static_cast<long double>(s.vpExt.x) / s.winExt.x);
  long double ydim = std::abs(static_cast<long double>(s.vpExt.y) / s.winExt.y);
  if (xdim > ydim) {
    int32_t v = static_cast<int32_t>(std::llround(s.vpExt.x * ydim / xdim));
    s.vpExt.x = v ? v : (s.vpExt.x >= 0 ? 1 : -1);
  } else if (ydim > xdim) {
    int32_t v = static_cast<int32_t>(std::llround(s.vpExt.y * xdim / ydim));
    s.vpExt.y = v ? v : (s.vpExt.y >= 0 ? 1 : -1);
  }
}

// Logical units per inch of the fixed metric and English modes.
int32_t unitsPerInch(int mode) {
  switch (mode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: return 1440;
    default: return 0;
  }
}

BOOL setPoint(HDC hdc, POINT DcState::*field, uint16_t fn, int x, int y, LPPOINT old, bool relative) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.*field;
  if (dc->meta) metaWords(*dc, fn, {y, x});
  POINT& p = dc->st.*field;
  p = relative ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}

BOOL setExtent(HDC hdc, POINT DcState::*field, uint16_t fn, int x, int y, SIZE* old) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  POINT& e = dc->st.*field;
  if (old) *old = SIZE{e.x, e.y};
  if (dc->meta) {
    metaWords(*dc, fn, {y, x});
    e = POINT{x, y};
    return TRUE;
  }
  if (!scalable(dc->st.mapMode)) return TRUE;  // fixed modes ignore extents
  if (x == 0 || y == 0) return FALSE;
  e = POINT{x, y};
  fixIsotropic(dc->st);
  return TRUE;
}

BOOL scaleExtent(HDC hdc, POINT DcState::*field, uint16_t fn, int xn, int xd, int yn, int yd, SIZE* old) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  POINT& e = dc->st.*field;
  if (old) *old = SIZE{e.x, e.y};
  if (dc->meta) {
    metaWords(*dc, fn, {yd, yn, xd, xn});
    return TRUE;
  }
  if (!scalable(dc->st.mapMode)) return TRUE;
  if (xd == 0 || yd == 0) return FALSE;
  int64_t x = int64_t{e.x} * xn / xd, y = int64_t{e.y} * yn / yd;
  if (x == 0 || y == 0 || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return FALSE;
  e = POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
  fixIsotropic(dc->st);
  return TRUE;
}

BOOL getPoint(HDC hdc, POINT DcState::*field, POINT* out) {
  Dc* dc = dcGet(hdc);
  if (!dc || !out) return FALSE;
  *out = dc->st.*field;
  return TRUE;
}

int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

bool mapScales(const DcState& s) { return s.winExt.x != s.vpExt.x || s.winExt.y != s.vpExt.y; }
int64_t mapX(const DcState& s, int64_t x) { return mapAxis(x, s.winOrg.x, s.winExt.x, s.vpOrg.x, s.vpExt.x); }
int64_t mapY(const DcState& s, int64_t y) { return mapAxis(y, s.winOrg.y, s.winExt.y, s.vpOrg.y, s.vpExt.y); }
int64_t unmapX(const DcState& s, int64_t x) { return mapAxis(x, s.vpOrg.x, s.vpExt.x, s.winOrg.x, s.winExt.x); }
int64_t unmapY(const DcState& s, int64_t y) { return mapAxis(y, s.vpOrg.y, s.vpExt.y, s.winOrg.y, s.winExt.y); }
int64_t mapLenX(const DcState& s, int64_t len) { return scaleLen(len, s.vpExt.x, s.winExt.x); }
int64_t mapLenY(const DcState& s, int64_t len) { return scaleLen(len, s.vpExt.y, s.winExt.y); }

RECT mapRect(const DcState& s, const RECT& rc) {
  int64_t l = mapX(s, rc.left), r = mapX(s, rc.right), t = mapY(s, rc.top), b = mapY(s, rc.bottom);
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return RECT{clamp32(l), clamp32(t), clamp32(r), clamp32(b)};
}

Region mapRegion(const DcState& s, const Region& r) {
  if (!mapScales(s)) {
    Region out = r;
    rgnOffset(out, clamp32(mapX(s, 0)), clamp32(mapY(s, 0)));
    return out;
  }
  std::vector<RECT> rects = rgnRects(r);
  for (RECT& rc : rects) rc = mapRect(s, rc);
  return rgnFromRects(rects);
}

}  // namespace platform::gdi

using namespace platform::gdi;

int SetMapMode(HDC hdc, int mode) {
  Dc* dc = dcGet(hdc);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  if (dc->meta) metaWords(*dc, wmf::kSetMapMode, {mode});
  DcState& s = dc->st;
  int old = s.mapMode;
  s.mapMode = mode;
  if (dc->meta) return old;
  if (mode == MM_TEXT) {
    s.winExt = s.vpExt = POINT{1, 1};
  } else if (int32_t u = unitsPerInch(mode == MM_ISOTROPIC ? MM_LOMETRIC : mode); u && mode != MM_ANISOTROPIC) {
    // Fixed modes put y upwards; the isotropic mode starts as the metric one.
    s.winExt = POINT{u, u};
    s.vpExt = POINT{GetDeviceCaps(hdc, LOGPIXELSX), -GetDeviceCaps(hdc, LOGPIXELSY)};
  }
  return old;
}

int GetMapMode(HDC hdc) {
  Dc* dc = dcGet(hdc);
  return dc ? dc->st.mapMode : 0;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return setPoint(hdc, &DcState::winOrg, wmf::kSetWindowOrg, x, y, old, false);
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return setPoint(hdc, &DcState::vpOrg, wmf::kSetViewportOrg, x, y, old, false);
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return setPoint(hdc, &DcState::winOrg, wmf::kOffsetWindowOrg, dx, dy, old, true);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return setPoint(hdc, &DcState::vpOrg, wmf::kOffsetViewportOrg, dx, dy, old, true);
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
  return setExtent(hdc, &DcState::winExt, wmf::kSetWindowExt, x, y, old);
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
  return setExtent(hdc, &DcState::vpExt, wmf::kSetViewportExt, x, y, old);
}
BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* old) {
  return scaleExtent(hdc, &DcState::winExt, wmf::kScaleWindowExt, xn, xd, yn, yd, old);
}
BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* old) {
  return scaleExtent(hdc, &DcState::vpExt, wmf::kScaleViewportExt, xn, xd, yn, yd, old);
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT out) { return getPoint(hdc, &DcState::winOrg, out); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT out) { return getPoint(hdc, &DcState::vpOrg, out); }
BOOL GetWindowExtEx(HDC hdc, SIZE* out) {
  POINT p;
  if (!out || !getPoint(hdc, &DcState::winExt, &p)) return FALSE;
  *out = SIZE{p.x, p.y};
  return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, SIZE* out) {
  POINT p;
  if (!out || !getPoint(hdc, &DcState::vpExt, &p)) return FALSE;
  *out = SIZE{p.x, p.y};
  return TRUE;
}

BOOL LPtoDP(HDC hdc, LPPOINT pts, int count) {
  Dc* dc = dcGet(hdc);
  if (!dc || (!pts && count > 0) || count < 0) return FALSE;
  for (int i = 0; i < count; ++i) pts[i] = POINT{clamp32(mapX(dc->st, pts[i].x)), clamp32(mapY(dc->st, pts[i].y))};
  return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT pts, int count) {
  Dc* dc = dcGet(hdc);
  if (!dc || (!pts && count > 0) || count < 0) return FALSE;
  for (int i = 0; i < count; ++i)
    pts[i] = POINT{clamp32(unmapX(dc->st, pts[i].x)), clamp32(unmapY(dc->st, pts[i].y))};
  return TRUE;
}
