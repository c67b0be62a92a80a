/*
 * Implements ellipses and elliptic arcs as curve objects, each point being a·cos θ + b·sin θ + c
 * with a, b and c the columns of the frame. Messages enter through ellipseMethod, which hands what
 * it does not answer to the curve class. Drawing and tangent work lean on the embedding, a matrix
 * that carries the unit circle onto the ellipse, while nearest-point searches run on the ellipse
 * as projected to the screen. A point edit takes a snapshot, reapplies the total drag to it on
 * each move and drops it at the end. Transforms and the arc constructor may answer with a line
 * when the shape has collapsed, so callers must use the returned object.
 */
#include "classes/ellipse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alloc.h"
#include "base/translate.h"
#include "classes/arcgeom.h"
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "classes/eltool.h"
#include "classes/line.h"
#include "classes/ptmark.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/script.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/curvelen.h"
#include "model/gobject.h"
#include "model/lnfont.h"
#include "model/plane.h"
#include "model/stream.h"
#include "model/vect.h"
#include "view/vwdraw.h"
#include "view/vwview.h"

// The frame is the truth; the extreme angles and the two end directions are
// caches that every change of frame or angles refreshes (ellipseRecompute),
// except during a point edit, which marks them stale instead. The curve
// parameter t maps linearly onto [t0, t1]; Δ = t1 − t0 is positive for every
// ellipse this module makes, and code that divides by it still guards.

struct EllipseEdit {
  // The frame as it was when the edit began; ptMove restores it before applying the drag.
  double frame[3][3];
  // The sum of the moves since the edit began. Applying the sum to the snapshot keeps rounding
  // from building up over a long drag.
  double drag[3];
  double a[3];
  double b[3];
  double lenA;
  double lenB;
  double start[3];
  double end[3];
  // Takes world points back to unit-circle coordinates as they were at the start of the edit, so a
  // dragged arc end is measured against a fixed frame.
  double inverse[16];
};

namespace {

uint16_t ellipseCls = 0;
AChklEntry* ellipseAttrTbl = nullptr;

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kPi = kTwoPi / 2;
// In radians: a span within this of 2π counts as closed, and then the arc ends are neither listed
// as points nor shown in the info.
constexpr double kClosedTol = 1e-7;
constexpr int32_t kSelectedMarker = 1;
constexpr uint16_t kStartBit = 9, kEndBit = 10;

// Multiples of a and b added to the centre, row by row: index 0 is c - a + b, 4 the centre, 8 c +
// a - b. Odd indexes are the axis ends. enumPts, ptMove and the bits of selected all rely on this
// order.
constexpr double kAnchorUV[kEllipseAnchors][2] = {{-1, 1}, {0, 1},  {1, 1},  {-1, 0}, {0, 0},
                                                  {1, 0},  {-1, -1}, {0, -1}, {1, -1}};

// The order carries meaning: answered() treats kCentered to kEndAngle as one range of keys that
// can be set here, so a key placed inside that range must also get a case in putKeyed.
enum EllipseAttr : int16_t {
  kCentered = 1, kCenter, kCorner, kCenterX, kCenterY, kCenterZ, kCornerX, kCornerY, kCornerZ, kLength1, kAngle1,
  kLength2, kAngle2, kStartAngle, kEndAngle, kStartPt, kEndPt, kStartPt2, kEndPt2, kTrans9, kLength, kNormDir,
  kXAxis, kYAxis
};
constexpr AChklDef kEllipseAttrs[] = {
    {kCentered, "centered", "B"},     {kCenter, "center", "3W"},         {kCorner, "corner", "3W"},
    {kCenterX, "center.x", "R"},      {kCenterY, "center.y", "R"},       {kCenterZ, "center.z", "R"},
    {kCornerX, "corner.x", "R"},      {kCornerY, "corner.y", "R"},       {kCornerZ, "corner.z", "R"},
    {kLength1, "length1", "R"},       {kAngle1, "angle1", "R"},          {kLength2, "length2", "R"},
    {kAngle2, "angle2", "R"},         {kStartAngle, "startangle", "R"},  {kEndAngle, "endangle", "R"},
    {kStartPt, "startpt", "3D"},      {kEndPt, "endpt", "3D"},           {kStartPt2, "startpt2", "3D"},
    {kEndPt2, "endpt2", "3D"},        {kTrans9, "trans9", "9D"},         {kLength, "length", "R"},
    {kNormDir, "normdir", "3V"},      {kXAxis, "xaxis", "3V"},           {kYAxis, "yaxis", "3V"},
    {0, nullptr, nullptr}};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(curveClass(), msg, rec, a, b, c);
}

double span(const EllipseObj* e) { return e->t1 - e->t0; }
// x / Δ, or 0 when Δ cannot divide.
double perSpan(const EllipseObj* e, double x) {
  double t;
  return safediv(x, span(e), &t) == 0 ? t : 0.0;
}
// θ moved by whole turns into [from, from + 2π).
double turnInto(double theta, double from) { return theta - kTwoPi * std::floor((theta - from) / kTwoPi); }

void pointAt(const EllipseObj* e, double theta, double out[3]) {
  const double c = std::cos(theta), s = std::sin(theta);
  for (int i = 0; i < 3; ++i) out[i] = e->frame[i][0] * c + e->frame[i][1] * s + e->frame[i][2];
}

int penMoveCb(const double* p, void*) {
  fMoveTo(p);
  return 0;
}
int penLineCb(const double* p, void*) {
  fLineTo(p);
  return 0;
}

// --- Linearisation ----------------------------------------------------------------------

// Steps per full turn for the tolerance: at most 100, at least 4, a multiple of 4.
int32_t stepsPerTurn(const EllipseObj* e, double tol) {
  // d becomes the longer diagonal of the parallelogram on a and b, which is at least as long as
  // either axis and so serves as a radius that does not underrate the curve.
  double a[3], b[3], c[3], d[3];
  ellipseAxes(e, a, b, c);
  if (vectDot3(a, b) >= 0) vectAdd3(a, b, d);
  else vectSub3(a, b, d);
  double n;
  int32_t steps = 100;
  // A chord over the angle δ on a circle of radius r strays from it by about r·δ²/8; with δ = 2π/n
  // this gives n = π·√(r / (2·tol)). For a circle of radius 8 and tol 0.5, d is 11.3 long and n
  // 10.6, which is cut to 10 and then to 8. A failed division keeps 100.
  if (safediv(kPi * std::sqrt(vectMag3(d)), std::sqrt(2 * tol), &n) == 0 && n <= 100)
    steps = std::max(4, static_cast<int32_t>(n));
  return steps - steps % 4;
}

}  // namespace

// Hands out points of the unit circle and leaves it to the pushed embedding to place them, so
// moveTo and lineTo must apply the current matrix. With 8 steps per turn, an arc from 0 to a
// quarter turn gives a move to 0°, a line to 45° and a line to 90°.
int ellipseLinearize(EllipseObj* e, double tol, ObjPtFn moveTo, ObjPtFn lineTo, void* data) {
  const int32_t n = stepsPerTurn(e, tol);
  const double delta = kTwoPi / n, cd = std::cos(delta), sd = std::sin(delta);
  double m[16];
  ctmPush();
  ctmConcatT(ellipseEmbedding(e, m));
  double p[3] = {std::cos(e->t0), std::sin(e->t0), 0};
  moveTo(p, data);
  double theta = e->t0;
  // Within a millionth of a step of the end counts as the end: the summed
  // steps of a whole turn fall short of it by rounding.
  const double stop = e->t1 - delta * 1e-6;
  for (int32_t i = 0; i < n; ++i) {
    // The point is turned by one step without calling cos or sin again. x is held apart because
    // the new p[1] still needs the old p[0].
    const double x = p[0] * cd - p[1] * sd;
    p[1] = p[0] * sd + p[1] * cd;
    p[0] = x;
    theta += delta;
    if (theta >= stop) break;
    lineTo(p, data);
  }
  // The last point is computed from t1 itself, so the curve ends exactly there whatever rounding
  // the steps gathered.
  const double last[3] = {std::cos(e->t1), std::sin(e->t1), 0};
  lineTo(last, data);
  ctmPop();
  return 0;
}

namespace {

// --- Drawing ----------------------------------------------------------------------------

// Bits 0-8 anchors, 9 start, 10 end.
void selectedPoint(const EllipseObj* e, int32_t bit, double out[3]) {
  if (bit < kEllipseAnchors) ellipseAnchor(e, bit, out);
  else pointAt(e, bit == kStartBit ? e->t0 : e->t1, out);
}

// how: -1 the current marker mode, 0 erase, positive copy.
void markSelected(const EllipseObj* e, int32_t how) {
  double p[3];
  for (int32_t bit = 0; bit <= kEndBit; ++bit) {
    if (!(e->selected & (1u << bit))) continue;
    selectedPoint(e, bit, p);
    if (how == -1) ptDraw(p, kSelectedMarker);
    else ptDrawMode(p, kSelectedMarker, how == 0 ? kGxErase : kGxCopy);
  }
}

// Outlines the parallelogram c ± a ± b; the first corner is repeated to close it. It is drawn in
// XOR, so drawing it a second time takes it off again, and the graphics state is restored
// afterwards.
void drawFrame(const EllipseObj* e) {
  double a[3], b[3], c[3], p[3];
  ellipseAxes(e, a, b, c);
  constexpr double kCorners[5][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
  gxPushState();
  gxMode(kGxXor);
  gxLineStyle(1);
  for (int i = 0; i < 5; ++i) {
    for (int k = 0; k < 3; ++k) p[k] = c[k] + kCorners[i][0] * a[k] + kCorners[i][1] * b[k];
    if (i == 0) fMoveTo(p);
    else fLineTo(p);
  }
  gxPopState();
}

// Half a device unit in world units.
double drawTolerance() {
  // The sizes of m[0], m[4] and m[8] are summed as the scale: 2, 0 and 0 give a tolerance of 0.25.
  // Without a matrix, or when the division fails, 0.5 is used as it stands.
  const double* m = ctmCurOut();
  double tol;
  if (!m || safediv(0.5, std::fabs(m[0]) + std::fabs(m[4]) + std::fabs(m[8]), &tol) != 0) tol = 0.5;
  return tol;
}

// The curve class goes first. A styled line is drawn from chords; a plain one is tried as a device
// arc and falls back to chords when gxArc refuses.
int draw(EllipseObj* e, intptr_t x, intptr_t y, intptr_t z) {
  parent(objmDraw, e, x, y, z);
  double a[3], b[3], c[3];
  ellipseAxes(e, a, b, c);
  const double tol = drawTolerance();
  if (gxGetLineStyle() > 0) {
    const double lenA = vectMag3(a);
    float old;
    // The chords are given in unit-circle coordinates, where a length of 1 stands for |a|, so the
    // line font is scaled by 1/|a| meanwhile. The old scale must be put back, as it outlives this
    // call.
    lnfontSetScale(static_cast<float>(lenA > 0 ? 1.0 / lenA : 1.0), &old);
    ellipseLinearize(e, tol, penMoveCb, penLineCb, nullptr);
    lnfontSetScale(old, nullptr);
  } else {
    double pa[3], pb[3], sc[3], sa[3], sb[3];
    vwWorldToScreen(c, sc);
    vwWorldToScreen(vectAdd3(c, a, pa), sa);
    vwWorldToScreen(vectAdd3(c, b, pb), sb);
    // gxArc gets the centre and both axis ends in screen coordinates, with the start and the
    // extent in turns, not radians.
    if (gxArc(sc, sa, sb, e->t0 / kTwoPi, span(e) / kTwoPi) != 0) ellipseLinearize(e, tol, penMoveCb, penLineCb, nullptr);
  }
  if (e->flags & kEllipseFrameShown) drawFrame(e);
  // Point markers appear when single points are selected and the object as a whole is not.
  if (!(e->g.flags & kGobjSelected) && (e->g.flags & kGobjPtsSelected)) {
    objSelectPen();
    markSelected(e, -1);
  }
  return 0;
}

// --- Envelopes --------------------------------------------------------------------------

void rangeBox(EllipseObj* e, double t0, double t1, double* box) {
  // The extreme angles are read below, and a point edit leaves them out of date, so they are
  // refreshed before use.
  if (e->flags & kEllipseStale) {
    ellipseRecompute(e);
    e->flags &= static_cast<uint16_t>(~kEllipseStale);
  }
  double p[3];
  ellipseEval(e, t0, 0, box);
  vectCopy3(box, box + 3);
  ellipseEval(e, t1, 0, p);
  vectExpand3(p, box, box + 3);
  // Each coordinate peaks at its cached angle and bottoms out half a turn later, so both angles
  // are tried for x, y and z.
  for (double phi : e->extreme)
    for (double f : {phi, phi + kPi}) {
      f = turnInto(f, e->t0);
      const double t = perSpan(e, f - e->t0);
      // The ends are in the box already, so a turning point counts strictly between them. On a
      // unit half circle from 0 to π, the y peak at π/2 gives t = 0.5 and is added; 3π/2 gives 1.5
      // and is not.
      if (t0 < t && t < t1) {
        pointAt(e, f, p);
        vectExpand3(p, box, box + 3);
      }
    }
}

// The nine anchors are included even for a short arc, so the box also holds the frame and the
// handles, not just the curve. The curve class then gets the box to complete.
int envelope(EllipseObj* e, double* box) {
  rangeBox(e, 0, 1, box);
  double p[3];
  for (int32_t i = 0; i < kEllipseAnchors; ++i) {
    ellipseAnchor(e, i, p);
    vectExpand3(p, box, box + 3);
  }
  return parent(objmEnvelope, e, arg(box));
}

// --- Nearest points ---------------------------------------------------------------------

// The ellipse as seen on the screen (x and y of the output transform).
struct ScreenFrame {
  // a and b are offsets from c on the screen; they need be neither perpendicular nor the true axes
  // of the projected ellipse.
  double a[2], b[2], c[2];
  void at(double theta, double out[2]) const {
    const double cs = std::cos(theta), sn = std::sin(theta);
    for (int k = 0; k < 2; ++k) out[k] = c[k] + a[k] * cs + b[k] * sn;
  }
  // The sign of T(θ)·(p − P(θ)).
  int sign(double theta, const double* p) const {
    // Positive means that a growing θ still brings the curve closer to p, negative that it leads
    // away, and 0 that p lies on the normal at θ. Both searches below look for changes of this
    // sign.
    const double cs = std::cos(theta), sn = std::sin(theta);
    double d = 0;
    for (int k = 0; k < 2; ++k) d += (-a[k] * sn + b[k] * cs) * (p[k] - (c[k] + a[k] * cs + b[k] * sn));
    return d > 0 ? 1 : d < 0 ? -1 : 0;
  }
};

// The centre and the axis ends are projected and then subtracted, so the view's offset drops out
// of a and b and stays in c.
ScreenFrame screenFrame(const EllipseObj* e) {
  double a[3], b[3], c[3], p[3], sc[3], sp[3];
  ellipseAxes(e, a, b, c);
  ScreenFrame f;
  vwWorldToScreen(c, sc);
  vwWorldToScreen(vectAdd3(c, a, p), sp);
  f.a[0] = sp[0] - sc[0], f.a[1] = sp[1] - sc[1];
  vwWorldToScreen(vectAdd3(c, b, p), sp);
  f.b[0] = sp[0] - sc[0], f.b[1] = sp[1] - sc[1];
  f.c[0] = sc[0], f.c[1] = sc[1];
  return f;
}

double dist2(const double* p, const double* q) { return sqr(p[0] - q[0]) + sqr(p[1] - q[1]); }

// The search above follows the nearest chord, which on an elongated ellipse
// may hold only a local nearest point, and leaves an arc for its ends when
// the whole ellipse's nearest point lies off the arc, though the arc may
// hold a nearer one. Every local nearest point on the arc (where the
// distance turns from falling to rising) and the ends are weighed too; the
// first answer stands unless one of them is strictly nearer.
void nearerOnArc(const EllipseObj* e, const ScreenFrame& f, const double* p, double r, double* d2, double* t) {
  constexpr int kSteps = 64;
  const double step = kTwoPi / kSteps;
  double q[2];
  // Weighs one candidate: the angle is brought into the turn that starts at t0, dropped when it
  // lies past t1, and taken when strictly nearer than the best so far.
  auto offer = [&](double theta) {
    theta = turnInto(theta, e->t0);
    if (theta > e->t1) return;
    f.at(theta, q);
    if (const double d = dist2(q, p); d < *d2) *d2 = d, *t = perSpan(e, theta - e->t0);
  };
  const bool whole = e->t1 - e->t0 >= kTwoPi;
  if (!whole) {
    offer(e->t0);
    offer(e->t1);
  }
  int sPrev = f.sign(0, p);
  for (int k = 1; k <= kSteps; ++k) {
    double lo = (k - 1) * step, hi = k * step;
    const int sHi = f.sign(hi, p);
    // A change from approaching to not approaching marks a local nearest point within this step.
    // The opposite change marks a farthest point and is passed over.
    const bool falls = sPrev > 0 && sHi <= 0;
    sPrev = sHi;
    if (!falls) continue;
    double pl[2], ph[2];
    // Halves the bracket up to 40 times, or until its ends lie closer than r on the screen. A zero
    // sign at hi needs no search, because hi is then the answer.
    for (int i = 0; i < 40 && sHi != 0; ++i) {
      f.at(lo, pl);
      f.at(hi, ph);
      if (dist2(pl, ph) < r * r) break;
      const double mid = (lo + hi) / 2;
      const int s = f.sign(mid, p);
      if (s == 0) {
        lo = hi = mid;
        break;
      }
      (s > 0 ? lo : hi) = mid;
    }
    offer(sHi == 0 ? hi : (lo + hi) / 2);
  }
}

// The screen search: 0 with the squared distance and the parameter, or -1
// when no bracket is found.
int nearestOnScreen(const EllipseObj* e, const double* p, double r, double* d2, double* t) {
  // Finds the nearest of the eight chords of an inscribed octagon, looks for a sign change around
  // it and halves that bracket.
  const ScreenFrame f = screenFrame(e);
  constexpr double kEighth = kTwoPi / 8, kStep = kTwoPi / 32;
  double best = HUGE_VAL;
  int chord = 0;
  double prev[2], next[2];
  f.at(0, prev);
  for (int k = 0; k < 8; ++k) {
    f.at((k + 1) * kEighth, next);
    double d;
    geomLinePtDist(2, prev, next, p, 0, nullptr, &d, nullptr);
    if (d < best) best = d, chord = k;
    prev[0] = next[0], prev[1] = next[1];
  }
  double lo = chord * kEighth, hi = (chord + 1) * kEighth;
  int sLo = f.sign(lo, p), sHi = f.sign(hi, p);
  // Equal signs at both ends mean that no nearest point is enclosed, so one end at a time is moved
  // in steps of 1/32 turn until the signs differ.
  if (sLo == sHi && sLo != 0) {
    bool found = false;
    for (int j = 1; j <= 7 && !found; ++j) {
      const int sb = f.sign(hi - j * kStep, p);
      // A chord spans four steps, so from the fifth on the angle tried lies beyond the other end
      // and lo may come to exceed hi. The halving below copes with that because it compares signs
      // with sLo and not the order of the angles.
      if (sb != sLo) {
        hi -= j * kStep, sHi = sb, found = true;
        break;
      }
      const int sa = f.sign(lo + j * kStep, p);
      if (sa != sHi) lo += j * kStep, sLo = sa, found = true;
    }
    if (!found) return -1;
  }
  double theta = sLo == 0 ? lo : sHi == 0 ? hi : (lo + hi) / 2;
  if (sLo != 0 && sHi != 0) {
    double pl[2], ph[2];
    // At most 20 halvings. With r = 0 the distance test does not end the loop early, so it runs
    // until the sign is 0 or the count is used up.
    for (int i = 0; i < 20; ++i) {
      f.at(lo, pl);
      f.at(hi, ph);
      if (dist2(pl, ph) < r * r) break;
      theta = (lo + hi) / 2;
      const int s = f.sign(theta, p);
      if (s == 0) break;
      if (s == sLo) lo = theta;
      else hi = theta;
    }
  }
  theta = turnInto(theta, e->t0);
  double at[2];
  // The nearest point of the whole ellipse lies off the arc, so the nearer end stands in with the
  // parameter 0 or 1; on a tie the end at t1 wins.
  if (theta > e->t1) {
    double ps[2], pe[2];
    f.at(e->t0, ps);
    f.at(e->t1, pe);
    const double ds = dist2(ps, p), de = dist2(pe, p);
    *t = ds < de ? 0.0 : 1.0;
    *d2 = std::min(ds, de);
  } else {
    *t = perSpan(e, theta - e->t0);
    f.at(theta, at);
    *d2 = dist2(at, p);
  }
  nearerOnArc(e, f, p, r, d2, t);
  return 0;
}

// out1 gets the squared distance on the screen, not the distance itself. b->a, when set, points to
// the distance at which the search may stop; without it the search goes on as far as its step
// limit.
int nearest2d(EllipseObj* e, ObjNearest2dBlock* b) {
  const double r = b->a ? *static_cast<const double*>(b->a) : 0.0;
  double d2, t;
  if (nearestOnScreen(e, b->point, r, &d2, &t) != 0) return -1;
  if (b->out1) *b->out1 = d2;
  if (b->out2) *b->out2 = t;
  return 0;
}

// The world point's nearest parameter seen on the screen; false without one.
bool nearestParam(const EllipseObj* e, const double* world, double* t) {
  double screen[3], d2;
  vwWorldToScreen(world, screen);
  return nearestOnScreen(e, screen, 0.0, &d2, t) == 0;
}

int nearest3d(EllipseObj* e, ObjNearest3dBlock* b) {
  double t, at[3];
  if (!nearestParam(e, b->point, &t)) return -1;
  // b->a carries a number here, not an address: when its lowest bit is set, the parameter is not
  // clamped to the arc.
  if (!(reinterpret_cast<intptr_t>(b->a) & 1)) t = std::clamp(t, 0.0, 1.0);
  ellipseEval(e, t, 0, at);
  if (b->b) *static_cast<double*>(b->b) = t;
  if (b->c) *static_cast<double*>(b->c) = sqr(at[0] - b->point[0]) + sqr(at[1] - b->point[1]);
  if (b->d) vectCopy3(at, static_cast<double*>(b->d));
  return 0;
}

int perp(EllipseObj* e, ObjTangentBlock* b) {
  double t;
  // An end of the arc can be the nearest point without being the foot of a perpendicular, so
  // parameters of exactly 0 or 1 are turned down.
  if (!b->in2 || !nearestParam(e, b->in2, &t) || !(t > 0 && t < 1)) return 0;
  if (b->out1) *b->out1 = t;
  if (b->out2) ellipseEval(e, t, 0, b->out2);
  return 1;
}

// Of two candidate angles, those on the arc, then the one nearer the
// reference (the second on ties): 1 with its parameter and point, or 0.
int chooseAngle(const EllipseObj* e, double th1, double th2, const double* ref, ObjTangentBlock* b) {
  double kept[2], pts[2][3];
  int n = 0;
  for (double th : {th1, th2}) {
    th = turnInto(th, e->t0);
    if (th <= e->t1) {
      pointAt(e, th, pts[n]);
      kept[n++] = th;
    }
  }
  if (n == 0) return 0;
  int k = 0;
  // With two candidates on the arc and no reference given, the second is taken as well.
  if (n == 2) k = ref && vectDistSq3(pts[0], ref) < vectDistSq3(pts[1], ref) ? 0 : 1;
  if (b->out1) *b->out1 = perSpan(e, kept[k] - e->t0);
  if (b->out2) vectCopy3(pts[k], b->out2);
  return 1;
}

// Finds the angles where the ellipse reaches farthest along in2 and against it, using x and y
// alone; the tangent there is at right angles to in2. For a unit circle and in2 = (0, 1) these are
// π/2 and -π/2. in1 is the reference that decides between them.
int tanParallel(EllipseObj* e, ObjTangentBlock* b) {
  if (!b->in2) return 0;
  const double* d = b->in2;
  const double a = e->frame[0][0] * d[0] + e->frame[1][0] * d[1];
  const double bb = e->frame[0][1] * d[0] + e->frame[1][1] * d[1];
  return chooseAngle(e, std::atan2(bb, a), std::atan2(-bb, -a), b->in1, b);
}

// Solves the problem on the unit circle, since an affine map keeps tangents tangent and angles θ
// can be carried straight back. A frame without an inverse gives no answer.
int tanFromPt(EllipseObj* e, ObjTangentBlock* b) {
  if (!b->in2) return 0;
  double m[16], inv[16], q[3];
  if (xformInvert(4, ellipseEmbedding(e, m), inv, 0) != 0) return 0;
  vectXform3(b->in2, inv, q);
  // The circle whose diameter runs from the origin to q cuts the unit circle at the tangent
  // points, where the angle between radius and tangent is right. For q = (2, 0) it has centre (1,
  // 0) and radius 1, and the cuts lie at ±60°. A point inside the ellipse has no cut and gives 0.
  const double origin[2] = {0, 0}, half[2] = {q[0] / 2, q[1] / 2};
  double p1[2], p2[2];
  if (geomCircleCircle2(origin, 1.0, half, std::hypot(q[0], q[1]) / 2, p1, p2) != 0) return 0;
  return chooseAngle(e, std::atan2(p1[1], p1[0]), std::atan2(p2[1], p2[0]), b->in1, b);
}

bool isFlat(const EllipseObj* e, double t0, double t1, double tol) {
  // dTheta²·r/2 is a generous bound on how far the piece strays from its chord; a circular arc
  // strays by about dTheta²·r/8. With r = 1 and 0.1 radians the bound is 0.005, so a tolerance of
  // 0.01 passes. A tolerance of 0 is not met by any piece.
  const double dTheta = std::fabs((t1 - t0) * span(e));
  double r = 0;
  for (int col = 0; col < 2; ++col)
    r = std::max(r, std::fabs(e->frame[0][col]) + std::fabs(e->frame[1][col]) + std::fabs(e->frame[2][col]));
  return tol > dTheta * dTheta * r / 2;
}

// --- Copies, pieces, transforms ---------------------------------------------------------

int newEllipse(void* rec, intptr_t slotArg) {
  auto** slot = reinterpret_cast<EllipseObj**>(slotArg);
  // A slot that already holds a record keeps it; memory is taken for an empty one alone.
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, slotArg);
  feProcRun(feproc::kEllipseUpdateNameArray);
  return rc;
}

// Makes the target when the slot is empty; a target that is no ellipse is left as it is. The edit
// block is not copied, because it belongs to e and is freed with it, and sharing it would free it
// twice.
int copy(EllipseObj* e, GObj** slot) {
  if (!*slot) objMeth(ellipseCls, objmNew, &ellipseCls, arg(slot));
  EllipseObj* c = ellipseOf(*slot);
  if (!c) return 0;
  parent(objmCopy, e, arg(slot));
  std::copy_n(&e->frame[0][0], 9, &c->frame[0][0]);
  std::copy_n(e->extreme, 3, c->extreme);
  std::copy_n(e->startDir, 2, c->startDir);
  std::copy_n(e->endDir, 2, c->endDir);
  c->t0 = e->t0;
  c->t1 = e->t1;
  c->flags = e->flags;
  c->selected = e->selected;
  return 0;
}

// Cuts the arc to the piece between two of its own parameters, in place or in a copy. On a span
// from 0 to 2π, 0.25 and 0.5 give the angles π/2 and π.
int reParam(EllipseObj* e, double t0, double t1, GObj** slot) {
  if (*slot != &e->g) copy(e, slot);
  EllipseObj* r = ellipseOf(*slot);
  if (!r) return -1;
  // Both are read before anything is written, since r may be e itself.
  const double base = e->t0, d = span(e);
  r->t0 = base + t0 * d;
  r->t1 = base + t1 * d;
  if (t1 < t0) {
    // Running backwards needs a growing angle again: with b negated, the point once at θ is found
    // at 2π - θ. So 1 and 0 on a whole ellipse from 0 to 2π become 0 and 2π, traced the other way
    // round.
    for (auto& row : r->frame) row[1] = -row[1];
    r->t0 = kTwoPi - r->t0;
    r->t1 = kTwoPi - r->t1;
  }
  ellipseRecompute(r);
  return 0;
}

// Changes e in place, even when the slot is then given a line in its stead; the caller has to deal
// with the old object. The angles stay, as a linear map of the frame carries each point to the
// same θ.
int xform(EllipseObj* e, const double* matrix, GObj** slot) {
  double m[16], out[16];
  xformMult(4, ellipseEmbedding(e, m), matrix, out);
  // Picks a, b and c from the product: columns 0, 1 and 3 of the first three rows. Column 2 holds
  // the normal, which the frame does not store.
  constexpr int kAt[9] = {0, 1, 3, 4, 5, 7, 8, 9, 11};
  for (int i = 0; i < 9; ++i) (&e->frame[0][0])[i] = out[kAt[i]];
  ellipseRecompute(e);
  GObj* result = ellipseSimplify(e);
  if (slot) *slot = result;
  return 0;
}

int toSpline(EllipseObj* e, GObj** slot) {
  // Pending changes are settled first, so that the spline is built from the final state.
  if (e->g.flags & kGobjChanged) objChanged(&e->g, 0);
  // The frame turned so that t0 is angle 0.
  double a[3], b[3], c[3], m[16] = {};
  ellipseAxes(e, a, b, c);
  // By the addition formulas a·cos t0 + b·sin t0 is the new first axis and b·cos t0 - a·sin t0 the
  // new second one, so arcToNurbs needs just the extent in turns.
  const double cs = std::cos(e->t0), sn = std::sin(e->t0);
  for (int i = 0; i < 3; ++i) {
    m[4 * i + 0] = a[i] * cs + b[i] * sn;
    m[4 * i + 1] = -a[i] * sn + b[i] * cs;
    m[4 * i + 3] = c[i];
  }
  m[15] = 1;
  // Room for a full turn: four quarter pieces of a quadratic need 2·4 + 1 = 9 control points and 9
  // + 3 = 12 knots.
  double x[9], y[9], z[9], w[9], knots[12];
  const int32_t n = arcToNurbs(span(e) / kTwoPi, m, x, y, z, w, knots);
  GObj* s = splineSeams.MakeSpline(3, n, 0, x, y, z, w, knots);
  if (slot) *slot = s;
  return s ? 0 : -1;
}

// --- Records ----------------------------------------------------------------------------

int32_t add(int32_t n, int32_t m) { return m < 0 ? m : n + m; }

// The same calls read and write, so their order and formats are the file layout; changing either
// breaks existing files. A negative result stops the fields that follow.
int32_t io(EllipseObj* e, IOStream* s, intptr_t b) {
  if (!e) return -1;
  ioClassVersion(s, ellipseCls, kEllipseClassVersion);
  int32_t n = parent(objmIO, e, arg(s), b);
  if (n <= 0) return n;
  n = add(n, ioFormat(s, "9d", &e->frame[0][0]));
  if (n >= 0) n = add(n, ioFormat(s, "xx", &e->t0, &e->t1));
  if (n >= 0) n = add(n, ioFormat(s, "ss", &e->flags, &e->selected));
  // Neither the edit pointer nor the cached angles are in the record, so a read object gets a null
  // pointer and fresh caches.
  if (ioReading(s)) {
    e->edit = nullptr;
    ellipseRecompute(e);
  }
  return n;
}

// --- Points -----------------------------------------------------------------------------

int enumPts(EllipseObj* e, ObjEnumFn fn, void* data, intptr_t index, bool axisEndsOnly) {
  // Lists the anchors, then the two ends of an open arc, and returns the index moved on by 9 or
  // 11. The index moves without a callback too, so a null fn simply counts.
  double p[3];
  for (int32_t i = 0; i < kEllipseAnchors; ++i) {
    // Odd indexes are the axis ends. The skipped corners and centre still count in the returned
    // index.
    if (axisEndsOnly && i % 2 == 0) continue;
    ellipseAnchor(e, i, p);
    if (fn) fn(p, data);
  }
  index += kEllipseAnchors;
  if (!ellipseIsClosed(e)) {
    for (double th : {e->t0, e->t1}) {
      pointAt(e, th, p);
      if (fn) fn(p, data);
    }
    index += 2;
  }
  return static_cast<int>(index);
}

// Each bit keeps its place: the result is base + 11 whatever is selected.
int enumSelected(EllipseObj* e, ObjEnumFn fn, void* data, intptr_t base) {
  double p[3];
  for (int32_t bit = 0; bit <= kEndBit; ++bit)
    if (fn && (e->selected & (1u << bit))) {
      selectedPoint(e, bit, p);
      fn(p, data);
    }
  return static_cast<int>(base + 11);
}

// Mode 0 clears the bit, 1 sets it and any other value toggles it; an index outside 0 to 10 is
// ignored. The marker is drawn or erased at once.
int ptSelect(EllipseObj* e, intptr_t mode, intptr_t index) {
  if (index < 0 || index > kEndBit) return 0;
  const uint16_t bit = static_cast<uint16_t>(1u << index);
  if (mode == 0) e->selected &= static_cast<uint16_t>(~bit);
  else if (mode == 1) e->selected |= bit;
  else e->selected ^= bit;
  // The header flag mirrors whether any point bit is left. draw relies on it to decide about
  // markers, so the two must change together.
  if (e->selected) e->g.flags |= kGobjPtsSelected;
  else e->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  double p[3];
  selectedPoint(e, static_cast<int32_t>(index), p);
  ptDrawMode(p, kSelectedMarker, (e->selected & bit) ? kGxCopy : kGxErase);
  return 0;
}

// An existing block is filled again instead of being replaced, so starting an edit twice does not
// leak one.
void fillEdit(EllipseObj* e) {
  if (!e->edit) uAllocT(&e->edit, nullptr, 1);
  EllipseEdit* ed = e->edit;
  std::copy_n(&e->frame[0][0], 9, &ed->frame[0][0]);
  vectSet3(ed->drag, 0, 0, 0);
  double c[3], m[16];
  ellipseAxes(e, ed->a, ed->b, c);
  ed->lenA = vectMag3(ed->a);
  ed->lenB = vectMag3(ed->b);
  pointAt(e, e->t0, ed->start);
  pointAt(e, e->t1, ed->end);
  // A frame flattened to a line has no inverse; the identity then stands in, so unitAngle still
  // has a matrix to use.
  if (xformInvert(4, ellipseEmbedding(e, m), ed->inverse, 0) != 0) xformIdentN(4, ed->inverse);
}

// The snapshot is taken after the curve class has had its turn and before the first move can
// change the frame.
int editBegin(EllipseObj* e, intptr_t q) {
  parent(objmEditBegin, e, q);
  fillEdit(e);
  e->flags |= kEllipseStale;
  return 0;
}

// The angle of the point's image on the unit circle through the edit's
// inverse embedding, in [0, 2π).
double unitAngle(const EllipseEdit* ed, const double* point) {
  // The direction alone is used, so the dragged point need not lie on the ellipse.
  double u[3];
  vectXform3(point, ed->inverse, u);
  const double th = std::atan2(u[1], u[0]);
  return th < 0 ? th + kTwoPi : th;
}

// The selected bits decide what a drag does: one corner resizes both axes, one side shifts one
// axis, a single arc end changes its angle, and other selections move the ellipse as a whole.
void ptMove(EllipseObj* e, const double* d) {
  EllipseEdit* ed = e->edit;
  vectAdd3(ed->drag, d, ed->drag);
  const double* dd = ed->drag;
  // A centred ellipse holds its centre and gives the axis the full drag. Otherwise axis and centre
  // take half each, which holds the opposite side: dragging the right side by 2 adds 1 to a and to
  // c, so c + a moves by 2 and c - a stays.
  const double s = (e->flags & kEllipseCentred) ? 1.0 : 0.5;
  double ev[3], a[3], b[3], c[3];
  vectScale3(s, dd, ev);
  std::copy_n(&ed->frame[0][0], 9, &e->frame[0][0]);
  ellipseAxes(e, a, b, c);
  const uint16_t mask = e->selected;
  bool frameCase = true;
  switch (mask) {
    // The dragged corner, seen from the centre, is split into a part along a and the rest, which
    // become the new axes; a keeps its line and b ends up at right angles to it. With a = (2, 0),
    // b = (0, 1), the corner c + a + b and a centred drag of (1, 1), the corner vector is (3, 2),
    // giving a = (3, 0) and b = (0, 2).
    case 1: case 4: case 64: case 256: {
      const int i = mask == 1 ? 0 : mask == 4 ? 2 : mask == 64 ? 6 : 8;
      const double u = kAnchorUV[i][0], v = kAnchorUV[i][1];
      double q[3], ah[3] = {1, 0, 0}, perp[3];
      for (int k = 0; k < 3; ++k) q[k] = u * a[k] + v * b[k] + ev[k];
      vectNorm3(a, ah);
      const double qa = vectDot3(q, ah);
      vectExtrapolate3(-qa, q, ah, perp);
      vectScale3(u * qa, ah, a);
      vectScale3(v, perp, b);
      break;
    }
    // A side's axis end may be selected together with either or both of its corners. Here that is
    // bit 1 with bits 0 and 2: 2, 2 + 1, 2 + 4 and 2 + 1 + 4; the next three lines do the same for
    // the other sides.
    case 2: case 3: case 6: case 7: vectAdd3(b, ev, b); break;
    case 128: case 192: case 384: case 448: vectSub3(b, ev, b); break;
    case 8: case 9: case 72: case 73: vectSub3(a, ev, a); break;
    case 32: case 36: case 288: case 292: vectAdd3(a, ev, a); break;
    default: frameCase = false; break;
  }
  if (frameCase) {
    if (!(e->flags & kEllipseCentred)) vectAdd3(c, ev, c);
  } else if (mask == kEllipseSelStart || mask == kEllipseSelEnd) {
    // The end is moved from where it stood at the start of the edit by the total drag, then turned
    // into an angle. The frame stays as it is, so the end slides along the ellipse.
    double p[3];
    vectAdd3(mask == kEllipseSelStart ? ed->start : ed->end, dd, p);
    if (mask == kEllipseSelStart) e->t0 = unitAngle(ed, p);
    else e->t1 = unitAngle(ed, p);
    ellipseWrapEnd(e);
  } else {
    vectAdd3(c, dd, c);
  }
  ellipseSetAxes(e, a, b, c);
}

int ptMoveMsg(EllipseObj* e, const double* d) {
  // A move outside an edit is an edit of its own.
  const bool own = !e->edit;
  if (own) fillEdit(e);
  ptMove(e, d);
  // Within a longer edit the snapshot must last until editEnd, and the caches are refreshed there.
  if (own) {
    uFree(&e->edit);
    ellipseRecompute(e);
  }
  objChanged(&e->g, 0);
  return 0;
}

// The markers are erased while the points are still where they were last moved. Freeing the block
// ends the edit as far as ptMoveMsg can tell, so a later move counts as one of its own.
int editEnd(EllipseObj* e, intptr_t p) {
  markSelected(e, 0);
  parent(objmEditEnd, e, p);
  ellipseRecompute(e);
  e->flags &= static_cast<uint16_t>(~kEllipseStale);
  uFree(&e->edit);
  return 0;
}

// --- Attributes -------------------------------------------------------------------------

double lengthOf(EllipseObj* e, double tol) {
  double out = 0;
  SuperLength(&e->g, 0, 1, tol, &out);
  return out;
}

int attrGet(EllipseObj* e, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(ellipseAttrTbl, key, &v);
  double a[3], b[3], ctr[3], p[9];
  ellipseAxes(e, a, b, ctr);
  // How many reals of p form the answer; 0 means that the value is already in v.real.
  int32_t count = 3;
  switch (id) {
    case kCenter: vectCopy3(ctr, p); break;
    case kLength1: v.real = 2 * vectMag3(a); count = 0; break;
    case kLength2: v.real = 2 * vectMag3(b); count = 0; break;
    case kStartAngle: v.real = e->t0 / kTwoPi; count = 0; break;
    case kEndAngle: v.real = e->t1 / kTwoPi; count = 0; break;
    case kStartPt: pointAt(e, e->t0, p); break;
    case kEndPt: pointAt(e, e->t1, p); break;
    case kStartPt2: vectSet3(p, e->startDir[0], e->startDir[1], 0); break;
    case kEndPt2: vectSet3(p, e->endDir[0], e->endDir[1], 0); break;
    case kTrans9: std::copy_n(&e->frame[0][0], 9, p); count = 9; break;
    case kLength: v.real = lengthOf(e, 0.001); count = 0; break;
    case kNormDir: {
      double u[3], w[3];
      // -(a + b) × (a - b) works out to 2·(a × b), so the normal follows the right-hand rule from
      // a to b.
      vectCross(vectNeg3(vectAdd3(a, b, u), u), vectSub3(a, b, w), p);
      vectNorm3(p, p);
      break;
    }
    case kXAxis: vectAdd3(ctr, a, p); break;
    case kYAxis: vectSub3(ctr, b, p); break;
    default: return parent(objmAttrGet, e, arg(key), arg(out), c);
  }
  if (count) {
    v.ptr = p;
    v.number = count;
  }
  uiASetl(ellipseAttrTbl, id, out, &v);
  return 0;
}

// A vector of the work plane (angle in turns) in world coordinates.
void planeVector(double length, double turns, double out[3]) {
  // The vector is built flat in the work plane and then converted as a direction, so the plane's
  // origin does not enter.
  double cs, sn;
  uCosSin(turns, &cs, &sn);
  vectSet3(out, length * cs, length * sn, 0);
  feArgWPConvert(out, 2);
}

void setLength(EllipseObj* e, double* axis, double value) {
  // An axis of no length has no direction to keep and is left alone. For a centred ellipse the
  // value is the half axis, otherwise the whole side.
  double u[3];
  if (!vectNorm3(axis, u)) return;
  vectScale3((e->flags & kEllipseCentred) ? value : value / 2, u, axis);
}

bool answered(int id) { return id >= kCentered && id <= kEndAngle; }

// Works on copies of the axes and writes them back at the end; the cases that return early have
// changed flags or angles instead. The caller refreshes the caches.
int putKeyed(EllipseObj* e, int id, const AChklValue& v) {
  double a[3], b[3], c[3], pc[3], pv[3];
  ellipseAxes(e, a, b, c);
  const auto* value = static_cast<const double*>(v.ptr);
  switch (id) {
    case kCentered:
      if (v.number) e->flags |= kEllipseCentred;
      else e->flags &= static_cast<uint16_t>(~kEllipseCentred);
      return 0;
    case kCenter: vectCopy3(value, c); break;
    // The corner is c - a - b, so the centre is found by adding both axes to it. The size stays
    // and the ellipse moves.
    case kCorner: vectAdd3(value, a, c), vectAdd3(c, b, c); break;
    case kCenterX: case kCenterY: case kCenterZ: case kCornerZ: {
      vectCopy3(c, pc);
      // The centre is taken to work-plane coordinates, one of them is replaced, and the result is
      // taken back to the world.
      feArgWPConvert(pc, 257);
      pc[id == kCenterX ? 0 : id == kCenterY ? 1 : 2] = v.real;
      feArgWPConvert(pc, 1);
      vectCopy3(pc, c);
      break;
    }
    case kCornerX: case kCornerY: {
      const int k = id == kCornerX ? 0 : 1;
      double* axis = k == 0 ? a : b;
      vectCopy3(c, pc);
      feArgWPConvert(pc, 257);
      double corner[3], ab[3];
      vectSub3(c, vectAdd3(a, b, ab), corner);
      feArgWPConvert(corner, 257);
      vectCopy3(axis, pv);
      feArgWPConvert(pv, 258);
      // Half the change goes to the centre and half comes off the axis, so the opposite corner
      // stays. With the corner at 0, the centre at 5 and a half axis of 5, setting the corner to 2
      // gives s = 1, a centre of 6 and a half axis of 4: the sides are at 2 and still at 10.
      const double s = (v.real - corner[k]) / 2;
      pc[k] += s;
      pv[k] -= s;
      feArgWPConvert(pc, 1);
      feArgWPConvert(pv, 2);
      vectCopy3(pc, c);
      vectCopy3(pv, axis);
      break;
    }
    case kLength1: setLength(e, a, v.real); break;
    case kLength2: setLength(e, b, v.real); break;
    case kAngle1: planeVector(vectMag3(a), v.real, a); break;
    case kAngle2: planeVector(vectMag3(b), v.real, b); break;
    case kStartAngle:
    case kEndAngle:
      (id == kStartAngle ? e->t0 : e->t1) = kTwoPi * v.real;
      // Angles arrive in turns and may be in any order. With a start of 0.25 and an end of 0, the
      // end becomes 2π and the arc covers three quarters of a turn.
      ellipseWrapEnd(e);
      ellipseRecompute(e);
      return 0;
    default: return 0;
  }
  ellipseSetAxes(e, a, b, c);
  return 0;
}

// The key is identified first, so that keys not set here go to the curve class unchecked. A value
// that fails its check returns the error before anything is altered.
int attrPut(EllipseObj* e, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(ellipseAttrTbl, key, &v);
  if (!answered(id)) return parent(objmAttrPut, e, arg(key), arg(value), c);
  if (uiAChkl(ellipseAttrTbl, key, value, &v) != id) return v.error;
  putKeyed(e, id, v);
  ellipseRecompute(e);
  objChanged(&e->g, 0);
  return 0;
}

// --- Info and feedback ------------------------------------------------------------------

// The axis's angle in the work plane in turns; false when the ellipse is not
// in a plane parallel to it.
bool planeAngle(const EllipseObj* e, const double* axis, double* turns) {
  double a[3], b[3], c[3], n[3], wn[3] = {0, 0, 1}, pv[3];
  ellipseAxes(e, a, b, c);
  feArgWPConvert(wn, 2);
  // The ellipse's normal may point either way along the work plane's, hence the inner fabs.
  // Parallel axes have no normal and also give false.
  if (!vectNorm3(vectCross(a, b, n), n) || std::fabs(std::fabs(vectDot3(n, wn)) - 1) >= 1e-8) return false;
  vectCopy3(axis, pv);
  feArgWPConvert(pv, 258);
  double t = 0;
  if (uATan2(pv[1], pv[0], &t) != 0) t = 0;
  *turns = t;
  return true;
}

int info(EllipseObj* e) {
  parent(objmInfo, e);
  const int32_t edit = (e->g.flags & kGobjLocked) ? 0 : 1;
  const bool centred = e->flags & kEllipseCentred;
  const char* choices = nullptr;
  translate(0, "no;yes", &choices);
  objSeams.infoAddChoice("centered", centred ? 1 : 0, 'B', edit, choices);
  double a[3], b[3], c[3], p[3], ab[3];
  ellipseAxes(e, a, b, c);
  // Shows lengths the way setLength takes them, half axes when centred and whole sides otherwise,
  // so entering a shown length again leaves the axis as it was.
  const double scale = centred ? 1.0 : 2.0;
  if (centred) objSeams.infoAddPoint("center", c, edit);
  else objSeams.infoAddPoint("corner", vectSub3(c, vectAdd3(a, b, ab), p), edit);
  const char* offPlane = nullptr;
  translate(0, "off plane", &offPlane);
  const char* names[2][2] = {{"length1", "angle1"}, {"length2", "angle2"}};
  for (int k = 0; k < 2; ++k) {
    const double* axis = k == 0 ? a : b;
    objSeams.infoAddLength(names[k][0], scale * vectMag3(axis), edit);
    double turns;
    if (planeAngle(e, axis, &turns)) objSeams.infoAddAngle(names[k][1], turns, edit);
    else objSeams.infoAddText(names[k][1], offPlane, static_cast<int32_t>(std::strlen(offPlane)), 0);
  }
  if (!ellipseIsClosed(e)) {
    objSeams.infoAddAngle("startangle", e->t0 / kTwoPi, edit);
    objSeams.infoAddAngle("endangle", e->t1 / kTwoPi, edit);
  }
  objSeams.infoAddLength("arc length", lengthOf(e, 1e-6), 0);
  return 0;
}

int feedbackSetup(EllipseObj* e) {
  // An angle stays 0 when the ellipse is not parallel to the work plane. The array has to be on
  // the operand stack before the first procedure runs, in the order centre, length and angle of a,
  // length and angle of b.
  double a[3], b[3], c[3], ta = 0, tb = 0;
  ellipseAxes(e, a, b, c);
  planeAngle(e, a, &ta);
  planeAngle(e, b, &tb);
  const double values[7] = {c[0], c[1], c[2], vectMag3(a), ta, vectMag3(b), tb};
  FeObj array;
  feMakeRealArray(&array, values, 7);
  fePushFree(&feOperandStack, &array);
  feExecuteX("aEllipseFeedback aFeedbackSetup");
  feExecuteX("aFeedBoxShow");
  feExecuteX("initEllipseOnReturn");
  return 0;
}

// The first call's answer is dropped, which keeps a hit left from an earlier test out of this one;
// the second reports what the traced outline met.
int pickTest(EllipseObj* e) {
  classToolSeams.pickTakeHit();
  ellipseLinearize(
      e, drawTolerance(), [](const double* p, void*) { return classToolSeams.pickMoveTo(p); },
      [](const double* p, void*) { return classToolSeams.pickLineTo(p); }, nullptr);
  return classToolSeams.pickTakeHit();
}

}  // namespace

// --- The module's interface -------------------------------------------------------------

uint16_t ellipseClass() { return ellipseCls; }

// Also null before ellipseInit has run, as the class number is still 0 then.
EllipseObj* ellipseOf(GObj* obj) {
  return obj && ellipseCls && objInClass(obj, "ellipse") > 0 ? reinterpret_cast<EllipseObj*>(obj) : nullptr;
}

void ellipseAxes(const EllipseObj* e, double a[3], double b[3], double c[3]) {
  for (int i = 0; i < 3; ++i) {
    a[i] = e->frame[i][0];
    b[i] = e->frame[i][1];
    c[i] = e->frame[i][2];
  }
}

// Leaves the caches alone; callers that finish a change must call ellipseRecompute afterwards.
void ellipseSetAxes(EllipseObj* e, const double a[3], const double b[3], const double c[3]) {
  for (int i = 0; i < 3; ++i) {
    e->frame[i][0] = a[i];
    e->frame[i][1] = b[i];
    e->frame[i][2] = c[i];
  }
}

// Carries (cos θ, sin θ, 0) to the point at θ. The third column is a × b, which makes the matrix
// invertible unless the axes are parallel or one is zero. It returns m so that the call can stand
// inside another.
double* ellipseEmbedding(const EllipseObj* e, double m[16]) {
  double a[3], b[3], c[3], n[3];
  ellipseAxes(e, a, b, c);
  vectCross(a, b, n);
  for (int i = 0; i < 3; ++i) {
    m[4 * i + 0] = a[i];
    m[4 * i + 1] = b[i];
    m[4 * i + 2] = n[i];
    m[4 * i + 3] = c[i];
  }
  m[12] = m[13] = m[14] = 0;
  m[15] = 1;
  return m;
}

// Coordinate i equals its centre plus √(a² + b²)·cos(θ - φ) with φ = atan2(b, a), taking a and b
// as that row's entries: 3 and 4 give φ = 0.927 and a reach of 5. Negative angles are moved by π,
// which is harmless because rangeBox tries φ and φ + π.
void ellipseRecompute(EllipseObj* e) {
  for (int i = 0; i < 3; ++i) {
    double phi = std::atan2(e->frame[i][1], e->frame[i][0]);
    if (phi < 0) phi += kPi;
    e->extreme[i] = phi;
  }
  e->startDir[0] = std::cos(e->t0), e->startDir[1] = std::sin(e->t0);
  e->endDir[0] = std::cos(e->t1), e->endDir[1] = std::sin(e->t1);
}

void ellipseAnchor(const EllipseObj* e, int32_t i, double out[3]) {
  const double* uv = kAnchorUV[i];
  for (int k = 0; k < 3; ++k) out[k] = e->frame[k][2] + uv[0] * e->frame[k][0] + uv[1] * e->frame[k][1];
}

// Derivatives are taken by t, not by θ, so each order brings in one factor of the span: on a whole
// unit circle the first derivative is 2π long. Orders other than 0 to 2 return false and leave out
// untouched.
bool ellipseEval(const EllipseObj* e, double t, int32_t order, double out[3]) {
  const double d = span(e), theta = e->t0 + t * d, cs = std::cos(theta), sn = std::sin(theta);
  for (int i = 0; i < 3; ++i) {
    const double a = e->frame[i][0], b = e->frame[i][1];
    switch (order) {
      case 0: out[i] = a * cs + b * sn + e->frame[i][2]; break;
      case 1: out[i] = d * (-a * sn + b * cs); break;
      case 2: out[i] = -d * d * (a * cs + b * sn); break;
      default: return false;
    }
  }
  return true;
}

bool ellipseIsClosed(const EllipseObj* e) { return std::fabs(span(e) - kTwoPi) < kClosedTol; }

// Puts t1 into (t0, t0 + 2π]. Equal angles thus mean a whole ellipse, not an empty arc.
void ellipseWrapEnd(EllipseObj* e) {
  e->t1 = turnInto(e->t1, e->t0);
  if (e->t1 <= e->t0) e->t1 += kTwoPi;
}

// Takes a centre with two half axes, or a corner with two whole sides. The angles are stored as
// given, without wrapping. When no ellipse could be made, whatever objNew returned is passed on.
GObj* ellipseMake(int32_t centred, const double point[3], const double v1[3], const double v2[3], double t0,
                  double t1) {
  GObj* made = objNew(ellipseCls);
  EllipseObj* e = ellipseOf(made);
  if (!e) return made;
  double a[3], b[3], c[3];
  if (centred) {
    vectCopy3(v1, a);
    vectCopy3(v2, b);
    vectCopy3(point, c);
  } else {
    // For the corner (0, 0) and the sides (4, 0) and (0, 2), the half axes are (2, 0) and (0, 1)
    // and the centre is (2, 1).
    vectScale3(0.5, v1, a);
    vectScale3(0.5, v2, b);
    vectAdd3(point, a, c);
    vectAdd3(c, b, c);
  }
  ellipseSetAxes(e, a, b, c);
  e->t0 = t0;
  e->t1 = t1;
  ellipseRecompute(e);
  e->flags = centred ? kEllipseCentred : 0;
  e->selected = 0;
  e->edit = nullptr;
  return made;
}

// Returns e itself while it is a real ellipse, else a new line in its place. It does not free e,
// so callers must compare the result with what they passed in.
GObj* ellipseSimplify(EllipseObj* e) {
  constexpr double kTiny = 1e-10;
  double a[3], b[3], c[3], p0[3], p1[3];
  ellipseAxes(e, a, b, c);
  const double la = vectMag3(a), lb = vectMag3(b);
  // An arc of no extent becomes a line of no length at its one point.
  if (std::fabs(span(e)) < kTiny) {
    pointAt(e, e->t0, p0);
    vectCopy3(p0, p1);
  } else if (la <= kTiny && lb <= kTiny) {
    vectCopy3(c, p0);
    vectCopy3(c, p1);
  } else if ((la > kTiny) != (lb > kTiny)) {
    // With one axis gone the curve runs back and forth along the other, between c - v and c + v.
    const double* v = la > kTiny ? a : b;
    vectAdd3(c, v, p0);
    vectSub3(c, v, p1);
  } else if (std::fabs(vectDot3(a, b)) / (la * lb) > 0.9999999) {
    // Flattened onto a segment: its ends are where the projection on Â is
    // extreme over the arc, among the ends and the two turning angles.
    double ah[3];
    vectScale3(1 / la, a, ah);
    // Along a's direction the curve moves as fa·cos θ + fb·sin θ, which peaks at φ and is lowest
    // at φ + π. With parallel axes of length 3 and 4 on a whole ellipse, φ is 0.927 and the ends
    // lie 5 to either side of the centre.
    const double fa = la, fb = vectDot3(b, ah), phi = std::atan2(fb, fa);
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (double th : {e->t0, e->t1, turnInto(phi, e->t0), turnInto(phi + kPi, e->t0)}) {
      if (th > e->t1) continue;
      const double f = fa * std::cos(th) + fb * std::sin(th);
      if (f < lo) lo = f, pointAt(e, th, p0);
      if (f > hi) hi = f, pointAt(e, th, p1);
    }
  } else {
    return &e->g;
  }
  GObj* line = lineMake(p0, p1);
  // The line takes over the ellipse's header, so what is kept there survives the replacement.
  if (line) objCopyHeader(&e->g, line);
  return line;
}

GObj* elMakeEllipseArc1(int32_t centred, const double* point, const double* a, const double* b, double t0,
                        double t1) {
  GObj* made = ellipseMake(centred, point, a, b, t0, t1);
  EllipseObj* e = ellipseOf(made);
  if (!e) return made;
  GObj* result = ellipseSimplify(e);
  // When a line was returned, the ellipse has no other owner and is freed here.
  if (result != made) objFree(made);
  return result;
}

// a, b and c mean something different for each message, and the casts in each case are the
// contract with the sender.
int32_t ellipseMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* e = static_cast<EllipseObj*>(rec);
  switch (msg) {
    case objmFree:
      // The edit block has to go first, because the record itself may be gone once the curve class
      // has handled the message.
      if (e) uFree(&e->edit);
      return parent(msg, rec, a, b, c);
    case objmAttrGet: return attrGet(e, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(e, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newEllipse(rec, a);
    case objmDraw: return draw(e, a, b, c);
    case objmRangeEnvelope:
      rangeBox(e, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
               reinterpret_cast<double*>(c));
      return 0;
    case objmEnvelope: return envelope(e, reinterpret_cast<double*>(a));
    case objmEvalPt: return ellipseEval(e, *reinterpret_cast<const double*>(a), 0, reinterpret_cast<double*>(b)) ? 0 : -1;
    case objmEval: {
      auto* block = reinterpret_cast<ObjEvalBlock*>(a);
      return ellipseEval(e, block->t, block->order, block->out) ? 0 : -1;
    }
    case objmNearest3d: return nearest3d(e, reinterpret_cast<ObjNearest3dBlock*>(a));
    case objmReParam:
      return reParam(e, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                     reinterpret_cast<GObj**>(c));
    case objmIO: return io(e, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(e, reinterpret_cast<GObj**>(a));
    case objmLength: {
      auto* block = reinterpret_cast<ObjLengthBlock*>(a);
      return SuperLength(&e->g, block->t0, block->t1, block->tol, block->out);
    }
    case objmNearest2d: return nearest2d(e, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmPickTest: return pickTest(e);
    case objmXform: return xform(e, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEnumPts: return enumPts(e, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, false);
    case objmEnumSnapPts:
      // Snapping is narrowed to the axis ends when bit 0 of c is set, unless the object's control
      // points are shown; then the corners and the centre are offered too.
      return enumPts(e, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), 0,
                     (c & 1) && !(e->g.flags & kGobjCtlPtsShown));
    case objmIsClosed: return ellipseIsClosed(e) ? 1 : 0;
    case objmPtSelect: return ptSelect(e, b, c);
    case objmPtMove: return ptMoveMsg(e, reinterpret_cast<const double*>(a));
    case objmPtXform: {
      const auto* m = reinterpret_cast<const double*>(a);
      // Just the matrix's translation is used, so turning or scaling selected points comes down to
      // a plain move.
      const double d[3] = {m[3], m[7], m[11]};
      return ptMoveMsg(e, d);
    }
    case objmPtEnumSel: return enumSelected(e, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c);
    case objmEditBegin: return editBegin(e, a);
    case objmEditEnd: return editEnd(e, a);
    case objmLinearize: {
      auto* block = reinterpret_cast<ObjLinearizeBlock*>(a);
      return ellipseLinearize(e, block->tol, block->moveTo, block->lineTo, block->data);
    }
    case objmInfo: return info(e);
    case objmPerp: return perp(e, reinterpret_cast<ObjTangentBlock*>(a));
    case objmTanParallel: return tanParallel(e, reinterpret_cast<ObjTangentBlock*>(a));
    case objmTanFromPt: return tanFromPt(e, reinterpret_cast<ObjTangentBlock*>(a));
    case objmIsFlat:
      return isFlat(e, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                    c ? *reinterpret_cast<const double*>(c) : 0.0)
                 ? 1
                 : 0;
    case objmToSpline: return toSpline(e, reinterpret_cast<GObj**>(b));
    case objmFeedbackSetup: return feedbackSetup(e);
    case objmCompare: return -1;
    default: return parent(msg, rec, a, b, c);
  }
}

void ellipseInit() {
  // Freeing the old table first lets the init run again without leaking it.
  uiAChklFree(&ellipseAttrTbl);
  uiDefAChkl(&ellipseAttrTbl, kEllipseAttrs);
  ellipseCls = objClassDefD("ellipse", curveClass(), ellipseMethod);
  feInstallOpDS<aEllipse>("aEllipse", "!IA{II}IA{DDD}RRRRS#Q");
  feInstallOpDS<aElSetMajor>("aElSetMajor", "!Q[group]R");
  feInstallOpDS<aElGetMajor>("aElGetMajor", "Q[group]#R");
  feInstallOpDS<aElSetMinor>("aElSetMinor", "!Q[group]R");
  feInstallOpDS<aElGetMinor>("aElGetMinor", "Q[group]#R");
  feInstallOpDS<aElCenterAnchor>("aElCenterAnchor", "Q[group]I");
}

void ellipseExit() { uiAChklFree(&ellipseAttrTbl); }
