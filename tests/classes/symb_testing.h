// The symbol tests' world: documents with the drawing classes, the compound
// classes and their seams connected, the section files written by
// symb_files.py, and helpers to define masters and place them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "classes/contain.h"
#include "classes/instanc.h"
#include "classes/symb.h"
#include "fe/api.h"
#include "fe/name.h"
#include "model/ctm.h"
#include "model/group.h"
#include "platform/testing.h"
#include "tests/kit/checker.h"
#include "tests/classes/classes_files.h"
#include "view/docdata.h"

namespace symb_testing {

class Symbols : public classes_files::ClassFiles {
 protected:
  // The container seam is filled before startWith runs, the others after it. TearDown undoes
  // containerInit and ctmInit through containerExit and ctmClose.
  void SetUp() override {
    gobjectSeams.containerInit = containerInit;
    startWith("symb_files.py");
    // Empty procedures, so that running either name does nothing instead of failing as undefined.
    ASSERT_EQ(feExecute("/aGroupsUpdateNameArray { } def /aSymbolsUpdateNameArray { } def"), 0);
    objSeams.instEnumMembers = instSeamMembers;
    objSeams.instPlacement = instSeamPlacement;
    ioSeams.dropsQuietly = instDropsQuietly;
    docDataOwners.symbolsFree = symbFreeAll;
    ctmInit();  // placed symbols push their placement
  }
  // Objects go before documents: an instance points at a master, and the masters belong to the
  // document's record, which frees them through symbolsFree.
  void TearDown() override {
    for (GObj* o : made) objFree(o);
    made.clear();
    for (Doc* d : docs) vwDocRemove(d);
    docs.clear();
    symbSolverSeamsReset();
    instWallSeamsReset();
    uSetDebugFlags(0);
    containerExit();
    ctmClose();
    ClassFiles::TearDown();
  }
  // A current document, with a model unless it is to be read into.
  Doc* doc(bool model = true) {
    Doc* d = newDoc();
    docs.push_back(d);
    if (model) newModel(d);
    return d;
  }
  // Hands one reference to the fixture, which frees it in TearDown. An object that something else
  // also holds needs an objRef first.
  GObj* keep(GObj* o) {
    made.push_back(o);
    return o;
  }
  static GObj* segment(double x0, double y0, double x1, double y1) {
    const double p0[3] = {x0, y0, 0}, p1[3] = {x1, y1, 0};
    return lineMake(p0, p1);
  }
  // A master of the name defined from the objects (which the definition's
  // group frees when nobody else holds them).
  static SymbolMaster* define(const char* name, std::vector<GObj*> objs, const double* base = nullptr) {
    // A name the current document already has is redefined in place; otherwise the slot starts
    // null and symbDefine fills it.
    SymbolMaster* slot = symbFind(name, static_cast<int32_t>(std::strlen(name)), 0);
    EXPECT_EQ(redefine(&slot, name, std::move(objs), base), 0);
    return slot;
  }
  // Returns the error code instead of checking it, so that tests can expect a refusal. The group
  // is freed either way, and objects nobody else holds go with it, so a refused call leaves
  // nothing to tidy up.
  static int redefine(SymbolMaster** slot, const char* name, std::vector<GObj*> objs, const double* base = nullptr) {
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    Group* g = grpEnd();
    const int rc = symbDefine(g, name, static_cast<int32_t>(std::strlen(name)), base, slot);
    grpFree(g);
    return rc;
  }
  static GObj* placed(SymbolMaster* m, double x = 0, double y = 0) {
    // The matrix is stored by rows, so the shift stands in the fourth and eighth numbers.
    const double at[16] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0, 0, 0, 0, 1};
    return instMake(m, 0, nullptr, at);
  }
  static SymbParam* params(const char* name, double value) {
    // The parameter lives only in this call, so a copy is returned. The cast merely suits the
    // field's type.
    SymbParam p{const_cast<char*>(name), value};
    return symbParamsCopy(1, &p);
  }
  static std::vector<double> boxOf(GObj* o) {
    double b[6] = {};
    objEnvelope(o, b);
    // The envelope holds the three least coordinates, then the three greatest. Leaving out z gives
    // least x, least y, greatest x, greatest y.
    return {b[0], b[1], b[3], b[4]};
  }
  // The -1 keeps a missing master apart from an empty one, which counts 0.
  static int contentsCount(SymbolMaster* m) { return m && m->contents ? CountGroup(m->contents) : -1; }
  static bool shown(const char* text) {
    for (const auto& e : platform::testing::transcript())
      if (e.text.find(text) != std::string::npos) return true;
    return false;
  }
  std::string decoded(const std::string& file) {
    return checker::printed(checker::python({checker::script("classes/symb_files.py"), "decode", file}));
  }

  std::vector<GObj*> made;
  std::vector<Doc*> docs;
};

inline int putReal(GObj* o, const char* key, double v) {
  FeObj k, value;
  feMakeNameX(&k, key);
  feMakeReal(&value, v);
  return objAttrPut(o, &k, &value);
}
inline double getReal(GObj* o, const char* key) {
  FeObj k, v;
  feMakeNameX(&k, key);
  // Stays NaN if the attribute is missing or no number; NaN equals nothing, so a comparison in a
  // test then fails.
  double d = NAN;
  if (objAttrGet(o, &k, &v) == 0) feValNum(&v, &d);
  feFree(&v);
  return d;
}

inline void expectBox(const std::vector<double>& got, const std::vector<double>& want) {
  // A wrong size ends this helper before the loop could index past the shorter list; the calling
  // test itself goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 0.05) << k;
}

}  // namespace symb_testing
