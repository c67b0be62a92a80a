// The wall record: corners by side, attributes, transforms and copies.
#include "model/isect.h"
#include "tests/classes/symb_testing.h"
#include "tests/classes/wall_testing.h"

namespace {

using namespace wall_testing;
using symb_testing::getReal;
using symb_testing::putReal;

// Checks one wall at a time: how the reference line, thickness and side give the four corners, and
// how attributes, transforms, copies and point edits carry these values along. Most tests make a
// loose wall, act on it through the object calls and read back the corners, the outline chain or
// the record's fields. No idle pass runs within a test, so the outlines seen here are those of
// unjoined walls.
class Wall : public WallWorld {
 protected:
  static int putInt(GObj* o, const char* key, int32_t v) {
    FeObj k, value;
    feMakeNameX(&k, key);
    feMakeInt(&value, v);
    return objAttrPut(o, &k, &value);
  }
  static std::vector<double> corners(GObj* g) {
    double c[4][3];
    wallCorners(W(g), c);
    std::vector<double> out;
    // Flattens the corners to x, y pairs and drops z. Adding 0.0 turns -0 into 0, which keeps
    // failure messages readable; the comparison treats the two as equal.
    for (auto& p : c) out.insert(out.end(), {p[0] + 0.0, p[1] + 0.0});
    return out;
  }
};

// Corners run start to end along one side, then back from end to start along the other. With side
// 1 or -1 the first pair is the reference line itself and the body lies wholly to its left or
// right; with side 0 a thickness of 2 gives y = -1 and y = 1.
TEST_F(Wall, CornersFollowTheSide) {
  struct Case {
    int16_t side;
    std::vector<double> corners;
  } cases[] = {
      {0, {0, -1, 10, -1, 10, 1, 0, 1}},
      {1, {0, 0, 10, 0, 10, 2, 0, 2}},
      {-1, {0, 0, 10, 0, 10, -2, 0, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    GObj* g = wall(0, 0, 10, 0, 2, c.side);
    EXPECT_EQ(corners(g), c.corners);
    // The plain outline is the rectangle of the corners.
    const auto& k = c.corners;
    EXPECT_EQ(outline(g), sorted({{k[0], k[1], k[2], k[3]},
                                  {k[2], k[3], k[4], k[5]},
                                  {k[4], k[5], k[6], k[7]},
                                  {k[6], k[7], k[0], k[1]}}));
  }
}

TEST_F(Wall, ANewWallIsAUnitThickLeftWallAtTheOrigin) {
  GObj* g = wallMake();
  loose.push_back(g);
  WallObj* w = W(g);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->thickness, 1);
  EXPECT_EQ(w->side, 1);
  // Making a wall must not count as a change to it.
  EXPECT_FALSE(g->flags & kGobjChanged);
  // Both ends at the origin: no direction, so no width and no NaN.
  for (double v : corners(g)) EXPECT_EQ(v, 0);
}

TEST_F(Wall, AttributesSetTheEndsThicknessAndSide) {
  GObj* g = wall(0, 0, 0, 0, 1, 1);
  EXPECT_EQ(putReal(g, "length", 5), 0);  // a zero-length wall grows along +x
  EXPECT_EQ(corners(g), (std::vector<double>{0, 0, 5, 0, 5, 1, 0, 1}));
  // Turning the wall must keep its length, hence the check of both values; they are compared with
  // a tolerance because the end point is recomputed.
  EXPECT_EQ(putReal(g, "angle", 0.25), 0);
  EXPECT_NEAR(getReal(g, "length"), 5, 1e-12);
  EXPECT_NEAR(getReal(g, "angle"), 0.25, 1e-12);
  EXPECT_EQ(putReal(g, "thickness", 3), 0);
  EXPECT_EQ(getReal(g, "thickness"), 3);
  struct Case {
    int32_t given;
    // 0 and 1 are taken as they are; the other values tried, positive ones included, end up as -1.
    int16_t side;
  } sides[] = {{0, 0}, {1, 1}, {5, -1}, {-1, -1}, {2, -1}};
  for (const Case& c : sides) {
    EXPECT_EQ(putInt(g, "side", c.given), 0);
    EXPECT_EQ(W(g)->side, c.side) << c.given;
  }
  EXPECT_EQ(outline(g).size(), 4u);
  // "qlength" sets the same length that "length" reads back.
  EXPECT_EQ(putReal(g, "qlength", 2), 0);
  EXPECT_NEAR(getReal(g, "length"), 2, 1e-12);
}

TEST_F(Wall, MirroringFlipsTheSideAndKeepsTheBodyMirrored) {
  GObj* g = wall(0, 0, 10, 0, 2, 1);
  // Mirror in the x axis: y → −y.
  const double m[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GObj* out = nullptr;
  objSend(g, objmXform, reinterpret_cast<intptr_t>(m), reinterpret_cast<intptr_t>(&out));
  // The wall is transformed in place: the object handed back is the one sent.
  EXPECT_EQ(out, g);
  // The reference line lies on the mirror axis and still runs along +x, so only a change of side
  // can move the body from y = 0..2 to y = 0..-2.
  EXPECT_EQ(W(g)->side, -1);
  EXPECT_EQ(W(g)->thickness, 2);
  EXPECT_EQ(corners(g), (std::vector<double>{0, 0, 10, 0, 10, -2, 0, -2}));
  // The outline lines went with it.
  EXPECT_EQ(outline(g), sorted({{0, 0, 10, 0}, {10, 0, 10, -2}, {10, -2, 0, -2}, {0, -2, 0, 0}}));
}

TEST_F(Wall, ScalingScalesTheThickness) {
  struct Case {
    // The wall runs along x, so its thickness follows sy alone: 2 × 2 = 4, 2 × 1 = 2, 2 × 0.5 = 1.
    // The case with sx = 3 shows that stretching along the wall leaves the thickness as it was.
    double sx, sy, thickness;
  } cases[] = {{2, 2, 4}, {3, 1, 2}, {1, 0.5, 1}};
  for (const Case& c : cases) {
    GObj* g = wall(0, 0, 10, 0, 2, 0);
    const double m[16] = {c.sx, 0, 0, 0, 0, c.sy, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    objSend(g, objmXform, reinterpret_cast<intptr_t>(m), 0);
    EXPECT_NEAR(W(g)->thickness, c.thickness, 1e-12) << c.sx << " " << c.sy;
    EXPECT_EQ(W(g)->side, 0);
  }
}

TEST_F(Wall, CopiesOwnTheirOutline) {
  GObj* g = wall(0, 0, 10, 0, 2, 1);
  GObj* d = objDup(g);
  ASSERT_NE(d, nullptr);
  loose.push_back(d);
  EXPECT_EQ(outline(d), outline(g));
  // Equal segments but different line objects: changing the outline of one must not touch the
  // other.
  EXPECT_NE(W(d)->outline, W(g)->outline);
  EXPECT_EQ(W(d)->thickness, 2);
  EXPECT_EQ(W(d)->side, 1);
  // A piece of the reference line keeps the thickness and side.
  GObj* piece = nullptr;
  // The half from 0.5 to 1 of a wall 10 long starts at x = 5. With a result pointer given, the
  // piece is a new object and g keeps its full length.
  objReParam(g, 0.5, 1, &piece);
  ASSERT_NE(piece, nullptr);
  loose.push_back(piece);
  EXPECT_EQ(corners(piece), (std::vector<double>{5, 0, 10, 0, 10, 2, 5, 2}));
  EXPECT_EQ(corners(g), (std::vector<double>{0, 0, 10, 0, 10, 2, 0, 2}));
}

TEST_F(Wall, EvaluatesTheReferenceLine) {
  GObj* g = wall(1, 2, 5, 2, 1, 1);
  double p[3];
  // x = 1 + 0.25 × 4 = 2; the first derivative is end minus start, (4, 0).
  objEval(g, 0.25, 0, 0, p);
  EXPECT_EQ(std::vector<double>(p, p + 2), (std::vector<double>{2, 2}));
  objEval(g, 0.5, 1, 0, p);
  EXPECT_EQ(std::vector<double>(p, p + 2), (std::vector<double>{4, 0}));
  double len = 0;
  objLength(g, 0, 0.5, 0, &len);
  EXPECT_EQ(len, 2);
  double lo = 0, hi = 0;
  objSend(g, objmParamRange, reinterpret_cast<intptr_t>(&lo), reinterpret_cast<intptr_t>(&hi));
  // The range reaches 10 beyond either end of the 0 to 1 span.
  EXPECT_EQ(lo, -10);
  EXPECT_EQ(hi, 11);
}

// The intersection code asks curves for points by 307, not 308: a wall cut
// by a line must answer it on its reference line as objEvalPt does.
TEST_F(Wall, AnswersPointsAtAParameterAsCurvesDo) {
  GObj* g = wall(1, 2, 5, 2, 1, 1);
  for (double t : {0.0, 0.25, 1.0}) {
    // The -1 fill exposes a call that returns 0 without writing the point.
    double byEval[3], byPoint[3] = {-1, -1, -1};
    objEvalPt(g, t, byEval);
    ASSERT_EQ(objSend(g, objmEvalPt, reinterpret_cast<intptr_t>(&t), reinterpret_cast<intptr_t>(byPoint)), 0) << t;
    EXPECT_EQ(std::vector<double>(byPoint, byPoint + 3), std::vector<double>(byEval, byEval + 3)) << t;
  }
  const double a[3] = {3, 0, 0}, b[3] = {3, 4, 0};
  GObj* cutter = lineMake(a, b);
  loose.push_back(cutter);
  IsectReq req{};
  req.curveA = cutter;
  req.curveB = g;
  req.tol = 1e-6;
  // One hit is expected, at (3, 2) on the reference line; the body's far side at y = 3 must not
  // add a second. Both parameters are 0.5: 2 / 4 on the cutter and (3 - 1) / 4 on the wall.
  ASSERT_EQ(curveIntersect(cutter, &req), 1);
  double at[3] = {0, 0, 0}, tA = -1, tB = -1;
  req.getPoint(&req, 0, at);
  req.getParams(&req, 0, &tA, &tB);
  // The callback may be null, and the results are read before it runs.
  if (req.release) req.release(&req);
  EXPECT_NEAR(at[0], 3, 1e-6);
  EXPECT_NEAR(at[1], 2, 1e-6);
  EXPECT_NEAR(tA, 0.5, 1e-6);
  EXPECT_NEAR(tB, 0.5, 1e-6);
}

TEST_F(Wall, NearestMeasuresTheOutlineOrTheReferenceLine) {
  GObj* g = wall(0, 0, 10, 0, 4, 0);
  double probe[3] = {5, 1.5, 0}, screen[3];
  vwWorldToScreen(probe, screen);
  double dRef = -1, dOutline = -1, t = -1;
  // Distances are taken from a screen point, so the test compares the two modes with each other
  // and expects no world lengths.
  ASSERT_EQ(wallNearest2d(g, screen, nullptr, nullptr, &dRef, &t, 0), 0);
  EXPECT_NEAR(t, 0.5, 1e-9);
  ASSERT_EQ(wallNearest2d(g, screen, nullptr, nullptr, &dOutline, &t, 1), 0);
  // The outline side at y = 2 is nearer than the reference line at y = 0.
  EXPECT_GT(dRef, dOutline);
  EXPECT_GT(dOutline, 0);
  // Without outline lines mode 1 has no answer.
  wallReleaseLines(W(g));
  EXPECT_EQ(wallNearest2d(g, screen, nullptr, nullptr, &dOutline, &t, 1), -1);
}

TEST_F(Wall, EndPointsAreItsPoints) {
  GObj* g = wall(1, 2, 5, 2, 1, 1);
  std::vector<double> seen;
  auto collect = [](void* p, void* d) {
    auto* v = static_cast<std::vector<double>*>(d);
    v->push_back(static_cast<double*>(p)[0]);
    return 0;
  };
  EXPECT_EQ(objEnumPts(g, collect, &seen, 3), 5);
  EXPECT_EQ(seen, (std::vector<double>{1, 5}));
  // Selects the end point alone: the shift by 2 in x then takes x = 5 to 7 while the start stays
  // at 1, and the corners follow.
  objSend(g, objmPtSelect, 0, 1, 1);
  EXPECT_TRUE(g->flags & kGobjPtsSelected);
  const double move[16] = {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  objPtXform(g, move, 0);
  EXPECT_EQ(corners(g), (std::vector<double>{1, 2, 7, 2, 7, 3, 1, 3}));
  objSend(g, objmPtSelect, 0, 0, 1);
  EXPECT_FALSE(g->flags & kGobjPtsSelected);
}

}  // namespace
