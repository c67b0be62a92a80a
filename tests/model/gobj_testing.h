// Test classes for the object model: "gobject", "curve" under it and a
// segment class "tline" under "curve" that records every message it gets,
// plus "tbox" (a graphic object that is not a curve) and "instanc2". Each
// answers only what the tests need and passes the rest up.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/stack.h"
#include "model/attrlist.h"
#include "model/damage.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/vect.h"
#include "model/viewseams.h"

namespace gobj_testing {

// Gives the test classes one record layout, so a test may change an object's class in place and
// every method can cast to the same type. A message to a line enters tlineMethod, which records
// it, looks for a fixed result in world.answers, handles its own cases and passes the rest up
// through curve to gobject. makeLine raises world.live and the free message lowers it again, which
// lets the fixture detect leftover objects. defineClasses must run before line(), because it
// resets world and fills in the class numbers.
struct TLine {
  GObj g;
  double p0[3];
  double p1[3];
  // Tells records apart and shows where they came from: a copy has 100 more than its source, a
  // transformed record 200 more.
  int32_t label;
};

// The arguments are kept as raw numbers; where one was a pointer, its target may be gone by the
// time a test looks.
struct Sent {
  int32_t msg;
  intptr_t a, b, c;
};

struct World {
  uint16_t gobject = 0, curve = 0, tline = 0, tbox = 0, instanc2 = 0;
  std::vector<Sent> sent;
  // Messages answered with a fixed result instead of their behaviour.
  std::map<int32_t, int32_t> answers;
  int32_t frees = 0;
  int32_t live = 0;
};
inline World world;

inline intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }

inline TLine* makeLine(uint16_t cls, const double* p0, const double* p1, int32_t label) {
  TLine* t = nullptr;
  uAllocT(&t, nullptr, 1);
  t->g.head.cls = cls;
  vectCopy3(p0, t->p0);
  vectCopy3(p1, t->p1);
  t->label = label;
  double lo[3], hi[3];
  // cboxMake gets copies, so the caller's const points are not touched.
  vectCopy3(p0, lo);
  vectCopy3(p1, hi);
  cboxMake(lo, hi, t->g.box);
  ++world.live;
  return t;
}

inline int32_t gobjectMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* t = static_cast<TLine*>(rec);
  switch (msg) {
    case objmFree:
      ++world.frees;
      --world.live;
      // The attribute list hangs on the record and has to go before it.
      attrListFree(&t->g.attrs);
      uFree(&t);
      return 0;
    case objmSelect:
      // Mode 0, or 2 on a selected object, clears the flag; 1, or 2 on an unselected one, sets it.
      if (a == 0 || (a == 2 && (t->g.flags & kGobjSelected))) t->g.flags &= ~kGobjSelected;
      else t->g.flags |= kGobjSelected;
      return 0;
    // The search continues from the parent; starting at world.gobject would lead straight back
    // into this method without end.
    default: return objMeth(objClassParent(world.gobject), msg, rec, a, b, c);
  }
}

inline int32_t curveMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  return objMeth(world.gobject, msg, rec, a, b, c);
}

// "center": a point attribute; "color": a number; everything else refused.
inline int putAttr(TLine* t, const FeObj* key, const FeObj* value) {
  const char* k;
  int32_t n;
  if (feValText(key, &k, &n)) return FE_TYPECHECK;
  std::string name(k, static_cast<size_t>(n));
  if (name == "center") return feValVect3(value, t->p0);
  if (name == "color") {
    int32_t v;
    if (int rc = feValLong(value, &v)) return rc;
    // The colour field is eight bits wide, so a larger number is cut: 260 would be stored as 4.
    t->g.color = static_cast<uint8_t>(v);
    return 0;
  }
  if (name == "locked") {
    t->g.flags = static_cast<uint16_t>(feValBool(value) ? t->g.flags | kGobjLocked : t->g.flags & ~kGobjLocked);
    return 0;
  }
  return FE_UNDEFINED;
}

inline int32_t tlineMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* t = static_cast<TLine*>(rec);
  // Recording comes before the lookup in answers, so a message with a fixed result still shows up
  // in sent. Free and new messages are left out.
  if (msg != objmFree && msg != objmNew) world.sent.push_back({msg, a, b, c});
  if (auto it = world.answers.find(msg); it != world.answers.end()) return it->second;
  switch (msg) {
    // For this message rec points to a class number and not to an object, so t must not be read
    // here.
    case objmNew: {
      const double z[3] = {0, 0, 0};
      *reinterpret_cast<GObj**>(a) = &makeLine(*static_cast<uint16_t*>(rec), z, z, 0)->g;
      return 0;
    }
    case objmEval: {
      auto* e = reinterpret_cast<ObjEvalBlock*>(a);
      double d[3];
      vectExtrapolate3(e->t, t->p0, vectSub3(t->p1, t->p0, d), e->out);
      return 0;
    }
    case objmEnvelope: {
      auto* box = reinterpret_cast<double*>(a);
      vectCopy3(t->p0, box);
      vectCopy3(t->p1, box + 3);
      // A line may run downwards in a coordinate; ordering puts the lower value first, so
      // (5,0)-(1,2) gives (1,0)-(5,2).
      vectOrder(3, box, box + 3);
      return 0;
    }
    case objmCopy: {
      auto** slot = reinterpret_cast<GObj**>(a);
      if (!*slot) *slot = &makeLine(t->g.head.cls, t->p0, t->p1, t->label + 100)->g;
      return 0;
    }
    case objmXform: {
      auto** slot = reinterpret_cast<GObj**>(b);
      if (*slot) return 0;  // a class that writes into a slot it was given
      auto* copy = makeLine(t->g.head.cls, t->p0, t->p1, t->label + 200);
      vectXform3(t->p0, reinterpret_cast<const double*>(a), copy->p0);
      vectXform3(t->p1, reinterpret_cast<const double*>(a), copy->p1);
      *slot = &copy->g;
      return 0;
    }
    case objmAttrGet: {
      const char* k;
      int32_t n;
      if (feValText(reinterpret_cast<const FeObj*>(a), &k, &n) == 0 && std::string(k, static_cast<size_t>(n)) == "center")
        return feMakeRealArray(reinterpret_cast<FeObj*>(b), t->p0, 3);
      return FE_UNDEFINED;
    }
    case objmAttrPut: return putAttr(t, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmTypeName: *reinterpret_cast<const char**>(a) = "Line"; return 0;
    // Answered without any effect: in particular a delete does not free the record, which stays
    // valid until objFree.
    case objmDelete:
    case objmStore:
    case objmChanged:
      return 0;
    default: return objMeth(world.curve, msg, rec, a, b, c);
  }
}

// The envelope is borrowed from tline, so that one message is recorded in world.sent as well,
// while the others go to gobject unrecorded.
inline int32_t tboxMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg == objmEnvelope) return tlineMethod(rec, msg, a, b, c);
  return objMeth(world.gobject, msg, rec, a, b, c);
}

inline void defineClasses() {
  world = World{};
  // Parents come before children because each definition needs its parent's number.
  world.gobject = objClassDefD("gobject", 0, gobjectMethod);
  world.curve = objClassDefD("curve", world.gobject, curveMethod);
  world.tline = objClassDefD("tline", world.curve, tlineMethod);
  world.tbox = objClassDefD("tbox", world.gobject, tboxMethod);
  world.instanc2 = objClassDefD("instanc2", world.gobject, tboxMethod);
}

inline GObj* line(double x0, double y0, double x1, double y1, int32_t label = 0) {
  const double p0[3] = {x0, y0, 0};
  const double p1[3] = {x1, y1, 0};
  return &makeLine(world.tline, p0, p1, label)->g;
}
// Valid only for records from makeLine; another kind of object, such as a group, has no label at
// that place.
inline int32_t labelOf(const GObj* g) { return reinterpret_cast<const TLine*>(g)->label; }

// The labels of a group's members in walking order.
inline std::vector<int32_t> labels(const Group* g) {
  std::vector<int32_t> out;
  grpForEach(g, [&out](GObj* m) {
    out.push_back(labelOf(m));
    return 0;
  });
  return out;
}

// An interpreter, the object model's start and the test classes; every
// object is gone at the end.
class ObjectModel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    objInit();
    defineClasses();
    // The first enumerator starts the group module, as the spatial index's does.
    ASSERT_EQ(grpDefEnum("all", [](GrpEnumCb, void*, int32_t) { return 0; }, 0), 0);
  }
  void TearDown() override {
    // Operands can still refer to objects, so they are dropped while the classes that free them
    // exist. The check for objects left over comes last, after every step that may release one.
    if (feOperandStack) feStackClear(feOperandStack);
    objClose();
    feClose();
    objClassClose();
    objSeamsReset();
    viewSeamsReset();
    EXPECT_EQ(world.live, 0) << "objects left";
  }
};

}  // namespace gobj_testing
