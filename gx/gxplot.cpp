// The plot pipeline.
//
// gxPlot rounds double points to 32-bit integers; a point that had to be
// clamped (or was not a number at all) sets bit 0 of a two-bit history, and a
// line touching such a point is first cut to the square +-2^24 in doubles.
// gxLineTo then keeps device coordinates within +-L by splitting a segment at
// its midpoint while its box meets the square +-K: pieces wholly outside only
// move, so the device never sees a coordinate beyond L. The end pixel of a
// solid line and every dot of a dotted one are set with SetPixel, which
// follows the raster operation like the line itself.
#include "gx/gxplot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/util.h"
#include "gx/gxcore.h"

namespace {

constexpr double kClipBound = 16777216.0;  // 2^24
constexpr int32_t kMaxDepth = 10;
constexpr double kPi = 3.14159265358979323846;
// Phase of each dotted style in a period of 4 pixels.
constexpr int32_t kDotPhase[4] = {0, 2, 1, 3};

struct Plot {
  double last[2] = {0, 0};  // the last plotted point
  bool lastBad = false;     // it was not a finite number
  uint8_t clampHistory = 0;
  int64_t prevX = 0, prevY = 0;  // the last gxMoveTo/gxLineTo point
  bool inside = false;
  POINT device;  // the device current point
  GxHook hooks[3] = {};
  bool capturing = false;
  std::vector<POINT> captured;
};
Plot pl;

bool insideLimit(int64_t x, int64_t y) {
  return std::llabs(x) <= gxCore.limitL && std::llabs(y) <= gxCore.limitL;
}

void deviceMoveTo(POINT p) {
  if (pl.capturing) {
    pl.captured.push_back(p);
  } else if (gxOutputDc()) {
    MoveToEx(gxOutputDc(), p.x, p.y, nullptr);
  }
  pl.device = p;
}

struct DotWalk {
  HDC dc;
  int32_t mask, match;
  bool steep;
  COLORREF colour;
};

void dotPixel(int x, int y, LPARAM data) {
  auto* w = reinterpret_cast<DotWalk*>(data);
  if (((w->steep ? y : x) & w->mask) == w->match) SetPixel(w->dc, x, y, w->colour);
}

void deviceLineTo(POINT p) {
  if (pl.capturing) {
    pl.captured.push_back(p);
    pl.device = p;
    return;
  }
  HDC dc = gxOutputDc();
  if (dc) {
    int32_t style = gxCore.lineStyle;
    if (style >= 1 && style <= 3) {
      int32_t level = gxCore.dotLevel;
      DotWalk walk{dc, (1 << (2 + level)) - 1, kDotPhase[style] << level,
                   std::llabs(int64_t{p.x} - pl.device.x) < std::llabs(int64_t{p.y} - pl.device.y),
                   gxCore.penColor};
      LineDDA(pl.device.x, pl.device.y, p.x, p.y, dotPixel, reinterpret_cast<LPARAM>(&walk));
      MoveToEx(dc, p.x, p.y, nullptr);
    } else {
      LineTo(dc, p.x, p.y);
      if (!gxSeams.isPrinting()) SetPixel(dc, p.x, p.y, gxCore.penColor);
    }
  }
  pl.device = p;
}

// Rounds half away from zero into 32 bits; false when the value had to be
// clamped.
bool roundClamp(double v, int32_t* out) {
  double r = std::round(v);
  if (r > std::numeric_limits<int32_t>::max()) {
    *out = std::numeric_limits<int32_t>::max();
    return false;
  }
  if (r < std::numeric_limits<int32_t>::min()) {
    *out = std::numeric_limits<int32_t>::min();
    return false;
  }
  *out = static_cast<int32_t>(r);
  return true;
}

int outcode(const double* p) {
  int code = 0;
  if (p[0] < -kClipBound) code |= 4;
  if (p[0] > kClipBound) code |= 8;
  if (p[1] < -kClipBound) code |= 1;
  if (p[1] > kClipBound) code |= 2;
  return code;
}

// Moves `end` along the segment onto the edge its outcode names first
// (y before x). Halves keep the differences of huge values finite.
bool clipEnd(double* end, const double* other, int code) {
  int axis = (code & 3) ? 1 : 0;
  double bound = (code & (axis ? 1 : 4)) ? -kClipBound : kClipBound;
  double t;
  if (safediv(bound * 0.5 - other[axis] * 0.5, end[axis] * 0.5 - other[axis] * 0.5, &t) != 0) return false;
  end[1 - axis] = (1 - t) * other[1 - axis] + t * end[1 - axis];
  end[axis] = bound;
  return true;
}

// Draws the part of p0-p1 inside the square +-2^24.
void floatClip(const double* a, const double* b) {
  double p0[2] = {a[0], a[1]}, p1[2] = {b[0], b[1]};
  // Each pass settles one axis of one end, so four passes finish.
  for (int pass = 0; pass < 5; ++pass) {
    int c0 = outcode(p0), c1 = outcode(p1);
    if (c0 & c1) return;
    if (c0 == 0 && c1 == 0) {
      gxMoveTo(POINT{static_cast<LONG>(std::lround(p0[0])), static_cast<LONG>(std::lround(p0[1]))});
      gxLineTo(POINT{static_cast<LONG>(std::lround(p1[0])), static_cast<LONG>(std::lround(p1[1]))});
      return;
    }
    if (c0 != 0) {
      if (!clipEnd(p0, p1, c0)) return;
    } else if (!clipEnd(p1, p0, c1)) {
      return;
    }
  }
}

bool finite2(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

}  // namespace

void gxPlot(int32_t isLine, const double* p) {
  if (pl.hooks[kGxPlotHook]) {
    pl.hooks[kGxPlotHook](isLine, p);
  } else {
    bool bad = !finite2(p), clamped = true;
    int32_t x = std::numeric_limits<int32_t>::max(), y = x;
    if (!bad) {
      bool okX = roundClamp(p[0], &x), okY = roundClamp(p[1], &y);
      clamped = !(okX && okY);
    }
    pl.clampHistory = static_cast<uint8_t>(((pl.clampHistory << 1) | (clamped ? 1 : 0)) & 3);
    if (pl.clampHistory == 0) {
      if (isLine) gxLineTo(POINT{x, y});
      else gxMoveTo(POINT{x, y});
    } else {
      pl.clampHistory &= 1;
      // A point that is not a number draws nothing to or from it.
      if (isLine && !bad && !pl.lastBad) floatClip(pl.last, p);
      else gxMoveTo(POINT{x, y});
    }
  }
  pl.last[0] = p[0];
  pl.last[1] = p[1];
  pl.lastBad = !finite2(p);
}

void gxMoveTo(POINT p) {
  pl.inside = insideLimit(p.x, p.y);
  if (pl.inside) deviceMoveTo(p);
  pl.prevX = p.x;
  pl.prevY = p.y;
}

void gxLineTo(POINT p) {
  bool inside = insideLimit(p.x, p.y);
  if (pl.inside && inside) {
    deviceLineTo(p);
  } else {
    const int64_t k = gxCore.limitK;
    int64_t lox = std::min<int64_t>(pl.prevX, p.x), hix = std::max<int64_t>(pl.prevX, p.x);
    int64_t loy = std::min<int64_t>(pl.prevY, p.y), hiy = std::max<int64_t>(pl.prevY, p.y);
    // Sums in 64 bits; floor halving as an arithmetic shift does.
    int64_t mx = (pl.prevX + p.x) >> 1, my = (pl.prevY + p.y) >> 1;
    bool progress = !(mx == pl.prevX && my == pl.prevY) && !(mx == p.x && my == p.y);
    if (hix >= -k && lox <= k && hiy >= -k && loy <= k && progress) {
      gxLineTo(POINT{static_cast<LONG>(mx), static_cast<LONG>(my)});
      gxLineTo(p);
      return;  // the inner calls remembered p
    }
    if (inside) deviceMoveTo(p);
  }
  pl.prevX = p.x;
  pl.prevY = p.y;
  pl.inside = inside;
}

GxHook gxSetHook(int32_t slot, GxHook hook) {
  if (slot < 1 || slot > 2) return nullptr;
  GxHook previous = pl.hooks[slot];
  pl.hooks[slot] = hook;
  return previous;
}

void gxPolygon(int32_t flag) {
  if (flag == 0) {
    pl.capturing = true;
    pl.captured.clear();
    return;
  }
  if (!pl.capturing) return;
  pl.capturing = false;
  HDC dc = gxOutputDc();
  if (!dc || pl.captured.empty()) return;
  COLORREF fill = gxCore.mode == kGxErase ? GetSysColor(COLOR_WINDOW) : gxCore.rgb;
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ old = SelectObject(dc, brush);
  Polygon(dc, pl.captured.data(), static_cast<int>(pl.captured.size()));
  SelectObject(dc, old);
  DeleteObject(brush);
}

// ---- Arcs ----------------------------------------------------------------------

namespace {

struct Vec {
  double x, y;
};

Vec imageOf(const double* c, Vec u, Vec v, double qx, double qy) {
  return Vec{c[0] + u.x * qx + v.x * qy, c[1] + u.y * qx + v.y * qy};
}

// False when nothing could be drawn (a sweep the division cannot take).
bool bezierArc(const double* c, Vec u, Vec v, double start, double sweep) {
  double x = std::clamp(sweep, -1.0, 1.0);
  int32_t n = 1;
  while (std::fabs(x) > 0.2) {
    x *= 0.5;
    n *= 2;
  }
  double k;
  if (safediv(4 - 4 * std::cos(kPi * x), 3 * std::sin(kPi * x), &k) != 0) return false;
  Vec c1{};
  for (int32_t i = 0; i <= n; ++i) {
    double t = 2 * kPi * (start + i * x);
    double qx = std::cos(t), qy = std::sin(t), rx = -k * qy, ry = k * qx;
    Vec pt = imageOf(c, u, v, qx, qy);
    if (i == 0) {
      double p[2] = {pt.x, pt.y};
      gxPlot(0, p);
    } else {
      Vec c2 = imageOf(c, u, v, qx - rx, qy - ry);
      double a[2] = {c1.x, c1.y}, b[2] = {c2.x, c2.y}, e[2] = {pt.x, pt.y};
      gxCurveTo(a, b, e);
    }
    c1 = imageOf(c, u, v, qx + rx, qy + ry);
  }
  return true;
}

// The device's own ellipse and circular arc; false sends the arc to the
// Bezier approximation.
bool deviceArc(const double* c, Vec u, Vec v, double start, double sweep) {
  HDC dc = gxOutputDc();
  if (!dc || pl.capturing) return false;
  double rx, ry;
  if (u.y == 0 && v.x == 0) {
    rx = u.x, ry = v.y;
  } else if (v.y == 0 && u.x == 0) {
    rx = v.x, ry = u.y;
  } else if ((std::fabs(v.x + u.y) < 0.25 && std::fabs(v.y - u.x) < 0.25) ||
             (std::fabs(v.x - u.y) < 0.25 && std::fabs(v.y + u.x) < 0.25)) {
    rx = ry = std::hypot(u.x, u.y);
  } else {
    return false;
  }
  double box[4] = {std::round(c[0] - std::fabs(rx)), std::round(c[1] - std::fabs(ry)),
                   std::round(c[0] + std::fabs(rx)), std::round(c[1] + std::fabs(ry))};
  for (double b : box)
    if (!(b >= -32768 && b <= 32767)) return false;
  double w = box[2] - box[0], h = box[3] - box[1];
  if (w <= 2 || h <= 2 || w >= 32767 || h >= 32767) return false;
  const int l = static_cast<int>(box[0]), t = static_cast<int>(box[1]);
  const int r = static_cast<int>(box[2]), b = static_cast<int>(box[3]);
  if (std::fabs(sweep) >= 1) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    BOOL ok = Ellipse(dc, l, t, r + 1, b + 1);
    SelectObject(dc, old);
    return ok;
  }
  double t0 = start, t1 = start + sweep;
  if ((sweep < 0) != (u.x * v.y - u.y * v.x > 0)) std::swap(t0, t1);
  auto endOf = [&](double turns) {
    Vec p = imageOf(c, u, v, std::cos(2 * kPi * turns), std::sin(2 * kPi * turns));
    return POINT{static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
  };
  POINT a = endOf(t0), e = endOf(t1);
  gxSelectPen();
  bool screen = !gxSeams.isPrinting();
  if (a.x == e.x && a.y == e.y && std::fabs(sweep) < 0.25) {
    SetPixel(dc, a.x, a.y, gxCore.penColor);
    return true;
  }
  if (screen && (r < 0 || b < 0)) return true;
  if (!Arc(dc, l, t, r + 1, b + 1, a.x, a.y, e.x, e.y)) return false;
  if (screen) SetPixel(dc, e.x, e.y, gxCore.penColor);
  return true;
}

}  // namespace

int32_t gxArc(const double* c, const double* a, const double* b, double start, double sweep) {
  Vec u{a[0] - c[0], a[1] - c[1]}, v{b[0] - c[0], b[1] - c[1]};
  if (!finite2(c) || !std::isfinite(u.x) || !std::isfinite(u.y) || !std::isfinite(v.x) || !std::isfinite(v.y) ||
      !std::isfinite(start) || std::isnan(sweep))
    return kGxArcNotDrawn;
  bool equalAxes = std::fabs(std::hypot(u.x, u.y) - std::hypot(v.x, v.y)) <= 1e-8;
  if ((equalAxes || std::fabs(sweep) >= 1) && deviceArc(c, u, v, start, sweep)) return 0;
  return bezierArc(c, u, v, start, sweep) ? 0 : kGxArcNotDrawn;
}

// ---- Curves --------------------------------------------------------------------

namespace {

// How many halvings bring a curve whose control points lie `flatness` off
// its chord within a pixel.
int32_t depthFor(double flatness) {
  int32_t depth = 0;
  while (flatness > 1 && depth < kMaxDepth) {
    flatness *= 0.25;
    ++depth;
  }
  return depth;
}

// Distance of q from the chord s-e. Measured to the segment, not its line,
// so that a piece turning back along its chord (a thin ellipse's tip, a cusp)
// still counts as curved.
double offChord(Vec s, Vec e, Vec q) {
  double dx = e.x - s.x, dy = e.y - s.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? std::clamp(((q.x - s.x) * dx + (q.y - s.y) * dy) / len2, 0.0, 1.0) : 0.0;
  if (std::isnan(t)) return std::numeric_limits<double>::infinity();
  return std::hypot(s.x + t * dx - q.x, s.y + t * dy - q.y);
}

void plotTo(int32_t isLine, Vec p) {
  double q[2] = {p.x, p.y};
  gxPlot(isLine, q);
}

Vec mid(Vec a, Vec b) { return Vec{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

void cubicPieces(Vec p0, Vec p1, Vec p2, Vec p3, int32_t depth) {
  if (depth == 0) {
    plotTo(1, Vec{(p0.x + 3 * (p1.x + p2.x) + p3.x) * 0.125, (p0.y + 3 * (p1.y + p2.y) + p3.y) * 0.125});
    plotTo(1, p3);
    return;
  }
  Vec a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3), ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
  cubicPieces(p0, a, ab, m, depth - 1);
  cubicPieces(m, bc, c, p3, depth - 1);
}

struct Homog {
  double x, y, w;
};

constexpr double kTinyWeight = 1e-12;

bool project(const Homog& h, Vec* out) {
  if (std::fabs(h.w) <= kTinyWeight) return false;
  *out = h.w == 1 ? Vec{h.x, h.y} : Vec{h.x / h.w, h.y / h.w};
  return true;
}

void rationalPieces(std::vector<Homog>& pts, int32_t depth) {
  if (depth < 0) {
    Vec p;
    if (project(pts.back(), &p)) plotTo(1, p);  // a piece at infinity is skipped
    return;
  }
  // de Casteljau at 1/2 on the homogeneous polygon: the left half collects the
  // first point of every level, the right half the last.
  const size_t n = pts.size();
  std::vector<Homog> left(n), right(n), work = pts;
  for (size_t level = 0; level < n; ++level) {
    left[level] = work[0];
    right[n - 1 - level] = work[n - 1 - level];
    for (size_t i = 0; i + 1 < n - level; ++i)
      work[i] = Homog{(work[i].x + work[i + 1].x) * 0.5, (work[i].y + work[i + 1].y) * 0.5,
                      (work[i].w + work[i + 1].w) * 0.5};
  }
  rationalPieces(left, depth - 1);
  rationalPieces(right, depth - 1);
}

}  // namespace

void gxCurveTo(const double* c1, const double* c2, const double* end) {
  Vec s{pl.last[0], pl.last[1]}, a{c1[0], c1[1]}, b{c2[0], c2[1]}, e{end[0], end[1]};
  double flatness = std::max(offChord(s, e, a), offChord(s, e, b));
  cubicPieces(s, a, b, e, depthFor(flatness));
  plotTo(0, e);
}

extern "C" void gxRationalCurveTo(int32_t n, const double* points) {
  if (n < 2 || !points) return;
  std::vector<Homog> pts(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) pts[static_cast<size_t>(i)] = Homog{points[3 * i], points[3 * i + 1], points[3 * i + 2]};
  Vec first, last;
  bool haveEnds = project(pts.front(), &first) && project(pts.back(), &last);
  double flatness = std::numeric_limits<double>::infinity();
  if (haveEnds) {
    flatness = 0;
    for (int32_t i = 1; i + 1 < n; ++i) {
      Vec q;
      flatness = project(pts[static_cast<size_t>(i)], &q) ? std::max(flatness, offChord(first, last, q))
                                                         : std::numeric_limits<double>::infinity();
    }
  }
  if (std::isnan(flatness)) flatness = std::numeric_limits<double>::infinity();
  rationalPieces(pts, depthFor(flatness));
  if (project(pts.back(), &last)) plotTo(0, last);
}

void gxPlotReset() { pl = Plot{}; }
