// The highlights as a sheet window's store shows them: drawn in
// exclusive-or mode through the views of the model, taken away by a second
// drawing, and put back after a repaint by the redraw callback.
#include <filesystem>
#include <vector>

#include "base/alloc.h"
#include "dimension/parbuild.h"
#include "dimension/pardebug.h"
#include "dimension/parsolve.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/golden_update.h"
#include "tests/view/vwdraw_testing.h"
#include "view/vwsheet.h"

namespace {

using namespace vwdraw_testing;

class Highlight : public DrawDoc {
 protected:
  void SetUp() override {
    DrawDoc::SetUp();
    parClassesInit();
    parCleanup();
    parSolveClose();
    parBuildClose();
    parDebugInit();
    Model* m = model();
    sheetRec = sheet(m, 200, 150);
    vwSetCurView(sheetRec->draftView);
  }
  void TearDown() override {
    parSolveClose();
    parBuildClose();
    parStoreClose();
    parSeamsReset();
    parBuildSeamsReset();
    vwRedrawsClear();
    DrawDoc::TearDown();
  }

  // Two islands: a rectangle held by two sides with a circle inside, and a
  // point on its own held where it is not.
  void twoIslands() {
    const double pts[][2] = {{0.2, -1.2}, {1.2, -1.2}, {1.2, -0.6}, {0.2, -0.6}};
    for (const auto& p : pts) parAddPoint(p, nullptr);
    const double lone[2] = {1.6, -0.3};
    parAddPoint(lone, nullptr);
    for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind) p->n.flags |= kParUserPoint;
    for (int i = 0; i < 4; ++i) parAddLine(pts[i], pts[(i + 1) % 4]);
    const double centre[2] = {0.7, -0.9};
    parAddArc(centre, 0.2, 0, 6.283185307179586);
    const double ref[3] = {0.2, -1.2, 0};
    ASSERT_EQ(parCheckGeometry(ref), 0);
    const struct {
      int from, to;
      double length;
    } sides[] = {{0, 1, 1}, {0, 3, 0.6}};
    for (const auto& d : sides) {
      ParValueRef v = 0;
      ASSERT_EQ(parMakeValue(d.length, &v), 0);
      ASSERT_EQ(parAddCons(parFindPoint(pts[d.from]), parFindPoint(pts[d.to]), kParPointDist, &v, 1, nullptr),
                kParAdded);
    }
    // The lone point is held somewhere else than where it is drawn.
    ParValueRef at[2] = {};
    ASSERT_EQ(parMakeValue(1.8, &at[0]), 0);
    ASSERT_EQ(parMakeValue(-0.2, &at[1]), 0);
    ASSERT_EQ(parAddCons(parFindPoint(lone), 0, kParFixPoint, at, 2, nullptr), kParAdded);
    parPresolve([](Vertex*, const double*, void*) {}, nullptr);
  }

  // What the window does when it is uncovered: its background, then the
  // sheet.
  void repaint() {
    HDC dc = GetDC(sheetRec->window);
    const RECT all{0, 0, 200, 150};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(sheetRec->window, dc);
    vwRedrawSheet(sheetRec);
  }

  std::vector<uint32_t> pixels() {
    const platform::gdi::Surface* s = platform::gdi::windowStore(sheetRec->window);
    EXPECT_NE(s, nullptr);
    if (!s || !s->pixels) return {};
    return {s->pixels, s->pixels + static_cast<size_t>(s->stride) * s->height};
  }

  Sheet* sheetRec = nullptr;
};

TEST_F(Highlight, AGroupAndAConflictShowInTheSheetAndSurviveARepaint) {
  twoIslands();
  ASSERT_GE(parSolveState.groupEnd, 2);
  repaint();
  const std::vector<uint32_t> plain = pixels();
  ASSERT_FALSE(plain.empty());

  ASSERT_EQ(opDrawGroup(0), 0);
  const std::vector<uint32_t> group = pixels();
  EXPECT_NE(group, plain);
  // The same group again gives back every pixel.
  ASSERT_EQ(opDrawGroup(0), 0);
  EXPECT_EQ(pixels(), plain);
  ASSERT_EQ(opDrawGroup(0), 0);
  ASSERT_EQ(parSolveState.conflictCount, 1);
  FeTextOut text{};
  ASSERT_EQ(opDrawConflict(0, &text), 0);
  uFree(&text.text);
  const std::vector<uint32_t> both = pixels();

  std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  const std::string ref = std::string(KX_SOURCE_DIR) + "/tests/golden/par_highlight.png";
  const platform::gdi::Surface* s = platform::gdi::windowStore(sheetRec->window);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(platform::goldenCompare(*s, ref, out + "/par_highlight.actual.png", out + "/par_highlight.diff.png",
                                    golden_update::on()),
            "");

  // A repaint draws the sheet afresh and the highlights again.
  repaint();
  EXPECT_EQ(pixels(), both);
  // Taken away, the sheet is as it was.
  ASSERT_EQ(opDrawGroup(-1), 0);
  ASSERT_EQ(opDrawConflict(-1, &text), 0);
  uFree(&text.text);
  EXPECT_EQ(pixels(), plain);
}

}  // namespace
