// Linear dimensions in a sheet window: the type a plug-in's dimension gets,
// the measured value, the text parameter, the arrowheads inside or pushed
// outside, the broken dimension line, ordinates, the placement modes of
// "aLDimen", the DXF entry and the document records.
#include "dimension/ldimen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "classes/arrow.h"
#include "dimension/adimen.h"
#include "dimension/arclendi.h"
#include "dimension/dimarc.h"
#include "dimension/rdimen.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/stream.h"
#include "model/style.h"
#include "model/vertex.h"
#include "tests/dimension/dimen_testing.h"
#include "tests/kit/checker.h"
#include "tests/tools/corner_world.h"
#include "tests/view/vwio_testing.h"
#include "text/txapic.h"
#include "text/txobj.h"
#include "model/sieve.h"
#include "view/doc.h"
#include "view/vwio.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

constexpr double kSize = 0.25;

std::vector<std::string> panics;
std::string logged;

class LDim : public corner_world::CornerWorld {
 protected:
  void SetUp() override {
    gobjectSeams.textInit = txClassInit;
    gobjectSeams.dimInit = dimInit;
    gobjectSeams.dimClose = dimClose;
    dimSubclassSeams.ldimenInit = ldimenInit;
    dimSubclassSeams.adimenInit = adimenInit;
    dimSubclassSeams.arclendiInit = arclendiInit;
    styleClassInit();
    ioSeams.styleRelease = styleIOClose;
    CornerWorld::SetUp();
    ASSERT_EQ(run("/aAngularDimUpdateNameArray { } def /aLinearDimUpdateNameArray { } def "
                  "/aRadialDimUpdateNameArray { } def"),
              0);
    const int32_t xy[] = {10, 3, 0, 0, 10, -3};
    arrowDefine(0, 0, 1, 3, 10, xy);
    panics.clear();
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void* text) {
      panics.emplace_back(static_cast<const char*>(text));
      return 1;
    };
    dimDrawSeams.moveTo = [](const double*) {};
    dimDrawSeams.lineTo = [](const double*) {};
    dimDrawSeams.arc = [](const double*, const double*, const double*, const double*) { return 0; };
    dimDrawSeams.arrow = [](int32_t, const double*, const double*, double, double, double, const double*) {};
    dimDrawSeams.text = [](GObj*) {};
  }
  void TearDown() override {
    for (GObj*& o : dims) objDeRef(&o);
    dimDrawSeamsReset();
    logSeamsReset();
    CornerWorld::TearDown();
    ldimenClose();
    adimenClose();
    arclendiClose();
    dimSubclassSeamsReset();
    ioSeamsReset();
    styleClose();
  }

  GObj* hold(GObj* o) {
    if (!o) return nullptr;
    objRef(o);
    dims.push_back(o);
    return o;
  }
  // The world's texts have no size of their own: a quarter, recomputed.
  static LDimObj* sized(LDimObj* l) {
    if (!l) return l;
    textSetAttr(l->d.text, kTxAttrSize, kSize, kTxAttrEnd);
    l->d.textSize = static_cast<float>(kSize);
    l->witOffset = l->witExtension = static_cast<float>(0.4 * kSize);
    objChanged(&l->g, 0);
    return l;
  }
  LDimObj* make(std::vector<double> a, std::vector<double> b, std::vector<double> line, const double* text = nullptr) {
    a.resize(3);
    b.resize(3);
    line.resize(3);
    return sized(ldimOf(hold(MakeLinearDimension("#", a.data(), b.data(), line.data(), text))));
  }
  static std::vector<double> point(const Vertex* v) {
    double p[3];
    vertexPoint(v, p);
    return {p[0], p[1], p[2]};
  }
  static void setPoint(Vertex** slot, double x, double y) {
    double p[3] = {x, y, 0};
    vertexSet(p, slot);
  }
  static std::vector<const DimLine*> records(const DimObj* d, int32_t kind) {
    std::vector<const DimLine*> out;
    for (const DimLine* l = d->d.lines; l; l = l->next)
      if (l->kind == kind) out.insert(out.begin(), l);  // oldest first
    return out;
  }
  static std::vector<const DimLine*> records(const LDimObj* l, int32_t kind) {
    return records(reinterpret_cast<const DimObj*>(l), kind);
  }
  static void expectFinite(LDimObj* l, const std::string& what) {
    EXPECT_TRUE(std::isfinite(l->d.value)) << what;
    EXPECT_TRUE(std::isfinite(l->textParam) && std::isfinite(l->offset)) << what;
    for (const DimLine* r = l->d.lines; r; r = r->next)
      for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(r->p0[i]) && std::isfinite(r->p1[i]) && std::isfinite(r->aux[i])) << what;
    double box[6];
    objEnvelope(&l->g, box);
    for (double v : box) EXPECT_TRUE(std::isfinite(v)) << what << " box";
  }
  static double arrowLength() {
    double a[2];
    arrowSize(0, kSize, a);
    return a[0];
  }
  int put(GObj* o, const char* key, FeObj v) {
    FeObj k;
    feMakeNameX(&k, key);
    const int rc = objAttrPut(o, &k, &v);
    feFree(&v);
    return rc;
  }
  static FeObj real(double x) {
    FeObj v;
    feMakeReal(&v, x);
    return v;
  }
  static FeObj integer(int32_t n) {
    FeObj v;
    feMakeInt(&v, n);
    return v;
  }
  static FeObj pointValue(double x, double y) {
    FeObj e[3], v;
    feMakeReal(&e[0], x);
    feMakeReal(&e[1], y);
    feMakeReal(&e[2], 0);
    feMakeArray(&v, e, 3);
    return v;
  }

  // "aLDimen"'s maker with the keys and values; the one dimension of the group.
  LDimObj* made(std::vector<std::pair<const char*, FeObj>> keyed, int32_t flag, int32_t mode) {
    std::vector<FeObj> list;
    for (auto& [key, value] : keyed) {
      FeObj k;
      feMakeNameX(&k, key);
      list.push_back(k);
      list.push_back(value);
    }
    FeObj array;
    feMakeArray(&array, list.data(), static_cast<int32_t>(list.size()));
    Group* g = nullptr;
    EXPECT_EQ(ldimMake(&array, flag, mode, &g), 0);
    feFree(&array);
    LDimObj* l = nullptr;
    grpForEach(g, [&](GObj* o) {
      l = ldimOf(hold(o));
      return 0;
    });
    grpFree(g);
    return l ? sized(l) : nullptr;
  }

  // The fields class version 5 added, in the record's order.
  static std::vector<double> lateFields(const LDimObj* l) {
    return {l->witOffset,      static_cast<double>(l->witLines), l->witExtension, static_cast<double>(l->leaderStyle),
            l->headRoom,       l->textBaseOffset, l->outsideFactor, l->outsideValue,
            l->firstOffset,    l->stackOffset,   static_cast<double>(l->d.textPos),
            static_cast<double>(l->d.tolTextPercent)};
  }

  std::vector<GObj*> dims;
};

// The dimension-line point decides the type; the value is the distance
// along the measuring direction.
TEST_F(LDim, APluginsDimensionTakesItsTypeFromTheDimensionLinePoint) {
  struct Case {
    const char* what;
    std::vector<double> line;
    int16_t type;
    double value;
  } cases[] = {
      {"above the second point", {3, 6}, kLDimHorizontal, 3},
      {"right of the second point", {5, 4}, kLDimVertical, 4},
      {"neither", {5, 6}, kLDimPerpendicular, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LDimObj* l = make({0, 0}, {3, 4}, c.line);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->dimType, c.type);
    if (c.type != kLDimPerpendicular) EXPECT_NEAR(l->d.value, c.value, 1e-12);
    EXPECT_NEAR(l->textParam, 0.5, 1e-12);
    expectFinite(l, c.what);
  }
  // The perpendicular one measures across its extension direction (2, 2).
  LDimObj* l = make({0, 0}, {3, 4}, {5, 6});
  EXPECT_NEAR(l->d.value, std::fabs(3 - 4) / std::sqrt(2.0), 1e-12);
  // The horizontal one's text sits in the middle, on the dimension line.
  LDimObj* h = make({0, 0}, {3, 4}, {3, 6});
  EXPECT_THAT(point(h->textPt), corner_world::Near2(1.5, 6));
  const std::vector<const DimLine*> lines = records(h, kDimLineArrow0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0]->p0, corner_world::Near2(0, 6));
  EXPECT_THAT(lines[1]->p0, corner_world::Near2(3, 6));
}

TEST_F(LDim, AGivenTextPointGivesParameterAndOffset) {
  const double text[3] = {4, 7, 0};
  LDimObj* l = make({0, 0}, {3, 4}, {3, 6}, text);
  EXPECT_NEAR(l->textParam, 2, 1e-6) << "one unit beyond the second point";
  EXPECT_NEAR(l->offset, 3, 1e-6) << "three above the second point, the nearer level";
  EXPECT_THAT(point(l->textPt), corner_world::Near2(4, 7));
}

// A text of no size (a new dimension's, unless its attributes give one)
// leaves the dimension line whole: both halves run to the text point.
TEST_F(LDim, ATextOfNoSizeLeavesTheDimensionLineWhole) {
  const double a[3] = {0, 0, 0}, b[3] = {20, 0, 0}, line[3] = {20, 1, 0};
  LDimObj* l = ldimOf(hold(MakeLinearDimension("#", a, b, line, nullptr)));
  ASSERT_NE(l, nullptr);
  objChanged(&l->g, 0);
  ASSERT_EQ(dimTextSize(l->d), 0);
  const std::vector<const DimLine*> lines = records(l, kDimLineArrow0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0]->p1, corner_world::Near2(10, 1));
  EXPECT_THAT(lines[1]->p1, corner_world::Near2(10, 1));
}

// An ordinate measures from the datum with its sign.
TEST_F(LDim, AnOrdinateBehindTheDatumKeepsItsNegativeValue) {
  for (double x : {-2.0, 2.0}) {
    SCOPED_TRACE(x);
    LDimObj* l = make({0, 0}, {x, 1}, {x, 3});
    l->dimType = kLDimOrdinate;
    const double m[3] = {1, 0, 0};
    vertexSet(const_cast<double*>(m), &l->measureDir);
    vectSet3(l->dirVect, 0, 1, 0);
    setPoint(&l->textPt, x, 3);
    objChanged(&l->g, 0);
    EXPECT_NEAR(l->d.value, x, 1e-12);
    EXPECT_TRUE(records(l, kDimLineArrow0).empty()) << "ordinates draw no arrowheads";
    EXPECT_EQ(records(l, kDimLine).size(), 3u) << "the leader's three pieces";
    expectFinite(l, "ordinate");
  }
}

TEST_F(LDim, AShortDimensionPutsItsArrowheadsOutsideWithTails) {
  const double L = arrowLength();
  ASSERT_GT(L, 0);
  LDimObj* l = make({0, 0}, {1.5 * L, 0}, {1.5 * L, 1});
  const std::vector<const DimLine*> lines = records(l, kDimLineArrow0);
  ASSERT_EQ(lines.size(), 2u);
  // Each arrowhead at its end, the tail running away from the other end by
  // one text size plus one arrowhead length.
  EXPECT_THAT(lines[0]->p0, corner_world::Near2(0, 1));
  EXPECT_THAT(lines[1]->p0, corner_world::Near2(1.5 * L, 1));
  const double tail = kSize + L;
  EXPECT_THAT(lines[0]->p1, corner_world::Near2(-tail, 1));
  EXPECT_THAT(lines[1]->p1, corner_world::Near2(1.5 * L + tail, 1));
  // A long one keeps them inside, stopped at the text frame.
  LDimObj* g = make({0, 0}, {20, 0}, {20, 1});
  const std::vector<const DimLine*> in = records(g, kDimLineArrow0);
  ASSERT_EQ(in.size(), 2u);
  EXPECT_GT(in[0]->p1[0], 9);
  EXPECT_LT(in[0]->p1[0], 10);
  EXPECT_LT(in[1]->p1[0], 11);
  EXPECT_GT(in[1]->p1[0], 10);
}

TEST_F(LDim, TextBeyondTheSecondLineRunsTheDimensionLineOnToItsFrame) {
  LDimObj* l = make({0, 0}, {20, 0}, {20, 1});
  l->d.pointMask = kLDimTextPt;
  const double delta[3] = {15, 0, 0};
  objPtMove(&l->g, delta, 0, 0);
  EXPECT_EQ(l->textMoved, 1);
  EXPECT_NEAR(l->textParam, 6, 1e-6);
  const std::vector<const DimLine*> lines = records(l, kDimLineArrow0);
  ASSERT_EQ(lines.size(), 2u);
  // From the first end past the second to the frame, left of the text point.
  EXPECT_THAT(lines[0]->p0, corner_world::Near2(0, 1));
  EXPECT_GT(lines[0]->p1[0], 20);
  EXPECT_LT(lines[0]->p1[0], 25);
  EXPECT_THAT(lines[1]->p0, corner_world::Near2(20, 1));
  EXPECT_THAT(lines[1]->p1, corner_world::Near2(0, 1));
}

TEST_F(LDim, AMinimumLengthPutsAShortDimensionsTextBeyondItsSecondPoint) {
  LDimObj* l = made({{"dimtype", integer(1)}, {"pt0", pointValue(0, 0)}, {"pt1", pointValue(0.5, 0)},
                     {"autooutside", real(1)}},
                    0, 0);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->dimType, kLDimAligned) << "horizontal becomes aligned";
  EXPECT_NEAR(l->textParam, 1.5, 1e-9);
  EXPECT_NEAR(point(l->textPt)[0], 1.0, 1e-9) << "half a unit beyond the second point";
  // Off again: a new one keeps its text in the middle.
  LDimObj* m = made({{"dimtype", integer(1)}, {"pt0", pointValue(0, 0)}, {"pt1", pointValue(0.5, 0)},
                     {"autooutside", real(-1)}},
                    0, 0);
  EXPECT_NEAR(m->textParam, 0.5, 1e-9);
}

// Every type, the text on either side or between, long and short, in
// rotation modes 0 and 2: the two dimension lines start at the ends on the
// extension lines, their arrowheads point along the extension direction's
// line, the extension lines run from the gap to past the dimension line, and
// nothing is not a number.
TEST_F(LDim, GeometryOfEveryTypeSideAndRoom) {
  const double L = arrowLength();
  struct Type {
    const char* what;
    int16_t type;
    std::vector<double> m, e;  // the frame the type should give
  } types[] = {
      {"vertical", kLDimVertical, {0, -1}, {1, 0}},
      {"horizontal", kLDimHorizontal, {1, 0}, {0, 1}},
      {"point-to-point", kLDimPointToPoint, {1, 0}, {0, 1}},
      {"perpendicular", kLDimPerpendicular, {1, 0}, {0, 1}},
      {"aligned", kLDimAligned, {1, 0}, {0, 1}},
  };
  for (const Type& t : types)
    for (double length : {20.0, 1.5 * L})
      for (double where : {-0.5, 0.5, 1.5})
        for (int rot : {0, 2}) {
          std::ostringstream what;
          what << t.what << " length " << length << " at " << where << " mode " << rot;
          SCOPED_TRACE(what.str());
          // Measured along m: the second point `length` along it; the
          // dimension line one unit along e.
          const double m[2] = {t.m[0], t.m[1]}, e[2] = {t.e[0], t.e[1]};
          LDimObj* l = make({0, 0}, {length * m[0], length * m[1]}, {length * m[0] + e[0], length * m[1] + e[1]});
          l->dimType = t.type;
          if (t.type == kLDimPointToPoint) vectSet3(l->dirVect, 0, 0, 1);
          else vectSet3(l->dirVect, e[0], e[1], 0);
          const double md[3] = {m[0], m[1], 0};
          vertexSet(const_cast<double*>(md), &l->measureDir);
          l->offset = 1;
          dimSetRotation(l->d, rot);
          l->textParam = static_cast<float>(where < 0 || where > 1 ? where * length : where);
          if (where > 1) l->textParam = static_cast<float>(1 + 0.5 * length + 0.5);
          if (where < 0) l->textParam = static_cast<float>(-(0.5 * length + 0.5));
          ldimPlaceText(l);
          objChanged(&l->g, 0);
          double fm[3], fe[3], fn[3];
          ldimFrame(l, fm, fe, fn);
          EXPECT_THAT(fm, corner_world::Near2(m[0], m[1]));
          EXPECT_THAT(fe, corner_world::Near2(e[0], e[1]));
          EXPECT_NEAR(l->d.value, length, 1e-9);
          const std::vector<const DimLine*> arrows = records(l, kDimLineArrow0);
          const std::vector<const DimLine*> ext = records(l, kDimLine);
          ASSERT_EQ(arrows.size(), 2u);
          ASSERT_EQ(ext.size(), 2u);
          // p and q: the feet of the measured points on the dimension line.
          const double p[2] = {e[0], e[1]}, q[2] = {length * m[0] + e[0], length * m[1] + e[1]};
          EXPECT_THAT(arrows[0]->p0, corner_world::Near2(p[0], p[1]));
          EXPECT_THAT(arrows[1]->p0, corner_world::Near2(q[0], q[1]));
          for (const DimLine* a : arrows) {
            EXPECT_NEAR(std::fabs(a->aux[0] * e[0] + a->aux[1] * e[1]), 1, 1e-9) << "aux along e";
            // Every dimension line stays on the line through p and q.
            const double off0 = (a->p1[0] - p[0]) * e[0] + (a->p1[1] - p[1]) * e[1];
            EXPECT_NEAR(off0, 0, 1e-9);
          }
          const double gap = 0.4 * kSize;
          EXPECT_NEAR(std::hypot(ext[0]->p0[0], ext[0]->p0[1]), gap, 1e-9) << "the gap at the first point";
          EXPECT_NEAR(std::hypot(ext[0]->p1[0] - p[0], ext[0]->p1[1] - p[1]), gap, 1e-9) << "the overshoot";
          const bool outside = length < 2 * L;
          if (outside && where == 0.5) {
            // Both tails run away from the other end.
            const double a0 = (arrows[0]->p1[0] - p[0]) * m[0] + (arrows[0]->p1[1] - p[1]) * m[1];
            const double a1 = (arrows[1]->p1[0] - q[0]) * m[0] + (arrows[1]->p1[1] - q[1]) * m[1];
            EXPECT_LT(a0, 0);
            EXPECT_GT(a1, 0);
          }
          if (where == 0.5) {
            const double s = (point(l->textPt)[0] - p[0]) * m[0] + (point(l->textPt)[1] - p[1]) * m[1];
            if (length > 2) EXPECT_NEAR(s, length / 2, 1e-6) << "the text between stays";
          } else {
            // Beyond an end the parameter says so.
            if (where > 1) EXPECT_GT(l->textParam, 1);
            else EXPECT_LT(l->textParam, 0);
          }
          expectFinite(l, what.str());
        }
}

// Rotation mode 2 puts the text over or under the line, and the lines run
// under it to the point below the far bottom corner.
TEST_F(LDim, OverAndUnderTheLine) {
  for (int pos : {1, 2}) {
    SCOPED_TRACE(pos);
    LDimObj* l = make({0, 0}, {20, 0}, {20, 1});
    dimSetRotation(l->d, pos + 1);
    l->textBaseOffset = 0.1f;
    ldimPlaceText(l);
    objChanged(&l->g, 0);
    double anchor[3];
    textGetAttr(l->d.text, kTxAttrAnchor, anchor, kTxAttrEnd);
    EXPECT_NEAR(anchor[1], pos == 1 ? 1.1 : 0.9, 1e-6);
    int32_t justify = 0;
    textGetAttr(l->d.text, kTxAttrJustify, &justify, kTxAttrEnd);
    EXPECT_EQ(justify, pos == 1 ? 33 : 36);
    const std::vector<const DimLine*> arrows = records(l, kDimLineArrow0);
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_THAT(arrows[0]->p1, corner_world::Near2(10, 1)) << "to the text point itself";
    EXPECT_THAT(arrows[1]->p1, corner_world::Near2(10, 1));
  }
}

TEST_F(LDim, BaselineContinuedAndOrdinatePlacement) {
  auto at = [&](double x0, double x1, int32_t flag, int32_t mode, float stack = -1) {
    return made({{"dimtype", integer(1)}, {"pt0", pointValue(x0, 0)}, {"pt1", pointValue(x1, 0)},
                 {"stxoffset", real(stack)}, {"ftxoffset", real(1)}, {"textsize", real(kSize)}},
                flag, mode);
  };
  // Baseline: each a stack step above the one before, 3 sizes when -1.
  ldimStateReset();
  LDimObj* a = at(0, 2, 1, 1);
  EXPECT_NEAR(point(a->textPt)[1], 1, 1e-9) << "the first offset";
  LDimObj* b = at(0, 4, 0, 1);
  const double size = dimTextSize(b->d);
  EXPECT_NEAR(point(b->textPt)[1], 1 + 3 * size, 1e-6);
  EXPECT_NEAR(point(b->textPt)[0], 2, 1e-9) << "over the middle";
  LDimObj* c = at(0, 6, 0, 1, 0.5f);
  EXPECT_NEAR(point(c->textPt)[1], 1 + 3 * size + 0.5, 1e-6);
  // Continued: one level.
  ldimStateReset();
  LDimObj* d = at(0, 2, 1, 2);
  LDimObj* e = at(2, 5, 0, 2);
  EXPECT_NEAR(point(e->textPt)[1], point(d->textPt)[1], 1e-9);
  EXPECT_NEAR(point(e->textPt)[0], 3.5, 1e-9);
  EXPECT_EQ(ldimState.mode, 2);
  // Ordinates: type 5 at parameter 1, on the remembered level.
  ldimStateReset();
  LDimObj* f = at(0, 2, 1, 3);
  EXPECT_EQ(f->dimType, kLDimOrdinate);
  EXPECT_NEAR(f->textParam, 1, 1e-9);
  LDimObj* g = at(0, 5, 0, 3);
  EXPECT_NEAR(point(g->textPt)[1], point(f->textPt)[1], 1e-9);
  EXPECT_NEAR(point(g->textPt)[0], 5, 1e-9) << "through the second point";
  EXPECT_NEAR(g->d.value, 5, 1e-9);
  expectFinite(g, "ordinate");
}

// In a placement mode the remembered text point follows a drag of the text
// it came from, so that the next dimension lines up with the dragged one.
TEST_F(LDim, ADraggedTextTakesTheRememberedPointAlong) {
  ldimStateReset();
  LDimObj* a = made({{"dimtype", integer(1)}, {"pt0", pointValue(0, 0)}, {"pt1", pointValue(2, 0)},
                     {"ftxoffset", real(1)}},
                    1, 2);
  ASSERT_NE(a, nullptr);
  ASSERT_THAT(ldimState.lastText, corner_world::Near2(1, 1));
  a->d.pointMask = kLDimTextPt;
  const double delta[3] = {0, 0.5, 0};
  objPtMove(&a->g, delta, 0, 0);
  EXPECT_THAT(ldimState.lastText, corner_world::Near2(1, 1.5));
  EXPECT_FLOAT_EQ(a->offset, 1.5f) << "the offset follows the text beyond both points";
  LDimObj* b = made({{"dimtype", integer(1)}, {"pt0", pointValue(2, 0)}, {"pt1", pointValue(5, 0)},
                     {"ftxoffset", real(1)}},
                    0, 2);
  EXPECT_NEAR(point(b->textPt)[1], 1.5, 1e-9);
  // Moving the first point alone re-places the text from the parameter.
  b->d.pointMask = kLDimFirstPt;
  const double left[3] = {-1, 0, 0};
  objPtMove(&b->g, left, 0, 0);
  EXPECT_NEAR(b->d.value, 4, 1e-9);
  EXPECT_NEAR(point(b->textPt)[0], 3, 1e-9) << "still in the middle";
}

TEST_F(LDim, TheBuiltInsThroughTheInterpreter) {
  ASSERT_EQ(run("/r [ /dimtype 1 /pt0 [ 0 0 0 ] /pt1 [ 2 0 0 ] ] false 0 aLDimen def"), 0);
  ASSERT_EQ(run("/r2 null false 0 aLDimen def"), 0);
  // "aDimPref": an array or null passes, anything else is a type error.
  EXPECT_EQ(run("[ 1 2 ] r aDimPref"), 0);
  EXPECT_EQ(run("null r aDimPref"), 0);
  FeObj five = integer(5), none;
  feMakeNull(&none);
  EXPECT_EQ(ldimPrefCheck(&five), 269);
  EXPECT_EQ(ldimPrefCheck(&none), 0);
  // "aPDimenRef": the first member's ends.
  ldimStateReset();
  GObj* line = stored(1, 1, 1, 5);
  FeObj v;
  feFobMake(&v, grpObj(line));
  ASSERT_EQ(fePushOpStack(&v), 0);
  feFree(&v);
  ASSERT_EQ(run("aPDimenRef"), 0);
  EXPECT_THAT(ldimState.refLine[0], corner_world::Near2(1, 1));
  EXPECT_THAT(ldimState.refLine[1], corner_world::Near2(1, 5));
  ldimStateReset();
  LDimObj* l = made({{"dimtype", integer(3)}, {"pt0", pointValue(0, 0)}, {"pt1", pointValue(3, 4)}}, 0, 0);
  ASSERT_NE(l, nullptr);
  expectFinite(l, "type 3 before any reference line");
}

TEST_F(LDim, TheReferenceLineGivesPerpendicularDimensionsTheirDirection) {
  ldimStateReset();
  const double a[3] = {1, 1, 0}, b[3] = {1, 5, 0};
  vectCopy3(a, ldimState.refLine[0]);
  vectCopy3(b, ldimState.refLine[1]);
  LDimObj* l = made({{"dimtype", integer(3)}, {"pt0", pointValue(0, 0)}, {"pt1", pointValue(4, 2)}}, 1, 0);
  ASSERT_NE(l, nullptr);
  // A vertical reference line: the extension direction across it, the first
  // point moved onto its nearer end.
  EXPECT_THAT(point(l->firstPt), corner_world::Near2(1, 1));
  EXPECT_NEAR(l->dirVect[1], 0, 1e-12);
  EXPECT_NEAR(l->d.value, 1, 1e-9) << "measured along the reference line";
  expectFinite(l, "perpendicular");
}

TEST_F(LDim, CoincidentPointsGiveFiniteRecords) {
  for (int16_t type = 0; type <= 5; ++type) {
    SCOPED_TRACE(type);
    LDimObj* l = make({1, 1}, {1, 1}, {1, 2});
    l->dimType = type;
    vectSet3(l->dirVect, 0, 0, 0);
    ldimPlaceText(l);
    objChanged(&l->g, 0);
    EXPECT_NEAR(l->d.value, 0, 1e-12);
    expectFinite(l, "coincident");
  }
}

// The DXF entry: types 0, 1, 6, 70 make linear dimensions, 2 an angular,
// 3 and 4 diameter and radius ones; others and too few points give null.
TEST_F(LDim, TheDXFEntryMakesEachClass) {
  const double pts[5][3] = {{0, 0, 0}, {3, 4, 0}, {3, 6, 0}, {1.5, 6, 0}, {0, 0, 0}};
  GObj* rotated = hold(dimDXFIn(0, "#", 1, 4, pts, 0, 0, 0));
  ASSERT_NE(ldimOf(rotated), nullptr);
  EXPECT_EQ(ldimOf(rotated)->dimType, kLDimHorizontal) << "the third point straight above the second";
  GObj* aligned = hold(dimDXFIn(1, "#", 1, 3, pts, 0, 0, 0));
  ASSERT_NE(ldimOf(aligned), nullptr);
  EXPECT_EQ(ldimOf(aligned)->dimType, kLDimPointToPoint);
  objChanged(aligned, 0);
  EXPECT_NEAR(*dimValue(aligned), 5, 1e-9);
  GObj* ord = hold(dimDXFIn(6, "#", 1, 3, pts, 0, 0, 0));
  ASSERT_NE(ldimOf(ord), nullptr);
  EXPECT_EQ(ldimOf(ord)->dimType, kLDimOrdinate);
  EXPECT_NE(rdimOf(hold(dimDXFIn(3, "#", 1, 2, pts, 0, 0, 0))), nullptr);
  EXPECT_NE(rdimOf(hold(dimDXFIn(4, "#", 1, 3, pts, 0, 0, 0))), nullptr);
  EXPECT_NE(adimOf(hold(dimDXFIn(2, "#", 1, 5, pts, 0, 0, 0))), nullptr);
  EXPECT_TRUE(panics.empty());

  struct Few {
    int32_t type, count;
    const char* report;
  } few[] = {
      {0, 2, "expected at least 3 points to linear dimen"},
      {70, 2, "expected at least 3 points to linear dimen"},
      {2, 4, "expected 5 points to angular dimen"},
      {3, 1, "expected at least 2 points to diameter dimen"},
      {4, 1, "expected at least 2 points to radial dimen"},
  };
  for (const Few& f : few) {
    SCOPED_TRACE(f.type);
    panics.clear();
    EXPECT_EQ(dimDXFIn(f.type, "#", 1, f.count, pts, 0, 0, 0), nullptr);
    ASSERT_EQ(panics.size(), 1u);
    EXPECT_EQ(panics[0], f.report);
  }
  panics.clear();
  logged.clear();
  logSeams.consoleWrite = [](const char* text, int32_t n) {
    logged.append(text, static_cast<size_t>(n));
    return true;
  };
  EXPECT_EQ(dimDXFIn(5, "#", 1, 5, pts, 0, 0, 0), nullptr);
  EXPECT_NE(logged.find("[dimDXFIn] dimen type 5 not implemented"), std::string::npos) << logged;
  EXPECT_TRUE(panics.empty());
}

// Dimensions ezdxf made and measured, their definition points passed in
// the entry's order: each measures as ezdxf does.
TEST_F(LDim, TheDXFEntryMeasuresAsEzdxfDoes) {
  const checker::Run r = checker::python({checker::script("dimension/ldimen_dxf.py")});
  KX_ASSERT_CHECKER(r) << "ezdxf (python3-ezdxf) is needed";
  std::istringstream lines(r.out);
  int cases = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string name;
    int32_t type = 0, count = 0;
    double pts[5][3], measurement = 0;
    in >> name >> type >> count;
    for (auto& p : pts)
      for (double& c : p) in >> c;
    in >> measurement;
    ASSERT_FALSE(in.fail()) << line;
    SCOPED_TRACE(name);
    GObj* dim = hold(dimDXFIn(type, "#", 1, count, pts, 0, 0, 0));
    ASSERT_NE(dim, nullptr);
    objChanged(dim, 0);
    EXPECT_NEAR(*dimValue(dim), measurement, 1e-9);
    if (type == 0 || type == 1) {
      // Without its text point the dimension line still runs through the
      // third point.
      GObj* bare = hold(dimDXFIn(type, "#", 1, 3, pts, 0, 0, 0));
      ASSERT_NE(ldimOf(bare), nullptr);
      objChanged(bare, 0);
      EXPECT_NEAR(*dimValue(bare), measurement, 1e-9);
      double m[3], e[3], n[3], text[3];
      ldimFrame(ldimOf(bare), m, e, n);
      vertexPoint(ldimOf(bare)->textPt, text);
      EXPECT_NEAR(vectDot3(e, text), vectDot3(e, pts[2]), 1e-6) << "the offset is a float";
    }
    ++cases;
  }
  EXPECT_EQ(cases, 10);
}

TEST_F(LDim, AttributesReadAndWriteTheirFields) {
  LDimObj* l = make({0, 0}, {4, 0}, {4, 1});
  struct Case {
    const char* key;
    double value;
    float LDimObj::*field;
  } cases[] = {
      {"gap", 0.2, &LDimObj::witOffset},         {"extension", 0.3, &LDimObj::witExtension},
      {"ftxoffset", 0.4, &LDimObj::firstOffset}, {"stxoffset", 0.5, &LDimObj::stackOffset},
      {"outsideoffset", 2, &LDimObj::outsideFactor}, {"head room", 0.05, &LDimObj::headRoom},
      {"Text Offset", 0.06, &LDimObj::textBaseOffset}, {"arrow-leader", 0.7, &LDimObj::outsideValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(put(&l->g, c.key, real(c.value)), 0);
    EXPECT_FLOAT_EQ(l->*c.field, static_cast<float>(c.value));
  }
  ASSERT_EQ(put(&l->g, "witness-line", integer(1)), 0);
  EXPECT_EQ(l->witLines, 1);
  ASSERT_EQ(put(&l->g, "solid-leader", integer(1)), 0);
  EXPECT_EQ(l->leaderStyle, 1);
  l->d.pointMask = 6;
  ASSERT_EQ(put(&l->g, "dimflags", integer(1)), 0);
  EXPECT_EQ(l->d.pointMask, 1) << "a put replaces the mask";
  ASSERT_EQ(put(&l->g, "dimoffset", real(2)), 0);
  EXPECT_FLOAT_EQ(l->offset, 2);
  EXPECT_DOUBLE_EQ(ldimState.offsetFactor, 2);
  EXPECT_NEAR(point(l->textPt)[1], 2, 1e-9) << "the text re-placed";
  ASSERT_EQ(put(&l->g, "pt1", pointValue(6, 0)), 0);
  objChanged(&l->g, 0);
  EXPECT_NEAR(l->d.value, 6, 1e-9);
  const char* name = nullptr;
  objTypeName(&l->g, &name);
  EXPECT_STREQ(name, "linear dimension");
}

TEST_F(LDim, TheValueQueryGivesTheFeetOnTheDimensionLine) {
  LDimObj* l = make({0, 0}, {4, 0}, {4, 1});
  int32_t kind = 0, length = 0;
  const char* text = nullptr;
  double points[5][3];
  dimValueInfo(&l->g, &kind, &text, &length, points);
  EXPECT_EQ(kind, 5);
  EXPECT_THAT(points[1], corner_world::Near2(0, 0));
  EXPECT_THAT(points[2], corner_world::Near2(4, 0));
  EXPECT_THAT(points[3], corner_world::Near2(0, 1));
  EXPECT_THAT(points[4], corner_world::Near2(4, 1));
}

// A resolve first asks every object whether it re-links (message 324 in
// mode 0), and re-links with mode 2 once the solved vertices are forwarded:
// the question alone leaves the dimension and its text where they are.
TEST_F(LDim, TheResolvesQuestionLeavesTheDimensionWhereItIs) {
  LDimObj* l = make({0, 0}, {4, 0}, {4, 1});
  const std::vector<double> text = point(l->textPt);
  const double moved[2] = {6, 0};
  vertexMoveInPlane(l->secondPt, moved);
  EXPECT_EQ(objRelinkVerts(&l->g, 0), 0);
  EXPECT_EQ(point(l->secondPt), (std::vector<double>{4, 0, 0}));
  EXPECT_EQ(point(l->textPt), text);
  EXPECT_EQ(objRelinkVerts(&l->g, 2), 0);
  vertexClearForward();
  objChanged(&l->g, 0);
  EXPECT_EQ(point(l->secondPt), (std::vector<double>{6, 0, 0}));
  EXPECT_NEAR(l->d.value, 6, 1e-9);
  EXPECT_THAT(point(l->textPt).data(), corner_world::Near2(3, 1)) << "the text stays at the middle";
}

TEST_F(LDim, AMirrorNegatesTheOffsetAndTransformsKeepTheValue) {
  LDimObj* l = make({0, 0}, {4, 0}, {4, 1});
  const double mirror[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  l->d.pointMask = kLDimTextPt | kLDimFirstPt | kLDimSecondPt;
  objPtXform(&l->g, mirror, 0);
  EXPECT_FLOAT_EQ(l->offset, -1);
  EXPECT_NEAR(l->d.value, 4, 1e-9);
  const double twice[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  GObj* out = nullptr;
  objXform(&l->g, twice, &out, 0);
  EXPECT_EQ(out, &l->g);
  EXPECT_NEAR(l->d.value, 8, 1e-9);
  EXPECT_NEAR(l->witOffset, 0.2, 1e-6) << "the gap scales";
  expectFinite(l, "scaled");
}

// Aligned text reads from left to right and upright: in a view turned half
// a turn the text's axes turn with it; the lines stay where they are.
TEST_F(LDim, AlignedTextTurnsTowardsTheViewer) {
  View* v = vwGetCurView();
  ASSERT_NE(v, nullptr);
  auto axes = [](LDimObj* l) {
    double a[6];
    textGetAttr(l->d.text, kTxAttrAxes, a, kTxAttrEnd);
    return std::vector<double>{std::round(a[0]), std::round(a[1]), std::round(a[3]), std::round(a[4])};
  };
  auto lines = [](LDimObj* l) {
    std::vector<double> all;
    for (const DimLine* r = l->d.lines; r; r = r->next)
      for (int k = 0; k < 2; ++k) all.insert(all.end(), {r->p0[k], r->p1[k]});
    return all;
  };
  struct Case {
    const char* what;
    std::vector<double> second, line, planAxes;
  } cases[] = {
      {"horizontal", {20, 0}, {20, 1}, {1, 0, 0, 1}},
      {"vertical", {0, 20}, {1, 20}, {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LDimObj* l = make({0, 0}, c.second, c.line);
    dimSetRotation(l->d, 1);
    objChanged(&l->g, 0);
    const std::vector<double> plan = axes(l), planLines = lines(l);
    if (std::string(c.what) == "horizontal") EXPECT_EQ(plan, c.planAxes);
    // Never upside down or mirrored on the screen: X to the right, Y up.
    double x[3] = {plan[0], plan[1], 0}, y[3] = {plan[2], plan[3], 0}, o[3] = {0, 0, 0}, sx[3], sy[3], so[3];
    vwWorldToScreen(o, so);
    vwWorldToScreen(x, sx);
    vwWorldToScreen(y, sy);
    EXPECT_GE(sx[0] - so[0], 0);
    // Y′ × X′ points at the viewer: upright, not mirrored (screen y grows downwards).
    EXPECT_GE((sy[0] - so[0]) * (sx[1] - so[1]) - (sy[1] - so[1]) * (sx[0] - so[0]), 0);
    const double up[3] = {0, -1, 0};
    double saved[3];
    vectCopy3(v->zoom[0].up, saved);
    ASSERT_EQ(vwViewDirSet(v, nullptr, nullptr, up, false), 0);
    vwSetCurView(v);
    vwViewUpdateXforms(v);
    const double unitX[3] = {1, 0, 0};
    vwWorldToScreen(unitX, sx);
    vwWorldToScreen(o, so);
    ASSERT_LT(sx[0] - so[0], 0) << "the view is turned";
    objChanged(&l->g, 0);
    const std::vector<double> turned = axes(l);
    EXPECT_EQ(turned, (std::vector<double>{-plan[0], -plan[1], -plan[2], -plan[3]}));
    EXPECT_EQ(lines(l), planLines);
    vwViewDirSet(v, nullptr, nullptr, saved, false);
    vwSetCurView(v);
    vwViewUpdateXforms(v);
  }
}

std::vector<std::string>* fields = nullptr;

TEST_F(LDim, InfoListsTheLinearFieldsAfterTheDimensionOnes) {
  const ObjSeams saved = objSeams;
  std::vector<std::string> got;
  fields = &got;
  objSeams.infoAddText = [](const char* name, const char*, int32_t, int32_t) { fields->push_back(name); };
  objSeams.infoAddChoice = [](const char* name, int32_t, char, int32_t, const char*) { fields->push_back(name); };
  objSeams.infoAddReal = [](const char* name, double, int32_t) { fields->push_back(name); };
  objSeams.infoAddLength = [](const char* name, double, int32_t) { fields->push_back(name); };
  objSeams.infoAddPoint = [](const char* name, const double*, int32_t) { fields->push_back(name); };
  LDimObj* l = make({0, 0}, {20, 0}, {20, 1});
  objSend(&l->g, objmInfo);
  const std::vector<std::string> tail = {"dimtype", "First Offset", "pt0", "pt1", "witness-line", "gap",
                                         "extension", "Text Offset", "arrow-leader", "solid-leader"};
  ASSERT_GT(got.size(), tail.size());
  EXPECT_NE(std::find(got.begin(), got.end(), "dimstyle"), got.end()) << "the dimension's own fields come first";
  EXPECT_EQ(std::vector<std::string>(got.end() - static_cast<long>(tail.size()), got.end()), tail);
  objSeams = saved;
}

// A character style put re-reads the text's size and places the text again
// from its parameter.
TEST_F(LDim, ACharacterStylePutReplacesTheText) {
  LDimObj* l = make({0, 0}, {20, 0}, {20, 1});
  setPoint(&l->textPt, 0, 0);  // somewhere else; the parameter still says the middle
  FeObj key, value;
  feMakeNameX(&key, "size");
  feMakeReal(&value, 0.5);
  EXPECT_EQ(objSend(&l->g, objmPutStyleChar, reinterpret_cast<intptr_t>(&key), reinterpret_cast<intptr_t>(&value)), 0);
  feFree(&value);
  EXPECT_THAT(point(l->textPt), corner_world::Near2(10, 1));
  double size = 0;
  textGetAttr(l->d.text, kTxAttrSize, &size, kTxAttrEnd);
  EXPECT_FLOAT_EQ(l->d.textSize, static_cast<float>(size));
  EXPECT_NE(size, kSize);
  // Without a text there is nothing to put on.
  GObj* text = l->d.text;
  l->d.text = nullptr;
  EXPECT_EQ(objSend(&l->g, objmPutStyleChar, reinterpret_cast<intptr_t>(&key), 0), -1);
  l->d.text = text;
}

class LDimRecord : public LDim {
 protected:
  std::string path(const char* name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("ldimen-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
  }
  int32_t write(const std::string& p, GObj* obj, int32_t format) { return dim_testing::writeObject(p, obj, format); }
  // 0 with the object read (held), or the stream's error.
  int32_t read(const std::string& p, GObj** out) {
    const int32_t r = dim_testing::readObject(p, out);
    if (*out) dims.push_back(*out);
    return r;
  }
  LDimObj* everyField() {
    LDimObj* l = make({0, 0}, {4, 0}, {4, 1});
    l->dimType = kLDimAligned;
    const double md[3] = {1, 0, 0};
    vertexSet(const_cast<double*>(md), &l->measureDir);
    vectSet3(l->dirVect, 0, 1, 0);
    l->witOffset = 0.11f;
    l->witLines = 2;
    l->witExtension = 0.12f;
    l->leaderStyle = 2;
    l->headRoom = 0.13f;
    l->textBaseOffset = 0.14f;
    l->outsideFactor = 1.5f;
    l->outsideValue = 0.16f;
    l->firstOffset = 0.17f;
    l->stackOffset = 0.18f;
    l->d.textPos = 1;
    l->d.tolTextPercent = 70;
    l->textMoved = 1;
    objChanged(&l->g, 0);
    return l;
  }
};

// Format 6 writes class version 5 with every field; format 2 writes
// version 2, which has no room for the later fields.
TEST_F(LDimRecord, TheRecordRoundTripsItsFieldsAndOldFormatsGetVersionTwo) {
  LDimObj* l = everyField();
  for (int format : {6, 2}) {
    SCOPED_TRACE(format);
    const std::string p = path(("ldimen" + std::to_string(format) + ".kx").c_str());
    ASSERT_EQ(write(p, &l->g, format), 0);
    GObj* obj = nullptr;
    ASSERT_EQ(read(p, &obj), 0);
    LDimObj* back = ldimOf(obj);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(point(back->firstPt), point(l->firstPt));
    EXPECT_EQ(point(back->secondPt), point(l->secondPt));
    EXPECT_EQ(point(back->textPt), point(l->textPt));
    EXPECT_FLOAT_EQ(back->offset, l->offset);
    EXPECT_EQ(back->dimType, kLDimAligned);
    EXPECT_EQ(back->textMoved, 1);
    EXPECT_EQ(point(back->measureDir), point(l->measureDir));
    if (format == 6) {
      EXPECT_EQ(lateFields(back), lateFields(l));
    } else {
      EXPECT_EQ(back->witLines, 3) << "version 2 stores no extension-line bits";
      EXPECT_EQ(back->leaderStyle, 0);
      EXPECT_FLOAT_EQ(back->stackOffset, -1);
    }
    objChanged(&back->g, 0);
    EXPECT_NEAR(back->d.value, 4, 1e-9);
  }
}

// Every cut within the record's last bytes and every one of them flipped
// reads as an error or as a dimension whose layout is finite.
TEST_F(LDimRecord, DamagedRecordsFailCleanly) {
  LDimObj* l = everyField();
  const std::string p = path("whole.kx6");
  ASSERT_EQ(write(p, &l->g, 6), 0);
  const std::vector<uint8_t> whole = vwio_testing::fileBytes(p);
  ASSERT_GT(whole.size(), 16u);
  // The class names follow the records and their end mark (two bytes).
  const size_t names = static_cast<size_t>(whole[12]) << 24 | whole[13] << 16 | whole[14] << 8 | whole[15];
  const size_t own = 110;
  ASSERT_GT(names, own + 66);
  const std::string q = path("damaged.kx6");
  for (size_t at = names - 2 - own; at < names - 2; ++at) {
    SCOPED_TRACE(at);
    vwio_testing::writeBytes(q, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(at)));
    GObj* back = nullptr;
    read(q, &back);
    std::vector<uint8_t> bad = whole;
    bad[at] ^= 0xA5;
    vwio_testing::writeBytes(q, bad);
    read(q, &back);
    if (LDimObj* b = ldimOf(back)) {
      objChanged(&b->g, 0);
      expectFinite(b, "damaged");
    }
  }
}

// Documents ldimen_files.py writes from the record's field table, one
// aligned dimension at each class version.
TEST_F(LDim, EveryClassVersionReadsToItsFields) {
  const std::string folder = testing::TempDir() + "/ldimen-files";
  std::filesystem::create_directories(folder);
  KX_ASSERT_CHECKER(checker::python({checker::script("dimension/ldimen_files.py"), folder}));
  Doc* before = vwGetCurDoc();
  for (int v = 0; v <= 7; ++v) {
    SCOPED_TRACE(v);
    Doc* doc = vwDocNew();
    vwDocLink(doc);
    vwSetCurDoc(doc);
    const std::string file = folder + "/ldimen-v" + std::to_string(v) + ".kx6";
    ASSERT_EQ(vwReadDoc(doc, file.c_str(), static_cast<int32_t>(file.size()), 0), 0);
    ASSERT_NE(doc->models, nullptr);
    LDimObj* l = nullptr;
    sieveEnum(
        doc->models->sieve,
        [](GObj* o, void* data) {
          if (LDimObj* found = ldimOf(o)) *static_cast<LDimObj**>(data) = found;
          return 0;
        },
        &l, -1, nullptr, 0, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(point(l->firstPt), (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(point(l->secondPt), (std::vector<double>{5, 2, 0}));
    EXPECT_FLOAT_EQ(l->offset, 1.5f);
    EXPECT_STREQ(l->d.templ, "L#");
    // Types 4 and 5 carry their measuring direction from version 2 on.
    EXPECT_EQ(l->dimType, kLDimAligned);
    EXPECT_EQ(l->textMoved, v >= 2 ? 1 : 0);
    if (v >= 2) EXPECT_EQ(point(l->measureDir), (std::vector<double>{1, 0, 0}));
    if (v >= 2) EXPECT_EQ(l->dirVect[1], 1);
    if (v >= 5) {
      // As ldimen_files.py writes them (binary fractions, exact as floats).
      EXPECT_EQ(lateFields(l), (std::vector<double>{0.0625, 2, 0.09375, 2, 0.125, 0.15625, 1.5, 0.5, 0.75, 0.375, 1,
                                                    70}));
      EXPECT_STREQ(l->d.tolUpperText, "MAX");
    } else {
      EXPECT_EQ(l->d.tolUpperText, nullptr);
    }
    if (v >= 6) {
      EXPECT_EQ(l->v6Byte, 7);
      EXPECT_FLOAT_EQ(l->v6Floats[2], 3);
      EXPECT_EQ(l->v6Flag, 1);
      EXPECT_EQ(l->v6Vector[2], 6);
    }
    // The parameter follows the stored text point: the middle.
    EXPECT_NEAR(l->textParam, 0.5, 1e-6);
    objChanged(&l->g, 0);
    // Before version 2 no measuring direction is stored: the work plane's X
    // stands in for the zero one.
    EXPECT_NEAR(l->d.value, 4, 1e-9);
    expectFinite(l, "read");
    vwDocRemove(doc);
  }
  vwSetCurDoc(before);
}

}  // namespace
