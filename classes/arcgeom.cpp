/*
 * Turns the stored vertices of an arc (start, end, centre, axis) into angles, drawings, splines
 * and intersections. arcRecompute derives sweep and radius from the vertices; parameter, drawing
 * and intersection code reads those cached values, so it has to run again after a vertex moves.
 * arcFrame carries the unit circle onto the arc: drawing pushes it on the output transform, line
 * intersection inverts it and solves against the unit circle. Two coplanar arcs are reduced to one
 * shared line and passed through the line code twice. Elliptic arcs, plain lines and arcs in
 * tilted planes are reached through the replaceable arcGeomSeams table.
 */
#include "classes/arcgeom.h"

#include <algorithm>
#include <cmath>

#include "base/message.h"
#include "base/util.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/ctm.h"
#include "model/lnfont.h"
#include "model/plane.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "view/vwdraw.h"
#include "view/wplane.h"

// An arc's frame F maps the unit circle of its own x-y plane onto the arc:
// F·(cos 2πt', sin 2πt', 0) with t' = sweep·t. Everything here works in that
// frame where it can (the circle is then x² + y² = 1, z = 0) and goes back
// through F. Arc parameters divide by the sweep; a sweep of 0 (a degenerate
// arc, or a dragged one) never divides and gives 0.

namespace {

// Angles here are in turns; this converts the sweep to the radians the ellipseArc seam takes.
constexpr double kTwoPi = 6.283185307179586476925286766559;
// Arc parameters within this of [0, 1] count as on the arc.
constexpr double kParamLo = -1e-8;
constexpr double kParamHi = 1.00000001;

// Set by the first ellipse warning in arcFixXform and cleared by arcGeomClose, so a transform over
// many arcs reports once.
bool ellipseToldOnce = false;

// The null result makes arcFixXform hand back the arc it was given, so callers work before a real
// maker is installed.
GObj* noEllipse(int32_t, const double*, const double*, const double*, double, double) { return nullptr; }
GObj* noLine(const double*, const double*) { return nullptr; }
int32_t noGeneralIsect(const ArcObj*, const ArcObj*, uint32_t, ArcIsect*) { return 0; }

constexpr ArcGeomSeams kArcGeomDefaults = {
    .ellipseArc = noEllipse,
    .lineMake = noLine,
    .curveIntersect = noGeneralIsect,
};

bool degenerate(const ArcObj* arc) { return (arc->flags & kArcDegenerate) != 0; }

// Parameter of a point for the sweep s (the recompute asks with s = 1).
double paramFor(const ArcObj* arc, const double* point, double s) {
  // The angle comes from the projections of the point on the start radius and on the axis. These
  // two are equally long, so their length cancels in the arc tangent and the point need not lie on
  // the circle.
  double c[3], r[3], ax[3], v[3];
  arcCentre(arc, c);
  arcStart(arc, r);
  vectSub3(r, c, r);
  arcAxis(arc, ax);
  vectSub3(point, c, v);
  const double origin[2] = {0, 0}, xy[2] = {vectDot3(v, r), vectDot3(v, ax)};
  double b = vectAngle2(origin, xy, 0);
  // A point in the start's direction counts as a whole turn. With s = 1 this gives an arc whose
  // end meets its start the sweep 1 instead of 0; with a smaller s the next step takes the turn
  // off again and yields 0.
  if (b < 1e-12 && vectMag3(r) < kArcHugeRadius) b = 1.0;
  double t;
  // The gap between the ends is split at its middle. With s = 0.25 the split is at 0.625: a point
  // at 0.5 turns gives 2, beyond the end, and one at 0.75 gives (0.75 - 1) / 0.25 = -1, before the
  // start.
  if (safediv(b <= (s + 1) / 2 ? b : b - 1, s, &t) != 0) return 0.0;
  return t;
}

bool inRange(double t) { return t >= kParamLo && t <= kParamHi; }

int penMove(const double* p, void*) {
  fMoveTo(p);
  return 0;
}
int penLine(const double* p, void*) {
  fLineTo(p);
  return 0;
}

// The three device points of the frame's unit axes and origin; false without
// an output transform.
bool frameOnDevice(const double* frame, double c[2], double a[2], double b[2]) {
  // The push and pop must stay paired, so a missing output transform is remembered in ok and not
  // returned early.
  ctmPush();
  ctmConcatT(frame);
  const double* out = ctmCurOut();
  bool ok = out != nullptr;
  if (ok) {
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    double q[3];
    vectXform3(o, out, q);
    c[0] = q[0], c[1] = q[1];
    vectXform3(x, out, q);
    a[0] = q[0], a[1] = q[1];
    vectXform3(y, out, q);
    b[0] = q[0], b[1] = q[1];
  }
  ctmPop();
  return ok;
}

// The segment's intersections with the line P + u·D: s on the segment, u on
// the line; 0 or 1 (lines that do not quite meet do not meet).
int32_t segmentLine(const double* s0, const double* s1, const double* p, const double* d, double* s, double* u,
                    double* point) {
  // ds runs from s0 to s1, so s is 0 and 1 at the ends. Values outside that range are not rejected
  // here; keepPairs does it.
  double ds[3], pa[3], pb[3];
  vectSub3(s1, s0, ds);
  if (geomLineLineClosest(s0, ds, p, d, 0.0, kGeomFreeA | kGeomFreeB, s, pa, u, pb) != 1) return 0;
  vectExtrapolate3(*u, p, d, point);
  return 1;
}

void midpoint(const double* a, const double* b, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = (a[i] + b[i]) * 0.5;
}

// Keeps solution pairs that lie on both curves (or all, unbounded).
int32_t keepPairs(int32_t n, const double* tA, const double* tB, const double* pA, const double* pB,
                  uint32_t flags, ArcIsect* out) {
  // Entry i of the A arrays and entry i of the B arrays must describe the same crossing. ArcIsect
  // has room for two, so n may be at most 2; a null out only counts.
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!(flags & kArcIsectUnbounded) && !(inRange(tA[i]) && inRange(tB[i]))) continue;
    if (out) {
      out->tA[kept] = tA[i];
      out->tB[kept] = tB[i];
      midpoint(pA + 3 * i, pB + 3 * i, out->point[kept]);
    }
    ++kept;
  }
  return kept;
}

// An arc against a degenerate one (its segment): the segment's parameter
// is the line parameter.
int32_t arcSegment(const ArcObj* arc, const ArcObj* seg, bool swapped, uint32_t flags, ArcIsect* out) {
  // s0 and d = s1 - s0 make the line parameter u equal to the segment's own parameter, 0 at its
  // start and 1 at its end.
  double s0[3], s1[3], d[3], t[2], u[2], pts[6];
  arcStart(seg, s0);
  arcEnd(seg, s1);
  vectSub3(s1, s0, d);
  const int32_t n = arcLineIntersect(arc, s0, d, t, u, pts);
  // swapped means the segment was the caller's first curve, so its parameters go to tA. Passing
  // pts twice makes the midpoint the point itself.
  return swapped ? keepPairs(n, u, t, pts, pts, flags, out) : keepPairs(n, t, u, pts, pts, flags, out);
}

int32_t twoSegments(const ArcObj* a, const ArcObj* b, uint32_t flags, ArcIsect* out) {
  double a0[3], a1[3], b0[3], b1[3], db[3], s, u, p[3];
  arcStart(a, a0);
  arcEnd(a, a1);
  arcStart(b, b0);
  arcEnd(b, b1);
  // The second segment is given as a line with its full length as direction, so u is directly its
  // parameter.
  vectSub3(b1, b0, db);
  if (segmentLine(a0, a1, b0, db, &s, &u, p) == 0) return 0;
  return keepPairs(1, &s, &u, p, p, flags, out);
}

// Where an arc that collapsed onto a line ends: of the coordinate that
// varies most, the points at its largest and its smallest value.
GObj* collapsedToLine(const double* c, const double* r, const double* q, double sweep) {
  // On a line the coordinates vary in proportion, so the extremes of one give the ends. The one
  // with the largest amplitude is the least affected by rounding.
  int32_t axis = 0;
  double most = -1;
  for (int32_t i = 0; i < 3; ++i) {
    const double m = std::max(std::fabs(r[i]), std::fabs(q[i]));
    if (m > most) most = m, axis = i;
  }
  // The coordinate cos·r + sin·q peaks where the angle is atan2(q, r). With r = 3, q = 4 that is
  // about 0.148 turns with value 5, and the opposite angle gives -5.
  double phi;
  uATan2(q[axis], r[axis], &phi);
  if (phi < 0) phi += 1.0;
  // Both extremes of the coordinate within a turn: phi and its opposite.
  const double opposite = phi >= 0.5 ? phi - 0.5 : phi + 0.5;
  // The ends of the sweep compete with the extremes that fall inside it. For r = 3, q = 4 and
  // sweep 0.25 the values are 3, 4 and 5 (at 0.148), so the line runs from the point at 0.148 to
  // the start.
  double candidates[4] = {0.0, sweep, 0.0, 0.0};
  int32_t n = 2;
  for (double a : {phi, opposite})
    if (a < sweep) candidates[n++] = a;
  double hi = -HUGE_VAL, lo = HUGE_VAL, hiAt = 0, loAt = 0;
  for (int32_t k = 0; k < n; ++k) {
    double cs, sn;
    uCosSin(candidates[k], &cs, &sn);
    const double v = cs * r[axis] + sn * q[axis];
    if (v > hi) hi = v, hiAt = candidates[k];
    if (v < lo) lo = v, loAt = candidates[k];
  }
  double p0[3], p1[3];
  for (auto [at, p] : {std::pair{hiAt, p0}, std::pair{loAt, p1}}) {
    double cs, sn;
    uCosSin(at, &cs, &sn);
    for (int32_t i = 0; i < 3; ++i) p[i] = c[i] + cs * r[i] + sn * q[i];
  }
  return arcGeomSeams.lineMake(p0, p1);
}

// Enumeration callback: data is the pair of probe point and running count. It returns 0 whether or
// not the arc matched.
int countCentred(GObj* obj, void* data) {
  auto* probe = static_cast<std::pair<const double*, int32_t>*>(data);
  if (objInClass(obj, "arc") <= 0) return 0;
  const auto* arc = reinterpret_cast<const ArcObj*>(obj);
  if (degenerate(arc)) return 0;
  double c[3];
  arcCentre(arc, c);
  // The limit applies to a squared distance, so the centres must agree to within 1e-15.
  if (vectDistSq3(c, probe->first) < 1e-30) ++probe->second;
  return 0;
}

}  // namespace

ArcGeomSeams arcGeomSeams = kArcGeomDefaults;
void arcGeomSeamsReset() { arcGeomSeams = kArcGeomDefaults; }

void arcGeomClose() { ellipseToldOnce = false; }

// For p = (0, 0) and q = (0, -1) the arc tangent gives -0.25, which becomes 0.75; with flip the
// result is 0.25.
double vectAngle2(const double* p, const double* q, int32_t flip) {
  const double dx = q[0] - p[0], dy = flip ? p[1] - q[1] : q[1] - p[1];
  double t;
  uATan2(dy, dx, &t);
  if (t < 0) t += 1.0;
  // Just below 0 rounds up to a whole turn; -0 becomes +0.
  return t >= 1.0 ? 0.0 : t + 0.0;
}

void arcStart(const ArcObj* arc, double out[3]) { vertexPoint(arc->start, out); }
void arcEnd(const ArcObj* arc, double out[3]) { vertexPoint(arc->end, out); }
void arcCentre(const ArcObj* arc, double out[3]) { vertexPoint(arc->centre, out); }
void arcAxis(const ArcObj* arc, double out[3]) { vertexPoint(arc->axis, out); }

// Relies on the stored sweep, so arcRecompute must have run since the points last changed.
double arcParamOfPoint(const ArcObj* arc, const double* point) { return paramFor(arc, point, arc->sweep); }

void arcRecompute(ArcObj* arc) {
  if (degenerate(arc)) {
    arc->sweep = 0.0;
    arc->radius = kArcHugeRadius;
    return;
  }
  double s[3], c[3], e[3];
  arcStart(arc, s);
  arcCentre(arc, c);
  arcEnd(arc, e);
  // Asking with s = 1 puts the split at a whole turn, so the result stays above 0 and reaches at
  // most 1. A full circle does not consult its end vertex.
  arc->sweep = (arc->flags & kArcFullCircle) ? 1.0 : paramFor(arc, e, 1.0);
  arc->radius = PtDistance3(s, c);
}

double* arcPlaneNormal(const ArcObj* arc, double* out) {
  double r[3], c[3], ax[3];
  arcStart(arc, r);
  arcCentre(arc, c);
  arcAxis(arc, ax);
  vectSub3(r, c, r);
  vectNorm3(vectCross(r, ax, out), out);  // a zero normal stays zero
  return out;
}

int arcIsClockwise(const ArcObj* arc) {
  double n[3];
  // An arc seen edge-on, or one with a zero normal, has z = 0 and counts as counterclockwise.
  return arcPlaneNormal(arc, n)[2] < 0 ? 1 : 0;
}

// The normal must be perpendicular to the start radius for the axis to come out as long as the
// radius. Sweep is not updated: reversing the normal of a quarter arc makes it the three-quarter
// arc between the same ends, once arcRecompute has run.
void arcSetNormal(ArcObj* arc, const double* normal) {
  if (degenerate(arc)) return;
  double n[3], r[3], c[3], ax[3];
  vectNorm3(normal, n);
  arcStart(arc, r);
  arcCentre(arc, c);
  vectSub3(r, c, r);
  vertexSet(vectCross(n, r, ax), &arc->axis);
}

int arcSetNormalIf(ArcObj* arc, int32_t mask, const double* normal) {
  if (mask & 1) arcSetNormal(arc, normal);
  return 0;
}

double* arcFrame(const ArcObj* arc, int32_t withZ, double* out) {
  double x[3], y[3], z[3] = {0, 0, 0}, c[3];
  arcStart(arc, x);
  arcCentre(arc, c);
  arcAxis(arc, y);
  vectSub3(x, c, x);
  // Without this column the matrix is singular, which is enough for drawing but not for inversion.
  // Its length is the radius squared, so a height of 1 above an arc of radius 10 becomes 0.01 in
  // the frame.
  if (withZ) vectCross(x, y, z);
  for (int i = 0; i < 3; ++i) {
    out[4 * i + 0] = x[i];
    out[4 * i + 1] = y[i];
    out[4 * i + 2] = z[i];
    out[4 * i + 3] = c[i];
  }
  out[12] = out[13] = out[14] = 0.0;
  out[15] = 1.0;
  return out;
}

int arcStartEndAngles(const ArcObj* arc, double* centre, double* radius, double* a0, double* a1) {
  double start, sweep;
  const int rc = arcInfo(arc, centre, radius, &start, &sweep);
  // The angles are ordered but not wrapped: start 0.1 with sweep -0.25 gives -0.15 to 0.1, and
  // start 0.9 with sweep 0.25 gives 0.9 to 1.15.
  if (a0) *a0 = sweep < 0 ? start + sweep : start;
  if (a1) *a1 = sweep < 0 ? start : start + sweep;
  return rc;
}

// A chord strays from the circle by about radius·π²/(2n²) at n steps per turn, which asks for n =
// 2.22/√(e/radius); the factor 3 leaves a margin. Radius 100 and e = 1 give 30, raised to 32 per
// turn, so a quarter arc takes 8 steps.
int32_t arcPolylineSteps(double radius, double sweep, double e, int32_t* stepsPerTurn) {
  double q, c = 1.0;
  if (safediv(e, radius, &q) != 0) q = 1.0;
  // A zero, negative or NaN ratio falls back to 1, which ends as the minimum of 8 steps per turn.
  if (!(q >= 0) || safediv(3.0, std::sqrt(q), &c) != 0) c = 1.0;
  c = std::min(std::floor(c + 0.5), 16384.0);
  int32_t d = 8;
  if (c >= 9)
    while (d < c) d *= 2;
  // More than a turn would only retrace it (and halve d away).
  const double steps = std::floor(std::min(std::fabs(sweep), 1.0) * d);
  int32_t n = steps >= 0 ? static_cast<int32_t>(steps) : 0;
  // Count and steps per turn are halved together so the step angle still matches the sweep: 16384
  // steps of a full circle become 512 at 512 per turn. An odd count loses part of a step, which
  // the polyline's last chord covers.
  while (n > 512) {
    n /= 2;
    d /= 2;
  }
  if (stepsPerTurn) *stepsPerTurn = d;
  return n;
}

int arcPolyline(ArcObj* arc, double e, ObjPtFn moveTo, ObjPtFn lineTo, void* data) {
  // A pending change is handled before radius and sweep are read for the step count.
  if (arc->g.flags & kGobjChanged) objChanged(&arc->g, 0);
  int32_t d;
  const int32_t n = arcPolylineSteps(arc->radius, arc->sweep, e, &d);
  double last[3];
  if (n > 0) {
    Xform4 frame;
    ctmPush();
    ctmConcatT(arcFrame(arc, 0, frame));
    double p[3] = {1, 0, 0}, cs, sn;
    // One sine and cosine serve all steps, each point being the previous one turned by 1/d. The
    // rounding that builds up does not reach the end, which is taken from the vertex.
    uCosSin(1.0 / d, &cs, &sn);
    moveTo(p, data);
    for (int32_t i = 0; i < n; ++i) {
      const double x = p[0] * cs - p[1] * sn;
      p[1] = p[0] * sn + p[1] * cs;
      p[0] = x;
      lineTo(p, data);
    }
    ctmPop();
    if (gxGetLineStyle() > 3) linefontSelect(0);
  } else {
    // Too small a sweep for one step, such as 0.1 at 8 per turn, leaves a single chord from start
    // to end.
    arcStart(arc, last);
    moveTo(last, data);
  }
  // The step count was rounded down, so the last point may fall short; this chord closes the
  // remainder. A full circle closes on its start, as its end vertex plays no part.
  if (arc->flags & kArcFullCircle) arcStart(arc, last);
  else arcEnd(arc, last);
  lineTo(last, data);
  return 0;
}

int arcDrawPath(ArcObj* arc) {
  if (degenerate(arc)) {
    double s[3];
    arcStart(arc, s);
    // The vertices are compared by identity, not by position: only a shared vertex gives the
    // marker.
    if (arc->start != arc->end) {
      double e[3];
      arcEnd(arc, e);
      fMoveTo(s);
      fLineTo(e);
    } else {
      objSeams.ptDraw(s, 2);
    }
    return 0;
  }
  if (gxGetLineStyle() == 0) {
    Xform4 frame;
    double c[2], a[2], b[2];
    // A missing output transform or a non-zero result from gxArc falls through to the polyline.
    if (frameOnDevice(arcFrame(arc, 0, frame), c, a, b) && gxArc(c, a, b, 0.0, arc->sweep) == 0) return 0;
  }
  // Below this radius the reciprocal used for the line font would be out of hand, so the arc is
  // shown as a marker at its centre.
  if (arc->radius >= 1e-30) {
    double tol;
    // The tolerance is one output unit expressed in world units: a scale of 4 gives 0.25.
    if (safediv(1.0, vwGetCurOutScale(), &tol) != 0) tol = 1.0;
    float old;
    // The chords are drawn in the arc's frame, where the radius has length 1, so the line font is
    // scaled by 1/radius to match. The previous scale has to be put back afterwards.
    lnfontSetScale(static_cast<float>(1.0 / arc->radius), &old);
    arcPolyline(arc, tol, penMove, penLine, nullptr);
    lnfontSetScale(old, nullptr);
  } else {
    double c[3];
    arcCentre(arc, c);
    objSeams.ptDraw(c, 2);
  }
  return 0;
}

int arcDrawTemp(const double* start, const double* centre, const double* end, const double* normal) {
  double s[3], c[3], e[3], r[3], ax[3];
  vectCopy3(start, s);
  vectCopy3(centre, c);
  vectCopy3(end, e);
  vectSub3(s, c, r);
  vectCross(normal, r, ax);
  // A zeroed record on the stack: no flag is set, so it is neither degenerate nor pending a
  // change. Sweep and radius are filled in by hand because arcRecompute is not called.
  ArcObj arc{};
  arc.g.head.cls = objFindClass("arc");
  vertexSet(s, &arc.start);
  vertexSet(c, &arc.centre);
  vertexSet(ax, &arc.axis);
  // This tests the pointers. Equal coordinates in separate arrays take the other branch, where a
  // sweep below 1e-8 also becomes a whole circle.
  if (end == start) {
    vertexAssign(arc.start, &arc.end);
    arc.sweep = 1.0;
  } else {
    vertexSet(e, &arc.end);
    double v[3];
    vectSub3(e, c, v);
    const double origin[2] = {0, 0}, xy[2] = {vectDot3(v, r), vectDot3(v, ax)};
    arc.sweep = vectAngle2(origin, xy, 0);
    if (arc.sweep < 1e-8) arc.sweep = 1.0;
  }
  arc.radius = vectMag3(r);
  const int rc = arcDrawPath(&arc);
  // The record itself is not an allocated object, but its vertices are held by reference, so each
  // slot is released, including an end that shares the start's vertex.
  for (Vertex** slot : {&arc.start, &arc.end, &arc.centre, &arc.axis}) vertexRelease(slot);
  return rc;
}

int32_t arcToNurbs(double sweep, const double* frame, double* x, double* y, double* z, double* w, double* knots) {
  const double s = sweep > 0 ? std::min(sweep, 1.0) : 0.0;
  // No piece spans more than a quarter turn. A sweep of 0.6 gives n = 3 pieces of 0.2 turns, 7
  // control points and 10 knots; a sweep of 0 gives one piece with its points all at the start.
  const int32_t n = std::max(1, static_cast<int32_t>(std::ceil(4 * s)));
  const double theta = s / n;
  double ch, sh;
  uCosSin(theta / 2, &ch, &sh);
  // The centre column is multiplied by the weight because the points are homogeneous. The frame's
  // third column is not needed, as the circle has z = 0.
  auto put = [&](int32_t i, double px, double py, double pw) {
    const double* m = frame;
    x[i] = m[0] * px + m[1] * py + m[3] * pw;
    y[i] = m[4] * px + m[5] * py + m[7] * pw;
    z[i] = m[8] * px + m[9] * py + m[11] * pw;
    w[i] = pw;
  };
  put(0, 1.0, 0.0, 1.0);
  for (int32_t k = 0; k < n; ++k) {
    // Each point's angle from the start directly, so no error accumulates.
    double cm, sm, ce, se;
    uCosSin(k * theta + theta / 2, &cm, &sm);
    uCosSin((k + 1) * theta, &ce, &se);
    // Divided by its weight, the middle point lies at distance 1/ch, where the end tangents cross.
    // For a quarter turn ch is 0.7071, and the first such point is the corner (1, 1).
    put(2 * k + 1, cm, sm, ch);
    put(2 * k + 2, ce, se, 1.0);
  }
  int32_t j = 0;
  for (int32_t i = 0; i < 3; ++i) knots[j++] = 0.0;
  // Doubled inner knots separate the quadratic pieces. For n = 3 the knots are 0, 0, 0, 1/3, 1/3,
  // 2/3, 2/3, 1, 1, 1.
  for (int32_t k = 1; k <= n; ++k) {
    const double v = k == n ? 1.0 : static_cast<double>(k) / n;
    knots[j++] = v;
    knots[j++] = v;
  }
  knots[j] = 1.0;
  return 2 * n + 1;
}

int32_t arcLineIntersect(const ArcObj* arc, const double* p, const double* d, double* arcT, double* lineU,
                         double* points) {
  double tBuf[2], uBuf[2], ptBuf[6];
  if (!arcT) arcT = tBuf;
  if (!lineU) lineU = uBuf;
  if (!points) points = ptBuf;
  if (degenerate(arc)) {
    double s0[3], s1[3];
    arcStart(arc, s0);
    arcEnd(arc, s1);
    return segmentLine(s0, s1, p, d, arcT, lineU, points);
  }
  Xform4 frame, inv;
  // The third column is required for the inverse. An arc without a plane, such as one of radius 0,
  // cannot be inverted and reports no intersection.
  if (xformInvert(4, arcFrame(arc, 1, frame), inv, 0) != 0) return 0;
  double fp[3], ff[3];
  // The mapping is affine, so a parameter u found in the frame is valid for the world line as
  // well.
  vectXform3(p, inv, fp);
  vectXform0(d, inv, ff);
  auto offCircle = [&](double u) {
    const double x = fp[0] + u * ff[0], y = fp[1] + u * ff[1];
    return std::fabs(x * x + y * y - 1) >= 1e-8;
  };
  double cand[2];
  int32_t n = 0;
  const double a = ff[0] * ff[0] + ff[1] * ff[1];
  double ratio, u;
  // A line nearly along the normal meets the plane once, maybe on the circle.
  if (safediv(a, ff[2] * ff[2], &ratio) == 0 && ratio < 1e-10) {
    if (safediv(-fp[2], ff[2], &u) != 0) return 0;
    if (!offCircle(u)) cand[n++] = u;
  }
  // Solves a·u² + c·u + (b - 1) = 0 for the line seen along the normal. With fp = (-2, 0) and ff =
  // (1, 0), a = 1, c = -4, b = 4 and disc = 4, giving u = 1 and 3, the points (-1, 0) and (1, 0).
  if (n == 0) {
    const double c = 2 * (ff[0] * fp[0] + ff[1] * fp[1]), b = fp[0] * fp[0] + fp[1] * fp[1];
    const double disc = c * c - 4 * a * (b - 1);
    if (disc >= 0) {
      const double root = std::sqrt(disc);
      double lo, hi;
      if (safediv(-root - c, 2 * a, &lo) != 0 || safediv(root - c, 2 * a, &hi) != 0) return 0;
      cand[n++] = std::min(lo, hi);
      if (hi != lo) cand[n++] = std::max(lo, hi);  // a double root touches once
    } else {
      // Just missing by rounding: the nearest point may still touch.
      if (safediv(-(ff[0] * fp[0] + ff[1] * fp[1]), a, &u) != 0) return 0;
      if (!offCircle(u)) cand[n++] = u;
    }
  }
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The quadratic ignored z, so a slanted line may cross the cylinder over the circle away from
    // the arc's plane; such candidates are dropped here.
    if (std::fabs(fp[2] + cand[i] * ff[2]) > 1e-8) continue;
    double* pt = points + 3 * count;
    vectExtrapolate3(cand[i], p, d, pt);
    lineU[count] = cand[i];
    arcT[count] = arcParamOfPoint(arc, pt);
    ++count;
  }
  return count;
}

int32_t arcLineIntersect2(const ArcObj* arc, const double* p, const double* d, double* arcT, double* lineU,
                          double* points) {
  return arcLineIntersect(arc, p, d, arcT, lineU, points);
}

int32_t arcArcIntersect(const ArcObj* a, const ArcObj* b, uint32_t flags, ArcIsect* out) {
  if (degenerate(a) && degenerate(b)) return twoSegments(a, b, flags, out);
  if (degenerate(b)) return arcSegment(a, b, false, flags, out);
  if (degenerate(a)) return arcSegment(b, a, true, flags, out);
  double ca[3], cb[3], na[3], nb[3], cross[3], ab[3];
  arcCentre(a, ca);
  arcCentre(b, cb);
  const double r1 = a->radius, r2 = b->radius;
  // Circles farther apart than the sum of their radii cannot meet in any plane. The extra 1/64
  // keeps touching circles from being lost to rounding.
  if (PtDistance3(ca, cb) > 1.015625 * (r1 + r2)) return 0;
  arcPlaneNormal(a, na);
  arcPlaneNormal(b, nb);
  // The squared cross product of unit normals is the squared sine of the angle between the planes,
  // so about 1e-4 radians is the limit for treating them as parallel.
  if (vectDot3(vectCross(na, nb, cross), cross) > 1e-8) return arcGeomSeams.curveIntersect(a, b, flags, out);
  vectSub3(cb, ca, ab);
  const double d2 = vectDot3(ab, ab);
  // Concentric circles have no radical line; coincident ones also report 0.
  if (d2 < 1e-16) return 0;
  // For parallel planes this is the distance between them.
  if (std::fabs(vectDot3(na, ab)) > 1e-8) return 0;
  // The radical line: the points of equal power to both circles.
  double dir[3], base[3], ba[3];
  vectCross(na, vectSub3(ca, cb, ba), dir);
  // For radii 3 and 4 with centres 5 apart the factor is (9 - 16 + 25) / 50 = 0.36, so the line
  // stands 1.8 from the first centre and meets both circles 2.4 to either side.
  vectExtrapolate3((r1 * r1 - r2 * r2 + d2) / (2 * d2), ca, ab, base);
  double tA[2], tB[2], uA[2], uB[2], pA[6], pB[6];
  const int32_t nA = arcLineIntersect(a, base, dir, tA, uA, pA);
  const int32_t nB = arcLineIntersect(b, base, dir, tB, uB, pB);
  // Both calls used the same line and return ascending u, so equal indices belong to the same
  // crossing. The smaller count covers a near tangency where only one circle reports a second
  // point.
  return keepPairs(std::min(nA, nB), tA, tB, pA, pB, flags, out);
}

int xformIsConformal(const double* m) {
  double row[3], col[3];
  for (int i = 0; i < 3; ++i) {
    row[i] = std::sqrt(sqr(m[4 * i]) + sqr(m[4 * i + 1]) + sqr(m[4 * i + 2]));
    col[i] = std::sqrt(sqr(m[i]) + sqr(m[4 + i]) + sqr(m[8 + i]));
    if (!(row[i] > 1e-100) || !(col[i] > 1e-100)) return 1;
  }
  for (int i = 0; i < 3; ++i)
    if (std::fabs(row[i] - col[i]) > 1e-14 * row[i]) return 1;
  // Matching rows and columns is not enough: a scale of (2, 1, 1) passes the loop above and is
  // caught here, since its row lengths differ.
  for (int i = 0; i < 2; ++i)
    if (std::fabs(row[i] - row[2]) > 1e-14 * row[2]) return 1;
  return 0;
}

GObj* arcFixXform(ArcObj* arc, const double* m) {
  if (xformIsConformal(m) == 0) return &arc->g;
  double c[3], r[3], q[3], rq[3];
  arcCentre(arc, c);
  arcStart(arc, r);
  vectSub3(r, c, r);
  arcAxis(arc, q);
  const double lr = vectMag3(r), lq = vectMag3(q), tol = (lr + lq) * 1e-6;
  // A distorting matrix can still leave this arc round, as a stretch along z does for one in the
  // x-y plane. Radius and axis then remain perpendicular and equally long.
  if (std::fabs(vectDot3(r, q)) <= 1e-14 * lr * lq * vectMag3(c) && std::fabs(lr - lq) <= tol) return &arc->g;
  GObj* made;
  if (vectMag3(vectCross(r, q, rq)) > tol) {
    if (!ellipseToldOnce) {
      ellipseToldOnce = true;
      uError(0, "TTransforming arc to ellipse", nullptr);
    }
    made = arcGeomSeams.ellipseArc(1, c, r, q, 0.0, arc->sweep * kTwoPi);
  } else {
    uError(0, "TTransforming arc to line", nullptr);
    made = collapsedToLine(c, r, q, arc->sweep);
  }
  // When the seam makes nothing the arc is returned unchanged. Callers recognise a replacement by
  // a pointer other than the arc's own.
  if (!made) return &arc->g;
  objCopyHeader(&arc->g, made);
  return made;
}

int32_t arcCentreCount(const double point[3]) {
  int32_t px[2];
  vwWorldToPixel(point, px);
  // The box of one pixel around the point only preselects objects; countCentred makes the exact
  // comparison.
  const RECT box{px[0] - 1, px[1] - 1, px[0] + 1, px[1] + 1};
  std::pair<const double*, int32_t> probe{point, 0};
  sieveEnum(sieveCurrent(), countCentred, &probe, 0, &box, 0, 0);
  return probe.second;
}

int32_t arcInfo(const ArcObj* arc, double* centre, double* radius, double* startAngle, double* sweep) {
  double c[3], s[3];
  arcCentre(arc, c);
  arcStart(arc, s);
  int32_t rc = 0;
  if (centre) {
    // Only the centre is withheld: the remaining outputs are still filled, with the huge radius
    // and sweep 0 after a recompute.
    if (degenerate(arc)) rc = -1;
    else vectCopy3(c, centre);
  }
  if (radius) *radius = arc->radius;
  if (startAngle) *startAngle = vectAngle2(c, s, 0);
  if (sweep) *sweep = arcIsClockwise(arc) ? -arc->sweep : arc->sweep;
  return rc;
}

void arcData(const ArcObj* arc, double* centre, double* start, double* end, double* normal, double* startTangent,
             double* endTangent) {
  double c[3], s[3], e[3], n[3], v[3];
  arcCentre(arc, c);
  arcStart(arc, s);
  arcEnd(arc, e);
  arcPlaneNormal(arc, n);
  if (centre) vectCopy3(c, centre);
  if (start) vectCopy3(s, start);
  if (end) vectCopy3(e, end);
  if (normal) vectCopy3(n, normal);
  // The tangents are as long as the radius and point against the arc's direction: start radius (1,
  // 0, 0) with normal (0, 0, 1) gives (0, -1, 0), while the arc sets off towards +y.
  if (startTangent) vectCross(vectSub3(s, c, v), n, startTangent);
  if (endTangent) vectCross(vectSub3(e, c, v), n, endTangent);
}
