// The loop and surface-selection tests' world: the classes and tools over
// a document whose layer table is its own, stored lines, and the model's
// objects.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "classes/line.h"
#include "classes/pcurve.h"
#include "classes/surface.h"
#include "freeform/loop.h"
#include "freeform/surfsel.h"
#include "model/layer.h"
#include "model/layerc.h"
#include "model/sieve.h"
#include "platform/testing.h"
#include "tests/tools/tools_testing.h"
#include "view/vwmodel.h"

namespace loop_testing {

using Seg = std::array<double, 4>;  // x0 y0 x1 y1

inline std::vector<std::string> boxTexts() {
  std::vector<std::string> out;
  for (const auto& box : platform::testing::transcript()) out.push_back(box.text);
  return out;
}

// Each document its own layer table.
inline std::map<Doc*, NamedTbl*>& tables() {
  static std::map<Doc*, NamedTbl*> t;
  return t;
}
// One work layer for every document.
inline uint8_t& workLayer() {
  static uint8_t work = 0;
  return work;
}

class LoopWorld : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    surfaceSeams.pcurveInit = pcurveInit;
    surfaceSeams.pcurveExit = pcurveExit;
    surfaceInit(gobjectClass());
    workLayer() = 0;
    layerSeams.curDoc = [](LayerDocRef* ref) {
      Doc* d = vwGetCurDoc();
      if (!d) return false;
      NamedTbl*& t = tables()[d];
      if (!t) t = layerTblNew(0);
      ref->table = reinterpret_cast<void**>(&t);
      ref->workLayer = &workLayer();
      return true;
    };
    platform::testing::clearAnswers();
  }
  void TearDown() override {
    surfselClose();
    loopPenReset();
    loopClose();
    for (Group* g : results) grpFree(g);
    // The documents go with what is stored in them.
    vwDocClose();
    Tools::TearDown();
    surfaceExit();
    surfaceSeamsReset();
    for (auto& [d, t] : tables()) layerTblFree(t);
    tables().clear();
    platform::testing::clearAnswers();
  }

  static Group* group(const std::vector<GObj*>& objs) {
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    return grpEnd();
  }
  // Stored lines and arcs: the model holds them (and the joint marks' redraw queue
  // may name them until it is drawn).
  static std::vector<GObj*> lines(const std::vector<Seg>& segs) {
    std::vector<GObj*> out;
    for (const Seg& sg : segs) {
      const double p0[3] = {sg[0], sg[1], 0}, p1[3] = {sg[2], sg[3], 0};
      out.push_back(lineMake(p0, p1));
      EXPECT_EQ(objStore(out.back()), 0);
    }
    return out;
  }
  // The objects of the fixture's model.
  std::vector<GObj*> objects() const {
    std::vector<GObj*> out;
    sieveEnum(
        m->sieve,
        [](GObj* o, void* d) {
          static_cast<std::vector<GObj*>*>(d)->push_back(o);
          return 0;
        },
        &out, -1, nullptr, 0, 0);
    return out;
  }
  static int32_t loopsLayer() { return LayerNameToId("Loops", 5); }

  std::vector<Group*> results;
};

}  // namespace loop_testing
