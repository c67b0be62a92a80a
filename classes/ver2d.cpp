/*
 * Measures the closed region of a group by adding up exact polygon integrals, one trapezoid at a
 * time. ver2DAnalyze gives zoidDecompose the callback addTrapezoid with a Sums record as its data,
 * and addTrapezoid passes the shifted corners to addPolygon. Once the decomposition returns, its
 * status and the summed area decide which results are filled in and which validity mask goes with
 * them. Trapezoids are drawn inside the callback, while the principal axes wait for the finished
 * results; both need the current view activated before and restored after.
 */
#include "classes/ver2d.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "classes/clstool.h"
#include "classes/zoid.h"
#include "gx/gx.h"
#include "gx/gxtext.h"
#include "model/vect.h"
#include "view/vwdrawc.h"
#include "view/vwops.h"
#include "view/wplane.h"

// The moments are summed about the first trapezoid's bottom-left corner and
// moved to the centroid at the end, so that a section far from the plane's
// origin keeps its precision.

namespace {

// The running totals of one analysis, relative to ref. haveRef stays false until a trapezoid
// passes the degenerate test, so without one the sums stay zero.
struct Sums {
  bool haveRef = false;
  double ref[2] = {0, 0};
  double a = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  bool draw = false;
};

// Adds the exact integrals of the polygon (Green's theorem over its sides).
void addPolygon(Sums* s, const double (*p)[2], int n) {
  // For the unit square at the origin c is 0, 1, 1, 0 over the four sides, which gives a = 1, sx =
  // 0.5, sxx = 1/3 and sxy = 1/4. Corners in clockwise order would give the same sizes negated.
  for (int i = 0; i < n; ++i) {
    const double* u = p[i];
    const double* v = p[(i + 1) % n];
    const double c = u[0] * v[1] - v[0] * u[1];
    s->a += c / 2;
    s->sx += (u[0] + v[0]) * c / 6;
    s->sy += (u[1] + v[1]) * c / 6;
    s->syy += (u[1] * u[1] + u[1] * v[1] + v[1] * v[1]) * c / 12;
    s->sxx += (u[0] * u[0] + u[0] * v[0] + v[0] * v[0]) * c / 12;
    s->sxy += (u[0] * v[1] + 2 * u[0] * u[1] + 2 * v[0] * v[1] + v[0] * u[1]) * c / 24;
  }
}

void addTrapezoid(const double tl[3], const double tr[3], const double bl[3], const double br[3], void* data) {
  auto* s = static_cast<Sums*>(data);
  if (s->draw) zoidDrawSides(tl, tr, bl, br);
  const double a = tr[0] - tl[0], b = br[0] - bl[0], h = tl[1] - bl[1];
  // A sliver without width or height adds nothing and does not become the reference corner, though
  // it has been drawn by now.
  if (a + b == 0 || h == 0) return;
  if (!s->haveRef) {
    s->ref[0] = bl[0];
    s->ref[1] = bl[1];
    s->haveRef = true;
  }
  // Counter-clockwise: bottom-left, bottom-right, top-right, top-left. The
  // sides are horizontal at the left corners' heights: a crossing that joined
  // the slab from just above its bottom leaves no sliver uncounted.
  const double yb = bl[1] - s->ref[1], yt = tl[1] - s->ref[1];
  const double p[4][2] = {{bl[0] - s->ref[0], yb}, {br[0] - s->ref[0], yb}, {tr[0] - s->ref[0], yt},
                          {tl[0] - s->ref[0], yt}};
  addPolygon(s, p, 4);
  classToolSeams.spin(1);
}

void label(const double plane[3], const char* text) {
  double w[3];
  int32_t px[2];
  vwWPXVect(0, plane, nullptr, w);
  vwWorldToPixel(w, px);
  gxDrawString(POINT{px[0], px[1]}, text, 0, static_cast<int32_t>(std::strlen(text)));
}

void line(const double from[3], const double to[3]) {
  double a[3], b[3];
  fMoveTo(vwWPXVect(0, from, nullptr, a));
  fLineTo(vwWPXVect(0, to, nullptr, b));
}

void drawAxes(const SectionResults& r) {
  const double cx = r.v[kSecCentroidX], cy = r.v[kSecCentroidY];
  // The arms scale with the section: an area of 100 gives arms 10 long.
  const double len = std::sqrt(r.v[kSecArea]);
  double larger = 0, smaller = 0, theta = 0;
  ver2DPrincipal(r.v[kSecIxx], r.v[kSecIyy], r.v[kSecIxy], &larger, &smaller, &theta);
  const double c[3] = {cx, cy, 0};
  const double ax[3] = {cx + len, cy, 0}, ay[3] = {cx, cy + len, 0};
  line(c, ax);
  line(c, ay);
  // Set after the two plane axes, so it applies to the principal axes and labels; the caller's
  // gxPushState and gxPopState undo it.
  gxPattern(2);
  gxColor(0);
  const double p1[3] = {cx + len * std::cos(theta), cy + len * std::sin(theta), 0};
  const double p2[3] = {cx - len * std::sin(theta), cy + len * std::cos(theta), 0};
  line(c, p1);
  line(c, p2);
  char text[128];
  std::snprintf(text, sizeof text, " Theta=%6lf", theta * 57.29577951);
  label(p1, text);
  std::snprintf(text, sizeof text, " M of Inertia (%10lf,%10lf)", larger, smaller);
  const double at[3] = {cx - len, cy + len, 0};
  label(at, text);
}

}  // namespace

// Mohr's circle: ixx = 2, iyy = 4, ixy = 1 give mean 3 and radius 1.414, so moments 4.414 and
// 1.586, and an angle of atan(1)/2, or 22.5 degrees. The angle stays within 45 degrees of the x
// axis.
void ver2DPrincipal(double ixx, double iyy, double ixy, double* larger, double* smaller, double* theta) {
  const double delta = iyy - ixx;
  const double mean = (ixx + iyy) / 2, radius = std::sqrt(delta * delta / 4 + ixy * ixy);
  *larger = mean + radius;
  *smaller = mean - radius;
  // A square or a circle has no preferred axis: 0/0 would give NaN.
  if (delta == 0) *theta = ixy == 0 ? 0 : std::copysign(M_PI / 4, ixy);
  else *theta = std::atan(2 * ixy / delta) / 2;
}

int32_t ver2DAnalyze(const Group* group, double tolerance, double density, int32_t display, int32_t fixedTolerance,
                     SectionResults* out) {
  Sums s;
  s.draw = display == kVer2DShowTrapezoids;
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}, perimeter = 0;
  classToolSeams.busy(true);
  if (s.draw) ActivateCurView();
  const int32_t status =
      zoidDecompose(group, &tolerance, addTrapezoid, &s, lo, hi, fixedTolerance, &perimeter, kZoidSelectCurves);
  if (s.draw) vwRestoreWindow();
  double* v = out->v;
  // Zeroed first, so a result whose mask bit is clear reads 0.
  std::fill_n(v, kSecCount, 0.0);
  v[kSecTolerance] = tolerance;
  int32_t mask = kSecAborted;
  if (status == kZoidOpen) {
    v[kSecPerimeter] = perimeter;
    mask = kSecOpen;
  } else if (status != kZoidAborted) {
    v[kSecMinX] = lo[0];
    v[kSecMinY] = lo[1];
    v[kSecMaxX] = hi[0];
    v[kSecMaxY] = hi[1];
    v[kSecPerimeter] = perimeter;
    v[kSecArea] = s.a;
    v[kSecMass] = s.a * density;
    mask = kSecZeroArea;
    // Guards the divisions by the area; below this the mask stays kSecZeroArea.
    if (s.a > 1e-30) {
      const double dx = s.sx / s.a, dy = s.sy / s.a;
      v[kSecCentroidX] = s.ref[0] + dx;
      v[kSecCentroidY] = s.ref[1] + dy;
      // The parallel-axis theorem moves the sums to the centroid: the unit square has syy = 1/3
      // and dy = 0.5, so 1/3 - 1/4 = 1/12.
      v[kSecIxx] = s.syy - s.a * dy * dy;
      v[kSecIyy] = s.sxx - s.a * dx * dx;
      v[kSecIxy] = s.sxy - s.a * dx * dy;
      mask = kSecAllValid;
    }
  }
  if (display == kVer2DShowAxes && mask == kSecAllValid) {
    ActivateCurView();
    gxPushState();
    drawAxes(*out);
    gxPopState();
    vwRestoreWindow();
  }
  classToolSeams.busy(false);
  return status << 16 | mask;
}
