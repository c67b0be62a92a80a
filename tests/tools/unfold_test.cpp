// Unfolding: a fold line tracked across a view of known eye and up makes a
// copy turned a quarter turn about it, beside the view on the side the line
// lies.
#include "tools/unfold.h"

#include <cmath>
#include <cstring>

#include "model/ctm.h"
#include "model/vect.h"
#include "tests/tools/tools_testing.h"
#include "view/vwview.h"

namespace {

class Unfold : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    unfoldReset();
    const double box[4] = {-1, 0.6, 1, -0.6};
    v = vwGetNewView2(m, s, box, false);
    ASSERT_TRUE(v);
    const double eye[3] = {0, -1, 0}, up[3] = {0, 0, 1};
    ASSERT_EQ(vwViewDirSet(v, nullptr, eye, up, false), 0);
    vwSetCurView(v);
  }
  void TearDown() override {
    unfoldReset();
    Tools::TearDown();
  }
  int32_t views() const {
    int32_t n = 0;
    for (View* x = s->views; x; x = x->next) ++n;
    return n;
  }
  View* copyOf() const {
    for (View* x = s->views; x; x = x->next)
      if (x != v && x != s->draftView) return x;
    return nullptr;
  }
  View* v = nullptr;
};

TEST_F(Unfold, TheCopyLiesBesideTheViewTurnedAboutTheFoldLine) {
  double zero[3][3];
  unfoldInfo(zero[0], zero[1], zero[2]);
  for (const auto& p : zero)
    for (double c : p) EXPECT_EQ(c, 0.0) << "nothing before an unfold";

  const int32_t l = v->screen[0], t = v->screen[1], r = v->screen[2], b = v->screen[3];
  const int32_t w = r - l, h = b - t, cx = (l + r) / 2, cy = (t + b) / 2;
  ASSERT_GT(w, 40);
  ASSERT_GT(h, 40);
  struct Case {
    const char* name;
    POINT from, to;
    int32_t dx, dy;  // where the copy goes
  } cases[] = {
      {"upward at the right edge", {r, cy + 15}, {r, cy - 15}, w, 0},
      {"leftward at the top edge", {cx + 15, t}, {cx - 15, t}, 0, -h},
      {"downward at the left edge", {l, cy - 15}, {l, cy + 15}, -w, 0},
      // Drawn the other way round, the line still folds away from the view.
      {"upward at the left edge", {l, cy + 15}, {l, cy - 15}, -w, 0},
      {"rightward at the bottom edge", {cx - 15, b}, {cx + 15, b}, 0, h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ieClear();
    const int32_t before = views();
    const ViewZoom sourceBefore = v->zoom[0];
    int32_t centre[2];
    ctmWorldToPixel(v->zoom[0].centre, centre);
    const int32_t at[2] = {c.from.x, c.from.y};
    queue({c.from, c.to});
    int32_t done = 0;
    ASSERT_EQ(unfoldTrack(at, &done), 0);
    ASSERT_EQ(done, 1);
    ASSERT_EQ(views(), before + 1);
    EXPECT_EQ(vwGetCurView(), v);
    View* copy = copyOf();
    ASSERT_TRUE(copy);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(copy->screen[i], v->screen[i] + (i % 2 ? c.dy : c.dx)) << i;

    const ViewZoom &a = v->zoom[0], &z = copy->zoom[0];
    EXPECT_NEAR(vectDot3(a.eye, z.eye), 0, 1e-12);
    EXPECT_NEAR(vectDot3(z.eye, z.eye), 1, 1e-12);
    EXPECT_NEAR(vectDot3(z.up, z.up), 1, 1e-12);
    EXPECT_NEAR(vectDot3(z.up, z.eye), 0, 1e-12);
    EXPECT_NEAR(copy->zoom[0].scale, v->zoom[0].scale, 1e-12);

    // The copy shows the source's centre at the source's centre pixel moved.
    vwSetCurView(copy);
    int32_t shown[2];
    ctmWorldToPixel(v->zoom[0].centre, shown);
    vwSetCurView(v);
    EXPECT_NEAR(shown[0], centre[0] + c.dx, 1);
    EXPECT_NEAR(shown[1], centre[1] + c.dy, 1);

    // The information: the tracked points as they were and a unit normal
    // across the fold, at right angles to it.
    IePoint* buf = nullptr;
    int32_t n = 0;
    ieGetPtBuf(&buf, &n);
    ASSERT_EQ(n, 2);
    double p0[3], p1[3], normal[3], fold[3];
    unfoldInfo(p0, p1, normal);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p0[i], buf[0].point[i]);
      EXPECT_EQ(p1[i], buf[1].point[i]);
    }
    // The fold points are the world points under the pixels the line was
    // drawn through, in the source view, which the unfold left as it was.
    double d0[3], d1[3];
    vectXform3(p0, v->worldToScreen, d0);
    vectXform3(p1, v->worldToScreen, d1);
    EXPECT_NEAR(d0[0], c.from.x, 1e-6);
    EXPECT_NEAR(d0[1], c.from.y, 1e-6);
    EXPECT_NEAR(d1[0], c.to.x, 1e-6);
    EXPECT_NEAR(d1[1], c.to.y, 1e-6);
    EXPECT_EQ(std::memcmp(&a, &sourceBefore, sizeof a), 0) << "the source view is unchanged";
    EXPECT_NEAR(vectDot3(normal, normal), 1, 1e-12);
    vectSub3(p1, p0, fold);
    EXPECT_NEAR(vectDot3(normal, fold), 0, 1e-9);
    vwRemoveView(copy);
  }
}

TEST_F(Unfold, OnePixelOrOnePointMakesNothing) {
  const int32_t cx = (v->screen[0] + v->screen[2]) / 2, cy = (v->screen[1] + v->screen[3]) / 2;
  struct Case {
    const char* name;
    std::vector<POINT> path;
    int32_t points;
  } cases[] = {
      {"one point", {{cx, cy}}, 1},
      {"two points on one pixel", {{cx, cy}, {cx + 9, cy}, {cx, cy}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ieClear();
    unfoldReset();
    const int32_t before = s->viewCount;
    const int32_t at[2] = {c.path[0].x, c.path[0].y};
    queue(c.path);
    int32_t done = 1;
    EXPECT_EQ(unfoldTrack(at, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(count(), c.points);
    EXPECT_EQ(s->viewCount, before);
    double info[3][3];
    unfoldInfo(info[0], info[1], info[2]);
    EXPECT_EQ(vectDot3(info[2], info[2]), 0.0);
  }
}

}  // namespace
