/*
 * Copies the current view, folded a quarter turn about a line the user tracks across it, and
 * places the copy beside it on the sheet. unfoldTrack takes two points, picks the side, shifts the
 * copy, turns its frame with turnedFrame and zooms it to the same centre. The points and the fold
 * normal are then left in info, where unfoldInfo reads them until the next unfold or unfoldReset.
 */
#include "tools/unfold.h"

#include <cmath>

#include "base/util.h"
#include "model/vect.h"
#include "tools/ietrack.h"
#include "tools/viewtrack.h"
#include "view/vwobj.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

struct UnfoldInfo {
  double first[3] = {0, 0, 0}, second[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
};
UnfoldInfo info;

// The source frame turned a quarter turn about the fold direction d (a unit
// device direction): the copy's up and eye.
void turnedFrame(const View* v, const double d[2], double up[3], double eye[3]) {
  const ViewZoom& z = v->zoom[0];
  double right[3];
  vectCross(z.up, z.eye, right);
  double f[16], ft[16], q[16];
  xformIdentN(4, f);
  for (int i = 0; i < 3; ++i) f[i] = right[i], f[4 + i] = z.up[i], f[8 + i] = z.eye[i];
  xformTranspose(4, f, ft);
  const double origin[3] = {0, 0, 0}, zAxis[3] = {0, 0, 1}, xAxis[3] = {1, 0, 0};
  xformIdentN(4, q);
  // The two opposite turns by d's angle, with a quarter turn about x between them, amount to a
  // quarter turn about d. The components of d serve as cosine and sine, so d must have unit
  // length.
  xformRotate(q, origin, zAxis, d[0], d[1], q);
  xformRotate(q, origin, xAxis, 0.0, 1.0, q);
  xformRotate(q, origin, zAxis, d[0], -d[1], q);
  xformMult(4, q, ft, f);
  xformTranspose(4, f, ft);
  for (int i = 0; i < 3; ++i) up[i] = ft[4 + i], eye[i] = ft[8 + i];
}

void devicePoint(const double world[3], double out[2]) {
  double p[3];
  vwWorldToScreen(world, p);
  out[0] = p[0], out[1] = p[1];
}

void worldAt(const View* v, double x, double y, double out[3]) {
  const double p[3] = {x, y, 0};
  vectXform3(p, v->screenToWorld, out);
}

}  // namespace

int unfoldTrack(const int32_t start[2], int32_t* done) {
  *done = 0;
  ieTrackMode(kIeModeFirstAgain);
  ieTrack(start, wplaneTrackFeedback, nullptr, 2, wplaneTrackDraw);
  int32_t n = 0;
  IePoint* b = nullptr;
  ieGetPtBuf(&b, &n);
  if (n < 2) return 0;
  View* v = vwGetCurView();
  // Without a view on a sheet the track counts as done though nothing is made.
  if (!v || !v->sheet) {
    *done = 1;
    return 0;
  }
  double p0[2], p1[2];
  devicePoint(b[0].point, p0);
  devicePoint(b[1].point, p1);
  // Two points on one pixel give no direction to fold about.
  if (std::lround(p0[0]) == std::lround(p1[0]) && std::lround(p0[1]) == std::lround(p1[1])) return 0;
  double d[2] = {p1[0] - p0[0], p1[1] - p0[1]};
  const double len = std::hypot(d[0], d[1]);
  d[0] /= len, d[1] /= len;
  const double cx = (v->screen[0] + v->screen[2]) / 2.0, cy = (v->screen[1] + v->screen[3]) / 2.0;
  const double a[2] = {p0[0] - cx, p0[1] - cy}, c[2] = {p1[0] - cx, p1[1] - cy};
  // The sign tells on which side of the view's centre the line lies; d is flipped so that the
  // offset below, along (-d[1], d[0]), points from the centre towards the line.
  if (c[1] * a[0] - c[0] * a[1] > 0) d[0] = -d[0], d[1] = -d[1];

  double centre[3];
  vectCopy3(v->zoom[0].centre, centre);
  int32_t pixel[2];
  vwWorldToPixel(centre, pixel);

  View* copy = nullptr;
  if (int rc = vwViewCopyToSheet(v, v->sheet, &copy)) return rc;
  const double w = v->screen[2] - v->screen[0], h = v->screen[3] - v->screen[1];
  // The smallest shift that clears the view's width or its height: for 400 by 300, d = (1, 0)
  // shifts 300, and d = (0.6, 0.8) shifts 500, which is 400 one way and 300 the other. A zero
  // component of d is not used as the divisor.
  const double across = w * std::fabs(d[0]) > h * std::fabs(d[1]) ? h / std::fabs(d[0]) : w / std::fabs(d[1]);
  const int32_t off[2] = {uRound32(0, -across * d[1]), uRound32(0, across * d[0])};
  for (int i = 0; i < 4; ++i) copy->screen[i] += off[i % 2];
  pixel[0] += off[0], pixel[1] += off[1];
  double toSheet[16], box[4];
  vwScreenToSheetXform(v->sheet, toSheet);
  vwScreenBoxToSheetBox(copy->screen, toSheet, box);
  vwSetViewSheetbox(copy, box[0], box[1], box[2], box[3]);

  turnedFrame(v, d, copy->zoom[0].up, copy->zoom[0].eye);
  copy->flags |= kViewStale;
  vwViewUpdateXforms(copy);
  // vwViewZoomAt takes no view, so the copy is made current for it and v is put back after.
  vwSetCurView(copy);
  vwViewZoomAt(1.0, true, centre, pixel, true);
  vwSetCurView(v);

  // The fold normal: the world direction across the fold line at its middle.
  double across3[3];
  const double dn[3] = {d[0], d[1], 0}, zUnit[3] = {0, 0, 1};
  vectCross(dn, zUnit, across3);
  vectNorm3(across3, across3);
  const double mx = (p0[0] + p1[0]) / 2, my = (p0[1] + p1[1]) / 2;
  double wm[3], wn[3], dir[3];
  worldAt(v, mx, my, wm);
  worldAt(v, mx + across3[0], my + across3[1], wn);
  vectSub3(wn, wm, dir);
  vectNorm3(dir, info.normal);
  vectCopy3(b[0].point, info.first);
  vectCopy3(b[1].point, info.second);
  *done = 1;
  return 0;
}

int unfoldInfo(double first[3], double second[3], double normal[3]) {
  vectCopy3(info.first, first);
  vectCopy3(info.second, second);
  vectCopy3(info.normal, normal);
  return 0;
}

void unfoldReset() { info = UnfoldInfo{}; }
