#include "model/damage.h"

#include <algorithm>
#include <cstdint>

#include "fe/class.h"
#include "model/cbox.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/vect.h"
#include "model/viewseams.h"

namespace {

CompactBox region = {kCboxEmptyMin, kCboxEmptyMin, kCboxEmptyMin, kCboxEmptyMax, kCboxEmptyMax, kCboxEmptyMax};

// Device coordinates beyond these are not passed to the drawing layer.
constexpr RECT kDeviceLimits = {-32000, -32000, 32000, 32000};
constexpr int32_t kRepaintMargin = 4;

// Pixels come clamped to 32 bits from the mapping; the margins must not
// carry them past it.
int32_t offset(int32_t v, int32_t by) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + by, INT32_MIN, INT32_MAX));
}

void widen(RECT* r, const int32_t pixel[2]) {
  r->left = std::min(r->left, pixel[0]);
  r->right = std::max(r->right, pixel[0]);
  r->top = std::min(r->top, pixel[1]);
  r->bottom = std::max(r->bottom, pixel[1]);
}

// The device rectangle of all eight corners of the box lo..hi in the
// current view.
RECT projectBox(double* lo, double* hi) {
  int32_t a[2];
  int32_t b[2];
  viewSeams.vwWorldToPixel(lo, a);
  viewSeams.vwWorldToPixel(hi, b);
  RECT r = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
  // Swapping x, then y, then x again between the corners visits the other six.
  for (int axis : {0, 1, 0}) {
    std::swap(lo[axis], hi[axis]);
    viewSeams.vwWorldToPixel(lo, a);
    viewSeams.vwWorldToPixel(hi, b);
    widen(&r, a);
    widen(&r, b);
  }
  return r;
}

void repaintCurrentView() {
  double lo[3];
  double hi[3];
  cboxToDoubles(3, region, lo);
  cboxToDoubles(3, region + kCboxMax, hi);
  RECT r = projectBox(lo, hi);
  rectIntersect(&r, &kDeviceLimits, &r);
  r.left -= kRepaintMargin;
  r.top -= kRepaintMargin;
  r.right += kRepaintMargin;
  r.bottom += kRepaintMargin;
  RECT box;
  if (viewSeams.vwGetCurViewBox(&box) != 0) return;
  const bool touches = r.left <= box.right && box.left <= r.right && r.top <= box.bottom && box.top <= r.bottom;
  if (touches) viewSeams.gxRect(kViewRectInvalidate, &r);
}

// Instances of other classes carry no box.
bool isGobj(const void* rec) { return rec && objInClass(rec, "gobject") > 0; }

bool pointBox(const int16_t* b) { return b[0] == b[3] && b[1] == b[4] && b[2] == b[5]; }

void addVisible(const GObj* obj) {
  if (!(obj->flags & kGobjHidden) && !pointBox(obj->box)) cboxUnion(obj->box, region);
}

}  // namespace

int16_t* damageRegion() { return region; }

void damageAddBox(const double* p, const double* q) {
  CompactBox box;
  cboxFromDoubles(-1, 3, p, box);
  cboxFromDoubles(+1, 3, q, box + kCboxMax);
  cboxUnion(box, region);
}

void damageEraseBox(double* p, double* q) {
  vectOrder(3, p, q);
  int32_t a[2];
  int32_t b[2];
  viewSeams.vwWorldToPixel(p, a);
  viewSeams.vwWorldToPixel(q, b);
  const RECT r = {offset(std::min(a[0], b[0]), -2), offset(std::min(a[1], b[1]), -3),
                  offset(std::max(a[0], b[0]), 4), offset(std::max(a[1], b[1]), 3)};
  viewSeams.gxRect(kViewRectErase, &r);
  damageAddBox(p, q);
}

void damageRepaint(int32_t endCommand) {
  // The end-of-command step repaints the region itself.
  if (endCommand && viewSeams.modelChanged()) viewSeams.aCmdEnd();
  if (cboxIsEmpty(region)) return;
  viewSeams.vwPushView(viewSeams.vwGetCurView());
  if (viewSeams.vwGetCurSheet()) {
    for (View* v = viewSeams.vwFirstSheetView(); v; v = viewSeams.vwNextSheetView()) {
      viewSeams.vwSetCurView(v);
      repaintCurrentView();
    }
  }
  viewSeams.vwPopView();
  cboxEmpty(region);
}

void objDamage(GObj* obj) {
  if (!isGobj(obj) || (obj->flags & kGobjHidden)) return;
  addVisible(obj);
  obj->flags &= static_cast<uint16_t>(~kGobjDamagePending);
}

void grpDamage(const Group* g) {
  grpForEach(g, [](GObj* m) {
    if (isGobj(m)) cboxUnion(m->box, region);
    return 0;
  });
}

int aObjErase(void* rec) {
  if (isGobj(rec)) addVisible(static_cast<GObj*>(rec));
  return 0;
}
