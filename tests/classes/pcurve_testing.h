// What the poly-curve tests read of a pcurve: its members and its holes, in
// their list order.
#pragma once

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

// A new pcurve of lines in the colour around the square, no count held.
inline GObj* squareOfLines(double x, double y, double size, uint8_t color = 0) {
  const double c[4][3] = {{x, y, 0}, {x + size, y, 0}, {x + size, y + size, 0}, {x, y + size, 0}};
  grpBegin();
  for (int k = 0; k < 4; ++k) {
    GObj* l = lineMake(c[k], c[(k + 1) % 4]);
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

}  // namespace pcurve_testing
