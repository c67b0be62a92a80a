// A polygon selection on the test sheet's view takes a picture whose four
// corners lie inside it, and leaves one that crosses it.
#include <gtest/gtest.h>

#include <vector>

#include "classes/line.h"
#include "exchange/picture.h"
#include "fe/exec.h"
#include "model/group.h"
#include "tests/tools/screen_world.h"
#include "tests/tools/tools_testing.h"
#include "tools/polysel.h"

namespace {

class PictureSelect : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    ASSERT_EQ(feExecute("/aBitMapUpdateNameArray { } def"), 0);
    winClassInit();
    selPolyInit();
    world.load();
  }
  void TearDown() override {
    for (Group* g : groups) objDeRef(&g);
    winClassExit();
    selPolySeamsReset();
    Tools::TearDown();
  }
  // A group the fixture holds a reference to until the end.
  Group* kept(const std::vector<GObj*>& objs) {
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    groups.push_back(grpEnd());
    objRef(groups.back());
    return groups.back();
  }
  // A bitmap picture whose corners are the pixels' points, from the top left.
  GObj* picture(double left, double top, double right, double bottom) {
    const double centre[3] = {0, 0, 0};
    GObj* o = pictureMakeBitmap(HBITMAP{}, 24, centre, 1, 1);
    double c[4][3];
    const double px[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int i = 0; i < 4; ++i) {
      const std::vector<double> w = world.at(px[i][0], px[i][1]);
      std::copy(w.begin(), w.end(), c[i]);
    }
    pictureSetCorners(pictureOf(o), c);
    return o;
  }
  screen_world::ScreenWorld world;
  std::vector<Group*> groups;
};

TEST_F(PictureSelect, APolygonAroundItsCornersSelectsAPicture) {
  const std::vector<double> poly = {100, 50, 200, 50, 200, 150, 100, 150};
  std::vector<GObj*> e;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    e.push_back(lineMake(world.at(poly[2 * i], poly[2 * i + 1]).data(), world.at(poly[2 * j], poly[2 * j + 1]).data()));
  }
  Group* edges = kept(e);
  GObj* inside = picture(120, 80, 180, 120);
  GObj* crossing = picture(60, 80, 180, 120);
  EXPECT_EQ(polyObjectTest(inside, 4, poly.data(), edges), kPolyIn);
  EXPECT_EQ(polyObjectTest(crossing, 4, poly.data(), edges), kPolyCrossing);
  EXPECT_EQ(polySelectInside(4, poly.data(), kept({inside, crossing}), edges, 1, nullptr), 1);
  EXPECT_TRUE(inside->flags & kGobjSelected);
  EXPECT_FALSE(crossing->flags & kGobjSelected);
}

}  // namespace
