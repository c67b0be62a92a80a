// The line class: attributes, the arrowhead rule, geometry edits and
// queries, merging, the carrier key and the line built-ins.
#include "base/errcodes.h"
#include "classes_testing.h"
#include "model/group.h"
#include "model/isect.h"
#include "view/docdata.h"
#include "view/vwdrawop.h"
#include "view/vwmodel.h"
#include "view/vwobj.h"

namespace {

using namespace classes_testing;

using Lines = Classes;

void expectEnds(const LineObj* l, std::vector<double> want, const char* what) {
  const std::vector<double> got = ends(l);
  for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << what << " [" << k << "]";
}

TEST_F(Lines, ANewLineHasTheDefaults) {
  LineObj* l = reinterpret_cast<LineObj*>(keep(objNew(lineClass())));
  EXPECT_EQ(l->mask, 0);
  EXPECT_EQ(l->styleWord, 0);
  EXPECT_EQ(l->v0, vertexZero());
  EXPECT_EQ(l->v1, vertexZero());
  EXPECT_EQ(l->phase0, 0);
  EXPECT_EQ(l->phase1, 0x10);
  EXPECT_EQ(l->phaseScale, 1.0f);
  EXPECT_EQ(l->midPoint, 0);
  const char* name = nullptr;
  objTypeName(&l->g, &name);
  EXPECT_STREQ(name, "line");
}

struct PutRow {
  const char* key;
  std::vector<double> value;  // one number or a point
  std::vector<double> ends;   // after the put, from (1, 2, 0)-(4, 6, 0)
};

TEST_F(Lines, EachGeometryAttributePutMovesTheEnds) {
  const PutRow rows[] = {
      {"pt0", {0, 0, 1}, {0, 0, 1, 4, 6, 0}},
      {"pt1", {5, 5, 5}, {1, 2, 0, 5, 5, 5}},
      {"endpt", {-1, 0, 0}, {1, 2, 0, -1, 0, 0}},
      {"delta", {1, 1, 0}, {1, 2, 0, 2, 3, 0}},
      {"delta.x", {10}, {1, 2, 0, 11, 6, 0}},
      {"delta.y", {0}, {1, 2, 0, 4, 2, 0}},
      {"delta.z", {2}, {1, 2, 0, 4, 6, 2}},
      {"length", {10}, {1, 2, 0, 7, 10, 0}},
      {"qlength", {2.5}, {1, 2, 0, 2.5, 4, 0}},
      {"length/2", {2.5}, {1, 2, 0, 4, 6, 0}},
      {"angle", {0.25}, {1, 2, 0, 1, 7, 0}},
      {"qangle", {0.5}, {1, 2, 0, -4, 2, 0}},
  };
  for (const PutRow& r : rows) {
    LineObj* l = line(1, 2, 4, 6);
    const int rc = r.value.size() == 3 ? putPoint(&l->g, r.key, r.value[0], r.value[1], r.value[2])
                                       : putReal(&l->g, r.key, r.value[0]);
    EXPECT_EQ(rc, 0) << r.key;
    expectEnds(l, r.ends, r.key);
  }
}

TEST_F(Lines, GetsAnswerFromTheEndsAndTheStyle) {
  LineObj* l = line(1, 2, 4, 6);
  EXPECT_EQ(getPoint(&l->g, "pt0"), (std::vector<double>{1, 2, 0}));
  EXPECT_EQ(getPoint(&l->g, "pt1"), (std::vector<double>{4, 6, 0}));
  EXPECT_EQ(getPoint(&l->g, "endpt"), (std::vector<double>{4, 6, 0}));
  EXPECT_EQ(getPoint(&l->g, "delta"), (std::vector<double>{3, 4, 0}));
  EXPECT_DOUBLE_EQ(getReal(&l->g, "delta.y"), 4);
  EXPECT_DOUBLE_EQ(getReal(&l->g, "length"), 5);
  EXPECT_DOUBLE_EQ(getReal(&l->g, "length/2"), 2.5);
  EXPECT_NEAR(getReal(&l->g, "angle"), std::atan2(4, 3) / (2 * M_PI), 1e-15);
  FeObj k, v;
  feMakeNameX(&k, "ismidpoint");
  ASSERT_EQ(objAttrGet(&l->g, &k, &v), 0);
  EXPECT_TRUE(feIs(&v, FeType::Bool));
  for (const char* key : {"arrowtype", "arrowhead", "arrowsize", "arrowheight", "arrowwidth"})
    EXPECT_EQ(getReal(&l->g, key), 0) << key;
  // A style on the line: the arrow keys read it.
  const double normal[3] = {0, 0, 1};
  l->styleWord = static_cast<uint16_t>(kArrowAtEnd | lnstyleFind(5, 0.5f, 0.75f, 0.25f, normal));
  EXPECT_EQ(getReal(&l->g, "arrowhead"), 2);
  EXPECT_EQ(getReal(&l->g, "arrowtype"), 5);
  EXPECT_EQ(getReal(&l->g, "arrowsize"), 0.5);
  EXPECT_EQ(getReal(&l->g, "arrowwidth"), 0.75);
  EXPECT_EQ(getReal(&l->g, "arrowheight"), 0.25);
  // Keys of the header and unknown keys go to the parent.
  EXPECT_EQ(getReal(&l->g, "colorno"), 0);
  feMakeNameX(&k, "nosuchkey");
  EXPECT_EQ(objAttrGet(&l->g, &k, &v), FE_UNKNOWNKEY);
}

TEST_F(Lines, DeltaComponentsAreWorkPlaneComponents) {
  // A plane tilted about x: its y axis climbs at 45 degrees.
  const double r = std::sqrt(0.5);
  const double axes[3][3] = {{1, 0, 0}, {0, r, r}, {0, -r, r}};
  std::copy_n(&axes[0][0], 9, &planeAxes[0][0]);
  LineObj* l = line(1, 1, 1, 2, 1 + r, 1 + r);  // plane delta (1, 1, 0)
  EXPECT_NEAR(getReal(&l->g, "delta.x"), 1, 1e-12);
  EXPECT_NEAR(getReal(&l->g, "delta.y"), 1, 1e-12);
  EXPECT_NEAR(getReal(&l->g, "delta.z"), 0, 1e-12);
  ASSERT_EQ(putReal(&l->g, "delta.y", 3), 0);
  expectEnds(l, {1, 1, 1, 2, 1 + 3 * r, 1 + 3 * r}, "delta.y");
  ASSERT_EQ(putReal(&l->g, "delta.z", 2), 0);
  expectEnds(l, {1, 1, 1, 2, 1 + 3 * r - 2 * r, 1 + 3 * r + 2 * r}, "delta.z");
  // The angle is measured in the plane too.
  EXPECT_NEAR(getReal(&l->g, "angle"), std::atan2(3, 1) / (2 * M_PI), 1e-12);
}

TEST_F(Lines, MidPointFormKeepsItsMiddle) {
  LineObj* l = line(1, 0, 3, 0);
  // False on a normal line changes nothing.
  FeObj no, yes;
  feMakeBool(&no, false);
  feMakeBool(&yes, true);
  ASSERT_EQ(put(&l->g, "ismidpoint", no), 0);
  expectEnds(l, {1, 0, 0, 3, 0, 0}, "false");
  EXPECT_EQ(l->midPoint, 0);
  // True doubles the line about its old start, which becomes the middle.
  ASSERT_EQ(put(&l->g, "ismidpoint", yes), 0);
  expectEnds(l, {-1, 0, 0, 3, 0, 0}, "true");
  EXPECT_EQ(l->midPoint, 1);
  const char* name = nullptr;
  objTypeName(&l->g, &name);
  EXPECT_STREQ(name, "MidPoint line");
  // Once in the form, neither value changes it.
  ASSERT_EQ(put(&l->g, "ismidpoint", yes), 0);
  ASSERT_EQ(put(&l->g, "ismidpoint", no), 0);
  expectEnds(l, {-1, 0, 0, 3, 0, 0}, "again");
  EXPECT_EQ(l->midPoint, 1);
  // Length, angle and delta work about the middle (1, 0, 0).
  ASSERT_EQ(putReal(&l->g, "length", 2), 0);
  expectEnds(l, {0, 0, 0, 2, 0, 0}, "length");
  ASSERT_EQ(putReal(&l->g, "angle", 0.25), 0);
  expectEnds(l, {1, -1, 0, 1, 1, 0}, "angle");
  ASSERT_EQ(putPoint(&l->g, "delta", 4, 0, 0), 0);
  expectEnds(l, {-1, 0, 0, 3, 0, 0}, "delta");
  EXPECT_DOUBLE_EQ(getReal(&l->g, "length/2"), 2);
  // Three control points: start, middle, end.
  std::vector<std::vector<double>> pts;
  const int next = objEnumPts(&l->g, [](void* p, void* data) {
    auto* v = static_cast<std::vector<std::vector<double>>*>(data);
    const double* q = static_cast<const double*>(p);
    v->push_back({q[0], q[1], q[2]});
    return 0;
  }, &pts, 5);
  EXPECT_EQ(next, 8);
  EXPECT_EQ(pts, (std::vector<std::vector<double>>{{-1, 0, 0}, {1, 0, 0}, {3, 0, 0}}));
}

TEST_F(Lines, PointSelectionAndMovesFollowTheMask) {
  const double v[3] = {1, 1, 0};
  struct Row {
    bool midPoint;
    int32_t mask;
    std::vector<double> after;  // from (0,0)-(4,0), moved by (1,1)
  } rows[] = {
      {false, 0, {0, 0, 0, 4, 0, 0}}, {false, 1, {1, 1, 0, 4, 0, 0}}, {false, 2, {0, 0, 0, 5, 1, 0}},
      {false, 3, {1, 1, 0, 5, 1, 0}}, {true, 1, {1, 1, 0, 3, -1, 0}},  {true, 4, {-1, -1, 0, 5, 1, 0}},
      {true, 2, {1, 1, 0, 5, 1, 0}},  {true, 3, {1, 1, 0, 5, 1, 0}},   {true, 5, {0, 0, 0, 4, 0, 0}},
  };
  for (const Row& r : rows) {
    LineObj* l = line(0, 0, 4, 0);
    l->midPoint = r.midPoint;
    ASSERT_EQ(putInt(&l->g, "ptmask", r.mask), 0);
    EXPECT_EQ((l->g.flags & kGobjPtsSelected) != 0, r.mask != 0);
    objPtMove(&l->g, v, 0, 0);
    expectEnds(l, r.after, r.midPoint ? "mid-point form" : "normal form");
  }
  // Selecting by index: only valid indexes, select, deselect, toggle.
  LineObj* l = line(0, 0, 4, 0);
  const double at[3] = {0, 0, 0};
  objPtSelect(&l->g, reinterpret_cast<intptr_t>(at), 1, 1);
  EXPECT_EQ(l->mask, 2);
  objPtSelect(&l->g, reinterpret_cast<intptr_t>(at), 1, 2);  // no third point
  EXPECT_EQ(l->mask, 2);
  objPtSelect(&l->g, reinterpret_cast<intptr_t>(at), 7, 0);  // toggles
  EXPECT_EQ(l->mask, 3);
  objPtSelect(&l->g, reinterpret_cast<intptr_t>(at), 0, 1);
  objPtSelect(&l->g, reinterpret_cast<intptr_t>(at), 0, 0);
  EXPECT_EQ(l->mask, 0);
  EXPECT_EQ(l->g.flags & kGobjPtsSelected, 0);
}

TEST_F(Lines, TheEdgeCasesOfGeometry) {
  // A zero-length line given a length of 2 ends at start + (2, 0, 0).
  LineObj* z = line(3, 4, 3, 4);
  ASSERT_EQ(putReal(&z->g, "length", 2), 0);
  expectEnds(z, {3, 4, 0, 5, 4, 0}, "zero length");
  // Evaluation runs on past the ends; the range is -9 to 10.
  LineObj* l = line(1, 1, 2, 3);
  double p[3];
  objEvalPt(&l->g, 2, p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{3, 5, 0}));
  objEval(&l->g, 0.5, 1, 0, p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{1, 2, 0}));
  objEval(&l->g, 0.5, 2, 0, p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{0, 0, 0}));
  double lo = 0, hi = 0;
  objSend(&l->g, objmParamRange, reinterpret_cast<intptr_t>(&lo), reinterpret_cast<intptr_t>(&hi));
  EXPECT_EQ(lo, -9);
  EXPECT_EQ(hi, 10);
  double length = 0;
  EXPECT_EQ(objLength(&l->g, 0, 2, 0.01, &length), 0);
  EXPECT_DOUBLE_EQ(length, 2 * std::sqrt(5.0));
  // Re-parameterising into a copy leaves the original.
  GObj* part = nullptr;
  ASSERT_EQ(objReParam(&l->g, 0.5, 2, &part), 0);
  ASSERT_NE(part, nullptr);
  keep(part);
  expectEnds(reinterpret_cast<LineObj*>(part), {1.5, 2, 0, 3, 5, 0}, "re-parameterised");
  expectEnds(l, {1, 1, 0, 2, 3, 0}, "original");
  // Reversing swaps the ends; a transform moves both.
  objSend(&l->g, objmCurve317);
  expectEnds(l, {2, 3, 0, 1, 1, 0}, "reversed");
  const double shift[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1};
  GObj* slot = &l->g;
  objXform(&l->g, shift, &slot, 0);
  EXPECT_EQ(slot, &l->g);
  expectEnds(l, {12, 23, 0, 11, 21, 0}, "moved");
  // The nearest point of the segment, clamped unless asked not to be.
  double t = 0, d2 = 0, foot[3];
  const double probe[3] = {20, 0, 0};
  LineObj* h = line(0, 0, 10, 0);
  objNearestPt(&h->g, probe, nullptr, &t, &d2, foot, nullptr);
  EXPECT_EQ(t, 1);
  objNearestPt(&h->g, probe, reinterpret_cast<void*>(intptr_t{1}), &t, &d2, foot, nullptr);
  EXPECT_EQ(t, 2);
}

TEST_F(Lines, ACentreLineStartsHalfWayIntoItsDashAtArcCentres) {
  const double linefonts[] = {0.5, 0.1, 0.1, 0.1};
  linefontTableInit();
  for (int32_t f = 0; f <= 4; ++f) ASSERT_EQ(linefontDefine(f, "Centre", 6, 4, linefonts), 0);
  const double o[3] = {0, 0, 0}, e[3] = {3, 0, 0};
  const double tmpl0[3] = {0, 0, 0};
  GObj* t = keep(lineMake(tmpl0, tmpl0));
  t->style = 4;
  struct Row {
    int32_t centres;  // answer of the arc seam
    uint8_t p0, p1;
  } rows[] = {{0, 0x00, 0x10}, {1, 0x28, 0x28}};
  for (const Row& r : rows) {
    static int32_t answer;
    answer = r.centres;
    lineSeams.arcCentreCount = [](const double*) { return answer; };
    GObj* slot = nullptr;
    ASSERT_EQ(lineReMake(&slot, o, e, t), 0);
    keep(slot);
    auto* l = reinterpret_cast<LineObj*>(slot);
    EXPECT_EQ(l->phase0, r.p0) << r.centres;
    EXPECT_EQ(l->phase1, r.p1) << r.centres;
    EXPECT_EQ(l->g.style & 0x1f, 4);
    EXPECT_NE(l->phaseScale, 0.0f);
  }
  // Remaking an existing line keeps its phases; font 5 is not a centre line.
  lineSeams.arcCentreCount = [](const double*) { return 1; };
  t->style = 5;
  GObj* slot = nullptr;
  ASSERT_EQ(lineReMake(&slot, o, e, t), 0);
  keep(slot);
  EXPECT_EQ(reinterpret_cast<LineObj*>(slot)->phase0, 0);
}

TEST_F(Lines, TheArrowheadRuleTakesThePenSizesOnlyWhenTheStyleHasNone) {
  ASSERT_EQ(feExecute("/aArrowPt 0.5 store /aArrowHeight 0.125 store /aArrowWidth 0.25 store"), 0);
  LineObj* l = line(0, 0, 1, 0);
  ASSERT_EQ(putInt(&l->g, "arrowhead", 3), 0);
  EXPECT_EQ(l->styleWord & 0xC000, 0xC000);
  EXPECT_EQ(getReal(&l->g, "arrowtype"), 0);
  EXPECT_EQ(getReal(&l->g, "arrowsize"), 0.5);
  EXPECT_EQ(getReal(&l->g, "arrowheight"), 0.125);
  EXPECT_EQ(getReal(&l->g, "arrowwidth"), 0.25);
  // A style of its own survives switching the ends.
  ASSERT_EQ(putInt(&l->g, "arrowtype", 6), 0);
  ASSERT_EQ(putReal(&l->g, "arrowsize", 2), 0);
  const uint16_t styled = l->styleWord & kLineStyleIndexMask;
  ASSERT_EQ(putInt(&l->g, "arrowhead", 1), 0);
  EXPECT_EQ(l->styleWord, kArrowAtStart | styled);
  // The sizes put go back to the pen's variables.
  ASSERT_EQ(putReal(&l->g, "arrowheight", 0.375), 0);
  ASSERT_EQ(putReal(&l->g, "arrowwidth", 0.625), 0);
  ASSERT_EQ(putReal(&l->g, "textsize", 1.5), 0);
  double prefs[3];
  arrowGetPrefs(prefs);
  EXPECT_EQ(std::vector<double>(prefs, prefs + 3), (std::vector<double>{0.625, 0.375, 1.5}));
  EXPECT_EQ(getReal(&l->g, "arrowtype"), 6);
  const uint16_t resized = l->styleWord & kLineStyleIndexMask;
  // Without arrowheads the size keys change nothing.
  ASSERT_EQ(putInt(&l->g, "arrowhead", 0), 0);
  const uint16_t none = l->styleWord;
  ASSERT_EQ(putReal(&l->g, "arrowsize", 9), 0);
  EXPECT_EQ(l->styleWord, none);
  EXPECT_EQ(getReal(&l->g, "arrowsize"), 0);
  // Switched on again over a sized style: the style stays.
  ASSERT_EQ(putInt(&l->g, "arrowhead", 2), 0);
  EXPECT_EQ(l->styleWord, kArrowAtEnd | resized);
}

TEST_F(Lines, ArrowheadsGrowTheEnvelopeAndTurnUpWhenTheNormalRunsAlongTheLine) {
  // A line along z whose style's normal is z: up becomes (0, 1, 0), so
  // the heads spread in y only.
  LineObj* l = line(0, 0, 0, 0, 0, 4);
  const double normal[3] = {0, 0, 1};
  l->styleWord = static_cast<uint16_t>(kArrowAtStart | kArrowAtEnd | lnstyleFind(1, 1.0f, 1.2f, 0.6f, normal));
  double box[6];
  objEnvelope(&l->g, box);
  EXPECT_NEAR(box[1], -0.3, 1e-6);
  EXPECT_NEAR(box[4], 0.3, 1e-6);
  EXPECT_NEAR(box[0], 0, 1e-9);
  EXPECT_NEAR(box[3], 0, 1e-9);
  EXPECT_NEAR(box[2], 0, 1e-9);
  EXPECT_NEAR(box[5], 4, 1e-9);
  // A style of size 0 draws no heads and adds nothing.
  l->styleWord = static_cast<uint16_t>(kArrowAtStart | lnstyleFind(1, 0.0f, 1.2f, 0.6f, normal));
  objEnvelope(&l->g, box);
  EXPECT_NEAR(box[4], 0, 1e-9);
}

TEST_F(Lines, MergingCollinearLinesJoinsThem) {
  struct Row {
    std::vector<double> a, b;  // x0 y0 x1 y1
    int32_t rc;
    std::vector<double> merged;
  } rows[] = {
      {{0, 0, 1, 0}, {1, 0, 2, 0}, 0, {0, 0, 0, 2, 0, 0}},
      {{0, 0, 1, 0}, {2, 0, 0.5, 0}, 0, {0, 0, 0, 2, 0, 0}},
      {{0, 0, 4, 4}, {1, 1, 2, 2}, 0, {0, 0, 0, 4, 4, 0}},
      {{0, 0, 1, 0}, {0, 1, 1, 1}, -1, {}},   // parallel but offset
      {{0, 0, 1, 0}, {0, 0, 1, 1}, -1, {}},   // not parallel
      {{0, 0, 1, 0}, {2, 0, 3, 0}, -3, {}},   // no overlap
      {{0, 0, 0, 0}, {0, 0, 1, 0}, -1, {}},   // this of zero length
      {{0, 0, 1, 0}, {0.5, 0, 0.5, 0}, -1, {}},  // other of zero length
  };
  for (const Row& r : rows) {
    LineObj* a = line(r.a[0], r.a[1], r.a[2], r.a[3]);
    LineObj* b = line(r.b[0], r.b[1], r.b[2], r.b[3]);
    GObj* result = nullptr;
    EXPECT_EQ(objSend(&a->g, objmMerge, reinterpret_cast<intptr_t>(&b->g), reinterpret_cast<intptr_t>(&result)), r.rc);
    if (r.rc == 0) {
      EXPECT_EQ(result, &a->g);
      expectEnds(a, r.merged, "merged");
    } else {
      EXPECT_EQ(result, nullptr);
      for (double v : ends(a)) EXPECT_TRUE(std::isfinite(v));
    }
  }
  LineObj* a = line(0, 0, 1, 0);
  LineObj* b = line(1, 0, 2, 0);
  b->g.color = 3;
  EXPECT_EQ(objSend(&a->g, objmMerge, reinterpret_cast<intptr_t>(&b->g), 0), -10);
  const double at[3] = {0, 0, 0};
  GObj* p = keep(ptObjMake(at));
  EXPECT_EQ(objSend(&a->g, objmMerge, reinterpret_cast<intptr_t>(p), 0), FE_TYPECHECK);
}

TEST_F(Lines, TheCarrierKeyIsDefinedFarAwayAndZeroForAPoint) {
  struct Row {
    std::vector<double> ends;
    uint32_t key;
  } rows[] = {
      // Along x through the origin: k = 1024·1023².
      {{0, 0, 0, 5, 0, 0}, 1024u * 1023u * 1023u},
      // Along x, one inch up: the foot's distance adds 999·1000.
      {{0, 1, 0, 5, 1, 0}, 1024u * 1023u * 1023u + 999u * 1000u},
      // 3000 inches away the sum wraps round, as unsigned arithmetic does.
      {{0, 3000, 0, 5, 3000, 0}, 1024u * 1023u * 1023u + 999u * 3000000u},
      {{0, 1e30, 0, 5, 1e30, 0}, 0},  // only checked to be computed cleanly
      {{2, 2, 2, 2, 2, 2}, 0},
  };
  for (const Row& r : rows) {
    LineObj* l = line(r.ends[0], r.ends[1], r.ends[2], r.ends[3], r.ends[4], r.ends[5]);
    const auto key = static_cast<uint32_t>(objSend(&l->g, objmCarrierHash));
    if (r.ends[1] != 1e30) {
      EXPECT_EQ(key, r.key) << r.ends[1];
    }
  }
}

TEST_F(Lines, CopiesCompareEqualAndSignaturesFollowTheVertices) {
  LineObj* l = line(0, 0, 1, 2);
  l->styleWord = kArrowAtEnd;
  l->g.style = 5;
  l->phase0 = 0x12;
  GObj* c = keep(objDup(&l->g));
  ASSERT_NE(c, nullptr);
  auto* lc = reinterpret_cast<LineObj*>(c);
  EXPECT_EQ(lc->v0, l->v0);
  EXPECT_EQ(lc->styleWord, kArrowAtEnd);
  EXPECT_EQ(lc->phase0, 0x12);
  // A copy is marked changed until it is drawn.
  c->flags &= static_cast<uint16_t>(~kGobjChanged);
  l->g.flags &= static_cast<uint16_t>(~kGobjChanged);
  EXPECT_EQ(objSend(&l->g, objmCompare, reinterpret_cast<intptr_t>(c)), 0);
  objSend(c, objmCurve317);  // the same vertices in the other order
  EXPECT_EQ(objSend(&l->g, objmCompare, reinterpret_cast<intptr_t>(c)), 0);
  lc->midPoint = 1;
  EXPECT_EQ(objSend(&l->g, objmCompare, reinterpret_cast<intptr_t>(c)), -1);
  uint32_t s1 = 0, s2 = 0;
  objSignature(&l->g, &s1);
  LineObj* m = line(0, 0, 1, 3);
  m->styleWord = kArrowAtEnd;
  m->g.style = 5;
  m->phase0 = 0x12;
  objSignature(&m->g, &s2);
  EXPECT_NE(s1, s2);
}

TEST_F(Lines, LinePerpTurnsTheOnlyLineAQuarterTurn) {
  auto perp = [](std::vector<LineObj*> lines, std::vector<double>* out) {
    grpBegin();
    for (LineObj* l : lines) {
      objRef(&l->g);  // the fixture frees them
      grpAdd(&l->g);
    }
    Group* g = grpEnd();
    FeArgSlot slots[3] = {};
    const int rc = aLinePerp(g, slots);
    *out = {slots[0].r, slots[1].r, slots[2].r};
    grpFree(g);
    return rc;
  };
  std::vector<double> v;
  EXPECT_EQ(perp({line(1, 1, 3, 1)}, &v), 0);
  EXPECT_NEAR(v[0], 0, 1e-15);
  EXPECT_NEAR(v[1], 1, 1e-15);
  EXPECT_EQ(perp({line(0, 0, 1, 0), line(0, 0, 0, 1)}, &v), -1);
  EXPECT_EQ(perp({line(2, 2, 2, 2)}, &v), errDegenerate);
  EXPECT_EQ(perp({line(2, 2, 2, 2), line(0, 0, 0, 5)}, &v), 0);  // one line gave one
  EXPECT_NEAR(v[0], -1, 1e-15);
  EXPECT_EQ(perp({}, &v), -1);
}

TEST_F(Lines, ArrowStateCountsTheLinesAndTiesTakeTheDocumentDefault) {
  docInit();
  Doc* current = vwDocNew();
  vwDocLink(current);
  vwSetCurDoc(current);
  DocData* d = docDataCur();
  ASSERT_NE(d, nullptr);
  auto state = [](std::vector<uint16_t> words) {
    grpBegin();
    std::vector<GObj*> objs;
    for (uint16_t word : words) {
      const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
      GObj* l = lineMake(a, b);
      reinterpret_cast<LineObj*>(l)->styleWord = word;
      grpAdd(l);
    }
    Group* g = grpEnd();
    const int32_t s = lineArrowState(g);
    grpFree(g);
    return s;
  };
  for (uint16_t defaults : {0, 1, 2, 3}) {
    d->arrowBits = defaults;
    EXPECT_EQ(state({}), defaults);
    EXPECT_EQ(state({kArrowAtStart, 0}) & 1, defaults & 1);
    EXPECT_EQ(state({kArrowAtStart, kArrowAtStart | kArrowAtEnd, 0}), 1);
    EXPECT_EQ(state({kArrowAtEnd, kArrowAtEnd, kArrowAtStart}), 2);
  }
  vwDocClose();
  docClose();
}

TEST_F(Lines, ScriptsMakeLinesAndSetTheirAngle) {
  ASSERT_EQ(feExecute("/made [ /pt0 [1 1 0] /pt1 [3 1 0] ] aLineMake def"), 0);
  ASSERT_EQ(feExecute("made 0.25 aSetAngle"), 0);
  ASSERT_EQ(feExecute("made"), 0);
  FeObj v;
  fePop(feOperandStack, &v);
  void* rec = nullptr;
  ASSERT_EQ(feFobConvert(&v, "group", &rec), 0);
  auto* g = static_cast<Group*>(rec);
  int32_t n = 0;
  grpCount(g, &n);
  ASSERT_EQ(n, 1);
  LineObj* l = lineOf(grpEntries(g)[0]);
  ASSERT_NE(l, nullptr);
  expectEnds(l, {1, 1, 0, 1, 3, 0}, "turned a quarter");
  feFree(&v);
  EXPECT_EQ(feExecute("(text) aLineMake"), FE_TYPECHECK);
  EXPECT_EQ(feExecute("[ /pt0 ] aLineMake"), FE_LENGTHCHECK);
  EXPECT_EQ(feExecute("[ /pt0 (a) ] aLineMake"), FE_TYPECHECK);
  EXPECT_EQ(feExecute("/made null def"), 0);
}


// An object made from pairs and refused on an attribute is freed: nothing
// may still hold it, neither the model's deferred-draw list nor the undo
// record (ASan reports the list's drawing of a freed object otherwise).
TEST_F(Lines, ObjectsRefusedWhileMadeFromPairsLeaveNothingBehind) {
  Model* m = model();
  vwSetCurSheet(sheet(m));
  ASSERT_EQ(vwGetCurModel(), m);
  struct Row {
    const char* text;
    int rc;
  } rows[] = {
      {"[ /pt0 [1 1 0] /pt1 (a) ] aLineMake", FE_TYPECHECK},
      {"[ /loc [1 2 3] /note 1 ] aPointMake", FE_TYPECHECK},
      {"[ /loc [1 2 3] /ptsel [1] ] aOriginMake", FE_TYPECHECK},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(feExecute(r.text), r.rc) << r.text;
    feStackClear(feOperandStack);
    EXPECT_EQ(m->deferred, nullptr) << r.text;
    aDrawDeferList();
  }
  // One that is made is queued when it is stored, not before.
  ASSERT_EQ(feExecute("[ /pt0 [1 1 0] /pt1 [3 1 0] ] aLineMake"), 0);
  EXPECT_EQ(m->deferred, nullptr);
  feStackClear(feOperandStack);
  vwSetCurSheet(nullptr);
}

}  // namespace

namespace {

using namespace classes_testing;

using LineQueries = Classes;

TEST_F(LineQueries, CrossingLinesMeetOnceAndParallelOnesNever) {
  LineObj* a = line(0, 0, 4, 0);
  LineObj* b = line(1, -1, 1, 3);
  LineObj* c = line(0, 1, 4, 1);
  LineObj* d = line(6, -1, 6, 3);  // would meet a beyond its end
  IsectReq req{};
  req.curveA = &a->g;
  req.curveB = &b->g;
  req.tol = 1e-6;
  ASSERT_EQ(intersect(&req), 1);
  double p[3], tA = 0, tB = 0;
  req.getPoint(&req, 0, p);
  req.getParams(&req, 0, &tA, &tB);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{1, 0, 0}));
  EXPECT_DOUBLE_EQ(tA, 0.25);
  EXPECT_DOUBLE_EQ(tB, 0.25);
  if (req.release) req.release(&req);
  for (LineObj* other : {c, d}) {
    IsectReq r{};
    r.curveA = &a->g;
    r.curveB = &other->g;
    r.tol = 1e-6;
    EXPECT_EQ(intersect(&r), 0);
    if (r.release) r.release(&r);
  }
  // Beyond the ends when the flags free the first curve's parameter.
  IsectReq r{};
  r.curveA = &a->g;
  r.curveB = &d->g;
  r.tol = 1e-6;
  r.options = 1;
  EXPECT_EQ(intersect(&r), 1);
  if (r.release) r.release(&r);
}

TEST_F(LineQueries, InfoListsTheLinesFieldsAndArrowSizesOnlyWithArrowheads) {
  LineObj* l = line(1, 0, 4, 4);
  EXPECT_EQ(infoFieldsOf(&l->g), (std::vector<std::string>{"pt0", "pt1", "length", "angle", "arrowhead"}));
  l->midPoint = 1;
  const double normal[3] = {0, 0, 1};
  l->styleWord = static_cast<uint16_t>(kArrowAtEnd | lnstyleFind(2, 0.5f, 1, 1, normal));
  EXPECT_EQ(infoFieldsOf(&l->g), (std::vector<std::string>{"pt0", "pt1", "length/2", "angle", "arrowhead",
                                                          "arrowtype", "arrowsize", "arrowheight", "arrowwidth"}));
  // Without the free-form curves there is no spline.
  GObj* spline = nullptr;
  EXPECT_EQ(objToSpline(&l->g, 0.01, &spline), -1);
  EXPECT_EQ(spline, nullptr);
}

}  // namespace
