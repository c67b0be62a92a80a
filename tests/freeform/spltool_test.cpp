// The spline tool and the spline built-ins over the tools' test sheet:
// splines drawn by typed points and by scripted mouse drags with snapping,
// their continuation, undo and end, the "lastPt" put, control points added
// by clicking, rational splines from data, curves cut into equal lengths and
// the log of a spline's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "classes/classesc.h"
#include "classes/line.h"
#include "fe/class.h"
#include "freeform/mycurve.h"
#include "freeform/splattr.h"
#include "freeform/splclass.h"
#include "freeform/spleval.h"
#include "freeform/splhandle.h"
#include "freeform/spline.h"
#include "freeform/splinterp.h"
#include "freeform/spltool.h"
#include "freeform/xpoly.h"
#include "model/gobj.h"
#include "model/sieve.h"
#include "platform/win/user.h"
#include "tests/classes/curves_testing.h"
#include "tests/tools/screen_world.h"
#include "tests/tools/tools_testing.h"
#include "tools/snap.h"
#include "view/wplane.h"

namespace {

using Pt = std::vector<double>;

// For points that went through a change of coordinates or an evaluation; values that are merely
// copied are compared with a tolerance of 0 instead.
constexpr double kExact = 1e-9;

std::string logged;
bool toLog(const char* text, int32_t length) {
  logged.append(text, static_cast<size_t>(length));
  return true;
}

class SplineTool : public tools_testing::Tools, public screen_world::ScreenWorld {
 protected:
  void SetUp() override {
    // The seams for curves are filled before the base SetUp runs, and the makers for splines after
    // it. TearDown closes the tool and its helpers before the base TearDown runs.
    curves_testing::wire();
    gobjectSeams.myCurveInit = myCurveInit;
    Tools::SetUp();
    splineSeams.MakeSpline = splMakeSplineObj;
    splineSeams.splMakeSegment = splMakeSegmentObj;
    snapConnect();
    ASSERT_NE(vwGetCurView(), nullptr);
    load();
    SetCursorPos(150, 100);
    // The procedure is replaced by one that adds 1 to kxAnnounced, so announced() can tell how
    // often it was run. The count starts at 0 for each test.
    ASSERT_EQ(run("/aSplineUpdateNameArray { /kxAnnounced kxAnnounced 1 add store } def /kxAnnounced 0 def"), 0);
    // Whatever the setup logged is dropped before the capture starts, so tests see only their own
    // lines.
    logged.clear();
    logSeams.consoleWrite = toLog;
  }
  void TearDown() override {
    logSeamsReset();
    splToolEnd();
    splToolClose();
    xplClose();
    snapStateFree();
    curves_testing::close();
    Tools::TearDown();
    splineExit();
    splSetClass(0);
  }

  // The objects of the model, oldest first.
  std::vector<GObj*> objects() const {
    std::vector<GObj*> out;
    sieveEnum(
        m->sieve,
        [](GObj* o, void* d) {
          // Returning 0 lets the enumeration go on to the next object.
          static_cast<std::vector<GObj*>*>(d)->push_back(o);
          return 0;
        },
        &out, -1, nullptr, 0, 0);
    return out;
  }
  std::vector<Spline*> splines() const {
    std::vector<Spline*> out;
    for (GObj* o : objects())
      if (o->head.cls == splClass()) out.push_back(reinterpret_cast<Spline*>(o));
    return out;
  }
  // The one spline of the model.
  Spline* only() const {
    const std::vector<Spline*> s = splines();
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value. A wrong
    // count is recorded, and the caller gets the first spline or null, so it has to check before
    // using it.
    EXPECT_EQ(s.size(), 1u);
    return s.empty() ? nullptr : s[0];
  }
  // The world point of a work-plane point.
  static Pt world(const Pt& plane) {
    Pt w(3);
    // The mode 0 goes from the work plane to the world; the test of aAddControl uses mode 2 for
    // the way back.
    vwWPXVect(0, plane.data(), nullptr, w.data());
    return w;
  }
  int addPt(const Pt& plane) {
    char text[128];
    // Seventeen significant digits bring a double back unchanged through the text, so the typed
    // point is exactly the one given.
    std::snprintf(text, sizeof text, "[%.17g %.17g %.17g] aAddSplinePt", plane[0], plane[1], plane[2]);
    return run(text);
  }
  // A drag from one pixel to another; the button comes up at the last.
  int drag(POINT from, POINT to) {
    // The queue holds the start, the middle and the end twice: a drag from (22, 57) to (42, 42)
    // passes (32, 49), as the halves are whole pixels.
    queue({from, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}, to, to});
    return run("[" + std::to_string(from.x) + " " + std::to_string(from.y) + "] aTrackSpline");
  }
  static std::vector<Pt> points(Spline* s) {
    const std::vector<double> flat = splPointList(s);
    std::vector<Pt> out;
    // The flat list holds x, y and z in turn, and the bound skips a tail shorter than three
    // numbers.
    for (size_t i = 0; i + 2 < flat.size(); i += 3) out.push_back({flat[i], flat[i + 1], flat[i + 2]});
    return out;
  }
  static std::vector<Pt> buffer() {
    const XPolyLine* b = splToolBuffer();
    std::vector<Pt> out;
    // The points are copied out, so a result stays valid when the tool changes its buffer
    // afterwards.
    for (int32_t i = 0; i < b->pointCount; ++i) out.push_back({b->points[3 * i], b->points[3 * i + 1], b->points[3 * i + 2]});
    return out;
  }
  static void expectNear(const Pt& a, const Pt& b, double tol, const char* what) {
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_LE(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), tol)
        << what << ": (" << a[0] << ", " << a[1] << ", " << a[2] << ") against (" << b[0] << ", " << b[1] << ", "
        << b[2] << ")";
  }
  static void expectPoints(const std::vector<Pt>& got, const std::vector<Pt>& want, double tol) {
    // Lists of different lengths stop here, before the loop could read past the shorter one.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) expectNear(got[i], want[i], tol, ("point " + std::to_string(i)).c_str());
  }
  // Whether the curve passes through the point (dense sampling, then the
  // nearest sample refined by halving).
  static double distanceTo(Spline* s, const Pt& p) {
    auto d = [&](double t) {
      double q[3];
      splEval(s, t, 0, 1, q);
      return std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]);
    };
    double bt = 0, best = d(0);
    for (int k = 1; k <= 2000; ++k)
      if (d(k / 2000.0) < best) best = d(k / 2000.0), bt = k / 2000.0;
    // The true nearest point is looked for within one sampling step on either side of the best
    // sample, kept inside 0 to 1 at the ends.
    double lo = std::max(0.0, bt - 1 / 2000.0), hi = std::min(1.0, bt + 1 / 2000.0);
    // Each round drops the third of the interval beyond the worse of two inner points. The
    // interval starts at 0.001 at most, and 200 rounds shrink it to the limit of a double.
    for (int i = 0; i < 200; ++i) {
      const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
      if (d(a) < d(b)) hi = b;
      else lo = a;
    }
    // The best sample is kept as a candidate, so refining can never make the answer worse.
    return std::min(best, d((lo + hi) / 2));
  }
  int32_t announced() {
    EXPECT_EQ(run("kxAnnounced"), 0);
    // Running the name leaves its value on the operand stack, and popReal takes it off again.
    return static_cast<int32_t>(popReal());
  }
};

// ---- Typed points --------------------------------------------------------------------

TEST_F(SplineTool, TypedPointsMakeOneSplineOfEachKind) {
  struct Row {
    const char* name;
    int32_t type;
    std::vector<Pt> pts;  // work-plane points
    int32_t order;        // of the B-spline form
    bool through;         // the curve passes its points
    bool straight;
  };
  const Row rows[] = {
      {"two control points make a straight segment", 0, {{0, 0, 0}, {40, 10, 0}}, 2, false, true},
      {"three control points make a quadratic", 0, {{0, 0, 0}, {20, 30, 0}, {40, 0, 0}}, 3, false, false},
      {"five control points make a cubic", 0, {{0, 0, 0}, {10, 30, 0}, {30, -20, 0}, {45, 25, 0}, {60, 0, 0}}, 4, false, false},
      {"two points through make a segment", 1, {{0, 0, 0}, {40, 10, 0}}, 2, true, true},
      {"four points through make a cubic through them", 1, {{0, 0, 0}, {10, 30, 0}, {30, -20, 0}, {45, 25, 0}}, 4, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // aNewCurrent comes first, so no object left current by the row before is continued.
    ASSERT_EQ(run("aNewCurrent " + std::to_string(r.type) + " aSplineType"), 0);
    for (const Pt& p : r.pts) ASSERT_EQ(addPt(p), 0);
    // Each added point replaces the spline made for the point before, so however many were typed,
    // the model holds just one.
    Spline* s = only();
    ASSERT_NE(s, nullptr);
    Spline* b = splLinkedForm(s);
    ASSERT_NE(b, nullptr);
    // The order grows with the points up to a cubic: two give 2, three give 3, and five still give
    // 4.
    EXPECT_EQ(b->order, r.order);
    ASSERT_GE(vars()->curCount, 1);
    // The newest current object is the last in the list.
    EXPECT_EQ(vars()->curObjs[vars()->curCount - 1], &s->g) << "made current";
    std::vector<Pt> want;
    for (const Pt& p : r.pts) want.push_back(world(p));
    expectPoints(buffer(), want, kExact);
    if (r.through) {
      for (const Pt& p : want) EXPECT_LT(distanceTo(s, p), kExact);
    } else {
      expectPoints(points(s), want, kExact);
      EXPECT_TRUE(s->splineFlags & kSplPolygonShown) << "the control polygon shows while it is built";
    }
    if (r.straight) {
      double mid[3];
      // On a straight segment with even parameters the middle parameter gives the mean of the two
      // end points.
      splEval(s, 0.5, 0, 1, mid);
      expectNear({mid[0], mid[1], mid[2]}, {(want[0][0] + want[1][0]) / 2, (want[0][1] + want[1][1]) / 2,
                                             (want[0][2] + want[1][2]) / 2},
                 kExact, "straight");
    }
    ASSERT_EQ(run("aEndSpline"), 0);
    EXPECT_FALSE(s->splineFlags & kSplPolygonShown);
    EXPECT_TRUE(buffer().empty());
    // The spline is deleted so that only() finds a single one in the next row.
    objDelete(&s->g, 0);
  }
  // The rows type 2 + 3 + 5 + 2 + 4 = 16 points, and the count runs on over all of them.
  EXPECT_EQ(announced(), 16) << "each point made a spline";
}

// A through-points repeat is not added; a control point repeat is.
TEST_F(SplineTool, ARepeatedPointCountsOnlyByControlPoints) {
  for (int32_t type : {1, 0}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(run("aNewCurrent " + std::to_string(type) + " aSplineType"), 0);
    ASSERT_EQ(addPt({0, 0, 0}), 0);
    ASSERT_EQ(addPt({30, 10, 0}), 0);
    ASSERT_EQ(addPt({30, 10, 0}), 0);
    // Three points were typed, the last two equal: through-points keep two of them, control points
    // all three.
    EXPECT_EQ(buffer().size(), type == 1 ? 2u : 3u);
    ASSERT_EQ(run("aEndSpline"), 0);
    for (Spline* s : splines()) objDelete(&s->g, 0);
  }
}

// A different current object, or the end of the spline, starts afresh.
TEST_F(SplineTool, OnlyTheLastStoredSplineIsContinued) {
  ASSERT_EQ(run("aNewCurrent 1 aSplineType"), 0);
  ASSERT_EQ(addPt({0, 0, 0}), 0);
  ASSERT_EQ(addPt({30, 0, 0}), 0);
  ASSERT_EQ(run("aEndSpline"), 0);
  ASSERT_EQ(addPt({0, 20, 0}), 0);
  ASSERT_EQ(addPt({30, 20, 0}), 0);
  // Two splines show that aEndSpline cut the link, since a continued spline would have left one
  // with four points.
  EXPECT_EQ(splines().size(), 2u) << "the ended spline was kept, a new one begun";
  // A line made current in between.
  const double a[3] = {0, 40, 0}, b[3] = {30, 40, 0};
  GObj* line = lineMake(a, b);
  objStore(line);
  // With the line now the current object, the tool may not go on with its last spline, although
  // that one was never ended.
  curObjAdd(line);
  ASSERT_EQ(addPt({50, 50, 0}), 0);
  EXPECT_EQ(splines().size(), 3u);
  EXPECT_TRUE(line->flags & kGobjInSieve) << "the line went back";
  // The new spline starts with this one point, and nothing of the earlier buffer is left.
  EXPECT_EQ(buffer().size(), 1u);
}

// ---- Undo ------------------------------------------------------------------------------

TEST_F(SplineTool, UndoAndRedoOfEachPointGiveTheSameSplineBack) {
  undoOn("spltool-undo");
  for (int32_t type : {1, 0}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(run("aNewCurrent " + std::to_string(type) + " aSplineType"), 0);
    const std::vector<Pt> typed = {{0, 0, 0}, {10, 30, 0}, {30, -20, 0}, {45, 25, 0}, {60, 0, 0}};
    std::vector<std::vector<Pt>> after;
    for (const Pt& p : typed) {
      // Each point gets an undo step of its own, so that one aUndo takes back exactly one point.
      ASSERT_EQ(run("aUndoStart"), 0);
      ASSERT_EQ(addPt(p), 0);
      // after[k] holds the points of the spline once k + 1 points were typed, and both loops below
      // compare against it.
      after.push_back(points(only()));
    }
    // Back to the first point, each step's spline and buffer.
    for (size_t k = typed.size() - 1; k >= 1; --k) {
      // k is the number of points left after the undo: the first round goes from five points to
      // four, which are after[3].
      SCOPED_TRACE("undo to " + std::to_string(k));
      ASSERT_EQ(run("aUndoStart aUndo"), 0);
      Spline* s = only();
      ASSERT_NE(s, nullptr);
      expectPoints(points(s), after[k - 1], kExact);
      // The tool must take up the restored spline as its own, or the next point would start a new
      // one.
      EXPECT_EQ(splToolCurrent(), s);
      ASSERT_GE(vars()->curCount, 1) << "current again";
      EXPECT_EQ(vars()->curObjs[vars()->curCount - 1], &s->g);
      EXPECT_EQ(buffer().size(), k);
    }
    // Forward again.
    for (size_t k = 1; k < typed.size(); ++k) {
      // Each redo adds one point again, from two up to all five.
      SCOPED_TRACE("redo to " + std::to_string(k + 1));
      ASSERT_EQ(run("aRedo"), 0);
      expectPoints(points(only()), after[k], kExact);
      EXPECT_EQ(buffer().size(), k + 1);
    }
    // An undo, then a new point: it continues from the restored points.
    ASSERT_EQ(run("aUndoStart aUndo aUndoStart"), 0);
    ASSERT_EQ(addPt({70, 40, 0}), 0);
    std::vector<Pt> want;
    // The last typed point is left out because its step was undone; the new point takes its place,
    // so five are expected.
    for (size_t i = 0; i + 1 < typed.size(); ++i) want.push_back(world(typed[i]));
    want.push_back(world({70, 40, 0}));
    expectPoints(buffer(), want, kExact);
    Spline* s = only();
    // Control points can be read back as they are, while for through-points the curve itself is
    // checked.
    if (type == 0) expectPoints(points(s), want, kExact);
    else for (const Pt& p : want) EXPECT_LT(distanceTo(s, p), kExact);
    ASSERT_EQ(run("aEndSpline"), 0);
    objDelete(&s->g, 0);
  }
  undoOff();
}

// The first point's undo leaves no spline and an empty buffer; its redo
// brings the one-point spline back and the tool goes on from it.
TEST_F(SplineTool, TheFirstPointUndoesToNothing) {
  undoOn("spltool-first");
  ASSERT_EQ(run("aNewCurrent aUndoStart"), 0);
  ASSERT_EQ(addPt({0, 0, 0}), 0);
  ASSERT_EQ(splines().size(), 1u);
  ASSERT_EQ(run("aUndoStart aUndo"), 0);
  EXPECT_TRUE(splines().empty());
  EXPECT_TRUE(buffer().empty());
  // A fresh step is opened after the redo, so that the next point does not belong to the one
  // brought back.
  ASSERT_EQ(run("aRedo aUndoStart"), 0);
  ASSERT_EQ(splines().size(), 1u);
  ASSERT_EQ(addPt({30, 0, 0}), 0);
  // The restored point and the new one: the redo has to refill the tool's buffer as well as the
  // model.
  EXPECT_EQ(buffer().size(), 2u);
  EXPECT_EQ(splines().size(), 1u);
  undoOff();
}

// ---- Mouse -----------------------------------------------------------------------------

// Four drags with the default snaps: the first ends on a line's end; the
// spline passes every snapped point. By control points the polygon shows
// until the end, and the stored spline is then what its points make.
TEST_F(SplineTool, FourDragsDrawASplineThroughTheSnappedPoints) {
  const auto a = at(40, 40), b = at(40, 160);
  GObj* line = lineMake(a.data(), b.data());
  objStore(line);
  for (int32_t type : {1, 0}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(run("aNewCurrent " + std::to_string(type) + " aSplineType"), 0);
    // The first end is two pixels right of and two below the line's end at pixel (40, 40), close
    // enough to snap to it.
    const POINT ends[4] = {{42, 42}, {120, 70}, {190, 150}, {260, 60}};
    std::vector<Pt> snapped;
    for (const POINT& e : ends) {
      // Each drag starts 20 pixels to the left of its end and 15 below it, so a tool that took the
      // starting point would be noticed.
      ASSERT_EQ(drag(POINT{e.x - 20, e.y + 15}, e), 0);
      // The snapped point is copied straight after its drag, before the next one overwrites the
      // snap state.
      const double* p = snapState()->point;
      snapped.push_back({p[0], p[1], p[2]});
    }
    // A tolerance of 0: snapping must take the line's own coordinates, not values near them.
    expectNear(snapped[0], a, 0, "the first on the line's end exactly");
    for (size_t i = 1; i < snapped.size(); ++i) {
      const auto raw = at(ends[i].x, ends[i].y);
      EXPECT_LT(std::hypot(snapped[i][0] - raw[0], snapped[i][1] - raw[1]), 12 * std::hypot(ux[0], ux[1]))
          << "near where the drag ended";
    }
    Spline* s = only();
    ASSERT_NE(s, nullptr);
    // The buffer must hold the very numbers the snap state gave, with no rounding on the way.
    expectPoints(buffer(), snapped, 0);
    if (type == 1) {
      for (const Pt& p : snapped) EXPECT_LT(distanceTo(s, p), kExact);
      ASSERT_EQ(run("aEndSpline"), 0);
    } else {
      expectPoints(points(s), snapped, kExact);
      EXPECT_TRUE(s->splineFlags & kSplPolygonShown);
      ASSERT_EQ(run("aEndSpline"), 0);
      std::vector<double> flat;
      // The coordinates are laid end to end, three to a point, because the maker reads them as an
      // array of Vect3.
      for (const Pt& p : snapped) flat.insert(flat.end(), p.begin(), p.end());
      // A spline made directly from the same four control points serves as the pattern for what
      // the tool has stored.
      Spline* plain = splMakeFromPoints(reinterpret_cast<const Vect3*>(flat.data()), 4, 0);
      ASSERT_NE(plain, nullptr);
      EXPECT_EQ(s->splineFlags, plain->splineFlags) << "the polygon's bit gone";
      ASSERT_EQ(s->pointCount, plain->pointCount);
      for (int32_t i = 0; i < s->pointCount; ++i) {
        // Compared exactly, since the same points through the same maker must give the same
        // numbers.
        EXPECT_EQ(s->xRow[i], plain->xRow[i]);
        EXPECT_EQ(s->yRow[i], plain->yRow[i]);
        EXPECT_EQ(s->zRow[i], plain->zRow[i]);
      }
      FreeSpline(plain);
    }
    EXPECT_EQ(splToolCurrent(), nullptr);
    // Only the spline is deleted; the line stays as the snapping target for the second kind.
    objDelete(&s->g, 0);
  }
}

// ---- The "lastPt" put and point edits ----------------------------------------------------

TEST_F(SplineTool, TheLastPointPutAndPointEditsFeedTheTool) {
  auto putLast = [&](GObj* s, const Pt& plane) {
    FeObj key, value;
    feMakeNameX(&key, "lastPt");
    // The value is given in work-plane coordinates, like a typed point, and is freed after the put
    // whether that worked or not.
    feMakeRealArray(&value, plane.data(), 3);
    const int rc = objAttrPut(s, &key, &value);
    feFree(&value);
    return rc;
  };
  for (int32_t type : {0, 1}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(run("aNewCurrent " + std::to_string(type) + " aSplineType"), 0);
    ASSERT_EQ(addPt({0, 0, 0}), 0);
    ASSERT_EQ(addPt({20, 30, 0}), 0);
    ASSERT_EQ(addPt({40, 0, 0}), 0);
    // The put moves the last point instead of adding one: (40, 0) becomes (50, -10) and the count
    // stays at three.
    ASSERT_EQ(putLast(&only()->g, {50, -10, 0}), 0);
    // The spline is fetched again, because the put may have stored a new one in place of the old.
    Spline* s = only();
    ASSERT_NE(s, nullptr);
    const std::vector<Pt> want = {world({0, 0, 0}), world({20, 30, 0}), world({50, -10, 0})};
    expectPoints(buffer(), want, kExact);
    expectPoints(points(s), want, kExact);
    EXPECT_FALSE(s->g.flags & kGobjHidden);
    // The second point's x edited: the next point continues the edited spline.
    FeObj key, value;
    // The index counts from 0, so pt1 is the second point. Its x is a world coordinate, unlike the
    // plane coordinates of lastPt.
    feMakeNameX(&key, "pt1.x");
    const Pt edited = {want[1][0] + 5, want[1][1], want[1][2]};
    feMakeReal(&value, edited[0]);
    ASSERT_EQ(objAttrPut(&s->g, &key, &value), 0);
    ASSERT_EQ(addPt({70, 20, 0}), 0);
    // The edited point must survive: a tool that continued from its earlier buffer would bring the
    // old x back.
    expectPoints(points(only()), {want[0], edited, want[2], world({70, 20, 0})}, kExact);
    ASSERT_EQ(run("aEndSpline"), 0);
    // With the spline ended a put adds nothing.
    Spline* ended = only();
    ASSERT_EQ(putLast(&ended->g, {90, 0, 0}), 0);
    // The four points from before the put are still all there are.
    EXPECT_EQ(points(only()).size(), 4u);
    objDelete(&ended->g, 0);
  }
}

// ---- aAddControl ---------------------------------------------------------------------------

TEST_F(SplineTool, AClickAddsAControlPointWithoutChangingTheCurve) {
  undoOn("spltool-control");
  ASSERT_EQ(run("aNewCurrent 1 aSplineType"), 0);
  // Through points at pixels (60,100) (120,60) (180,140) (240,100).
  for (const auto& px : std::vector<std::pair<int, int>>{{60, 100}, {120, 60}, {180, 140}, {240, 100}}) {
    const auto w = at(px.first, px.second);
    double plane[3];
    // addPt takes work-plane coordinates, so the world point of the pixel is turned back into the
    // plane.
    vwWPXVect(2, w.data(), nullptr, plane);
    ASSERT_EQ(addPt({plane[0], plane[1], plane[2]}), 0);
  }
  ASSERT_EQ(run("aEndSpline"), 0);
  Spline* s = only();
  ASSERT_NE(s, nullptr);
  std::vector<Pt> before;
  // These 401 samples are taken before any click and are compared at the same parameters
  // afterwards.
  for (int k = 0; k <= 400; ++k) {
    double q[3];
    splEval(s, k / 400.0, 0, 1, q);
    before.push_back({q[0], q[1], q[2]});
  }
  // The handles are built by this call, so it is repeated before each reading of handleCount;
  // otherwise the count would be that of the earlier shape.
  MakeSplineControl(s);
  const int32_t handles = s->handleCount;
  // A point on the curve between its breakpoints, in pixels.
  double mid[3], dev[3];
  // The middle of the second span, as far in parameter from its two breakpoints as it can be, so
  // the click is not taken for one on a breakpoint.
  const double tm = (s->knots[1] + s->knots[2]) / 2;
  splEval(s, tm, 0, 1, mid);
  vwWorldToScreen(mid, dev);
  // A click has whole pixels, so it can lie up to half a pixel off the curve on each axis.
  const int32_t px = static_cast<int32_t>(std::lround(dev[0])), py = static_cast<int32_t>(std::lround(dev[1]));
  const std::string click = "[" + std::to_string(px) + " " + std::to_string(py) + "] aAddControl";
  // Undo takes the handle away again.
  ASSERT_EQ(run("aUndoStart " + click + " aUndoStart aUndo"), 0);
  MakeSplineControl(s);
  EXPECT_EQ(s->handleCount, handles) << "undone";
  ASSERT_EQ(run(click), 0);
  MakeSplineControl(s);
  EXPECT_EQ(s->handleCount, handles + 1) << "one handle more";
  double h[3] = {s->handles[3].x, s->handles[3].y, s->handles[3].z};
  double hd[3];
  vwWorldToScreen(h, hd);
  // The bound leaves room for that rounding, which is about 0.7 pixels at the most.
  EXPECT_LT(std::hypot(hd[0] - px, hd[1] - py), 1.5) << "where the click was";
  for (int k = 0; k <= 400; ++k) {
    double q[3];
    splEval(s, k / 400.0, 0, 1, q);
    // The curve must keep its parameters too, not only its shape, since the same k is compared
    // before and after.
    expectNear({q[0], q[1], q[2]}, before[static_cast<size_t>(k)], 1e-12, "the curve stays");
  }
  // On a breakpoint, and within three pixels of one: nothing more.
  for (int32_t dx : {0, 2}) {
    double bp[3], bd[3];
    // The added point lies in the second span, so knots[1] is still the first inner breakpoint.
    splEval(s, s->knots[1], 0, 1, bp);
    vwWorldToScreen(bp, bd);
    const int32_t bx = static_cast<int32_t>(std::lround(bd[0])) + dx, by = static_cast<int32_t>(std::lround(bd[1]));
    ASSERT_EQ(run("[" + std::to_string(bx) + " " + std::to_string(by) + "] aAddControl"), 0);
    MakeSplineControl(s);
    // The count stays at the one handle gained by the earlier click.
    EXPECT_EQ(s->handleCount, handles + 1) << "on a breakpoint, " << dx;
  }
  // Far from any spline: an error.
  EXPECT_NE(run("[290 15] aAddControl"), 0);
  // The failed command may leave operands behind, which are cleared before the fixture is taken
  // down.
  if (feOperandStack) feStackClear(feOperandStack);
  undoOff();
}

// ---- aMakeRationalSpline -------------------------------------------------------------------

TEST_F(SplineTool, RationalSplinesFromDataAndTheirRefusals) {
  struct Row {
    const char* script;
    const char* line;  // logged, or ""
  };
  // Three points of four numbers with order 3 need 3 + 3 = 6 knots. The rows in turn: a number in
  // place of the points, a number in place of the knots, 11 coordinates, 5 knots, order 0, order
  // 17, and knots that fall at the end. Orders 0 and 17 come with 3 and 20 knots, the right
  // lengths, so it is the order itself that is refused.
  const Row refused[] = {
      {"3 5 [0 0 0 1 1 0 0 1 2 0 0 1] aMakeRationalSpline", ""},
      {"3 [0 0 0 1 1 0 0 1 2 0 0 1] 7 aMakeRationalSpline", ""},
      {"3 [0 0 0 1 1 0 0 1 2 0 0] [0 0 0 1 1 1] aMakeRationalSpline",
       "aMakeRationalSpline: expected array of x y z w 4-tuples\n"},
      {"3 [0 0 0 1 1 0 0 1 2 0 0 1] [0 0 0 1 1] aMakeRationalSpline", "aMakeRationalSpline: knot vector wrong length\n"},
      {"0 [0 0 0 1 1 0 0 1 2 0 0 1] [0 0 0] aMakeRationalSpline", ""},
      {"17 [0 0 0 1 1 0 0 1 2 0 0 1] [0 0 0 0 0 0 0 0 0 1 1 1 1 1 1 1 1 1 1 1] aMakeRationalSpline", ""},
      {"3 [0 0 0 1 1 0 0 1 2 0 0 1] [0 0 0 1 1 0] aMakeRationalSpline", ""},
  };
  for (const Row& r : refused) {
    SCOPED_TRACE(r.script);
    logged.clear();
    EXPECT_NE(run(r.script), 0);
    // An empty line means that the command fails without logging anything.
    EXPECT_EQ(logged, r.line);
    feStackClear(feOperandStack);
  }
  // A string among the coordinates is refused as well.
  EXPECT_NE(run("3 [0 0 0 1 1 0 0 1 (two) 0 0 1] [0 0 0 1 1 1] aMakeRationalSpline"), 0);
  feStackClear(feOperandStack);
  // None of the refused commands may leave an object in the model.
  EXPECT_TRUE(objects().empty());

  struct Made {
    const char* script;
    bool rational;
    int32_t order;
    std::vector<double> w;
  };
  // Weights that are all 1 give a plain spline; a single different weight makes it rational.
  const Made made[] = {
      {"3 [0 0 0 1 1 2 0 1 2 0 0 1] [0 0 0 1 1 1] aMakeRationalSpline", false, 3, {}},
      {"3 [0 0 0 1 0.5 0.5 0 0.5 2 0 0 1] [0 0 0 1 1 1] aMakeRationalSpline", true, 3, {1, 0.5, 1}},
  };
  for (const Made& r : made) {
    SCOPED_TRACE(r.script);
    // The result is also kept under a name, so that something still holds it once popGroup has
    // taken it off the stack.
    ASSERT_EQ(run(std::string(r.script) + " dup /kxKeep exch def"), 0);
    const std::vector<GObj*> group = screen_world::popGroup();
    ASSERT_EQ(group.size(), 1u);
    Spline* s = reinterpret_cast<Spline*>(group[0]);
    ASSERT_EQ(s->g.head.cls, splClass());
    EXPECT_EQ(s->order, r.order);
    EXPECT_EQ(splIsRational(s) != 0, r.rational);
    double p[3];
    splEval(s, 0.5, 0, 1, p);
    if (!r.rational) {
      // (0,0) (1,2) (2,0) at t = 1/2: (1, 1).
      expectNear({p[0], p[1], p[2]}, {1, 1, 0}, kExact, "the quadratic's middle");
    } else {
      // (0.75, 0.25) over the weight 0.75 at t = 1/2.
      EXPECT_NEAR(p[0], 1.0, kExact);
      // At 1/2 the three points count 1/4, 1/2 and 1/4. Their y, stored already multiplied by the
      // weight, sums to 0.5 * 0.5 = 0.25, and the weights to 0.25 + 0.25 + 0.25 = 0.75, so y is
      // 1/3.
      EXPECT_NEAR(p[1], 1.0 / 3.0, kExact);
    }
  }
  // The name lets go of the last group before the fixture is taken down.
  ASSERT_EQ(run("/kxKeep null def"), 0);
}

// ---- aReparam and aSplineGet -----------------------------------------------------------------

TEST_F(SplineTool, CurvesCutIntoAHundredPiecesOfEqualLength) {
  struct Row {
    const char* name;
    bool spline;
    double tolerance;  // of each piece's length, a fraction of the whole
  };
  // A parameter is found for its length from the start within 0.001 of that
  // length: a spline's pieces are equal within twice that of the whole; a
  // line's lengths run with its parameter.
  const Row rows[] = {{"a line", false, 1e-11}, {"a spline", true, 2e-3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GObj* curve = nullptr;
    if (r.spline) {
      const double x[4] = {0, 10, 30, 40}, y[4] = {0, 30, -20, 10}, z[4] = {0, 0, 0, 0};
      const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
      curve = &MakeSpline(4, 4, 0, x, y, z, nullptr, knots)->g;
    } else {
      const double a[3] = {0, 0, 0}, b[3] = {30, 40, 0};
      // The line is 50 long, so each of its hundred pieces should measure 0.5.
      curve = lineMake(a, b);
    }
    objStore(curve);
    // An extra reference keeps the curve readable after aReparam has removed it from the model, so
    // its flags can be checked.
    objRef(curve);
    double total = 0;
    ASSERT_EQ(objLength(curve, 0, 1, 0.001, &total), 0);
    ASSERT_EQ(run("aAll aReparam"), 0);
    EXPECT_FALSE(curve->flags & kGobjInSieve) << "the curve is gone";
    objDeRefT(&curve);
    const std::vector<GObj*> pieces = objects();
    ASSERT_EQ(pieces.size(), 100u);
    double sum = 0;
    for (GObj* p : pieces) {
      ASSERT_EQ(p->head.cls, r.spline ? splClass() : lineClass());
      double length = 0;
      ASSERT_EQ(objLength(p, 0, 1, 0.001, &length), 0);
      // The allowance is a fraction of the whole length, not of the piece: for the line it is 50 *
      // 1e-11.
      EXPECT_NEAR(length, total / 100, r.tolerance * total);
      sum += length;
    }
    // A cut in the wrong place makes one piece longer and its neighbour shorter by the same
    // amount, so the errors do not add up in the sum.
    EXPECT_NEAR(sum, total, r.tolerance * total);
    // The pieces are deleted so that the next row counts only its own.
    for (GObj* p : pieces) objDelete(p, 0);
  }
}

TEST_F(SplineTool, TheLogOfASplinesData) {
  const double a[3] = {0, 0, 0}, b[3] = {30, 40, 0};
  objStore(lineMake(a, b));
  logged.clear();
  ASSERT_EQ(run("aAll aSplineGet"), 0);
  EXPECT_EQ(logged, "") << "nothing for a line";
  ASSERT_EQ(run("3 [0 0 0 1 0.5 0.5 0 0.5 2 0 0 1] [0 0 0 1 1 1] aMakeRationalSpline /kxS exch def"), 0);
  logged.clear();
  ASSERT_EQ(run("kxS aSplineGet"), 0);
  // The middle point is logged as it was given, 0.5 0.5 0 with weight 0.5, and not divided by its
  // weight.
  EXPECT_EQ(logged,
            "<bezier>\n"
            "order:3\n"
            "npts:3\n"
            "control points (rational)\n"
            " [       0,       0,       0,       1]\n"
            " [     0.5,     0.5,       0,     0.5]\n"
            " [       2,       0,       0,       1]\n"
            "knots\n"
            " 0 0 0 1 1 1\n");
  // The name is cleared so that it no longer holds the spline when the fixture is taken down.
  ASSERT_EQ(run("/kxS null def"), 0);
}

}  // namespace
