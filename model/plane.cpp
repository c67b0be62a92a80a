/*
 * Builds planes from points and directions and finds where lines, planes and circles meet or come
 * closest. The harder cases reduce to simpler ones: projecting a point is a line-plane meeting
 * along the normal, two circles become a line and a circle, and three planes go to the linear
 * solver. Degenerate input is reported through the return value, often with the outputs unwritten,
 * so callers need to test it before using them.
 */
#include "model/plane.h"

#include <cmath>

#include "base/log.h"
#include "base/util.h"

namespace {

// Compared with a plain dot product, so the lengths of the direction and the normal count as well
// as the angle.
constexpr double kParallelPlane = 1e-8;
constexpr double kDegenerateSeg = 1e-30;
constexpr double kTinyCoef = 1e-10;
constexpr int kPlaneRefineSteps = 8;
constexpr int kClosestRefineSteps = 2;

}  // namespace

double* wpMakePlane(const double* normal, const double* point, double* plane) {
  // Computed before plane is written, so point may share its storage. Normal (0, 0, 2) through (0,
  // 0, 3) gives (0, 0, 2, -6).
  const double d = -vectDot3(normal, point);
  vectCopy3(normal, plane);
  plane[3] = d;
  return plane;
}

double* planeDirPt(const double* direction, const double* point, double* plane) {
  vectCopy3(direction, plane);
  // Uses the normal just stored in plane, so point must not overlap the first three elements.
  plane[3] = -vectDot3(point, plane);
  return plane;
}

// The order of the points sets the side: (1, 0, 0), (0, 0, 0), (0, 1, 0) give the normal (0, 0,
// -1).
double* planeFrom3Pt(const double* p1, const double* p2, const double* p3, double* plane) {
  Vect3 u, v, n;
  vectSub3(p3, p2, u);
  vectSub3(p1, p2, v);
  return planeDirPt(vectCross(u, v, n), p2, plane);
}

// The normal runs from q to p, so p lies on the positive side. For p = (4, 0, 0) and q at the
// origin the plane is 4x - 8 = 0, that is x = 2.
double* planeBisect2Pt(const double* p, const double* q, double* plane) {
  Vect3 mid, n;
  vectInterpolate(3, 0.5, p, q, mid);
  vectSub3(p, q, n);
  return wpMakePlane(n, mid, plane);
}

int planeIntersect3(const double* plane1, const double* plane2, const double* plane3, double* point) {
  // The solver changes its rows, so it works on copies; a plane equation already has the a·x + c =
  // 0 form it takes.
  double r[3][4];
  vectCopy(4, plane1, r[0]);
  vectCopy(4, plane2, r[1]);
  vectCopy(4, plane3, r[2]);
  double* rows[3] = {r[0], r[1], r[2]};
  return geomSolveLinear(3, rows, point);
}

int wpLineToPlane(const double* direction, const double* point, const double* plane, double* out) {
  // Local copies: out may be the direction or the plane's normal.
  Vect3 dir;
  PlaneEq pl;
  vectCopy3(direction, dir);
  vectCopy(4, plane, pl);
  vectCopy3(point, out);
  const double a = vectDot3(pl, dir);
  if (std::fabs(a) < kParallelPlane) return -1;
  // A few corrections take up the rounding left by the first step.
  for (int i = 0; i < kPlaneRefineSteps; ++i) {
    // r is the plane equation's value at out, and stepping by -r/a brings it to zero. For plane
    // (0, 0, 2, -6), the origin and direction (0, 0, 1), a is 2 and r is -6, so k = 3 and out
    // lands at z = 3.
    const double r = vectDot(kVectHomog3, pl, out);
    double k;
    if (r == 0 || safediv(r, -a, &k) != 0) break;
    vectExtrapolate3(k, out, dir, out);
  }
  return 0;
}

// With the normal as direction the parallel test sees its squared length, so a normal shorter than
// 1e-4 already gives -1.
int wpProjectPt(const double* point, const double* plane, double* out) {
  return wpLineToPlane(plane, point, plane, out);
}

int geomLinePtDist(int32_t n, const double* a, const double* b, const double* p, int32_t flags, double* t,
                   double* distSq, double* foot) {
  // Nothing here needs scratch, so a larger n is still computed correctly.
  if (n > kGeomMaxDim) panic("MAXDIM exceeded in geomLinePtDist");
  // c becomes the squared length of A→B and e the projection of P scaled by it, so the clamping
  // tests need no division. For A = (0, 0), B = (10, 0), P = (3, 4): c = 100, e = 30, t = 0.3 and
  // the squared distance is 16.
  double c = 0, e = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = b[i] - a[i];
    c += d * d;
    e += (p[i] - a[i]) * d;
  }
  double s;
  int result;
  // Applies to the unbounded line too: without a usable direction, A itself is the nearest point.
  if (c < kDegenerateSeg) {
    s = 0;
    result = 0;
  } else if (!(flags & kGeomUnbounded) && e < 0) {
    s = 0;
    result = 0;
  } else if (!(flags & kGeomUnbounded) && c < e) {
    s = 1;
    result = 0;
  } else {
    s = e / c;
    result = 1;
  }
  if (distSq) {
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double w = (p[i] - a[i]) - s * (b[i] - a[i]);
      sum += w * w;
    }
    *distSq = sum;
  }
  if (foot)
    for (int32_t i = 0; i < n; ++i) foot[i] = a[i] + s * (b[i] - a[i]);
  if (t) *t = s;
  return result;
}

// Divides D·(P - A) by D·D, so t counts in lengths of D and needs no unit vector.
int geomLinePtParam(int32_t n, const double* p, const double* a, const double* d, double* t) {
  double num = 0;
  for (int32_t i = 0; i < n; ++i) num += d[i] * (p[i] - a[i]);
  return safediv(num, vectDot(n, d, d), t);
}

int geomLinePlaneParam(int32_t n, const double* q, const double* normal, const double* a, const double* d,
                       double* t) {
  // From N·(A + t·D - Q) = 0 follows t = N·(Q - A) / N·D. The length of N cancels out.
  double num = 0;
  for (int32_t i = 0; i < n; ++i) num += normal[i] * (q[i] - a[i]);
  return safediv(num, vectDot(n, normal, d), t);
}

int geomLineLineClosest(const double* a, const double* da, const double* b, const double* db, double tol,
                        int32_t flags, double* ta, double* pa, double* tb, double* pb) {
  Vect3 n, na, nb;
  vectCross(da, db, n);
  vectCross(da, n, na);
  vectCross(db, n, nb);
  // nb is perpendicular to both db and n, so a dot product with it removes line b's own direction
  // and the gap between the lines, leaving only the movement along da. na does the same for line
  // b.
  const double ca = vectDot3(nb, da), cb = vectDot3(na, db);
  Vect3 ptA, ptB;
  vectCopy3(a, ptA);
  vectCopy3(b, ptB);
  double sA = 0, sB = 0;
  // The second pass starts from the points already moved and takes up rounding, which is why the
  // parameters are summed. If a and b are equal at the outset the loop is skipped and both
  // parameters stay 0.
  for (int i = 0; i < kClosestRefineSteps && !vectEq3(ptA, ptB); ++i) {
    Vect3 s;
    vectSub3(ptB, ptA, s);
    double alpha, beta;
    if (safediv(vectDot3(nb, s), ca, &alpha) != 0) return 0;
    if (safediv(-vectDot3(na, s), cb, &beta) != 0) return 0;
    vectExtrapolate3(alpha, ptA, da, ptA);
    vectExtrapolate3(beta, ptB, db, ptB);
    sA += alpha;
    sB += beta;
  }
  if (ta) *ta = sA;
  if (tb) *tb = sB;
  if (pa) vectCopy3(ptA, pa);
  if (pb) vectCopy3(ptB, pb);
  // tol is a distance here but a fraction of the segment in the range tests: 0.01 on a segment 100
  // long allows an overrun of 1.
  if (vectDistSq3(ptA, ptB) > tol * tol) return 0;
  if (!(flags & kGeomFreeA) && (sA < -tol || sA > 1 + tol)) return 0;
  if (!(flags & kGeomFreeB) && (sB < -tol || sB > 1 + tol)) return 0;
  return 1;
}

int geomSegSegIntersect(const double* a, const double* da, const double* b, const double* db, double* ta,
                        double* pa, double* tb, double* pb) {
  Vect3 n, sa, sb;
  vectCross(da, db, n);
  vectCross(da, n, sa);
  vectCross(db, n, sb);
  const double ka = vectDot3(sb, da), kb = vectDot3(sa, db);
  // Both divisors are proportional to the squared length of n, which vanishes for parallel lines.
  if (std::fabs(ka) < kDegenerateSeg || std::fabs(kb) < kDegenerateSeg) return -1;
  Vect3 ab, ba;
  vectSub3(b, a, ab);
  vectSub3(a, b, ba);
  const double sA = vectDot3(sb, ab) / ka;
  const double sB = vectDot3(sa, ba) / kb;
  // Read a and b before writing: an output point may be one of them.
  Vect3 ptA, ptB;
  vectExtrapolate3(sA, a, da, ptA);
  vectExtrapolate3(sB, b, db, ptB);
  if (ta) *ta = sA;
  if (tb) *tb = sB;
  if (pa) vectCopy3(ptA, pa);
  if (pb) vectCopy3(ptB, pb);
  return sA >= 0 && sA <= 1 && sB >= 0 && sB <= 1 ? 1 : 0;
}

// Takes the sign of the triple product of the three vectors at elements 0, 4 and 8. A flat
// transform has product 0 and answers 0.
int geomOrient3Pt(const double* m) {
  Vect3 c;
  vectCross(m, m + 4, c);
  return vectDot3(c, m + 8) < 0 ? 1 : 0;
}

int geomLineCircle2(const double* p0, const double* d, const double* c, double r, double* out1, double* out2) {
  const double a = d[0] * d[0] + d[1] * d[1];
  // A zero direction is no line at all.
  if (a == 0) return 1;
  const double wx = p0[0] - c[0], wy = p0[1] - c[1];
  const double b = 2 * (d[0] * wx + d[1] * wy);
  const double k = wx * wx + wy * wy - r * r;
  // For P0 = (-5, 0), D = (1, 0) and radius 3 about the origin, b = -10, k = 16 and disc = 36, so
  // t is 8 and 2 and the points are (3, 0) and (-3, 0). A tangent gives the same point twice.
  const double disc = b * b - 4 * a * k;
  if (disc < 0) return 1;
  const double root = std::sqrt(disc);
  const double t1 = (root - b) / (2 * a), t2 = (-root - b) / (2 * a);
  // Copied because out1 may share storage with p0 or d, which the second point still needs.
  const double x0 = p0[0], y0 = p0[1], dx = d[0], dy = d[1];
  out1[0] = x0 + t1 * dx;
  out1[1] = y0 + t1 * dy;
  out2[0] = x0 + t2 * dx;
  out2[1] = y0 + t2 * dy;
  return 0;
}

int geomCircleCircle2(const double* c1, double r1, const double* c2, double r2, double* out1, double* out2) {
  const double dx = c2[0] - c1[0], dy = c2[1] - c1[1];
  const double q = dx * dx + dy * dy;
  // Concentric circles have no chord to intersect along.
  if (q == 0) return 1;
  // The circles miss each other when they are too far apart or when one lies inside the other.
  if (sqr(r1 + r2) < q || sqr(r2 - r1) > q) return 1;
  // g is the fraction of the way from C1 to C2 where the common chord crosses. Two circles of
  // radius 5 with centres (0, 0) and (6, 0) have q = 36 and g = 0.5, and meet at (3, 4) and (3,
  // -4).
  const double g = (q + r1 * r1 - r2 * r2) / (2 * q);
  const double foot[2] = {c1[0] + g * dx, c1[1] + g * dy};
  // A quarter turn to the left of C1→C2, which puts the larger root, and so out1, on the left.
  const double chord[2] = {-dy, dx};
  // The smaller circle gives the better-conditioned intersection.
  if (std::fabs(r1) < std::fabs(r2)) return geomLineCircle2(foot, chord, c1, r1, out1, out2);
  return geomLineCircle2(foot, chord, c2, r2, out1, out2);
}

int geomSolveLinear(int32_t n, double** rows, double* x) {
  if (n > kGeomMaxDim) return -3;
  for (int32_t i = 0; i < n; ++i) {
    double big = 0;
    for (int32_t k = 0; k < n; ++k) big = std::fmax(big, std::fabs(rows[i][k]));
    if (!(big >= kTinyCoef)) return -4;
  }
  for (int32_t j = 0; j < n; ++j) {
    // The largest coefficient in the column becomes the pivot to limit rounding; only row pointers
    // are exchanged.
    int32_t pivot = j;
    for (int32_t i = j + 1; i < n; ++i)
      if (std::fabs(rows[i][j]) > std::fabs(rows[pivot][j])) pivot = i;
    if (pivot != j) {
      double* t = rows[pivot];
      rows[pivot] = rows[j];
      rows[j] = t;
    }
    double* pr = rows[j];
    const double pv = pr[j];
    // Written as a negated comparison so that a NaN pivot is refused as well.
    if (!(std::fabs(pv) >= kTinyCoef)) return -1;
    for (int32_t k = j; k <= n; ++k) pr[k] /= pv;
    for (int32_t l = j + 1; l < n; ++l) {
      double* row = rows[l];
      const double f = row[j];
      for (int32_t k = j; k <= n; ++k) row[k] -= f * pr[k];
    }
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    // Each row now reads x[i] + later terms + c = 0, hence the sign change at the end: 2x - 6 = 0
    // was scaled to x - 3 = 0 and gives 3. Going upwards, the later unknowns are already solved.
    double s = rows[i][n];
    for (int32_t k = i + 1; k < n; ++k) s += rows[i][k] * x[k];
    x[i] = -s;
  }
  return 0;
}
