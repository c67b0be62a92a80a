// The arc and circle tools over scripted mouse input, the tracking steps
// of the centre-point and tangent arcs, the tangent arc of the line tool,
// the feedback setups and the guide circle of a centre arc's point edit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/arcsub.h"
#include "classes/arctool.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/sieve.h"
#include "model/tbl.h"
#include "fe/name.h"
#include "fe/string.h"
#include "tests/tools/tools_testing.h"
#include "view/doc.h"
#include "view/undo.h"

namespace {

using V = std::vector<double>;

V pt(Vertex* v) {
  double p[3];
  vertexPoint(v, p);
  return {p[0], p[1], p[2]};
}
V world(int32_t x, int32_t y) {
  const int32_t pixel[2] = {x, y};
  V w(3);
  vwScreenToWPlane(pixel, w.data());
  return w;
}
double dist(const V& a, const V& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
void expectNear(const V& got, const V& want, double tol, const char* what) {
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " [" << k << "]";
}

class ArcTools : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    ASSERT_EQ(run("/EnableUpdateArc 0 def /aFeedBoxShowDim { /shown true store } def /shown false def "
                  "/aArc3Feedback { /aArc3Feedback } def /aCenterPointArcFeedback { /aCenterPointArcFeedback } def "
                  "/CircleFeedback { /CircleFeedback } def /aArcTanPtFeedback { /aArcTanPtFeedback } def"),
              0);
  }
  // Runs a tool: its answer, and the one object of the group it left.
  bool tool(const std::string& script, GObj** made) {
    *made = nullptr;
    const int32_t depth = feOperandStack->top;
    EXPECT_EQ(run(script), 0) << script;
    FeObj answer;
    fePopOpStack(&answer);
    const bool ok = feIs(&answer, FeType::Bool) && answer.i;
    if (feOperandStack->top > depth) {
      FeObj g;
      fePopOpStack(&g);
      void* rec = nullptr;
      EXPECT_EQ(feFobConvert(&g, "group", &rec), 0);
      int32_t n = 0;
      grpForEach(static_cast<Group*>(rec), [&](GObj* m) {
        *made = m;
        ++n;
        return 0;
      });
      EXPECT_EQ(n, 1);
      if (*made) keep(*made), objRef(*made);
      feFree(&g);
    }
    EXPECT_EQ(feOperandStack->top, depth);
    return ok;
  }
};

TEST_F(ArcTools, CircleAcrossTwoPoints) {
  queue({POINT{100, 100}, POINT{140, 100}, POINT{140, 120}});
  GObj* made = nullptr;
  ASSERT_TRUE(tool("[100 100] false [0 0 0] aCircle2Pt", &made));
  ArcObj* c = arcOf(made);
  ASSERT_NE(c, nullptr);
  const V p = world(100, 100), q = world(140, 120);
  EXPECT_EQ(c->g.head.cls, arcctrClass());
  EXPECT_EQ(c->sweep, 1);
  EXPECT_NEAR(c->radius, dist(p, q) / 2, 1e-9);
  expectNear(pt(c->centre), {(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, 0}, 1e-9, "centre");
  expectNear(pt(c->start), p, 1e-9, "through the first");
  EXPECT_FALSE(made->flags & kGobjInSieve);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(ieTrackModeGet(), 0);
}

TEST_F(ArcTools, CircleOfTheFixedSizeAtOneClick) {
  struct Row {
    const char* script;
    double radius;
    bool centredOnClick;
  } rows[] = {
      {"[100 100] true [2 0 0] aCircleCtrPt", 1, true},  // the vector is a diameter
      {"[100 100] true [0 2 0] aCircle2Pt", 1, false},   // the vector runs across it
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    queue({POINT{100, 100}});
    GObj* made = nullptr;
    ASSERT_TRUE(tool(r.script, &made));
    ArcObj* c = arcOf(made);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->radius, r.radius, 1e-12);
    const V p = world(100, 100);
    expectNear(pt(c->centre), r.centredOnClick ? p : V{p[0], p[1] + 1, p[2]}, 1e-12, "centre");
  }
  // Without the fixed size a click alone is not a circle.
  queue({POINT{100, 100}});
  GObj* made = nullptr;
  EXPECT_FALSE(tool("[100 100] false [0 0 0] aCircleCtrPt", &made));
  EXPECT_EQ(made, nullptr);
  ieClear();
}

TEST_F(ArcTools, CentrePointArcFromThreePoints) {
  // Centre, then a drag to the start: two points, no arc yet.
  queue({POINT{100, 100}, POINT{150, 100}, POINT{160, 100}});
  GObj* made = nullptr;
  EXPECT_FALSE(tool("[100 100] () aCtrPtArc", &made));
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(ieTrackModeGet(), kIeModeFirstAgain);
  // The end, below the centre on the screen: a clockwise quarter.
  queue({POINT{100, 160}});
  ASSERT_TRUE(tool("[100 160] () aCtrPtArc", &made));
  ArcObj* a = arcOf(made);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->g.head.cls, arcctrClass());
  const V c = world(100, 100), s = world(160, 100);
  expectNear(pt(a->centre), c, 1e-9, "centre");
  expectNear(pt(a->start), s, 1e-9, "start");
  EXPECT_NEAR(a->radius, dist(c, s), 1e-9);
  EXPECT_NEAR(a->sweep, 0.25, 1e-9);
  EXPECT_TRUE(arcIsClockwise(a));
  EXPECT_NEAR(ieLast().angle, -0.25, 1e-9);
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(made->flags & kGobjInSieve);
}

// The third point's steps, as tracking hands them to the class.
TEST_F(ArcTools, TheEndAcrossTheStartTurnsTheTrackedArcRound) {
  IePoint b[3] = {};
  vectSet3(b[1].point, 2, 0, 0);
  GObj* made = nullptr;
  auto step = [&](double turns, bool first) {
    const IePoint previous = b[2];
    vectSet3(b[2].point, 2 * std::cos(2 * M_PI * turns), 2 * std::sin(2 * M_PI * turns), 0);
    IeTrackRec rec{3, b, first ? nullptr : &previous, snapState()};
    objMeth(arcctrClass(), objmTrack, nullptr, first ? 0 : 1, reinterpret_cast<intptr_t>(&rec),
            reinterpret_cast<intptr_t>(&made));
    return arcOf(made);
  };
  ArcObj* a = step(0.1, true);
  ASSERT_NE(a, nullptr);
  keep(made);
  EXPECT_FALSE(arcIsClockwise(a));
  EXPECT_NEAR(a->sweep, 0.1, 1e-12);
  // Back towards the start, still on its side: the sense holds.
  EXPECT_NEAR(step(0.02, false)->sweep, 0.02, 1e-12);
  EXPECT_EQ(arcOf(made), a);
  // Across it: the arc turns round rather than sweeping nearly a turn.
  step(-0.03, false);
  EXPECT_TRUE(arcIsClockwise(a));
  EXPECT_NEAR(a->sweep, 0.03, 1e-12);
  step(-0.3, false);
  EXPECT_NEAR(a->sweep, 0.3, 1e-12);
  // Round the far side the sense stays: a long arc.
  step(0.45, false);
  EXPECT_TRUE(arcIsClockwise(a));
  EXPECT_NEAR(a->sweep, 0.55, 1e-12);
}

TEST_F(ArcTools, TangentArcFromTheLastLine) {
  ASSERT_EQ(run("aNewCurrent [0 0 0] aAddStartPoint 0 [2 0 0] aAddLine"), 0);
  const double end[3] = {4, 2, 0};
  int32_t pixel[2];
  vwWorldToPixel(end, pixel);
  const V at = world(pixel[0], pixel[1]);
  queue({POINT{pixel[0], pixel[1]}});
  ASSERT_EQ(run("[" + std::to_string(pixel[0]) + " " + std::to_string(pixel[1]) + "] 1 aLineTrack"), 0);
  ASSERT_EQ(vars()->curCount, 3);
  ArcObj* a = arcOf(vars()->curObjs[2]);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->g.head.cls, arctanClass());
  EXPECT_TRUE(a->g.flags & kGobjInSieve);
  expectNear(pt(a->start), {2, 0, 0}, 0, "start");
  expectNear(pt(a->fourth), {4, 0, 0}, 0, "handle along the line");
  expectNear(pt(a->end), at, 0, "end");
  // Leaving the line along it: the centre lies straight above the start.
  const V c = pt(a->centre);
  EXPECT_NEAR(c[0], 2, 1e-9);
  EXPECT_NEAR(dist(c, {2, 0, 0}), dist(c, at), 1e-9);
  expectNear(V(vars()->curPt, vars()->curPt + 3), at, 1e-12, "current point");
}

TEST_F(ArcTools, TangentArcToolTakesStartHandleAndEnd) {
  queue({POINT{100, 100}, POINT{150, 100}, POINT{160, 100}});
  GObj* made = nullptr;
  EXPECT_FALSE(tool("[100 100] aMakeTanPtArc", &made));
  queue({POINT{160, 40}});
  ASSERT_TRUE(tool("[160 40] aMakeTanPtArc", &made));
  ArcObj* a = arcOf(made);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->g.head.cls, arctanClass());
  expectNear(pt(a->fourth), world(160, 100), 1e-9, "handle");
  EXPECT_FALSE(arcIsClockwise(a));
  EXPECT_EQ(count(), 0);
}

TEST_F(ArcTools, FeedbackSetupsHandTheirValuesToTheScript) {
  ASSERT_EQ(run("/fb null def /fbProc null def /aFeedbackSetup { /fbProc exch store /fb exch store } def"), 0);
  const double s[3] = {2, 0, 0}, c[3] = {0, 0, 0}, e[3] = {0, 2, 0}, m[3] = {1, 1, 0}, n[3] = {0, 0, 1};
  GObj* tan = nullptr;
  arctanSet(&tan, s, m, e);
  struct Row {
    GObj* obj;
    const char* proc;
    int32_t count;
  } rows[] = {
      {keep(makeArc(s, c, e, n)), "aCenterPointArcFeedback", 6},
      {keep(circle2Pt(c, s, n)), "CircleFeedback", 4},
      {keep(arcMake3Pt(s, m, e, 0)), "aArc3Feedback", 9},
      {keep(tan), "aArcTanPtFeedback", 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.proc);
    ASSERT_EQ(run("/shown false store"), 0);
    objSend(r.obj, objmFeedbackSetup);
    ASSERT_EQ(run("fbProc"), 0);
    FeObj proc;
    fePopOpStack(&proc);
    const char* text = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(feIs(&proc, FeType::Name));
    feNameText(feValName(&proc), &text, &length);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), r.proc);
    ASSERT_EQ(run("fb length shown"), 0);
    FeObj shown;
    fePopOpStack(&shown);
    EXPECT_TRUE(shown.i);
    EXPECT_EQ(popReal(), r.count);
  }
  // The centre arc's radius, start angle and sweep as the user reads them.
  ASSERT_EQ(run("fb length"), 0);
  popReal();
  objSend(rows[0].obj, objmFeedbackSetup);
  ASSERT_EQ(run("fb 3 get fb 5 get"), 0);
  FeObj sweep, radius;
  fePopOpStack(&sweep);
  fePopOpStack(&radius);
  ASSERT_TRUE(feIs(&radius, FeType::String));
  auto text = [](const FeObj& v) {
    const char* bytes = nullptr;
    int32_t n = 0;
    feValString(&v, &bytes, &n);
    return std::string(bytes, static_cast<size_t>(n));
  };
  EXPECT_EQ(text(radius).substr(0, 1), "2") << text(radius);
  EXPECT_EQ(text(sweep).substr(0, 2), "90") << text(sweep);
  feFree(&sweep);
  feFree(&radius);
}

// The guide circle lives from the edit's begin to its end, on ".temp", and
// an undo of the edit does not bring it back.
TEST_F(ArcTools, TheGuideCircleLivesOnlyWhileAnEndIsDragged) {
  undoOn("arctool-undo");
  const double st[3] = {2, 0, 0}, c[3] = {0, 0, 0}, e[3] = {0, 2, 0}, n[3] = {0, 0, 1};
  GObj* arc = makeArc(st, c, e, n);
  objStore(arc);
  ArcObj* a = arcOf(arc);
  for (int32_t mask : {5, 2}) {
    arcSetSelection(a, mask);
    objEditBegin(arc, 0);
    EXPECT_EQ(a->guide, nullptr) << mask;
    objEditEnd(arc, 0);
  }
  arcSetSelection(a, 4);
  ASSERT_EQ(run("aUndoStart"), 0);
  undoRemember(arc, 1);  // as the point drag does before an edit
  objEditBegin(arc, 0);
  GObj* guide = a->guide;
  ASSERT_NE(guide, nullptr);
  objRef(guide);
  EXPECT_TRUE(guide->flags & kGobjInSieve);
  EXPECT_EQ(guide->style, 1);
  int32_t temp = -1;
  ASSERT_EQ(tblName2Num(layerCurTable(), ".temp", 5, 0, &temp), 0);
  EXPECT_EQ(guide->layer, temp);
  ArcObj* g = arcOf(guide);
  EXPECT_EQ(g->sweep, 1);
  EXPECT_NEAR(g->radius, 2, 1e-12);
  expectNear(pt(g->start), {2, 0, 0}, 0, "through the start");
  const double v[3] = {0, 1, 0};
  objPtMove(arc, v, 0, 0);
  objEditEnd(arc, 0);
  EXPECT_EQ(a->guide, nullptr);
  EXPECT_FALSE(guide->flags & kGobjInSieve);
  ASSERT_EQ(run("aUndoStart aUndo"), 0);
  EXPECT_FALSE(guide->flags & kGobjInSieve);
  EXPECT_NEAR(a->radius, 2, 1e-12);  // the edit itself undone
  objDeRefT(&guide);
  undoOff();
}

}  // namespace
