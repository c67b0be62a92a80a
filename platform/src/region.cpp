/*
 * Builds, combines and queries regions held as sorted bands of rows with sorted x spans. New bands
 * go through appendBand, which drops empty ones and joins equal neighbours; that keeps one list
 * per area, which rgnKind and rgnEqual depend on. rgnCombine cuts both inputs into shared row
 * slabs, lets combineSpans merge the spans of each slab, and appends the results top to bottom.
 */
#include "platform/src/region.h"

#include <algorithm>
#include <climits>

#include "platform/win/gdi.h"

namespace platform::gdi {
namespace {

// The view points into r.spans and is void once that vector changes.
std::span<const Span> bandSpans(const Region& r, const Band& b) {
  return {r.spans.data() + b.first, b.count};
}

// Appends a band [y1, y2) with the spans, merging it into the last band when
// they touch and hold the same spans.
void appendBand(Region& r, int32_t y1, int32_t y2, std::span<const Span> spans) {
  // Empty rows are not stored; they show up as a gap between bands.
  if (spans.empty() || y1 >= y2) return;
  if (!r.bands.empty()) {
    Band& last = r.bands.back();
    if (last.y2 == y1 && last.count == spans.size() && std::equal(spans.begin(), spans.end(), r.spans.begin() + last.first)) {
      last.y2 = y2;
      return;
    }
  }
  // The start index is the size of r.spans before the insert below, so the band must be pushed
  // first. The incoming spans must not view r.spans itself, which may move as it grows.
  r.bands.push_back(Band{y1, y2, static_cast<uint32_t>(r.spans.size()), static_cast<uint32_t>(spans.size())});
  r.spans.insert(r.spans.end(), spans.begin(), spans.end());
}

// Every operation gives false outside both inputs, so a sweep always ends with its last span
// closed.
bool keep(RgnOp op, bool a, bool b) {
  switch (op) {
    case RgnOp::And: return a && b;
    case RgnOp::Or: return a || b;
    case RgnOp::Xor: return a != b;
    case RgnOp::Diff: return a && !b;
  }
  return false;
}

void combineSpans(std::span<const Span> a, std::span<const Span> b, RgnOp op, std::vector<Span>& out) {
  out.clear();
  // These count edges, not spans: i / 2 is the span, and an odd i means its right end.
  size_t i = 0, j = 0;
  bool inA = false, inB = false;
  int64_t start = 0;
  bool open = false;
  // Sweep over the edges of both lists in x order.
  while (i < a.size() * 2 || j < b.size() * 2) {
    int64_t xa = i < a.size() * 2 ? (i % 2 ? a[i / 2].x2 : a[i / 2].x1) : INT64_MAX;
    int64_t xb = j < b.size() * 2 ? (j % 2 ? b[j / 2].x2 : b[j / 2].x1) : INT64_MAX;
    int64_t x = std::min(xa, xb);
    // Edges at the same x are both consumed before the test, so a state that exists only between
    // them never opens or closes a span. For Xor of [0, 5) and [3, 8) the sweep yields [0, 3) and
    // [5, 8).
    if (xa == x) { inA = !(i % 2); ++i; }
    if (xb == x) { inB = !(j % 2); ++j; }
    bool in = keep(op, inA, inB);
    if (in && !open) {
      start = x;
      open = true;
    } else if (!in && open) {
      if (!out.empty() && out.back().x2 == start) out.back().x2 = static_cast<int32_t>(x);
      else if (x > start) out.push_back(Span{static_cast<int32_t>(start), static_cast<int32_t>(x)});
      open = false;
    }
  }
}

}  // namespace

void rgnClear(Region& r) {
  r.bands.clear();
  r.spans.clear();
}

// Reversed corners are swapped; zero width or height leaves the region empty.
void rgnSetRect(Region& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  rgnClear(r);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  Span s{left, right};
  if (left < right) appendBand(r, top, bottom, {&s, 1});
}

bool rgnEmpty(const Region& r) { return r.bands.empty(); }

RECT rgnBox(const Region& r) {
  if (r.bands.empty()) return RECT{};
  // Bands and spans are sorted, so the first and last bands give the height, and the end spans of
  // each band give the width.
  RECT b{INT32_MAX, r.bands.front().y1, INT32_MIN, r.bands.back().y2};
  for (const Band& band : r.bands) {
    b.left = std::min(b.left, r.spans[band.first].x1);
    b.right = std::max(b.right, r.spans[band.first + band.count - 1].x2);
  }
  return b;
}

int rgnKind(const Region& r) {
  if (r.bands.empty()) return NULLREGION;
  return r.bands.size() == 1 && r.bands[0].count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

Region rgnCombine(const Region& a, const Region& b, RgnOp op) {
  // Built apart from the inputs, so callers may assign the result back to a or b.
  Region out;
  std::vector<int32_t> ys;
  ys.reserve((a.bands.size() + b.bands.size()) * 2);
  for (const Band& band : a.bands) { ys.push_back(band.y1); ys.push_back(band.y2); }
  for (const Band& band : b.bands) { ys.push_back(band.y1); ys.push_back(band.y2); }
  // Between two neighbouring cut rows neither input changes. Rows [0, 10) and [5, 15) give slabs
  // 0-5, 5-10 and 10-15; under Or with equal spans, appendBand joins them back into [0, 15).
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  size_t ia = 0, ib = 0;
  std::vector<Span> spans;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    int32_t y1 = ys[k], y2 = ys[k + 1];
    while (ia < a.bands.size() && a.bands[ia].y2 <= y1) ++ia;
    while (ib < b.bands.size() && b.bands[ib].y2 <= y1) ++ib;
    std::span<const Span> sa, sb;
    // The loops above left a band ending below y1, so if it also starts by y1 it covers the whole
    // slab.
    if (ia < a.bands.size() && a.bands[ia].y1 <= y1) sa = bandSpans(a, a.bands[ia]);
    if (ib < b.bands.size() && b.bands[ib].y1 <= y1) sb = bandSpans(b, b.bands[ib]);
    combineSpans(sa, sb, op, spans);
    appendBand(out, y1, y2, spans);
  }
  return out;
}

void rgnOffset(Region& r, int32_t dx, int32_t dy) {
  // Saturate instead of wrapping, so a far offset cannot turn a region inside out.
  auto add = [](int32_t v, int32_t d) {
    int64_t s = static_cast<int64_t>(v) + d;
    return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
  };
  for (Band& b : r.bands) { b.y1 = add(b.y1, dy); b.y2 = add(b.y2, dy); }
  for (Span& s : r.spans) { s.x1 = add(s.x1, dx); s.x2 = add(s.x2, dx); }
  // Saturation can collapse bands or spans; rebuild to keep the list canonical.
  Region fixed;
  std::vector<Span> spans;
  for (const Band& b : r.bands) {
    spans.clear();
    for (const Span& s : bandSpans(r, b))
      if (s.x1 < s.x2) spans.push_back(s);
    // Bands squeezed to zero height are dropped here, as are those left without spans.
    appendBand(fixed, b.y1, b.y2, spans);
  }
  r = std::move(fixed);
}

// Finds the first band ending after y, then checks that it has started. With bands [0, 5) and [8,
// 12), row 6 finds the second and returns nullptr. The pointer lasts only until r.bands changes.
const Band* rgnBandAt(const Region& r, int32_t y) {
  auto it = std::upper_bound(r.bands.begin(), r.bands.end(), y, [](int32_t v, const Band& b) { return v < b.y2; });
  if (it == r.bands.end() || it->y1 > y) return nullptr;
  return &*it;
}

bool rgnContains(const Region& r, int32_t x, int32_t y) {
  const Band* b = rgnBandAt(r, y);
  if (!b) return false;
  for (const Span& s : bandSpans(r, *b))
    if (x >= s.x1 && x < s.x2) return true;
  return false;
}

bool rgnEqual(const Region& a, const Region& b) {
  if (a.bands.size() != b.bands.size() || a.spans != b.spans) return false;
  for (size_t i = 0; i < a.bands.size(); ++i)
    if (a.bands[i].y1 != b.bands[i].y1 || a.bands[i].y2 != b.bands[i].y2 || a.bands[i].count != b.bands[i].count)
      return false;
  return true;
}

std::vector<RECT> rgnRects(const Region& r) {
  std::vector<RECT> out;
  for (const Band& b : r.bands)
    for (const Span& s : bandSpans(r, b)) out.push_back(RECT{s.x1, b.y1, s.x2, b.y2});
  return out;
}

// Overlapping rectangles merge through the union, and empty ones add nothing.
Region rgnFromRects(std::span<const RECT> rects) {
  Region acc, one;
  for (const RECT& rc : rects) {
    rgnSetRect(one, rc.left, rc.top, rc.right, rc.bottom);
    acc = rgnCombine(acc, one, RgnOp::Or);
  }
  return acc;
}

void rgnAppendRow(Region& r, int32_t y, std::span<const Span> spans) {
  // The band's end, y + 1, would not fit in an int32_t.
  if (y == INT32_MAX) return;
  appendBand(r, y, y + 1, spans);
}

}  // namespace platform::gdi
