// Arrowheads: the built-in kinds' sizes and polygons, redefinition by
// "aDefArrow" with its refusals, and drawing that undoes itself in
// exclusive-or mode.
#include "classes_testing.h"

namespace {

using namespace classes_testing;

using Arrowheads = Classes;

TEST_F(Arrowheads, BuiltInKindsHaveTheirSizesAndPolygons) {
  double s[2];
  arrowSize(0, 1, s);
  EXPECT_DOUBLE_EQ(s[0], 1.2);
  EXPECT_DOUBLE_EQ(s[1], 0.6);
  arrowSize(3, 2, s);  // undefined
  EXPECT_DOUBLE_EQ(s[0], 2);
  EXPECT_DOUBLE_EQ(s[1], 0.8);
  arrowExtent(3, s);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 0);

  // Kind 2 is an open outline of five points, kind 1 a filled triangle
  // closed by a fourth; kind 3 has none.
  const double tip[3] = {2, 3, 0}, towards[3] = {3, 3, 0};
  double pts[kArrowMaxPoints + 1][3];
  EXPECT_EQ(arrowGetPoints(2, tip, towards, 1, nullptr, pts), 5);
  EXPECT_EQ(arrowGetClosedAttr(2), 0);
  EXPECT_EQ(arrowGetPoints(3, tip, towards, 1, nullptr, pts), 0);
  ASSERT_EQ(arrowGetPoints(1, tip, towards, 1, nullptr, pts), 4);
  EXPECT_EQ(arrowGetClosedAttr(1), 1);
  // Its back corners lie one unit back along the curve, a quarter to either side.
  const double expected[4][3] = {{2, 3, 0}, {3, 3.25, 0}, {3, 2.75, 0}, {2, 3, 0}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pts[i][k], expected[i][k], 1e-12) << i << "," << k;

  // The dot spans the width across and along whatever the length and height.
  for (double lh : {0.1, 1.0, 7.0}) {
    ASSERT_EQ(arrowGetPointsHW(6, tip, towards, lh, 2 * lh, 1, nullptr, pts), 13);
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (int i = 0; i < 13; ++i) vectExpand3(pts[i], lo, hi);
    EXPECT_NEAR(hi[0] - lo[0], 1, 1e-12) << lh;
    EXPECT_NEAR(hi[1] - lo[1], 1, 1e-12) << lh;
  }
  // Kinds 0 to 3 span the length along and the height across.
  ASSERT_EQ(arrowGetPointsHW(0, tip, towards, 2, 0.5, 9, nullptr, pts), 5);
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  for (int i = 0; i < 5; ++i) vectExpand3(pts[i], lo, hi);
  EXPECT_NEAR(hi[0] - lo[0], 2, 1e-12);
  EXPECT_NEAR(hi[1] - lo[1], 0.5, 1e-12);
}

struct DefRow {
  const char* points;
  int rc;
  bool defined;
};

std::string pairs(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += " " + std::to_string(i % 5) + " " + std::to_string(i % 3 - 1);
  return s + " ]";
}

TEST_F(Arrowheads, DefiningAKindRefusesBadListsAndLeavesItAsItWas) {
  const std::string p25 = pairs(25), p26 = pairs(26);
  const DefRow rows[] = {
      {"[0 0 4 1 4 -1]", 0, true},
      {p25.c_str(), 0, true},
      {p26.c_str(), FE_LIMITCHECK, false},
      {"[0 0 4 1 4]", FE_LENGTHCHECK, false},
      {"[0 0 4 1.5 4 -1]", FE_TYPECHECK, false},
      {"(text)", FE_TYPECHECK, false},
      // A polygon flat along either axis cannot be scaled to a size.
      {"[0 0 4 0 5 0]", FE_RANGECHECK, false},
      {"[0 0 0 1 0 -1]", FE_RANGECHECK, false},
      {"[]", FE_RANGECHECK, false},
  };
  for (const DefRow& r : rows) {
    arrowReset();
    const std::string text = std::string("3 true 0.5 4 ") + r.points + " aDefArrow";
    EXPECT_EQ(feExecute(text.c_str()), r.rc) << r.points;
    EXPECT_EQ(arrowGet(3) != nullptr, r.defined) << r.points;
    if (feOperandStack) feStackClear(feOperandStack);
  }
  // A refused definition keeps the kind's previous shape.
  arrowReset();
  arrowInit();
  const Arrowhead before = *arrowGet(1);
  EXPECT_EQ(feExecute(("1 false 1 4 " + p26 + " aDefArrow").c_str()), FE_LIMITCHECK);
  EXPECT_EQ(arrowGet(1)->count, before.count);
  EXPECT_EQ(arrowGet(1)->closed, before.closed);
  EXPECT_EQ(arrowGet(1)->maxX, before.maxX);
  // A defined kind: scaled points, the closing point, the length.
  EXPECT_EQ(feExecute("3 true 0.5 4 [0 0 4 1 4 -1] aDefArrow"), 0);
  const Arrowhead* a = arrowGet(3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 4);
  EXPECT_EQ(a->length, 2);
  EXPECT_EQ(a->maxX, 2);
  EXPECT_EQ(a->maxY, 0.5);
  EXPECT_EQ(arrowGet(11), a);  // kinds are taken modulo 8
}

TEST_F(Arrowheads, EachKindDrawnTwiceInExclusiveOrLeavesTheStoreAsItWas) {
  gxtest::MemDc m(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH);
  gxtest::PortOn port(m.dc);
  double xform[16];
  std::copy_n(vwdraw_testing::kSceneXform, 16, xform);
  vwSetCurOut(xform);
  // Something under the arrowheads, so that exclusive-or has ink to undo.
  gxMode(kGxCopy);
  const GxRect band{20, 30, 140, 60};
  gxRect(kGxRectFill, &band);
  const std::vector<uint32_t> before = gxtest::snapshot(m);
  int drawnKinds = 0;
  for (int32_t kind = 0; kind < kArrowKinds; ++kind) {
    const double tip[3] = {2.0 + 1.5 * kind, 6, 0}, towards[3] = {2.0 + 1.5 * kind + 1, 7, 0};
    gxMode(kGxXor);
    arrowDrawHW(kind, tip, towards, 1.2, 0.6, 1.0, nullptr);
    if (gxtest::snapshot(m) != before) ++drawnKinds;
    gxMode(kGxXor);
    arrowDrawHW(kind, tip, towards, 1.2, 0.6, 1.0, nullptr);
    EXPECT_EQ(gxtest::snapshot(m), before) << "kind " << kind;
    gxMode(kGxXor);
    arrowDraw(kind, tip, towards, 3, nullptr);
    arrowDraw(kind, tip, towards, 3, nullptr);
    EXPECT_EQ(gxtest::snapshot(m), before) << "kind " << kind;
  }
  EXPECT_EQ(drawnKinds, 7);  // kind 3 is undefined
}

}  // namespace
