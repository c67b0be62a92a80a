// Pixels of the test sheet's view as world points (the sheet's centre
// (150, 100) and one pixel steps measured through the view), and the group a
// built-in leaves on the operand stack.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "fe/class.h"
#include "fe/stack.h"
#include "model/group.h"
#include "model/vect.h"
#include "view/wplane.h"

namespace screen_world {

struct ScreenWorld {
  void load() {
    const int32_t o[2] = {150, 100}, x[2] = {151, 100}, y[2] = {150, 101};
    vwScreenToWPlane(o, origin);
    double wx[3], wy[3];
    vwScreenToWPlane(x, wx);
    vwScreenToWPlane(y, wy);
    vectSub3(wx, origin, ux);
    vectSub3(wy, origin, uy);
    vwWPVect(2, normal);
  }
  // The world point under the pixel, depth pixels along the plane's normal.
  std::vector<double> at(double px, double py, double depth = 0) const {
    std::vector<double> w(3);
    for (int k = 0; k < 3; ++k) w[k] = origin[k] + (px - 150) * ux[k] + (py - 100) * uy[k] + depth * normal[k];
    return w;
  }
  double origin[3], ux[3], uy[3], normal[3];
};

// The members of the group on top of the operand stack, which is popped.
inline std::vector<GObj*> popGroup() {
  FeObj v;
  fePopOpStack(&v);
  Group* g = nullptr;
  EXPECT_EQ(feFobConvert(&v, "group", reinterpret_cast<void**>(&g)), 0);
  std::vector<GObj*> members;
  grpForEach(g, [&members](GObj* o) {
    members.push_back(o);
    return 0;
  });
  feFree(&v);
  return members;
}

}  // namespace screen_world
