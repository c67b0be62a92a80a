// Surfaces of revolution: "aRSweep" in its surface mode turns a line, an arc
// and a two-span cubic into one stored surface each, the profile gone; the
// net follows the profile's B-spline form, the iso-curves across the turn
// are arcs about the axis and those along it the profile turned.
#include <cmath>
#include <vector>

#include "app/objops.h"
#include "classes/arc.h"
#include "classes/surface.h"
#include "fe/argcode.h"
#include "freeform/mycurve.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbsurfclass.h"
#include "freeform/spleval.h"
#include "freeform/splclass.h"
#include "freeform/spline.h"
#include "model/group.h"
#include "model/vertex.h"
#include "tests/classes/curves_testing.h"
#include "tests/tools/tools_testing.h"

namespace {

class Sweeps : public tools_testing::Tools {
 protected:
  void SetUp() override {
    curves_testing::wire();
    gobjectSeams.myCurveInit = myCurveInit;
    Tools::SetUp();
    splineSeams.MakeSpline = splMakeSplineObj;
    splineSeams.splMakeSegment = splMakeSegmentObj;
    ASSERT_EQ(feExecute("/aEllipseUpdateNameArray { } def"), 0);
    surfaceSeams.nurbsurfInit = nurbsurfInit;
    surfaceSeams.nurbsurfExit = nurbsurfExit;
    surfaceInit(gobjectClass());
    objOpsSeams.revolve = nurbSurfRevolve;
  }
  void TearDown() override {
    curves_testing::close();
    Tools::TearDown();
    splineExit();
    splSetClass(0);
    surfaceExit();
    surfaceSeamsReset();
    objOpsSeamsReset();
  }
  static std::vector<GObj*> stored() {
    Group* g = nullptr;
    opGroup("all", &g);
    std::vector<GObj*> out;
    grpForEach(g, [&out](GObj* o) {
      out.push_back(o);
      return 0;
    });
    grpFree(g);
    return out;
  }
  // aRSweep of the object about the z axis through the origin, mode 1.
  static void sweep(GObj* profile, double turns) {
    FeArgSlot centre[3], axis[3];
    const double c[3] = {0, 0, 0}, a[3] = {0, 0, 1};
    for (int k = 0; k < 3; ++k) {
      centre[k].r = c[k];
      axis[k].r = a[k];
    }
    Group* g = grpObj(profile);
    ASSERT_EQ(aRSweep(g, centre, axis, turns, 4, 1), 0);
    grpFree(g);
  }
};

// The point turned about the z axis by the angle in radians.
std::vector<double> turned(const double* p, double angle) {
  return {p[0] * std::cos(angle) - p[1] * std::sin(angle), p[0] * std::sin(angle) + p[1] * std::cos(angle), p[2]};
}

double gap(const std::vector<double>& a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST_F(Sweeps, AQuarterTurnOfEachProfileIsOneStoredSurfaceOfItsBSplineNet) {
  // A line off the axis, a quarter arc in a plane through the axis, and a
  // two-span cubic (5 B-spline points, 7 piecewise).
  const double l0[3] = {1, 0, 0}, l1[3] = {2, 0, 3};
  GObj* line = lineMake(l0, l1);
  auto* arc = reinterpret_cast<ArcObj*>(objNew(arcClass()));
  {
    double c[3] = {2, 0, 1}, s[3] = {3, 0, 1}, e[3] = {2, 0, 2}, n[3] = {0, -1, 0};
    vertexSet(c, &arc->centre);
    vertexSet(s, &arc->start);
    vertexSet(e, &arc->end);
    vertexSet(n, &arc->fourth);
    arcSetNormal(arc, n);
    objChanged(&arc->g, 0);
  }
  const double x[5] = {1, 1.5, 2, 2.5, 3}, y[5] = {0, 0, 0, 0, 0}, z[5] = {0, 1, 0.5, 2, 1};
  const double knots[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  Spline* cubic = MakeSpline(4, 5, 0, x, y, z, nullptr, knots);
  ASSERT_NE(cubic, nullptr);
  ASSERT_EQ(cubic->pointCount, 7);
  struct Row {
    const char* what;
    GObj* profile;
    int32_t rows;
  };
  for (const Row& r : {Row{"line", line, 2}, Row{"arc", &arc->g, 3}, Row{"cubic", &cubic->g, 5}}) {
    SCOPED_TRACE(r.what);
    // The profile as the sweep sees it (an arc's spline runs at its own
    // pace), before it goes.
    GObj* copy = nullptr;
    ASSERT_EQ(objToSpline(r.profile, 0, &copy), 0);
    ASSERT_NE(copy, nullptr);
    objRef(copy);
    objStore(r.profile);
    sweep(r.profile, 0.25);
    const std::vector<GObj*> now = stored();
    ASSERT_EQ(now.size(), 1u);
    NurbSurf* s = nurbSurfOf(now[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nu, r.rows);
    EXPECT_EQ(s->nv, 3);  // a quarter turn is one rational quadratic span
    EXPECT_EQ(s->iu, 2 * s->nu);
    EXPECT_EQ(s->iv, 2 * s->nv);
    // Across the turn: the arc of the profile's point at that u.
    for (int32_t i = 0; i < s->iu; ++i) {
      const double u = static_cast<double>(i) / (s->iu - 1);
      double p[3], q[3];
      ASSERT_EQ(objEvalPt(copy, u, p), 0);
      ASSERT_EQ(objEvalPt(s->iso[i], 0, q), 0);
      EXPECT_LE(gap({p[0], p[1], p[2]}, q), 1e-12) << u;
      ASSERT_EQ(objEvalPt(s->iso[i], 1, q), 0);
      EXPECT_LE(gap(turned(p, M_PI / 2), q), 1e-12) << u;
      for (double t : {0.2, 0.5, 0.9}) {
        ASSERT_EQ(objEvalPt(s->iso[i], t, q), 0);
        EXPECT_LE(std::fabs(std::hypot(q[0], q[1]) - std::hypot(p[0], p[1])), 1e-12) << u << ' ' << t;
        EXPECT_LE(std::fabs(q[2] - p[2]), 1e-12) << u << ' ' << t;
      }
    }
    // Along the profile: the profile turned by the angle its start took.
    for (int32_t k = 0; k < s->iv; ++k) {
      GObj* iso = s->iso[s->iu + k];
      double p[3], q[3];
      ASSERT_EQ(objEvalPt(copy, 0, p), 0);
      ASSERT_EQ(objEvalPt(iso, 0, q), 0);
      const double angle = std::atan2(q[1], q[0]) - std::atan2(p[1], p[0]);
      for (double t : {0.0, 0.3, 0.5, 0.8, 1.0}) {
        ASSERT_EQ(objEvalPt(copy, t, p), 0);
        ASSERT_EQ(objEvalPt(iso, t, q), 0);
        EXPECT_LE(gap(turned(p, angle), q), 1e-12) << k << ' ' << t;
      }
    }
    aDelete(now[0]);
    objDeRef(&copy);
  }
}

// A profile without a B-spline form makes no surface and stays.
TEST_F(Sweeps, NoSurfaceKeepsTheProfile) {
  const double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
  GObj* line = lineMake(a, b);
  objStore(line);
  FeArgSlot centre[3], axis[3];
  for (int k = 0; k < 3; ++k) centre[k].r = axis[k].r = 0;  // no axis
  Group* g = grpObj(line);
  ASSERT_EQ(aRSweep(g, centre, axis, 0.25, 4, 1), 0);
  grpFree(g);
  EXPECT_EQ(stored(), std::vector<GObj*>{line});
}

}  // namespace
