#include "preview/thumb.h"

#include <algorithm>
#include <cmath>

// Both axes walk their weight tables with a running remainder: in whole
// numbers a target pixel covers m/n source pixels, so target i ends where
// the remainder comes back to 0, and a straddling pixel's two weights are
// the parts on either side of that edge. Channels are truncated toward
// zero, never rounded, as thumbnails always were.

namespace {

bool feeds(double w) { return w > kThumbNegligible; }
bool moves(double w) { return std::fabs(w) > kThumbNegligible; }

uint8_t channel(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

void writeRow(const std::vector<double>& acc, uint8_t* to) {
  for (size_t i = 0; i < acc.size(); ++i) to[i] = channel(acc[i]);
}

}  // namespace

std::vector<ThumbWeight> thumbWeights(int32_t m, int32_t n) {
  std::vector<ThumbWeight> t;
  if (m <= 0 || n <= 0) return t;
  const bool reduce = n <= m;
  const int64_t count = reduce ? m : n, step = reduce ? n : m, whole = reduce ? m : n;
  const double dm = m;
  t.reserve(static_cast<size_t>(count));
  int64_t b = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t c = b + step;
    if (c > whole) {
      t.push_back({static_cast<double>(whole - b) / dm, static_cast<double>(c - whole) / dm});
      b = c - whole;
      continue;
    }
    const double w0 = reduce ? static_cast<double>(n) / dm : 1.0;
    if (c == whole) {
      t.push_back({w0, -1.0});
      b = 0;
    } else {
      t.push_back({w0, 0.0});
      b = c;
    }
  }
  return t;
}

void thumbReduce(const PreviewBmp& src, ThumbImage* dst) {
  const int32_t w2 = dst->width, h2 = dst->height;
  const std::vector<ThumbWeight> cols = thumbWeights(src.width, w2), rows = thumbWeights(src.height, h2);
  std::vector<double> cur(3 * static_cast<size_t>(w2)), next(cur.size());
  int32_t ty = 0;
  for (int32_t sy = 0; sy < src.height; ++sy) {
    const double rw0 = rows[sy].w0, rw1 = rows[sy].w1;
    const bool down = feeds(rw1);
    const uint8_t* s = src.row(sy);
    double* a = cur.data();
    double* b = next.data();
    // The current target pixel is kept in registers: every location still
    // takes its additions in the same order, without a store and a load
    // between each two.
    double a0 = a[0], a1 = a[1], a2 = a[2], b0 = b[0], b1 = b[1], b2 = b[2];
    int32_t tx = 0;
    for (int32_t sx = 0; sx < src.width; ++sx, s += 3) {
      const double cw0 = cols[sx].w0, cw1 = cols[sx].w1;
      // Guarded so that weights too small to count can never walk past the end.
      const bool across = feeds(cw1) && tx + 1 < w2;
      const double p0 = s[0], p1 = s[1], p2 = s[2];
      const double k00 = rw0 * cw0;
      a0 += p0 * k00;
      a1 += p1 * k00;
      a2 += p2 * k00;
      if (across) {
        const double k01 = rw0 * cw1;
        a[3] += p0 * k01;
        a[4] += p1 * k01;
        a[5] += p2 * k01;
      }
      if (down) {
        const double k10 = rw1 * cw0, k11 = rw1 * cw1;
        b0 += p0 * k10;
        b1 += p1 * k10;
        b2 += p2 * k10;
        if (across) {
          b[3] += p0 * k11;
          b[4] += p1 * k11;
          b[5] += p2 * k11;
        }
      }
      if (moves(cw1) && tx + 1 < w2) {
        a[0] = a0, a[1] = a1, a[2] = a2, b[0] = b0, b[1] = b1, b[2] = b2;
        ++tx;
        a += 3;
        b += 3;
        a0 = a[0], a1 = a[1], a2 = a[2], b0 = b[0], b1 = b[1], b2 = b[2];
      }
    }
    a[0] = a0, a[1] = a1, a[2] = a2, b[0] = b0, b[1] = b1, b[2] = b2;
    if (moves(rw1)) {
      if (ty < h2) writeRow(cur, dst->row(ty++));
      std::fill(cur.begin(), cur.end(), 0.0);
      cur.swap(next);
    }
  }
}

void thumbEnlarge(const PreviewBmp& src, ThumbImage* dst) {
  const int32_t w2 = dst->width, h2 = dst->height;
  const std::vector<ThumbWeight> cols = thumbWeights(src.width, w2), rows = thumbWeights(src.height, h2);
  int32_t r = 0;
  for (int32_t ty = 0; ty < h2; ++ty) {
    const double rw0 = rows[ty].w0, rw1 = rows[ty].w1;
    const bool down = feeds(rw1);
    const uint8_t* s0 = src.row(r);
    const uint8_t* s1 = src.row(std::min(r + 1, src.height - 1));
    uint8_t* out = dst->row(ty);
    int32_t c = 0;
    for (int32_t tx = 0; tx < w2; ++tx, out += 3) {
      const double cw0 = cols[tx].w0, cw1 = cols[tx].w1;
      const bool across = feeds(cw1);
      const size_t c0 = 3 * static_cast<size_t>(c), c1 = 3 * static_cast<size_t>(std::min(c + 1, src.width - 1));
      for (int ch = 0; ch < 3; ++ch) {
        double v = cw0 * rw0 * s0[c0 + ch];
        if (across) v += cw1 * rw0 * s0[c1 + ch];
        if (down) {
          v += cw0 * rw1 * s1[c0 + ch];
          if (across) v += cw1 * rw1 * s1[c1 + ch];
        }
        out[ch] = channel(v);
      }
      if (moves(cw1)) c = std::min(c + 1, src.width - 1);
    }
    if (moves(rw1)) r = std::min(r + 1, src.height - 1);
  }
}

bool thumbResample(const PreviewBmp& src, int32_t width, int32_t height, ThumbImage* out) {
  const int32_t w1 = src.width, h1 = src.height;
  if (width <= 0 || height <= 0 || w1 <= 0 || h1 <= 0) return false;
  if (int64_t{width} * height > kThumbMaxPixels) return false;
  if ((width < w1 && height > h1) || (width > w1 && height < h1)) return false;
  out->width = width;
  out->height = height;
  out->stride = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
  out->bits.assign(out->stride * static_cast<size_t>(height), 0);
  if (w1 < width || h1 < height)
    thumbEnlarge(src, out);
  else
    thumbReduce(src, out);
  return true;
}
