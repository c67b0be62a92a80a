/*
 * Turns tracked points into a view box or a work plane. ieTrack is given a feedback function for
 * the steps, and the tracking functions read the points from a buffer once it returns. For boxes,
 * viewBoxFeedback keeps the pixel corners in the shared box, so that the outline can be drawn,
 * erased and redrawn; viewFromPoints works the final size out again from the buffered points
 * instead. It must therefore run before ieClear, as viewTrack has it.
 */
#include "tools/viewtrack.h"

#include <cstdlib>

#include "base/util.h"
#include "classes/arcgeom.h"
#include "classes/arctool.h"
#include "classes/classesc.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/ctm.h"
#include "model/lnfont.h"
#include "model/pen.h"
#include "model/vect.h"
#include "tools/ietrack.h"
#include "tools/tracksnap.h"
#include "view/tball.h"
#include "view/vwdrawc.h"
#include "view/vwmodel.h"
#include "view/wplane.h"

// The box's corners live between tracking calls: the two corners come from
// one press and the third point from the next, and a view redraw brings the
// outline back through viewBoxDraw in between.

namespace {

constexpr int32_t kBoxMarker = 9;
constexpr int32_t kPlaneMarker = 2;

struct ViewBox {
  int32_t a[2] = {0, 0}, b[2] = {0, 0};
  bool firstBox = false;
};
ViewBox box;

void pixelOf(const double world[3], int32_t out[2]) { ctmWorldToPixel(world, out); }

// Drawn in whatever mode is set. A second pass in exclusive-or takes the first one off, provided
// the corners have not changed in between; equal corners draw nothing.
void outline() {
  if (box.a[0] == box.b[0] && box.a[1] == box.b[1]) return;
  gxMoveTo(POINT{box.a[0], box.a[1]});
  gxLineTo(POINT{box.a[0], box.b[1]});
  gxLineTo(POINT{box.b[0], box.b[1]});
  gxLineTo(POINT{box.b[0], box.a[1]});
  gxLineTo(POINT{box.a[0], box.a[1]});
}

// Half-sizes of the box, scaled the first time round.
void centreOn(const int32_t at[2], double scale) {
  int32_t half[2];
  for (int i = 0; i < 2; ++i) {
    const int32_t size = std::abs(box.a[i] - box.b[i]);
    // Scaling at each step would shrink the box again and again. At 0.5 a width of 100 gets a half
    // of 25 the first time; the next step sees 50 and keeps 25.
    half[i] = box.firstBox ? uRound32(0, size * scale / 2) : size / 2;
  }
  // Cleared after both axes, or the second would go unscaled.
  box.firstBox = false;
  for (int i = 0; i < 2; ++i) {
    box.a[i] = at[i] - half[i];
    box.b[i] = at[i] + half[i];
  }
}

IePoint* buffer(int32_t* count) {
  IePoint* b = nullptr;
  ieGetPtBuf(&b, count);
  return b;
}

}  // namespace

int viewBoxFeedback(IePoint* buf, int32_t count, const IePoint* previous, int32_t, void* data) {
  const double scale = data ? *static_cast<const double*>(data) : 1.0;
  if (count < 1 || count > 3) return count - 3;
  const double* p = buf[count - 1].point;
  int32_t at[2];
  pixelOf(p, at);
  if (count == 1) {
    box.a[0] = at[0], box.a[1] = at[1];
    if (previous) ptDrawMode(previous->point, kBoxMarker, kGxErase);
  } else if (count == 2) {
    if (previous) outline();
    box.b[0] = at[0], box.b[1] = at[1];
    outline();
  } else {
    // There is no test of previous here: the box from the second step is on screen even when the
    // third point is new.
    outline();
    centreOn(at, scale);
    outline();
  }
  setLastPt(p);
  return 0;
}

void viewBoxDraw(int32_t mode) {
  gxMode(mode);
  outline();
}

void viewBoxErase() { viewBoxDraw(kGxXor); }

void viewBoxCorners(int32_t a[2], int32_t b[2]) {
  a[0] = box.a[0], a[1] = box.a[1];
  b[0] = box.b[0], b[1] = box.b[1];
}

int viewFromPoints(double scale, int32_t* made) {
  int32_t n = 0;
  const IePoint* b = buffer(&n);
  *made = 0;
  if (n < 2) return 0;
  *made = 1;
  int32_t a[2], c[2];
  pixelOf(b[0].point, a);
  pixelOf(b[1].point, c);
  double centre[3];
  vectInterpolate(3, 0.5, b[0].point, b[1].point, centre);
  // The box as a centre and half-sizes, moved and scaled.
  double mid[2] = {(a[0] + c[0]) / 2.0, (a[1] + c[1]) / 2.0};
  double half[2] = {std::abs(a[0] - c[0]) / 2.0, std::abs(a[1] - c[1]) / 2.0};
  // The third point moves the box on the sheet but not centre, which stays the world point midway
  // between the two corners.
  if (n >= 3) {
    int32_t t[2];
    pixelOf(b[2].point, t);
    mid[0] = t[0], mid[1] = t[1];
  }
  if (scale != 1.0) {
    // The full size is rounded, then halved: corners 200 by 100 apart at scale 0.5 become 100 by
    // 50, half-sizes 50 and 25.
    half[0] = uRound32(0, scale * 2 * half[0]) / 2.0;
    half[1] = uRound32(0, scale * 2 * half[1]) / 2.0;
  }
  const int32_t lo[2] = {uRound32(0, mid[0] - half[0]), uRound32(0, mid[1] - half[1])};
  const int32_t hi[2] = {lo[0] + uRound32(0, 2 * half[0]), lo[1] + uRound32(0, 2 * half[1])};
  trackSnapSeams.eraseFeedback();
  return vwMakeViewFromBox(scale, lo, hi, centre);
}

int viewTrack(const int32_t start[2], double scale, int32_t twoPoints, int32_t* made) {
  box.firstBox = true;
  double s = scale;
  ieTrack(start, viewBoxFeedback, &s, 3, viewBoxDraw);
  *made = 0;
  int32_t n = 0;
  buffer(&n);
  // Too few points is no error: the count comes back with made 0, and the buffer is kept because
  // ieClear is not reached.
  if (!(n == 3 || (n == 2 && twoPoints))) return n;
  viewBoxErase();
  const int rc = viewFromPoints(scale, made);
  ieClear();
  return rc;
}

int viewTrackBox(const int32_t start[2], double out[4], int32_t* made) {
  double scale = 1.0;
  ieTrack(start, viewBoxFeedback, &scale, 2, viewBoxDraw);
  int32_t n = 0;
  const IePoint* b = buffer(&n);
  *made = 0;
  // A lone first corner is still handed out, with made left 0; only x and y of each world point
  // are used.
  if (n >= 1) out[0] = b[0].point[0], out[1] = b[0].point[1];
  if (n >= 2) out[2] = b[1].point[0], out[3] = b[1].point[1];
  if (n == 2) {
    *made = 1;
    ieClear();
  }
  return 0;
}

// --- Work plane from points --------------------------------------------------------

int wplaneTrackFeedback(IePoint* buf, int32_t count, const IePoint* previous, int32_t, void*) {
  if (count < 1) return 0;
  const double* p = buf[count - 1].point;
  if (count == 1) {
    if (previous) ptDrawMode(previous->point, kPlaneMarker, kGxXor);
    ptDrawMode(p, kPlaneMarker, kGxXor);
    setLastPt(p);
    return 0;
  }
  if (previous) trackDrawSegment(buf[0].point, previous->point);
  trackDrawSegment(buf[0].point, p);
  setLastLen(PtDistance3(buf[0].point, p));
  setLastAng(vectAngle2(buf[0].point, p, 0));
  return 0;
}

void wplaneTrackDraw(int32_t mode) {
  int32_t n = 0;
  const IePoint* b = buffer(&n);
  if (n < 1) return;
  gxMode(mode);
  penSelect(0);
  linefontSelect(1);
  for (int32_t i = 1; i < n && i < 3; ++i) {
    fMoveTo(b[0].point);
    fLineTo(b[i].point);
  }
  ptDrawMode(b[0].point, kPlaneMarker, mode);
}

int wplaneTrack(const int32_t start[2], int32_t onePoint, int32_t* done) {
  ieTrackMode(kIeModeFirstAgain);
  ieTrack(start, wplaneTrackFeedback, nullptr, onePoint ? 1 : 3, wplaneTrackDraw);
  int32_t n = 0;
  const IePoint* b = buffer(&n);
  *done = 0;
  if (!((onePoint && n == 1) || n == 3)) return 0;
  if (Model* m = vwGetCurModel()) {
    double x[3], y[3];
    // One point moves only the origin and keeps the current axes; three give the origin and the
    // ends of x and y.
    if (onePoint) {
      vwWPVect(0, x);
      vwWPVect(1, y);
    } else {
      vectSub3(b[1].point, b[0].point, x);
      vectSub3(b[2].point, b[0].point, y);
    }
    // Refused axes leave the model's plane as it was, with done 0.
    if (int rc = vwWPCheckAxes(x, y)) return rc;
    WPlane* plane = vwTempPlane(m, b[0].point, x, y);
    plane->flags |= kWPStale;
    const VwKeyValue key{kVwKeyWorkPlane, plane, 0};
    vwModelSetKeys(m, {&key, 1});
  }
  *done = 1;
  return 0;
}
