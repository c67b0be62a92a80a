// View navigation by tracked points: a new view from the point buffer, the
// box tracking with its one-time scale, the box for the scripts, and the
// work plane set by clicking points.
#include "tools/viewtrack.h"

#include <cmath>
#include <cstring>

#include "model/ctm.h"
#include "tests/tools/tools_testing.h"
#include "view/tball.h"
#include "view/vwpage.h"
#include "view/vwview.h"

namespace {

// Runs each test with the tracking functions installed in vwToolOps and a current view to convert
// pixels with. Points enter either through the preset buffer or as queued mouse positions.
class ViewTrack : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    // The vwOp calls reach the tools through this table; with it reset, vwOpView gives error 275
    // instead of making a view.
    vwToolOps.view = viewFromPoints;
    vwToolOps.viewTrack = viewTrack;
    vwToolOps.viewTrackBox = viewTrackBox;
    vwToolOps.wplaneTrack = wplaneTrack;
    draft = vwGetCurView();
    ASSERT_TRUE(draft);
  }
  void TearDown() override {
    // The table is shared by the whole process, so it is put back before the next test can see it.
    vwToolOpsReset();
    Tools::TearDown();
  }
  // The buffer holds the world points under the pixels.
  void preset(std::initializer_list<POINT> pixels) { presetPixels(std::vector<POINT>(pixels)); }
  // The conversion uses the current view, so that view must be set before the call. An empty list
  // converts nothing and therefore works without a view.
  void presetPixels(const std::vector<POINT>& pixels) {
    std::vector<IePoint> e;
    for (POINT p : pixels) {
      IePoint ip{};
      const double at[3] = {double(p.x), double(p.y), 0};
      vwScreenToWorld(at, ip.point);
      // The depth that comes back from the screen is dropped to put the points on the plane z = 0.
      ip.point[2] = 0;
      e.push_back(ip);
    }
    iePreset(e.data(), static_cast<int32_t>(e.size()));
  }
  static void pixel(const double world[3], int32_t out[2]) { ctmWorldToPixel(world, out); }
  // The press at the first pixel, the button held along the rest.
  static void press(std::vector<POINT> path, int32_t at[2]) {
    // The path must not be empty: its first pixel is handed back as the press position and is
    // queued along with the rest.
    at[0] = path[0].x, at[1] = path[0].y;
    queue(path);
  }
  View* draft = nullptr;
};

// The corners (40, 40) and (100, 80) give a box 60 wide and 40 high about (70, 60). Scale 2 makes
// it 120 by 80 about the same middle, and a third point moves the middle without changing the
// size. Two points at one height leave no box and give an error.
TEST_F(ViewTrack, AViewFromTheBufferPoints) {
  struct Case {
    const char* name;
    std::vector<POINT> points;
    double scale;
    int rc;
    int32_t width, height, cx, cy;  // the new view's screen box
  } cases[] = {
      {"two corners", {{40, 40}, {100, 80}}, 1.0, 0, 60, 40, 70, 60},
      {"a third point centres the box", {{40, 40}, {100, 80}, {200, 150}}, 1.0, 0, 60, 40, 200, 150},
      {"scale 2 doubles the box", {{40, 40}, {100, 80}}, 2.0, 0, 120, 80, 70, 60},
      {"one horizontal line", {{40, 40}, {100, 40}}, 1.0, kVwBadViewLimits, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A successful case leaves its new view current, so the draft view is set again before the
    // next pixels are converted.
    vwSetCurView(draft);
    const int32_t views = s->viewCount;
    ieClear();
    std::vector<IePoint> e;
    for (POINT p : c.points) {
      IePoint ip{};
      const double at[3] = {double(p.x), double(p.y), 0};
      vwScreenToWorld(at, ip.point);
      e.push_back(ip);
    }
    iePreset(e.data(), static_cast<int32_t>(e.size()));
    int32_t made = 0;
    EXPECT_EQ(viewFromPoints(c.scale, &made), c.rc) << c.name;
    if (c.rc != 0) {
      EXPECT_EQ(s->viewCount, views) << c.name;
      continue;
    }
    ASSERT_EQ(s->viewCount, views + 1) << c.name;
    View* v = vwGetCurView();
    ASSERT_NE(v, draft) << c.name;
    EXPECT_NEAR(v->screen[2] - v->screen[0], c.width, 1) << c.name;
    EXPECT_NEAR(v->screen[3] - v->screen[1], c.height, 1) << c.name;
    EXPECT_NEAR((v->screen[0] + v->screen[2]) / 2.0, c.cx, 1) << c.name;
    EXPECT_NEAR((v->screen[1] + v->screen[3]) / 2.0, c.cy, 1) << c.name;
    EXPECT_EQ(v->zoom[0].scale, c.scale) << c.name;
    // The middle of the two world points lies at the box's middle.
    double mid[3];
    // Only the first two points count here, even in the three-point case: the third says where the
    // box goes, not what it shows.
    vectInterpolate(3, 0.5, e[0].point, e[1].point, mid);
    int32_t at[2];
    pixel(mid, at);
    EXPECT_NEAR(at[0], c.cx, 1) << c.name;
    EXPECT_NEAR(at[1], c.cy, 1) << c.name;
    vwRemoveView(v);
  }
}

TEST_F(ViewTrack, TheScaleIsRefusedBeforeAnythingIsMade) {
  preset({{40, 40}, {100, 80}});
  const int32_t views = s->viewCount;
  int32_t made = 1;
  // 1e-31 is positive but still refused, so the check is against a small limit and not just
  // against zero.
  for (double scale : {0.0, -1.0, 1e-31}) {
    EXPECT_EQ(vwOpView(scale, &made), kVwScaleTooSmall) << scale;
    EXPECT_EQ(made, 0);
    FeArgSlot start[2];
    start[0].i = 50, start[1].i = 50;
    EXPECT_EQ(vwOpViewTrack(start, scale, 1, &made), kVwScaleTooSmall) << scale;
  }
  EXPECT_EQ(s->viewCount, views);
  EXPECT_EQ(count(), 2) << "nothing was tracked";
  vwToolOpsReset();
  // The scale is valid here, so the error comes from the emptied table alone.
  EXPECT_EQ(vwOpView(1.0, &made), 275);
}

TEST_F(ViewTrack, AViewWithoutViewOrSheet) {
  const int32_t a[2] = {10, 10}, b[2] = {50, 50};
  const double c[3] = {0, 0, 0};
  vwSetCurView(nullptr);
  EXPECT_EQ(vwMakeViewFromBox(1.0, a, b, c), kVwNoViewNow);
  int32_t made = 0;
  preset({});
  // Too few points is no error: the call returns 0 with nothing made, although there is no current
  // view either.
  EXPECT_EQ(viewFromPoints(1.0, &made), 0);
  EXPECT_EQ(made, 0) << "fewer than two points make nothing";
}

// Without the two-point flag the press gives two corners and asks for a
// third; the third point's first move scales the box, later moves only
// move it.
TEST_F(ViewTrack, TheBoxTakesItsScaleOnTheThirdPointsFirstMoveOnly) {
  const int32_t views = s->viewCount;
  int32_t at[2], made = 1;
  // The two corners span 60 by 40 pixels, the size that the later checks double.
  press({{40, 40}, {70, 60}, {100, 80}, {100, 80}}, at);
  EXPECT_EQ(viewTrack(at, 2.0, 0, &made), 2);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(s->viewCount, views);
  int32_t a[2], b[2];
  viewBoxCorners(a, b);
  const int32_t w = std::abs(b[0] - a[0]);
  EXPECT_GT(w, 0);
  // The second call carries on from the box of the first. Scale 2 must give 120 by 80; applying it
  // again at the move from 205 to 210 would give 240 by 160. The middle follows the last pixel,
  // 210, not the press at 200.
  press({{200, 150}, {205, 150}, {210, 150}, {210, 150}}, at);
  EXPECT_EQ(viewTrack(at, 2.0, 0, &made), 0);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(count(), 0);
  viewBoxCorners(a, b);
  EXPECT_NEAR(std::abs(b[0] - a[0]), 2 * 60, 2) << "scaled once, not at each move";
  EXPECT_NEAR(std::abs(b[1] - a[1]), 2 * 40, 2);
  EXPECT_NEAR((a[0] + b[0]) / 2.0, 210, 1);
  EXPECT_EQ(s->viewCount, views + 1);
}

TEST_F(ViewTrack, TheBoxForScriptsGivesBothCornersInTheWorld) {
  int32_t at[2], made = 0;
  double box[4] = {};
  press({{30, 30}, {90, 70}, {90, 70}}, at);
  ASSERT_EQ(viewTrackBox(at, box, &made), 0);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(count(), 0);
  double w0[3], w1[3];
  const double p0[3] = {30, 30, 0}, p1[3] = {90, 70, 0};
  vwScreenToWorld(p0, w0);
  vwScreenToWorld(p1, w1);
  EXPECT_NEAR(box[0], w0[0], 1e-6);
  EXPECT_NEAR(box[1], w0[1], 1e-6);
  EXPECT_NEAR(box[2], w1[0], 1e-6);
  EXPECT_NEAR(box[3], w1[1], 1e-6);
  // A click alone: one point, not made, the buffer kept.
  press({{30, 30}}, at);
  ASSERT_EQ(viewTrackBox(at, box, &made), 0);
  // The flag was 1 from the drag above, so the call has to clear it itself.
  EXPECT_EQ(made, 0);
  EXPECT_EQ(count(), 1);
}

TEST_F(ViewTrack, AWorkPlaneFromPoints) {
  WPlane* world = vwCurWPlane();
  ASSERT_TRUE(world);
  struct Case {
    const char* name;
    std::vector<POINT> preset;
    POINT click;
    int32_t onePoint;
    int rc;
    bool done;
  } cases[] = {
      {"collinear", {{40, 40}, {80, 80}}, {120, 120}, 0, kVwBadWP, false},
      {"two points are not enough", {{40, 40}}, {80, 40}, 0, 0, false},
      {"three points", {{40, 40}, {100, 40}}, {40, 10}, 0, 0, true},
      {"one point", {}, {70, 60}, 1, 0, true},
  };
  for (const Case& c : cases) {
    ieClear();
    // A finished case leaves its own plane current, so the world plane is set again; otherwise the
    // check for an unchanged plane would compare with the wrong one.
    const VwKeyValue key{kVwKeyWorkPlane, world, 0};
    ASSERT_EQ(vwModelSetKeys(m, {&key, 1}), 0);
    presetPixels(c.preset);
    int32_t at[2], done = 0;
    press({c.click}, at);
    EXPECT_EQ(wplaneTrack(at, c.onePoint, &done), c.rc) << c.name;
    EXPECT_EQ(done != 0, c.done) << c.name;
    WPlane* now = vwCurWPlane();
    if (!c.done) {
      EXPECT_EQ(now, world) << c.name;
      continue;
    }
    ASSERT_NE(now, world) << c.name;
    EXPECT_STREQ(now->title, "TempPlane") << c.name;
    EXPECT_EQ(m->curPlane, now) << c.name;
    IePoint* b = nullptr;
    int32_t n = 0;
    // The points are still in the buffer after the plane is set, and the first of them must be the
    // plane's origin. In the one-point case that is the click itself.
    ieGetPtBuf(&b, &n);
    double x[3], o[3];
    vwWPVect(0, x);
    vwWPVect(3, o);
    EXPECT_NEAR(PtDistance3(o, b[0].point), 0, 1e-9) << c.name;
    if (c.onePoint) {
      double normal[3];
      vwWPVect(2, normal);
      EXPECT_NEAR(normal[2], 1, 1e-12) << "parallel to the world plane";
    } else {
      double d[3];
      vectNorm3(vectSub3(b[1].point, b[0].point, d), d);
      // Both vectors have length 1, so a product of 1 means that the x axis points from the first
      // point to the second; the opposite direction would give -1.
      EXPECT_NEAR(vectDot3(d, x), 1, 1e-12) << c.name;
    }
  }
}

}  // namespace
