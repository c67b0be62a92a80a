// Hatched polygons and circles over the curve-editing world: what the clip
// tests share.
#pragma once

#include <vector>

#include "classes/arcsub.h"
#include "classes/hatch.h"
#include "classes/ver2d.h"
#include "model/style.h"
#include "tests/tools/corner_world.h"

namespace clip_world {

using Pts = std::vector<std::vector<double>>;

class ClipWorld : public corner_world::CornerWorld {
 protected:
  void SetUp() override {
    CornerWorld::SetUp();
    styleClassInit();
    hatchInit();
    ASSERT_EQ(run("/aCrosshatchUpdateNameArray { } def"), 0);
  }
  void TearDown() override {
    for (Style* s : styles) styleUnref(s);
    styles.clear();
    hatchExit();
    styleClose();
    CornerWorld::TearDown();
  }

  // One horizontal family aligned to the origin, so that clipped hatches
  // keep the original's scan lines.
  Style* style(double spacing) {
    Style* s = nullptr;
    EXPECT_EQ(styleMakeHatch(nullptr, &s), 0);
    stSetLong(s, 1025, 1);
    s->hatch.scale = 1;
    s->hatch.tolerance = 1;
    s->hatch.offset = 0.0625f;
    HatchLineSet& set = s->hatch.sets[0];
    hlsSetFloat(set, kHlsSpacing, static_cast<float>(spacing));
    hlsSetShort(set, kHlsLines, 1);
    hlsSetShort(set, kHlsLockpoint, 1);
    styleRef(s);
    styles.push_back(s);
    return s;
  }
  // A group holding a new hatch of the boundary members (freed here), its
  // lines generated.
  Group* hatchOfGroup(Group* boundary, double spacing) {
    Group* made = nullptr;
    EXPECT_EQ(hatchMakeGrp(boundary, style(spacing), &made), 0);
    grpFree(boundary);
    hatchChange(getObj(made, 0));
    return made;
  }
  // Polygons of lines, hatched.
  Group* hatched(const std::vector<Pts>& rings, double spacing = 0.5) {
    grpBegin();
    for (const Pts& r : rings)
      for (size_t i = 0; i < r.size(); ++i) {
        const double p0[3] = {r[i][0], r[i][1], 0};
        const double p1[3] = {r[(i + 1) % r.size()][0], r[(i + 1) % r.size()][1], 0};
        grpAdd(lineMake(p0, p1));
      }
    return hatchOfGroup(grpEnd(), spacing);
  }
  // A hatched whole circle about the origin.
  Group* circleHatch(double r) {
    const double c[3] = {0, 0, 0}, s[3] = {r, 0, 0}, n[3] = {0, 0, 1};
    grpBegin();
    grpAdd(circle2Pt(c, s, n));
    return hatchOfGroup(grpEnd(), 0.5);
  }
  // The area the boundary encloses, by the section analysis.
  static double area(const Group* boundary) {
    SectionResults r{};
    ver2DAnalyze(boundary, 1e-4, 1, 0, 1, &r);
    return r.v[kSecArea];
  }

  std::vector<Style*> styles;
};

}  // namespace clip_world
