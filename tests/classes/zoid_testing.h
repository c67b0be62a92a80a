// Boundaries for the decomposition and fill tests: polylines of lines added
// to the group being built, squares, and the message boxes shown.
#pragma once

#include <string>
#include <vector>

#include "classes/line.h"
#include "model/group.h"
#include "platform/testing.h"

namespace zoid_testing {

using Pts = std::vector<std::vector<double>>;

// Adds the polyline through the points (x, y or x, y, z) to the group being
// built; closed joins the last point to the first.
inline void polyline(const Pts& pts, bool closed) {
  auto at = [&](size_t i, double p[3]) {
    const std::vector<double>& q = pts[i % pts.size()];
    p[0] = q[0];
    p[1] = q[1];
    p[2] = q.size() > 2 ? q[2] : 0;
  };
  const size_t n = closed ? pts.size() : pts.size() - 1;
  for (size_t i = 0; i < n; ++i) {
    double p0[3], p1[3];
    at(i, p0);
    at(i + 1, p1);
    grpAdd(lineMake(p0, p1));
  }
}

inline Pts square(double x0, double y0, double side) {
  return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

inline std::vector<std::string> boxTexts() {
  std::vector<std::string> out;
  for (const auto& box : platform::testing::transcript()) out.push_back(box.text);
  return out;
}

}  // namespace zoid_testing
