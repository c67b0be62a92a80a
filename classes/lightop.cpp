// The light built-ins: a light made from attributes, a light tracked with
// the mouse (one point, or an origin and a target), and the scripts'
// symbols of the four types.
#include <string>

#include "classes/clstool.h"
#include "classes/light.h"
#include "classes/ptmark.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "gx/gx.h"
#include "model/group.h"
#include "model/vect.h"
#include "tools/ietrack.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/wplane.h"

namespace {

constexpr int32_t kTrackMarker = 9;
constexpr int32_t kTargetLineStyle = 1;

// What one tracking keeps from step to step: the light is made at the
// second point and redrawn in exclusive-or mode as the mouse moves.
struct LightTracking {
  int32_t type = 0;
  double scale = 1;
  std::string script;
  GObj* light = nullptr;
  bool shown = false;  // the light and its broken line are on the screen
  double from[3] = {}, to[3] = {};
};
LightTracking tracking;

int putValue(GObj* light, const char* key, FeObj* value) {
  FeObj k;
  feMakeNameX(&k, key);
  const int rc = objAttrPut(light, &k, value);
  feFree(value);
  return rc;
}

// A world point as the plane point the "3W" keys take.
void putPoint(GObj* light, const char* key, const double world[3]) {
  double plane[3];
  vwWPXVect(2, world, nullptr, plane);
  FeObj v;
  feMakeRealArray(&v, plane, 3);
  putValue(light, key, &v);
}

// A light held by one count of ours. Puts queue it on the model's deferred
// list, which holds a count too: letting it go takes it off the list and
// drops our count, so the list releases it.
GObj* heldLight() {
  GObj* made = lightMakeDefault();
  if (made) objRef(made);
  return made;
}
void letGo(GObj** light) {
  if (*light) drawDeferredDelete(*light);
  objDeRef(light);
}
// The group holding the light; our count goes to the group.
Group* handOver(GObj** light) {
  Group* g = grpObj(*light);
  objDeRef(light);
  return g;
}

void trackSet(const double origin[3], const double anchor[3]) {
  if (!tracking.light) tracking.light = heldLight();
  if (!tracking.light) return;
  FeObj v;
  feMakeInt(&v, tracking.type);
  putValue(tracking.light, "light-type", &v);
  putPoint(tracking.light, "origin", origin);
  putPoint(tracking.light, "anchor", anchor);
  feMakeReal(&v, tracking.scale);
  putValue(tracking.light, "scale", &v);
}

void brokenLine(const double from[3], const double to[3]) {
  gxLineStyle(kTargetLineStyle);
  fMoveTo(from);
  fLineTo(to);
  gxLineStyle(0);
}

// Exclusive-or: drawing the light and its line again takes them away.
void toggleShown() {
  if (!tracking.shown || !tracking.light) return;
  objDraw(tracking.light);
  brokenLine(tracking.from, tracking.to);
}

void runScript(int32_t flag) {
  feExecf("%d %s", flag == 0 ? 0 : 1, tracking.script.c_str());
}

int trackStep1(IePoint* buffer, int32_t count, const IePoint*, int32_t flag, void*) {
  setLastPt(buffer[count - 1].point);
  runScript(flag);
  return 0;
}

int trackStep2(IePoint* buffer, int32_t count, const IePoint* previous, int32_t flag, void*) {
  const double* p = buffer[count - 1].point;
  setLastPt(p);
  if (count == 1) {
    if (previous) ptDraw(previous->point, kTrackMarker);
    ptDraw(p, kTrackMarker);
  } else {
    toggleShown();
    vectCopy3(buffer[0].point, tracking.from);
    vectCopy3(p, tracking.to);
    trackSet(tracking.from, tracking.to);
    tracking.shown = tracking.light != nullptr;
    toggleShown();
  }
  runScript(flag);
  return 0;
}

// The whole feedback again: the marks of the points, and the light.
void trackDraw(int32_t) {
  IePoint* buffer = nullptr;
  int32_t count = 0;
  ieGetPtBuf(&buffer, &count);
  for (int32_t i = 0; i < count; ++i) ptDraw(buffer[i].point, kTrackMarker);
  toggleShown();
}

int aLightTrack(int32_t type, int32_t count, const FeArgSlot* start, const FeArgSlot*, double scale, FeText script,
                void** out) {
  if (count != 1 && count != 2) return FE_UNDEFINED;
  tracking.type = type;
  tracking.scale = scale;
  tracking.script.assign(script.text, static_cast<size_t>(script.length));
  tracking.shown = false;
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  const int32_t pixel[2] = {start[0].i, start[1].i};
  IePoint* buffer = nullptr;
  int32_t taken = 0;
  if (count == 1) {
    ieTrack(pixel, trackStep1, nullptr, 1, trackDraw);
    ieGetPtBuf(&buffer, &taken);
    if (taken >= 1) {
      double anchor[3] = {1, 0, 0};
      vectAdd3(buffer[0].point, anchor, anchor);
      trackSet(buffer[0].point, anchor);
    }
  } else {
    ieTrack(pixel, trackStep2, nullptr, 2, trackDraw);
    ieGetPtBuf(&buffer, &taken);
    if (tracking.shown) {
      brokenLine(tracking.from, tracking.to);
      ptDraw(tracking.from, kTrackMarker);
    }
  }
  if (taken >= count) {
    *out = handOver(&tracking.light);
    ieClear();
  } else {
    letGo(&tracking.light);
    *out = grpObj(nullptr);
  }
  tracking.shown = false;
  gxPopState();
  return 0;
}

int aLightMake(const FeObj* attrs, void** out) {
  GObj* made = heldLight();
  if (!made) return FE_UNDEFINED;
  // Unlike objAttrPutList, a refused attribute is answered.
  const int rc = attrs && !feIs(attrs, FeType::Null) ? classPutPairs(made, attrs, objAttrPut) : 0;
  if (rc) {
    letGo(&made);
    return rc;
  }
  *out = handOver(&made);
  return 0;
}

int aLightSource(void* group, int32_t type) {
  if (type < 0 || type >= kLightTypes) return FE_LIMITCHECK;
  if (!group || objInClass(group, "group") <= 0) return FE_UNDEFINED;
  return lightSetSymbol(type, group);
}

}  // namespace

void lightBuiltinsInit() {
  feInstallOpDS<aLightMake>("aLightMake", "O#Q/attribute-array # group/");
  feInstallOpDS<aLightTrack>("aLightTrack",
                             "iiA{II}A{RRR}RS#Q/type count start unused scale script # group/");
  feInstallOpDS<aLightSource>("aLightSource", "Qi/group type # -/");
}
