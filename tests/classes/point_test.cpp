// Points and origins: evaluation, point selection and moves, the box test,
// transforms and copies, the origin that is never drawn, and "aPointMake" /
// "aOriginMake" with their refusals.
#include "classes_testing.h"
#include "model/group.h"

namespace {

using namespace classes_testing;

using Points = Classes;

// Reads the position through the object's vertex. The cast is unchecked, so pass only points or
// origins, which the tests here treat as the same layout.
std::vector<double> locOf(GObj* o) {
  double p[3];
  vertexPoint(reinterpret_cast<PointObj*>(o)->v, p);
  return {p[0], p[1], p[2]};
}

// The steps build on each other: the point goes from (1, 2, 3) to (2, 3, 4), then (12, 3, 4), then
// (-1, -2, -3), so a step added or moved changes the values expected after it.
TEST_F(Points, EvaluationMovesAndCopiesOfAPoint) {
  const double at[3] = {1, 2, 3};
  GObj* p = keep(ptObjMake(at));
  // Filled with 9s so that an evaluation that writes nothing cannot pass.
  double out[3] = {9, 9, 9};
  EXPECT_EQ(objEval(p, 0.3, 0, 0, out), 0);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{1, 2, 3}));
  // The refused call must still overwrite out with zeros, not leave the 1, 2, 3 of the call
  // before.
  EXPECT_EQ(objEval(p, 0.3, 1, 0, out), -1);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{0, 0, 0}));
  double box[6];
  objEnvelope(p, box);
  EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{1, 2, 3, 1, 2, 3}));
  // An unselected point does not move; a selected one does.
  const double v[3] = {1, 1, 1};
  objPtMove(p, v, 0, 0);
  EXPECT_EQ(locOf(p), (std::vector<double>{1, 2, 3}));
  objPtSelect(p, reinterpret_cast<intptr_t>(at), 1, 0);
  EXPECT_TRUE(p->flags & kGobjPtsSelected);
  objPtMove(p, v, 0, 0);
  EXPECT_EQ(locOf(p), (std::vector<double>{2, 3, 4}));
  // The point now lies at (2, 3, 4) while at still holds (1, 2, 3); the selection must clear all
  // the same.
  objPtSelect(p, reinterpret_cast<intptr_t>(at), 0, 0);
  EXPECT_FALSE(p->flags & kGobjPtsSelected);
  // One control point, counted from the index given.
  EXPECT_EQ(objEnumPts(p, nullptr, nullptr, 4), 5);
  // Nothing is selected any more, so the count stays at the 4 passed in, where the line above adds
  // one.
  EXPECT_EQ(objPtEnumSel(p, nullptr, nullptr, 4), 4);
  // Transformed in place; copied with the same vertex.
  const double shift[16] = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GObj* slot = nullptr;
  // The 10 in the matrix's fourth element is the x shift: 2 + 10 = 12, with y and z kept.
  objXform(p, shift, &slot, 0);
  EXPECT_EQ(slot, p);
  EXPECT_EQ(locOf(p), (std::vector<double>{12, 3, 4}));
  GObj* c = keep(objDup(p));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(reinterpret_cast<PointObj*>(c)->v, reinterpret_cast<PointObj*>(p)->v);
  EXPECT_EQ(objSend(p, objmCompare, reinterpret_cast<intptr_t>(c)), -1);
  // The attribute "loc" (and "pt0") reads and moves it.
  EXPECT_EQ(getPoint(p, "loc"), (std::vector<double>{12, 3, 4}));
  ASSERT_EQ(putPoint(p, "pt0", -1, -2, -3), 0);
  EXPECT_EQ(locOf(p), (std::vector<double>{-1, -2, -3}));
}

TEST_F(Points, TheBoxTestTakesThePixelEdgesIn) {
  // Flips y as 100 - y, which takes 90 to pixel row 10.
  double xform[16] = {1, 0, 0, 0, 0, -1, 0, 100, 0, 0, 1, 0, 0, 0, 0, 1};
  vwSetCurOut(xform);
  const double at[3] = {10, 90, 0};  // pixel (10, 10)
  GObj* p = keep(ptObjMake(at));
  // The first two boxes touch the pixel with their top left and bottom right corners, and both
  // count as hits. The last two start at 11, one pixel past it in x and then in y, and miss.
  const RECT rows[] = {{10, 10, 20, 20}, {0, 0, 10, 10}, {11, 0, 20, 20}, {0, 11, 20, 20}};
  const int expected[] = {1, 1, 0, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(objBoxTest(p, &rows[i]), expected[i]) << i;
}

TEST_F(Points, AnOriginIsNeverDrawnButIsAPointOtherwise) {
  const double at[3] = {20, 20, 0};
  GObj* o = keep(ptOriginMake(at));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->head.cls, originClass());
  EXPECT_EQ(locOf(o), (std::vector<double>{20, 20, 0}));
  gxtest::MemDc m(40, 40), blank(40, 40);
  // Puts the origin at pixel (20, 20), inside the 40 by 40 picture, so anything drawn would differ
  // from blank.
  double xform[16] = {1, 0, 0, 0, 0, -1, 0, 40, 0, 0, 1, 0, 0, 0, 0, 1};
  {
    gxtest::PortOn port(m.dc);
    vwSetCurOut(xform);
    objSend(o, objmDraw);
  }
  EXPECT_EQ(gxtest::snapshot(m), gxtest::snapshot(blank));
  objPtSelect(o, reinterpret_cast<intptr_t>(at), 1, 0);
  const double v[3] = {1, 0, 0};
  objPtMove(o, v, 0, 0);
  EXPECT_EQ(locOf(o), (std::vector<double>{21, 20, 0}));
  GObj* c = keep(objDup(o));
  EXPECT_EQ(c->head.cls, originClass());
}

TEST_F(Points, ScriptsMakePointsAndOrigins) {
  // The closing "made" pushes the new object back on the operand stack, for fePop to take.
  ASSERT_EQ(feExecute("/made [ /loc [1 2 3] /ptsel 1 /colorno 3 ] aPointMake def made"), 0);
  FeObj v;
  fePop(feOperandStack, &v);
  void* rec = nullptr;
  ASSERT_EQ(feFobConvert(&v, "point", &rec), 0);
  auto* p = static_cast<GObj*>(rec);
  EXPECT_EQ(locOf(p), (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(p->flags & kGobjPtsSelected);
  EXPECT_EQ(p->color, 3);
  EXPECT_EQ(p->style & 31, 0);
  feFree(&v);
  ASSERT_EQ(feExecute("/made null def"), 0);
  ASSERT_EQ(feExecute("[ /pt0 [4 5 6] ] aOriginMake"), 0);
  fePop(feOperandStack, &v);
  ASSERT_EQ(feFobConvert(&v, "origin", &rec), 0);
  EXPECT_EQ(locOf(static_cast<GObj*>(rec)), (std::vector<double>{4, 5, 6}));
  feFree(&v);
  // The first row fails for a key without its value, the third for a location of two numbers.
  struct Row {
    const char* text;
    int rc;
  } rows[] = {
      {"[ /loc [1 2 3] /ptsel ] aPointMake", FE_LENGTHCHECK},
      {"(loc) aPointMake", FE_TYPECHECK},
      {"[ /loc [1 2] ] aPointMake", FE_LENGTHCHECK},
      // Other keys are named attributes, whose values are texts; an origin
      // has no "ptsel" of its own.
      {"[ /loc [1 2 3] /note 1 ] aPointMake", FE_TYPECHECK},
      {"[ /ptsel [1] ] aOriginMake", FE_TYPECHECK},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(feExecute(r.text), r.rc) << r.text;
    // Drops whatever a refused call left behind, so each row starts with an empty stack.
    feStackClear(feOperandStack);
  }
}

}  // namespace
