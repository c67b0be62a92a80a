// What the clip tests, benchmark and fuzz target build hatches from: a style
// of one family of solid lines aligned to the origin, so that a clipped hatch
// keeps its original's scan lines, and closed polygons of lines.
#pragma once

#include <vector>

#include "classes/classesc.h"
#include "model/group.h"
#include "model/style.h"

namespace clip_style {

// A new style (one reference held for the caller) of one family at the angle
// (turns) and spacing.
inline Style* oneFamily(double angle, double spacing) {
  Style* s = nullptr;
  styleMakeHatch(nullptr, &s);
  if (!s) return nullptr;
  stSetLong(s, 1025, 1);
  s->hatch.scale = 1;
  s->hatch.tolerance = 1;
  s->hatch.offset = 0.0625f;
  hlsSetFloat(s->hatch.sets[0], kHlsAngle, static_cast<float>(angle));
  hlsSetFloat(s->hatch.sets[0], kHlsSpacing, static_cast<float>(spacing));
  hlsSetShort(s->hatch.sets[0], kHlsLines, 1);
  hlsSetShort(s->hatch.sets[0], kHlsLockpoint, 1);
  styleRef(s);
  return s;
}

// Adds the closed polygon through the points (x0, y0, x1, y1, ...) as lines
// to the group being built.
inline void addPolygon(const std::vector<double>& xy) {
  const size_t n = xy.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const double p0[3] = {xy[2 * i], xy[2 * i + 1], 0}, p1[3] = {xy[2 * j], xy[2 * j + 1], 0};
    grpAdd(lineMake(p0, p1));
  }
}

}  // namespace clip_style
