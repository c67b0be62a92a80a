// The resolve driver's world: lines, arcs and linear dimensions stored in a
// sheet's model, the solver's built-ins registered by the resolve module's
// start-up, and helpers that read the geometry back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "classes/arc.h"
#include "classes/arrow.h"
#include "classes/instanc.h"
#include "classes/line.h"
#include "dimension/adimen.h"
#include "dimension/arclendi.h"
#include "dimension/dimen.h"
#include "dimension/ldimen.h"
#include "dimension/parbuild.h"
#include "dimension/pardebug.h"
#include "dimension/parrigid.h"
#include "dimension/parsolve.h"
#include "dimension/parstore.h"
#include "dimension/resolve.h"
#include "fe/stack.h"
#include "model/expr.h"
#include "model/stream.h"
#include "model/style.h"
#include "model/units.h"
#include "model/vertex.h"
#include "platform/testing.h"
#include "tests/tools/corner_world.h"
#include "text/txobj.h"
#include "view/wplane.h"

namespace resolve_testing {

class ResolveWorld : public corner_world::CornerWorld {
 protected:
  void SetUp() override {
    gobjectSeams.textInit = txClassInit;
    gobjectSeams.dimInit = dimInit;
    gobjectSeams.dimClose = dimClose;
    dimSubclassSeams.ldimenInit = ldimenInit;
    dimSubclassSeams.adimenInit = adimenInit;
    dimSubclassSeams.arclendiInit = arclendiInit;
    styleClassInit();
    ioSeams.styleRelease = styleIOClose;
    CornerWorld::SetUp();
    ASSERT_EQ(run("/aAngularDimUpdateNameArray { } def /aLinearDimUpdateNameArray { } def "
                  "/aRadialDimUpdateNameArray { } def /aParamBadRigid { } def"),
              0);
    const int32_t xy[] = {10, 3, 0, 0, 10, -3};
    arrowDefine(0, 0, 1, 3, 10, xy);
    dimDrawSeams.moveTo = [](const double*) {};
    dimDrawSeams.lineTo = [](const double*) {};
    dimDrawSeams.arc = [](const double*, const double*, const double*, const double*) { return 0; };
    dimDrawSeams.arrow = [](int32_t, const double*, const double*, double, double, double, const double*) {};
    dimDrawSeams.text = [](GObj*) {};
    resolveInit();
    resolveSetMovie(0);
    platform::testing::clearAnswers();
  }
  void TearDown() override {
    for (GObj*& o : held) objDeRef(&o);
    if (feOperandStack) feStackClear(feOperandStack);
    parStoreClose();
    parSolveClose();
    parRigidClose();
    parDebugClose();
    parBuildClose();
    parSeamsReset();
    parRigidSeamsReset();
    parDrawSeamsReset();
    exprSeamsReset();
    symbSolverSeamsReset();
    platform::testing::clearAnswers();
    dimDrawSeamsReset();
    CornerWorld::TearDown();
    ldimenClose();
    adimenClose();
    arclendiClose();
    dimSubclassSeamsReset();
    ioSeamsReset();
    styleClose();
  }

  GObj* hold(GObj* o) {
    if (!o) return nullptr;
    objRef(o);
    held.push_back(o);
    return o;
  }
  // A linear dimension of the text between a and b, its line through at;
  // stored in the model.
  GObj* dimension(const char* text, std::vector<double> a, std::vector<double> b, std::vector<double> at) {
    a.resize(3), b.resize(3), at.resize(3);
    GObj* d = MakeLinearDimension(text, a.data(), b.data(), at.data(), nullptr);
    EXPECT_NE(d, nullptr);
    if (d) objStore(d);
    return d;
  }
  // A point-to-point dimension made in the vertical plane through the x
  // axis, so that its measure may leave the plan; stored.
  GObj* standingDimension(const char* text, std::vector<double> a, std::vector<double> b, std::vector<double> at) {
    WPlane* was = vwCurWPlane();
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 0, 1};
    WPlane* side = vwTempPlane(m, o, x, y);
    vwWPUpdate(side);
    aSetWPlane(side);
    GObj* d = dimension(text, std::move(a), std::move(b), std::move(at));
    if (LDimObj* l = ldimOf(d)) {
      l->dimType = kLDimPointToPoint;
      objChanged(d, 0);
    }
    aSetWPlane(was);
    return d;
  }
  // The four sides of the w by h rectangle from the origin, counter-clockwise.
  std::vector<GObj*> rectangle(double w, double h) {
    return {stored(0, 0, w, 0), stored(w, 0, w, h), stored(w, h, 0, h), stored(0, h, 0, 0)};
  }
  // Runs the script with the group (which the stack takes over) pushed;
  // the error code.
  int runOn(const std::vector<GObj*>& objs, const std::string& script) {
    pushGroup(group(objs));
    return run(script);
  }
  static std::vector<double> ends(GObj* line) {
    double a[3], b[3];
    objEvalPt(line, 0, a);
    objEvalPt(line, 1, b);
    return {a[0], a[1], a[2], b[0], b[1], b[2]};
  }
  static std::vector<std::vector<double>> allEnds(const std::vector<GObj*>& lines) {
    std::vector<std::vector<double>> out;
    for (GObj* l : lines) out.push_back(ends(l));
    return out;
  }
  // The length a dimension's text stands for.
  static double lengthOf(const char* text) {
    double v = 0;
    EXPECT_EQ(aStringToLength(text, static_cast<int32_t>(std::strlen(text)), &v), 0);
    return v;
  }
  static std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (const auto& e : platform::testing::transcript()) out.push_back(e.text);
    return out;
  }

  std::vector<GObj*> held;
};

MATCHER_P2(NearAll, want, tol, "") {
  if (arg.size() != want.size()) return false;
  for (size_t i = 0; i < arg.size(); ++i)
    if (!(std::fabs(arg[i] - want[i]) <= tol)) return false;
  return true;
}

}  // namespace resolve_testing
