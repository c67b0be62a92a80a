// Radius and diameter dimensions: made from arcs by the screen point and
// the attribute array, their recompute and drawn records against geometry
// computed here, point masks, transforms, the value query and the record.
#include "dimension/rdimen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "classes/arcsub.h"
#include "classes/clstool.h"
#include "dimension/dimenframe.h"
#include "dimension/dimtext.h"
#include "fe/array.h"
#include "fe/stack.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "tests/dimension/dimen_testing.h"
#include "tests/kit/checker.h"
#include "text/txapic.h"

namespace {

constexpr double kPi = std::numbers::pi;

std::string pt(const double* p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.6f %.6f %.6f)", p[0] + 0.0, p[1] + 0.0, p[2] + 0.0);
  return buf;
}

struct Rec {
  int32_t kind;
  double p0[3], p1[3];
};

class RDim : public dim_testing::DimWorld {
 protected:
  void SetUp() override {
    DimWorld::SetUp();
    ASSERT_EQ(feExecute("/aRadialDimUpdateNameArray { } def"), 0);
  }
  void TearDown() override {
    classToolSeamsReset();
    DimWorld::TearDown();
  }
  RDimObj* make() { return rdimOf(hold(objNew(rdimenClass()))); }
  // A dimension about c through e, its offsets given, its text 0.2 high.
  RDimObj* dim(const double c[3], const double e[3], double offX, double offY, uint8_t kind = 0) {
    RDimObj* r = make();
    double p[3];
    vectCopy3(c, p);
    vertexSet(p, &r->centre);
    vectCopy3(e, p);
    vertexSet(p, &r->circlePt);
    r->textOffsetX = static_cast<float>(offX);
    r->textOffsetY = static_cast<float>(offY);
    r->radKind = kind;
    EXPECT_EQ(put(&r->g, "textsize", real(0.2)), 0);
    objChanged(&r->g, 0);
    return r;
  }
  GObj* circle(const double c[3], double radius) {
    const double s[3] = {c[0] + radius, c[1], c[2]}, n[3] = {0, 0, 1};
    return hold(makeArc(s, c, s, n));
  }
  FeObj attrs(std::vector<std::pair<const char*, FeObj>> pairs) {
    std::vector<FeObj> items;
    for (auto& [key, value] : pairs) {
      FeObj k;
      feMakeNameX(&k, key);
      items.push_back(k);
      items.push_back(value);
    }
    FeObj a;
    feMakeArray(&a, items.data(), static_cast<int32_t>(items.size()));  // takes the items
    return a;
  }
  static FeObj pair(double x, double y) {
    FeObj items[2], a;
    feMakeReal(&items[0], x);
    feMakeReal(&items[1], y);
    feMakeArray(&a, items, 2);
    return a;
  }
  // The dimensions made for the group from the world point's screen place.
  std::vector<RDimObj*> fromArcs(const Group* g, const double world[3], FeObj a) {
    double screen[3];
    vwWorldToScreen(world, screen);
    Group* out = nullptr;
    EXPECT_EQ(rdimFromArcs(screen, g, &a, &out), 0);
    feFree(&a);
    std::vector<RDimObj*> got;
    grpForEach(out, [&](GObj* m) {
      got.push_back(rdimOf(hold(m)));
      return 0;
    });
    grpFree(out);
    return got;
  }
  // The records in the order they were made.
  static std::vector<Rec> records(const RDimObj* r) {
    std::vector<Rec> out;
    for (const DimLine* l = r->d.lines; l; l = l->next) {
      Rec k{l->kind, {}, {}};
      vectCopy3(l->p0, k.p0);
      vectCopy3(l->p1, k.p1);
      out.insert(out.begin(), k);
    }
    return out;
  }
  static void point(const Vertex* v, double out[3]) { vertexPoint(v, out); }
  // The text frame with the half-size margin the records stop at.
  static void frame(const RDimObj* r, double corners[12]) {
    const double m[2] = {0.1, 0.1};
    textCorners(r->d.text, corners, m);
  }
  static int32_t justify(const RDimObj* r) {
    int32_t j = 0;
    textGetAttr(r->d.text, kTxAttrJustify, &j, kTxAttrEnd);
    return j;
  }
};

void expectNear(const double* got, const double* want, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-6) << what << " " << pt(got) << " want " << pt(want);
}

// Where the segment from start towards end meets the frame (or the end).
void clipped(const double corners[12], const double start[3], const double end[3], double out[3]) {
  const double z[3] = {0, 0, 1};
  vectCopy3(end, out);
  dimClipToTextFrame(corners, start, out, z);
}

TEST_F(RDim, RegistersTheClassAndItsTwoNamedKinds) {
  ASSERT_NE(rdimenClass(), 0);
  EXPECT_EQ(objClassParent(rdimenClass()), dimenClass());
  EXPECT_EQ(objClassParent(raddimenClass()), rdimenClass());
  EXPECT_EQ(objClassParent(diadimenClass()), rdimenClass());
  RDimObj* r = make();
  ASSERT_NE(r, nullptr);
  double n[3], x[3];
  point(r->normal, n);
  point(r->planeAxis, x);
  EXPECT_EQ(pt(n), "(0.000000 0.000000 1.000000)");
  EXPECT_EQ(pt(x), "(1.000000 0.000000 0.000000)");
  EXPECT_NE(r->d.text, nullptr);
}

TEST_F(RDim, TheFrameTellsInsideAndPullsASegmentBack) {
  const double c[12] = {0, 1, 0, 2, 1, 0, 2, 0, 0, 0, 0, 0}, z[3] = {0, 0, 1};
  const double in[3] = {1, 0.5, 0}, out[3] = {3, 0.5, 0};
  EXPECT_TRUE(dimPtInTextFrame(c, in, z));
  EXPECT_FALSE(dimPtInTextFrame(c, out, z));
  double end[3] = {1, 0.5, 0};
  dimClipToTextFrame(c, out, end, z);
  EXPECT_EQ(pt(end), "(2.000000 0.500000 0.000000)");
  double same[3] = {1.5, 0.5, 0};
  dimClipToTextFrame(c, in, same, z);
  EXPECT_EQ(pt(same), pt(in)) << "a start inside pulls the end onto it";
  // A frame without area (a text of no size, or flat) holds no point and
  // stops no segment.
  const double point[12] = {1, 0.5, 0, 1, 0.5, 0, 1, 0.5, 0, 1, 0.5, 0};
  const double flat[12] = {0, 0.5, 0, 2, 0.5, 0, 2, 0.5, 0, 0, 0.5, 0};
  for (const double* f : {point, flat}) {
    EXPECT_FALSE(dimPtInTextFrame(f, in, z));
    EXPECT_FALSE(dimPtInTextFrame(f, out, z));
    double to[3] = {1, 0.5, 0};
    dimClipToTextFrame(f, out, to, z);
    EXPECT_EQ(pt(to), pt(in));
  }
}

// A text of no size: the lines run to the text point instead of shrinking
// to nothing at their starts.
TEST_F(RDim, ATextOfNoSizeLetsTheLinesRunToItsPoint) {
  const double c[3] = {0, 0, 0}, e[3] = {0.6, 0.8, 0}, m[3] = {0.3, 0.4, 0};
  RDimObj* r = dim(c, e, -0.3, -0.4, 1);
  ASSERT_EQ(put(&r->g, "textsize", real(0)), 0);
  objChanged(&r->g, 0);
  const std::vector<Rec> got = records(r);
  ASSERT_EQ(got.size(), 2u);
  expectNear(got[0].p0, e, "from the circle point");
  expectNear(got[0].p1, m, "to the text point");
  expectNear(got[1].p0, c, "from the centre");
  expectNear(got[1].p1, m, "to the text point");
}

// Made from arcs: the snapped circle point, the automatic offsets, the
// text inside for a probe inside the circle, the kind and the class.
TEST_F(RDim, MadeFromAnArcByTheProbe) {
  const double c[3] = {0, 0, 0};
  GObj* arc = circle(c, 2);
  const double a40 = 40.0 / 180 * kPi;
  const double outside[3] = {3 * std::cos(a40), 3 * std::sin(a40), 0};
  Group* g = grpObj(arc);
  std::vector<RDimObj*> got = fromArcs(g, outside, attrs({{"textsize", real(0.2)}}));
  ASSERT_EQ(got.size(), 1u);
  RDimObj* r = got[0];
  double e[3];
  point(r->circlePt, e);
  const double at45[3] = {2 * std::cos(kPi / 4), 2 * std::sin(kPi / 4), 0};
  expectNear(e, at45, "snapped to 45 degrees");
  const double size = 0.2;
  EXPECT_NEAR(r->textOffsetX, std::cos(kPi / 4) * 6 * size + 3 * size, 1e-6);
  EXPECT_NEAR(r->textOffsetY, std::sin(kPi / 4) * 6 * size, 1e-6);
  EXPECT_TRUE(r->g.flags & kGobjChanged);
  objChanged(&r->g, 0);
  EXPECT_EQ(r->g.head.cls, raddimenClass());
  EXPECT_NEAR(*dimValue(&r->g), 2, 1e-9);

  // "dimtype" 2: a diameter, measuring twice the radius once recomputed.
  got = fromArcs(g, outside, attrs({{"dimtype", integer(2)}}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->g.head.cls, rdimenClass());
  objChanged(&got[0]->g, 0);
  EXPECT_EQ(got[0]->g.head.cls, diadimenClass());
  EXPECT_NEAR(*dimValue(&got[0]->g), 4, 1e-9);

  // Inside the circle with the inside line: half the plane difference, negated.
  const double inside[3] = {0.5 * std::cos(a40), 0.5 * std::sin(a40), 0};
  got = fromArcs(g, inside, attrs({{"dimtype", integer(1)}}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0]->textOffsetX, -std::cos(kPi / 4), 1e-6);
  EXPECT_NEAR(got[0]->textOffsetY, -std::sin(kPi / 4), 1e-6);
  // An explicit offset is kept, negated inside.
  got = fromArcs(g, inside, attrs({{"offset", pair(0.3, 0.2)}, {"ptsel", integer(4)}}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FLOAT_EQ(got[0]->textOffsetX, -0.3f);
  EXPECT_FLOAT_EQ(got[0]->textOffsetY, -0.2f);
  EXPECT_EQ(got[0]->d.pointMask, 4);
  EXPECT_TRUE(got[0]->g.flags & kGobjPtsSelected);
  grpFree(g);
}

TEST_F(RDim, OnlyArcsOfTheGroupAreDimensionedAndBadArraysAreRefused) {
  const double c[3] = {0, 0, 0}, a[3] = {5, 5, 0}, b[3] = {6, 5, 0}, probe[3] = {3, 0, 0};
  GObj* line = hold(lineMake(a, b));
  grpBegin();
  grpAdd(line);
  grpAdd(circle(c, 1));
  Group* g = grpEnd();
  EXPECT_EQ(fromArcs(g, probe, attrs({})).size(), 1u);
  Group* out = nullptr;
  const double screen[2] = {0, 0};
  FeObj notArray;
  feMakeInt(&notArray, 3);
  EXPECT_EQ(rdimFromArcs(screen, g, &notArray, &out), 269);
  EXPECT_EQ(out, nullptr);
  FeObj items[3], odd;
  feMakeNameX(&items[0], "dimtype");
  feMakeInt(&items[1], 2);
  feMakeNameX(&items[2], "text");
  feMakeArray(&odd, items, 3);
  EXPECT_EQ(rdimFromArcs(screen, g, &odd, &out), 280);
  EXPECT_EQ(out, nullptr);
  feFree(&odd);
  grpFree(g);
}

// The records drawn, against the geometry worked out here: the radius line
// meets the text's level at q, the leader runs from the circle point to q,
// the shoulder from q to the text and stops at its frame.
TEST_F(RDim, TextOutsideOnAShoulder) {
  const double c[3] = {0, 0, 0};
  struct Case {
    double e[3];
    double off[2];
    double g[3];  // the text point the offsets give
    int32_t justify;
  } cases[] = {
      {{0.6, 0.8, 0}, {1, 0.5}, {1.6, 1.3, 0}, 19},     // right of the radius line
      {{-0.6, 0.8, 0}, {1, 0.5}, {-1.6, 1.3, 0}, 51},   // left of it
      {{0.6, -0.8, 0}, {1, 0.5}, {1.6, -1.3, 0}, 19},   // below the centre
  };
  for (const Case& k : cases) {
    RDimObj* r = dim(c, k.e, k.off[0], k.off[1]);
    double g[3];
    point(r->textPt, g);
    expectNear(g, k.g, "text point");
    EXPECT_EQ(justify(r), k.justify);
    const double t = k.g[1] / k.e[1];
    const double q[3] = {t * k.e[0], k.g[1], 0};
    double corners[12], end[3];
    frame(r, corners);
    clipped(corners, q, k.g, end);
    const std::vector<Rec> got = records(r);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, kDimLineArrow0);
    expectNear(got[0].p0, k.e, "leader from the circle point");
    expectNear(got[0].p1, q, "to the foot");
    EXPECT_EQ(got[1].kind, kDimLine);
    expectNear(got[1].p0, q, "shoulder");
    expectNear(got[1].p1, end, "stopped at the frame");
    EXPECT_LT(std::fabs(end[0] - q[0]), std::fabs(k.g[0] - q[0])) << "the frame shortens the shoulder";
  }
}

// A horizontal radius line: the vertical line through the text; level with
// it the leader runs straight to the text without a shoulder.
TEST_F(RDim, AHorizontalRadiusUsesTheVerticalThroughTheText) {
  const double c[3] = {0, 0, 0}, e[3] = {1, 0, 0};
  RDimObj* level = dim(c, e, 1, 0);
  double g[3], corners[12], end[3];
  point(level->textPt, g);
  EXPECT_EQ(pt(g), "(2.000000 0.000000 0.000000)");
  EXPECT_EQ(justify(level), 19);
  frame(level, corners);
  clipped(corners, e, g, end);
  std::vector<Rec> got = records(level);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, kDimLineArrow0);
  expectNear(got[0].p1, end, "straight to the frame");

  // Offsets are negated on the centre's side: the text goes below.
  RDimObj* below = dim(c, e, 1, 0.5);
  point(below->textPt, g);
  EXPECT_EQ(pt(g), "(2.000000 -0.500000 0.000000)");
  EXPECT_EQ(justify(below), 36) << "under the foot";
  const double q[3] = {2, 0, 0};
  frame(below, corners);
  clipped(corners, q, g, end);
  got = records(below);
  ASSERT_EQ(got.size(), 2u);
  expectNear(got[0].p1, q, "the foot above the text");
  expectNear(got[1].p1, end, "the shoulder down to the frame");
}

// Text inside: centred on the radius line at the text's level, a line from
// the circle point and one from the centre (radius) or the opposite point
// (diameter), both stopped at the frame.
TEST_F(RDim, TextInsideForKindsOneAndThree) {
  const double c[3] = {0, 0, 0}, e[3] = {0.6, 0.8, 0}, o[3] = {-0.6, -0.8, 0};
  struct Case {
    uint8_t kind;
    double off[2];
    double m[3];
    const double* from;
    int32_t fromKind;
  } cases[] = {
      {1, {-0.3, -0.4}, {0.3, 0.4, 0}, c, kDimLine},
      {3, {-0.3, -0.4}, {0.3, 0.4, 0}, o, kDimLineArrow0},
      // the text at the centre: two half lines with arrowheads
      {3, {-0.6, -0.8}, {0, 0, 0}, o, kDimLineArrow0},
  };
  for (const Case& k : cases) {
    RDimObj* r = dim(c, e, k.off[0], k.off[1], k.kind);
    EXPECT_EQ(justify(r), 35);
    double anchor[3];
    textGetAttr(r->d.text, kTxAttrAnchor, anchor, kTxAttrEnd);
    expectNear(anchor, k.m, "centred on the radius line");
    double corners[12], a[3], b[3];
    frame(r, corners);
    clipped(corners, e, k.m, a);
    clipped(corners, k.from, k.m, b);
    const std::vector<Rec> got = records(r);
    ASSERT_EQ(got.size(), 2u) << int(k.kind);
    EXPECT_EQ(got[0].kind, kDimLineArrow0);
    expectNear(got[0].p0, e, "from the circle point");
    expectNear(got[0].p1, a, "to the frame");
    EXPECT_EQ(got[1].kind, k.fromKind);
    expectNear(got[1].p0, k.from, "from the centre or the opposite point");
    expectNear(got[1].p1, b, "to the frame");
  }
}

// Outside with the inside line: the line across first, then a plain leader.
TEST_F(RDim, TheInsideLineComesFirstWhenTheTextIsOutside) {
  const double c[3] = {0, 0, 0}, e[3] = {0.6, 0.8, 0}, o[3] = {-0.6, -0.8, 0};
  RDimObj* radius = dim(c, e, 1, 0.5, 1);
  std::vector<Rec> got = records(radius);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].kind, kDimLineArrow0);
  expectNear(got[0].p0, e, "arrow at the circle point");
  expectNear(got[0].p1, c, "to the centre");
  EXPECT_EQ(got[1].kind, kDimLine) << "the arrowhead is drawn already";
  RDimObj* diameter = dim(c, e, 1, 0.5, 3);
  got = records(diameter);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].kind, kDimLineArrows);
  expectNear(got[0].p1, o, "across the circle");
  EXPECT_EQ(got[1].kind, kDimLine);
}

// Aligned: the text turns with the radius (never upside down), lifted by
// 0.7 of its height over the line unless it sits in the line; the leader
// runs to the farther base-line point.
TEST_F(RDim, AlignedTextFollowsTheRadius) {
  const double c[3] = {0, 0, 0}, e[3] = {-0.6, 0.8, 0};
  for (uint8_t pos : {0, 1}) {
    RDimObj* r = make();
    ASSERT_EQ(put(&r->g, "textsize", real(0.2)), 0);
    ASSERT_EQ(put(&r->g, "rottext", integer(pos ? 2 : 1)), 0);
    ASSERT_EQ(r->d.textPos, pos);
    double p[3];
    vectCopy3(c, p);
    vertexSet(p, &r->centre);
    vectCopy3(e, p);
    vertexSet(p, &r->circlePt);
    r->textOffsetX = 1;
    r->textOffsetY = 0.5;
    objChanged(&r->g, 0);
    // The text point (-1.6, 1.3); the foot on the radius line at its level.
    const double q[3] = {-0.975, 1.3, 0};
    double axes[6];
    textGetAttr(r->d.text, kTxAttrAxes, axes, kTxAttrEnd);
    double x[3] = {0.6, -0.8, 0};  // from the centre to q, reversed: it pointed left
    EXPECT_NEAR(axes[0] / std::hypot(axes[0], axes[1]), x[0], 1e-6);
    EXPECT_NEAR(axes[1] / std::hypot(axes[0], axes[1]), x[1], 1e-6);
    const double y[3] = {0.8, 0.6, 0};
    const double lift = pos ? dimTextHeight(reinterpret_cast<DimObj*>(r), 0.7) : 0;
    double anchor[3];
    textGetAttr(r->d.text, kTxAttrAnchor, anchor, kTxAttrEnd);
    const double want[3] = {q[0] + lift * y[0], q[1] + lift * y[1], 0};
    expectNear(anchor, want, pos ? "lifted" : "on the line");
    EXPECT_EQ(justify(r), 35);
    const std::vector<Rec> got = records(r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, kDimLineArrow0);
    // The leader ends on the radius line, beyond the circle point.
    double d[3], cross[3];
    vectCross(vectSub3(got[0].p1, c, d), e, cross);
    EXPECT_NEAR(vectMag3(cross), 0, 1e-6) << pt(got[0].p1);
    EXPECT_GT(vectMag3(d), 1);
  }
}

TEST_F(RDim, AZeroRadiusDrawsOneArrowToTheText) {
  const double c[3] = {1, 1, 0};
  RDimObj* r = dim(c, c, 1, 0.5);
  double g[3], corners[12], end[3];
  point(r->textPt, g);
  frame(r, corners);
  clipped(corners, c, g, end);
  const std::vector<Rec> got = records(r);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, kDimLineArrow0);
  expectNear(got[0].p0, c, "from the circle point");
  expectNear(got[0].p1, end, "to the frame");
  EXPECT_EQ(justify(r), 35);
  EXPECT_EQ(*dimValue(&r->g), 0);
}

// Moving the circle point carries the text (the offsets stay); moving the
// text point changes the offsets.
TEST_F(RDim, PointMasksMoveTheNamedPoints) {
  const double c[3] = {0, 0, 0}, e[3] = {0.6, 0.8, 0}, delta[3] = {0.1, 0.2, 0};
  RDimObj* r = dim(c, e, 1, 0.5);
  double g0[3], g1[3], e1[3];
  point(r->textPt, g0);
  r->d.pointMask = kRDimCirclePt;
  objPtMove(&r->g, delta, 0, 0);
  point(r->textPt, g1);
  point(r->circlePt, e1);
  const double wantE[3] = {0.7, 1.0, 0}, wantG[3] = {g0[0] + 0.1, g0[1] + 0.2, 0};
  expectNear(e1, wantE, "circle point");
  expectNear(g1, wantG, "the text follows");
  EXPECT_FLOAT_EQ(r->textOffsetX, 1);
  EXPECT_FLOAT_EQ(r->textOffsetY, 0.5);
  r->d.pointMask = kRDimTextPt;
  objPtMove(&r->g, delta, 0, 0);
  EXPECT_NEAR(r->textOffsetX, 1.1, 1e-6);
  EXPECT_NEAR(r->textOffsetY, 0.7, 1e-6);
  expectNear(e1, wantE, "the circle point stays");
  // Point selection sets and clears the bits and the header flag.
  r->d.pointMask = 0;
  objSend(&r->g, objmPtSelect, 0, 1, 2);
  EXPECT_EQ(r->d.pointMask, kRDimCirclePt);
  EXPECT_TRUE(r->g.flags & kGobjPtsSelected);
  objSend(&r->g, objmPtSelect, 0, 0, 2);
  EXPECT_EQ(r->d.pointMask, 0);
  EXPECT_FALSE(r->g.flags & kGobjPtsSelected);
  int count = 0;
  EXPECT_EQ(objEnumPts(&r->g, [](void*, void* n) { return ++*static_cast<int*>(n), 0; }, &count, 5), 8);
  EXPECT_EQ(count, 3);
}

TEST_F(RDim, TransformsKeepTheValueInStepAndScaleTheText) {
  const double c[3] = {1, 0, 0}, e[3] = {1.6, 0.8, 0};
  const double rotate[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double twice[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  struct Case {
    const double* m;
    double value;
    double size;
  } cases[] = {{rotate, 1, 0.2}, {mirror, 1, 0.2}, {twice, 2, 0.4}};
  for (const Case& k : cases) {
    for (uint8_t kind : {0, 2}) {
      RDimObj* r = dim(c, e, 1, 0.5, kind);
      r->d.arrowLength = 0.1f;
      r->d.arrowHeight = 0.05f;
      const float arrow = r->d.arrowLength, height = r->d.arrowHeight;
      GObj* out = nullptr;
      // The text's own transform decides the result slot (the text class
      // does not transform yet): only the dimension's part is checked.
      ASSERT_EQ(objXform(&r->g, k.m, &out, 0), 0);
      objChanged(&r->g, 0);
      EXPECT_NEAR(*dimValue(&r->g), k.value * (kind ? 2 : 1), 1e-6);
      EXPECT_NEAR(r->d.arrowLength, arrow * k.size / 0.2, 1e-6);
      EXPECT_NEAR(r->d.arrowHeight, height * k.size / 0.2, 1e-6);
      EXPECT_FALSE(records(r).empty());
    }
  }
  // The axis stays outside the translators and turns with them.
  RDimObj* r = dim(c, e, 1, 0.5);
  objXform(&r->g, rotate, nullptr, 0);
  double x[3];
  point(r->planeAxis, x);
  EXPECT_EQ(pt(x), "(1.000000 0.000000 0.000000)");
  classToolSeams.dxMode = [] { return int32_t{1}; };
  objXform(&r->g, rotate, nullptr, 0);
  point(r->planeAxis, x);
  double want[3];
  const double unit[3] = {1, 0, 0};
  vectXform0(unit, rotate, want);
  expectNear(x, want, "the axis turned");
}

TEST_F(RDim, TheValueQueryNamesKindTextAndPoints) {
  const double c[3] = {0, 0, 0}, e[3] = {0.6, 0.8, 0};
  for (uint8_t kind : {0, 2}) {
    RDimObj* r = dim(c, e, 1, 0.5, kind);
    int32_t k = 0, n = 0;
    const char* text = nullptr;
    double points[5][3];
    dimValueInfo(&r->g, &k, &text, &n, points);
    EXPECT_EQ(k, kind ? 6 : 3);
    EXPECT_EQ(std::string(text, static_cast<size_t>(n)), kind ? "2" : "1");
    double g[3];
    point(r->textPt, g);
    expectNear(points[0], g, "text point");
    expectNear(points[1], c, "centre");
    expectNear(points[2], e, "circle point");
    const char* name = nullptr;
    objTypeName(&r->g, &name);
    EXPECT_STREQ(name, kind ? "Diameter Dimension" : "Radial Dimension");
  }
}

TEST_F(RDim, TheDXFEntryMakesBothKinds) {
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, t[3] = {3, 1, 0};
  RDimObj* radius = rdimOf(hold(rdimRadiusFromDXF("R#", 2, a, b, nullptr)));
  ASSERT_NE(radius, nullptr);
  EXPECT_STREQ(radius->d.templ, "R#");
  EXPECT_FLOAT_EQ(radius->textOffsetX, 1);
  EXPECT_FLOAT_EQ(radius->textOffsetY, 0.5);
  EXPECT_TRUE(radius->g.flags & kGobjChanged);
  EXPECT_NEAR(*dimValue(&radius->g), 2, 1e-9);
  RDimObj* dia = rdimOf(hold(rdimDiameterFromDXF("#", 1, a, b, t)));
  ASSERT_NE(dia, nullptr);
  double c[3];
  point(dia->centre, c);
  EXPECT_EQ(pt(c), "(1.000000 0.000000 0.000000)");
  EXPECT_FLOAT_EQ(dia->textOffsetX, -3) << "the circle point lies left of the centre";
  EXPECT_FLOAT_EQ(dia->textOffsetY, -1) << "and not above it";
  EXPECT_NEAR(*dimValue(&dia->g), 2, 1e-9);
  EXPECT_EQ(dia->g.head.cls, diadimenClass());
}

TEST_F(RDim, CopyTakesKindPointsAndOffsets) {
  const double c[3] = {0, 0, 0}, e[3] = {0.6, 0.8, 0};
  RDimObj* r = dim(c, e, 1, 0.5, 3);
  GObj* out = nullptr;
  ASSERT_EQ(objCopy(&r->g, &out), 0);
  RDimObj* copy = rdimOf(hold(out));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->radKind, 3);
  EXPECT_EQ(copy->circlePt, r->circlePt) << "vertices are shared";
  EXPECT_FLOAT_EQ(copy->textOffsetX, 1);
  objChanged(&copy->g, 0);
  EXPECT_EQ(copy->g.head.cls, diadimenClass());
  EXPECT_EQ(records(copy).size(), records(r).size());
}

}  // namespace

namespace {

class RDimRecord : public RDim {
 protected:
  RDimObj* sample() {
    const double c[3] = {1, 2, 0}, e[3] = {1.6, 2.8, 0};
    RDimObj* r = dim(c, e, 0.75, 0.25, 3);
    EXPECT_EQ(put(&r->g, "text", text("D#")), 0);
    EXPECT_EQ(put(&r->g, "tolupper", text("MAX")), 0);
    EXPECT_EQ(put(&r->g, "tollower", text("MIN")), 0);
    r->d.textPos = 1;
    r->d.textOrient = 2;
    r->d.zeroFlags = 0x9;
    r->d.tolTextPercent = 70;
    r->d.arrowHeight = 0.125f;
    r->d.arrowLength = 0.25f;
    r->d.tolPrecision = 4;
    r->d.dotSize = 0.0625f;
    const double n[3] = {0, 0, -1};
    double p[3];
    vectCopy3(n, p);
    vertexSet(p, &r->normal);
    return r;
  }
};

TEST_F(RDimRecord, RoundTripKeepsEveryStoredField) {
  RDimObj* r = sample();
  const std::string p = path("rdim.kx6");
  ASSERT_EQ(writeObject(p, &r->g), 0);
  GObj* obj = nullptr;
  ASSERT_EQ(readObject(p, &obj), 0);
  RDimObj* back = rdimOf(obj);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->g.head.cls, diadimenClass());
  EXPECT_EQ(back->radKind, 3);
  for (auto field : {&RDimObj::centre, &RDimObj::circlePt, &RDimObj::textPt, &RDimObj::normal, &RDimObj::planeAxis})
    EXPECT_EQ(back->*field, r->*field) << "the same interned point";
  EXPECT_FLOAT_EQ(back->textOffsetX, r->textOffsetX);
  EXPECT_FLOAT_EQ(back->textOffsetY, r->textOffsetY);
  EXPECT_STREQ(back->d.templ, "D#");
  EXPECT_STREQ(back->d.tolUpperText, "MAX");
  EXPECT_STREQ(back->d.tolLowerText, "MIN");
  EXPECT_EQ(back->d.textPos, 1);
  EXPECT_EQ(back->d.textOrient, 2);
  EXPECT_EQ(back->d.zeroFlags, 0x9);
  EXPECT_EQ(back->d.tolTextPercent, 70);
  EXPECT_FLOAT_EQ(back->d.arrowHeight, 0.125f);
  EXPECT_FLOAT_EQ(back->d.arrowLength, 0.25f);
  EXPECT_EQ(back->d.tolPrecision, 4);
  EXPECT_FLOAT_EQ(back->d.dotSize, 0.0625f);
  EXPECT_FALSE(records(back).empty()) << "rebuilt about the stored text point";
}

// Every cut of the record and every byte of the class's own fields flipped
// reads as an error or as some dimension: never a crash, an overrun or a
// leak, and a dimension read has a plane.
TEST_F(RDimRecord, DamagedRecordsFailCleanly) {
  RDimObj* r = sample();
  const std::string p = path("whole.kx6");
  ASSERT_EQ(writeObject(p, &r->g), 0);
  const std::vector<uint8_t> whole = vwio_testing::fileBytes(p);
  // The class's fields end with the two override texts; the stream packs
  // its numbers, so the fields before them are taken by a margin.
  const uint8_t mark[3] = {'M', 'A', 'X'};
  size_t at = whole.size();
  for (size_t i = 0; i + 3 <= whole.size() && at == whole.size(); ++i)
    if (!std::memcmp(&whole[i], mark, 3)) at = i;
  ASSERT_LT(at, whole.size()) << "the override text is in the record";
  const size_t from = at > 100 ? at - 100 : 0, to = std::min(whole.size(), at + 10);
  readDamaged(whole, from, to, to, [](GObj* back) {
    if (RDimObj* d = rdimOf(back)) {
      double n[3];
      vertexPoint(d->normal, n);
      EXPECT_NEAR(vectMag3(n), 1, 1e-9);
      EXPECT_TRUE(std::isfinite(d->textOffsetX) && std::isfinite(d->textOffsetY));
    }
  });
}

}  // namespace

namespace {

// Documents rdimen_files.py writes from the records' field tables: a radius
// (font 2) and a diameter (font 3) dimension at each class version.
class RDimFiles : public RDim {
 protected:
  void SetUp() override {
    RDim::SetUp();
    KX_ASSERT_CHECKER(checker::python({checker::script("dimension/rdimen_files.py"), dir}));
  }
  // The two dimensions of the document, radius first.
  std::vector<RDimObj*> readBoth(Doc* d, const char* name) {
    EXPECT_EQ(read(d, path(name)), 0) << name;
    std::vector<RDimObj*> out;
    if (d->models)
      for (GObj* o : objectsOf(d->models))
        if (RDimObj* r = rdimOf(o)) out.push_back(r);
    std::sort(out.begin(), out.end(), [](RDimObj* a, RDimObj* b) { return (a->g.style & 31) < (b->g.style & 31); });
    return out;
  }
};

TEST_F(RDimFiles, EveryClassVersionReadsToItsFields) {
  for (int v = 0; v <= 6; ++v) {
    SCOPED_TRACE(v);
    Doc* doc = newDoc();
    const std::string name = "rdimen-v" + std::to_string(v) + ".kx6";
    std::vector<RDimObj*> dims = readBoth(doc, name.c_str());
    ASSERT_EQ(dims.size(), 2u);
    RDimObj* rad = dims[0];
    RDimObj* dia = dims[1];
    double p[3];
    point(rad->centre, p);
    EXPECT_EQ(pt(p), "(1.000000 2.000000 0.000000)");
    point(rad->circlePt, p);
    EXPECT_EQ(pt(p), "(2.000000 2.000000 0.000000)");
    point(rad->textPt, p);
    EXPECT_EQ(pt(p), "(4.000000 2.500000 0.000000)") << "the stored text point holds";
    // The offsets follow the text point: below the centre's level is negative.
    EXPECT_FLOAT_EQ(rad->textOffsetX, 2);
    EXPECT_FLOAT_EQ(rad->textOffsetY, -0.5);
    EXPECT_STREQ(rad->d.templ, "R#");
    EXPECT_EQ(dia->radKind, v >= 2 ? 3 : 0);
    point(dia->normal, p);
    EXPECT_EQ(pt(p), v >= 3 ? "(0.000000 0.000000 -1.000000)" : "(0.000000 0.000000 1.000000)");
    if (v <= 5) {
      EXPECT_EQ(rad->d.tolPrecision, rad->d.precision) << "reset from the units";
      EXPECT_EQ(rad->d.textPos, 0);
      EXPECT_TRUE(rad->d.zeroFlags == 10 || rad->d.zeroFlags == 15) << int(rad->d.zeroFlags);
      EXPECT_EQ(rad->d.tolUpperText, nullptr);
    } else {
      EXPECT_EQ(rad->d.textPos, 1);
      EXPECT_EQ(rad->d.textOrient, 2);
      EXPECT_EQ(rad->d.zeroFlags, 9) << "the later of the two";
      EXPECT_EQ(rad->d.tolPrecision, 4) << "the later of the two";
      EXPECT_EQ(rad->d.tolTextPercent, 70);
      EXPECT_FLOAT_EQ(rad->d.arrowHeight, 0.125f);
      EXPECT_FLOAT_EQ(rad->d.arrowLength, 0.25f);
      EXPECT_FLOAT_EQ(rad->d.dotSize, 0.0625f);
      EXPECT_STREQ(rad->d.tolUpperText, "MAX");
      EXPECT_EQ(rad->d.tolLowerText, nullptr);
      EXPECT_STREQ(dia->d.tolLowerText, "MIN");
    }
    objChanged(&dia->g, 0);
    EXPECT_EQ(dia->g.head.cls, v >= 2 ? diadimenClass() : raddimenClass());
    EXPECT_NEAR(*dimValue(&dia->g), v >= 2 ? 4 : 2, 1e-9);
    vwDocRemove(doc);
  }
}

TEST_F(RDimFiles, TheDimensionPartOfEachVersionReads) {
  for (int v = 2; v <= 4; ++v) {
    SCOPED_TRACE(v);
    Doc* doc = newDoc();
    const std::string name = "rdimen-dimen-v" + std::to_string(v) + ".kx6";
    std::vector<RDimObj*> dims = readBoth(doc, name.c_str());
    ASSERT_EQ(dims.size(), 2u);
    for (RDimObj* r : dims) {
      EXPECT_FLOAT_EQ(r->d.tolUpper, 0.125f);
      EXPECT_FLOAT_EQ(r->d.tolLower, -0.25f);
      EXPECT_EQ(r->d.precision, 2);
      EXPECT_EQ(r->d.tolStyle, 1);
      EXPECT_EQ(r->d.arrowType, 3);
      ASSERT_NE(r->d.text, nullptr);
      EXPECT_TRUE(reinterpret_cast<TextObj*>(r->d.text)->flags & kTxOneLine);
    }
    EXPECT_STREQ(dims[0]->d.templ, "R#");
    EXPECT_STREQ(dims[1]->d.templ, "D#");
    // Stored, the dimensions were recomputed: symmetric tolerances, the
    // radius's override standing for its value.
    EXPECT_EQ(getText(reinterpret_cast<DimObj*>(dims[0]), "dimtext"), "R1 MAX");
    EXPECT_EQ(getText(reinterpret_cast<DimObj*>(dims[1]), "dimtext"), "D4 \xB1.1250");
    vwDocRemove(doc);
  }
}

}  // namespace

namespace {

// Through the interpreter: a group of the dimensions made; a refused
// attribute argument leaves the script an empty result, not an error.
TEST_F(RDim, TheBuiltInAnswersAGroupOrNothing) {
  const double c[3] = {0, 0, 0};
  GObj* arc = circle(c, 1);
  struct Case {
    const char* args;
    bool made;
  } cases[] = {{"[ /dimtype 2 ]", true}, {"5", false}, {"[ /dimtype ]", false}};
  for (const auto& [args, wanted] : cases) {
    SCOPED_TRACE(args);
    FeObj g;
    feFobMake(&g, grpObj(arc));
    ASSERT_EQ(fePushOpStack(&g), 0);
    feFree(&g);
    const int32_t depth = feOpStackHeight();
    ASSERT_EQ(feExecute((std::string("[ 3.0 4.0 ] exch ") + args + " aRDimen").c_str()), 0);
    ASSERT_EQ(feOpStackHeight(), depth);
    FeObj out;
    fePopOpStack(&out);
    void* rec = nullptr;
    const bool made = feFobConvert(&out, "group", &rec) == 0 && rec;
    EXPECT_EQ(made, wanted);
    if (made) EXPECT_EQ(CountGroup(static_cast<Group*>(rec)), 1);
    feFree(&out);
  }
}

}  // namespace

namespace {

std::vector<std::string>* marked = nullptr;

// Drawn with its points selected, a dimension marks the selected ones.
TEST_F(RDim, SelectedPointsAreMarkedWhenDrawn) {
  const double c[3] = {0, 0, 0}, e[3] = {0.6, 0.8, 0};
  RDimObj* r = dim(c, e, 1, 0.5);
  std::vector<std::string> got;
  marked = &got;
  dimDrawSeams.marker = [](const double* p) { marked->push_back(pt(p)); };
  objSend(&r->g, objmDraw);
  EXPECT_TRUE(got.empty());
  objSend(&r->g, objmPtSelect, 0, 1, 1);
  objSend(&r->g, objmPtSelect, 0, 1, 2);
  objSend(&r->g, objmDraw);
  EXPECT_EQ(got, (std::vector<std::string>{pt(c), pt(e)}));
  marked = nullptr;
}

}  // namespace

namespace {

// The text under a device pixel: a selected dimension's frame is hit; a
// hidden one, one left out by the selection mask and an unselected one
// are not; "aOverDimenText" answers the same.
TEST_F(RDim, TheTextUnderAPixelIsFoundOnSelectedDimensionsOnly) {
  Doc* doc = newDoc();
  Model* m = newModel(doc);
  Sieve* was = sieveCurrent();
  sieveSetCurrent(m->sieve);
  const double c[3] = {0.1, 0.1, 0}, e[3] = {0.3, 0.1, 0};
  RDimObj* r = dim(c, e, 0.2, 0);
  store(m, &r->g);  // the fixture keeps its reference: taken out again below
  double anchor[3];
  textGetAttr(r->d.text, kTxAttrAnchor, anchor, kTxAttrEnd);
  double corners[12];
  textCorners(r->d.text, corners, nullptr);
  double middle[3];
  for (int k = 0; k < 3; ++k) middle[k] = (corners[k] + corners[6 + k]) / 2;
  int32_t pixel[2];
  vwWorldToPixel(middle, pixel);
  const int32_t far[2] = {pixel[0] + 40, pixel[1] + 40};
  struct Case {
    uint16_t set;
    bool found;
  } cases[] = {{kGobjSelected, true}, {0, false}, {kGobjSelected | kGobjHidden, false},
               {kGobjSelected | kGobjMasked, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.set);
    r->g.flags = static_cast<uint16_t>((r->g.flags & ~(kGobjSelected | kGobjHidden | kGobjMasked)) | k.set);
    EXPECT_EQ(dimFindTextAt(pixel) == &r->g, k.found) << pixel[0] << "," << pixel[1];
    EXPECT_EQ(dimFindTextAt(far), nullptr);
    const std::string script =
        "[ " + std::to_string(pixel[0]) + " " + std::to_string(pixel[1]) + " ] aOverDimenText";
    ASSERT_EQ(feExecute(script.c_str()), 0);
    FeObj over;
    fePopOpStack(&over);
    EXPECT_EQ(feValBool(&over) != 0, k.found);
  }
  sieveSetCurrent(was);
  sieveRemove(m->sieve, &r->g);
  vwDocRemove(doc);
}

}  // namespace
