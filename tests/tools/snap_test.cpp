// The snap assistant over a small drawing under the test sheet's view, and
// the pick hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/ellipse.h"
#include "classes/grid.h"
#include "classes/line.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "model/layerc.h"
#include "model/sieve.h"
#include "platform/win/user.h"
#include "tests/tools/tools_testing.h"
#include "tools/ietrack.h"
#include "tools/pick.h"
#include "tools/snap.h"
#include "ui/event.h"
#include "view/docdata.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

using tools_testing::Tools;

struct Remembered {
  double p[3];
  int32_t key;
};
std::vector<Remembered>& memory() {
  static std::vector<Remembered> m;
  return m;
}

class Snap : public Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    snapConnect();
    memory().clear();
    trackSnapSeams.remember = [](const double p[3], int32_t key) { memory().push_back({{p[0], p[1], p[2]}, key}); };
    trackSnapSeams.remembered = [](int32_t i, int32_t* key, double out[3]) {
      if (i >= static_cast<int32_t>(memory().size())) return -1;
      *key = memory()[static_cast<size_t>(i)].key;
      vectCopy3(memory()[static_cast<size_t>(i)].p, out);
      return 0;
    };
    trackSnapSeams.forgetRemembered = [] { memory().clear(); };
    ASSERT_NE(vwGetCurView(), nullptr);
    const int32_t o[2] = {150, 100}, x[2] = {151, 100}, y[2] = {150, 101};
    vwScreenToWPlane(o, origin);
    double wx[3], wy[3];
    vwScreenToWPlane(x, wx);
    vwScreenToWPlane(y, wy);
    vectSub3(wx, origin, ux);
    vectSub3(wy, origin, uy);
    SetCursorPos(150, 100);
  }
  void TearDown() override {
    daEnd(&state);
    snapStateFree();
    std::free(state.prevPts);
    std::free(state.dirs);
    eventSeamsReset();
    Tools::TearDown();
  }

  // The world point of a (fractional) pixel.
  std::vector<double> at(double px, double py, double z = 0) const {
    std::vector<double> w(3);
    for (int k = 0; k < 3; ++k) w[k] = origin[k] + (px - 150) * ux[k] + (py - 100) * uy[k];
    w[2] += z;
    return w;
  }
  GObj* stored(GObj* o) {
    sieveInsert(m->sieve, o);
    return o;
  }
  GObj* segment(std::vector<double> a, std::vector<double> b) { return stored(lineMake(a.data(), b.data())); }
  GObj* arcAbout(std::vector<double> c, double r) {
    auto* a = reinterpret_cast<ArcObj*>(objNew(arcClass()));
    double s[3] = {c[0] + r, c[1], c[2]}, n[3] = {0, 0, 1};
    vertexSet(c.data(), &a->centre);
    vertexSet(s, &a->start);
    vertexSet(s, &a->end);
    vertexSet(n, &a->fourth);
    a->flags = kArcFullCircle;
    arcSetNormal(a, n);
    objChanged(&a->g, 0);
    return stored(&a->g);
  }
  // Snaps the pixel with the string and a fresh start.
  int32_t snap(const char* letters, int32_t px, int32_t py) {
    daBegin(&state);
    state.hitRadius = 8;
    std::strncpy(state.snapStr, letters, sizeof state.snapStr - 1);
    state.screen[0] = px;
    state.screen[1] = py;
    return daSnap(&state);
  }
  // Snaps again within the same start (what was remembered stays).
  int32_t snapAgain(const char* letters, int32_t px, int32_t py) {
    state.counter = 0;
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
  void expectAt(std::vector<double> want, double tol = 1e-9) const {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(state.point[k], want[k], tol) << k;
  }

  SnapState state{};
  double origin[3], ux[3], uy[3];
};

// ---- The letters ----------------------------------------------------------------------------

TEST_F(Snap, NoneAnswersTheFreePoint) {
  segment(at(140, 100), at(160, 100));
  ASSERT_EQ(snap("n", 152, 100), 0);
  EXPECT_EQ(state.code, 'n');
  EXPECT_EQ(state.objCount, 0);
  expectAt(at(152, 100));
}

TEST_F(Snap, AStopTakesAPointWithinTheRadius) {
  // An 8-pixel line: the cursor 3 pixels from its start, 1 from its middle.
  GObj* l = segment(at(147, 100), at(155, 100));
  ASSERT_EQ(snap("e o", 150, 100), 0);
  EXPECT_EQ(state.code, 'e');
  EXPECT_EQ(state.obj, l);
  EXPECT_EQ(state.param[0], 0);
  expectAt(at(147, 100));
  ASSERT_EQ(snap("m", 150, 100), 0);
  EXPECT_EQ(state.code, 'm');
  expectAt(at(151, 100));
  // Nothing within the radius: the free point.
  ASSERT_EQ(snap("e", 150, 130), 0);
  EXPECT_EQ(state.code, 'n');
  EXPECT_EQ(state.obj, nullptr);
}

TEST_F(Snap, TiesGoToTheNearerDepthThenTheFirstRecorded) {
  double a[3], b[3];
  const std::vector<double> p = at(147.99, 100), q = at(152, 100);
  vwWorldToScreen(at(0, 0, 0).data(), a);
  vwWorldToScreen(at(0, 0, 1).data(), b);
  const double nearer = b[2] < a[2] ? 1 : -1;  // the z that brings a point nearer
  struct Case {
    const char* what;
    double zStart, zEnd;
    double wantParam;
  } cases[] = {
      // The start is 2.01 pixels away, the end 2: within 0.1 of each other.
      {"equal depths: the first recorded", 0, 0, 0},
      {"the end nearer the eye", 0, nearer, 1},
      {"the start nearer the eye", nearer, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GObj* l = segment({p[0], p[1], c.zStart}, {q[0], q[1], c.zEnd});
    ASSERT_EQ(snap("e", 150, 100), 0);
    EXPECT_EQ(state.code, 'e');
    EXPECT_EQ(state.obj, l);
    EXPECT_EQ(state.param[0], c.wantParam);
    daEnd(&state);
    sieveRemove(m->sieve, l);
    objFree(l);
  }
}

TEST_F(Snap, OnConstructionLosesAtEqualDistance) {
  const auto plain = static_cast<uint8_t>(layer("Plain"));
  const int32_t construction = layer("Construction");
  GObj* above = segment(at(130, 97), at(170, 97));
  GObj* below = segment(at(130, 103), at(170, 103));
  for (GObj* onConstruction : {above, below}) {
    above->layer = below->layer = plain;
    onConstruction->layer = static_cast<uint8_t>(construction);
    ASSERT_EQ(snap("o", 150, 100), 0);
    EXPECT_EQ(state.code, 'o');
    EXPECT_EQ(state.obj, onConstruction == above ? below : above);
  }
}

TEST_F(Snap, TheHitRadiusOfTheString) {
  segment(at(130, 106), at(170, 106));
  struct Case {
    const char* letters;
    int32_t code;
  } cases[] = {
      {"H<4>o", 'n'}, {"o", 'o'}, {"Ho", 'n'}, {"H<7o", 'o'},  // unclosed: the radius stays
      {"H<99999999999>o", 'o'},                                // clamped to 1000
      {"H<0>o", 'n'},                                          // clamped to 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    ASSERT_EQ(snap(c.letters, 150, 100), 0);
    EXPECT_EQ(state.code, c.code);
  }
}

TEST_F(Snap, PerpendicularNeedsTheLastPointFiveAway) {
  segment(at(150, 80), at(150, 120));
  struct Case {
    double prevX;
    int32_t code;
  } cases[] = {{146, 'n'}, {140, 'p'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prevX);
    setPrev(at(c.prevX, 98));
    ASSERT_EQ(snap("p", 150, 100), 0);
    EXPECT_EQ(state.code, c.code);
    if (c.code == 'p') expectAt(at(150, 98), 1e-9);
  }
}

TEST_F(Snap, AForcedLetterIsTriedFirst) {
  segment(at(145, 100), at(185, 100));
  POINT held[] = {{150, 100}, {150, 100}, {150, 100}};
  dpQueueMouse(3, held);
  trackSnapSeams.keyToSnap = [] { return static_cast<int32_t>('e'); };
  ASSERT_EQ(snap("o", 150, 100), 0);
  EXPECT_EQ(state.code, 'e');
  expectAt(at(145, 100));
  trackSnapSeams.keyToSnap = [] { return 0; };
  state.forced = 0;
  ASSERT_EQ(snap("o", 150, 100), 0);
  EXPECT_EQ(state.code, 'o');
  dpMouseReset();
}

// A letter forces the snap only when it was typed while the button was
// held. One typed after the release, while the press is still being handled
// (the button down as the messages taken leave it, its release waiting), is
// the next command's and stays queued.
TEST_F(Snap, OnlyALetterTypedWhileTheButtonIsHeldForcesTheSnap) {
  segment(at(145, 100), at(185, 100));
  struct Row {
    const char* what;
    bool releasedFirst;
    int32_t code;
    bool keyLeft;
  };
  const Row rows[] = {{"released, then typed", true, 'o', true}, {"typed while held", false, 'e', false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    POINT held[] = {{150, 100}, {150, 100}, {150, 100}};
    dpQueueMouse(3, held);
    if (row.releasedFirst) PostMessageA(windows.back(), WM_LBUTTONUP, 0, MAKELPARAM(150, 100));
    PostMessageA(windows.back(), WM_KEYDOWN, 'E', 1);
    state.forced = 0;
    EXPECT_EQ(snap("o", 150, 100), 0);
    EXPECT_EQ(state.code, row.code);
    MSG msg;
    EXPECT_EQ(PeekMessageA(&msg, HWND{}, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) != 0, row.keyLeft);
    while (PeekMessageA(&msg, HWND{}, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) ||
           PeekMessageA(&msg, HWND{}, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    dpMouseReset();
  }
}

TEST_F(Snap, IntersectionsAreRefined) {
  GObj* a = segment(at(140, 90.3), at(160, 110.3));
  GObj* b = segment(at(140.2, 110), at(160.2, 90));
  ASSERT_EQ(snap("i", 151, 100), 0);
  ASSERT_EQ(state.code, 'i');
  ASSERT_EQ(state.objCount, 2);
  EXPECT_TRUE((state.obj == a && state.obj2 == b) || (state.obj == b && state.obj2 == a));
  double pa[3], pb[3];
  objEvalPt(state.obj, state.param[0], pa);
  objEvalPt(state.obj2, state.param[1], pb);
  const double tol = 1e-7 / vwGetCurOutScale();
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(pa[k], state.point[k], tol);
    EXPECT_NEAR(pb[k], state.point[k], tol);
  }
}

TEST_F(Snap, ArcCentresAndQuadrants) {
  const std::vector<double> c = at(150, 100);
  const double r = std::fabs(at(150, 80)[1] - c[1]);
  arcAbout(c, r);
  // The top of the circle.
  ASSERT_EQ(snap("q", 151, 81), 0);
  EXPECT_EQ(state.code, 'q');
  expectAt(at(150, 80), 1e-9);
  ASSERT_EQ(snap("c", 151, 101), 0);
  EXPECT_EQ(state.code, 'n') << "no centre remembered yet";
  // Snapped onto the arc with the mouse still: its centre is remembered.
  POINT still{170, 100};
  dpQueueMouse(1, &still);
  ASSERT_EQ(snapAgain("o", 170, 100), 0);
  EXPECT_EQ(state.code, 'o');
  dpMouseReset();
  ASSERT_EQ(snapAgain("c", 151, 101), 0);
  EXPECT_EQ(state.code, 'c');
  EXPECT_EQ(state.objCount, 0);
  expectAt(c, 1e-9);
}

TEST_F(Snap, OnAnEllipseTakesItsNearestPoint) {
  ellipseInit();
  // Half-axes of 20 and 10 pixels about (150, 100); the cursor 2 below its
  // top.
  const std::vector<double> c = at(150, 100), a = at(170, 100), b = at(150, 90);
  double ax[3], bx[3];
  for (int k = 0; k < 3; ++k) ax[k] = a[k] - c[k], bx[k] = b[k] - c[k];
  GObj* e = stored(ellipseMake(1, c.data(), ax, bx, 0, 2 * M_PI));
  ASSERT_EQ(snap("o", 150, 88), 0);
  EXPECT_EQ(state.code, 'o');
  EXPECT_EQ(state.obj, e);
  // Found to the query's tolerance, a tenth of a pixel.
  expectAt(at(150, 90), 0.1 * std::hypot(ux[0], ux[1]));
  ellipseExit();
}

TEST_F(Snap, AlignmentAlongAQuarterTurn) {
  setPrev(at(150, 140));
  ASSERT_EQ(snap("a o", 152, 100), 0);
  EXPECT_EQ(state.code, 'o');
  EXPECT_NEAR(state.point[0], at(150, 140)[0], 1e-12);
  EXPECT_NEAR(state.point[1], at(150, 100)[1], 1e-9);
  // Too far off the direction: nothing.
  ASSERT_EQ(snap("a o", 162, 100), 0);
  EXPECT_EQ(state.code, 'n');
}

TEST_F(Snap, GridLinesCrossAtAGridPoint) {
  gridInit();
  uint8_t slice[kDocGridBytes] = {};
  gridDocEvent(1, slice);
  gridDocEvent(4, slice);
  View* view = vwGetCurView();
  // Grid lines ten pixels apart, one through the origin.
  GridRec g = gridLoad(slice);
  g.spacing = static_cast<float>(10 * std::hypot(ux[0], ux[1]));
  g.ticks = 1;
  gridStore(slice, g);
  double point[3] = {std::round(origin[0] / g.spacing) * g.spacing, std::round(origin[1] / g.spacing) * g.spacing, 0};
  int32_t px[2];
  vwWorldToPixel(point, px);

  ASSERT_EQ(snap("g i", px[0] + 2, px[1] - 2), 0);
  EXPECT_EQ(state.code, 'n') << "the view does not show the grid";
  view->flags |= kViewGrid;
  ASSERT_EQ(snap("g i", px[0] + 2, px[1] - 2), 0);
  EXPECT_EQ(state.code, 'g');
  EXPECT_EQ(state.objCount, 0);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(state.point[k], point[k], 1e-6) << k;
  view->flags &= static_cast<uint16_t>(~kViewGrid);
  gridDocEvent(2, slice);
  gridReset();
}

TEST_F(Snap, RoundingStaysInsideThePixel) {
  for (const char* letters : {"r", "R"}) {
    SCOPED_TRACE(letters);
    ASSERT_EQ(snap(letters, 137, 61), 0);
    EXPECT_EQ(state.code, 'n');
    int32_t px[2];
    vwWorldToPixel(state.point, px);
    EXPECT_LE(std::abs(px[0] - 137), 1);
    EXPECT_LE(std::abs(px[1] - 61), 1);
  }
}

TEST_F(Snap, ManyObjectsUnderTheCursor) {
  for (int i = 0; i < 600; ++i) segment(at(140, 100 + (i % 7) * 0.5), at(160, 100 + (i % 5) * 0.5));
  const int64_t before = daSnapAllocations();
  ASSERT_EQ(snap("e o", 150, 100), 0);
  EXPECT_EQ(daSnapAllocations(), before) << "no copies or construction lines";
  EXPECT_EQ(state.code, 'o');
  EXPECT_EQ(daSnapCandidates(), kSnapMaxCands);
  // An alignment line is one allocation.
  setPrev(at(150, 140));
  ASSERT_EQ(snap("a", 150, 100), 0);
  EXPECT_EQ(daSnapAllocations(), before) << "the candidate list is full";
}

TEST_F(Snap, AMovedMouseAbandonsASlowSnap) {
  // Enough ends that each 'e' is worth a look at the clock.
  for (int i = 0; i < 300; ++i) segment(at(146, 100), at(160, 100));
  static int32_t erased = 0;
  trackSnapSeams.clearFeedback = [](int32_t) { return ++erased; };
  // Each letter finds the clock a second later.
  trackSnapSeams.disabled = [] {
    platform::testing::advanceClock(1000);
    return 0u;
  };
  SetCursorPos(163, 100);
  daBegin(&state);
  erased = 0;
  EXPECT_EQ(snapAgain("eeee", 150, 100), -1);
  EXPECT_EQ(state.objCount, 0);
  EXPECT_GT(erased, 0) << "the feedback is erased";
  SetCursorPos(161, 100);
  EXPECT_EQ(snapAgain("ee", 150, 100), 0) << "12 pixels away the snap goes on";
  EXPECT_EQ(state.code, 'e');
}

TEST_F(Snap, TheAutoBuiltIn) {
  segment(at(147, 100), at(155, 100));

  ASSERT_EQ(run("[150 100] (e o) aAuto"), 0);
  const std::vector<double> p = popReals();
  ASSERT_EQ(p.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], at(147, 100)[k], 1e-9);
  // A remembered end would make 'A' align with it.
  memory().clear();
  ASSERT_EQ(run("[150 130] () aAuto"), 0);
  const std::vector<double> q = popReals();
  ASSERT_EQ(q.size(), 3u);
  int32_t px[2];
  vwWorldToPixel(q.data(), px);
  EXPECT_LE(std::abs(px[0] - 150), 1) << "the default string's 'r' rounds within the pixel";
  EXPECT_LE(std::abs(px[1] - 130), 1);
}

// ---- The pick hooks -------------------------------------------------------------------------

TEST_F(Snap, PickSegmentsAgainstTheRectangle) {
  double* was = ctmCurOut();
  double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ctmSetCurOut(identity);
  const RECT r{10, 10, 20, 20};
  pickSetRect(&r);
  struct Case {
    double x0, y0, x1, y1;
    bool hit;
  } cases[] = {
      {0, 15, 30, 15, true},   // across, ends outside on opposite sides
      {0, 0, 5, 30, false},    // wholly left
      {0, 0, 30, 30, true},    // through the corner diagonal
      {0, 15, 15, 0, false},   // past the corner
      {15, 15, 40, 40, true},  // starts inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
    pickTakeHit();
    const double a[3] = {c.x0, c.y0, 0}, b[3] = {c.x1, c.y1, 0};
    const int rc = pickMoveTo(a) ? -1 : pickLineTo(b);
    EXPECT_EQ(rc != 0, c.hit);
    EXPECT_EQ(pickTakeHit() != 0, c.hit);
  }
  // A point 10^9 pixels away at high zoom, and a segment between two such.
  double zoom[16] = {1e12, 0, 0, 0, 0, 1e12, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ctmSetCurOut(zoom);
  const double far[3] = {1e-3, 1e-3, 0}, left[3] = {-1, 15e-12, 0}, right[3] = {1, 15e-12, 0};
  EXPECT_EQ(pickMoveTo(far), 0);
  EXPECT_EQ(pickMoveTo(left), 0);
  EXPECT_NE(pickLineTo(right), 0) << "crosses the rectangle";
  pickTakeHit();
  // A filled triangle round the rectangle hits.
  ctmSetCurOut(identity);
  const double tri[3][3] = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
  EXPECT_EQ(pickPolygon(3, tri), 1);
  EXPECT_EQ(pickTakeHit(), 1);
  const double away[3][3] = {{50, 50, 0}, {60, 50, 0}, {50, 60, 0}};
  EXPECT_EQ(pickPolygon(3, away), 0);
  ctmSetCurOut(was);
}

}  // namespace

namespace {
// The line tool with the snapper wired: a drag still makes one line.
TEST_F(Snap, LineTrackWithTheSnapperMakesALine) {
  ASSERT_EQ(run("aNewCurrent"), 0);
  queue({POINT{100, 100}, POINT{150, 100}, POINT{200, 100}});
  ASSERT_EQ(run("[100 100] 10 aLineTrack"), 0);
  ASSERT_EQ(vars()->curCount, 1);
}
}  // namespace

namespace {
// A press and release without a move keeps what the press snapped to.
TEST_F(Snap, AStillClickKeepsTheSnappedObject) {
  GObj* l = segment(at(100, 100), at(200, 100));
  std::strcpy(snapState()->snapStr, "e");
  snapState()->hitRadius = 8;
  queue({POINT{103, 100}});
  const int32_t press[2] = {103, 100};
  ieTrack(press, [](IePoint*, int32_t, const IePoint*, int32_t, void*) { return 0; }, nullptr, 1, nullptr);
  IePoint* pts = nullptr;
  int32_t n = 0;
  ieGetPtBuf(&pts, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(pts[0].obj, l);
  EXPECT_EQ(pts[0].code, 'e');
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(pts[0].point[k], at(100, 100)[k], 1e-9);
  ieClear();
}

// A drag away from a hovered point on a circle: along its tangent there makes
// a line tangent to the circle, across it a perpendicular one, each ending
// where the drag ended (not a plain line from the pressed point).
TEST_F(Snap, ADragFromACurveStartsAPerpendicularOrATangent) {
  struct Row {
    POINT to;
    bool tangent;
  };
  const Row rows[] = {{{200, 90}, true}, {{170, 40}, false}};
  const auto c = at(150, 150);
  const double r = 50 * std::hypot(uy[0], uy[1], uy[2]);  // its top at pixel (150, 100)
  arcAbout(c, r);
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
    s->screen[0] = 150;
    s->screen[1] = 100;
    ASSERT_EQ(daSnap(s), 0);
    ASSERT_EQ(s->code, 'o');
    // The start resolves at the drag's first step and stays.
    queue({POINT{150, 100}, row.to, row.to});
    ASSERT_EQ(run("[150 100] 0 aLineTrack"), 0);
    // The start point (on ".temp") and the line.
    ASSERT_EQ(vars()->curCount, 2);
    GObj* made = vars()->curObjs[1];
    ASSERT_EQ(made->head.cls, lineClass());
    double ends[2][3];
    objEvalPt(made, 0, ends[0]);
    objEvalPt(made, 1, ends[1]);
    const auto e = at(row.to.x, row.to.y);
    const int far = vectDist(3, ends[0], e.data()) < vectDist(3, ends[1], e.data()) ? 1 : 0;
    EXPECT_LT(vectDist(3, ends[1 - far], e.data()), 1e-9);
    double radial[3], along[3];
    vectSub3(ends[far], c.data(), radial);
    vectSub3(e.data(), ends[far], along);
    EXPECT_NEAR(vectMag(3, radial), r, 1e-9 * r);
    const double scale = vectMag(3, radial) * vectMag(3, along);
    if (row.tangent) {
      EXPECT_NEAR(vectDot3(radial, along), 0, 1e-9 * scale);
    } else {
      EXPECT_NEAR(radial[0] * along[1] - radial[1] * along[0], 0, 1e-9 * scale);
    }
  }
  trackSnapSeams.hoverPoint = hover;
}
}  // namespace
