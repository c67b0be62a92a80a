// The snap assistant and the line tool on a spline, headless under the test
// sheet's view: the nearest point ('o'), the perpendicular foot ('p') and
// the point of tangency ('t'), and a drag that starts on a hovered spline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "classes/line.h"
#include "freeform/mycurve.h"
#include "freeform/splclass.h"
#include "freeform/spline.h"
#include "model/gobj.h"
#include "model/sieve.h"
#include "platform/win/user.h"
#include "tests/classes/curves_testing.h"
#include "tests/tools/screen_world.h"
#include "tests/tools/tools_testing.h"
#include "tools/ietrack.h"
#include "tools/snap.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

class SplineSnap : public tools_testing::Tools, public screen_world::ScreenWorld {
 protected:
  void SetUp() override {
    curves_testing::wire();
    gobjectSeams.myCurveInit = myCurveInit;
    Tools::SetUp();
    splineSeams.MakeSpline = splMakeSplineObj;
    splineSeams.splMakeSegment = splMakeSegmentObj;
    snapConnect();
    ASSERT_NE(vwGetCurView(), nullptr);
    load();
    SetCursorPos(150, 100);
  }
  void TearDown() override {
    daEnd(&state);
    snapStateFree();
    std::free(state.prevPts);
    std::free(state.dirs);
    curves_testing::close();
    Tools::TearDown();
    splineExit();
    splSetClass(0);
  }

  // A C open to the right over pixels x 100..200, y 60..140: its leftmost
  // point at pixel (125, 100), t = 0.5. Stored in the model's index.
  GObj* cSpline() {
    const double px[4][2] = {{200, 60}, {100, 60}, {100, 140}, {200, 140}};
    double x[4], y[4], z[4];
    for (int i = 0; i < 4; ++i) {
      const auto w = at(px[i][0], px[i][1]);
      x[i] = w[0], y[i] = w[1], z[i] = w[2];
    }
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    Spline* s = MakeSpline(4, 4, 0, x, y, z, nullptr, knots);
    EXPECT_NE(s, nullptr);
    sieveInsert(m->sieve, &s->g);
    return &s->g;
  }
  int32_t snap(const char* letters, int32_t px, int32_t py) {
    daBegin(&state);
    state.hitRadius = 8;
    std::strncpy(state.snapStr, letters, sizeof state.snapStr - 1);
    state.screen[0] = px;
    state.screen[1] = py;
    return daSnap(&state);
  }
  void setPrev(std::vector<double> p) {
    state.prevPts = static_cast<Vect3*>(std::realloc(state.prevPts, sizeof(Vect3)));
    state.prevCap = 1;
    state.prevCount = 1;
    vectCopy3(p.data(), state.prevPts[0]);
  }
  // The curve's parameter at a point on it (dense search), and how far off.
  static double paramOf(GObj* c, const double* p, double* off) {
    double best = 1e300, bt = 0;
    for (int k = 0; k <= 20000; ++k) {
      double q[3];
      objEvalPt(c, k / 20000.0, q);
      const double d = PtDistance3(p, q);
      if (d < best) best = d, bt = k / 20000.0;
    }
    *off = best;
    return bt;
  }
  // |sin| of the angle between the line from p to q and the curve's
  // tangent at t, and |cos| of it.
  static void angles(GObj* c, double t, const double* p, const double* q, double* sine, double* cosine) {
    double d[3], v[3];
    objEval(c, t, 1, 1, d);
    vectSub3(q, p, v);
    const double n = std::hypot(d[0], d[1]) * std::hypot(v[0], v[1]);
    *sine = std::fabs(d[0] * v[1] - d[1] * v[0]) / n;
    *cosine = std::fabs(d[0] * v[0] + d[1] * v[1]) / n;
  }

  // The line has one end at the free point and the other on the curve,
  // where it is perpendicular ('p') or tangent ('t') to the curve.
  void expectLine(GObj* c, GObj* made, const std::vector<double>& free, int32_t code) const {
    ASSERT_EQ(made->head.cls, lineClass());
    double ends[2][3];
    objEvalPt(made, 0, ends[0]);
    objEvalPt(made, 1, ends[1]);
    const int far = PtDistance3(ends[0], free.data()) < PtDistance3(ends[1], free.data()) ? 1 : 0;
    EXPECT_LT(PtDistance3(ends[1 - far], free.data()), 1e-9) << "one end at the free point";
    double off;
    const double t = paramOf(c, ends[far], &off);
    EXPECT_LT(off, 0.01 * std::hypot(ux[0], ux[1])) << "the other on the curve";
    double sine, cosine;
    angles(c, t, ends[far], free.data(), &sine, &cosine);
    if (code == 'p') EXPECT_LT(cosine, 1e-3) << "perpendicular";
    if (code == 't') EXPECT_LT(sine, 1e-3) << "tangent";
  }

  SnapState state{};
};

TEST_F(SplineSnap, LettersOnASpline) {
  GObj* c = cSpline();
  const double pixel = std::hypot(ux[0], ux[1], ux[2]);
  struct Row {
    const char* letters;
    int32_t px, py;     // the probe
    double gx, gy;      // the last point, in pixels (none for 'o')
    int32_t code;
  };
  const Row rows[] = {
      {"o", 127, 104, 0, 0, 'o'},
      {"p", 126, 100, 60, 100, 'p'},   // the foot from the left: the leftmost point
      {"p", 160, 66, 150, 20, 'p'},    // from above onto the upper arm, at (162.4, 64.7)
      {"t", 131, 82, 40, 180, 't'},    // from below left: touches at (133.4, 80.7)
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.letters) + " " + std::to_string(r.px) + "," + std::to_string(r.py));
    state.prevCount = 0;
    const auto g = at(r.gx, r.gy);
    if (r.code != 'o') setPrev(g);
    ASSERT_EQ(snap(r.letters, r.px, r.py), 0);
    ASSERT_EQ(state.code, r.code);
    double off;
    const double t = paramOf(c, state.point, &off);
    EXPECT_LT(off, 0.01 * pixel) << "on the curve";
    double sine, cosine;
    if (r.code == 'p') {
      angles(c, t, state.point, g.data(), &sine, &cosine);
      EXPECT_LT(cosine, 1e-3) << "perpendicular";
    } else if (r.code == 't') {
      angles(c, t, state.point, g.data(), &sine, &cosine);
      EXPECT_LT(sine, 1e-3) << "tangent";
    }
  }
  // The leftmost point exactly for the foot from the left.
  setPrev(at(60, 100));
  ASSERT_EQ(snap("p", 126, 100), 0);
  const auto left = at(125, 100);
  EXPECT_LT(PtDistance3(state.point, left.data()), 1e-4 * pixel);
}

// The line tool dragged from a point to near the spline with one snap
// letter: the line ends on the curve, on the foot of the perpendicular from
// its start, or where its tangent runs through its start.
TEST_F(SplineSnap, TheLineToolEndsOnTheSpline) {
  GObj* c = cSpline();
  struct Row {
    const char* letters;
    POINT from, to;
    int32_t code;
  };
  const Row rows[] = {
      {"o", {60, 30}, {127, 104}, 'o'},
      {"p", {60, 100}, {126, 101}, 'p'},
      {"t", {40, 180}, {131, 82}, 't'},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.letters);
    ASSERT_EQ(run("aNewCurrent"), 0);
    std::strcpy(snapState()->snapStr, r.letters);
    queue({r.from, r.to, r.to});
    ASSERT_EQ(run("[" + std::to_string(r.from.x) + " " + std::to_string(r.from.y) + "] 10 aLineTrack"), 0);
    ASSERT_GE(vars()->curCount, 1);
    GObj* made = vars()->curObjs[vars()->curCount - 1];
    expectLine(c, made, at(r.from.x, r.from.y), r.code);
  }
}

// A drag away from a hovered point on a spline: along its tangent there
// makes a line tangent to the spline, across it a perpendicular one, each
// ending where the drag ended.
TEST_F(SplineSnap, ADragFromASplineStartsAPerpendicularOrATangent) {
  GObj* c = cSpline();
  struct Row {
    POINT to;
    bool tangent;
  };
  // Hovered at the leftmost point (125, 100), where the tangent is vertical.
  const Row rows[] = {{{128, 30}, true}, {{60, 96}, false}};
  const auto hover = trackSnapSeams.hoverPoint;
  trackSnapSeams.hoverPoint = [](double out[3]) {
    vectCopy3(snapState()->point, out);
    return 0;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tangent ? "tangent" : "perpendicular");
    ASSERT_EQ(run("aNewCurrent"), 0);
    SnapState* s = snapState();
    daBegin(s);
    s->hitRadius = 8;
    std::strcpy(s->snapStr, "o");
    s->screen[0] = 125;
    s->screen[1] = 100;
    ASSERT_EQ(daSnap(s), 0);
    ASSERT_EQ(s->code, 'o');
    queue({POINT{125, 100}, row.to, row.to});
    ASSERT_EQ(run("[125 100] 0 aLineTrack"), 0);
    ASSERT_EQ(vars()->curCount, 2);
    GObj* made = vars()->curObjs[1];
    expectLine(c, made, at(row.to.x, row.to.y), row.tangent ? 't' : 'p');
  }
  trackSnapSeams.hoverPoint = hover;
}

}  // namespace
