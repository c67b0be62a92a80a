// The wall's tracking step and built-ins: "aWallTrack", "aWallCreate", "aWF".
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "classes/arcgeom.h"
#include "classes/wall.h"
#include "classes/walljoin.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "model/group.h"
#include "model/vect.h"
#include "tools/ietrack.h"
#include "view/vwdraw.h"

namespace {

constexpr int32_t kTrackMarker = 9;
// Modifier bits of the last tracking step: Ctrl centres the wall, Shift puts
// it on the right.
constexpr uint32_t kModCentre = 0x8;
constexpr uint32_t kModRight = 0x2;

// The thickness of the wall being tracked.
double trackThickness = 1;

void marker(const double* p) { ptDrawMode(p, kTrackMarker, -1); }

int16_t trackedSide() {
  const uint32_t mods = ieLastModifiers();
  if (mods & kModCentre) return 0;
  return (mods & kModRight) ? -1 : 1;
}

}  // namespace

int32_t wallTrack(intptr_t step, const IeTrackRec* t, GObj** slot) {
  if (step < 0 || !t || t->count <= 0 || !slot) return 0;
  const IePoint* b = t->buffer;
  const int32_t n = t->count;
  if (step == 2) {
    if (n == 1) marker(b[0].point);
    else if (*slot) objDraw(*slot);
    return 0;
  }
  if (n == 1) {
    if (t->previous) marker(t->previous->point);
    marker(b[0].point);
    setLastPt(b[0].point);
    return 0;
  }
  if (*slot) objDraw(*slot);
  else marker(b[0].point);
  if (!*slot) *slot = wallMake();
  WallObj* w = wallOf(*slot);
  if (!w) return 0;
  w->thickness = trackThickness;
  w->side = trackedSide();
  wallRebuild(w, b[0].point, b[1].point);
  objDraw(*slot);
  setLastLen(PtDistance3(b[0].point, b[1].point));
  setLastAng(vectAngle2(b[0].point, b[1].point, 0));
  setLastPt(b[n - 1].point);
  return 0;
}

int aWallTrack(const FeArgSlot* screen, double thickness, int32_t* made) {
  *made = 0;
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  trackThickness = thickness;
  GObj* wall = nullptr;
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  ieTrackClass(pixel, 2, wallClass(), &wall);
  IePoint* b = nullptr;
  int32_t count = 0;
  ieGetPtBuf(&b, &count);
  if (wall && count >= 2) {
    objDraw(wall);  // the feedback, erased
    ieSnapPtEdit(1, b[0].point);
    ieSnapPtEdit(1, b[1].point);
    gxMode(kGxCopy);
    objDraw(wall);
    FeObj v{};
    v.flags = static_cast<uint16_t>(FeType::Instance);
    v.inst = grpObj(wall);
    fePushOpStack(&v);
    *made = 1;
    ieClear();
  } else if (wall) {
    objFree(wall);
  }
  gxPopState();
  return 0;
}

int aWallCreate(const FeObj* pairs, void** out) {
  *out = nullptr;
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  GObj* wall = wallMake();
  if (!wall) return -1;
  // The pairs go straight to the class: the general put queues the object
  // for drawing, and a wall freed after a failed pair must not stay queued.
  const ClassPairFn put = [](GObj* obj, const FeObj* key, const FeObj* value) {
    return objSend(obj, objmAttrPut, reinterpret_cast<intptr_t>(key), reinterpret_cast<intptr_t>(value));
  };
  if (int rc = classPutPairs(wall, pairs, put)) {
    objFree(wall);
    return rc;
  }
  *out = grpObj(wall);
  return 0;
}

int aWF(void* group) {
  grpForEach(static_cast<const Group*>(group), [](GObj* m) {
    WallObj* w = wallOf(m);
    if (!w) return 0;
    objUpdate(m, 1);
    wallRecompute(w);
    objChanged(m, 0);
    return 0;
  });
  return 0;
}
