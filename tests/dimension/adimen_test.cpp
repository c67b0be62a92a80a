// The angular and the arc-length dimensions over stored lines and arcs in a
// sheet window: their geometry (value, vertex, arcs, extension lines,
// arrowheads moved outside), the text's side and parameter, the view turning
// the text, attributes, the picking built-ins, and their document records.
#include "dimension/adimen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "classes/arc.h"
#include "classes/arcsub.h"
#include "classes/arrow.h"
#include "classes/line.h"
#include "dimension/arclendi.h"
#include "dimension/dimarc.h"
#include "fe/api.h"
#include "fe/string.h"
#include "model/style.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "tests/kit/checker.h"
#include "tests/tools/corner_world.h"
#include "tests/view/vwio_testing.h"
#include "text/txapic.h"
#include "text/txobj.h"
#include "model/sieve.h"
#include "view/doc.h"
#include "view/vwio.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The world the dimension tests share: stored and loose lines, a sheet window, and the text,
// dimension and arrow classes wired in. Dimensions made through it are kept in dims with a
// reference each, so a test can use the raw pointers until TearDown.
class DimArcs : public corner_world::CornerWorld {
 protected:
  void SetUp() override {
    // The hooks are filled in before CornerWorld::SetUp runs, so that whatever it starts finds the
    // text class, the dimension class and its two subclasses.
    gobjectSeams.textInit = txClassInit;
    gobjectSeams.dimInit = dimInit;
    gobjectSeams.dimClose = dimClose;
    dimSubclassSeams.adimenInit = adimenInit;
    dimSubclassSeams.arclendiInit = arclendiInit;
    styleClassInit();
    ioSeams.styleRelease = styleIOClose;
    CornerWorld::SetUp();
    // Replaces the script procedure of this name with an empty one, so calling it from a test does
    // nothing.
    ASSERT_EQ(run("/aAngularDimUpdateNameArray { } def"), 0);
    // An open arrowhead for kind 0, so that gaps and arrowheads have a size.
    const int32_t xy[] = {10, 3, 0, 0, 10, -3};
    // The outline runs from 10, 3 through 0, 0 to 10, -3. ANarrowAngleMovesBothArrowheadsOutside
    // depends on it: with an arrow length of zero there would be nothing to move outside.
    arrowDefine(0, 0, 1, 3, 10, xy);
    // Drawing is recorded elsewhere; here only what draw decides matters.
    dimDrawSeams.moveTo = [](const double*) {};
    // The drawing calls lead to empty functions, so objmDraw can be sent for what it changes in
    // the dimension, such as the turned text, without a picture.
    dimDrawSeams.lineTo = [](const double*) {};
    dimDrawSeams.arc = [](const double*, const double*, const double*, const double*) { return 0; };
    dimDrawSeams.arrow = [](int32_t, const double*, const double*, double, double, double, const double*) {};
    dimDrawSeams.text = [](GObj*) {};
  }
  void TearDown() override {
    // The references go first, while the classes and the world the objects belong to are still
    // there; only then are the world and the two dimension classes closed.
    for (GObj*& o : dims) objDeRef(&o);
    dimDrawSeamsReset();
    CornerWorld::TearDown();
    adimenClose();
    arclendiClose();
    dimSubclassSeamsReset();
    ioSeamsReset();
    styleClose();
  }

  // The dimension held by the fixture.
  template <class T>
  T* hold(GObj* o) {
    // A null pointer passes through, so a maker that failed can be wrapped without a check. The
    // cast is not checked either: the caller must name the type the object really has.
    if (!o) return nullptr;
    objRef(o);
    dims.push_back(o);
    return reinterpret_cast<T*>(o);
  }
  // From two loose lines, each given measured point first.
  AdimObj* angular(std::vector<double> l1, std::vector<double> l2, int rcWanted = 0) {
    // Each vector holds x and y of the measured point, then x and y of the other end. The group is
    // only a carrier and is dropped after the call; the result is null if nothing was made, so
    // callers test it before use.
    Group* g = group({loose(l1[0], l1[1], l1[2], l1[3]), loose(l2[0], l2[1], l2[2], l2[3])});
    GObj* made = nullptr;
    EXPECT_EQ(adimMake(g, nullptr, &made), rcWanted);
    dropGroup(g);
    return sized(hold<AdimObj>(made));
  }
  // The world's texts have no size of their own: a quarter, recomputed.
  template <class T>
  static T* sized(T* t) {
    if (!t) return t;
    DimObj* d = reinterpret_cast<DimObj*>(t);
    // The size is set both in the text object and in the dimension's own copy, so that the two
    // agree when the change below has the layout worked out again.
    textSetAttr(d->d.text, kTxAttrSize, 0.25, kTxAttrEnd);
    d->d.textSize = 0.25f;
    objChanged(&d->g, 0);
    return t;
  }
  static std::vector<double> p(const AdimObj* a, int32_t which) {
    double q[3];
    adimPoint(a, which, q);
    return {q[0], q[1], q[2]};
  }
  static void setText(AdimObj* a, double x, double y) {
    double q[3] = {x, y, 0};
    // Moving the vertex alone changes only the point; objChanged then makes the dimension
    // recompute what follows from it, such as textParam and the arcs.
    vertexSet(q, &a->pts[kAdimTextPt]);
    objChanged(&a->dim.g, 0);
  }
  static std::vector<const DimLine*> records(const DimObj* d, int32_t kind) {
    std::vector<const DimLine*> out;
    // New records are put at the head of the list, so inserting each match at the front of the
    // vector turns them back into the order they were made. Tests rely on this: index 0 belongs to
    // the first line, index 1 to the second.
    for (const DimLine* l = d->d.lines; l; l = l->next)
      if (l->kind == kind) out.insert(out.begin(), l);  // oldest first
    return out;
  }
  static std::string shown(const DimObj* d) {
    const char* s = nullptr;
    int32_t n = 0;
    // The text comes as a pointer and a length, so the string is built from both and does not
    // count on an ending zero.
    textGetAttr(d->d.text, kTxAttrText, &s, &n, kTxAttrEnd);
    return s ? std::string(s, static_cast<size_t>(n)) : "";
  }
  static double turnsBetween(const double* centre, const double* a, const double* b) {
    double u[3], v[3];
    vectSub3(a, centre, u);
    vectSub3(b, centre, v);
    // The angle in turns, from 0 to 0.5 whichever way round: 1, 0 and 0, 1 about the origin give
    // acos(0) / 2 pi = 0.25. Rounding can push the cosine just past 1, where acos would return
    // NaN, hence the clamp. Neither point may lie on the centre.
    return std::acos(std::clamp(vectDot3(u, v) / (vectMag3(u) * vectMag3(v)), -1.0, 1.0)) / (2 * kPi);
  }
  // Every number the dimension holds or boxes is finite.
  static void expectFinite(DimObj* d, const std::string& what) {
    EXPECT_TRUE(std::isfinite(d->d.value)) << what;
    for (const DimLine* l = d->d.lines; l; l = l->next)
      for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(l->p0[i]) && std::isfinite(l->p1[i]) && std::isfinite(l->aux[i]) &&
                    std::isfinite(l->normal[i]))
            << what << " record kind " << l->kind;
    double box[6];
    // The envelope is asked for as well, since it is worked out separately from the records and
    // could turn out NaN on its own.
    objEnvelope(&d->g, box);
    for (double v : box) EXPECT_TRUE(std::isfinite(v)) << what << " box";
  }
  // The value is handed back even when the lookup fails, as the null object it started as; the
  // caller frees it and reads the outcome from rc.
  FeObj attr(GObj* o, const char* key, int* rc) {
    FeObj k, v;
    feMakeNameX(&k, key);
    feMakeNull(&v);
    *rc = objAttrGet(o, &k, &v);
    return v;
  }
  int putReal(GObj* o, const char* key, double x) {
    FeObj k, v;
    feMakeNameX(&k, key);
    feMakeReal(&v, x);
    return objAttrPut(o, &k, &v);
  }

  std::vector<GObj*> dims;
};

// Lines are given as measured point, other end.
TEST_F(DimArcs, AnglesOfLinePairs) {
  struct Case {
    const char* what;
    std::vector<double> l1, l2;
    // Values are in turns, so a right angle is 0.25 and opposite directions are 0.5, while the
    // shown text is in degrees. Parallel lines have no crossing, and the centre is then the middle
    // between the measured points: 0, 0 and 0, 2 give 0, 1.
    double value;
    std::vector<double> centre;
    const char* text;  // the start of the shown text
  } cases[] = {
      {"right angle", {10, 0, 0, 0}, {0, 10, 0, 0}, 0.25, {0, 0}, "90"},
      {"parallel, directions agree", {0, 0, -10, 0}, {0, 2, -10, 2}, 0, {0, 1}, "."},
      {"parallel, opposite", {0, 0, -10, 0}, {0, 2, 10, 2}, 0.5, {0, 1}, "180"},
      {"measured points at different distances", {10, 0, 0, 0}, {0, 5, 0, 0}, 0.25, {0, 0}, "90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdimObj* a = angular(c.l1, c.l2);
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->dim.d.value, c.value, 1e-12);
    EXPECT_THAT(p(a, kAdimCentre), corner_world::Near2(c.centre[0], c.centre[1]));
    // rfind with position 0 tests only the start of the text, so the digits and the sign that may
    // follow the number are left open.
    EXPECT_EQ(shown(&a->dim).rfind(c.text, 0), 0u) << shown(&a->dim);
    EXPECT_EQ(shown(&a->dim).find("nan"), std::string::npos) << shown(&a->dim);
    EXPECT_TRUE(std::isfinite(a->textParam));
    expectFinite(&a->dim, c.what);
  }
}

// The arc runs beyond the farther measured point by the offset, and the text
// sits on it in the middle of the angle.
TEST_F(DimArcs, TheVertexConstructionPutsTheArcBeyondTheMeasuredPoints) {
  AdimObj* a = angular({10, 0, 0, 0}, {0, 5, 0, 0});
  // The farther measured point lies 10 from the vertex, and the offset adds 0.75. The nearer one,
  // at 5, has no say in the radius.
  const double r = 10.75;
  EXPECT_THAT(p(a, kAdimFirstEnd), corner_world::Near2(r, 0.0));
  EXPECT_THAT(p(a, kAdimSecondEnd), corner_world::Near2(0.0, r));
  // Half of a quarter turn is 45 degrees, where both coordinates are the radius divided by the
  // square root of 2; the parameter there is 0.5.
  EXPECT_THAT(p(a, kAdimTextPt), corner_world::Near2(r / std::sqrt(2), r / std::sqrt(2)));
  EXPECT_NEAR(a->textParam, 0.5, 1e-9);
  // Extension lines: outward from each measured point, past the arc.
  const std::vector<const DimLine*> ext = records(&a->dim, kDimLine);
  ASSERT_EQ(ext.size(), 2u);
  EXPECT_GT(ext[0]->p0[0], 10);
  EXPECT_GT(ext[0]->p1[0], r);
  EXPECT_GT(ext[1]->p0[1], 5);
  EXPECT_GT(ext[1]->p1[1], r);
  // The first line starts just past 10 and the second just past 5, both ending beyond the arc, so
  // the first is the shorter one and its length is the offset to expect.
  EXPECT_NEAR(a->offset, std::min(ext[0]->p1[0] - ext[0]->p0[0], ext[1]->p1[1] - ext[1]->p0[1]), 1e-6);
}

TEST_F(DimArcs, TextBeyondTheFirstLineGivesANegativeParameterAndAWholeFirstArc) {
  AdimObj* a = angular({10, 0, 0, 0}, {0, 10, 0, 0});
  // The angle runs from the x axis up to the y axis, so a text at 5, -3 lies outside it, before
  // the first line. That is what makes the parameter negative.
  setText(a, 5, -3);
  EXPECT_LT(a->textParam, 0);
  // The arcs follow the text: their radius is its distance from the vertex, here the root of 34,
  // about 5.83, and no longer 10.75.
  const double g = std::hypot(5.0, 3.0);
  const std::vector<const DimLine*> arcs = records(&a->dim, kDimArcArrow0);
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_THAT(std::vector<double>(arcs[0]->p0, arcs[0]->p0 + 3), corner_world::Near2(g, 0.0));
  EXPECT_THAT(std::vector<double>(arcs[0]->p1, arcs[0]->p1 + 3), corner_world::Near2(0.0, g))
      << "the first arc covers the whole angle";
  // Inside again, the parameter follows the text.
  setText(a, 3, 3 * std::tan(kPi / 6));
  EXPECT_NEAR(a->textParam, 1.0 / 3, 1e-6);
}

// A narrow angle with the text inside: both arrowheads go outside, each arc
// ending L / (3.5 g) turns beyond its line, turned to point in.
TEST_F(DimArcs, ANarrowAngleMovesBothArrowheadsOutside) {
  // Two degrees, in radians. At the arc's radius of 10.75 that leaves a length of only about 0.38
  // between the lines.
  const double angle = 2 * kPi / 180;
  AdimObj* a = angular({10, 0, 0, 0}, {10 * std::cos(angle), 10 * std::sin(angle), 0, 0});
  double size = 0, arrow[2];
  textGetAttr(a->dim.d.text, kTxAttrSize, &size, kTxAttrEnd);
  arrowSize(a->dim.d.arrowType, size, arrow);
  ASSERT_GT(arrow[0], 0);
  const double g = 10.75;
  // Guards the premise of the test: the arrow must be longer than (2 / 360) * 10.75 * 7, about
  // 0.42. Each outside arc, L / (3.5 g) turns long, then covers more than twice the measured
  // angle.
  ASSERT_GT(arrow[0], angle / (2 * kPi) * g * 7) << "the arcs must be too short for the test";
  const std::vector<const DimLine*> arcs = records(&a->dim, kDimArcArrow0);
  ASSERT_EQ(arcs.size(), 2u);
  const double centre[3] = {0, 0, 0};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(turnsBetween(centre, arcs[k]->p0, arcs[k]->p1), arrow[0] / (3.5 * g), 1e-9);
    // Outside: farther from the other line's end than the arc's start is.
    const double* other = arcs[1 - k]->p0;
    EXPECT_GT(turnsBetween(centre, arcs[k]->p1, other), turnsBetween(centre, arcs[k]->p0, other));
    // The two arcs run in opposite directions, away from the angle, so their normals are opposite
    // too: -1 for the first, 1 for the second.
    EXPECT_NEAR(arcs[k]->normal[2], k == 0 ? -1 : 1, 1e-9) << "normals reversed";
  }
}

TEST_F(DimArcs, TurningTheViewTurnsTheTextAtTheNextDraw) {
  AdimObj* a = angular({10, 0, 0, 0}, {0, 10, 0, 0});
  EXPECT_FALSE(a->dim.d.textMode & kDimAngReversed);
  View* v = vwGetCurView();
  ASSERT_NE(v, nullptr);
  auto yAxisZ = [&]() {
    double axes[6];
    textGetAttr(a->dim.d.text, kTxAttrAxes, axes, kTxAttrEnd);
    // The axes come as six numbers, the x axis and then the y axis. This takes the y part of the
    // second one and divides by its length, so 1 means the text stands upright and -1 that it is
    // upside down.
    return axes[4] / std::hypot(axes[3], axes[4], axes[5]);
  };
  const double before = yAxisZ();
  EXPECT_NEAR(before, 1, 1e-9);
  const double saved[3] = {v->zoom[0].eye[0], v->zoom[0].eye[1], v->zoom[0].eye[2]};
  vectSet3(v->zoom[0].eye, 0, 0, -1);
  // Moving the eye does not touch the dimension; it compares its text with the view when it is
  // drawn, so the flag and the axes change only after this message.
  objSend(&a->dim.g, objmDraw);
  EXPECT_TRUE(a->dim.d.textMode & kDimAngReversed);
  EXPECT_NEAR(yAxisZ(), -1, 1e-9) << "read from below, the text's y axis turns";
  // The current view's own eye is put back, which also lets the second draw show that the turn is
  // undone and not only made once.
  vectCopy3(saved, v->zoom[0].eye);
  objSend(&a->dim.g, objmDraw);
  EXPECT_FALSE(a->dim.d.textMode & kDimAngReversed);
  EXPECT_NEAR(yAxisZ(), 1, 1e-9);
}

TEST_F(DimArcs, ADxfAngleMovesItsTextPointToTheMiddleOfTheArc) {
  // The first two points lie 2 from the vertex and the next two 10, which gives the offset of 10 -
  // 2 = 8. The last is the text point, at 3, 7, off the middle of the angle; it is moved to 45
  // degrees on the arc of radius 10.
  const double pts[5][3] = {{2, 0, 0}, {0, 2, 0}, {10, 0, 0}, {0, 10, 0}, {3, 7, 0}};
  AdimObj* a = hold<AdimObj>(adimFromDXF("<#>", 3, pts));
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->dim.d.templ, "<#>");
  EXPECT_NEAR(a->offset, 8, 1e-6);
  EXPECT_THAT(p(a, kAdimNormal), corner_world::Near2(0.0, 0.0));
  EXPECT_NEAR(p(a, kAdimNormal)[2], 1, 1e-12);
  EXPECT_THAT(p(a, kAdimTextPt), corner_world::Near2(10 / std::sqrt(2), 10 / std::sqrt(2)));
  // The dimension is left marked as changed, so its layout is still to be worked out when it is
  // next used.
  EXPECT_TRUE(a->dim.g.flags & kGobjChanged);
}

TEST_F(DimArcs, GapAndExtensionAreSetButNotRead) {
  AdimObj* a = angular({10, 0, 0, 0}, {0, 10, 0, 0});
  for (const char* key : {"gap", "extension", "witoffset", "leadoffset"}) {
    int mine = 0, base = 0;
    FeObj got = attr(&a->dim.g, key, &mine);
    FeObj k, want;
    feMakeNameX(&k, key);
    feMakeNull(&want);
    // Asks the base class directly, past the dimension's own method. Equal results show that the
    // angular class does not answer the key itself but passes it on.
    base = objMeth(gobjectClass(), objmAttrGet, a, reinterpret_cast<intptr_t>(&k), reinterpret_cast<intptr_t>(&want));
    EXPECT_EQ(mine, base) << key << ": answered by gobject";
    feFree(&got);
    feFree(&want);
  }
  EXPECT_EQ(putReal(&a->dim.g, "gap", 0.3), 0);
  EXPECT_EQ(putReal(&a->dim.g, "extension", 0.2), 0);
  // The names used for setting differ from the fields they reach: gap goes to witOffset, extension
  // to witExtension and First Offset to offset. Only the last can be read back here, under the
  // name offset.
  EXPECT_EQ(putReal(&a->dim.g, "First Offset", 2), 0);
  EXPECT_FLOAT_EQ(a->witOffset, 0.3f);
  EXPECT_FLOAT_EQ(a->witExtension, 0.2f);
  EXPECT_FLOAT_EQ(a->offset, 2.0f);
  int rc = 0;
  FeObj off = attr(&a->dim.g, "offset", &rc);
  double v = 0;
  feValNum(&off, &v);
  EXPECT_EQ(rc, 0);
  // An exact comparison is fine here, since 2 is held without rounding both as a float and as a
  // double.
  EXPECT_DOUBLE_EQ(v, 2.0);
  feFree(&off);
  // With the gap set, the first extension line starts 0.3 beyond its point.
  objChanged(&a->dim.g, 0);
  const std::vector<const DimLine*> ext = records(&a->dim, kDimLine);
  ASSERT_EQ(ext.size(), 2u);
  EXPECT_NEAR(ext[0]->p0[0], 10.3, 1e-6);
}

TEST_F(DimArcs, MakingNeedsExactlyTwoLines) {
  GObj* one = loose(0, 0, 1, 0);
  GObj* arc = arcOfTurns(1, 0, 0.25, false);
  // Too few lines, one line with an arc, and too many lines. The arc is no substitute for a second
  // line, and each refusal must leave the result pointer null.
  for (const std::vector<GObj*>& members : {std::vector<GObj*>{one}, std::vector<GObj*>{one, arc},
                                             std::vector<GObj*>{one, loose(0, 0, 0, 1), loose(1, 1, 2, 2)}}) {
    Group* g = group(members);
    GObj* made = nullptr;
    EXPECT_EQ(adimMake(g, nullptr, &made), -1) << members.size();
    EXPECT_EQ(made, nullptr);
    dropGroup(g);
  }
  // Other members do not count.
  Group* g = group({one, arc, loose(0, 0, 0, 1)});
  GObj* made = nullptr;
  EXPECT_EQ(adimMake(g, nullptr, &made), 0);
  hold<AdimObj>(made);
  dropGroup(g);
}

TEST_F(DimArcs, TheBuiltInMakesOneFromItsGroup) {
  // The lines cross at pixel 150, 100, inside both of them, and at right angles, hence the 0.25
  // turns expected below.
  pushGroup(group({storedPx(50, 100, 250, 100), storedPx(150, 20, 150, 180)}));
  ASSERT_EQ(run("[ /text (A=#) ] aADimen"), 0);
  FeObj out;
  // The result on the stack is an instance holding a group, and the new dimension is the group's
  // only member.
  fePopOpStack(&out);
  ASSERT_TRUE(feIs(&out, FeType::Instance));
  const std::vector<GObj*> got = members(static_cast<Group*>(out.inst));
  ASSERT_EQ(got.size(), 1u);
  AdimObj* a = adimOf(got[0]);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->dim.d.templ, "A=#");
  EXPECT_NEAR(a->dim.d.value, 0.25, 1e-9);
  feFree(&out);
  pushGroup(group({storedPx(50, 150, 250, 150)}));
  EXPECT_EQ(run("null aADimen"), -1);
  // The refused call may leave operands behind, so the stack is emptied for whatever runs next.
  feStackClear(feOperandStack);
}

// Line pairs at angles near 0, a quarter and a half turn, with the text on
// every side and on the vertex: nothing the dimension holds is NaN.
TEST_F(DimArcs, RandomLinePairsStayFinite) {
  // The seed is fixed, so each run tries the same pairs and a failure can be repeated.
  std::mt19937 rng(142);
  std::uniform_real_distribution<double> jitter(-1e-9, 1e-9), coord(-20, 20);
  for (double base : {0.0, kPi / 2, kPi}) {
    for (int k = 0; k < 20; ++k) {
      // The jitter of up to 1e-9 radians keeps the lines just off parallel or square, where a
      // crossing point or an arc cosine computed carelessly runs out of range.
      const double turn = base + jitter(rng);
      const double x = coord(rng), y = coord(rng);
      AdimObj* a = angular({x + 5, y, x, y}, {x + 5 * std::cos(turn), y + 5 * std::sin(turn), x, y});
      ASSERT_NE(a, nullptr);
      // The centre is read back and not taken to be x, y, because for nearly parallel lines it
      // need not be the shared end. The first text position is this very point, where the text has
      // no direction from the vertex.
      const std::vector<double> c = p(a, kAdimCentre);
      for (std::vector<double> t : {c, std::vector<double>{c[0] + 3, c[1] + 1}, {c[0] - 3, c[1] - 1},
                                    {c[0] + 1, c[1] - 4}, {c[0] - 1, c[1] + 4}}) {
        setText(a, t[0], t[1]);
        expectFinite(&a->dim, "base " + std::to_string(base) + " text " + std::to_string(t[0] - c[0]));
        EXPECT_TRUE(std::isfinite(a->textParam));
        EXPECT_TRUE(std::isfinite(a->offset));
      }
    }
  }
}

// --- Picking -------------------------------------------------------------------------

// The snapper reports the object the test names for the next click.
GObj* snapTarget = nullptr;

class DimArcsPick : public DimArcs {
 protected:
  void SetUp() override {
    DimArcs::SetUp();
    // Stands in for the search under the pointer: the point still comes from the clicked pixel,
    // but the object is the one in snapTarget. A null target reports no object and the code 'n'.
    trackSnapSeams.snap = [](SnapState* s) {
      vwScreenToWPlane(s->screen, s->point);
      s->obj = snapTarget;
      s->objCount = snapTarget ? 1 : 0;
      s->code = snapTarget ? 'o' : 'n';
      return 0;
    };
  }
  void TearDown() override {
    // The target is a global, so it is cleared here; otherwise the next test could snap to an
    // object that is gone.
    snapTarget = nullptr;
    DimArcs::TearDown();
  }
  // One click at the pixel snapped to the object: "aADimenAddPt"'s error
  // and its boolean.
  int click(int32_t x, int32_t y, GObj* on, bool* made) {
    // The built-in leaves a boolean on top when it succeeds, and this pops it, so after a
    // completed pair the group with the dimension is the next thing on the stack. On an error
    // nothing is popped and made stays false.
    snapTarget = on;
    queue({POINT{x, y}, POINT{x, y}});
    const int rc = run("[" + std::to_string(x) + " " + std::to_string(y) + "] null aADimenAddPt");
    *made = false;
    if (rc == 0) {
      FeObj b;
      fePopOpStack(&b);
      *made = feIs(&b, FeType::Bool) && feValBool(&b);
      feFree(&b);
    }
    return rc;
  }
};

TEST_F(DimArcsPick, TwoLinePicksMeasureFromThePickedEnds) {
  GObj* h = storedPx(50, 100, 250, 100);
  GObj* v = storedPx(150, 20, 150, 180);
  // Bit 0x400 is set up the wrong way round on both lines, so each pick has to change it: the test
  // would fail if a pick left the flag alone.
  h->flags &= static_cast<uint16_t>(~0x400);
  v->flags |= 0x400;
  bool made = true;
  ASSERT_EQ(click(230, 100, h, &made), 0);
  EXPECT_FALSE(made) << "one pick";
  // The click at y = 40 is nearer the start of the line at y = 20 than its end at 180, so the bit
  // is cleared. The click at x = 230 before it was nearer the end at 250, so there it is set.
  ASSERT_EQ(click(150, 40, v, &made), 0);
  EXPECT_TRUE(made);
  EXPECT_TRUE(h->flags & 0x400) << "its end at parameter 1 is nearer the pick";
  EXPECT_FALSE(v->flags & 0x400);
  FeObj g;
  fePopOpStack(&g);
  ASSERT_TRUE(feIs(&g, FeType::Instance));
  const std::vector<GObj*> got = members(static_cast<Group*>(g.inst));
  ASSERT_EQ(got.size(), 1u);
  AdimObj* a = adimOf(got[0]);
  ASSERT_NE(a, nullptr);
  const std::vector<double> hEnd = world(250, 100), vEnd = world(150, 20);
  EXPECT_THAT(p(a, kAdimFirstPt), corner_world::Near2(hEnd[0], hEnd[1]));
  EXPECT_THAT(p(a, kAdimSecondPt), corner_world::Near2(vEnd[0], vEnd[1]));
  EXPECT_NEAR(a->dim.d.value, 0.25, 1e-9);
  feFree(&g);
}

TEST_F(DimArcsPick, AnArcPickIsRefused) {
  GObj* h = storedPx(50, 100, 250, 100);
  GObj* arc = arcOfTurns(1, 0, 0.25, true);
  double mid[3];
  // The arc is picked at its own middle, turned into pixels and rounded, so the refusal is due to
  // the kind of object and not to a miss.
  objEvalPt(arc, 0.5, mid);
  const std::vector<double> at = screen(mid[0], mid[1]);
  bool made = true;
  ASSERT_EQ(click(230, 100, h, &made), 0);
  EXPECT_EQ(click(static_cast<int32_t>(std::lround(at[0])), static_cast<int32_t>(std::lround(at[1])), arc, &made),
            errNeed2Lines);
  // The refusal also forgets the line picked first, so a new pair starts from nothing.
  EXPECT_EQ(count(), 0) << "the picks are dropped";
}

// --- Arc length ------------------------------------------------------------------------

class ArcLength : public DimArcs {
 protected:
  // The dimension is held and given the quarter text size like the angular ones. A refused arc
  // yields null, which passes through both helpers, and rejected tells why there is none.
  ArclenObj* measure(GObj* arc, int32_t* rejected) { return sized(hold<ArclenObj>(arclenMake(arc, nullptr, rejected))); }
  // A centre arc of radius r about the origin from angle a0 to a1 (turns).
  GObj* arcTurns(double r, double a0, double a1) { return arcOfTurns(r, a0, a1, false); }
  static std::vector<double> v(const Vertex* x) {
    double q[3];
    vertexPoint(x, q);
    return {q[0], q[1], q[2]};
  }
  // The same as the angular version for the other type, which keeps its text point in a field of
  // its own and not in a table of points.
  static void setText(ArclenObj* a, double x, double y) {
    double q[3] = {x, y, 0};
    vertexSet(q, &a->textPt);
    objChanged(&a->dim.g, 0);
  }
};

// The angular class is the one the base class knows as angular: its info
// offers both precisions as choices; the arc-length class, measuring a
// length, gives them as step texts.
TEST_F(ArcLength, OnlyTheAngularClassChoosesAngularPrecisionsInItsInfo) {
  AdimObj* a = angular({10, 0, 0, 0}, {0, 10, 0, 0});
  ASSERT_NE(a, nullptr);
  // Starts at 1, so a maker that accepts the arc has to write the 0 itself for a check of it to
  // pass.
  int32_t rejected = 1;
  ArclenObj* l = measure(arcTurns(2, 0, 0.25), &rejected);
  ASSERT_NE(l, nullptr);
  struct Case {
    GObj* dim;
    bool angular;
  } cases[] = {{&a->dim.g, true}, {&l->dim.g, false}};
  for (const Case& k : cases) {
    EXPECT_EQ(dimIsAngular(reinterpret_cast<DimObj*>(k.dim)), k.angular);
    const std::vector<std::string> f = classes_testing::infoFieldsOf(k.dim);
    // Counted, not only searched for: an angular dimension must offer each field exactly once, and
    // the arc-length one not at all.
    for (const char* name : {"precision", "tol-precision"})
      EXPECT_EQ(std::count(f.begin(), f.end(), name), k.angular ? 1 : 0) << name << (k.angular ? " angular" : " length");
  }
}

TEST_F(ArcLength, AQuarterCircleOfRadiusTwoIsPi) {
  int32_t rejected = 1;
  ArclenObj* a = measure(arcTurns(2, 0, 0.25), &rejected);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(rejected, 0);
  // Radius 2 times a quarter of a full turn: 2 * pi / 2 = pi. The value is a length here, not
  // turns as for the angular class.
  EXPECT_NEAR(a->dim.d.value, kPi, 1e-9);
  EXPECT_EQ(shown(&a->dim).rfind("3.14", 0), 0u) << shown(&a->dim);
  EXPECT_EQ(a->arcKind, kArclenCentre);
  // The text sits at the middle, the offset beyond the arc.
  const double r = 2.75;
  EXPECT_THAT(v(a->textPt), corner_world::Near2(r / std::sqrt(2), r / std::sqrt(2)));
  EXPECT_NEAR(a->textParam, 0.5, 1e-9);
  // The arc-length symbol is one plain arc with the dimension's normal.
  const std::vector<const DimLine*> sym = records(&a->dim, kDimArcPlain);
  ASSERT_EQ(sym.size(), 1u);
  EXPECT_NEAR(std::fabs(sym[0]->normal[2]), 1, 1e-9);
  expectFinite(&a->dim, "quarter");
}

TEST_F(ArcLength, ExtensionLinesRadialOrAlongTheBisector) {
  struct Case {
    const char* what;
    double a1;  // the arc from angle 0 to a1 (turns), radius 2
    std::vector<double> text;
    // Only a narrow arc with its text outside gets parallel lines. Three quarters of a turn, or a
    // text nearer the centre than the arc, makes them point to the centre.
    bool radial;
  } cases[] = {
      {"three quarters, text far out", 0.75, {0, 4}, true},
      {"quarter, text outside the arc", 0.25, {3, 3}, false},
      {"quarter, text inside the arc", 0.25, {1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t rejected = 0;
    ArclenObj* a = measure(arcTurns(2, 0, c.a1), &rejected);
    ASSERT_NE(a, nullptr);
    setText(a, c.text[0], c.text[1]);
    const std::vector<const DimLine*> ext = records(&a->dim, kDimLine);
    ASSERT_EQ(ext.size(), 2u);
    const double d = std::hypot(c.text[0], c.text[1]);
    for (const DimLine* l : ext) {
      // The far end lies beyond the dimension arc along the line.
      double dir[3];
      vectSub3(l->p1, l->p0, dir);
      // The cross product of the line's start with its direction is zero exactly when the line
      // passes through the origin, which is the arc's centre here.
      const double cross = l->p0[0] * dir[1] - l->p0[1] * dir[0];
      if (c.radial) {
        EXPECT_NEAR(cross, 0, 1e-9) << "through the centre";
      } else {
        // For an arc from 0 to 90 degrees the bisector is 1, 1, so both components of the
        // direction must be equal, and the same holds for both lines.
        EXPECT_NEAR(dir[0], dir[1], 1e-9) << "along the bisector (1, 1)";
      }
    }
    if (!c.radial) {
      // Ending on the dimension arc (before the overshoot).
      const std::vector<const DimLine*> arcs = records(&a->dim, kDimArcArrow0);
      ASSERT_EQ(arcs.size(), 2u);
      // With the text at 3, 3 the dimension arc has a radius of about 4.24, and both of its parts
      // have to start at that distance from the centre.
      for (const DimLine* l : arcs) EXPECT_NEAR(std::hypot(l->p0[0], l->p0[1]), d, 1e-9);
    }
    expectFinite(&a->dim, c.what);
  }
}

TEST_F(ArcLength, TheBuiltInDeletesTheArcAlsoWhenItRefusesIt) {
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "a whole circle is refused" : "a quarter");
    GObj* arc = nullptr;
    if (whole) {
      const double c[3] = {0, 0, 0}, s[3] = {1, 0, 0}, n[3] = {0, 0, 1};
      arc = circle2Pt(c, s, n);
      objStore(arc);
    } else {
      arc = arcOfTurns(2, 0, 0.25, true);
    }
    // The arc must be in the sieve before the call, or finding none afterwards would prove
    // nothing.
    ASSERT_TRUE(arc->flags & kGobjInSieve);
    pushGroup(grpObj(arc));
    // A refused circle is not an error of the built-in: it returns 0 either way, and the refusal
    // shows only in the number it pushes.
    ASSERT_EQ(run("null aArclenDimen"), 0);
    FeObj rejected, dim;
    // The flag is pushed last, so it comes off first, then the dimension. For the refused circle
    // the second value is no instance.
    fePopOpStack(&rejected);
    fePopOpStack(&dim);
    EXPECT_EQ(feValInt(&rejected), whole ? 1 : 0);
    EXPECT_EQ(feIs(&dim, FeType::Instance), !whole);
    int32_t arcs = 0;
    sieveEnum(
        sieveCurrent(),
        [](GObj* o, void* data) {
          if (objInClass(o, "arc") > 0) ++*static_cast<int32_t*>(data);
          return 0;
        },
        &arcs, -1, nullptr, 0, 0);
    EXPECT_EQ(arcs, 0) << "the arc is gone";
    feFree(&dim);
    feFree(&rejected);
  }
}

// Dragging an end keeps the measured arc a circle: a centre arc brings its
// other end onto the new radius, a three-point arc takes the centre through
// its middle point, and a degenerate one refuses the drag with a warning.
TEST_F(ArcLength, DraggingAnEndFollowsTheArcKind) {
  const double r2 = std::sqrt(2.0);
  const double s[3] = {2, 0, 0}, m[3] = {r2, r2, 0}, e[3] = {0, 2, 0};
  // The point on the line through the middle and the end, beyond the middle.
  const double onLine[3] = {2 * m[0] - e[0], 2 * m[1] - e[1], 0};
  struct Case {
    const char* what;
    bool threePoint;
    std::vector<double> to;  // where the start is dragged
    bool moved;
  } cases[] = {
      {"centre arc", false, {3, 0, 0}, true},
      {"three-point arc", true, {2, -2, 0}, true},
      {"degenerate three-point arc", true, {onLine[0], onLine[1], 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::clearAnswers();
    GObj* arc = c.threePoint ? keep(arcMake3Pt(s, m, e, 0)) : arcTurns(2, 0, 0.25);
    int32_t rejected = 0;
    ArclenObj* a = measure(arc, &rejected);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->arcKind, c.threePoint ? kArclenThreePoint : kArclenCentre);
    // Bit 1 alone marks the start point as the one being dragged; the message carries a
    // displacement and not a target, hence the difference below.
    a->dim.d.pointMask = 0x2;
    const double delta[3] = {c.to[0] - s[0], c.to[1] - s[1], 0};
    objSend(&a->dim.g, objmPtMove, reinterpret_cast<intptr_t>(delta));
    const std::vector<double> start = v(a->startPt), centre = v(a->centre), end = v(a->endPt);
    std::vector<std::string> boxes;
    for (const auto& box : platform::testing::transcript()) boxes.push_back(box.text);
    if (!c.moved) {
      // After a refusal the start is still at 2, 0 and exactly one warning was shown; the checks
      // on the new circle below do not apply.
      EXPECT_THAT(start, corner_world::Near2(s[0], s[1]));
      EXPECT_EQ(boxes, std::vector<std::string>{"Three Arc Points Must Be Different and Not Colinear!"});
      continue;
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_THAT(start, corner_world::Near2(c.to[0], c.to[1]));
    const double r = std::hypot(start[0] - centre[0], start[1] - centre[1]);
    // The centre arc grows from radius 2 to 3 when its start goes to 3, 0, and its end must
    // follow. For the three-point arc the end stays on a circle whose centre has moved.
    EXPECT_NEAR(std::hypot(end[0] - centre[0], end[1] - centre[1]), r, 1e-9) << "the end on the circle";
    if (c.threePoint) EXPECT_NEAR(std::hypot(m[0] - centre[0], m[1] - centre[1]), r, 1e-9);
    expectFinite(&a->dim, c.what);
  }
  platform::testing::clearAnswers();
}

TEST_F(ArcLength, TextOnEverySideStaysFinite) {
  int32_t rejected = 0;
  ArclenObj* a = measure(arcTurns(2, 0.1, 0.2), &rejected);
  ASSERT_NE(a, nullptr);
  // The list covers the centre itself, two axes, the side opposite the arc, and a point close to
  // the centre, where a direction or a ratio is hardest to work out.
  for (std::vector<double> t : {std::vector<double>{0, 0}, {3, 0}, {0, 3}, {-3, -3}, {0.5, 0.1}}) {
    setText(a, t[0], t[1]);
    expectFinite(&a->dim, std::to_string(t[0]) + "," + std::to_string(t[1]));
    EXPECT_TRUE(std::isfinite(a->textParam));
  }
}

// --- Records ---------------------------------------------------------------------------

class DimArcRecord : public DimArcs {
 protected:
  std::string path(const char* name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    // The process id in the folder name keeps runs at the same time apart; the folder is made on
    // first use.
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("dimarc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
  }
  int32_t write(const std::string& p, GObj* obj) {
    IoExit exit;
    IOStream* s = nullptr;
    // The stream code gives up by throwing IoAbort, which is turned into a plain code here, so a
    // test sees one kind of result however the writing failed.
    try {
      if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoWrite, 6, &exit)) return r;
      styleIOBegin(s);
      EXPECT_GT(objWrite(obj, s), 0);
      styleIOEnd(s);
      return ioClose(s);
    } catch (const IoAbort& abort) {
      return abort.code;
    }
  }
  int32_t read(const std::string& p, GObj** out) {
    *out = nullptr;
    IoExit exit;
    IOStream* s = nullptr;
    try {
      if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoRead, 0, &exit)) return r;
      styleIOBegin(s);
      int32_t end = 0;
      void* obj = nullptr;
      const int32_t r = objRead(s, &end, &obj);
      // An object is held as soon as there is one, even if the read also reports an error, so that
      // TearDown releases it. The error of the read goes before that of the close.
      if (obj) *out = hold<GObj>(static_cast<GObj*>(obj));
      styleIOEnd(s);
      const int32_t c = ioClose(s);
      return r < 0 ? r : c;
    } catch (const IoAbort& abort) {
      return abort.code;
    }
  }
  // Every cut within the last bytes of the record (the class's own fields)
  // and every one of those bytes flipped reads as an error or as an object
  // whose layout is finite.
  void damage(GObj* obj, size_t ownBytes) {
    // One good file is written first, and each damaged copy is made from its bytes, so the changes
    // never add up.
    const std::string p = path("whole.kx6");
    ASSERT_EQ(write(p, obj), 0);
    const std::vector<uint8_t> whole = vwio_testing::fileBytes(p);
    ASSERT_GT(whole.size(), 16u);
    // The class names follow the records and their end mark (two bytes).
    const size_t names = static_cast<size_t>(whole[12]) << 24 | whole[13] << 16 | whole[14] << 8 | whole[15];
    ASSERT_GT(names, ownBytes + 66);
    const size_t from = names - 2 - ownBytes, to = names - 2;
    const std::string q = path("damaged.kx6");
    for (size_t at = from; at < to; ++at) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(at));
      vwio_testing::writeBytes(q, cut);
      GObj* back = nullptr;
      read(q, &back);
      std::vector<uint8_t> bad = whole;
      // Exclusive or with a nonzero value is sure to change the byte: 0x00 becomes 0xA5, and 0xA5
      // becomes 0x00.
      bad[at] ^= 0xA5;
      vwio_testing::writeBytes(q, bad);
      read(q, &back);
      // Damage may turn the record into something else or into nothing at all, so the layout is
      // examined only if a dimension came back. The return code is not checked: both an error and
      // an object are allowed.
      if (back && dimIsDimension(back)) expectFinite(reinterpret_cast<DimObj*>(back), "byte " + std::to_string(at));
    }
  }
};

TEST_F(DimArcRecord, AnAngularDimensionRoundTrips) {
  AdimObj* a = angular({10, 0, 0, 0}, {0, 5, 0, 0});
  setText(a, 3, 8);
  // These values are sums of powers of two, so a float holds them exactly and they come back
  // without a rounding difference.
  a->witOffset = 0.25f;
  a->witExtension = 0.5f;
  a->dim.d.textPos = 1;
  a->dim.d.dotSize = 0.125f;
  const std::string file = path("adim.kx6");
  ASSERT_EQ(write(file, &a->dim.g), 0);
  GObj* back = nullptr;
  ASSERT_EQ(read(file, &back), 0);
  AdimObj* b = adimOf(back);
  ASSERT_NE(b, nullptr);
  for (int32_t i = 0; i < kAdimPoints; ++i) EXPECT_EQ(p(b, i), p(a, i)) << "point " << i;
  EXPECT_FLOAT_EQ(b->offset, a->offset);
  EXPECT_FLOAT_EQ(b->textParam, a->textParam);
  EXPECT_FLOAT_EQ(b->witOffset, 0.25f);
  EXPECT_FLOAT_EQ(b->witExtension, 0.5f);
  EXPECT_EQ(b->dim.d.textPos, 1);
  EXPECT_FLOAT_EQ(b->dim.d.dotSize, 0.125f);
  // The value is checked after a recalculation, which shows that the points read back are enough
  // to rebuild the layout.
  objChanged(back, 0);
  EXPECT_NEAR(b->dim.d.value, 0.25, 1e-9);
}

TEST_F(DimArcRecord, AnArcLengthDimensionRoundTrips) {
  int32_t rejected = 0;
  auto* a = hold<ArclenObj>(arclenMake(arcOfTurns(2, 0, 0.25, false), nullptr, &rejected));
  ASSERT_NE(a, nullptr);
  a->witExtension = 0.5f;
  const std::string p = path("arclen.kx6");
  ASSERT_EQ(write(p, &a->dim.g), 0);
  GObj* back = nullptr;
  ASSERT_EQ(read(p, &back), 0);
  ArclenObj* b = arclenOf(back);
  ASSERT_NE(b, nullptr);
  // Pointers to members let one loop compare all six points, exactly and not within a tolerance,
  // since writing and reading should not round them.
  for (auto slot : {&ArclenObj::centre, &ArclenObj::startPt, &ArclenObj::endPt, &ArclenObj::textPt,
                    &ArclenObj::normal, &ArclenObj::planeAxis}) {
    double x[3], y[3];
    vertexPoint(a->*slot, x);
    vertexPoint(b->*slot, y);
    EXPECT_EQ(std::vector<double>(x, x + 3), std::vector<double>(y, y + 3));
  }
  EXPECT_EQ(b->arcKind, a->arcKind);
  EXPECT_FLOAT_EQ(b->witExtension, 0.5f);
  objChanged(back, 0);
  EXPECT_NEAR(b->dim.d.value, kPi, 1e-9);
}

// Records of every class revision written apart from the program
// (dimarc_records.py says what each holds).
TEST_F(DimArcRecord, EveryRevisionReadsFromItsLayout) {
  const std::string folder = std::filesystem::path(path("x")).parent_path().string();
  // The script writes the files into the folder that path uses; if it fails the test stops here,
  // as there would be nothing to read.
  ASSERT_TRUE(checker::passed(checker::python({checker::script("dimension/dimarc_records.py"), folder})));
  auto fixture = [&](const char* cls, int rev) {
    const std::string file = path((std::string(cls) + std::to_string(rev) + ".kx6").c_str());
    GObj* back = nullptr;
    EXPECT_EQ(read(file, &back), 0) << cls << rev;
    return back;
  };
  // Each revision adds fields. Where a record is too old to hold one, the reader must supply a
  // value, which is what the other half of each condition expects, such as -1 for the two
  // extension-line distances before revision 3.
  for (int rev = 0; rev <= kAdimClassVersion; ++rev) {
    SCOPED_TRACE(rev);
    AdimObj* a = adimOf(fixture("adimen", rev));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->dim.d.templ, "<#>");
    EXPECT_EQ(p(a, kAdimTextPt), (std::vector<double>{3, 8, 0}));
    EXPECT_EQ(p(a, kAdimSecondEnd), (std::vector<double>{0, 6, 0}));
    EXPECT_EQ(p(a, kAdimNormal)[2], rev <= 1 ? -1 : 1);
    // Records of revisions 0 and 1 carry a normal pointing down, and the reversed flag is taken
    // from it; from 2 on the normal points up and the flag is clear.
    EXPECT_EQ((a->dim.d.textMode & kDimAngReversed) != 0, rev <= 1) << "the normal's z sets it in 0 and 1";
    EXPECT_EQ(p(a, kAdimTextAxis), (rev >= 2 ? std::vector<double>{0, 1, 0} : std::vector<double>{1, 0, 0}));
    EXPECT_FLOAT_EQ(a->offset, rev >= 1 ? 1.5f : 0.75f);
    EXPECT_FLOAT_EQ(a->textParam, rev >= 2 ? 0.25f : 0.5f);
    EXPECT_FLOAT_EQ(a->witOffset, rev >= 3 ? 0.125f : -1);
    EXPECT_FLOAT_EQ(a->witExtension, rev >= 3 ? 0.375f : -1);
    if (rev >= 3) {
      EXPECT_EQ(a->dim.d.textPos, 1);
      EXPECT_EQ(a->dim.d.textOrient, 2);
      EXPECT_EQ(a->dim.d.zeroFlags, 5);
      EXPECT_EQ(a->dim.d.tolTextPercent, 90);
      EXPECT_FLOAT_EQ(a->dim.d.arrowHeight, 0.5f);
      EXPECT_FLOAT_EQ(a->dim.d.arrowLength, 0.75f);
      EXPECT_EQ(a->dim.d.tolPrecision, 4);
    }
    if (rev >= 4) {
      EXPECT_FLOAT_EQ(a->dim.d.dotSize, 0.0625f);
      EXPECT_STREQ(a->dim.d.tolUpperText, "up");
      EXPECT_STREQ(a->dim.d.tolLowerText, "down");
    }
    // Whatever the revision supplied or left to the reader, recalculating must lead to the same
    // right angle.
    objChanged(&a->dim.g, 0);
    EXPECT_NEAR(a->dim.d.value, 0.25, 1e-12);
  }
  for (int rev = 0; rev <= kArclenClassVersion; ++rev) {
    SCOPED_TRACE(rev);
    ArclenObj* a = arclenOf(fixture("arclendi", rev));
    ASSERT_NE(a, nullptr);
    double t[3];
    vertexPoint(a->textPt, t);
    EXPECT_EQ(std::vector<double>(t, t + 3), (rev >= 4 ? std::vector<double>{2, 2, 0} : std::vector<double>{0, 0, 0}));
    EXPECT_EQ(a->arcKind, rev >= 4 ? kArclenCentre : kArclenThreePoint);
    EXPECT_FLOAT_EQ(a->witExtension, rev >= 5 ? 0.375f : -1);
    EXPECT_EQ(a->dim.d.zeroFlags, rev >= 5 ? 5 : 0);
    objChanged(&a->dim.g, 0);
    // Before revision 4 the text point reads as zero and the arc counts as a three-point one, and
    // the length comes to 0. Such a record must still give a finite layout.
    EXPECT_NEAR(a->dim.d.value, rev >= 4 ? kPi : 0, 1e-9);
    expectFinite(&a->dim, "arclendi " + std::to_string(rev));
  }
}

TEST_F(DimArcRecord, BothReadWithTheirDocument) {
  const std::string folder = std::filesystem::path(path("x")).parent_path().string();
  ASSERT_TRUE(checker::passed(checker::python({checker::script("dimension/dimarc_records.py"), "document", folder})));
  // The current document is remembered, because reading needs the new one linked and current; it
  // is made current again at the end, after the new one is removed.
  Doc* before = vwGetCurDoc();
  Doc* d = vwDocNew();
  vwDocLink(d);
  vwSetCurDoc(d);
  const std::string file = path("dimarcs.kx6");
  ASSERT_EQ(vwReadDoc(d, file.c_str(), static_cast<int32_t>(file.size()), 0), 0);
  ASSERT_NE(d->models, nullptr);
  std::vector<GObj*> found;
  sieveEnum(
      d->models->sieve,
      [](GObj* o, void* data) {
        static_cast<std::vector<GObj*>*>(data)->push_back(o);
        return 0;
      },
      &found, -1, nullptr, 0, 0);
  int angular = 0, length = 0;
  for (GObj* o : found) {
    // Each object is offered to both casts, since a null from adimOf or arclenOf only means
    // another class. Other objects in the document are passed over and do not upset the counts.
    if (AdimObj* a = adimOf(o)) {
      ++angular;
      objChanged(o, 0);
      EXPECT_NEAR(a->dim.d.value, 0.25, 1e-12);
    } else if (ArclenObj* l = arclenOf(o)) {
      ++length;
      objChanged(o, 0);
      EXPECT_NEAR(l->dim.d.value, kPi, 1e-9);
    }
  }
  EXPECT_EQ(angular, 1);
  EXPECT_EQ(length, 1);
  vwDocRemove(d);
  vwSetCurDoc(before);
}

TEST_F(DimArcRecord, DamagedRecordsFailCleanly) {
  AdimObj* a = angular({10, 0, 0, 0}, {0, 5, 0, 0});
  // The last 96 bytes of each record are tried one at a time, first as the place of a cut and then
  // as a changed byte, so each dimension is read back 192 times.
  damage(&a->dim.g, 96);
  int32_t rejected = 0;
  auto* l = hold<ArclenObj>(arclenMake(arcOfTurns(2, 0, 0.25, false), nullptr, &rejected));
  damage(&l->dim.g, 96);
}

}  // namespace
