// The arc's constructions in document files: each comes back under its own
// class name, with the arc's record of class version 5.
#include <fstream>
#include <iterator>
#include <string>

#include "classes/arcgeom.h"
#include "classes/arcsub.h"
#include "tests/classes/classes_files.h"

namespace {

using namespace vwio_testing;

// Saves three arcs, one per construction, from one document and reads them into a second. The raw
// bytes are searched for the class names first, then each arc read back is compared with the one
// still held in memory.
class ArcSubFiles : public classes_files::ClassFiles {
 protected:
  void SetUp() override { startWith("arc_files.py"); }
};

std::vector<double> at(Vertex* v) {
  double p[3];
  vertexPoint(v, p);
  return {p[0], p[1], p[2]};
}

TEST_F(ArcSubFiles, TheConstructionsComeBackUnderTheirOwnNames) {
  Doc* a = newDoc();
  Model* m = newModel(a);
  // The points s, mid and e lie on the circle of radius 2 about c, in the plane z = 0.5.
  const double s[3] = {2, 0, 0.5}, mid[3] = {0, 2, 0.5}, e[3] = {-2, 0, 0.5}, c[3] = {0, 0, 0.5};
  // The axis points down, so the centre arc runs clockwise; the check after the loop relies on it.
  const double down[3] = {0, 0, -1}, handle[3] = {2, 3, 0.5};
  GObj* made[3] = {arcMake3Pt(s, mid, e, 0), makeArc(s, c, e, down), nullptr};
  arctanSet(&made[2], s, handle, e);
  for (int i = 0; i < 3; ++i) {
    made[i]->style = static_cast<uint8_t>(i + 1);
    store(m, made[i]);
  }
  ASSERT_EQ(write(a, path("subs.kx6")), 0);
  std::ifstream in(path("subs.kx6"), std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The class table: each name (its length, its text) and its revision; the
  // record is the arc's, of version 5.
  EXPECT_NE(bytes.find(std::string("\3arc\5", 5)), std::string::npos);
  for (const char* name : {"arc3pt", "arcctr", "arctan"}) EXPECT_NE(bytes.find(name), std::string::npos) << name;


  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("subs.kx6")), 0);
  std::vector<ArcObj*> back = byFont(b, arcOf);
  // The loop indexes back[0] to back[2], so a wrong count has to stop the test here.
  ASSERT_EQ(back.size(), 3u);
  const uint16_t classes[3] = {arc3ptClass(), arcctrClass(), arctanClass()};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ArcObj* was = arcOf(made[i]);
    ArcObj* now = back[static_cast<size_t>(i)];
    EXPECT_EQ(now->g.head.cls, classes[i]);
    // Coordinates are compared exactly, with no tolerance.
    for (auto [x, y] : {std::pair{now->centre, was->centre}, std::pair{now->start, was->start},
                        std::pair{now->end, was->end}, std::pair{now->axis, was->axis},
                        std::pair{now->fourth, was->fourth}})
      EXPECT_EQ(at(x), at(y));
    EXPECT_EQ(now->sweep, was->sweep);
    EXPECT_EQ(now->radius, was->radius);
    EXPECT_EQ(now->flags & kArcDegenerate, 0);
  }
  EXPECT_EQ(arcIsClockwise(back[1]), 1);
  vwDocRemove(a);
  vwDocRemove(b);
}

}  // namespace
