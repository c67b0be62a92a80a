// Trim loops of lines through corners of the parameter plane, for the
// shaded view's tests and benchmark (nothing here asserts).
#pragma once

#include <array>
#include <vector>

#include "classes/classesc.h"
#include "freeform/nurbsurf.h"
#include "model/gobj.h"

namespace trim_loops {

using Corners = std::vector<std::array<double, 2>>;

// The closed polygon through the corners (x is u, y is v), one line a side,
// each held by the loop.
inline void linesThrough(TrimLoop& loop, const Corners& corners) {
  loop.holeOf = -1;
  GObj** tail = &loop.first;
  for (size_t k = 0; k < corners.size(); ++k) {
    const auto& a = corners[k];
    const auto& b = corners[(k + 1) % corners.size()];
    const double p[3] = {a[0], a[1], 0}, q[3] = {b[0], b[1], 0};
    GObj* l = lineMake(p, q);
    objRef(l);
    *tail = l;
    tail = &l->next;
  }
}

}  // namespace trim_loops
