// Lines and points as drawn into a store: a dashed line with arrowheads at
// both ends, a solid one with a dot, an open outline and a notched head,
// points of three styles and an origin (never drawn), against the reviewed
// image; and selected control points marked.
#include "classes_testing.h"
#include "model/group.h"

namespace {

using namespace classes_testing;
using namespace vwdraw_testing;

using DrawnLines = Classes;

// The scene, in the object-drawing tests' world units (0.1 inch).
Group* scene(ClassWorld& w) {
  const double normal[3] = {0, 0, 1};
  grpBegin();
  LineObj* dashed = w.line(1, 8, 13, 8);
  dashed->g.style = kSceneDashed;
  dashed->g.color = 1;
  dashed->styleWord = static_cast<uint16_t>(kArrowAtStart | kArrowAtEnd | lnstyleFind(0, 1.0f, 1.2f, 0.6f, normal));
  lineUpdateStyle(&dashed->g);
  LineObj* dot = w.line(1, 5, 8, 2);
  dot->styleWord = static_cast<uint16_t>(kArrowAtEnd | lnstyleFind(6, 1.0f, 0.5f, 0.5f, normal));
  LineObj* open = w.line(9, 1, 13, 5);
  open->g.color = 4;
  open->styleWord = static_cast<uint16_t>(kArrowAtStart | lnstyleFind(2, 1.0f, 1.0f, 0.8f, normal));
  for (LineObj* l : {dashed, dot, open}) grpAdd(&l->g);
  const int32_t styles[] = {1, 4, 7};
  for (int i = 0; i < 3; ++i) {
    const double at[3] = {3.0 + 3 * i, 6, 0};
    GObj* p = w.keep(ptObjMake(at));
    p->style = static_cast<uint8_t>(styles[i]);
    grpAdd(p);
  }
  const double o[3] = {12, 6, 0};
  grpAdd(w.keep(ptOriginMake(o)));
  return grpEnd();
}

TEST_F(DrawnLines, TheSceneMatchesTheReviewedImage) {
  sceneLineFonts();
  gxtest::MemDc m(kSceneW, kSceneH);
  gxtest::PortOn port(m.dc);
  Group* g = scene(*this);
  const GxRect all{0, 0, kSceneW, kSceneH};
  vwDrawGroupIn(g, HWND{}, kSceneXform, &all, kGxCopy);
  EXPECT_EQ(goldenMatches(m, "lines_arrows_points"), "");
  // Drawn again in exclusive-or mode twice (over what is there), the store
  // is as it was.
  const std::vector<uint32_t> before = gxtest::snapshot(m);
  vwDrawGroupIn(g, HWND{}, kSceneXform, nullptr, kGxXor);
  EXPECT_NE(gxtest::snapshot(m), before);
  vwDrawGroupIn(g, HWND{}, kSceneXform, nullptr, kGxXor);
  EXPECT_EQ(gxtest::snapshot(m), before);
  for (GObj* o : made) objRef(o);  // the fixture frees them
  grpFree(g);
}

TEST_F(DrawnLines, SelectedControlPointsAreMarkedUnlessTheLineIsSelected) {
  gxtest::MemDc m(kSceneW, kSceneH), plain(kSceneW, kSceneH);
  LineObj* l = line(2, 2, 12, 9);
  double xform[16];
  std::copy_n(kSceneXform, 16, xform);
  auto drawInto = [&](gxtest::MemDc& dc) {
    gxtest::PortOn port(dc.dc);
    vwSetCurOut(xform);
    gxMode(kGxCopy);
    objSend(&l->g, objmDraw);
  };
  drawInto(plain);
  ASSERT_EQ(putInt(&l->g, "ptmask", 2), 0);
  drawInto(m);
  std::vector<uint32_t> marked = gxtest::snapshot(m), unmarked = gxtest::snapshot(plain);
  EXPECT_NE(marked, unmarked);
  // The marker is the filled square at the end: its pixels around (12, 9).
  int32_t px[2];
  const double end[3] = {12, 9, 0};
  {
    gxtest::PortOn port(m.dc);
    vwSetCurOut(xform);
    ctmWorldToPixel(end, px);
  }
  int changed = 0, far = 0;
  for (int y = 0; y < kSceneH; ++y)
    for (int x = 0; x < kSceneW; ++x) {
      if (marked[y * kSceneW + x] == unmarked[y * kSceneW + x]) continue;
      ++changed;
      if (std::abs(x - px[0]) > 6 || std::abs(y - px[1]) > 6) ++far;
    }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(far, 0);
  l->g.flags |= kGobjSelected;
  gxtest::MemDc selected(kSceneW, kSceneH);
  drawInto(selected);
  EXPECT_EQ(gxtest::snapshot(selected), unmarked);
}

}  // namespace
