// The fill built-ins ("aFill", "aFillChangeStyle", "aFillGetStyle") and the
// functions the arrowheads and the exchange plug-ins call.
#include "base/log.h"
#include "base/message.h"
#include "classes/fill.h"
#include "fe/stack.h"
#include "model/damage.h"
#include "model/group.h"
#include "view/vwdraw.h"

namespace {

// Wraps the group as an Instance operand; v starts zeroed, so the fields not set here go out as 0.
void pushGroup(Group* g) {
  FeObj v{};
  v.flags = static_cast<uint16_t>(FeType::Instance);
  v.inst = g;
  fePushOpStack(&v);
}

bool isGroup(const void* rec) { return rec && static_cast<const ObjHeader*>(rec)->cls == grpClass(); }

// Every fill of the group.
template <class F>
void forEachFill(const Group* g, F&& fn) {
  grpForEach(g, [&](GObj* m) {
    if (FillObj* f = fillOf(m)) fn(f);
    return 0;
  });
}

// Only the tolerance is written here, before objDamage and objChanged are told, so both see the
// new value.
void restyle(FillObj* f, double tolerance) {
  f->tolerance = tolerance;
  objDamage(&f->g);
  objChanged(&f->g, 0);
}

}  // namespace

int aFill(void* group, double tolerance, int32_t show, int32_t* made) {
  if (!group) return 0;
  // The switch must be on before fillMake, which draws while decomposing, and goes off again
  // before the outcome is tested, so the failure path leaves it off too.
  fillShowTrapezoids(show == 1);
  GObj* fill = nullptr;
  const int failed = fillMake(static_cast<const Group*>(group), tolerance, &fill);
  fillShowTrapezoids(false);
  if (failed) {
    *made = 0;
    uError(0, "wObjects are not closed", nullptr);
    return 1;
  }
  // In show mode the drawing is the result: the fill is freed and nothing is pushed.
  if (show == 1) {
    objFree(fill);
    return 1;
  }
  pushGroup(grpObj(fill));
  *made = 1;
  return 0;
}

// One fill grouped with two curves takes copies of the curves as its new boundary; two fills and a
// curve fall through to the loop, where each fill just gets the tolerance.
int aFillChangeStyle(void* group, double tolerance) {
  const auto* g = static_cast<const Group*>(group);
  if (!g) return 0;
  auto slotOf = [](GObj* m) -> Group** {
    FillObj* f = fillOf(m);
    return f ? &f->boundary : nullptr;
  };
  if (GObj* only = fillTakeOthers(g, slotOf)) {
    restyle(fillOf(only), tolerance);
    return 0;
  }
  forEachFill(g, [tolerance](FillObj* f) { restyle(f, tolerance); });
  return 0;
}

int aFillGetStyle(void* group, void** out) {
  *out = nullptr;
  // A flag rather than a test of *out, because the first fill decides even when its slot is null.
  bool found = false;
  forEachFill(static_cast<const Group*>(group), [&](FillObj* f) {
    if (!found) *out = f->styleSlot;
    found = true;
  });
  return 0;
}

extern "C" {

// *slot is written on success only; after a 1 the caller's old value is still there.
int fillMakeA(Group* group, double tolerance, GObj** slot) {
  GObj* fill = nullptr;
  if (fillMake(group, tolerance, &fill) != 0) return 1;
  *slot = fill;
  return 0;
}

GObj* fillXlateIn(Group* group) {
  if (!isGroup(group)) {
    panic("[fillXlateIn] Expected group");
    return nullptr;
  }
  fillShowTrapezoids(false);
  GObj* fill = nullptr;
  return fillMake(group, 0.01, &fill) == 0 ? fill : nullptr;
}

// Answers 0 for a non-fill, a null fn or a fill without trapezoids. A nonzero answer from fn does
// not stop the walk.
int fillXlateOut(GObj* obj, FillXlateFn fn) {
  const FillObj* f = fillOf(obj);
  if (!f || !fn) return 0;
  const char* layer = objSeams.layerIdToName(f->g.layer);
  int last = 0;
  for (const FillTrapezoid* t = f->trapezoids; t; t = t->next)
    last = fn(t->corners[0], t->corners[1], t->corners[2], t->corners[3], f->g.color, layer);
  return last;
}

}  // extern "C"
