// Lays a string out along the font's escapement and renders it into 1-bit
// masks: the glyphs with underline and strike-out, and the cell box that an
// opaque background fills.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "platform/src/font_internal.h"

namespace platform::font {
namespace {

// A point in device pixels, exact (16.16 inputs convert without loss).
struct PointD {
  double x, y;
};
using Quad = std::array<PointD, 4>;

// Device coordinates are held well inside 32 bits, so glyph offsets and box
// edges added to them cannot overflow; text that far out is never visible.
constexpr int64_t kFar = int64_t{1} << 30;
int32_t held(int64_t v) { return static_cast<int32_t>(std::clamp(v, -kFar, kFar)); }
int32_t heldD(double v) { return static_cast<int32_t>(std::clamp(v, double(-kFar), double(kFar))); }

struct Box {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  void add(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (l >= r || t >= b) return;
    left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, b);
  }
  bool empty() const { return left >= right || top >= bottom; }
};

void allocate(Mask& m, const Box& b) {
  if (b.empty()) return;
  m.left = b.left, m.top = b.top, m.width = b.right - b.left, m.height = b.bottom - b.top;
  m.bits.assign(static_cast<size_t>(m.width) * static_cast<size_t>(m.height), 0);
}

Box quadBox(const Quad& q) {
  double l = q[0].x, r = q[0].x, t = q[0].y, b = q[0].y;
  for (const PointD& p : q) l = std::min(l, p.x), r = std::max(r, p.x), t = std::min(t, p.y), b = std::max(b, p.y);
  Box box;
  box.add(heldD(std::floor(l)), heldD(std::floor(t)), heldD(std::ceil(r)), heldD(std::ceil(b)));
  return box;
}

// Sets the pixels whose centres lie inside the convex quad (left and top
// edges in, right and bottom out), so an upright box of whole pixels fills
// exactly its pixels.
void fillQuad(Mask& m, const Quad& q) {
  for (int32_t row = 0; row < m.height; ++row) {
    double cy = m.top + row + 0.5;
    double xl = INFINITY, xr = -INFINITY;
    for (size_t i = 0; i < 4; ++i) {
      const PointD& a = q[i];
      const PointD& b = q[(i + 1) % 4];
      if ((a.y <= cy && cy < b.y) || (b.y <= cy && cy < a.y)) {
        double x = a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y);
        xl = std::min(xl, x), xr = std::max(xr, x);
      }
    }
    if (!(xl < xr)) continue;
    // Centre cx = left + col + 0.5 must satisfy xl <= cx < xr.
    int32_t c0 = std::max(0, static_cast<int32_t>(std::ceil(xl - 0.5 - m.left)));
    int32_t c1 = std::min(m.width, static_cast<int32_t>(std::ceil(xr - 0.5 - m.left)));
    for (int32_t c = c0; c < c1; ++c)
      m.bits[static_cast<size_t>(row) * static_cast<size_t>(m.width) + static_cast<size_t>(c)] = 1;
  }
}

}  // namespace

TextRun renderText(Font& f, int32_t x, int32_t y, UINT align, std::string_view bytes, const INT* dx,
                   const RECT* limit) {
  TextRun run;
  const size_t n = bytes.size();
  std::vector<int64_t> pen(n + 1, 0);
  for (size_t i = 0; i < n; ++i)
    pen[i + 1] = pen[i] + (dx ? dx[i] : f.advance[static_cast<uint8_t>(bytes[i])]);
  const int64_t width = pen[n];

  int64_t hx = 0;  // along the baseline, from the reference point
  if ((align & TA_CENTER) == TA_CENTER)
    hx = -width / 2;
  else if (align & TA_RIGHT)
    hx = -width;
  int64_t vy = f.tm.tmAscent;  // down from the reference point to the baseline
  if ((align & TA_BASELINE) == TA_BASELINE)
    vy = 0;
  else if (align & TA_BOTTOM)
    vy = -f.tm.tmDescent;

  const int64_t c = f.cosE, s = f.sinE;
  // Text space: u along the baseline, v downwards across it.
  auto device = [&](double u, double v) {
    return PointD{x + (u * c + v * s) / 65536.0, y + (-u * s + v * c) / 65536.0};
  };
  auto devicePixel = [&](int64_t u, int64_t v) {
    return POINT{held(x + ((u * c + v * s + 0x8000) >> 16)), held(y + ((-u * s + v * c + 0x8000) >> 16))};
  };

  int64_t endU = (align & TA_CENTER) == TA_CENTER ? 0 : ((align & TA_RIGHT) ? -width : width);
  run.end = devicePixel(endU, 0);
  if (n == 0) return run;

  // The cell: the run's extent by the font's height, turned with the text.
  const double u0 = static_cast<double>(std::min(hx, hx + width)), u1 = static_cast<double>(std::max(hx, hx + width));
  const double v0 = static_cast<double>(vy - f.tm.tmAscent), v1 = static_cast<double>(vy + f.tm.tmDescent);
  const Quad cell{device(u0, v0), device(u1, v0), device(u1, v1), device(u0, v1)};

  Box limitBox;
  if (limit) limitBox.add(limit->left, limit->top, limit->right, limit->bottom);
  auto clipToLimit = [&](Box b) {
    if (limit) {
      b.left = std::max(b.left, limitBox.left), b.top = std::max(b.top, limitBox.top);
      b.right = std::min(b.right, limitBox.right), b.bottom = std::min(b.bottom, limitBox.bottom);
    }
    return b;
  };
  allocate(run.cell, clipToLimit(quadBox(cell)));
  if (width != 0) fillQuad(run.cell, cell);
  if (limit && limitBox.empty()) return run;

  // Glyphs that cannot reach the limit are not even rendered: none strays
  // further from its origin than the widest glyph plus the cell height.
  const int32_t reach = f.tm.tmMaxCharWidth + f.tm.tmHeight + 2;
  struct Placed {
    const Glyph* g = nullptr;
    int32_t x = 0, y = 0;
  };
  std::vector<Placed> placed(n);
  std::vector<Glyph> scratch(n);  // holds glyphs too large for the cache
  Box inkBox;
  for (size_t i = 0; i < n; ++i) {
    POINT o = devicePixel(hx + pen[i], vy);
    if (limit && (o.x + reach <= limitBox.left || o.x - reach >= limitBox.right || o.y + reach <= limitBox.top ||
                  o.y - reach >= limitBox.bottom))
      continue;
    const Glyph& g = glyph(f, static_cast<uint8_t>(bytes[i]), scratch[i]);
    placed[i] = Placed{&g, o.x + g.left, o.y - g.top};
    inkBox.add(placed[i].x, placed[i].y, placed[i].x + g.width, placed[i].y + g.height);
  }
  std::vector<Quad> bands;
  auto band = [&](double top, double thickness) {
    double w0 = static_cast<double>(hx), w1 = static_cast<double>(hx + width);
    double b0 = static_cast<double>(vy) + top, b1 = b0 + thickness;
    bands.push_back({device(w0, b0), device(w1, b0), device(w1, b1), device(w0, b1)});
    Box bb = quadBox(bands.back());
    inkBox.add(bb.left, bb.top, bb.right, bb.bottom);
  };
  if (width > 0 && f.lf.lfUnderline) band(f.underlinePos - f.underlineThickness / 2, f.underlineThickness);
  if (width > 0 && f.lf.lfStrikeOut) band(-f.strikePos, f.strikeThickness);

  allocate(run.ink, clipToLimit(inkBox));
  Mask& m = run.ink;
  if (m.bits.empty()) return run;
  for (const Placed& p : placed) {
    if (!p.g) continue;
    const Glyph& g = *p.g;
    const int32_t r0 = std::max(0, m.top - p.y), r1 = std::min(g.height, m.top + m.height - p.y);
    const int32_t c0 = std::max(0, m.left - p.x), c1 = std::min(g.width, m.left + m.width - p.x);
    for (int32_t r = r0; r < r1; ++r) {
      uint8_t* dst = m.bits.data() + static_cast<size_t>(p.y + r - m.top) * static_cast<size_t>(m.width);
      const uint8_t* src = g.bits.data() + static_cast<size_t>(r) * static_cast<size_t>(g.width);
      for (int32_t col = c0; col < c1; ++col) dst[p.x + col - m.left] |= src[col];
    }
  }
  for (const Quad& q : bands) fillQuad(m, q);
  return run;
}

}  // namespace platform::font
