// Region handles and region painting.
#include <vector>

#include "platform/src/gdi_internal.h"
#include "platform/src/handle_table.h"
#include "platform/win/kernel.h"

using namespace platform::gdi;
using platform::handles::Kind;

namespace {

// Hands the object to the handle table; if no handle is given, it is freed here and the caller
// gets a null HRGN.
HRGN addRegion(Region r) {
  auto* obj = new RegionObj{std::move(r)};
  uint32_t h = platform::handles::add(Kind::Region, obj);
  if (!h) {
    delete obj;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return HRGN(h);
}

// Paints a region given in DC coordinates.
BOOL paintRgn(HDC hdc, HRGN rgn, const char* name, HBRUSH brush, int rop2, bool invert) {
  Dc* dc = dcGet(hdc);
  RegionObj* r = regionGet(rgn);
  if (!dc || !r) return FALSE;
  // Recorded before the drawing check, so a DC that does not draw still logs the call and reports
  // success.
  dcRecord(*dc, name, {rgn.v});
  if (!dcDraws(*dc)) return TRUE;
  Paint p;
  std::array<uint32_t, 64> pat;
  if (invert) {
    // R2_NOT depends only on the destination, so no brush is looked up.
    p.rop2 = R2_NOT;
  } else {
    // With nothing to paint with, the call still succeeds if the brush handle itself is valid.
    if (!dcBrushPaint(*dc, brush, p, pat)) return brushGet(brush) ? TRUE : FALSE;
    p.rop2 = rop2;
  }
  // Mapping and offset work on a local region, so the one behind the handle keeps its DC
  // coordinates.
  Region dev = mapRegion(dc->st, r->rgn);
  rgnOffset(dev, dc->origin.x, dc->origin.y);
  paintRegion(dcTarget(*dc), dev, p);
  return TRUE;
}

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) {
  Region rg;
  rgnSetRect(rg, l, t, r, b);
  return addRegion(std::move(rg));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
  if (!rc) return HRGN{};
  return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int mode) {
  // Fewer than three points enclose no area, and only the two fill modes are accepted.
  if (!pts || count < 3 || (mode != ALTERNATE && mode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HRGN{};
  }
  std::vector<Pt64> p(static_cast<size_t>(count));
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (int i = 0; i < count; ++i) {
    p[static_cast<size_t>(i)] = Pt64{pts[i].x, pts[i].y};
    top = std::min<int64_t>(top, pts[i].y);
    bottom = std::max<int64_t>(bottom, pts[i].y);
  }
  // A region is stored row by row; refuse heights that would exhaust memory.
  if (bottom - top > (int64_t{1} << 20)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HRGN{};
  }
  // The points form a single closed outline, so there is one count.
  int counts[] = {count};
  return addRegion(polygonRegion(p, counts, mode == WINDING));
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  RegionObj* d = regionGet(dst);
  RegionObj* ra = regionGet(a);
  // RGN_COPY ignores b; using ra in its place lets the null check below pass whatever b holds.
  RegionObj* rb = mode == RGN_COPY ? ra : regionGet(b);
  if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    d->rgn = ra->rgn;
  } else {
    // Indexed by mode - 1, so the order must follow RGN_AND = 1 through RGN_DIFF = 4. The
    // destination may also be a source, since rgnCombine returns a separate region.
    static constexpr RgnOp ops[] = {RgnOp::And, RgnOp::Or, RgnOp::Xor, RgnOp::Diff};
    d->rgn = rgnCombine(ra->rgn, rb->rgn, ops[mode - 1]);
  }
  return rgnKind(d->rgn);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  RegionObj* r = regionGet(rgn);
  if (!r) return ERROR;
  rgnOffset(r->rgn, dx, dy);
  return rgnKind(r->rgn);
}

// Replaces the area in place, so the handle stays the same.
BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
  RegionObj* o = regionGet(rgn);
  if (!o) return FALSE;
  rgnSetRect(o->rgn, l, t, r, b);
  return TRUE;
}

int GetRgnBox(HRGN rgn, LPRECT rc) {
  RegionObj* r = regionGet(rgn);
  if (!r || !rc) return ERROR;
  *rc = rgnBox(r->rgn);
  return rgnKind(r->rgn);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  RegionObj* r = regionGet(rgn);
  return r && rgnContains(r->rgn, x, y);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObj* ra = regionGet(a);
  RegionObj* rb = regionGet(b);
  if (!ra || !rb) return ERROR;
  return rgnEqual(ra->rgn, rb->rgn);
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) { return paintRgn(hdc, rgn, "FillRgn", brush, R2_COPYPEN, false); }

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  // The DC is needed up front because the brush and raster operation come from its current state.
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  return paintRgn(hdc, rgn, "PaintRgn", dc->st.brush, dc->st.rop2, false);
}

// The empty brush is never used, as the invert path skips brush lookup.
BOOL InvertRgn(HDC hdc, HRGN rgn) { return paintRgn(hdc, rgn, "InvertRgn", HBRUSH{}, R2_NOT, true); }
