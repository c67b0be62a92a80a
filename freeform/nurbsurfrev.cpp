// Surfaces of revolution: a curve's B-spline net swept about an axis by the
// rational arc of the angle, the net's weights the products of the two.
#include <cmath>
#include <vector>

#include "base/util.h"
#include "classes/arcgeom.h"
#include "freeform/nurbsurf.h"
#include "freeform/spline.h"
#include "model/vect.h"

namespace {

// The arc's control points hold at most 9 points and 12 knots.
constexpr int32_t kArcPoints = 9;
constexpr int32_t kArcKnots = 12;

// The frame mapping the unit circle to the circle of p about the axis: x
// towards p from its foot on the axis, y a quarter turn on (the sweep's
// sense), the foot as origin.
void circleFrame(const double p[3], const double centre[3], const double unit[3], bool backwards, double m[16]) {
  double d[3], foot[3], e[3], f[3];
  vectSub3(p, centre, d);
  vectScale3(vectDot3(d, unit), unit, foot);
  vectAdd3(centre, foot, foot);
  vectSub3(p, foot, e);
  vectCross(unit, e, f);
  if (backwards) vectScale3(-1.0, f, f);
  const double rows[16] = {e[0], f[0], 0, foot[0], e[1], f[1], 0, foot[1], e[2], f[2], 0, foot[2], 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) m[k] = rows[k];
}

}  // namespace

GObj* nurbSurfRevolve(GObj* obj, const double centre[3], const double axis[3], double turns) {
  if (!obj || obj->head.cls != splClass() || !splClass()) return nullptr;
  Spline* b = splLinkedForm(reinterpret_cast<Spline*>(obj));
  if (!b) return nullptr;
  SetSplinePointers(b);
  const double len = std::sqrt(vectDot3(axis, axis));
  double unit[3];
  if (!(len > 0) || !std::isfinite(len)) return nullptr;
  vectScale3(1.0 / len, axis, unit);
  const int32_t nu = b->pointCount, ku = b->order;
  const bool rat = b->splineFlags & kSplRational;
  const double sweep = std::fabs(turns);
  std::vector<double> points, weights;
  double vKnots[kArcKnots] = {};
  int32_t nv = 0;
  for (int32_t i = 0; i < nu; ++i) {
    const double wp = rat ? b->wRow[i] : 1.0;
    double p[3] = {b->xRow[i], b->yRow[i], b->zRow[i]};
    if (rat)
      for (double& c : p) {
        double q;
        if (safediv(c, wp, &q) != 0) return nullptr;
        c = q;
      }
    double m[16], x[kArcPoints], y[kArcPoints], z[kArcPoints], w[kArcPoints];
    circleFrame(p, centre, unit, turns < 0, m);
    nv = arcToNurbs(sweep, m, x, y, z, w, vKnots);
    for (int32_t j = 0; j < nv; ++j) {
      points.push_back(x[j] * wp);
      points.push_back(y[j] * wp);
      points.push_back(z[j] * wp);
      weights.push_back(w[j] * wp);
    }
  }
  GObj* out = nullptr;
  if (nurbSurfMake(ku, 3, nu, nv, points.data(), weights.data(), b->knots, vKnots, 0, 0, &out) != 0) return nullptr;
  return out;
}
