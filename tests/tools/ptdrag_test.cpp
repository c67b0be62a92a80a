// The point drag engine over the test sheet with scripted mouse paths, and
// the typed transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "classes/clstool.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "tests/tools/ptsel_testing.h"
#include "tools/ptdrag.h"
#include "tools/ptsel.h"
#include "tools/sel.h"
#include "tools/snap.h"

namespace {

using ptsel_testing::PointTools;

// Drags selected lines along scripted mouse paths and compares their ends with points derived from
// the same pixel-to-world mapping. Each drag test makes and selects lines, queues a path, runs the
// drag on the selection and then reads back the geometry, the flags and the value given to the
// script hook. The typed-transform tests build a matrix or run a script call instead; one of them
// needs a real drag first, because the side of the last parallel drag is kept as state and changes
// the next matrix.
class PtDrag : public PointTools {
 protected:
  void SetUp() override {
    PointTools::SetUp();
    snapConnect();
    ptDragReset();
    // All four move, rotate, expand and parallel hooks share one procedure, which keeps its
    // operand in last and counts the calls in hooks. A test can thus read what the drag reported,
    // whichever method ran.
    ASSERT_EQ(run("/hooks 0 def /last null def /hook { /last exch def /hooks hooks 1 add def } def "
                  "/aPointMoveHook { hook } def /aPointRotateHook { hook } def "
                  "/aPointExpandHook { hook } def /aPointParallelHook { hook } def"),
              0);
  }
  void TearDown() override {
    snapStateFree();
    trackSnapSeamsReset();
    PointTools::TearDown();
  }
  static void world(int32_t x, int32_t y, double out[3]) {
    const int32_t px[2] = {x, y};
    vwScreenToWPlane(px, out);
  }
  // Inserts and selects the line as well as making it, because the drags work on the current
  // selection. The casts between the line and its header rely on the header being the record's
  // first member.
  LineObj* segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double p[3], q[3];
    world(x0, y0, p);
    world(x1, y1, q);
    GObj* o = lineMake(p, q);
    sieveInsert(m->sieve, o);
    objSelect(o, 1);
    return reinterpret_cast<LineObj*>(o);
  }
  // Parameter 0 gives the line's start and 1 its end.
  static void ends(LineObj* l, double a[3], double b[3]) {
    objEvalPt(&l->g, 0, a);
    objEvalPt(&l->g, 1, b);
  }
  static void expectNear(const double a[3], const double b[3], const char* what) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-6) << what << " [" << k << "]";
  }
  // Drags the selection from the probe through the path.
  static int32_t drag(const double point[3], POINT probe, std::vector<POINT> path, int32_t method, int32_t copy) {
    // The path has to be queued before the drag starts, as the drag takes its mouse input from the
    // queue while it runs.
    queue(std::move(path));
    Group* g = ptSelGroup();
    // The reference keeps the group alive through the drag and is dropped afterwards. With nothing
    // selected there may be no group, and the null is passed on as it is.
    if (g) objRef(g);
    const int32_t at[2] = {probe.x, probe.y};
    const int32_t rc = ptDragXform(point, at, method, copy, g);
    if (g) objDeRefT(&g);
    return rc;
  }
  // Counts through the sieve's enumeration, whose callback returns 0 so that it goes on to the
  // next object.
  int32_t objects() const {
    int32_t n = 0;
    sieveEnum(
        m->sieve,
        [](GObj*, void* d) {
          ++*static_cast<int32_t*>(d);
          return 0;
        },
        &n, -1, nullptr, 0, 0);
    return n;
  }
  // A move leaves three reals in last, while a rotation or an expansion leaves a single number.
  // The array form is tried first, with n giving the room in r and then the count read; if that
  // fails the value is read as a number. The result is empty if neither fits.
  std::vector<double> lastHook() {
    if (run("last") != 0) return {};
    FeObj v;
    fePopOpStack(&v);
    double r[3];
    int32_t n = 3;
    std::vector<double> out;
    if (feValReals(&v, &n, r) == 0) out.assign(r, r + n);
    else if (double d = 0; feValNum(&v, &d) == 0) out.push_back(d);
    feFree(&v);
    return out;
  }
};

TEST_F(PtDrag, AMoveOfTenPixelsMovesTheLineByTheWorldVector) {
  LineObj* l = segment(100, 100, 160, 100);
  double a0[3], b0[3], w0[3], w1[3], step[3];
  ends(l, a0, b0);
  // The expected step is the world vector between pixels 160 and 170 on the same row, so the test
  // doesn't assume a scale.
  world(160, 100, w0);
  world(170, 100, w1);
  vectSub3(w1, w0, step);
  ASSERT_EQ(drag(nullptr, {160, 100}, {{163, 100}, {166, 100}, {170, 100}}, kPtMove, 0), 0);
  double a1[3], b1[3], want[3];
  ends(l, a1, b1);
  expectNear(a1, vectAdd3(a0, step, want), "start");
  expectNear(b1, vectAdd3(b0, step, want), "end");
  const std::vector<double> hook = lastHook();
  ASSERT_EQ(hook.size(), 3u);
  EXPECT_NEAR(hook[0], step[0], 1e-6);
  EXPECT_NEAR(hook[1], step[1], 1e-6);
  EXPECT_EQ(ptDragMoved(), 1);
  // The mark set on objects during a drag must be gone afterwards, while the selection stays.
  EXPECT_FALSE(l->g.flags & kGobjDragged);
  EXPECT_TRUE(l->g.flags & kGobjSelected);
}

TEST_F(PtDrag, RotateAQuarterTurnAboutTheCentre) {
  LineObj* l = segment(170, 100, 230, 100);
  double c[3], want[3];
  world(150, 100, c);
  // Eight steps along a circle of 80 pixels. At i = 8 the angle is a quarter turn and the pixel is
  // (150, 20), straight above the centre; the sine is subtracted because screen y grows downwards.
  std::vector<POINT> path;
  for (int i = 1; i <= 8; ++i) {
    const double t = 0.25 * i / 8 * 2 * M_PI;
    path.push_back({static_cast<LONG>(std::lround(150 + 80 * std::cos(t))),
                    static_cast<LONG>(std::lround(100 - 80 * std::sin(t)))});
  }
  double a0[3], b0[3];
  ends(l, a0, b0);
  ASSERT_EQ(drag(c, {230, 100}, path, kPtRotate, 0), 0);
  // Pixels are not square on the test sheet: the line keeps its world
  // lengths and turns to point straight up from the centre.
  double a[3], b[3];
  ends(l, a, b);
  expectNear(b, vectAdd3(c, vectSet3(want, 0, PtDistance3(b0, c), 0), want), "end");
  expectNear(a, vectAdd3(c, vectSet3(want, 0, PtDistance3(a0, c), 0), want), "start");
  const std::vector<double> hook = lastHook();
  ASSERT_EQ(hook.size(), 1u);
  // The hook receives the angle in turns, so a quarter is 0.25. Its sign is left open.
  EXPECT_NEAR(std::fabs(hook[0]), 0.25, 1e-9);
}

TEST_F(PtDrag, ExpandTwiceAboutTheCentre) {
  LineObj* l = segment(170, 100, 190, 100);
  double c[3], want[3];
  world(150, 100, c);
  // The drag starts 40 pixels from the centre and ends 80 from it, which gives the factor 2. The
  // line's start goes from 20 to 40 pixels out, to x = 190, and its end from 40 to 80, to x = 230.
  ASSERT_EQ(drag(c, {190, 100}, {{200, 100}, {215, 100}, {230, 100}}, kPtExpand, 0), 0);
  double a[3], b[3];
  ends(l, a, b);
  world(190, 100, want);
  expectNear(a, want, "start");
  world(230, 100, want);
  expectNear(b, want, "end");
  const std::vector<double> hook = lastHook();
  ASSERT_EQ(hook.size(), 1u);
  EXPECT_NEAR(hook[0], 2.0, 1e-9);
}

TEST_F(PtDrag, AReleaseUnderEightPixelsChangesNothing) {
  // The path ends 7 pixels from where it began, one short of the threshold. The copying round must
  // also leave the object count as it was.
  for (int32_t copy : {0, 1}) {
    LineObj* l = segment(100, 60 + 40 * copy, 160, 60 + 40 * copy);
    double a0[3], b0[3], a1[3], b1[3];
    ends(l, a0, b0);
    const int32_t before = objects();
    ASSERT_EQ(drag(nullptr, {130, 60 + 40 * copy}, {{133, 60 + 40 * copy}, {137, 60 + 40 * copy}}, kPtMove, copy),
              0);
    ends(l, a1, b1);
    expectNear(a1, a0, "start");
    expectNear(b1, b0, "end");
    EXPECT_EQ(objects(), before) << copy;
    // After such a release the script query for a transform answers false.
    ASSERT_EQ(run("aPointXformTest"), 0);
    FeObj v;
    fePopOpStack(&v);
    EXPECT_TRUE(feIs(&v, FeType::Bool));
    EXPECT_EQ(feValBool(&v), 0) << copy;
    feFree(&v);
    // Deselected so that the next round drags its own line alone.
    objSelect(&l->g, 0);
  }
}

TEST_F(PtDrag, ABreakWhileCopyingLeavesNoCopyAndTheSelection) {
  LineObj* l = segment(100, 100, 160, 100);
  LineObj* pts = segment(100, 140, 160, 140);
  objSelect(&pts->g, 0);
  // One line is selected as a whole and the other by its end point alone, so the interrupted drag
  // has both kinds of selection to restore. The mask is 2 because point 1 is bit 1.
  objPtSelect(&pts->g, 0, 1, 1);
  pts->g.flags |= kGobjPtsSelected;
  const int32_t before = objects();
  // The break comes as the second object is copied.
  static int32_t polls;
  polls = 0;
  classToolSeams.spin = [](int32_t) { return ++polls == 2; };
  EXPECT_EQ(drag(nullptr, {130, 100}, {{140, 100}, {150, 100}}, kPtMove, 1), kPtDragInterrupt);
  EXPECT_EQ(objects(), before);
  EXPECT_TRUE(l->g.flags & kGobjSelected);
  EXPECT_EQ(pts->mask, 2);
  EXPECT_FALSE((l->g.flags | pts->g.flags) & kGobjDragged);
  EXPECT_EQ(ptOpModeGet(), kPtOpNone);
  EXPECT_EQ(ptDragMoved(), 0);
}

TEST_F(PtDrag, ACopyDragStoresMovedCopiesAndKeepsTheOriginal) {
  LineObj* l = segment(100, 100, 160, 100);
  double a0[3], b0[3];
  ends(l, a0, b0);
  const int32_t before = objects();
  ASSERT_EQ(drag(nullptr, {130, 100}, {{140, 100}, {150, 100}}, kPtMove, 1), 0);
  // Exactly one object is added; the original stays where it was and loses its selection to the
  // copy.
  EXPECT_EQ(objects(), before + 1);
  double a1[3], b1[3];
  ends(l, a1, b1);
  expectNear(a1, a0, "original start");
  EXPECT_FALSE(l->g.flags & kGobjSelected) << "the copy carries the selection";
}

TEST_F(PtDrag, TypedTransformMatrices) {
  // The point o is the centre for rotating and expanding and the direction for a parallel move.
  // When dragging by points, a and b are the from and to positions; the methods with a typed
  // amount take it from value.
  struct Case {
    int32_t method;
    double value;
    double o[3], a[3], b[3];
    double in[3];
    double out[3];
    int32_t rc;
  };
  // Worked rows: the move adds b - a = (3, 4). The rotation about (1, 0) turns a's direction onto
  // b's, a quarter turn, so (3, 0) goes to (1, 2). The expansion about (1, 1) has distances 1 and
  // 3, so the offset (1, 1) becomes (3, 3) and the point (4, 4). A target only 0.0005 from the
  // centre is refused, and so are methods 4 and 8.
  const Case cases[] = {
      {kPtMove, 0, {0, 0, 0}, {1, 1, 0}, {4, 5, 0}, {0, 0, 0}, {3, 4, 0}, 0},
      {kPtRotate, 0, {1, 0, 0}, {2, 0, 0}, {1, 3, 0}, {3, 0, 0}, {1, 2, 0}, 0},
      {kPtExpand, 0, {1, 1, 0}, {2, 1, 0}, {4, 1, 0}, {2, 2, 0}, {4, 4, 0}, 0},
      {kPtExpand, 0, {0, 0, 0}, {1, 0, 0}, {0.0005, 0, 0}, {1, 0, 0}, {1, 0, 0}, -1},
      {kPtRotateBy, 0.25, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0},
      {kPtExpandBy, 3, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {4, 0, 0}, 0},
      {kPtParallelBy, 2, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {5, 5, 0}, {5, 7, 0}, 0},
      {kPtMoveX, 2, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {3, 1, 1}, 0},
      {kPtMoveY, -2, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, -1, 1}, 0},
      {8, 1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, -1},
      {4, 1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, -1},
  };
  for (const Case& c : cases) {
    double m[16], p[3];
    EXPECT_EQ(ptXformBuild(c.o, c.a, c.b, c.value, c.method, m), c.rc) << c.method;
    // After a refusal the matrix is not read, since it may never have been filled in.
    if (c.rc != 0) continue;
    vectXform3(c.in, m, p);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.out[k], 1e-9) << c.method << " [" << k << "]";
  }
}

TEST_F(PtDrag, TypedParallelDistanceFollowsTheLastDragSide) {
  // pb - (pb - pa) = pa after a positive drag; pb - (pa - pb) after a
  // negative one.
  const double dir[3] = {0, 1, 0}, a[3] = {0, 1, 0}, b[3] = {0, 4, 0}, in[3] = {0, 0, 0};
  double m[16], p[3];
  ASSERT_EQ(ptXformBuild(dir, a, b, 0, kPtParallel, m), 0);
  vectXform3(in, m, p);
  EXPECT_NEAR(p[1], 1, 1e-12);
  LineObj* l = segment(100, 100, 160, 100);
  (void)l;
  double d[3];
  world(0, 0, d);
  const double up[3] = {0, 1, 0};
  // A parallel drag downwards on the screen leaves the side flag set.
  ASSERT_EQ(drag(up, {130, 100}, {{130, 110}, {130, 120}}, kPtParallel, 0), 0);
  ASSERT_EQ(ptParallelSide(), 1);
  ASSERT_EQ(ptXformBuild(dir, a, b, 0, kPtParallel, m), 0);
  vectXform3(in, m, p);
  EXPECT_NEAR(p[1], 7, 1e-12);
}

TEST_F(PtDrag, TypedRotateOfTheSelectionByAQuarterTurn) {
  LineObj* l = segment(150, 100, 200, 100);
  double c[3], a0[3], b0[3];
  ends(l, a0, b0);
  vectCopy3(a0, c);
  // The centre is the line's own start, so that end stays put and the other swings to the same x.
  // std::to_string writes six decimals, which rounds the centre and calls for the looser 1e-4
  // below.
  ASSERT_EQ(run("[" + std::to_string(c[0]) + " " + std::to_string(c[1]) + " 0] 0.25 1 false aPointXformInc"), 0);
  double a1[3], b1[3];
  ends(l, a1, b1);
  const double len = PtDistance3(a0, b0);
  EXPECT_NEAR(a1[0], a0[0], 1e-4);
  EXPECT_NEAR(b1[0], a0[0], 1e-4);
  EXPECT_NEAR(std::fabs(b1[1] - a0[1]), len, 1e-4);
}

}  // namespace
