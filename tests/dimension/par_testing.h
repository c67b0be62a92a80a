// A store with its record classes, and a stand-in dimension class "tdimen"
// that answers message 901 with a kind and a text, as the dimension classes
// will.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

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
    parCleanup();
    parStore.interrupted = false;
    uFree(&parStore.values);
    parStore.valuesCap = 0;
    uFree(&parStore.dims);
    parStore.dimsCap = 0;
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

}  // namespace par_testing
