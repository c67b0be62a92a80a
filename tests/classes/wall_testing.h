// The wall tests' world: a sheet with its draft view current (the joins
// search the view's screen box), the line, container and wall classes, and
// helpers to make and store walls and to read their outline lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "classes/contain.h"
#include "classes/instanc.h"
#include "classes/line.h"
#include "classes/symb.h"
#include "classes/wall.h"
#include "classes/walljoin.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/name.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "tests/view/vwframe_testing.h"
#include "view/docdata.h"
#include "view/vwdraw.h"

namespace wall_testing {

struct Seg {
  double x0, y0, x1, y1;
};

// End points rounded to 1e-9 and ordered, so segments compare as sets.
inline Seg norm(double x0, double y0, double x1, double y1) {
  auto r = [](double v) { return std::round(v * 1e9) / 1e9 + 0.0; };
  Seg s{r(x0), r(y0), r(x1), r(y1)};
  if (std::make_pair(s.x1, s.y1) < std::make_pair(s.x0, s.y0)) s = {s.x1, s.y1, s.x0, s.y0};
  return s;
}
inline bool operator<(const Seg& a, const Seg& b) {
  return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
}
inline bool operator==(const Seg& a, const Seg& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline std::ostream& operator<<(std::ostream& o, const Seg& s) {
  return o << "(" << s.x0 << "," << s.y0 << ")-(" << s.x1 << "," << s.y1 << ")";
}

inline std::vector<Seg> chain(GObj* first) {
  std::vector<Seg> out;
  for (GObj* m = first; m; m = m->next) {
    double p[3], q[3];
    if (lineGetEnds(m, p, q) == 0) out.push_back(norm(p[0], p[1], q[0], q[1]));
  }
  std::sort(out.begin(), out.end());
  return out;
}
inline std::vector<Seg> sorted(std::vector<Seg> v) {
  for (Seg& s : v) s = norm(s.x0, s.y0, s.x1, s.y1);
  std::sort(v.begin(), v.end());
  return v;
}

class WallWorld : public vwframe_testing::FrameSheet {
 protected:
  void SetUp() override {
    FrameSheet::SetUp();
    lineInit();
    ASSERT_EQ(feExecute("/aLineUpdateNameArray { } def /aWallsUpdateNameArray { } def"), 0);
    ASSERT_EQ(feExecute("/aGroupsUpdateNameArray { } def /aSymbolsUpdateNameArray { } def"), 0);
    containSeams.wallInit = wallInit;
    containSeams.wallExit = wallExit;
    instWallSeams.update = wallMarkInBox;
    objSeams.instEnumMembers = instSeamMembers;
    objSeams.instPlacement = instSeamPlacement;
    docDataOwners.symbolsFree = symbFreeAll;
    containerInit();
    view = sheet->draftView;
    vwSetCurView(view);
    sieveSetCurrent(model->sieve);
  }
  void TearDown() override {
    for (GObj* o : loose) objFree(o);
    loose.clear();
    wallUpdateOpenings();
    containerExit();
    containSeamsReset();
    instWallSeamsReset();
    lineExit();
    FrameSheet::TearDown();
  }

  // A wall not in any index, freed at the end.
  GObj* wall(double x0, double y0, double x1, double y1, double thickness = 1, int16_t side = 0) {
    GObj* g = wallMake();
    WallObj* w = wallOf(g);
    EXPECT_NE(w, nullptr);
    if (!w) return g;
    w->thickness = thickness;
    w->side = side;
    const double p0[3] = {x0, y0, 0}, p1[3] = {x1, y1, 0};
    wallRebuild(w, p0, p1);
    loose.push_back(g);
    return g;
  }
  // A wall stored in the model (the index holds it).
  GObj* stored(double x0, double y0, double x1, double y1, double thickness = 1, int16_t side = 0) {
    GObj* g = wall(x0, y0, x1, y1, thickness, side);
    loose.pop_back();
    objStore(g);
    return g;
  }
  static WallObj* W(GObj* g) { return wallOf(g); }
  static std::vector<Seg> outline(GObj* g) { return chain(W(g)->outline); }
  static std::vector<Seg> jambs(GObj* g) { return chain(W(g)->jambs); }

  View* view = nullptr;
  std::vector<GObj*> loose;
};

}  // namespace wall_testing
