#include "view/tball.h"

#include <cmath>
#include <cstring>

#include "gx/dpmouse.h"
#include "gx/gxplot.h"
#include "model/ctm.h"
#include "model/docvar.h"
#include "model/stream.h"
#include "ui/event.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "view/vwframe.h"
#include "view/vwevent.h"
#include "view/vwobj.h"
#include "view/vwview.h"
#include "view/vwviewop.h"

// The orientation M maps a world direction to its screen direction (x right,
// y down, z towards the viewer). It is rebuilt from the output transform for
// every drawing and every drag, so the control always shows the view it
// turns; a drag turns a copy of the start orientation, never the last step's,
// so rounding does not pile up.

namespace {

constexpr int32_t kCapPoints = 9;
constexpr double kCapRadius = 0.15;

struct Tball {
  int32_t mode = 0;
  double start[16];
  Vect3 cap[kCapPoints];
};
Tball tb;

void makeCap() {
  const double h = std::cos(std::asin(kCapRadius));
  for (int k = 0; k < 8; ++k) {
    double c, s;
    uCosSin((2 * k + 1) / 16.0, &c, &s);
    vectSet3(tb.cap[k], kCapRadius * c, kCapRadius * s, h);
  }
  vectCopy3(tb.cap[0], tb.cap[8]);
}

POINT devicePoint(const double* p, const double v[3]) {
  double q[3];
  vectXform3(v, p, q);
  return POINT{vwRoundPixel(q[0]), vwRoundPixel(q[1])};
}

// The orientation scaled by r about the origin, then moved to the centre.
double* placed(const double m[16], double r, const GxRect& rect, double p[16]) {
  aScale(m, r, p);
  const double centre[3] = {(rect.left + rect.right) / 2.0, (rect.top + rect.bottom) / 2.0, 0.0};
  return aTranslate(p, centre, p);
}

void line(const double* p, const double a[3], const double b[3]) {
  gxMoveTo(devicePoint(p, a));
  gxLineTo(devicePoint(p, b));
}

// which: 0 the cap around +z, 1 around +x, 2 around +y. A cap on the far side
// is mirrored through the centre so that it shows on the near side.
void drawRing(const double* p, const GxRect& rect, int which) {
  POINT pts[kCapPoints];
  bool far = false;
  for (int k = 0; k < kCapPoints; ++k) {
    const double* c = tb.cap[k];
    double v[3];
    if (which == 1) vectSet3(v, c[2], c[0], c[1]);
    else if (which == 2) vectSet3(v, c[0], c[2], c[1]);
    else vectCopy3(c, v);
    double q[3];
    vectXform3(v, p, q);
    if (k == 0) far = q[2] < 0;
    pts[k] = POINT{vwRoundPixel(q[0]), vwRoundPixel(q[1])};
  }
  for (POINT& pt : pts) {
    if (!far) break;
    pt.x = rect.left + rect.right - pt.x;
    pt.y = rect.top + rect.bottom - pt.y;
  }
  gxMoveTo(pts[0]);
  for (int k = 1; k < kCapPoints; ++k) gxLineTo(pts[k]);
}

void drawFace(const double* p, int face) {
  const int axis = face / 2;
  const double sign = face % 2 ? 1.0 : -1.0;
  // The normal's screen z: row 2 of the rotation part.
  if (p[8 + axis] * sign < 0) return;
  const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
  static constexpr double kCorners[5][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (int k = 0; k < 5; ++k) {
    double v[3];
    v[axis] = sign;
    v[u] = kCorners[k][0];
    v[w] = kCorners[k][1];
    const POINT pt = devicePoint(p, v);
    if (k == 0) gxMoveTo(pt);
    else gxLineTo(pt);
  }
}

// Waits, with the output window current, for the held button to move the
// mouse off p and gives the new position in p; false once it is released.
// The move messages waiting in the queue are dropped first: the button's
// state is only read on.
bool nextMove(HWND output, POINT& p) {
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, HWND{}, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
    gxSetWindow(output);
    POINT now = p;
    if (!dpFollowMouse(&now, false)) return false;
    if (now.x == p.x && now.y == p.y) continue;
    p = now;
    return true;
  }
}

GxRect inset(const GxRect& rect, int32_t by) {
  return GxRect{rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

// The view's centre moved under the middle of its device box, at the screen
// depth it had (vwCentreOnModelDepth then brings it into the model's depth
// range), so the ball turns about what the user sees in the middle. A draft
// view keeps its centre at the sheet's origin.
void pivotToMiddle(View* v) {
  vwSetCurView(v);
  if (!(v->flags & kViewDraft)) {
    ViewZoom& z = v->zoom[0];
    double c[3];
    vectXform3(z.centre, v->worldToView, c);
    const double mid[3] = {(v->screen[0] + v->screen[2]) / 2.0, (v->screen[1] + v->screen[3]) / 2.0, 0.0};
    double w[3], q[3];
    vwScreenToWorld(mid, w);
    vectXform3(w, v->worldToView, q);
    q[2] = c[2];
    vectXform3(q, v->viewToWorld, z.centre);
    v->flags |= kViewStale;
    vwSetViewXforms(v, true);
    vwSetCurView(v);
    vwCentreOnModelDepth();
  }
  if (v->flags & kViewStale) vwSetCurView(v);
}

}  // namespace

// The control's drawing keeps the margin and leaves the drawing state as it was.
static void drawControl(const double m[16], const GxRect& rect) {
  const GxRect r = inset(rect, kTballInset);
  gxPushState();
  if (tb.mode) tballDrawSphere(m, r);
  else tballDrawCube(m, r);
  gxPopState();
}

void tballReset() {
  tb = Tball{};
  makeCap();
}

int32_t tballMode() { return tb.mode; }
void tballSetMode(int32_t mode) { tb.mode = mode; }

double* tballFromView(double m[16]) {
  const double* out = ctmCurOut();
  xformIdentN(4, m);
  for (int i = 0; i < 3; ++i) {
    double axis[3] = {0, 0, 0}, image[3];
    axis[i] = 1.0;
    vectXform0(axis, out, image);
    vectNorm3(image, image);
    for (int k = 0; k < 3; ++k) m[4 * i + k] = image[k];
  }
  return xformTranspose(4, m, m);
}

double* tballSpherePoint(const GxRect& r, const int32_t point[2], double out[3]) {
  const double d = 2.0 * point[0] - r.left - r.right;
  const double e = 2.0 * point[1] - r.top - r.bottom;
  const double s = double(r.bottom - r.top - 2) * double(r.right - r.left - 2) - e * e - d * d;
  const double z = s > 0 ? std::trunc(std::sqrt(s)) : 0.0;
  const double v[3] = {d, e, z};
  if (!vectNorm3(v, out)) vectZero3(out);
  return out;
}

bool tballInside(const GxRect& r, const int32_t point[2]) {
  const double d = 2.0 * point[0] - r.left - r.right;
  const double e = 2.0 * point[1] - r.top - r.bottom;
  return double(r.bottom - r.top) * double(r.right - r.left) >= e * e + d * d;
}

double* tballRotate(const double start[16], const double c[3], const double s[3], double m[16]) {
  vectCopy(16, start, m);
  double axis[3];
  vectCross(c, s, axis);
  if (vectMag3(axis) < 0.01) {
    const double z[3] = {0, 0, 1};
    vectCross(s, z, axis);
  }
  if (!vectNorm3(axis, axis) || !(vectMag3(axis) > 0.5)) return m;
  const double origin[3] = {0, 0, 0};
  aPtRotate(start, origin, s, c, axis, m);
  return m;
}

void tballLock(int32_t modifiers, double s[3], double c[3]) {
  int zeroed = -1;
  if (modifiers == kTballLockSight) zeroed = 2;
  else if (modifiers & kTballLockHorizontal) zeroed = 0;
  else if (modifiers & kTballLockVertical) zeroed = 1;
  if (zeroed < 0) return;
  const double length = vectMag3(s);
  s[zeroed] = 0;
  c[zeroed] = 0;
  vectNorm3Scale(length, s, s);
  vectNorm3Scale(length, c, c);
}

void tballApply(View* view, const double m[16]) {
  double inv[16];
  if (xformInvert(4, m, inv, 0) != 0) return;
  const double z[3] = {0, 0, 1}, down[3] = {0, -1, 0};
  double eye[3], up[3];
  vectXform0(z, inv, eye);
  vectXform0(down, inv, up);
  vwViewDirSet(view, nullptr, eye, up, true);
}

void tballApplyQuick(View* view, const double m[16]) {
  tballApply(view, m);
  vwRedrawViewNow(view);
  const uint32_t was = vwDrawFlags(kTballQuickFlags);
  vwDrawView(view, 0);
  vwDrawFlags(was);
}

void tballDrawSphere(const double m[16], const GxRect& rect) {
  const double r = (rect.right - rect.left) / 2.0;
  double p[16];
  placed(m, r, rect, p);
  gxColor(0);
  gxCircle(kGxCirclePaint, &rect, 4);
  gxCircle(kGxCircleFrame, &rect, 0);
  for (int which = 0; which < 3; ++which) drawRing(p, rect, which);
  const double o[3] = {0, 0, 0}, tip[3] = {0, 0, 1.0};
  line(p, o, tip);
}

void tballDrawCube(const double m[16], const GxRect& rect) {
  const double r = (rect.right - rect.left) / 2.0;
  double p[16];
  placed(m, 550 * r * 0.001, rect, p);
  gxFillRect(&rect, 4);
  gxColor(0);
  gxRect(kGxRectFrame, &rect);
  for (int face = 0; face < 6; ++face) drawFace(p, face);
  placed(m, r, rect, p);
  const double o[3] = {0, 0, 0}, tip[3] = {0, 0, 0.5};
  line(p, o, tip);
}

void tballDraw(const GxRect& rect) {
  double m[16];
  drawControl(tballFromView(m), rect);
}

int tballTrack(const int32_t start[2], const GxRect& rect, int32_t by, bool draw) {
  View* v = vwGetCurView();
  if (!v) return kVwNoViewNow;
  HWND output{};
  gxGetWindow(&output);
  pivotToMiddle(v);
  gxSetWindow(output);
  double m[16];
  tballFromView(m);
  // The ball in the control's own coordinates.
  const GxRect work = inset(GxRect{0, 0, rect.right - rect.left, rect.bottom - rect.top}, by);
  const int32_t at[2] = {start[0] - rect.left, start[1] - rect.top};
  if (!tballInside(work, at)) return kVwOutOfRange;
  vectCopy(16, m, tb.start);
  double s[3];
  tballSpherePoint(work, at, s);
  tballApplyQuick(v, m);
  POINT p{start[0], start[1]};
  while (nextMove(output, p)) {
    const int32_t now[2] = {p.x - rect.left, p.y - rect.top};
    double c[3], from[3];
    tballSpherePoint(work, now, c);
    vectCopy3(s, from);
    tballLock(uiCurModifiers(), from, c);
    tballRotate(tb.start, c, from, m);
    if (draw) drawControl(m, rect);
    tballApplyQuick(v, m);
  }
  tballApply(v, m);
  gxSetWindow(output);
  return 0;
}

int tballPan(const int32_t start[2], View* view) {
  HWND output{};
  gxGetWindow(&output);
  POINT last{start[0], start[1]}, p = last;
  int rc = 0;
  while (rc == 0 && nextMove(output, p)) {
    rc = vwOpScrollView(view, p.x - last.x, p.y - last.y);
    last = p;
    if (rc == 0) vwOpPostMesgEvent(0);
  }
  gxSetWindow(output);
  return rc;
}

int32_t tballVarIO(const char* name, void*, IOStream* s) {
  if (std::strcmp(name, "$TBALLMODE") != 0) return 0;
  int32_t mode = tb.mode;
  const int32_t n = ioFormat(s, "l", &mode);
  if (n < 0) return n;
  if (ioReading(s) && docVarGlobalsApply(s)) tb.mode = mode;
  return 0;
}

int vwMakeViewFromBox(double scale, const int32_t a[2], const int32_t b[2], const double centre[3]) {
  View* was = vwGetCurView();
  if (!was) return kVwNoViewNow;
  Sheet* sheet = vwGetCurSheet();
  if (!sheet) return kVwNoCurSheet;
  if (a[0] == b[0] || a[1] == b[1]) return kVwBadViewLimits;
  double from[16], box[4];
  vwScreenToSheetXform(sheet, from);
  const int32_t screen[4] = {a[0], a[1], b[0], b[1]};
  vwScreenBoxToSheetBox(screen, from, box);
  const double sheetBox[4] = {box[0], box[3], box[2], box[1]};
  double eye[3], up[3];
  vectCopy3(was->zoom[0].eye, eye);
  vectCopy3(was->zoom[0].up, up);
  Model* model = vwGetCurModel();
  View* v = vwGetNewView2(model ? model : was->model, sheet, sheetBox, false);
  if (!v) return kVwOutOfRange;
  vwSetCurView(v);
  if (was->flags & kViewDraft) vwViewDirSet(was, nullptr, nullptr, nullptr, true);
  ViewZoom& z = v->zoom[0];
  vectCopy3(centre, z.centre);
  vectCopy3(eye, z.eye);
  vectCopy3(up, z.up);
  v->flags |= kViewStale;
  vwSetViewXforms(v, true);
  vwSetCurView(v);
  const int32_t middle[2] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
  vwViewZoomAt(scale, false, centre, middle, false);
  vwViewActivate(v);
  vwDrawViewFrame(v, true, true);
  vwDrawView(v, 0);
  return 0;
}
