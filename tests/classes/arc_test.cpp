// The arc class: a new arc, its attributes (the radius mend, the full-circle
// angle), arrowheads on small arcs, the built-ins, the curve messages and
// intersections with lines and arcs through the objects.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes_testing.h"
#include "fe/array.h"
#include "fe/stack.h"
#include "model/group.h"
#include "model/isect.h"
#include "model/sieve.h"

namespace {

using namespace classes_testing;

// With this normal, arcs run counter-clockwise seen from +z.
constexpr double kUp[3] = {0, 0, 1};

class Arcs : public Classes {
 protected:
  // An arc about c from s to e in the plane of n, recomputed.
  ArcObj* arc(std::vector<double> c, std::vector<double> s, std::vector<double> e, const double* n = kUp,
              uint16_t flags = 0) {
    auto* a = reinterpret_cast<ArcObj*>(keep(objNew(arcClass())));
    vertexSet(c.data(), &a->centre);
    vertexSet(s.data(), &a->start);
    vertexSet(e.data(), &a->end);
    double f[3] = {n[0], n[1], n[2]};
    vertexSet(f, &a->fourth);
    // Set before objChanged so that the recomputed sweep takes the full-circle flag into account.
    a->flags = flags;
    arcSetNormal(a, n);
    // Comes last: radius and sweep are derived from the vertices, flags and normal set above.
    objChanged(&a->g, 0);
    return a;
  }
  // The quarter arc of radius 2 about (1, 1, 0) from angle 0.
  ArcObj* quarter() { return arc({1, 1, 0}, {3, 1, 0}, {1, 3, 0}); }
  ArcObj* circle(double r) { return arc({0, 0, 0}, {r, 0, 0}, {r, 0, 0}, kUp, kArcFullCircle); }
};

std::vector<double> pt(Vertex* v) {
  double p[3];
  vertexPoint(v, p);
  return {p[0], p[1], p[2]};
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol, const char* what) {
  // Guards the indexing below. A failure returns from this helper only, and the calling test goes
  // on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " [" << k << "]";
}

TEST_F(Arcs, ANewArcHasTheDefaultsAndRunsItsScriptProcedure) {
  // The procedure adds one to arcsMade at each run, so the value 1 popped below shows that objNew
  // ran it exactly once.
  ASSERT_EQ(feExecute("/aAcrUpdateNameArray { /arcsMade arcsMade 1 add def } def /arcsMade 0 def"), 0);
  auto* a = reinterpret_cast<ArcObj*>(keep(objNew(arcClass())));
  // Compares pointers, not coordinates: a new arc's vertices are the shared zero vertex itself.
  for (Vertex* v : {a->start, a->end, a->axis, a->centre, a->fourth}) EXPECT_EQ(v, vertexZero());
  EXPECT_EQ(a->radius, 1);
  EXPECT_EQ(a->sweep, 1);
  EXPECT_EQ(a->guide, nullptr);
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(a->style, 0);
  ASSERT_EQ(feExecute("arcsMade"), 0);
  int32_t made = 0;
  ASSERT_EQ(feLongPop(&made), 0);
  EXPECT_EQ(made, 1);
  const char* name = nullptr;
  // The name follows the geometry, not the class: the new arc has sweep 1 and answers "circle",
  // while a quarter turn answers "arc".
  objTypeName(&a->g, &name);
  EXPECT_STREQ(name, "circle");
  objTypeName(&quarter()->g, &name);
  EXPECT_STREQ(name, "arc");
}

TEST_F(Arcs, TheEndAtTheStartsAngleMakesAFullCircle) {
  // The flags are 0 here, so the full turn comes from the coinciding start and end alone.
  ArcObj* a = arc({0, 0, 0}, {2, 0, 0}, {2, 0, 0});
  EXPECT_EQ(a->sweep, 1);
  EXPECT_EQ(a->radius, 2);
  EXPECT_EQ(objIsClosed(&a->g), 1);
  EXPECT_EQ(objIsClosed(&quarter()->g), 0);
}

TEST_F(Arcs, AngleOneIsAFullCircleAndJustBelowIsNot) {
  ArcObj* a = quarter();
  // Angles are in turns, so 1 is a whole circle and also raises the flag; a smaller angle has to
  // clear it again, or the sweep would stay 1.
  ASSERT_EQ(putReal(&a->g, "angle", 1), 0);
  EXPECT_TRUE(a->flags & kArcFullCircle);
  EXPECT_EQ(a->sweep, 1);
  ASSERT_EQ(putReal(&a->g, "angle", 0.999), 0);
  EXPECT_FALSE(a->flags & kArcFullCircle);
  EXPECT_NEAR(a->sweep, 0.999, 1e-12);
  EXPECT_NEAR(getReal(&a->g, "angle"), 0.999, 1e-12);
  // A negative angle turns the arc the other way.
  ASSERT_EQ(putReal(&a->g, "angle", -0.25), 0);
  // The sign is kept in the normal, not in the sweep: -0.25 flips the normal and stores 0.25, and
  // reading "angle" puts the sign back. From (3, 1, 0), a clockwise quarter turn ends at (1, -1,
  // 0).
  EXPECT_EQ(arcIsClockwise(a), 1);
  EXPECT_NEAR(a->sweep, 0.25, 1e-12);
  expectNear(pt(a->end), {1, -1, 0}, 1e-12, "clockwise end");
  EXPECT_NEAR(getReal(&a->g, "angle"), -0.25, 1e-12);
}

TEST_F(Arcs, TheRadiusKeepsTheStartOnItsRadius) {
  // Three times the radius: the start stays at angle 0.1 (it used to jump
  // to the work plane's x axis once the new radius passed twice the old).
  const double a0 = 0.1, c0 = std::cos(2 * M_PI * a0), s0 = std::sin(2 * M_PI * a0);
  // A radius 1 arc from angle 0.1 to angle 0.25, hence a sweep of 0.15 that scaling the radius
  // must not change.
  ArcObj* a = arc({1, 1, 0}, {1 + c0, 1 + s0, 0}, {1, 2, 0});
  const double sweep = a->sweep;
  ASSERT_EQ(putReal(&a->g, "radius", 3), 0);
  expectNear(pt(a->start), {1 + 3 * c0, 1 + 3 * s0, 0}, 1e-12, "start");
  expectNear(pt(a->end), {1, 4, 0}, 1e-12, "end");
  EXPECT_NEAR(a->radius, 3, 1e-12);
  EXPECT_NEAR(a->sweep, sweep, 1e-12);
  EXPECT_NEAR(getReal(&a->g, "diameter"), 6, 1e-12);
  ASSERT_EQ(putReal(&a->g, "diameter", 1), 0);
  EXPECT_NEAR(getReal(&a->g, "radius"), 0.5, 1e-12);
  // Too small: nothing changes.
  EXPECT_EQ(putReal(&a->g, "radius", 1e-31), errBadRadiusValue);
  EXPECT_EQ(putReal(&a->g, "diameter", 0), errBadRadiusValue);
  EXPECT_NEAR(a->radius, 0.5, 1e-12);
  // A start at the centre has no direction: the work plane's x axis gives one.
  planeAxes[0][0] = 0, planeAxes[0][1] = 1;
  // The centre and start of a new arc are both the zero vertex, so the start is placed at the
  // radius along the axis set above: 2 times (0, 1, 0).
  auto* b = reinterpret_cast<ArcObj*>(keep(objNew(arcClass())));
  ASSERT_EQ(putReal(&b->g, "radius", 2), 0);
  expectNear(pt(b->start), {0, 2, 0}, 0, "from the centre");
}

TEST_F(Arcs, PointAndGeometryKeys) {
  ArcObj* a = quarter();
  expectNear(getPoint(&a->g, "ctrpt"), {1, 1, 0}, 0, "ctrpt");
  expectNear(getPoint(&a->g, "pt0"), {3, 1, 0}, 0, "pt0");
  expectNear(getPoint(&a->g, "endpt"), {1, 3, 0}, 0, "endpt");
  // The vector from the centre to the point a quarter turn past the start, with the length of the
  // radius and not of 1.
  expectNear(getPoint(&a->g, "quartdir"), {0, 2, 0}, 1e-15, "quartdir");
  expectNear(getPoint(&a->g, "normdir"), {0, 0, 1}, 1e-15, "normdir");
  // End minus start: (1 - 3, 3 - 1, 0).
  expectNear(getPoint(&a->g, "delta"), {-2, 2, 0}, 0, "delta");
  // The centre moves the whole arc; the start moves alone and the arc keeps its plane.
  ASSERT_EQ(putPoint(&a->g, "ctrpt", 0, 0, 1), 0);
  // The centre went by (-1, -1, 1), and the start, the end and the fourth vertex each shift by the
  // same amount.
  expectNear(pt(a->start), {2, 0, 1}, 0, "moved start");
  expectNear(pt(a->end), {0, 2, 1}, 0, "moved end");
  expectNear(pt(a->fourth), {-1, -1, 2}, 0, "moved fourth");
  // The start is now at -90 degrees and the end still at 90, which makes half a turn.
  ASSERT_EQ(putPoint(&a->g, "startpt", 0, -2, 1), 0);
  EXPECT_NEAR(a->sweep, 0.5, 1e-12);
  expectNear(getPoint(&a->g, "normdir"), {0, 0, 1}, 1e-15, "normal kept");
  // "pt1" is the end. Moving it to 180 degrees, with the start at -90, gives three quarters of a
  // turn.
  ASSERT_EQ(putPoint(&a->g, "pt1", -2, 0, 1), 0);
  EXPECT_NEAR(a->sweep, 0.75, 1e-12);
  // "startangle" turns the arc to start there, keeping its sweep.
  ASSERT_EQ(putReal(&a->g, "startangle", 0.5), 0);
  expectNear(pt(a->start), {-2, 0, 1}, 1e-12, "turned start");
  EXPECT_NEAR(a->sweep, 0.75, 1e-12);
  // "circle" sets the flag.
  FeObj yes;
  feMakeBool(&yes, true);
  ASSERT_EQ(put(&a->g, "circle", yes), 0);
  EXPECT_EQ(a->sweep, 1);
}

TEST_F(Arcs, SmallArcsWithArrowheadsStayFinite) {
  // Radius 0.5 is shorter than half a kind-0 head: its chord angle is clamped.
  ArcObj* a = arc({0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0});
  // Kind 0 with size 1.0, width 0.6 and height 0.3, a head at each end.
  a->style = static_cast<uint16_t>(kArcArrowStart | kArcArrowEnd | lnstyleFind(0, 1.0f, 0.6f, 0.3f, kUp));
  double box[6] = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
  ASSERT_EQ(objEnvelope(&a->g, box), 0);
  for (double v : box) EXPECT_TRUE(std::isfinite(v));
  EXPECT_DOUBLE_EQ(arcArrowAllowance(&a->g), 1.0);
  // The index box is finite and widened by the allowance in x and y only.
  CompactBox keys, plain;
  sieveObjBox(&a->g, keys);
  // The style is cleared just long enough to get the box without heads, then put back; the drawing
  // below needs the saved word too.
  const uint16_t style = a->style;
  a->style = 0;
  sieveObjBox(&a->g, plain);
  a->style = style;
  // An empty box would carry this marker, and the comparisons below would then mean nothing.
  EXPECT_NE(keys[0], kCboxEmptyMin);
  EXPECT_LT(keys[0], plain[0]);
  EXPECT_LT(keys[1], plain[1]);
  EXPECT_GT(keys[kCboxMax], plain[kCboxMax]);
  EXPECT_EQ(keys[2], plain[2]);
  // Drawn into a store, the heads show: with a NaN lean they would not.
  auto drawn = [&](uint16_t styleWord) {
    a->style = styleWord;
    gxtest::MemDc m(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH);
    gxtest::PortOn port(m.dc);
    grpBegin();
    grpAdd(&a->g);
    Group* g = grpEnd();
    vwDrawGroupIn(g, HWND{}, vwdraw_testing::kSceneXform, nullptr, kGxCopy);
    // Freeing the group releases its members, so the extra reference keeps the arc alive for the
    // next drawing.
    objRef(&a->g);
    grpFree(g);
    return gxtest::snapshot(m);
  };
  const std::vector<uint32_t> bare = drawn(0), headed = drawn(style);
  EXPECT_NE(headed, bare);
  const auto inked = [](const std::vector<uint32_t>& px) {
    // The first pixel stands for the background, so whatever differs from it counts as ink.
    return std::count_if(px.begin(), px.end(), [&](uint32_t v) { return v != px[0]; });
  };
  EXPECT_GT(inked(headed), inked(bare) + 4);
  EXPECT_EQ(arcArrowAllowance(&line(0, 0, 1, 1)->g), 0);
}

TEST_F(Arcs, ArrowKeysAsTheLines) {
  ArcObj* a = quarter();
  // These script variables supply the sizes of a head that is switched on with none given.
  ASSERT_EQ(feExecute("/aArrowPt 0.25 def /aArrowHeight 0.5 def /aArrowWidth 0.75 def"), 0);
  ASSERT_EQ(putInt(&a->g, "arrowhead", 2), 0);
  EXPECT_EQ(a->style & 0xC000, kArcArrowEnd);
  EXPECT_EQ(getReal(&a->g, "arrowsize"), 0.25);
  ASSERT_EQ(putInt(&a->g, "arrowtype", 3), 0);
  // Replaces the default 0.75 for the width alone; the height below is still the default 0.5.
  ASSERT_EQ(putReal(&a->g, "arrowwidth", 2), 0);
  EXPECT_EQ(getReal(&a->g, "arrowtype"), 3);
  EXPECT_EQ(getReal(&a->g, "arrowwidth"), 2);
  EXPECT_EQ(getReal(&a->g, "arrowheight"), 0.5);
  // The seam hands out the arc's own style word, which lets the arrow code for lines work on arcs.
  EXPECT_EQ(*lineArrowSeams.styleWord(&a->g), a->style);
}

// --- Built-ins ------------------------------------------------------------------------------

int runArc(const char* text, std::vector<GObj*>* out) {
  // On failure the script's error is returned at once and nothing is popped, so leftover operands
  // are for the caller to clear.
  const int rc = feExecute(text);
  if (rc) return rc;
  FeObj v;
  fePop(feOperandStack, &v);
  void* rec = nullptr;
  // The built-in may leave either a group or a single arc on the stack. A group is tried first,
  // and anything that is neither leaves out unchanged.
  if (feFobConvert(&v, "group", &rec) == 0) {
    grpForEach(static_cast<const Group*>(rec), [out](GObj* m) {
      // Taken before feFree lets go of the result below, otherwise the pointers in out could
      // outlast the arcs. The caller hands each arc to keep.
      objRef(m);
      out->push_back(m);
      return 0;
    });
  } else if (feFobConvert(&v, "arc", &rec) == 0) {
    objRef(rec);
    out->push_back(static_cast<GObj*>(rec));
  }
  feFree(&v);
  return 0;
}

// A non-array is a type error, a key without its value is a length error, and well-formed pairs
// that give no "ctrpt" answer -1.
TEST_F(Arcs, ArcAndCircleAnswerTheirErrorsAsWritten) {
  struct Row {
    const char* text;
    int rc;
  } rows[] = {
      {"5 aArc", FE_TYPECHECK},
      {"[/radius] aArc", FE_LENGTHCHECK},
      {"[] aArc", -1},
      {"[/radius 2] aArc", -1},
      {"5 aCircle", FE_TYPECHECK},
      {"[/ctrpt] aCircle", FE_LENGTHCHECK},
      {"[] aCircle", -1},
      {"[/tanang 0.1] aCircle", -1},
  };
  for (const Row& r : rows) {
    // The mark lets cleartomark drop whatever a failed call left on the stack, so one row cannot
    // disturb the next.
    EXPECT_EQ(feExecute((std::string("mark ") + r.text).c_str()), r.rc) << r.text;
    feExecute("cleartomark");
  }
}

// The centre arc the keys "ctrpt" pick.
class ArcBuiltIns : public Arcs {
 protected:
  void SetUp() override {
    Arcs::SetUp();
    // The class number is looked up by name after the base set-up, for comparison with the class
    // in the new arc's header.
    arcctr = objFindClass("arcctr");
  }
  uint16_t arcctr = 0;
};

TEST_F(ArcBuiltIns, ArcAppliesThePairsInOrder) {
  std::vector<GObj*> got;
  // Order matters: "angle" turns the arc that the earlier pairs have built. Being negative it
  // flips the normal from "normdir", so the fourth vertex ends as (0, 0, -1) and the end as (1,
  // -1, 0).
  ASSERT_EQ(runArc("[/ctrpt [1 1 0] /startpt [3 1 0] /normdir [0 0 1] /angle -0.25 /ptsel 5] aArc", &got), 0);
  ASSERT_EQ(got.size(), 1u);
  auto* a = reinterpret_cast<ArcObj*>(keep(got[0]));
  EXPECT_EQ(a->g.head.cls, arcctr);
  expectNear(pt(a->centre), {1, 1, 0}, 0, "centre");
  expectNear(pt(a->start), {3, 1, 0}, 0, "start");
  expectNear(pt(a->end), {1, -1, 0}, 1e-12, "end turned back");
  expectNear(pt(a->fourth), {0, 0, -1}, 0, "normal negated");
  // The three selection bits are 1 for the start, 2 for the centre and 4 for the end, so 5 selects
  // both ends.
  EXPECT_EQ(a->flags & kArcSelMask, 5);
  EXPECT_TRUE(a->g.flags & kGobjPtsSelected);
  // "startangle" takes the radius of a preceding "radius".
  got.clear();
  // Angle 0.25 is straight up, so radius 2 puts the start at (0, 2, 0). With the pairs swapped
  // there would be no radius yet to place it at.
  ASSERT_EQ(runArc("[/ctrpt [0 0 0] /radius 2 /startangle 0.25] aArc", &got), 0);
  auto* b = reinterpret_cast<ArcObj*>(keep(got[0]));
  expectNear(pt(b->start), {0, 2, 0}, 1e-12, "start at the angle");
  // An attribute error is answered and the new arc freed (no leak).
  EXPECT_EQ(feExecute("mark [/ctrpt [0 0 0] /arrowhead (x)] aArc"), FE_TYPECHECK);
  feExecute("cleartomark");
}

TEST_F(ArcBuiltIns, CircleFromCentreAndRadius) {
  std::vector<GObj*> got;
  ASSERT_EQ(runArc("[/ctrpt [1 2 0] /diameter 4] aCircle", &got), 0);
  ASSERT_EQ(got.size(), 1u);
  auto* a = reinterpret_cast<ArcObj*>(keep(got[0]));
  expectNear(pt(a->start), {3, 2, 0}, 0, "start");
  // The same vertex, not just equal coordinates.
  EXPECT_EQ(a->start, a->end);
  EXPECT_NEAR(a->radius, 2, 1e-12);
  EXPECT_EQ(a->sweep, 1);
  expectNear(getPoint(&a->g, "normdir"), {0, 0, 1}, 1e-15, "normal");
  EXPECT_EQ(feExecute("mark [/ctrpt [0 0 0] /radius 1e-31] aCircle"), errBadRadiusValue);
  feExecute("cleartomark");
  EXPECT_EQ(feExecute("mark [/ctrpt [0 0 0] /arrowhead (x)] aCircle"), FE_TYPECHECK);
  feExecute("cleartomark");
}

TEST_F(Arcs, SetDiameterMovesTheEndsAlongTheirRadii) {
  ArcObj* a = quarter();
  ArcObj* b = circle(1);
  grpBegin();
  grpAdd(&a->g);
  grpAdd(&b->g);
  Group* g = grpEnd();
  // A diameter this small is ignored without an error.
  aSetDiameter(g, 1e-30);
  expectNear(pt(a->start), {3, 1, 0}, 0, "unchanged");
  // The radius goes from 2 to 1, so each end moves halfway to the centre: (3, 1, 0) to (2, 1, 0).
  // The circle already has this diameter and stays as it is.
  aSetDiameter(g, 2);
  objChanged(&a->g, 0);
  objChanged(&b->g, 0);
  expectNear(pt(a->start), {2, 1, 0}, 0, "start");
  expectNear(pt(a->end), {1, 2, 0}, 0, "end");
  EXPECT_NEAR(a->sweep, 0.25, 1e-12);
  EXPECT_NEAR(b->radius, 1, 1e-12);
  // Both arcs are also held by the fixture, so each needs a reference of its own before the group
  // is freed.
  objRef(&a->g);
  objRef(&b->g);
  grpFree(g);
}

// --- Messages ---------------------------------------------------------------------------

TEST_F(Arcs, EvaluationLengthRangeAndReverse) {
  ArcObj* a = quarter();
  double p[3];
  // Parameter 0.5 is 45 degrees, and 1 + 2 cos 45 is 1 + √2.
  objEval(&a->g, 0.5, 0, 0, p);
  expectNear({p[0], p[1], p[2]}, {1 + std::sqrt(2.0), 1 + std::sqrt(2.0), 0}, 1e-12, "P(0.5)");
  // The first derivative is taken by the 0 to 1 parameter: radius 2 times a quarter of 2π gives
  // length π, pointing along +y at the start.
  objEval(&a->g, 0, 1, 0, p);
  expectNear({p[0], p[1], p[2]}, {0, M_PI, 0}, 1e-12, "P'(0)");
  // Order 2 does not give a second derivative, which would point towards the centre, but the
  // vector from the centre to the point.
  objEval(&a->g, 0, 2, 0, p);
  expectNear({p[0], p[1], p[2]}, {2, 0, 0}, 1e-12, "radius vector");
  double len = 0;
  objLength(&a->g, 0, 1, 0, &len);
  EXPECT_NEAR(len, M_PI, 1e-12);
  double lo = -1, hi = -1;
  objSend(&a->g, objmParamRange, reinterpret_cast<intptr_t>(&lo), reinterpret_cast<intptr_t>(&hi));
  EXPECT_EQ(lo, 0);
  // The upper bound is the parameter at which the arc would close into a circle: 1 / 0.25.
  EXPECT_EQ(hi, 4);
  // Reversing swaps the ends and flips the normal together. Swapping the ends alone would select
  // the other three quarters of the circle.
  objSend(&a->g, objmCurve317);
  expectNear(pt(a->start), {1, 3, 0}, 0, "reversed start");
  EXPECT_EQ(arcIsClockwise(a), 1);
  EXPECT_NEAR(a->sweep, 0.25, 1e-12);
  objEval(&a->g, 1, 0, 0, p);
  expectNear({p[0], p[1], p[2]}, {3, 1, 0}, 1e-12, "reversed end");
  EXPECT_EQ(objSend(&a->g, objmValidFlags), 0);
  EXPECT_EQ(objSend(&a->g, objmCompare, reinterpret_cast<intptr_t>(&a->g)), -1);
}

TEST_F(Arcs, ReParameterisingCopiesAndSetLengthCuts) {
  ArcObj* a = quarter();
  GObj* part = nullptr;
  // The second half of a quarter turn, so the sweep is 0.125; the original arc is left alone for
  // the calls below.
  ASSERT_EQ(objReParam(&a->g, 0.5, 1, &part), 0);
  ArcObj* r = arcOf(keep(part));
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(r->sweep, 0.125, 1e-12);
  expectNear(pt(r->end), {1, 3, 0}, 0, "end kept");
  // Backwards: the normal turns.
  part = nullptr;
  ASSERT_EQ(objReParam(&a->g, 1, 0, &part), 0);
  r = arcOf(keep(part));
  EXPECT_EQ(arcIsClockwise(r), 1);
  expectNear(pt(r->start), {1, 3, 0}, 1e-12, "backwards start");
  GObj* slot = nullptr;
  // The whole arc is π long, so π / 2 halves its sweep. The arc is cut in place, which is why the
  // slot answers the arc itself.
  ASSERT_EQ(objSetLength(&a->g, M_PI / 2, &slot), 0);
  EXPECT_EQ(slot, &a->g);
  EXPECT_NEAR(a->sweep, 0.125, 1e-12);
  // A degenerate arc (sweep 0) never divides by its sweep.
  ArcObj* d = quarter();
  d->flags |= kArcDegenerate;
  objChanged(&d->g, 0);
  EXPECT_EQ(putReal(&d->g, "startangle", 0.3), 0);
  EXPECT_EQ(putReal(&d->g, "angle", 0.3), 0);
  for (double v : pt(d->end)) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(Arcs, EnvelopesHoldTheQuadrantPoints) {
  // The radius is √2 and the arc runs from 45 to 315 degrees. It passes 90, 180 and 270 but not 0,
  // so x reaches -√2 on the left and only the ends' own 1 on the right.
  ArcObj* a = arc({0, 0, 0}, {1, 1, 0}, {1, -1, 0});  // through angle 0.5, the long way
  double box[6];
  objEnvelope(&a->g, box);
  EXPECT_NEAR(box[0], -std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(box[3], 1, 1e-12);
  EXPECT_NEAR(box[1], -std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(box[4], std::sqrt(2.0), 1e-12);
  // The extreme parameters of a quarter arc within [0, 1]: its start (x max)
  // and its end (y max).
  std::vector<double> ts;
  // The callback gathers parameters through the data pointer and answers 0 so that the enumeration
  // goes on.
  ArcExtremeBlock block{0, 1, 0, [](double t, void* d) {
                          static_cast<std::vector<double>*>(d)->push_back(t);
                          return 0;
                        },
                        &ts};
  objSend(&quarter()->g, objmExtremeParams, reinterpret_cast<intptr_t>(&block));
  std::sort(ts.begin(), ts.end());
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_NEAR(ts[0], 0, 1e-12);
  EXPECT_NEAR(ts[1], 1, 1e-12);
}

TEST_F(Arcs, PerpendicularsTangentsAndRadialPoints) {
  ArcObj* c = circle(2);
  // p is the point the construction starts from; q only chooses between candidate answers, the one
  // nearer to it winning.
  const double p[3] = {4, 0, 0}, q[3] = {4, 1, 0};
  double t = -1, at[3];
  // The foot from (4, 0, 0) is the nearer of the two radial points.
  EXPECT_EQ(objPerp(&c->g, q, p, &t, at, 0), 1);
  expectNear({at[0], at[1], at[2]}, {2, 0, 0}, 1e-12, "perp");
  const double centre[3] = {0, 0, 0};
  // From the centre, every point of the circle is a perpendicular foot, so there is no single
  // answer and the call gives 0.
  EXPECT_EQ(objPerp(&c->g, q, centre, &t, at, 0), 0);
  // Tangents from (4, 0, 0) touch at angle ±60 degrees; q picks the upper one.
  EXPECT_EQ(objTanFromPt(&c->g, q, p, &t, at, 0), 1);
  expectNear({at[0], at[1], at[2]}, {1, std::sqrt(3.0), 0}, 1e-12, "tangent");
  const double inside[3] = {1, 0, 0};
  EXPECT_EQ(objTanFromPt(&c->g, q, inside, &t, at, 0), -1);
  const double dir[3] = {0, 1, 0};
  // The answer is the point reached from the centre along the direction. The candidates are (0, 2,
  // 0) and (0, -2, 0), and q lies nearer the first.
  EXPECT_EQ(objTanParallel(&c->g, q, dir, &t, at, 0), 1);
  expectNear({at[0], at[1], at[2]}, {0, 2, 0}, 1e-12, "radial");
  // Of a quarter arc only the points on it count, unless unbounded.
  ArcObj* a = quarter();
  const double down[3] = {0, 1, 0}, below[3] = {1, -5, 0};
  // (1, -1, 0) is nearer to the probe but lies off the quarter arc, so the farther (1, 3, 0) is
  // chosen. A last argument of 1 lifts that limit and the nearer point wins.
  EXPECT_EQ(objTanParallel(&a->g, below, down, &t, at, 0), 1);
  expectNear({at[0], at[1], at[2]}, {1, 3, 0}, 1e-12, "on the arc");
  EXPECT_EQ(objTanParallel(&a->g, below, down, &t, at, 1), 1);
  expectNear({at[0], at[1], at[2]}, {1, -1, 0}, 1e-12, "unbounded");
}

TEST_F(Arcs, LinesAndArcsMeetWhicheverIsAsked) {
  ArcObj* c = circle(2);
  LineObj* l = line(-3, 1, 3, 1);
  IsectReq ab{};
  ab.curveA = &c->g;
  ab.curveB = &l->g;
  // The line y = 1 cuts the radius 2 circle at x = ±√3.
  ASSERT_EQ(intersect(&ab), 2);
  IsectReq ba{};
  ba.curveA = &l->g;
  ba.curveB = &c->g;
  ASSERT_EQ(intersect(&ba), 2);
  for (int i = 0; i < 2; ++i) {
    double p[3], q[3], tA, tB, uA, uB;
    ab.getPoint(&ab, i, p);
    ab.getParams(&ab, i, &tA, &tB);
    ba.getPoint(&ba, i, q);
    ba.getParams(&ba, i, &uA, &uB);
    expectNear({p[0], p[1], p[2]}, {q[0], q[1], q[2]}, 0, "same point");
    // Asked the other way round, the points must match in order and value while the two parameters
    // trade places, because each pair follows the caller's curveA and curveB.
    EXPECT_EQ(tA, uB);
    EXPECT_EQ(tB, uA);
    EXPECT_NEAR(std::fabs(p[0]), std::sqrt(3.0), 1e-12);
    EXPECT_EQ(ba.hits[i].curveA, &l->g);
  }
  ab.release(&ab);
  ba.release(&ba);
  // The line's range: a short line meets nothing unless its bit frees it.
  LineObj* s = line(-0.5, 1, 0.5, 1);
  IsectReq r{};
  r.curveA = &s->g;
  r.curveB = &c->g;
  EXPECT_EQ(intersect(&r), 0);
  // A request without hits may have no release function, so it is tested first.
  if (r.release) r.release(&r);
  // Starts from a cleared request so that nothing of the previous answer carries over.
  r = IsectReq{};
  r.curveA = &s->g;
  r.curveB = &c->g;
  r.options = 1;  // the line's own bit, asked from the line
  // Freed from its range, the short line reaches x = ±√3 like the long one.
  EXPECT_EQ(intersect(&r), 2);
  if (r.release) r.release(&r);
  // Two coplanar circles touching from outside.
  ArcObj* d = arc({4, 0, 0}, {6, 0, 0}, {6, 0, 0}, kUp, kArcFullCircle);
  IsectReq cc{};
  cc.curveA = &c->g;
  cc.curveB = &d->g;
  // At a touch, rounding can give one hit or two close together, so only a minimum is asked for
  // and the point gets the looser 1e-6.
  EXPECT_GE(intersect(&cc), 1);
  double p[3];
  cc.getPoint(&cc, 0, p);
  expectNear({p[0], p[1], p[2]}, {2, 0, 0}, 1e-6, "touch");
  if (cc.release) cc.release(&cc);
  ArcObj* e = circle(1);
  IsectReq cn{};
  cn.curveA = &c->g;
  cn.curveB = &e->g;
  EXPECT_EQ(intersect(&cn), 0);
  if (cn.release) cn.release(&cn);
}

// At file scope because the stub below is a lambda without captures and cannot see the test's
// locals; seen is static for the same reason.
int polygonHits = 0;

TEST_F(Arcs, PickPreTestAsksTheFourCornerTriangles) {
  static std::vector<std::vector<double>> seen;
  seen.clear();
  classToolSeams.pickPolygon = [](int32_t n, const double (*pts)[3]) {
    EXPECT_EQ(n, 3);
    for (int i = 0; i < 3; ++i) seen.push_back({pts[i][0], pts[i][1]});
    return polygonHits;
  };
  ArcObj* c = circle(1);
  polygonHits = 0;
  EXPECT_EQ(objSend(&c->g, objmPickTest), 0);
  // Four triangles of three corners each. The first starts at (1, 0) with its corner at (1, 1),
  // and the last comes back round to (1, 0).
  ASSERT_EQ(seen.size(), 12u);
  EXPECT_EQ(seen[0], (std::vector<double>{1, 0}));
  EXPECT_EQ(seen[1], (std::vector<double>{1, 1}));
  EXPECT_EQ(seen[11], (std::vector<double>{1, 0}));
  polygonHits = 1;
  EXPECT_EQ(objSend(&c->g, objmPickTest), 1);
  // A degenerate arc passes the pre-test even though the stub now answers 0 for each triangle.
  c->flags |= kArcDegenerate;
  polygonHits = 0;
  EXPECT_EQ(objSend(&c->g, objmPickTest), 1);
}

TEST_F(Arcs, NearestOnTheScreen) {
  ArcObj* a = quarter();
  // Four units from the centre at 22.5 degrees, which is a quarter of the way along the 90 degree
  // arc.
  const double probe[3] = {1 + 4 * std::cos(M_PI / 8), 1 + 4 * std::sin(M_PI / 8), 0};
  double t = -1, d = -1, at[3];
  objNearest2d(&a->g, probe, nullptr, nullptr, &d, &t, nullptr);
  EXPECT_NEAR(t, 0.25, 1e-9);
  // The distance is squared: the probe is 4 - 2 = 2 from the arc.
  EXPECT_NEAR(d, 4, 1e-9);
  // Past the end, in the gap: the nearer end.
  const double gap[3] = {0, 4, 0};
  objNearestPt(&a->g, gap, nullptr, &t, &d, at, nullptr);
  // Seen from the centre (1, 1, 0), the probe lies beyond 90 degrees, so the parameter stops at 1.
  EXPECT_EQ(t, 1);
  expectNear({at[0], at[1], at[2]}, {1, 3, 0}, 1e-12, "end");
}

TEST_F(Arcs, TransformsKeepArcsOrMakeLines) {
  // A transform that flattens an arc makes its line through this seam, so it must be set first and
  // is reset at the end of the test.
  arcGeomSeams.lineMake = lineMake;
  ArcObj* a = quarter();
  // Stored by rows: a scale of 2 and a shift of 1 in x, which takes the centre (1, 1, 0) to (3, 2,
  // 0).
  const double twice[16] = {2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  GObj* out = nullptr;
  objXform(&a->g, twice, &out, 0);
  // A uniform scale keeps the shape an arc, so the object is changed in place.
  EXPECT_EQ(out, &a->g);
  EXPECT_NEAR(a->radius, 4, 1e-12);
  expectNear(pt(a->centre), {3, 2, 0}, 0, "scaled centre");
  // Seen edge on, the arc is the line over its extreme x.
  const double flat[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The matrix above drops y, so the unit circle collapses onto x from -1 to 1.
  ArcObj* c = circle(1);
  out = nullptr;
  objXform(&c->g, flat, &out, 0);
  LineObj* l = lineOf(out);
  ASSERT_NE(l, nullptr);
  keep(out);
  std::vector<double> e = ends(l);
  EXPECT_NEAR(std::max(e[0], e[3]), 1, 1e-12);
  EXPECT_NEAR(std::min(e[0], e[3]), -1, 1e-12);
  arcGeomSeamsReset();
}

TEST_F(Arcs, CopiesKeepTheGeometryAndSignaturesFollowTheVertices) {
  ArcObj* a = quarter();
  a->style = kArcArrowEnd;
  // Selects the start in the original only; the selection is not to be copied.
  a->flags |= 1;
  GObj* c = nullptr;
  ASSERT_EQ(objCopy(&a->g, &c), 0);
  ArcObj* b = arcOf(keep(c));
  ASSERT_NE(b, nullptr);
  // Equal pointers: the copy shares its vertices with the original.
  EXPECT_EQ(b->start, a->start);
  EXPECT_EQ(b->axis, a->axis);
  EXPECT_EQ(b->fourth, a->fourth);
  EXPECT_EQ(b->style, kArcArrowEnd);
  EXPECT_EQ(b->flags & kArcSelMask, 0);
  uint32_t ha = 0, hb = 0;
  objSignature(&a->g, &ha);
  objSignature(&b->g, &hb);
  EXPECT_EQ(ha, hb);
  // Moves the copy's end only, which must be enough to change its signature.
  putPoint(&b->g, "endpt", 1, -1, 0);
  objSignature(&b->g, &hb);
  EXPECT_NE(ha, hb);
}

TEST_F(Arcs, PointsEnumerateSelectAndMove) {
  ArcObj* a = quarter();
  std::vector<std::vector<double>> pts;
  auto collect = [](void* p, void* data) {
    const double* q = static_cast<const double*>(p);
    static_cast<std::vector<std::vector<double>>*>(data)->push_back({q[0], q[1], q[2]});
    return 0;
  };
  // The answer is the mask of the points visited, 1 + 2 + 4, in the order start, centre, end.
  EXPECT_EQ(objEnumPts(&a->g, collect, &pts, 4), 7);
  EXPECT_EQ(pts, (std::vector<std::vector<double>>{{3, 1, 0}, {1, 1, 0}, {1, 3, 0}}));
  // The last argument is the point's index, so 2 is the end and sets bit 4.
  objSend(&a->g, objmPtSelect, 0, 1, 2);
  EXPECT_EQ(a->flags & kArcSelMask, 4);
  EXPECT_TRUE(a->g.flags & kGobjPtsSelected);
  const double v[3] = {1, 0, 0};
  objPtMove(&a->g, v, 0, 0);
  expectNear(pt(a->end), {2, 3, 0}, 0, "end moved");
  expectNear(pt(a->start), {3, 1, 0}, 0, "start kept");
  pts.clear();
  // Only the selected end is visited, so the mask is 4.
  EXPECT_EQ(objPtEnumSel(&a->g, collect, &pts, 0), 4);
  EXPECT_EQ(pts, (std::vector<std::vector<double>>{{2, 3, 0}}));
  // Only the centre selected: a point transform moves the whole arc.
  objSend(&a->g, objmPtSelect, 0, 0, 2);
  objSend(&a->g, objmPtSelect, 0, 1, 1);
  // Stored by rows, a shift of 5 in y: the start goes from (3, 1, 0) to (3, 6, 0) though it is not
  // selected.
  const double shift[16] = {1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1, 0, 0, 0, 0, 1};
  objPtXform(&a->g, shift, 0);
  expectNear(pt(a->start), {3, 6, 0}, 0, "all moved");
  EXPECT_TRUE(a->flags & kArcPtXformed);
}

TEST_F(Arcs, InfoListsOpenArcsCirclesAndArrowFields) {
  ArcObj* a = quarter();
  EXPECT_EQ(infoFieldsOf(&a->g),
            (std::vector<std::string>{"startpt", "endpt", "ctrpt", "radius", "angle", "length", "arrowhead"}));
  // A circle shows its diameter; arrowheads bring their type and sizes.
  ArcObj* c = circle(1);
  // The arrow bit is what adds the type and size fields; a bare arc lists "arrowhead" alone.
  c->style = static_cast<uint16_t>(kArcArrowStart | lnstyleFind(1, 0.5f, 1, 1, kUp));
  EXPECT_EQ(infoFieldsOf(&c->g), (std::vector<std::string>{"ctrpt", "startpt", "diameter", "length", "arrowhead",
                                                          "arrowtype", "arrowsize", "arrowheight", "arrowwidth"}));
}

}  // namespace
