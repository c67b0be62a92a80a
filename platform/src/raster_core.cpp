/*
 * Turns lines, wide strokes, polygons, ellipses and rounded rectangles into half-open horizontal
 * pixel spans, and paints spans through raster operations. Painting meets in paintSpan, which cuts
 * a span to the target's box and clip region before fillRow writes pixels; solid thin lines under
 * a one-rectangle clip write straight to the surface instead. Wide strokes are first gathered in a
 * Coverage, whose merged spans let paintCoverage touch each pixel once even when the result
 * depends on the old pixel. Apart from wide strokes, which use doubles, edges are worked out in
 * whole numbers.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/src/raster.h"
#include "platform/win/gdi.h"

namespace platform::gdi {
namespace {

using i128 = __int128;

// Rounds toward minus infinity, where the built-in division rounds toward zero: for -3 / 2 the
// quotient is -1 with remainder -1, so q drops to -2. Edge and ellipse positions left of zero
// depend on this.
int64_t floorDiv(i128 a, int64_t b) {  // b > 0
  i128 q = a / b;
  if ((a % b) < 0) --q;
  return static_cast<int64_t>(q);
}

// The floating-point root is only an estimate; the two loops then move it to the exact floor of
// the root.
uint64_t isqrt(unsigned __int128 v) {
  uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<long double>(v)));
  while (static_cast<unsigned __int128>(s) * s > v) --s;
  while (static_cast<unsigned __int128>(s + 1) * (s + 1) <= v) ++s;
  return s;
}

// Does no clipping: the caller must pass x1 and x2 already inside the row.
inline void fillRow(uint32_t* row, int32_t x1, int32_t x2, int64_t y, const Paint& p) {
  if (!p.pattern) {
    if (p.rop2 == R2_COPYPEN) {
      // The check matters because a negative length cast to size_t would become huge.
      if (x2 > x1) fillPixels(row + x1, static_cast<size_t>(x2 - x1), p.color);
    } else if (p.rop2 == R2_XORPEN) {
      for (int32_t x = x1; x < x2; ++x) row[x] ^= p.color;
    } else if (p.rop2 != R2_NOP) {
      for (int32_t x = x1; x < x2; ++x) row[x] = rop2Apply(p.rop2, p.color, row[x]);
    }
    return;
  }
  // The pattern is 8 by 8 pixels, anchored at orgX and orgY. Masking with 7 also wraps negative
  // offsets the right way: one row above the origin gives -1 & 7 = 7, the last pattern row.
  const uint32_t* prow = p.pattern + ((y - p.orgY) & 7) * 8;
  for (int32_t x = x1; x < x2; ++x) row[x] = rop2Apply(p.rop2, prow[(x - p.orgX) & 7], row[x]);
}

inline bool simpleClip(const Target& t) { return t.clip->bands.size() == 1 && t.clip->bands[0].count == 1; }

// Steps one pixel at a time along the longer axis and carries the shorter one as quotient q and
// remainder r. The end point b is not visited, so joined segments share a vertex without drawing
// it twice, and a zero-length line visits nothing. From (0,0) to (4,2) it visits (0,0), (1,1),
// (2,1) and (3,2).
template <class Visit>
void walk(Pt64 a, Pt64 b, const RECT* limit, Visit&& visit) {
  int64_t dx = b.x - a.x, dy = b.y - a.y;
  // A tie counts as x-major, so an exact diagonal steps in x.
  bool xMajor = std::llabs(dx) >= std::llabs(dy);
  int64_t aMaj = xMajor ? std::llabs(dx) : std::llabs(dy);
  int64_t aMin = xMajor ? std::llabs(dy) : std::llabs(dx);
  if (aMaj == 0) return;
  int64_t sMaj = (xMajor ? dx : dy) < 0 ? -1 : 1;
  int64_t sMin = (xMajor ? dy : dx) < 0 ? -1 : 1;
  int64_t maj0 = xMajor ? a.x : a.y, min0 = xMajor ? a.y : a.x;
  int64_t i0 = 0, i1 = aMaj;
  int64_t minLo = INT64_MIN, minHi = INT64_MAX;
  if (limit) {
    int64_t lo = xMajor ? limit->left : limit->top, hi = (xMajor ? limit->right : limit->bottom) - int64_t{1};
    minLo = xMajor ? limit->top : limit->left;
    minHi = (xMajor ? limit->bottom : limit->right) - int64_t{1};
    // Jumps straight to the steps whose major coordinate lies in the limit, so a far-off start
    // costs no looping. Going left from x = 15 with a right limit of 10, hi is 9 and i0 becomes 6,
    // which lands on pixel 9.
    if (sMaj > 0) {
      i0 = std::max(i0, lo - maj0);
      i1 = std::min(i1, hi - maj0 + 1);
    } else {
      i0 = std::max(i0, maj0 - hi);
      i1 = std::min(i1, maj0 - lo + 1);
    }
    if (i0 >= i1) return;
  }
  // Minor offset at step i is round(i * aMin / aMaj), halves rounded up.
  const int64_t den = 2 * aMaj, step = 2 * aMin;
  // Starts the rounding state as if all i0 skipped steps had been taken, so a clipped line hits
  // the same pixels as an unclipped one. The product can exceed 64 bits, hence i128.
  i128 num = static_cast<i128>(2) * i0 * aMin + aMaj;
  int64_t q = static_cast<int64_t>(num / den), r = static_cast<int64_t>(num % den);
  for (int64_t i = i0; i < i1; ++i) {
    int64_t mn = min0 + sMin * q;
    // Only the major axis was cut above, so steps that have not yet reached the limit on the minor
    // axis pass through here unvisited.
    if (mn >= minLo && mn <= minHi) {
      int64_t mj = maj0 + sMaj * i;
      if (xMajor) visit(mj, mn);
      else visit(mn, mj);
    } else if (sMin > 0 ? mn > minHi : mn < minLo) {
      break;  // moving away from the limit
    }
    r += step;
    // One subtraction is enough, as aMin <= aMaj keeps step within den.
    if (r >= den) {
      r -= den;
      ++q;
    }
  }
}

struct Edge {
  // The edge crosses rows [y0, y1), so a vertex shared by two edges is not counted twice on one
  // row.
  int64_t y0, y1;
  int64_t q, r, den, qa, ra;  // x = ceil((q*den + r) / den) at the current row
  // 1 for an edge given top to bottom, -1 for one that was flipped; only the winding rule uses it.
  int dir;
};

// Scan-converts polygons into rows [top, bottom), calling emit(y, x1, x2) for
// each span, left to right within a row; spans of a row never overlap.
template <class Emit>
void scanPolygon(std::span<const Pt64> pts, std::span<const int> counts, bool winding, int64_t top, int64_t bottom,
                 Emit&& emit) {
  std::vector<Edge> edges;
  size_t base = 0;
  for (int n : counts) {
    // A negative or overlong count ends the input here, but the edges of earlier sub-polygons are
    // still filled.
    if (n < 0 || base + static_cast<size_t>(n) > pts.size()) break;
    for (int i = 0; i < n; ++i) {
      Pt64 a = pts[base + i], b = pts[base + (i + 1) % n];
      // A horizontal edge crosses no row centre.
      if (a.y == b.y) continue;
      int dir = 1;
      if (a.y > b.y) {
        std::swap(a, b);
        dir = -1;
      }
      Edge e{a.y, b.y, 0, 0, 0, 0, 0, dir};
      int64_t dy = b.y - a.y, dx = b.x - a.x;
      e.den = 2 * dy;
      // Crossing at row y (centre y + 0.5), first pixel centre at or right of it.
      int64_t yStart = std::max(a.y, top);
      // The crossing is a.x + (y + 0.5 - a.y) * dx / dy, less half a pixel, all over 2 * dy. For
      // an edge from (0,0) to (1,2), row 0 gives num = -1 and den = 4, so q = -1, r = 3 and x =
      // ceil(-1/4) = 0; row 1 gives x = 1.
      i128 num = static_cast<i128>(2) * a.x * dy + static_cast<i128>(2 * (yStart - a.y) + 1) * dx - dy;
      e.q = floorDiv(num, e.den);
      e.r = static_cast<int64_t>(num - static_cast<i128>(e.q) * e.den);
      // The change per row, split so that ra lies in [0, den) even for edges leaning left. Then r
      // + ra stays below 2 * den and a single carry is enough.
      e.qa = floorDiv(static_cast<i128>(2) * dx, e.den);
      e.ra = 2 * dx - e.qa * e.den;
      edges.push_back(e);
    }
    base += static_cast<size_t>(n);
  }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  int64_t minY = edges.front().y0, maxY = minY;
  for (const Edge& e : edges) maxY = std::max(maxY, e.y1);
  int64_t y = std::max(minY, top), yEnd = std::min(maxY, bottom);
  // Holds pointers into edges, which must not grow or be reordered from here on.
  std::vector<Edge*> active;
  std::vector<std::pair<int64_t, int>> xs;
  active.reserve(edges.size());
  xs.reserve(edges.size());
  size_t next = 0;
  for (; y < yEnd; ++y) {
    // Each edge must join on exactly the row its q and r were computed for, the later of y0 and
    // top. Rows advance one by one and gap skipping lands on the next y0, so this holds. Edges
    // that end at or above the first row are passed over.
    while (next < edges.size() && edges[next].y0 <= y) {
      if (edges[next].y1 > y) active.push_back(&edges[next]);
      ++next;
    }
    if (active.empty()) {
      if (next >= edges.size()) break;
      y = std::max(y, edges[next].y0 - 1);  // skip the gap between sub-polygons
      continue;
    }
    xs.clear();
    for (Edge* e : active) {
      // Insertion sort: rows cross few edges.
      std::pair<int64_t, int> v{e->q + (e->r > 0 ? 1 : 0), e->dir};
      size_t i = xs.size();
      xs.push_back(v);
      while (i > 0 && xs[i - 1].first > v.first) {
        xs[i] = xs[i - 1];
        --i;
      }
      xs[i] = v;
    }
    auto push = [&](int64_t x1, int64_t x2) {
      if (x1 < x2) emit(y, x1, x2);
    };
    if (!winding) {
      // Closed outlines cross a row an even number of times, so crossings pair up as enter and
      // leave.
      for (size_t i = 0; i + 1 < xs.size(); i += 2) push(xs[i].first, xs[i + 1].first);
    } else {
      // A span runs from where the sum of directions leaves zero to where it returns. Crossings 2,
      // 4, 6, 9 with directions +1, +1, -1, -1 give [2, 9), where the alternate rule gives [2, 4)
      // and [6, 9).
      int w = 0;
      int64_t start = 0;
      for (auto& [x, d] : xs) {
        int before = w;
        w += d;
        if (before == 0 && w != 0) start = x;
        else if (before != 0 && w == 0) push(start, x);
      }
    }
    size_t k = 0;
    for (Edge* e : active) {
      // Branch-free step: the carry is unpredictable on slanted edges.
      e->r += e->ra;
      int64_t carry = e->r >= e->den;
      e->r -= carry * e->den;
      e->q += e->qa + carry;
      // Keeps only edges that also cross the next row, packing them to the front in place.
      if (e->y1 > y + 1) active[k++] = e;
    }
    active.resize(k);
  }
}

}  // namespace

// Code minus one is a four-bit truth table indexed by 2 * p + d. R2_COPYPEN is 13, so t = 12 sets
// the two entries where p is 1 and the result is p. The top byte of the result is cleared.
uint32_t rop2Apply(int code, uint32_t p, uint32_t d) {
  uint32_t t = static_cast<uint32_t>(code - 1), r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  return r & 0x00FFFFFFu;
}

// The code is an eight-entry truth table, with p, s and d as bits 2, 1 and 0 of the index. Code
// 0xCC sets entries 2, 3, 6 and 7, those where s is 1, so it copies the source.
uint32_t rop3Apply(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int k = 0; k < 8; ++k) {
    if (!(code >> k & 1)) continue;
    r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
  }
  return r & 0x00FFFFFFu;
}

// Only rows inside the box get storage. A range that misses the box leaves rows empty, and
// coverageAdd then ignores every span.
Coverage coverageFor(const Target& t, int64_t top, int64_t bottom) {
  Coverage c;
  c.y0 = std::max<int64_t>(top, t.box.top);
  int64_t y1 = std::min<int64_t>(bottom, t.box.bottom);
  if (y1 > c.y0) c.rows.resize(static_cast<size_t>(y1 - c.y0));
  return c;
}

// Keeps each row sorted with gaps between its spans. Adding [3, 5) to [0, 3) and [5, 8) absorbs
// both neighbours and leaves [0, 8).
void coverageAdd(Coverage& c, int64_t y, int64_t x1, int64_t x2) {
  if (y < c.y0 || y >= c.y0 + static_cast<int64_t>(c.rows.size()) || x1 >= x2) return;
  x1 = std::clamp<int64_t>(x1, INT32_MIN, INT32_MAX);
  x2 = std::clamp<int64_t>(x2, INT32_MIN, INT32_MAX);
  auto& row = c.rows[static_cast<size_t>(y - c.y0)];
  Span s{static_cast<int32_t>(x1), static_cast<int32_t>(x2)};
  // Insert and merge overlapping or touching spans; rows hold few spans.
  auto it = std::lower_bound(row.begin(), row.end(), s, [](const Span& a, const Span& b) { return a.x2 < b.x1; });
  while (it != row.end() && it->x1 <= s.x2) {
    s.x1 = std::min(s.x1, it->x1);
    s.x2 = std::max(s.x2, it->x2);
    it = row.erase(it);
  }
  row.insert(it, s);
}

void paintSpan(const Target& t, int64_t y, int64_t x1, int64_t x2, const Paint& p) {
  if (y < t.box.top || y >= t.box.bottom) return;
  x1 = std::max<int64_t>(x1, t.box.left);
  x2 = std::min<int64_t>(x2, t.box.right);
  // The cut to the box comes before the casts to int32_t, so far-off 64-bit coordinates cannot
  // wrap.
  if (x1 >= x2) return;
  uint32_t* row = t.surface->row(static_cast<int32_t>(y));
  if (simpleClip(t)) {  // the box is the clip
    fillRow(row, static_cast<int32_t>(x1), static_cast<int32_t>(x2), y, p);
    return;
  }
  const Band* band = rgnBandAt(*t.clip, static_cast<int32_t>(y));
  if (!band) return;
  for (uint32_t i = 0; i < band->count; ++i) {
    const Span& s = t.clip->spans[band->first + i];
    int64_t a = std::max<int64_t>(x1, s.x1), b = std::min<int64_t>(x2, s.x2);
    if (a < b) fillRow(row, static_cast<int32_t>(a), static_cast<int32_t>(b), y, p);
  }
}

void paintCoverage(const Target& t, const Coverage& c, const Paint& p) {
  for (size_t i = 0; i < c.rows.size(); ++i)
    for (const Span& s : c.rows[i]) paintSpan(t, c.y0 + static_cast<int64_t>(i), s.x1, s.x2, p);
}

// Going through paintSpan gives a single pixel the same clipping and pattern handling as a span.
void paintPixel(const Target& t, int64_t x, int64_t y, const Paint& p) { paintSpan(t, y, x, x + 1, p); }

void paintRegion(const Target& t, const Region& r, const Paint& p) {
  for (const Band& b : r.bands) {
    // Cutting the rows here avoids looping over those outside the box; paintSpan cuts x.
    int64_t y1 = std::max<int64_t>(b.y1, t.box.top), y2 = std::min<int64_t>(b.y2, t.box.bottom);
    for (int64_t y = y1; y < y2; ++y)
      for (uint32_t i = 0; i < b.count; ++i) paintSpan(t, y, r.spans[b.first + i].x1, r.spans[b.first + i].x2, p);
  }
}

void lineWalk(Pt64 a, Pt64 b, const RECT* limit, const std::function<void(int64_t, int64_t)>& visit) {
  walk(a, b, limit, visit);
}

void drawThinLine(const Target& t, Pt64 a, Pt64 b, const Paint& p) {
  if (rgnEmpty(*t.clip)) return;
  Surface& s = *t.surface;
  // With a one-rectangle clip, walk's limit is the whole clip test, so visited pixels can be
  // written without another check.
  if (simpleClip(t) && !p.pattern) {
    uint32_t* px = s.pixels;
    const ptrdiff_t stride = s.stride;
    if (p.rop2 == R2_COPYPEN) {
      const uint32_t c = p.color;
      walk(a, b, &t.box, [&](int64_t x, int64_t y) { px[y * stride + x] = c; });
    } else {
      walk(a, b, &t.box, [&](int64_t x, int64_t y) {
        uint32_t& d = px[y * stride + x];
        d = rop2Apply(p.rop2, p.color, d);
      });
    }
    return;
  }
  walk(a, b, &t.box, [&](int64_t x, int64_t y) {
    if (rgnContains(*t.clip, static_cast<int32_t>(x), static_cast<int32_t>(y))) paintPixel(t, x, y, p);
  });
}

// Each segment is covered as a rectangle with a disc of the pen's width at both ends, which also
// rounds the joins. Pixel centres sit on whole coordinates here, unlike the half-pixel centres of
// scanPolygon.
void addWideStroke(Coverage& c, std::span<const Pt64> pts, bool closed, int width) {
  if (pts.empty() || c.rows.empty()) return;
  const double rad = width / 2.0;
  const double off = (width % 2 == 0) ? -0.5 : 0.0;  // even widths straddle the centre line
  const double r2 = rad * rad;
  auto segment = [&](Pt64 pa, Pt64 pb) {
    double ax = pa.x + off, ay = pa.y + off, bx = pb.x + off, by = pb.y + off;
    double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy, rl = rad * std::sqrt(len2);
    int64_t yTop = std::max<int64_t>(static_cast<int64_t>(std::floor(std::min(ay, by) - rad)), c.y0);
    int64_t yBot = std::min<int64_t>(static_cast<int64_t>(std::ceil(std::max(ay, by) + rad)) + 1,
                                     c.y0 + static_cast<int64_t>(c.rows.size()));
    for (int64_t y = yTop; y < yBot; ++y) {
      // An inverted interval means nothing is covered yet. The disc and rectangle parts together
      // form one convex shape, so a single lo and hi describe the row.
      double lo = INFINITY, hi = -INFINITY, fy = static_cast<double>(y);
      for (auto [cx, cy] : {std::pair{ax, ay}, std::pair{bx, by}}) {
        double h2 = r2 - (fy - cy) * (fy - cy);
        if (h2 > 0) {
          double h = std::sqrt(h2);
          lo = std::min(lo, cx - h);
          hi = std::max(hi, cx + h);
        }
      }
      if (len2 > 0) {
        // |cross| < rad*len and 0 <= dot <= len2, both linear in x.
        double l1 = -INFINITY, h1 = INFINITY;
        // Narrows l1 and h1 to the x values that meet the condition. With coef 0 the condition
        // does not depend on x, so it either changes nothing or empties the interval for good.
        auto clampLinear = [&](double coef, double k, double a, double b) {  // a < coef*x + k < b
          if (coef == 0) {
            if (!(k > a && k < b)) { l1 = INFINITY; h1 = -INFINITY; }
            return;
          }
          double u = (a - k) / coef, v = (b - k) / coef;
          if (u > v) std::swap(u, v);
          l1 = std::max(l1, u);
          h1 = std::min(h1, v);
        };
        clampLinear(-dy, dx * (fy - ay) + dy * ax, -rl, rl);
        // The small margin keeps rows level with an end of a vertical segment, where the dot
        // product is 0 or len2 and the strict test would drop them.
        clampLinear(dx, dy * (fy - ay) - dx * ax, -1e-9, len2 + 1e-9);
        if (l1 < h1) {
          lo = std::min(lo, l1);
          hi = std::max(hi, h1);
        }
      }
      // Takes whole x strictly between lo and hi. A width 2 pen at x = 4 has its centre at 3.5; on
      // row 3 of a dot at y = 4, lo is about 2.63 and hi about 4.37, giving [3, 5).
      if (lo < hi) coverageAdd(c, y, static_cast<int64_t>(std::floor(lo)) + 1, static_cast<int64_t>(std::ceil(hi)));
    }
  };
  if (pts.size() == 1) segment(pts[0], pts[0]);
  for (size_t i = 0; i + 1 < pts.size(); ++i) segment(pts[i], pts[i + 1]);
  // With two points the closing segment would only retrace the first.
  if (closed && pts.size() > 2) segment(pts.back(), pts.front());
}

void fillPolygon(const Target& t, std::span<const Pt64> pts, std::span<const int> counts, bool winding,
                 const Paint& p) {
  if (rgnEmpty(*t.clip)) return;
  scanPolygon(pts, counts, winding, t.box.top, t.box.bottom,
              [&](int64_t y, int64_t x1, int64_t x2) { paintSpan(t, y, x1, x2, p); });
}

// Relies on scanPolygon emitting rows top to bottom and spans left to right: a row is gathered
// until y changes, then appended.
Region polygonRegion(std::span<const Pt64> pts, std::span<const int> counts, bool winding) {
  Region r;
  std::vector<Span> row;
  int64_t rowY = INT64_MIN;
  auto flush = [&] {
    if (!row.empty()) rgnAppendRow(r, static_cast<int32_t>(rowY), row);
    row.clear();
  };
  scanPolygon(pts, counts, winding, INT32_MIN, INT32_MAX, [&](int64_t y, int64_t x1, int64_t x2) {
    if (y != rowY) {
      flush();
      rowY = y;
    }
    x1 = std::max<int64_t>(x1, INT32_MIN);
    x2 = std::min<int64_t>(x2, INT32_MAX);
    // Touching spans merge so that the region stays canonical.
    if (!row.empty() && row.back().x2 >= x1) row.back().x2 = static_cast<int32_t>(std::max<int64_t>(row.back().x2, x2));
    else row.push_back(Span{static_cast<int32_t>(x1), static_cast<int32_t>(x2)});
  });
  // The last row has no following row to trigger its flush.
  flush();
  return r;
}

// Works in doubled coordinates so that pixel centres and the ellipse centre are whole numbers. For
// a 4 by 4 box at the origin, row 0 has yy = -3, rest = 7 and xMax = isqrt(112) / 4 = 2, which
// gives [1, 3). Returns false if no pixel centre on the row is inside.
bool ellipseRow(int64_t l, int64_t t, int64_t r, int64_t b, int64_t y, int64_t& x1, int64_t& x2) {
  int64_t w = r - l, h = b - t;
  if (w <= 0 || h <= 0 || y < t || y >= b) return false;
  int64_t yy = 2 * y + 1 - (t + b);
  using u128 = unsigned __int128;
  u128 rest = static_cast<u128>(h) * h - static_cast<u128>(yy * yy);
  int64_t xMax = static_cast<int64_t>(isqrt(static_cast<u128>(w) * w * rest) / static_cast<uint64_t>(h));
  // Pixels whose doubled centre offset 2x+1-(l+r) lies within +-xMax.
  x1 = -floorDiv(static_cast<i128>(-(l + r - 1 - xMax)), 2);  // ceil((l+r-1-xMax)/2)
  x2 = floorDiv(static_cast<i128>(l + r - 1 + xMax), 2) + 1;
  return x1 < x2;
}

bool roundRectRow(int64_t l, int64_t t, int64_t r, int64_t b, int64_t cw, int64_t ch, int64_t y, int64_t& x1,
                  int64_t& x2) {
  if (y < t || y >= b || l >= r) return false;
  cw = std::clamp<int64_t>(cw, 0, r - l);
  ch = std::clamp<int64_t>(ch, 0, b - t);
  // Corners under two pixels are treated as square, and rows between the corner bands span the
  // full width.
  if (cw < 2 || ch < 2 || (y >= t + ch / 2 && y < b - ch / 2)) {
    x1 = l;
    x2 = r;
    return true;
  }
  int64_t et = y < t + ch / 2 ? t : b - ch;
  if (!ellipseRow(l, et, l + cw, et + ch, y, x1, x2)) return false;
  // The ellipse was measured at the left corner; moving its right end by the leftover width
  // stretches the row. With l = 0, r = 10 and 4 by 4 corners, [1, 3) becomes [1, 9).
  x2 += (r - l) - cw;
  return true;
}

}  // namespace platform::gdi
