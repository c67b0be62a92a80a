// What the poly-curve tests read of a pcurve: its members and its holes, in
// their list order.
#pragma once

#include <vector>

#include "classes/pcurve.h"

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

}  // namespace pcurve_testing
