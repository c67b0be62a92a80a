// Drawing objects for the rigid groups: "tline", a segment that answers its
// points and evaluation, and "tclump", a clump of such members that records
// the transforms it is given. The work plane is the world's.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "dimension/pardebug.h"
#include "platform/testing.h"
#include "dimension/parrigid.h"
#include "tests/dimension/par_sketch.h"

namespace par_testing {

struct TLine {
  GObj g;
  double p[2][3];
};
struct TClump {
  GObj g;
  std::vector<GObj*>* members;
  std::vector<std::array<double, 16>>* moves;
  int32_t changed;
};

inline uint16_t tlineCls = 0, tclumpCls = 0;

inline int32_t tlineMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* l = static_cast<TLine*>(rec);
  switch (msg) {
    case objmFree: uFree(&l); return 0;
    case objmEval: {
      auto* e = reinterpret_cast<ObjEvalBlock*>(a);
      for (int i = 0; i < 3; ++i) e->out[i] = l->p[0][i] + e->t * (l->p[1][i] - l->p[0][i]);
      return 0;
    }
    case objmEnumPts: {
      auto fn = reinterpret_cast<ObjEnumFn>(a);
      for (auto& p : l->p) fn(p, reinterpret_cast<void*>(b));
      return 2;
    }
    default: return OBJ_NOT_APPLICABLE;
  }
}

inline int32_t tclumpMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* k = static_cast<TClump*>(rec);
  switch (msg) {
    case objmFree:
      for (GObj*& m : *k->members) objDeRef(&m);
      delete k->members;
      delete k->moves;
      uFree(&k);
      return 0;
    case objmEnumMembers: {
      auto fn = reinterpret_cast<ObjEnumFn>(a);
      for (GObj* m : *k->members) fn(m, reinterpret_cast<void*>(b));
      return 0;
    }
    case objmXform: {
      std::array<double, 16> m;
      for (int i = 0; i < 16; ++i) m[i] = reinterpret_cast<const double*>(a)[i];
      k->moves->push_back(m);
      return 0;
    }
    case objmChanged: ++k->changed; return 0;
    default: return OBJ_NOT_APPLICABLE;
  }
}

inline ParObjKind fixtureKind(GObj* obj) {
  if (obj->head.cls == tlineCls) return kParObjLine;
  if (obj->head.cls == tclumpCls) return kParObjClump;
  return kParObjOther;
}

// The highlights drawn, as the fixture records them.
// The texts of the message boxes shown so far.
inline std::vector<std::string> messages() {
  std::vector<std::string> out;
  for (const auto& e : platform::testing::transcript()) out.push_back(e.text);
  return out;
}

struct Drawn {
  std::vector<std::string> strokes;  // "m x y", "l x y", "k x y" (a mark), "o" (an object)
};
inline Drawn* drawn = nullptr;

class Rigid : public Solver {
 protected:
  void SetUp() override {
    Solver::SetUp();
    tlineCls = objClassDefD("tline", 0, tlineMethod);
    tclumpCls = objClassDefD("tclump", 0, tclumpMethod);
    parRigidSeams.kind = fixtureKind;
    parRigidSeams.toPlane = [](const double* w, double* p) { p[0] = w[0], p[1] = w[1], p[2] = w[2]; };
    parRigidSeams.planeXforms = [](double* a, double* b) {
      for (double* m : {a, b})
        for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0;
    };
    drawn = &log;
    platform::testing::clearAnswers();
    parDrawSeams.inViews = [](void (*fn)(void*), void* arg) { fn(arg); };
    parDrawSeams.pen = [](int32_t, int32_t, int32_t) {};
    parDrawSeams.moveTo = [](const double* w) { drawn->strokes.push_back(stroke('m', w)); };
    parDrawSeams.lineTo = [](const double* w) { drawn->strokes.push_back(stroke('l', w)); };
    parDrawSeams.mark = [](const double* w, int32_t) { drawn->strokes.push_back(stroke('k', w)); };
    parDrawSeams.object = [](GObj*) { drawn->strokes.push_back("o"); };
  }
  void TearDown() override {
    parRigidClose();
    parRigidSeamsReset();
    parDrawSeamsReset();
    platform::testing::clearAnswers();
    for (GObj*& g : objects) objDeRef(&g);
    drawn = nullptr;
    Solver::TearDown();
  }


 public:
  static std::string stroke(char kind, const double* w) {
    char text[64];
    std::snprintf(text, sizeof text, "%c %g %g", kind, w[0], w[1]);
    return text;
  }

  GObj* tline(Pt2 a, Pt2 b) {
    TLine* l = nullptr;
    uAllocT(&l, nullptr, 1);
    l->g.head.cls = tlineCls;
    l->p[0][0] = a[0], l->p[0][1] = a[1], l->p[1][0] = b[0], l->p[1][1] = b[1];
    objRef(l);
    return &l->g;
  }
  // A clump of segments through the points in order; held by the test.
  TClump* tclump(std::vector<Pt2> path) {
    TClump* k = nullptr;
    uAllocT(&k, nullptr, 1);
    k->g.head.cls = tclumpCls;
    k->members = new std::vector<GObj*>;
    k->moves = new std::vector<std::array<double, 16>>;
    for (size_t i = 1; i < path.size(); ++i) k->members->push_back(tline(path[i - 1], path[i]));
    objRef(k);
    objects.push_back(&k->g);
    return k;
  }
  // A segment of the selection, held by the test.
  GObj* selLine(Pt2 a, Pt2 b) {
    objects.push_back(tline(a, b));
    return objects.back();
  }

  // The driver's in-plane steps up to the rigid groups: every point the
  // sketch lists is a user point, lines, dimensions, then the groups of the
  // selection's objects.
  int32_t buildRigid(const Sketch& s, std::vector<GObj*> selection, int32_t movie = 0) {
    feed(s);
    return parRigidBuild(selection.data(), static_cast<int32_t>(selection.size()), movie);
  }

  std::vector<GObj*> objects;
  Drawn log;
};

}  // namespace par_testing
