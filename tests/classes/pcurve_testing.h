// What the poly-curve tests read of a pcurve: its members and its holes, in
// their list order.
#pragma once

#include <array>
#include <vector>

#include "classes/classesc.h"
#include "classes/pcurve.h"
#include "model/group.h"

namespace pcurve_testing {

inline std::vector<GObj*> members(PcurveObj* p) {
  std::vector<GObj*> out;
  for (GObj* m = p->first; m; m = m->next) out.push_back(m);
  return out;
}
inline std::vector<PcurveObj*> holes(PcurveObj* p) {
  std::vector<PcurveObj*> out;
  for (PcurveObj* h = p->firstHole; h; h = h->nextHole) out.push_back(h);
  return out;
}

// A new pcurve of lines in the colour through the points, closed, no count
// held.
inline GObj* loopOfLines(const std::vector<std::array<double, 2>>& pts, uint8_t color = 0) {
  grpBegin();
  for (size_t k = 0; k < pts.size(); ++k) {
    const auto& a = pts[k];
    const auto& b = pts[(k + 1) % pts.size()];
    const double p0[3] = {a[0], a[1], 0}, p1[3] = {b[0], b[1], 0};
    GObj* l = lineMake(p0, p1);
    l->color = color;
    grpAdd(l);
  }
  Group* lines = grpEnd();
  Group* out = nullptr;
  pcurveMake(lines, nullptr, &out);
  grpFree(lines);
  GObj* p = getObj(out, 0);
  objRef(p);
  grpFree(out);
  p->head.ref--;
  return p;
}

// A new pcurve of lines in the colour around the square, no count held.
inline GObj* squareOfLines(double x, double y, double size, uint8_t color = 0) {
  return loopOfLines({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}, color);
}

// The reviewed picture's pcurves, no counts held: a rectangle with a square
// hole, and a triangle whose second member starts at a joint (no corner
// marker there).
inline std::vector<GObj*> holeCornersScene() {
  GObj* framed = loopOfLines({{2, 2}, {10, 2}, {10, 9}, {2, 9}});
  grpBegin();
  grpAdd(loopOfLines({{4, 4}, {7, 4}, {7, 7}, {4, 7}}));
  Group* hole = grpEnd();
  pcurveAttachHoles(framed, hole);
  grpFree(hole);
  GObj* joined = loopOfLines({{11, 2}, {15, 2}, {13, 7}});
  pcurveOf(joined)->first->next->undoMark = kCurveJointStart;
  return {framed, joined};
}

}  // namespace pcurve_testing
