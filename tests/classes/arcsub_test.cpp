// The arc's three constructions: their recompute against closed forms,
// degenerate constructions, their attributes, the centre arc's point edits
// and the built-ins that pick them.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/util.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/arcsub.h"
#include "classes_testing.h"
#include "fe/stack.h"
#include "model/group.h"

namespace {

using namespace classes_testing;

using V = std::vector<double>;

V pt(Vertex* v) {
  double p[3];
  vertexPoint(v, p);
  return {p[0], p[1], p[2]};
}
V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V add(const V& a, const V& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V scale(double k, const V& a) { return {k * a[0], k * a[1], k * a[2]}; }
double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(const V& a, const V& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const V& a) { return std::sqrt(dot(a, a)); }

void expectNear(const V& got, const V& want, double tol, const std::string& what) {
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " [" << k << "]";
}
bool finite(const V& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

class ArcSubs : public Classes {
 protected:
  ArcObj* three(const V& s, const V& m, const V& e, int32_t full = 0) {
    return arcOf(keep(arcMake3Pt(s.data(), m.data(), e.data(), full)));
  }
  ArcObj* centred(const V& s, const V& c, const V& e, const V& n = {0, 0, 1}) {
    return arcOf(keep(makeArc(s.data(), c.data(), e.data(), n.data())));
  }
  ArcObj* tangent(const V& s, const V& h, const V& e) {
    GObj* made = nullptr;
    arctanSet(&made, s.data(), h.data(), e.data());
    return arcOf(keep(made));
  }
  static double param(const ArcObj* a, const V& p) { return arcParamOfPoint(a, p.data()); }
};

// --- Recompute ---------------------------------------------------------------------------

TEST_F(ArcSubs, ThreePointArcsCentreOnTheCircumcentre) {
  std::mt19937 gen(74);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int i = 0; i < 200; ++i) {
    const V s{u(gen), u(gen), u(gen)}, m{u(gen), u(gen), u(gen)}, e{u(gen), u(gen), u(gen)};
    // The circumcentre of the triangle in closed form, about the middle point.
    const V a = sub(s, m), b = sub(e, m), axb = cross(a, b);
    if (dot(axb, axb) < 1e-6) continue;
    const V want = add(m, scale(1 / (2 * dot(axb, axb)), cross(sub(scale(dot(a, a), b), scale(dot(b, b), a)), axb)));
    ArcObj* arc = three(s, m, e);
    SCOPED_TRACE(i);
    ASSERT_EQ(arc->flags & kArcDegenerate, 0);
    const double size = norm(sub(want, m)) + norm(want);
    expectNear(pt(arc->centre), want, 1e-9 * size, "centre");
    EXPECT_NEAR(arc->radius, norm(sub(s, want)), 1e-9 * size);
    // It runs from the start through the middle point to the end.
    const double tm = param(arc, m);
    EXPECT_GT(tm, 0);
    EXPECT_LT(tm, 1);
    V at(3);
    objEvalPt(&arc->g, 1, at.data());
    expectNear(at, e, 1e-9 * size, "end");
    EXPECT_EQ(objSend(&arc->g, objmValidFlags), 0);
  }
}

TEST_F(ArcSubs, CollinearPointsMakeASegment) {
  static double radiusShown = 0;
  objSeams.infoAddLength = [](const char* n, double v, int32_t) {
    if (std::string(n) == "radius") radiusShown = v;
  };
  struct Row {
    const char* what;
    V s, m, e;
    bool far;  // the centre lies 1e99 away
  } rows[] = {
      {"on a line", {0, 0, 0}, {1, 1, 0}, {3, 3, 0}, true},
      {"middle beyond the end", {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, true},
      {"along z", {1, 1, 0}, {1, 1, 1}, {1, 1, 2}, false},
      {"start on the end", {2, 0, 0}, {0, 0, 0}, {2, 0, 0}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ArcObj* arc = three(r.s, r.m, r.e);
    EXPECT_EQ(arc->flags & kArcDegenerate, kArcDegenerate);
    EXPECT_EQ(objSend(&arc->g, objmValidFlags), 2048);
    EXPECT_EQ(arc->sweep, 0);
    const V c = pt(arc->centre);
    ASSERT_TRUE(finite(c));
    const V mid = scale(0.5, add(r.s, r.e));
    if (r.far) EXPECT_NEAR(norm(sub(c, mid)) / 1e99, 1, 1e-12);
    else expectNear(c, mid, 0, "centre");
    // It stands for its chord.
    V at(3);
    objEvalPt(&arc->g, 0.5, at.data());
    expectNear(at, mid, 1e-12, "middle of the chord");
    radiusShown = 0;
    objSend(&arc->g, objmInfo);
    EXPECT_EQ(fClassify(radiusShown), kFInfinite);
    EXPECT_GT(radiusShown, 0);
  }
}

TEST_F(ArcSubs, TangentArcsCentreWhereTheTangentChordConstructionPutsThem) {
  std::mt19937 gen(108);
  std::uniform_real_distribution<double> u(-5, 5);
  for (int i = 0; i < 200; ++i) {
    const V s{u(gen), u(gen), u(gen)}, h{u(gen), u(gen), u(gen)}, e{u(gen), u(gen), u(gen)};
    const V t = sub(h, s), d = sub(e, s);
    const V n = cross(t, d);
    if (dot(n, n) < 1e-6) continue;
    // Perpendicular to the tangent in the plane, at the distance that puts
    // the end on the circle: |c − s| = |c − e| with c = s + k·p.
    const V p = cross(n, t);
    const double k = dot(d, d) / (2 * dot(d, p));
    const V want = add(s, scale(k, p));
    SCOPED_TRACE(i);
    ArcObj* arc = tangent(s, h, e);
    ASSERT_EQ(arc->flags & kArcDegenerate, 0);
    const double size = norm(want) + norm(sub(want, s));
    expectNear(pt(arc->centre), want, 1e-9 * size, "centre");
    // The arc leaves the start along the handle.
    V dir(3);
    objEval(&arc->g, 0, 1, 0, dir.data());
    EXPECT_NEAR(dot(dir, t) / (norm(dir) * norm(t)), 1, 1e-9);
  }
  // A handle pointing at the end gives no circle: the arc is its chord.
  ArcObj* flat = tangent({0, 0, 0}, {1, 0, 0}, {3, 0, 0});
  EXPECT_EQ(flat->flags & kArcDegenerate, kArcDegenerate);
  V at(3);
  objEvalPt(&flat->g, 0.5, at.data());
  expectNear(at, {1.5, 0, 0}, 1e-12, "chord");
  const char* name = nullptr;
  objTypeName(&flat->g, &name);
  EXPECT_STREQ(name, "Tangent Arc");
}

// --- Three-point attributes ------------------------------------------------------------

TEST_F(ArcSubs, ThreePointRadiusMovesTheMiddleAndKeepsTheClass) {
  ArcObj* arc = three({2, 0, 0}, {0, 2, 0}, {-2, 0, 0});  // a half circle about the origin
  const char* name = nullptr;
  objTypeName(&arc->g, &name);
  EXPECT_STREQ(name, "3 point arc");
  ASSERT_EQ(putReal(&arc->g, "radius", 4), 0);
  EXPECT_EQ(arc->g.head.cls, arc3ptClass());
  EXPECT_NEAR(arc->radius, 4, 1e-12);
  const V c = pt(arc->centre);
  // The centre nearer the old one: below the chord, the middle above it.
  expectNear(c, {0, -std::sqrt(12.0), 0}, 1e-12, "centre");
  expectNear(pt(arc->fourth), {0, 4 - std::sqrt(12.0), 0}, 1e-12, "middle");
  EXPECT_NEAR(norm(sub(pt(arc->start), c)), 4, 1e-12);
  ASSERT_EQ(putReal(&arc->g, "diameter", 4), 0);
  expectNear(pt(arc->centre), {0, 0, 0}, 1e-12, "back to the half circle");
  // Shorter than half the chord: refused, nothing changes.
  EXPECT_EQ(putReal(&arc->g, "radius", 1.5), -1);
  EXPECT_NEAR(arc->radius, 2, 1e-12);
  // The points by their keys; the others go to the arc.
  ASSERT_EQ(putPoint(&arc->g, "midpt", 0, -2, 0), 0);
  EXPECT_TRUE(arcIsClockwise(arc));
  ASSERT_EQ(putPoint(&arc->g, "pt1", 0, 2, 0), 0);
  EXPECT_NEAR(arc->sweep, 0.75, 1e-12);
  ASSERT_EQ(putInt(&arc->g, "arrowhead", 3), 0);
  EXPECT_EQ(arc->style & 0xC000, 0xC000);
  // Three points and their circle.
  ArcObj* c3 = three({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, 1);
  objTypeName(&c3->g, &name);
  EXPECT_STREQ(name, "3 point circle");
  EXPECT_EQ(infoFieldsOf(&c3->g), (std::vector<std::string>{"diameter", "pt0", "pt1", "midpt", "ctrpt", "length",
                                                             "arrowhead"}));
  EXPECT_EQ(infoFieldsOf(&arc->g), (std::vector<std::string>{"radius", "angle", "pt0", "pt1", "midpt", "ctrpt",
                                                              "length", "arrowhead", "arrowtype", "arrowsize",
                                                              "arrowheight", "arrowwidth"}));
}

TEST_F(ArcSubs, ReParameterisingKeepsAMiddleThatStillLiesBetween) {
  ArcObj* arc = three({2, 0, 0}, {0, 2, 0}, {-2, 0, 0});
  struct Row {
    double t0, t1;
    V middle;
  } rows[] = {
      {0.25, 1, {0, 2, 0}},                                              // the middle lies inside: kept
      {0, 0.4, {2 * std::cos(M_PI * 0.2), 2 * std::sin(M_PI * 0.2), 0}},  // outside: the new middle
  };
  for (const Row& r : rows) {
    GObj* copy = nullptr;
    ASSERT_EQ(objReParam(&arc->g, r.t0, r.t1, &copy), 0);
    ArcObj* part = arcOf(keep(copy));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->g.head.cls, arc3ptClass());
    expectNear(pt(part->fourth), r.middle, 1e-12, "middle");
    EXPECT_NEAR(part->sweep, 0.5 * (r.t1 - r.t0), 1e-12);
  }
  // "angle" re-parameterises the arc itself through its own class.
  ASSERT_EQ(putReal(&arc->g, "angle", 0.2), 0);
  EXPECT_NEAR(arc->sweep, 0.2, 1e-12);
  EXPECT_NEAR(param(arc, pt(arc->fourth)), 0.5, 1e-12);
}

// --- Centre arcs ----------------------------------------------------------------------------

TEST_F(ArcSubs, CentreArcsKeepTheirRadiusInEveryPlane) {
  // The radius is the distance in space: in a vertical plane the distance
  // in x and y is 0 or short.
  const double h = std::sqrt(0.5);
  struct Row {
    const char* what;
    V normal, start, end;
  } rows[] = {
      {"flat", {0, 0, 1}, {2, 0, 0}, {0, 2, 0}},
      {"vertical", {0, 1, 0}, {0, 0, 2}, {2, 0, 0}},
      {"tilted", {h, 0, h}, {0, 2, 0}, {-2 * h, 0, 2 * h}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ArcObj* arc = centred(r.start, {0, 0, 0}, r.end, r.normal);
    EXPECT_NEAR(arc->radius, 2, 1e-12);
    EXPECT_NEAR(arc->sweep, 0.25, 1e-12);
    expectNear(pt(arc->end), r.end, 1e-12, "end");
    ArcObj* circle = arcOf(keep(circle2Pt(V{0, 0, 0}.data(), r.start.data(), r.normal.data())));
    EXPECT_EQ(circle->sweep, 1);
    EXPECT_NEAR(circle->radius, 2, 1e-12);
    const char* name = nullptr;
    objTypeName(&circle->g, &name);
    EXPECT_STREQ(name, "Center Point Circle");
  }
}

class CentreEdits : public ArcSubs {
 protected:
  // A quarter arc of radius 2 about the origin with the points selected.
  ArcObj* quarter(int32_t selected) {
    ArcObj* a = centred({2, 0, 0}, {0, 0, 0}, {0, 2, 0});
    arcSetSelection(a, selected);
    return a;
  }
  static void move(ArcObj* a, const V& v) { objPtMove(&a->g, v.data(), 0, 0); }
};

TEST_F(CentreEdits, MovingOneEndSetsTheRadiusAndBringsTheOtherAlong) {
  ArcObj* end = quarter(4);
  move(end, {0, 1, 0});  // the end out to radius 3
  EXPECT_NEAR(end->radius, 3, 1e-12);
  expectNear(pt(end->start), {3, 0, 0}, 1e-12, "start along its radius");
  expectNear(pt(end->end), {0, 3, 0}, 1e-12, "end");
  EXPECT_NEAR(end->sweep, 0.25, 1e-12);
  ArcObj* start = quarter(1);
  move(start, {-1, 1, 0});  // the start to (1, 1): radius √2
  EXPECT_NEAR(start->radius, std::sqrt(2.0), 1e-12);
  expectNear(pt(start->end), {0, std::sqrt(2.0), 0}, 1e-12, "end along its radius");
  EXPECT_NEAR(start->sweep, 0.125, 1e-12);
  // The centre: the arc moves as it is.
  ArcObj* whole = quarter(2);
  move(whole, {1, 0, 0});
  EXPECT_NEAR(whole->radius, 2, 1e-12);
  expectNear(pt(whole->centre), {1, 0, 0}, 0, "centre");
  expectNear(pt(whole->end), {1, 2, 0}, 1e-12, "end");
}

TEST_F(CentreEdits, ATransformedEndKeepsTheRadius) {
  // A dragged end under a point transform goes back onto the circle.
  ArcObj* a = quarter(4);
  const double m[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};  // by (1, 1, 0)
  objPtXform(&a->g, m, 0);
  EXPECT_NEAR(a->radius, 2, 1e-12);
  const V e = pt(a->end);
  EXPECT_NEAR(norm(e), 2, 1e-12);
  EXPECT_NEAR(e[0], e[1] / 3, 1e-12);  // on its way to (1, 3)
  expectNear(pt(a->start), {2, 0, 0}, 0, "start");
  objEditEnd(&a->g, 0);
  EXPECT_EQ(a->flags & kArcPtXformed, 0);
}

TEST_F(CentreEdits, AShortArcDraggedBackAcrossItsStartTurnsRound) {
  const double c = std::cos(0.2 * M_PI), s = std::sin(0.2 * M_PI);
  ArcObj* a = centred({2, 0, 0}, {0, 0, 0}, {2 * c, 2 * s, 0});  // 0.1 turn
  arcSetSelection(a, 4);
  move(a, {0, -4 * s, 0});  // the end to −0.1 turn
  EXPECT_NEAR(a->sweep, 0.1, 1e-12);
  EXPECT_TRUE(arcIsClockwise(a));
  expectNear(pt(a->end), {2 * c, -2 * s, 0}, 1e-12, "end");
}

TEST_F(CentreEdits, AnEndDroppedOnTheStartSweepsNothingAndDividesByNothing) {
  const double c = std::cos(0.2 * M_PI), s = std::sin(0.2 * M_PI);
  ArcObj* a = centred({2, 0, 0}, {0, 0, 0}, {2 * c, 2 * s, 0});
  arcSetSelection(a, 4);
  move(a, {2 - 2 * c, -2 * s, 0});  // onto the start
  EXPECT_EQ(a->sweep, 0);
  EXPECT_EQ(param(a, {0, 2, 0}), 0);
  double t0 = -1, t1 = -1;
  objSend(&a->g, objmParamRange, reinterpret_cast<intptr_t>(&t0), reinterpret_cast<intptr_t>(&t1));
  EXPECT_EQ(t1, 0);
  double length = -1;
  ObjLengthBlock block{0, 1, 0, &length};
  objSend(&a->g, objmLength, reinterpret_cast<intptr_t>(&block));
  EXPECT_EQ(length, 0);
  double box[6];
  objSend(&a->g, objmRangeEnvelope, reinterpret_cast<intptr_t>(&t0), reinterpret_cast<intptr_t>(&t1),
          reinterpret_cast<intptr_t>(box));
  for (double v : box) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(CentreEdits, DeltaAndEndAttributes) {
  // A half circle: "delta" reads end − start, which is twice centre − start.
  ArcObj* half = centred({3, 2, 0}, {1, 2, 0}, {-1, 2, 0});
  const V delta = getPoint(&half->g, "delta");
  expectNear(delta, {-4, 0, 0}, 1e-12, "delta");
  const V before[4] = {pt(half->start), pt(half->centre), pt(half->end), pt(half->axis)};
  ASSERT_EQ(putReal(&half->g, "delta.x", delta[0]), 0);
  const V after[4] = {pt(half->start), pt(half->centre), pt(half->end), pt(half->axis)};
  for (int i = 0; i < 4; ++i) expectNear(after[i], before[i], 1e-12, "unchanged");
  EXPECT_NEAR(half->sweep, 0.5, 1e-12);
  ASSERT_EQ(putReal(&half->g, "delta.y", 2), 0);
  expectNear(pt(half->centre), {1, 3, 0}, 1e-12, "centre up");
  ASSERT_EQ(putPoint(&half->g, "delta", 0, -2, 0), 0);
  expectNear(pt(half->centre), {3, 1, 0}, 1e-12, "centre from delta");
  // An end put keeps the radius: the end turns to the given direction.
  ArcObj* q = centred({2, 0, 0}, {0, 0, 0}, {0, 2, 0});
  ASSERT_EQ(putPoint(&q->g, "endpt", -5, 0, 0), 0);
  expectNear(pt(q->end), {-2, 0, 0}, 1e-12, "end");
  EXPECT_NEAR(q->radius, 2, 1e-12);
  ASSERT_EQ(putPoint(&q->g, "startpt", 0, 1, 0), 0);
  expectNear(pt(q->start), {0, 2, 0}, 1e-12, "start");
  EXPECT_NEAR(q->sweep, 0.25, 1e-12);
  // A radius keeps the class; a negative angle turns the arc clockwise.
  ASSERT_EQ(putReal(&q->g, "radius", 1), 0);
  EXPECT_EQ(q->g.head.cls, arcctrClass());
  ASSERT_EQ(putReal(&q->g, "angle", -0.25), 0);
  EXPECT_TRUE(arcIsClockwise(q));
  EXPECT_NEAR(q->sweep, 0.25, 1e-12);
  expectNear(pt(q->end), {1, 0, 0}, 1e-12, "clockwise end");
}

// --- Built-ins ----------------------------------------------------------------------------

GObj* popMade() {
  FeObj v;
  fePopOpStack(&v);
  GObj* got = nullptr;
  void* rec = nullptr;
  if (feFobConvert(&v, "group", &rec) == 0) {
    grpForEach(static_cast<Group*>(rec), [&got](GObj* m) {
      got = m;
      return 0;
    });
  } else if (feFobConvert(&v, "arc", &rec) == 0) {
    got = static_cast<GObj*>(rec);
  }
  if (got) objRef(got);
  feFree(&v);
  return got;
}

TEST_F(ArcSubs, ArcAndCircleMakeTheConstructionTheirKeysName) {
  ASSERT_EQ(feExecute("[/ctrpt [0 0 0] /startpt [2 0 0] /angle -0.3] aArc"), 0);
  ArcObj* ctr = arcOf(popMade());
  ASSERT_NE(ctr, nullptr);
  EXPECT_EQ(ctr->g.head.cls, arcctrClass());
  EXPECT_TRUE(arcIsClockwise(ctr));
  EXPECT_NEAR(ctr->sweep, 0.3, 1e-12);
  expectNear(pt(ctr->end), {2 * std::cos(0.6 * M_PI), -2 * std::sin(0.6 * M_PI), 0}, 1e-12, "end");
  objDeRefT(&ctr);
  // A circle's start is its end: three points with two on one another
  // stand for a point, and nothing in it is undefined.
  ASSERT_EQ(feExecute("[/ctrpt [0 0 0] /startpt [1 0 0] /midpt [-1 0 0]] aCircle"), 0);
  ArcObj* round = arcOf(popMade());
  ASSERT_NE(round, nullptr);
  EXPECT_EQ(round->g.head.cls, arc3ptClass());  // the later key wins
  EXPECT_EQ(round->flags & kArcDegenerate, kArcDegenerate);
  for (Vertex* v : {round->start, round->end, round->centre, round->axis}) EXPECT_TRUE(finite(pt(v)));
  objDeRefT(&round);
  ASSERT_EQ(feExecute("[/startpt [1 0 0] /endpt [-1 0 0] /midpt [0 1 0]] aArc"), 0);
  ArcObj* three = arcOf(popMade());
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->g.head.cls, arc3ptClass());
  EXPECT_NEAR(three->sweep, 0.5, 1e-12);
  objDeRefT(&three);
  ASSERT_EQ(feExecute("[/startpt [0 0 0] /tanang 0.25 /endpt [2 0 0]] aArc"), 0);
  ArcObj* tan = arcOf(popMade());
  ASSERT_NE(tan, nullptr);
  EXPECT_EQ(tan->g.head.cls, arctanClass());
  expectNear(pt(tan->centre), {1, 0, 0}, 1e-12, "tangent arc's centre");
  objDeRefT(&tan);
}

}  // namespace
