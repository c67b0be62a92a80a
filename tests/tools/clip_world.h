// Hatched polygons and circles over the curve-editing world: what the clip
// tests share.
#pragma once

#include <vector>

#include "classes/arcsub.h"
#include "classes/clump.h"
#include "classes/hatch.h"
#include "classes/ver2d.h"
#include "model/style.h"
#include "tests/tools/clip_style.h"
#include "tests/tools/corner_world.h"
#include "tools/clip.h"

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

  // One horizontal family, kept until the test ends.
  Style* style(double spacing) {
    Style* s = clip_style::oneFamily(0, spacing);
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
    for (const Pts& r : rings) {
      std::vector<double> xy;
      for (const auto& p : r) xy.insert(xy.end(), {p[0], p[1]});
      clip_style::addPolygon(xy);
    }
    return hatchOfGroup(grpEnd(), spacing);
  }
  // A clump of one line.
  static GObj* clumpOfLine(double x0, double y0, double x1, double y1) {
    const double p0[3] = {x0, y0, 0}, p1[3] = {x1, y1, 0};
    grpBegin();
    grpAdd(lineMake(p0, p1));
    Group* g = grpEnd();
    GObj* k = clumpMake2(g);
    grpFree(g);
    return k;
  }
  // What clumpClipToBox adds (a new group).
  static Group* clipped(GObj* container, GObj* obj, const double box[4]) {
    grpBegin();
    clumpClipToBox(container, obj, box);
    return grpEnd();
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
