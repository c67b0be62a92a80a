// Wall joins and openings: the outlines recomputed at the idle pass.
#include <cstring>

#include "tests/classes/wall_testing.h"

namespace {

using namespace wall_testing;

// Checks how stored walls reshape one another: storing, editing or deleting a wall or a door
// symbol marks the walls it meets, and wallUpdateOpenings, the idle pass, then rebuilds their
// outline and jamb lines. The tests build walls through WallWorld, run the pass and compare the
// lines as sorted sets of segments, so neither the order of the lines nor their direction counts.
// A default test wall is 1 thick and centred, so its sides lie 0.5 from the reference line.
class WallJoin : public WallWorld {
 protected:
  static SymbolMaster* define(const char* name, std::vector<GObj*> objs) {
    SymbolMaster* slot = symbFind(name, static_cast<int32_t>(std::strlen(name)), 0);
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    Group* g = grpEnd();
    EXPECT_EQ(symbDefine(g, name, static_cast<int32_t>(std::strlen(name)), nullptr, &slot), 0);
    grpFree(g);
    return slot;
  }
  static GObj* placed(SymbolMaster* m, double x, double y) {
    // Row-major with the translation in the fourth column: entries 3 and 7 carry x and y.
    const double at[16] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0, 0, 0, 0, 1};
    return instMake(m, 0, nullptr, at);
  }
};

// In the T the stem's sides stand at x = 5 ± 0.5, so the through wall's side at y = 0.5 loses the
// stretch from 4.5 to 5.5, while the side at y = -0.5 stays whole.
TEST_F(WallJoin, MeetingsCutAndExtendTheSides) {
  struct Case {
    const char* name;
    Seg first, second;
    std::vector<Seg> outline1, outline2;
  } cases[] = {
      {"L",
       {0, 0, 10, 0},
       {10, 0, 10, 10},
       // One outer corner at (10.5, -0.5), one inner at (9.5, 0.5), no caps at the joint.
       {{0, -0.5, 10.5, -0.5}, {0, 0.5, 9.5, 0.5}, {0, -0.5, 0, 0.5}},
       {{10.5, -0.5, 10.5, 10}, {9.5, 0.5, 9.5, 10}, {9.5, 10, 10.5, 10}}},
      {"T",
       {0, 0, 10, 0},
       {5, 0, 5, 10},
       // The through wall's near side opens; the stem has no cap inside.
       {{0, -0.5, 10, -0.5}, {0, 0.5, 4.5, 0.5}, {5.5, 0.5, 10, 0.5}, {0, -0.5, 0, 0.5}, {10, -0.5, 10, 0.5}},
       {{4.5, 0.5, 4.5, 10}, {5.5, 0.5, 5.5, 10}, {4.5, 10, 5.5, 10}}},
      {"X",
       {0, 0, 10, 0},
       {5, -5, 5, 5},
       {{0, -0.5, 4.5, -0.5}, {5.5, -0.5, 10, -0.5}, {0, 0.5, 4.5, 0.5}, {5.5, 0.5, 10, 0.5},
        {0, -0.5, 0, 0.5}, {10, -0.5, 10, 0.5}},
       {{4.5, -5, 4.5, -0.5}, {4.5, 0.5, 4.5, 5}, {5.5, -5, 5.5, -0.5}, {5.5, 0.5, 5.5, 5},
        {4.5, -5, 5.5, -5}, {4.5, 5, 5.5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GObj* a = stored(c.first.x0, c.first.y0, c.first.x1, c.first.y1);
    GObj* b = stored(c.second.x0, c.second.y0, c.second.x1, c.second.y1);
    EXPECT_TRUE(wallChanged());
    wallUpdateOpenings();
    EXPECT_FALSE(wallChanged());
    EXPECT_EQ(outline(a), sorted(c.outline1));
    EXPECT_EQ(outline(b), sorted(c.outline2));
    EXPECT_FALSE(W(a)->update & kWallUpdate);
    objDelete(a, 0);
    objDelete(b, 0);
    // Works off what the deletes left pending, so the next case's wallChanged check rests on its
    // own walls.
    wallUpdateOpenings();
  }
}

TEST_F(WallJoin, WallsOnOtherLayersOrWithoutWidthNeverJoin) {
  struct Case {
    const char* name;
    uint8_t layer;
    double thickness;
  } cases[] = {{"other layer", 1, 1}, {"no thickness", 0, 0}, {"negative thickness", 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GObj* a = stored(0, 0, 10, 0);
    GObj* b = wall(10, 0, 10, 10, c.thickness);
    b->layer = c.layer;
    // The model takes the wall over at objStore; left in loose, it would be freed a second time in
    // TearDown.
    loose.pop_back();
    objStore(b);
    wallUpdateOpenings();
    EXPECT_EQ(outline(a), sorted({{0, -0.5, 10, -0.5}, {10, -0.5, 10, 0.5}, {10, 0.5, 0, 0.5}, {0, 0.5, 0, -0.5}}));
    // A wall without width has no usable sides, so only finite coordinates are asked of it; an
    // empty outline passes too.
    for (GObj* m = W(b)->outline; m; m = m->next) {
      double p[3], q[3];
      lineGetEnds(m, p, q);
      for (double v : {p[0], p[1], q[0], q[1]}) EXPECT_TRUE(std::isfinite(v));
    }
    objDelete(a, 0);
    objDelete(b, 0);
    wallUpdateOpenings();
  }
}

TEST_F(WallJoin, MovingAWallAwayGivesTheOtherItsCapsBack) {
  GObj* a = stored(0, 0, 10, 0);
  GObj* b = stored(10, 0, 10, 10);
  wallUpdateOpenings();
  ASSERT_EQ(outline(a).size(), 3u);
  FeObj key, arr;
  feMakeNameX(&key, "pt0");
  ASSERT_EQ(feExecute("[30 0 0]"), 0);
  fePopOpStack(&arr);
  // Called while b still meets a. Only b is edited, yet a must end up marked, or the pass would
  // leave it without its cap at x = 10.
  objUpdate(b, 1);
  ASSERT_EQ(objAttrPut(b, &key, &arr), 0);
  feFree(&arr);
  ASSERT_TRUE(W(a)->update & kWallUpdate);
  wallUpdateOpenings();
  EXPECT_EQ(outline(a), sorted({{0, -0.5, 10, -0.5}, {10, -0.5, 10, 0.5}, {10, 0.5, 0, 0.5}, {0, 0.5, 0, -0.5}}));
  EXPECT_EQ(outline(b).size(), 4u);
  objDelete(a, 0);
  objDelete(b, 0);
}

TEST_F(WallJoin, ADoorSymbolOpensTheHostAndAddsJambs) {
  GObj* host = stored(0, 0, 20, 0);
  // Clears the host's mark from its own storing, so the mark checked later can only come from the
  // door.
  wallUpdateOpenings();
  // The door's wall is thicker than the host and lies along it.
  GObj* door = wall(0, 0, 3, 0, 1.2);
  loose.pop_back();
  SymbolMaster* m = define("door", {door});
  ASSERT_NE(m, nullptr);
  GObj* inst = placed(m, 8, 0);
  ASSERT_NE(inst, nullptr);
  objStore(inst);
  ASSERT_TRUE(W(host)->update & kWallUpdate);
  wallUpdateOpenings();
  // The door runs from x = 8 to 8 + 3 = 11, and its half width of 0.6 covers the host's 0.5, so
  // both sides open there. The jambs closing the gap are kept in a chain of their own.
  EXPECT_EQ(outline(host), sorted({{0, -0.5, 8, -0.5}, {11, -0.5, 20, -0.5}, {0, 0.5, 8, 0.5}, {11, 0.5, 20, 0.5},
                                   {0, -0.5, 0, 0.5}, {20, -0.5, 20, 0.5}}));
  EXPECT_EQ(jambs(host), sorted({{8, -0.5, 8, 0.5}, {11, -0.5, 11, 0.5}}));
  objDelete(inst, 0);
  ASSERT_TRUE(W(host)->update & kWallUpdate);
  wallUpdateOpenings();
  EXPECT_EQ(outline(host).size(), 4u);
  EXPECT_TRUE(jambs(host).empty());
  objDelete(host, 0);
}

TEST_F(WallJoin, TheBuiltInRecomputesAtOnce) {
  GObj* a = stored(0, 0, 10, 0);
  GObj* b = stored(10, 0, 10, 10);
  // Storing alone leaves the plain four lines; the joint cap goes once aWF has run, with no idle
  // pass between.
  ASSERT_EQ(outline(a).size(), 4u);
  grpBegin();
  grpAdd(a);
  Group* g = grpEnd();
  EXPECT_EQ(aWF(g), 0);
  grpFree(g);
  EXPECT_EQ(outline(a).size(), 3u);
  wallUpdateOpenings();
  objDelete(a, 0);
  objDelete(b, 0);
}

}  // namespace
