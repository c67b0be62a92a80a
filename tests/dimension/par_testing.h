// A store with its record classes, and a stand-in dimension class "tdimen"
// that answers message 901 with a kind and a text, as the dimension classes
// will.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "dimension/parrule.h"
#include "dimension/parstore.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/gobj.h"

namespace par_testing {

struct TDimen {
  GObj g;
  int32_t kind;
  char text[32];
};

inline int32_t tdimenFrees = 0;

inline int32_t tdimenMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  auto* d = static_cast<TDimen*>(rec);
  switch (msg) {
    case objmFree:
      ++tdimenFrees;
      uFree(&d);
      return 0;
    case kObjmDimValue: {
      auto* q = reinterpret_cast<ParDimQuery*>(a);
      q->kind = d->kind;
      q->text = d->text;
      q->length = static_cast<int32_t>(std::strlen(d->text));
      return 0;
    }
    default:
      return OBJ_NOT_APPLICABLE;
  }
}

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    objInit();
    parClassesInit();
    tdimen = objClassDefD("tdimen", 0, tdimenMethod);
    tdimenFrees = 0;
    parCleanup();
    parStore.interrupted = false;
  }
  void TearDown() override {
    parStoreClose();
    parStore.interrupted = false;
    if (feOperandStack) feStackClear(feOperandStack);
    objClose();
    feClose();
    objClassClose();
    objSeamsReset();
    parSeamsReset();
  }

  // A dimension held by the test (count 1).
  GObj* dimension(int32_t kind, const char* text) {
    TDimen* d = nullptr;
    uAllocT(&d, nullptr, 1);
    d->g.head.cls = tdimen;
    d->kind = kind;
    std::snprintf(d->text, sizeof d->text, "%s", text);
    objRef(d);
    return &d->g;
  }

  uint16_t tdimen = 0;
};

// A local value reference of the number.
inline ParValueRef val(double number) {
  ParValueRef r = 0;
  EXPECT_EQ(parMakeValue(number, &r), 0);
  return r;
}

// Nodes made straight in the handle table, on no kind list, solved where
// they are drawn.
inline ParNode* newRecord(int32_t size, int16_t type, uint16_t cls, ParHandle* h) {
  *h = parHandleNew(size);
  auto* n = static_cast<ParNode*>(parHandleGet(*h));
  n->head.cls = cls;
  n->type = type;
  n->group = -1;
  return n;
}
inline ParHandle mkPoint(double x, double y) {
  ParHandle h;
  auto* p = reinterpret_cast<ParPoint*>(
      newRecord(static_cast<int32_t>(sizeof(ParPoint) + sizeof(void*)), kParPoint, parClasses.ppoint, &h));
  p->drawn[0] = p->solved[0] = x;
  p->drawn[1] = p->solved[1] = y;
  return h;
}
inline ParHandle mkLine(double x1, double y1, double x2, double y2) {
  ParHandle h;
  auto* l = reinterpret_cast<ParLine*>(newRecord(sizeof(ParLine), kParLine, parClasses.pline, &h));
  l->p1[0] = x1, l->p1[1] = y1, l->p2[0] = x2, l->p2[1] = y2;
  EXPECT_TRUE(parLineEquation(l->p1, l->p2, l->eq));
  for (int i = 0; i < 3; ++i) l->solved[i] = l->eq[i];
  return h;
}
inline ParHandle mkCircle(double x, double y, double r) {
  ParHandle h;
  auto* k = reinterpret_cast<ParCircle*>(newRecord(sizeof(ParCircle), kParCircle, parClasses.pcircle, &h));
  k->centre[0] = k->solvedCentre[0] = x;
  k->centre[1] = k->solvedCentre[1] = y;
  k->radius = k->solvedRadius = r;
  k->end = 2 * 3.141592653589793;
  return h;
}

// Runs rule `index` of the node's table with the other nodes (0 for none) and
// the values of each matched constraint.
inline ParResult runRule(ParHandle node, int index, const std::vector<ParHandle>& others,
                         const std::vector<std::vector<double>>& values) {
  ParNode* n = parNode(node);
  const ParRule& rule = parRuleTable(n->type)[index];
  ParNode* o[4] = {};
  ParValueRef refs[4][4] = {};
  const ParValueRef* v[4] = {refs[0], refs[1], refs[2], refs[3]};
  for (size_t i = 0; i < others.size(); ++i) o[i] = parNode(others[i]);
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t j = 0; j < values[i].size(); ++j) refs[i][j] = val(values[i][j]);
  return rule.fn(n, o, v);
}

}  // namespace par_testing
