// View frames: the geometry and hit codes of the active view's frame, clicks
// and drags fed through the scripted mouse (activation, moving, resizing, the
// pop-up), the pixels a drag leaves against a fresh redraw, the reviewed
// images of framed and outlined views with their work-plane icons, and the
// printing state.
#include "view/vwframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/pen.h"
#include "model/viewseams.h"
#include "tests/platform/golden_store.h"
#include "tests/view/vwframe_testing.h"

namespace {

using namespace vwframe_testing;

// Joins the four edges as left, top, right, bottom so that one string comparison covers the whole
// rectangle and a failure prints all of it.
std::string rect(const GxRect& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

using Frames = FrameSheet;

// The expected numbers follow from the view's rectangle. The frame lies 1 pixel outside it; the
// outer rectangle adds 3 more at left, right and bottom but 16 at the top, 99 to 83, for the title
// bar. The pop-up button sits 1 pixel inside the title's left and top. The three limits lie 12
// pixels inside the frame: 99+12=111, 301-12=289, 201-12=189.
TEST_F(Frames, GeometryOfAViewAt100By100To300By200) {
  View* v = place(100, 100, 300, 200, "View 1");
  ASSERT_NE(v, nullptr);
  VwFrameGeometry g;
  vwFrameGeometry(v, &g);
  EXPECT_EQ(rect(g.frame), "99 99 301 201");
  EXPECT_EQ(rect(g.outer), "96 83 304 204");
  EXPECT_EQ(rect(g.title), "96 83 304 100");
  EXPECT_EQ(rect(g.popup), "97 84 113 99");
  EXPECT_EQ(g.corner.x, 301);
  EXPECT_EQ(g.corner.y, 201);
  EXPECT_EQ(g.xLeft, 111);
  EXPECT_EQ(g.xRight, 289);
  EXPECT_EQ(g.yBottom, 189);

  // The frame rectangle: F while another view is active, O once it is.
  EXPECT_EQ(rect(GxRect{v->frame[0], v->frame[1], v->frame[2], v->frame[3]}), "99 99 301 201");
  // The stored rectangle depends on which view is active, so it is recomputed here after the
  // activation; the 16 pixels of title bar then count as part of it.
  activate(v);
  vwUpdateFrameRect(v, v->frame);
  EXPECT_EQ(rect(GxRect{v->frame[0], v->frame[1], v->frame[2], v->frame[3]}), "96 83 304 204");
}

// The index is a sum of 1 for left of xLeft, 2 for right of xRight and 4 for below yBottom. The
// edge flags use other weights: left 8, right 2, bottom 1. So (100, 195) has index 1+4=5 and edges
// 8+1=9.
TEST_F(Frames, TheBorderTableByIndex) {
  VwFrameGeometry g{};
  // These three limits are enough for both functions under test; the rest of the geometry stays
  // zero.
  g.xLeft = 110, g.xRight = 290, g.yBottom = 189;
  struct Case {
    POINT p;
    int32_t index, code, edges;
  } const cases[] = {
      {{200, 150}, 0, 6, 0}, {{100, 150}, 1, 8, 8},  {{295, 150}, 2, 8, 2},
      {{200, 195}, 4, 9, 1}, {{100, 195}, 5, 11, 9}, {{295, 195}, 6, 10, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vwFrameBorderCode(g, c.p), c.code) << "index " << c.index;
    EXPECT_EQ(vwFrameEdgeFlags(g, c.p), c.edges) << "index " << c.index;
  }
  // Index 3 and 7: a frame so narrow that a point lies left of x_left and
  // right of x_right at once.
  g.xLeft = 112, g.xRight = 100;
  // 105 is below 112 and above 100, so both side bits are set: index 3, edges 8+2=10. At y 195 the
  // bottom bit joins them, giving index 7 and edges 11.
  EXPECT_EQ(vwFrameBorderCode(g, POINT{105, 150}), 8);
  EXPECT_EQ(vwFrameEdgeFlags(g, POINT{105, 150}), 10);
  EXPECT_EQ(vwFrameBorderCode(g, POINT{105, 195}), 6);
  EXPECT_EQ(vwFrameEdgeFlags(g, POINT{105, 195}), 11);
}

// The points are chosen against the first view's geometry. The view's right and bottom edges count
// as inside it, as (300, 200) shows, while the pop-up button ends before column 113. On the
// borders the same limits choose the code: (302, 195) is right of 289 and below 189, hence 10,
// though it lies on the side border.
TEST_F(Frames, HitCodesAroundTheActiveView) {
  View* a = place(100, 100, 300, 200, "View 1");
  View* b = place(320, 100, 380, 200, "View 2");
  ASSERT_TRUE(a && b);
  activate(a);
  struct Case {
    const char* name;
    POINT p;
    int32_t code;
  } const cases[] = {
      {"title bar", {150, 90}, kVwHitMove},
      {"pop-up button", {100, 90}, kVwHitPopup},
      {"pop-up's last column", {112, 98}, kVwHitPopup},
      {"corner", {301, 201}, kVwHitCorner},
      {"inside the active view", {150, 150}, kVwHitNone},
      {"on its rectangle's edge", {300, 200}, kVwHitNone},
      {"on the frame line", {99, 150}, kVwHitActivate},
      {"left border, high", {97, 150}, 8},
      {"left border near the bottom", {97, 195}, 11},
      {"right border", {302, 150}, 8},
      {"bottom border, middle", {200, 202}, 9},
      {"bottom border, left", {105, 202}, 11},
      {"bottom border, right", {295, 202}, 10},
      {"right border near the bottom", {302, 195}, 10},
      {"outside O", {50, 50}, kVwHitActivate},
      {"inside another view", {350, 150}, kVwHitActivate},
  };
  for (const Case& c : cases) EXPECT_EQ(vwFrameHitTest(sheet, c.p), c.code) << c.name;
  VwFrameGeometry g;
  vwFrameGeometry(a, &g);
  // The hit code 11 and the edge flags 9 both come from table index 5; the flags name the edges,
  // left and bottom.
  EXPECT_EQ(vwFrameEdgeFlags(g, POINT{97, 195}), 9);

  // The draft view active: nothing of it is a frame; elsewhere activation.
  activate(sheet->draftView);
  // The point (150, 90) was the title bar while the first view was active. An inactive view has no
  // title bar there, so the point now falls on the draft view and gives no hit.
  EXPECT_EQ(vwFrameHitTest(sheet, POINT{20, 20}), kVwHitNone);
  EXPECT_EQ(vwFrameHitTest(sheet, POINT{150, 150}), kVwHitActivate);
  EXPECT_EQ(vwFrameHitTest(sheet, POINT{150, 90}), kVwHitNone);

  // Views locked: no point reacts.
  activate(a);
  // The lock also covers points that would otherwise activate another view, so the same cases are
  // run again with one expected answer.
  sheet->flags |= kSheetLockViews;
  for (const Case& c : cases) EXPECT_EQ(vwFrameHitTest(sheet, c.p), kVwHitNone) << c.name;
}

TEST_F(Frames, APointUnderNoViewIsTheDraftViewsWithATrace) {
  place(100, 100, 300, 200, "View 1");
  // The placed view is expected at the head of the sheet's list. Its right and bottom edges belong
  // to it, as in the hit test.
  EXPECT_EQ(vwViewAtPoint(sheet, POINT{150, 150}), sheet->views);
  EXPECT_EQ(vwViewAtPoint(sheet, POINT{300, 200}), sheet->views);
  platform::testing::clearAnswers();
  EXPECT_EQ(vwViewAtPoint(sheet, POINT{1000, 1000}), sheet->draftView);
  EXPECT_TRUE(platform::testing::transcript().empty()) << "silent without the debug flag";
  uSetDebugFlags(1);
  // The trace appears as a message box, so an answer has to be queued before the call that raises
  // it. TearDown sets the debug flags back to 0.
  platform::testing::pushAnswer("box IDOK");
  EXPECT_EQ(vwViewAtPoint(sheet, POINT{-5, 1000}), sheet->draftView);
  ASSERT_EQ(platform::testing::transcript().size(), 1u);
  EXPECT_EQ(platform::testing::transcript()[0].text, "Cannot find sheet matching point");
}

// Each recording procedure logs its name and then consumes its operands, which keeps the stack
// level. The exch makes onKey print the lower operand first. The two empty procedures leave
// nothing in the log.
constexpr const char* kRecorder =
    "/onKey { (onKey) = exch == == } def "
    "/aViewPopup { (aViewPopup) = == } def "
    "/aGetSelTypeNameArray { } def /aColMaskListUpdate { } def";

TEST_F(Frames, AClickInAnotherViewActivatesItWithoutOnKey) {
  View* a = place(100, 100, 300, 200, "View 1");
  View* b = place(320, 100, 380, 200, "View 2");
  ASSERT_TRUE(a && b);
  activate(a);
  ASSERT_EQ(feExecute(kRecorder), 0);
  // Empties the log, so that what is read later comes from the clicks alone.
  took();
  // The return value 1 says the click was taken, while the empty log below shows that it went into
  // the activation and did not reach onKey.
  EXPECT_EQ(offer(WM_LBUTTONDOWN, MK_LBUTTON, at(350, 150)), 1);
  EXPECT_EQ(sheet->activeView, b);
  EXPECT_EQ(vwGetCurView(), b);
  EXPECT_EQ(took(), "");
  // Inside the active view the click is the script's.
  EXPECT_EQ(offer(WM_LBUTTONDOWN, MK_LBUTTON, at(350, 150)), 1);
  EXPECT_EQ(took(), "onKey\n4096\n()\n");
}

TEST_F(Frames, AnAutoFrontViewComesToTheFrontWhenActivated) {
  View* a = place(100, 100, 300, 200, "View 1");
  View* b = place(320, 100, 380, 200, "View 2");
  ASSERT_TRUE(a && b);
  activate(b);
  a->flags |= kViewAutoFront;
  // The view placed last heads the list, so the first one has to move for the check below to hold.
  ASSERT_EQ(sheet->views, b);
  // Passes the hit code directly, so this test does not depend on the hit test.
  vwFrameClick(sheet, POINT{150, 150}, kVwHitActivate);
  EXPECT_EQ(sheet->activeView, a);
  EXPECT_EQ(sheet->views, a);
  // Without the flag the order stays.
  vwFrameClick(sheet, POINT{350, 150}, kVwHitActivate);
  EXPECT_EQ(sheet->activeView, b);
  EXPECT_EQ(sheet->views, a);
}

TEST_F(Frames, ATitleDragMovesTheSheetBoxAndMarksTheDocumentChanged) {
  View* a = place(100, 100, 300, 200, "View 1");
  ASSERT_NE(a, nullptr);
  activate(a);
  const double scale = a->zoom[0].scale, offset[2] = {a->zoom[0].offset[0], a->zoom[0].offset[1]};
  const double oldMid[2] = {(a->box[0] + a->box[2]) / 2, (a->box[1] + a->box[3]) / 2};
  // Cleared after the set-up, so that the drag must be what sets it again.
  doc->flags &= ~kDocDirty;
  double from[16], expected[4];
  // The expected box is worked out before the drag. The pointer goes from (150, 90) to (190, 100),
  // a shift of 40 and 10, which turns 100 100 300 200 into 140 110 340 210.
  vwScreenToSheetXform(sheet, from);
  const int32_t moved[4] = {140, 110, 340, 210};
  vwScreenBoxToSheetBox(moved, from, expected);
  press(POINT{150, 90}, {{170, 95}, {190, 100}});
  EXPECT_EQ(a->screen[0], 140);
  EXPECT_EQ(a->screen[1], 110);
  EXPECT_EQ(a->screen[2], 340);
  EXPECT_EQ(a->screen[3], 210);
  EXPECT_DOUBLE_EQ(a->box[0], expected[0]);
  // The converted box holds its two vertical values in the opposite order to the view's box, hence
  // index 3 against 1; place() swaps them in the same way.
  EXPECT_DOUBLE_EQ(a->box[1], expected[3]);
  EXPECT_DOUBLE_EQ(a->box[2], expected[2]);
  EXPECT_DOUBLE_EQ(a->box[3], expected[1]);
  EXPECT_TRUE(doc->flags & kDocDirty);
  // The content moved with the frame.
  EXPECT_EQ(a->zoom[0].scale, scale);
  // The zoom offset must shift by as much as the centre of the box. The tolerance allows for
  // rounding in the sums.
  EXPECT_NEAR(a->zoom[0].offset[0] - offset[0], (expected[0] + expected[2]) / 2 - oldMid[0], 1e-9);
  EXPECT_NEAR(a->zoom[0].offset[1] - offset[1], (expected[1] + expected[3]) / 2 - oldMid[1], 1e-9);
}

TEST_F(Frames, ABorderDragMovesOnlyTheFlaggedEdges) {
  View* a = place(100, 100, 300, 200, "View 1");
  ASSERT_NE(a, nullptr);
  activate(a);
  const double offset[2] = {a->zoom[0].offset[0], a->zoom[0].offset[1]};
  // Left border near the bottom: left and bottom.
  press(POINT{97, 195}, {{92, 200}, {87, 215}});
  // The pointer moved by -10 and +20, so left goes from 100 to 90 and bottom from 200 to 220; top
  // and right stay.
  EXPECT_EQ(rect(GxRect{a->screen[0], a->screen[1], a->screen[2], a->screen[3]}), "90 100 300 220");
  // The content stays where it was on the sheet.
  EXPECT_EQ(a->zoom[0].offset[0], offset[0]);
  EXPECT_EQ(a->zoom[0].offset[1], offset[1]);
  // The corner: right and bottom.
  press(POINT{301, 221}, {{311, 226}});
  // After the first drag the corner lies at (301, 221), one pixel outside the new rectangle. The
  // shift of 10 and 5 gives 310 and 225.
  EXPECT_EQ(rect(GxRect{a->screen[0], a->screen[1], a->screen[2], a->screen[3]}), "90 100 310 225");
  // A press that does not move changes nothing.
  doc->flags &= ~kDocDirty;
  press(POINT{150, 90}, {});
  EXPECT_EQ(rect(GxRect{a->screen[0], a->screen[1], a->screen[2], a->screen[3]}), "90 100 310 225");
  EXPECT_FALSE(doc->flags & kDocDirty);
}

TEST_F(Frames, ThePixelsAfterADragOrAnActivationEqualAFreshRedraw) {
  View* a = place(100, 100, 300, 200, "View 1");
  View* b = place(320, 100, 380, 200, "View 2");
  ASSERT_TRUE(a && b);
  sheet->flags |= kSheetShowBounds;
  activate(a);
  redrawAll();
  // Three states are compared: before the drag, after it with just the pending paints delivered,
  // and after a full erase and redraw.
  const platform::gdi::Surface before = pixels();
  press(POINT{150, 90}, {{170, 95}, {190, 100}});
  const platform::gdi::Surface dragged = pixels();
  redrawAll();
  const platform::gdi::Surface fresh = pixels();
  // pixels() returns an empty surface when the window has no store, and two empty surfaces would
  // compare as equal.
  ASSERT_GT(fresh.width, 0);
  auto same = [](const platform::gdi::Surface& x, const platform::gdi::Surface& y) {
    for (int32_t r = 0; r < x.height; ++r)
      if (!std::equal(x.row(r), x.row(r) + x.width, y.row(r))) return false;
    return x.width == y.width && x.height == y.height;
  };
  // Without this check the next one could pass on a drag that changed no pixels.
  EXPECT_FALSE(same(before, fresh)) << "the view moved";
  EXPECT_TRUE(same(dragged, fresh));

  // Activating the other view takes the frame from the first to it.
  offer(WM_LBUTTONDOWN, MK_LBUTTON, at(350, 150));
  ASSERT_EQ(sheet->activeView, b);
  const platform::gdi::Surface clicked = pixels();
  redrawAll();
  EXPECT_TRUE(same(clicked, pixels()));
}

TEST_F(Frames, AClickOnThePopupButtonGivesItsCorner) {
  View* a = place(100, 100, 300, 200, "View 1");
  ASSERT_NE(a, nullptr);
  activate(a);
  ASSERT_EQ(feExecute(kRecorder), 0);
  took();
  const int32_t depth = feStackDepth(feOperandStack);
  EXPECT_EQ(offer(WM_LBUTTONDOWN, MK_LBUTTON, at(105, 92)), 1);
  // The script receives the button's left and bottom, 97 and 99, not the clicked point (105, 92).
  EXPECT_EQ(took(), "aViewPopup\n[97 99 ]\n");
  // The handler consumed its operand, so the call must leave the operand stack as deep as before.
  EXPECT_EQ(feStackDepth(feOperandStack), depth);
}

// --- Pixels -----------------------------------------------------------------------

class FramePixels : public FrameSheet {
 protected:
  // Views looking from the top and from the front, the first active and
  // titled, the second outlined; icons shown.
  void scene(const char* title) {
    a = place(100, 100, 300, 200, title);
    // Starts at y 225, below the first view's outer frame, which ends at 204, so the two do not
    // overlap.
    b = place(40, 225, 200, 285, "View 2");
    ASSERT_TRUE(a && b);
    const double front[3] = {0, -1, 0}, up[3] = {0, 0, 1};
    ASSERT_EQ(vwViewDirSet(b, nullptr, front, up, false), 0);
    // The transforms are set again because the view direction has just changed.
    vwSetViewXforms(b, true);
    sheet->flags |= kSheetShowBounds;
    doc->flags |= kDocShowPlane;
    activate(a);
  }
  View* a = nullptr;
  View* b = nullptr;
};

TEST_F(FramePixels, AFramedViewAndAnOutlinedOneWithTheirIcons) {
  scene("View 1");
  redrawAll();
  // Delivers pending paints before the window's store is compared with the image.
  pump();
  goldentest::expectStore("frames_two_views", window);
}

TEST_F(FramePixels, AnEmptyTitleGivesABarWithoutText) {
  scene("");
  redrawAll();
  pump();
  goldentest::expectStore("frames_untitled", window);
}

TEST_F(FramePixels, WhilePrintingNoFrameOrIcon) {
  scene("View 1");
  // Set after the scene is built, so just the redraw runs in the printing state; TearDown resets
  // it.
  vwSetPrinting(kVwPrinting);
  redrawAll();
  pump();
  goldentest::expectStore("frames_printing", window);
}

TEST_F(FramePixels, TheDraftViewShowsItsIconOnlyAloneAndWhenIconsAreShown) {
  redrawAll();
  // Taken before icons are switched on, so a pixel that differs from it later belongs to the icon.
  const platform::gdi::Surface blank = pixels();
  doc->flags |= kDocShowPlane;
  redrawAll();
  const platform::gdi::Surface icon = pixels();
  goldentest::expectStore("frames_draft_icon", window);
  int32_t inked = 0;
  for (int32_t y = 0; y < icon.height; ++y)
    for (int32_t x = 0; x < icon.width; ++x) {
      const bool differs = icon.row(y)[x] != blank.row(y)[x];
      inked += differs;
      if (differs) {
        EXPECT_TRUE(x < 64 && y < 64) << x << "," << y;
      }
    }
  // The position check above passes when nothing is drawn, so the count proves that an icon
  // appeared.
  EXPECT_GT(inked, 0);
  // A second view: the draft view's icon goes; the frame is never the
  // draft view's.
  place(100, 100, 300, 200, "View 1");
  redrawAll();
  const platform::gdi::Surface two = pixels();
  // This square in the window's top left corner is clear of the new view, whose outer frame would
  // start at 96, 83 even if active.
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(two.row(y)[x], blank.row(y)[x]) << x << "," << y;
}

// --- Printing state ------------------------------------------------------------------

TEST(PrintingState, TheWordBannerAndCallback) {
  // This test has no fixture, so it relies on the printing state being at its defaults on entry,
  // and its closing reset restores them.
  EXPECT_EQ(vwIsPrinting(), 0);
  EXPECT_EQ(vwPrintBanner(), nullptr);
  vwSetPrinting(kVwPrinting);
  EXPECT_EQ(vwIsPrinting(), 3);
  char text[] = "Draft";
  vwSetPrintBanner(text);
  // Changing the caller's buffer must not change the banner, so the setter has to keep its own
  // copy.
  text[0] = 'X';
  EXPECT_STREQ(vwPrintBanner(), "Draft");
  vwSetPrintBanner("");
  EXPECT_EQ(vwPrintBanner(), nullptr);
  // A banner is set first so that the null that follows has something to remove; null and an empty
  // string both mean no banner.
  vwSetPrintBanner("Copy");
  vwSetPrintBanner(nullptr);
  EXPECT_EQ(vwPrintBanner(), nullptr);
  // Static, because a lambda passed as a plain function pointer cannot capture a local array.
  static int32_t seen[4];
  vwSetPrintPageProc([](const int32_t page[4]) { std::copy_n(page, 4, seen); });
  const int32_t page[4] = {1, 2, 3, 4};
  vwPrintPageProc()(page);
  EXPECT_EQ(seen[3], 4);
  vwPrintReset();
  EXPECT_EQ(vwIsPrinting(), 0);
  EXPECT_EQ(vwPrintPageProc(), nullptr);
}

}  // namespace
