// Curves stored in the model shown by a sheet window, with the curve-editing
// tools registered: what the trim, fillet, chamfer, construction and
// subdivision tests share.
#pragma once

#include <gmock/gmock.h>

#include <cmath>
#include <vector>

#include "classes/arcsub.h"
#include "model/group.h"
#include "platform/testing.h"
#include "tests/tools/tools_testing.h"
#include "tools/chamfer.h"
#include "tools/constr.h"
#include "tools/fillet.h"
#include "tools/subdiv.h"
#include "tools/trim.h"

namespace corner_world {

// A point (x, y, ...) within 1e-6 of (x, y).
MATCHER_P2(Near2, x, y, "") { return std::fabs(arg[0] - x) < 1e-6 && std::fabs(arg[1] - y) < 1e-6; }

class CornerWorld : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    trimInit();
    filletInit();
    chamferInit();
    constrInit();
    subDivideInit();
    ASSERT_EQ(run("/EnableUpdateArc 0 def"), 0);
  }

  // The world point under a pixel.
  static std::vector<double> world(double px, double py) {
    const int32_t pixel[2] = {static_cast<int32_t>(px), static_cast<int32_t>(py)};
    std::vector<double> w(3);
    vwScreenToWPlane(pixel, w.data());
    return w;
  }
  // A line between two pixels, stored.
  GObj* storedPx(double x0, double y0, double x1, double y1) {
    const std::vector<double> a = world(x0, y0), b = world(x1, y1);
    GObj* o = lineMake(a.data(), b.data());
    objStore(o);
    return o;
  }

  // A line stored in the model.
  GObj* stored(double x0, double y0, double x1, double y1) {
    const double p0[3] = {x0, y0, 0}, p1[3] = {x1, y1, 0};
    GObj* o = lineMake(p0, p1);
    objStore(o);
    return o;
  }
  // A line the fixture keeps and never stores.
  GObj* loose(double x0, double y0, double x1, double y1) { return &line(x0, y0, x1, y1)->g; }
  // A whole circle about (cx, cy), counter-clockwise from its rightmost point.
  GObj* circle(double cx, double cy, double r) {
    const double c[3] = {cx, cy, 0}, s[3] = {cx + r, cy, 0}, n[3] = {0, 0, 1};
    return keep(circle2Pt(c, s, n));
  }

  // The arc of radius r about the origin from angle a0 to a1 (turns),
  // counter-clockwise; stored when asked.
  GObj* arcOfTurns(double r, double a0, double a1, bool store) {
    const double s[3] = {r * std::cos(2 * M_PI * a0), r * std::sin(2 * M_PI * a0), 0};
    const double e[3] = {r * std::cos(2 * M_PI * a1), r * std::sin(2 * M_PI * a1), 0};
    const double c[3] = {0, 0, 0}, n[3] = {0, 0, 1};
    GObj* a = makeArc(s, c, e, n);
    if (store) objStore(a);
    else keep(a);
    return a;
  }
  static Group* group(const std::vector<GObj*>& objs) {
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    return grpEnd();
  }
  // Frees a group of the fixture's objects: loose ones stay the fixture's,
  // stored ones the model's.
  static void dropGroup(Group* g) {
    grpForEach(g, [](GObj* o) {
      if (!(o->flags & kGobjInSieve)) objRef(o);
      return 0;
    });
    grpFree(g);
  }
  static std::vector<GObj*> members(const Group* g) {
    std::vector<GObj*> out;
    grpForEach(g, [&](GObj* o) {
      out.push_back(o);
      return 0;
    });
    return out;
  }
  // Pushes the group on the operand stack, which takes it over.
  static void pushGroup(Group* g) {
    FeObj v{};
    v.flags = static_cast<uint16_t>(FeType::Instance);
    v.inst = g;
    fePushOpStack(&v);
  }
  // The screen point (pixels) of a world point.
  static std::vector<double> screen(double x, double y) {
    const double w[3] = {x, y, 0};
    double s[3];
    vwWorldToScreen(w, s);
    return {s[0], s[1]};
  }
  static std::vector<double> at(GObj* curve, double t) {
    double p[3];
    objEvalPt(curve, t, p);
    return {p[0], p[1], p[2]};
  }
  static double length(GObj* curve) {
    double l = 0;
    objLength(curve, 0, 1, 1e-10, &l);
    return l;
  }
};

}  // namespace corner_world
