/*
 * Runs one step of building an ellipse and hands the result back as a group. aEllipse fills the
 * shared tool state, then makes the ellipse from lengths and angles or gives ieTrack a step
 * function to call with the points so far. The first step with enough points makes the ellipse
 * through makeShown; later ones erase it, refit its frame and let afterStep draw it again.
 * finishTracked then keeps or frees it. The tool state lasts for one call, while the point buffer
 * can carry over to the next.
 */
#include "classes/eltool.h"

#include <cmath>

#include "base/alloc.h"
#include "classes/ellipse.h"
#include "classes/ptmark.h"
#include "fe/api.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "model/damage.h"
#include "model/group.h"
#include "model/lnfont.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "tools/ietrack.h"
#include "view/vwdraw.h"
#include "view/wplane.h"

// One call tracks one input point (two when the first is dragged out); the
// script calls again for the next, and the ellipse is the result once the
// buffer holds as many points as the mode asks. Between steps the ellipse
// under construction is on the screen in exclusive-or exactly while its
// frame flag is set, so erasing is drawing it again.

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int32_t kPointMarker = 2;

struct ToolState {
  GObj* made;
  int32_t centred;
  FeText script;
  double p1[3];
  double p2[3];
};
ToolState tool{};

// The point count goes in front of the script text: at two points the text foo runs as "2 foo".
// The precision stops at the text's length, so no terminator is needed.
void runScript(int32_t step) { feExecf("%d %.*s", step, static_cast<int>(tool.script.length), tool.script.text); }

// L·(cos 2πa·X + sin 2πa·Y) in the work plane.
void planeVector(double length, double turns, double out[3]) {
  double x[3], y[3], cs, sn;
  vwWPVect(0, x);
  vwWPVect(1, y);
  uCosSin(turns, &cs, &sn);
  for (int k = 0; k < 3; ++k) out[k] = length * (cs * x[k] + sn * y[k]);
}

double xyTurns(const double* v) {
  double t = 0;
  if (uATan2(v[1], v[0], &t) != 0) t = 0;
  return t;
}

EllipseObj* current() { return ellipseOf(tool.made); }

void xorDraw() {
  gxMode(kGxXor);
  objDraw(tool.made);
}

void eraseIfShown() {
  // Must run before the frame changes, since only drawing the same shape again takes it off the
  // screen.
  const EllipseObj* e = current();
  if (e && (e->flags & kEllipseFrameShown)) xorDraw();
}

// After a step of modes 2 and 3: shown again while the button is held, and
// the last values published.
void afterStep() {
  EllipseObj* e = current();
  if (!e) return;
  if (dpPollMouse(nullptr)) {
    e->flags |= kEllipseFrameShown;
    xorDraw();
  } else {
    e->flags &= static_cast<uint16_t>(~kEllipseFrameShown);
  }
  double a[3], b[3], c[3];
  ellipseAxes(e, a, b, c);
  // An uncentred frame holds half of each side, so 2 gives back the full side: a side of 10 is
  // kept as 5 and published as 10.
  const double s = tool.centred ? 1.0 : 2.0;
  setLastLen(s * vectMag3(a));
  setLastAng(xyTurns(a));
  // The last-point slot carries the length and angle of B here, not a position.
  const double last[3] = {s * vectMag3(b), xyTurns(b), 0};
  setLastPt(last);
}

void makeShown(const double* point, const double* v1, const double* v2) {
  tool.made = ellipseMake(tool.centred, point, v1, v2, 0, kTwoPi);
  // The flag is set before anything is drawn; afterStep, which has to follow, draws the ellipse or
  // clears the flag.
  if (EllipseObj* e = current()) e->flags |= kEllipseFrameShown;
}

int stepOne(IePoint* buf, int32_t count, const IePoint*, int32_t, void*) {
  setLastPt(buf[count - 1].point);
  runScript(count);
  return 0;
}

// The diagonal d split along the work plane's x axis X: A' = (d·X)·X and
// B' = (d·Y')·Y', Y' the unit of (X × d) × X (the plane's y when X × d vanishes).
void splitDiagonal(const double* d, double a[3], double b[3]) {
  double x[3], y[3], xd[3];
  vwWPVect(0, x);
  vectScale3(vectDot3(d, x), x, a);
  vectCross(x, d, xd);
  // Y' comes from d itself, so A' + B' gives d back even when d leaves the work plane. With X =
  // (1, 0, 0) and d = (3, 4, 0), X × d is (0, 0, 4), Y' is (0, 1, 0) and the parts are (3, 0, 0)
  // and (0, 4, 0).
  if (vectMag3(xd) < 1e-15 || !vectNorm3(vectCross(xd, x, y), y)) vwWPVect(1, y);
  vectScale3(vectDot3(d, y), y, b);
}

int stepDiagonal(IePoint* buf, int32_t count, const IePoint*, int32_t, void*) {
  if (count == 2) {
    const double* p1 = buf[0].point;
    const double* p2 = buf[1].point;
    double d[3], a[3], b[3];
    splitDiagonal(vectSub3(p2, p1, d), a, b);
    EllipseObj* e = current();
    if (!e) {
      makeShown(p1, a, b);
    } else {
      eraseIfShown();
      double c[3];
      if (tool.centred) {
        vectCopy3(p1, c);
      } else {
        // ellipseMake takes full sides, but here the frame is written directly and needs halves.
        // Corners (0, 0) and (6, 4) give semi-axes 3 and 2 about (3, 2).
        vectScale3(0.5, a, a);
        vectScale3(0.5, b, b);
        vectInterpolate(3, 0.5, p1, p2, c);
      }
      ellipseSetAxes(e, a, b, c);
    }
    afterStep();
  }
  runScript(count);
  return 0;
}

void rubberLine(const double* p, const double* q) {
  gxMode(kGxXor);
  fMoveTo(p);
  fLineTo(q);
}

int stepThree(IePoint* buf, int32_t count, const IePoint* previous, int32_t, void*) {
  const double* p = buf[count - 1].point;
  if (count == 1) {
    vectCopy3(p, tool.p1);
  } else if (count == 2) {
    // Drawing the old line again removes it, which has to happen before p2 is overwritten.
    if (previous) rubberLine(tool.p1, tool.p2);
    vectCopy3(p, tool.p2);
    rubberLine(tool.p1, tool.p2);
    double d[3];
    vectSub3(tool.p2, tool.p1, d);
    setLastLen(vectMag3(d));
    setLastAng(xyTurns(d));
    const double zero[3] = {0, 0, 0};
    setLastPt(zero);
  } else if (count == 3) {
    double v1[3], v2[3];
    vectSub3(buf[1].point, buf[0].point, v1);
    vectSub3(p, buf[1].point, v2);
    EllipseObj* e = current();
    if (!e) {
      makeShown(buf[0].point, v1, v2);
    } else {
      eraseIfShown();
      double a[3], b[3], c[3];
      // A stays as the first two points made it; only B and, when uncentred, the centre follow the
      // third. That centre is the midpoint of points 1 and 3, which are opposite corners.
      ellipseAxes(e, a, b, c);
      if (tool.centred) {
        vectCopy3(v2, b);
      } else {
        vectScale3(0.5, v2, b);
        vectInterpolate(3, 0.5, buf[0].point, p, c);
      }
      ellipseSetAxes(e, a, b, c);
    }
    afterStep();
  }
  runScript(count);
  return 0;
}

void feedback(int32_t mode) {
  IePoint* buf = nullptr;
  int32_t count = 0;
  ieGetPtBuf(&buf, &count);
  gxMode(mode);
  for (int32_t i = 0; i < count; ++i) ptDraw(buf[i].point, kPointMarker);
  if (count == 2) {
    gxLineStyle(1);
    fMoveTo(buf[0].point);
    fLineTo(buf[1].point);
    gxLineStyle(0);
  }
}

void finishTracked(int32_t mode) {
  IePoint* buf = nullptr;
  int32_t count = 0;
  ieGetPtBuf(&buf, &count);
  EllipseObj* e = current();
  // With a point count other than the mode's, the ellipse is unfinished and is freed; a finished
  // one leaves with its frame flag clear.
  if (count == mode && e) {
    ellipseRecompute(e);
    if (e->flags & kEllipseFrameShown) {
      xorDraw();
      e->flags &= static_cast<uint16_t>(~kEllipseFrameShown);
    }
  } else if (tool.made) {
    objFree(tool.made);
    tool.made = nullptr;
  }
}

}  // namespace

int aEllipse(int32_t mode, const FeArgSlot* mouse, int32_t centred, const FeArgSlot* point, double length1,
             double angle1, double length2, double angle2, FeText script, void** out) {
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  tool = ToolState{nullptr, centred, script, {}, {}};
  const int32_t screen[2] = {mouse[0].i, mouse[1].i};
  if (mode == 0 || mode == 1) {
    if (mode == 1) ieTrack(screen, stepOne, nullptr, 1, feedback);
    IePoint* buf = nullptr;
    int32_t count = 0;
    ieGetPtBuf(&buf, &count);
    double at[3] = {point[0].r, point[1].r, point[2].r}, v1[3], v2[3];
    // A point waiting in the buffer takes precedence over the typed one, in mode 0 too.
    if (count > 0) vectCopy3(buf[0].point, at);
    planeVector(length1, angle1, v1);
    planeVector(length2, angle2, v2);
    tool.made = ellipseMake(centred, at, v1, v2, 0, kTwoPi);
  } else {
    ieTrackNext(mode == 2 ? IeNext::EllipseFrame : IeNext::ThreePointEllipse, centred != 0);
    ieTrack(screen, mode == 2 ? stepDiagonal : stepThree, nullptr, mode, feedback);
    finishTracked(mode);
  }
  if (tool.made) {
    sieveObjBox(tool.made, tool.made->box);
    aObjErase(tool.made);
  }
  *out = grpObj(tool.made);
  int32_t count = 0;
  ieGetPtBuf(nullptr, &count);
  // Too few points stay in the buffer for the next call; mode 0 clears it whatever the count.
  if (count >= mode) ieClear();
  gxPopState();
  tool = ToolState{};
  return 0;
}
