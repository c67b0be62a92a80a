// The pick rectangle, the last pixel drawn to and the hit flag are process
// wide: the snap assistant and the nearest search set the rectangle before
// they enumerate, and the classes' pick tests draw against it. Pixels are
// saturated to 32 bits and midpoints formed in 64 bits, so a far point at
// high zoom neither overflows nor wraps round into the rectangle.
#include "tools/pick.h"

#include <algorithm>
#include <cmath>

#include "classes/clstool.h"
#include "model/ctm.h"
#include "model/vect.h"

namespace {

RECT rect{};
int64_t lastX = 0, lastY = 0;
int32_t lastCode = 0;
bool hit = false;

int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

int takeHit(int answer) {
  hit = true;
  return answer;
}

// The segment between two pixels against the rectangle.
int segmentTest(int64_t x0, int64_t y0, int32_t c0, int64_t x1, int64_t y1, int32_t c1) {
  if (!c0 || !c1) return takeHit(-1);
  if (c0 & c1) return 0;
  struct Piece {
    int64_t x0, y0, x1, y1;
    int32_t c0, c1, depth;
  };
  Piece stack[40];
  int32_t n = 0;
  stack[n++] = Piece{x0, y0, x1, y1, c0, c1, 0};
  while (n > 0) {
    const Piece p = stack[--n];
    if (p.depth >= 16) return takeHit(1);
    const int64_t mx = (p.x0 + p.x1) / 2, my = (p.y0 + p.y1) / 2;
    const int32_t mc = pickOutcode(mx, my);
    if (!mc) return takeHit(-1);
    if (!(p.c1 & mc)) stack[n++] = Piece{mx, my, p.x1, p.y1, mc, p.c1, p.depth + 1};
    if (!(p.c0 & mc)) stack[n++] = Piece{p.x0, p.y0, mx, my, p.c0, mc, p.depth + 1};
  }
  return 0;
}

int moveToPixel(int64_t x, int64_t y) {
  lastX = x;
  lastY = y;
  lastCode = pickOutcode(x, y);
  return lastCode ? 0 : takeHit(-1);
}

int lineToPixel(int64_t x, int64_t y) {
  const int32_t code = pickOutcode(x, y);
  const int rc = segmentTest(lastX, lastY, lastCode, x, y, code);
  lastX = x;
  lastY = y;
  lastCode = code;
  return rc;
}

}  // namespace

int32_t pickOutcode(int64_t x, int64_t y) {
  return (x < rect.left ? kPickLeft : 0) | (y < rect.top ? kPickAbove : 0) | (x > rect.right ? kPickRight : 0) |
         (y > rect.bottom ? kPickBelow : 0);
}

void pickPixel(const double point[3], int32_t out[2]) {
  const double* m = ctmCurOut();
  double p[4] = {point[0], point[1], point[2], 1};
  if (m) aPtTransform(0x302, point, m, p);
  out[0] = saturate(p[0]);
  out[1] = saturate(p[1]);
}

void pickSetRect(const RECT* r) { rect = *r; }
void pickGetRect(RECT* r) { *r = rect; }

int pickMoveTo(const double point[3]) {
  int32_t px[2];
  pickPixel(point, px);
  return moveToPixel(px[0], px[1]);
}

int pickLineTo(const double point[3]) {
  int32_t px[2];
  pickPixel(point, px);
  return lineToPixel(px[0], px[1]);
}

int pickPolygon(int32_t count, const double (*points)[3]) {
  if (count <= 0) return hit ? 1 : 0;
  // Pixels of the corners; a polygon longer than the buffer is tested by its outline only.
  constexpr int32_t kMax = 64;
  int64_t xs[kMax], ys[kMax];
  const int32_t n = std::min(count, kMax);
  for (int32_t i = 0; i < n; ++i) {
    int32_t px[2];
    pickPixel(points[i], px);
    xs[i] = px[0];
    ys[i] = px[1];
  }
  if (count == n && n >= 3) {
    int32_t pos = 0, neg = 0;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t j = (i + 1) % n;
      const double cross = static_cast<double>(xs[j] - xs[i]) * static_cast<double>(rect.top - ys[i]) -
                           static_cast<double>(ys[j] - ys[i]) * static_cast<double>(rect.left - xs[i]);
      if (cross > 0) ++pos;
      if (cross < 0) ++neg;
    }
    if ((pos > 0) != (neg > 0)) {
      hit = true;
      return 1;
    }
  }
  if (n == count) {
    if (moveToPixel(xs[n - 1], ys[n - 1]) == 0)
      for (int32_t i = 0; i < n; ++i)
        if (lineToPixel(xs[i], ys[i]) != 0) break;
  } else {
    if (pickMoveTo(points[count - 1]) == 0)
      for (int32_t i = 0; i < count; ++i)
        if (pickLineTo(points[i]) != 0) break;
  }
  return hit ? 1 : 0;
}

int pickTakeHit() {
  const bool was = hit;
  hit = false;
  return was ? 1 : 0;
}

void pickConnect() {
  classToolSeams.pickMoveTo = pickMoveTo;
  classToolSeams.pickLineTo = pickLineTo;
  classToolSeams.pickPolygon = pickPolygon;
  classToolSeams.pickTakeHit = pickTakeHit;
}
