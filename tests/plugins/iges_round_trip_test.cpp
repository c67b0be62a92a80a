// Drawings generated from fixed seeds, of every geometric class the IGES
// writer knows (lines, arcs and circles in random planes, splines of orders
// 2 to 4 with and without weights, ellipses, clumps, fills, surfaces plain
// and trimmed), written at precision 8 by our writer and read back by our
// reader into an empty document: the objects compared one by one, with only
// the differences listed in iges_round_trip.h.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/objattr.h"
#include "classes/arcsub.h"
#include "classes/classesc.h"
#include "classes/clump.h"
#include "classes/ellipse.h"
#include "classes/fill.h"
#include "freeform/igesconv.h"
#include "freeform/nurbsurf.h"
#include "freeform/splclass.h"
#include "freeform/splinec.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/tbl.h"
#include "plugins/IgesExport/igesout.h"
#include "tests/freeform/nurbsurf_testing.h"
#include "tests/plugins/iges_import_fixture.h"
#include "tests/plugins/iges_round_trip.h"

namespace {

using namespace iges_round_trip;

std::string cls(GObj* o) {
  char name[32] = {};
  objClassName(o, name, sizeof name);
  return name;
}
int32_t intAttr(GObj* o, const char* name) {
  int32_t v = -1;
  objGetAttr(o, name, 'I', &v, nullptr);
  return v;
}

// Colours and line fonts that have an IGES number of their own both ways
// (the others share one with these).
constexpr int32_t kColours[] = {0, 1, 2, 3, 4, 5, 6};
constexpr int32_t kFonts[] = {0, 1, 4, 5, 7};

class IgesRoundTrip : public iges_world::ImportFixture, public ::testing::WithParamInterface<uint64_t> {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    fillInit();
    ASSERT_EQ(feExecute("/aFillUpdateNameArray { } def /aVolumeUpdateNameArray { } def"), 0);
    ASSERT_EQ(igesOutInit(), 0);
  }
  void TearDown() override {
    for (GObj*& o : made_) objDeRef(&o);
    ImportFixture::TearDown();
    fillExit();
  }
  GObj* hold(GObj* o) {
    EXPECT_NE(o, nullptr);
    if (o) {
      objRef(o);
      made_.push_back(o);
    }
    return o;
  }
  // A colour and a line font of the generator's choice.
  GObj* styled(Rng& rng, GObj* o) {
    if (!o) return o;
    objPutAttr(o, "colorno", 'I', kColours[rng.integer(0, 6)]);
    objPutAttr(o, "linefontno", 'I', kFonts[rng.integer(0, 4)]);
    return o;
  }

  GObj* line(Rng& rng, double size) {
    const P3 a = rng.point(size), b = rng.point(size);
    return hold(lineMake(a.data(), b.data()));
  }
  // An open arc or a full circle in a random plane.
  GObj* arc(Rng& rng, double size, bool full) {
    const P3 n = rng.unit(), x = across(n), y = cross(n, x), c = rng.point(size);
    const double r = rng.uniform(0.05, 1) * size, t0 = rng.uniform(0, 6), t1 = t0 + rng.uniform(0.3, 5.5);
    auto on = [&](double t) {
      return P3{c[0] + r * (std::cos(t) * x[0] + std::sin(t) * y[0]), c[1] + r * (std::cos(t) * x[1] + std::sin(t) * y[1]),
                c[2] + r * (std::cos(t) * x[2] + std::sin(t) * y[2])};
    };
    const P3 s = on(t0), e = on(t1);
    return hold(full ? circle2Pt(c.data(), s.data(), n.data()) : makeArc(s.data(), c.data(), e.data(), n.data()));
  }
  GObj* spline(Rng& rng, double size, int32_t order, bool rational) {
    const int32_t n = order + rng.integer(0, 4);
    std::vector<double> x, y, z, w, knots;
    for (int32_t i = 0; i < n; ++i) {
      const P3 p = rng.point(size);
      const double wi = rational ? rng.uniform(0.5, 2) : 1;
      // The program keeps the points multiplied by their weights.
      x.push_back(p[0] * wi), y.push_back(p[1] * wi), z.push_back(p[2] * wi), w.push_back(wi);
    }
    double k = rng.uniform(-2, 2);
    for (int32_t i = 0; i < order; ++i) knots.push_back(k);
    for (int32_t i = order; i < n; ++i) knots.push_back(k += rng.uniform(0.2, 1));
    k += rng.uniform(0.2, 1);
    for (int32_t i = 0; i < order; ++i) knots.push_back(k);
    return hold(splMakeSplineObj(order, n, 0, x.data(), y.data(), z.data(), rational ? w.data() : nullptr, knots.data()));
  }
  GObj* ellipse(Rng& rng, double size, double* slack) {
    const P3 n = rng.unit(), ax = across(n), ay = cross(n, ax), c = rng.point(size);
    const double ra = rng.uniform(0.1, 1) * size, rb = rng.uniform(0.1, 1) * size;
    const P3 a{ax[0] * ra, ax[1] * ra, ax[2] * ra}, b{ay[0] * rb, ay[1] * rb, ay[2] * rb};
    const double t0 = rng.uniform(0, 3), t1 = rng.integer(0, 2) == 0 ? t0 + 2 * M_PI : t0 + rng.uniform(0.5, 3);
    // See "ellipse precision": a error of 0.5e-8 in 1/r^2 moves r by
    // 0.25e-8 r^3.
    *slack = 0.25e-8 * std::pow(std::max(ra, rb), 3);
    return hold(elMakeEllipseArc1(1, c.data(), a.data(), b.data(), t0, t1));
  }
  // A clump of lines; copies of them as drawn in *members.
  GObj* clump(Rng& rng, double size, std::vector<GObj*>* members) {
    grpBegin();
    for (int32_t i = 0, n = rng.integer(2, 4); i < n; ++i) {
      const P3 a = rng.point(size), b = rng.point(size);
      GObj* l = styled(rng, lineMake(a.data(), b.data()));
      members->push_back(hold(lineMake(a.data(), b.data())));
      objPutAttr(members->back(), "colorno", 'I', intAttr(l, "colorno"));
      objPutAttr(members->back(), "linefontno", 'I', intAttr(l, "linefontno"));
      grpAdd(l);
    }
    Group* g = grpEnd();
    GObj* k = clumpMake2(g);
    grpFree(g);
    return hold(k);
  }
  // A fill inside a level square.
  GObj* fill(Rng& rng, double size) {
    const P3 o = rng.point(size);
    const double s = rng.uniform(0.1, 1) * size;
    const P3 c[4] = {{o[0], o[1], 0}, {o[0] + s, o[1], 0}, {o[0] + s, o[1] + s, 0}, {o[0], o[1] + s, 0}};
    grpBegin();
    for (int32_t i = 0; i < 4; ++i) grpAdd(lineMake(c[i].data(), c[(i + 1) % 4].data()));
    Group* g = grpEnd();
    GObj* made = nullptr;
    EXPECT_EQ(fillMake(g, 0.01, &made), 0);
    grpFree(g);
    return hold(made);
  }
  // A random net; trimmed to a polygon inside its parameter range when
  // asked.
  GObj* surface(Rng& rng, double size, bool trimmed) {
    freeform_testing::Rng net;
    net.g.seed(rng.g());
    nurbsurf_testing::Net n =
        nurbsurf_testing::randomNet(net, rng.integer(2, 4), rng.integer(2, 4), rng.integer(4, 6), rng.integer(4, 6),
                                    rng.integer(0, 1) == 1);
    for (double& v : n.pts) v *= size / 10;
    GObj* s = hold(n.make());
    if (!s || !trimmed) return s;
    // A quadrilateral of the unit parameter square, with a square hole
    // when the generator says so; the region inside kept.
    const double q[4][2] = {{rng.uniform(0.05, 0.3), rng.uniform(0.05, 0.3)},
                            {rng.uniform(0.7, 0.95), rng.uniform(0.05, 0.3)},
                            {rng.uniform(0.7, 0.95), rng.uniform(0.7, 0.95)},
                            {rng.uniform(0.05, 0.3), rng.uniform(0.7, 0.95)}};
    const bool hole = rng.integer(0, 1) == 1;
    const double h[4][2] = {{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}};
    auto polygon = [](const double (*pts)[2]) {
      grpBegin();
      for (int32_t i = 0; i < 4; ++i) {
        const double a[3] = {pts[i][0], pts[i][1], 0}, b[3] = {pts[(i + 1) % 4][0], pts[(i + 1) % 4][1], 0};
        grpAdd(lineMake(a, b));
      }
      return grpEnd();
    };
    Group* boundary[2] = {polygon(q), hole ? polygon(h) : nullptr};
    Group* g = grpObj(s);
    EXPECT_EQ(igesNurbSurfTrim(g, hole ? 2 : 1, boundary), 0);
    double kept = 0;
    for (int32_t i = 0; i < 4; ++i) kept += q[i][0] * q[(i + 1) % 4][1] - q[(i + 1) % 4][0] * q[i][1];
    NurbSurf* t = nurbSurfOf(s);
    for (int32_t i = 0; t && i < t->regionCount; ++i)
      if (std::fabs(t->regions[i].loops[0].area2 - kept) < 1e-9) nurbSurfKeepRegion(t, i);
    for (Group* b : boundary)
      if (b) grpFree(b);
    grpFree(g);
    return s;
  }

  struct Drawing {
    std::vector<GObj*> objs;
    double size;                      // the points are compared within 1e-6 of it
    std::map<GObj*, double> slack;  // more for these (see "ellipse precision")
    std::map<GObj*, std::vector<GObj*>> members;  // of the clumps, as drawn
  };
  // The drawing of the seed: every class at least once, random sizes.
  Drawing drawing(uint64_t seed) {
    Rng rng(seed);
    Drawing d;
    std::vector<GObj*>& out = d.objs;
    const double size = d.size = std::pow(10.0, rng.uniform(-1, 3));
    for (int32_t i = 0; i < 3; ++i) out.push_back(line(rng, size));
    for (bool full : {false, true, false}) out.push_back(arc(rng, size, full));
    for (int32_t order = 2; order <= 4; ++order)
      for (bool rational : {false, true}) out.push_back(spline(rng, size, order, rational));
    for (int32_t i = 0; i < 2; ++i) {
      double slack = 0;
      out.push_back(ellipse(rng, size, &slack));
      d.slack[out.back()] = slack;
    }
    std::vector<GObj*> members;
    out.push_back(clump(rng, size, &members));
    d.members[out.back()] = members;
    out.push_back(fill(rng, size));
    for (bool trimmed : {false, true}) out.push_back(surface(rng, size, trimmed));
    for (GObj* o : out)
      if (o && cls(o) != "fill" && cls(o) != "clump") styled(rng, o);
    return d;
  }

  // Written at precision 8 and read back into an empty document.
  void roundTrip(const std::vector<GObj*>& objs) {
    const std::string path = home_ + "/trip.igs";
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    Group* g = grpEnd();
    objRef(reinterpret_cast<GObj*>(g));
    ASSERT_EQ(igesWriteCallback(path.data(), static_cast<int32_t>(path.size()), 8, g), 0);
    grpFree(g);
    importBytes(iges_world::readBytes(path));
  }

  std::vector<GObj*> made_;
};

int32_t layerNamed(const char* name) {
  int32_t n = -1;
  tblName2Num(dxLayerTbl(), name, static_cast<int32_t>(std::strlen(name)), 0, &n);
  return n;
}

// A spline's order, points (divided by their weights) and weights.
struct Net {
  int32_t order = 0;
  std::vector<P3> pts;
  std::vector<double> w;
};
Net netOf(GObj* o) {
  Net n;
  int32_t count = 0, cap = 0;
  double *x, *y, *z, *w, *k;
  if (SplineData(reinterpret_cast<Spline*>(o), &count, &cap, &n.order, &x, &y, &z, &w, &k) != 0) return n;
  for (int32_t i = 0; i < count; ++i) {
    const double wi = w ? w[i] : 1;
    n.pts.push_back({x[i] / wi, y[i] / wi, z[i] / wi});
    n.w.push_back(wi);
  }
  return n;
}

// The surface at a grid of fractions of its knot range.
std::vector<P3> surfacePoints(GObj* o) {
  std::vector<P3> out;
  NurbSurf* s = nurbSurfOf(o);
  NurbSurfAll all{};
  if (!s || nurbSurfGetAll(s, &all) != 0) return out;
  const double u0 = all.uKnots[all.orderU - 1], u1 = all.uKnots[all.nu];
  const double v0 = all.vKnots[all.orderV - 1], v1 = all.vKnots[all.nv];
  for (int32_t i = 0; i <= 6; ++i)
    for (int32_t j = 0; j <= 6; ++j) {
      P3 p{};
      nurbSurfEval(s, u0 + (u1 - u0) * i / 6, v0 + (v1 - v0) * j / 6, 0, p.data());
      out.push_back(p);
    }
  nurbSurfAllFree(&all);
  return out;
}

int32_t loopCount(GObj* o) {
  int32_t n = 0;
  nurbSurfEnumTrimLoops(
      nurbSurfOf(o),
      [](void*, void* data) {
        ++*static_cast<int32_t*>(data);
        return 0;
      },
      &n);
  return n;
}

TEST_P(IgesRoundTrip, EveryObjectComesBackWithOnlyTheListedDifferences) {
  const Drawing d = drawing(GetParam());
  const std::vector<GObj*>& mine = d.objs;
  for (GObj* o : mine) ASSERT_NE(o, nullptr);
  roundTrip(mine);
  // A clump returns as its members (see "clumps").
  std::vector<GObj*> want;
  for (GObj* o : mine) {
    if (cls(o) != "clump") {
      want.push_back(o);
      continue;
    }
    for (GObj* m : d.members.at(o)) want.push_back(m);
  }
  ASSERT_EQ(objs_.size(), want.size()) << iges_world::printed();
  const int32_t level0 = layerNamed("       0");
  for (size_t i = 0; i < want.size(); ++i) {
    GObj *a = want[i], *b = objs_[i];
    const std::string kind = cls(a);
    SCOPED_TRACE(std::to_string(i) + " " + kind);
    const double tolerance = 1e-6 * d.size + (d.slack.contains(a) ? d.slack.at(a) : 0);
    // Arcs of every construction are read back as centre arcs.
    EXPECT_EQ(cls(b), kind.starts_with("arc") ? std::string("arcctr") : kind);
    EXPECT_EQ(intAttr(b, "layerno"), level0) << loss("levels").because;
    EXPECT_EQ(intAttr(b, "colorno"), intAttr(a, "colorno"));
    if (kind == "fill") continue;
    EXPECT_EQ(intAttr(b, "linefontno"), intAttr(a, "linefontno"));
    if (kind == "nurbsurf") {
      const std::vector<P3> pa = surfacePoints(a), pb = surfacePoints(b);
      ASSERT_EQ(pa.size(), pb.size());
      for (size_t k = 0; k < pa.size(); ++k) EXPECT_LT(dist(pa[k], pb[k]), tolerance) << k;
      EXPECT_EQ(nurbSurfIsTrimmed(nurbSurfOf(b)), nurbSurfIsTrimmed(nurbSurfOf(a)));
      EXPECT_EQ(loopCount(b), loopCount(a));
      continue;
    }
    if (kind == "spline") {
      // The net itself: the order, the points and the weights; the knots
      // are written over [0, 1].
      const Net na = netOf(a), nb = netOf(b);
      EXPECT_EQ(nb.order, na.order);
      ASSERT_EQ(nb.pts.size(), na.pts.size());
      for (size_t k = 0; k < na.pts.size(); ++k) {
        EXPECT_LT(dist(na.pts[k], nb.pts[k]), tolerance) << k;
        EXPECT_NEAR(nb.w[k], na.w[k], 1e-7) << k;
      }
      for (double t : {0.0, 0.37, 0.81, 1.0}) EXPECT_LT(dist(at(a, t), at(b, t)), tolerance) << t;
      continue;
    }
    // Both ways, so that neither is a piece of the other; an ellipse only
    // so (see "ellipse axes").
    EXPECT_LT(farthest(a, b), tolerance);
    EXPECT_LT(farthest(b, a), tolerance);
    if (kind != "ellipse" && kind.starts_with("arc") == false)
      for (double t : {0.0, 0.37, 1.0}) EXPECT_LT(dist(at(a, t), at(b, t)), tolerance) << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, IgesRoundTrip, ::testing::ValuesIn(kSeeds));

}  // namespace
