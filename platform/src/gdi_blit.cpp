// Block transfers: pattern, bit and stretch blits with all ternary raster
// operations, mono <-> colour conversion, and scrolling inside a DC.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/src/metafile.h"
#include "platform/win/kernel.h"

namespace platform::gdi {
namespace {

inline uint32_t rop3Fast(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x66: return s ^ d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x55: return ~d & 0x00FFFFFFu;
    case 0x33: return ~s & 0x00FFFFFFu;
    case 0x00: return 0;
    case 0xFF: return 0x00FFFFFFu;
    case 0xAA: return d;
    default: return rop3Apply(code, p, s, d);
  }
}

constexpr bool usesSource(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
constexpr bool usesPattern(uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

SrcMap makeMap(Dc& dst, Dc& src) {
  SrcMap m;
  bool dm = dcMono(dst), sm = dcMono(src);
  if (sm && !dm) {
    m.monoToColour = true;
    m.fg = dcPixel(dst, dst.st.text);
    m.bg = dcPixel(dst, dst.st.bk);
  } else if (!sm && dm) {
    m.colourToMono = true;
    m.srcBk = dcPixel(src, src.st.bk);
  }
  return m;
}

struct PatSource {
  bool has = false;
  Paint paint;
  std::array<uint32_t, 64> store;
  uint32_t at(int64_t x, int64_t y) const {
    if (!paint.pattern) return paint.color;
    return paint.pattern[((y - paint.orgY) & 7) * 8 + ((x - paint.orgX) & 7)];
  }
};

// The core: for each visible destination pixel of [x0, x0+w) x [y0, y0+h)
// (surface coordinates) combine pattern, the sampled source and destination.
// sample(y, a, b, out, valid) gives the source values of destination row y,
// columns [a, b); pixels it leaves invalid (outside the source) stay as
// they are.
// The destination's pixels for a block (surface coordinates), the block
// cut to the clip's box being where the store is drawn.
Target blockTarget(Dc& dst, int64_t x0, int64_t y0, int64_t w, int64_t h) {
  const RECT box = dcClipBox(dst);
  const RECT drawn{static_cast<LONG>(std::clamp<int64_t>(x0, box.left, box.right)),
                   static_cast<LONG>(std::clamp<int64_t>(y0, box.top, box.bottom)),
                   static_cast<LONG>(std::clamp<int64_t>(x0 + w, box.left, box.right)),
                   static_cast<LONG>(std::clamp<int64_t>(y0 + h, box.top, box.bottom))};
  return dcTarget(dst, &drawn);
}

template <class Sample>
void blitCore(Dc& dst, int64_t x0, int64_t y0, int64_t w, int64_t h, uint8_t rop, Sample&& sample) {
  Target t = blockTarget(dst, x0, y0, w, h);
  if (rgnEmpty(*t.clip) || w <= 0 || h <= 0) return;
  PatSource pat;
  if (usesPattern(rop)) {
    pat.has = dcBrushPaint(dst, dst.st.brush, pat.paint, pat.store);
    if (!pat.has) pat.paint.color = 0;
  }
  int64_t yA = std::max<int64_t>(y0, t.box.top), yB = std::min<int64_t>(y0 + h, t.box.bottom);
  int64_t xA = std::max<int64_t>(x0, t.box.left), xB = std::min<int64_t>(x0 + w, t.box.right);
  if (yA >= yB || xA >= xB) return;
  std::vector<uint32_t> buf(static_cast<size_t>(xB - xA));
  std::vector<uint8_t> valid(buf.size());
  bool needSrc = usesSource(rop);
  for (int64_t k = 0; k < yB - yA; ++k) {
    int64_t y = yA + k;
    const Band* band = rgnBandAt(*t.clip, static_cast<int32_t>(y));
    if (!band) continue;
    if (needSrc) {
      std::fill(valid.begin(), valid.end(), 0);
      sample(y, xA, xB, buf.data(), valid.data());
    }
    uint32_t* row = dst.surface->row(static_cast<int32_t>(y));
    for (uint32_t i = 0; i < band->count; ++i) {
      const Span& s = t.clip->spans[band->first + i];
      int64_t a = std::max<int64_t>(xA, s.x1), b = std::min<int64_t>(xB, s.x2);
      for (int64_t x = a; x < b; ++x) {
        size_t j = static_cast<size_t>(x - xA);
        if (needSrc && !valid[j]) continue;
        uint32_t sv = needSrc ? buf[j] : 0;
        row[x] = rop3Fast(rop, pat.has ? pat.at(x, y) : 0, sv, row[x]) & 0x00FFFFFFu;
      }
    }
  }
}

// Source pixels for a stretched blit: each destination column and row takes
// the nearest source one, or, when shrinking in an AND/OR mode, combines all
// source pixels that fall onto it.
struct Stretch {
  const Surface* src;
  SrcMap map;
  int mode;
  std::vector<int64_t> colLo, colHi;  // per visible destination column, source range
  int64_t colBase;                    // destination column of colLo[0]
  int64_t dstX, dstY, dstW, dstH, srcY, srcH;
  bool flipY;

  // Source cells [a, b) behind destination cell i of d cells stretched from s:
  // the nearest cell, or every covered cell when shrinking with combination.
  static void span(int64_t i, int64_t d, int64_t s, bool flip, bool combine, int64_t& a, int64_t& b) {
    if (combine && s > d) {
      a = static_cast<int64_t>(static_cast<__int128>(i) * s / d);
      b = static_cast<int64_t>(static_cast<__int128>(i + 1) * s / d);
    } else {
      a = static_cast<int64_t>(static_cast<__int128>(2 * i + 1) * s / (2 * d));
      b = a + 1;
    }
    if (flip) {
      int64_t na = s - b, nb = s - a;
      a = na;
      b = nb;
    }
  }

  static void ranges(int64_t d, int64_t s, int64_t so, bool flip, bool combine, int64_t i0, int64_t i1,
                     std::vector<int64_t>& lo, std::vector<int64_t>& hi) {
    lo.resize(static_cast<size_t>(std::max<int64_t>(i1 - i0, 0)));
    hi.resize(lo.size());
    for (int64_t i = i0; i < i1; ++i) {
      int64_t a, b;
      span(i, d, s, flip, combine, a, b);
      lo[static_cast<size_t>(i - i0)] = so + a;
      hi[static_cast<size_t>(i - i0)] = so + b;
    }
  }

  void operator()(int64_t y, int64_t a, int64_t b, uint32_t* out, uint8_t* valid) const {
    bool combine = mode == BLACKONWHITE || mode == WHITEONBLACK;
    int64_t i = y - dstY, r0, r1;
    span(i, dstH, srcH, flipY, combine, r0, r1);
    r0 += srcY;
    r1 += srcY;
    r0 = std::max<int64_t>(r0, 0);
    r1 = std::min<int64_t>(r1, src->height);
    if (r0 >= r1) return;
    for (int64_t x = a; x < b; ++x) {
      size_t c = static_cast<size_t>(x - dstX - colBase);
      int64_t c0 = std::max<int64_t>(colLo[c], 0), c1 = std::min<int64_t>(colHi[c], src->width);
      if (c0 >= c1) continue;
      uint32_t v = src->row(static_cast<int32_t>(r0))[c0];
      for (int64_t yy = r0; yy < r1; ++yy)
        for (int64_t xx = c0; xx < c1; ++xx) {
          uint32_t p = src->row(static_cast<int32_t>(yy))[xx];
          v = mode == BLACKONWHITE ? (v & p) : (v | p);
        }
      out[x - a] = map(v);
      valid[x - a] = 1;
    }
  }
};

// A plain copy of the same size, the usual way a picture reaches a window:
// whole runs of a row at once rather than a pixel through the general blit.
// Destination pixels with no source pixel behind them stay as they are.
void copyInto(Dc& dst, int64_t x0, int64_t y0, int64_t w, int64_t h, const Surface& src, int64_t sx, int64_t sy) {
  Target t = blockTarget(dst, x0, y0, w, h);
  if (rgnEmpty(*t.clip) || w <= 0 || h <= 0) return;
  // The destination rectangle, cut to the clip's box and to where the
  // source has pixels.
  const int64_t xA = std::max({x0, int64_t{t.box.left}, x0 - sx}),
                xB = std::min({x0 + w, int64_t{t.box.right}, x0 - sx + src.width});
  const int64_t yA = std::max({y0, int64_t{t.box.top}, y0 - sy}),
                yB = std::min({y0 + h, int64_t{t.box.bottom}, y0 - sy + src.height});
  for (int64_t y = yA; y < yB; ++y) {
    const Band* band = rgnBandAt(*t.clip, static_cast<int32_t>(y));
    if (!band) continue;
    uint32_t* row = dst.surface->row(static_cast<int32_t>(y));
    const uint32_t* from = src.row(static_cast<int32_t>(y - y0 + sy)) + (sx - x0);
    for (uint32_t i = 0; i < band->count; ++i) {
      const Span& s = t.clip->spans[band->first + i];
      const int64_t a = std::max<int64_t>(xA, s.x1), b = std::min<int64_t>(xB, s.x2);
      for (int64_t xx = a; xx < b; ++xx) row[xx] = from[xx] & 0x00FFFFFFu;
    }
  }
}

}  // namespace

// Stretches src (a surface, possibly the destination's own) into the DC;
// coordinates are the DC's (destination) and the source surface's.
bool stretchInto(Dc& dst, int64_t x, int64_t y, int64_t w, int64_t h, const Surface& srcIn, int64_t sx, int64_t sy,
                 int64_t sw, int64_t sh, uint8_t rop, const SrcMap& map) {
  bool flipX = false, flipY = false;
  if (w < 0) { x += w + 1; w = -w; flipX = !flipX; }
  if (h < 0) { y += h + 1; h = -h; flipY = !flipY; }
  if (sw < 0) { sx += sw + 1; sw = -sw; flipX = !flipX; }
  if (sh < 0) { sy += sh + 1; sh = -sh; flipY = !flipY; }
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;
  x += dst.origin.x;
  y += dst.origin.y;
  // Copy the source first when it is the destination's own surface, so
  // overlapping areas read the old pixels.
  Surface copy;
  const Surface* src = &srcIn;
  if (usesSource(rop) && dst.surface == &srcIn) {
    int64_t cx0 = std::clamp<int64_t>(sx, 0, srcIn.width), cx1 = std::clamp<int64_t>(sx + sw, 0, srcIn.width);
    int64_t cy0 = std::clamp<int64_t>(sy, 0, srcIn.height), cy1 = std::clamp<int64_t>(sy + sh, 0, srcIn.height);
    surfaceAllocate(copy, static_cast<int32_t>(cx1 - cx0), static_cast<int32_t>(cy1 - cy0), srcIn.mono, 0);
    for (int64_t yy = cy0; yy < cy1; ++yy)
      std::copy_n(srcIn.row(static_cast<int32_t>(yy)) + cx0, cx1 - cx0, copy.row(static_cast<int32_t>(yy - cy0)));
    sx -= cx0;
    sy -= cy0;
    src = &copy;
  }
  if (rop == 0xCC && w == sw && h == sh && !flipX && !flipY && !map.monoToColour && !map.colourToMono &&
      !map.lumaToMono) {
    copyInto(dst, x, y, w, h, *src, sx, sy);
    return true;
  }
  Stretch st{src, map, dst.st.stretchMode, {}, {}, 0, x, y, w, h, sy, sh, flipY};
  bool combine = st.mode == BLACKONWHITE || st.mode == WHITEONBLACK;
  // Only columns that can be visible are mapped: w may be huge.
  const RECT box = dcClipBox(dst);
  int64_t i0 = std::clamp<int64_t>(int64_t{box.left} - x, 0, w), i1 = std::clamp<int64_t>(int64_t{box.right} - x, i0, w);
  st.colBase = i0;
  Stretch::ranges(w, sw, sx, flipX, combine, i0, i1, st.colLo, st.colHi);
  blitCore(dst, x, y, w, h, rop, st);
  return true;
}

// A logical block (x, y, w, h) in DC pixels; extents keep their signs, so
// a flipping mapping mirrors the block.
void mapBlock(const DcState& s, int64_t& x, int64_t& y, int64_t& w, int64_t& h) {
  int64_t x0 = mapX(s, x), y0 = mapY(s, y);
  w = mapX(s, x + w) - x0;
  h = mapY(s, y + h) - y0;
  x = x0;
  y = y0;
}

namespace {

// A blit onto a metafile DC: the source's pixels (through its own mapping)
// become a DIB; mono sources take the destination's text and background colours.
void metaBlit(Dc& dst, int x, int y, int w, int h, Dc& src, int sx, int sy, int sw, int sh, DWORD rop) {
  int64_t SX = sx, SY = sy, SW = sw, SH = sh;
  mapBlock(src.st, SX, SY, SW, SH);
  metaStretchSurface(dst, x, y, w, h, *src.surface, SX + src.origin.x, SY + src.origin.y, SW, SH, rop, dst.st.text,
                     dst.st.bk);
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  dcRecord(*dc, "PatBlt", {x, y, w, h, rop});
  if (dc->meta) metaPut(*dc, wmf::kPatBlt, MetaParams{}.u32(rop).s16(h).s16(w).s16(y).s16(x));
  if (!dcDraws(*dc)) return TRUE;
  int64_t X = x, Y = y, W = w, H = h;
  mapBlock(dc->st, X, Y, W, H);
  if (W < 0) { X += W; W = -W; }
  if (H < 0) { Y += H; H = -H; }
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  blitCore(*dc, X + dc->origin.x, Y + dc->origin.y, W, H, code,
           [](int64_t, int64_t, int64_t, uint32_t*, uint8_t*) {});
  return TRUE;
}

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop) {
  Dc* dst = dcGet(hdst);
  if (!dst) return FALSE;
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  Dc* src = usesSource(code) ? dcGet(hsrc) : nullptr;
  if (usesSource(code) && (!src || !src->surface || !surfaceReady(*src->surface))) return FALSE;
  dcRecord(*dst, "StretchBlt", {x, y, w, h, hsrc.v, sx, sy, sw, sh, rop});
  if (!src) return PatBlt(hdst, x, y, w, h, rop);
  if (dst->meta) return metaBlit(*dst, x, y, w, h, *src, sx, sy, sw, sh, rop), TRUE;
  if (!dcDraws(*dst)) return TRUE;
  SrcMap map = makeMap(*dst, *src);
  int64_t X = x, Y = y, W = w, H = h, SX = sx, SY = sy, SW = sw, SH = sh;
  mapBlock(dst->st, X, Y, W, H);
  mapBlock(src->st, SX, SY, SW, SH);
  return stretchInto(*dst, X, Y, W, H, *src->surface, SX + src->origin.x, SY + src->origin.y, SW, SH, code, map);
}

BOOL BitBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, DWORD rop) {
  Dc* dst = dcGet(hdst);
  if (!dst) return FALSE;
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  if (!usesSource(code)) return PatBlt(hdst, x, y, w, h, rop);
  Dc* src = dcGet(hsrc);
  if (!src || !src->surface || !surfaceReady(*src->surface)) return FALSE;
  dcRecord(*dst, "BitBlt", {x, y, w, h, hsrc.v, sx, sy, rop});
  if (dst->meta) return metaBlit(*dst, x, y, w, h, *src, sx, sy, w, h, rop), TRUE;
  if (!dcDraws(*dst) || w <= 0 || h <= 0) return TRUE;
  SrcMap map = makeMap(*dst, *src);
  int64_t X = x, Y = y, W = w, H = h, SX = sx, SY = sy, SW = w, SH = h;
  mapBlock(dst->st, X, Y, W, H);
  mapBlock(src->st, SX, SY, SW, SH);
  // 1:1 copies never combine pixels; mappings that scale stretch as StretchBlt does.
  int mode = dst->st.stretchMode;
  if (W == SW && H == SH) dst->st.stretchMode = COLORONCOLOR;
  bool ok = stretchInto(*dst, X, Y, W, H, *src->surface, SX + src->origin.x, SY + src->origin.y, SW, SH, code, map);
  dst->st.stretchMode = mode;
  return ok;
}

BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  dcRecord(*dc, "ScrollDC", {dx, dy});
  if (dc->kind == DcKind::Window) {
    noteWindowDrawn();
    if (dc->surface) noteStoreDrawn(*dc->surface, dc->effClip);
  }
  // Everything in DC coordinates: the area that may change is scroll ∩ clip
  // ∩ the DC's clip; what it cannot refill from itself is reported.
  Region dcClip = dc->effClip;
  rgnOffset(dcClip, -dc->origin.x, -dc->origin.y);
  Region area = dcClip, r;
  if (scroll) {
    rgnSetRect(r, scroll->left, scroll->top, scroll->right, scroll->bottom);
    area = rgnCombine(area, r, RgnOp::And);
  }
  Region limit = dcClip;
  if (clip) {
    rgnSetRect(r, clip->left, clip->top, clip->right, clip->bottom);
    limit = rgnCombine(limit, r, RgnOp::And);
  }
  Region moved = area;
  rgnOffset(moved, dx, dy);
  moved = rgnCombine(moved, limit, RgnOp::And);
  if (dcDraws(*dc) && !rgnEmpty(moved) && (dx || dy)) {
    // In place, in the scroll's direction: a row is overwritten only after the
    // rows that read from it, and within a row (dy 0) likewise span by span.
    Surface& sf = *dc->surface;
    const int32_t ox = dc->origin.x, oy = dc->origin.y;
    const size_t nb = moved.bands.size();
    for (size_t bi = 0; bi < nb; ++bi) {
      const Band& b = moved.bands[dy > 0 ? nb - 1 - bi : bi];
      for (int32_t k = 0; k < b.y2 - b.y1; ++k) {
        int32_t y = dy > 0 ? b.y2 - 1 - k : b.y1 + k;
        uint32_t* to = sf.row(y + oy);
        const uint32_t* from = sf.row(y - dy + oy);
        for (uint32_t si = 0; si < b.count; ++si) {
          const Span& sp = moved.spans[b.first + (dx > 0 ? b.count - 1 - si : si)];
          std::memmove(to + (sp.x1 + ox), from + (sp.x1 + ox - dx),
                       static_cast<size_t>(sp.x2 - sp.x1) * sizeof(uint32_t));
        }
      }
    }
  }
  Region uncovered = rgnCombine(rgnCombine(area, limit, RgnOp::And), moved, RgnOp::Diff);
  if (RegionObj* u = regionGet(update)) u->rgn = uncovered;
  if (updateRect) *updateRect = rgnBox(uncovered);
  return TRUE;
}
