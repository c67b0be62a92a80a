// The section analysis against outside oracles on random polygons of lines
// and arcs, with and without a hole: area, centroid and perimeter against
// GEOS, second moments against exact rational sums in python3. Both oracles
// see the same outline the analysis sees: the members linearised at the
// analysis's fixed tolerance.
#include <geos_c.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classes/arcgeom.h"
#include "classes/ver2d.h"
#include "classes_testing.h"
#include "model/group.h"
#include "tests/kit/checker.h"

namespace {

using namespace classes_testing;

using Ring = std::vector<std::array<double, 2>>;

constexpr double kTolerance = 0.01;
constexpr double kUp[3] = {0, 0, 1};

// A counter-clockwise arc from s to e about a centre far to the left of
// the chord: it bulges a little outwards.
GObj* bulge(const double s[3], const double e[3]) {
  const double dx = e[0] - s[0], dy = e[1] - s[1];
  double c[3] = {(s[0] + e[0]) / 2 - 2 * dy, (s[1] + e[1]) / 2 + 2 * dx, 0};
  double sc[3] = {s[0], s[1], 0}, ec[3] = {e[0], e[1], 0}, n[3] = {0, 0, 1};
  auto* a = reinterpret_cast<ArcObj*>(objNew(arcClass()));
  vertexSet(c, &a->centre);
  vertexSet(sc, &a->start);
  vertexSet(ec, &a->end);
  vertexSet(n, &a->fourth);
  arcSetNormal(a, kUp);
  objChanged(&a->g, 0);
  return &a->g;
}

// A star-shaped ring about the centre: n vertices at jittered angles and
// radii in [rMin, rMax], counter-clockwise.
Ring star(std::mt19937& rng, const double centre[2], int n, double rMin, double rMax) {
  std::uniform_real_distribution<double> r(rMin, rMax), jitter(-0.3, 0.3);
  Ring ring;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * (i + jitter(rng)) / n, radius = r(rng);
    ring.push_back({centre[0] + radius * std::cos(t), centre[1] + radius * std::sin(t)});
  }
  return ring;
}

// The members' linearised points, joined into one ring.
Ring traced(const std::vector<GObj*>& members) {
  Ring out;
  for (GObj* m : members) {
    Ring pts;
    objLinearizeWorld(
        m, kTolerance, [](const double* p, void* d) { return static_cast<Ring*>(d)->push_back({p[0], p[1]}), 0; },
        [](const double* p, void* d) { return static_cast<Ring*>(d)->push_back({p[0], p[1]}), 0; }, &pts);
    out.insert(out.end(), out.empty() ? pts.begin() : pts.begin() + 1, pts.end());
  }
  out.pop_back();  // the closing point
  return out;
}

double signedArea(const Ring& r) {
  double a = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const auto& p = r[i];
    const auto& q = r[(i + 1) % r.size()];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a / 2;
}

GEOSGeometry* geosRing(GEOSContextHandle_t h, const Ring& r) {
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size() + 1), 2);
  for (size_t i = 0; i <= r.size(); ++i) {
    const auto& p = r[i % r.size()];
    GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), p[0], p[1]);
  }
  return GEOSGeom_createLinearRing_r(h, seq);
}

struct Oracle {
  double area, cx, cy, length;
  bool valid;
};
Oracle geos(const Ring& outer, const Ring* hole) {
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSGeometry* holes[1] = {hole ? geosRing(h, *hole) : nullptr};
  GEOSGeometry* poly = GEOSGeom_createPolygon_r(h, geosRing(h, outer), holes, hole ? 1 : 0);
  Oracle o{};
  o.valid = GEOSisValid_r(h, poly) == 1;
  GEOSArea_r(h, poly, &o.area);
  GEOSLength_r(h, poly, &o.length);
  GEOSGeometry* c = GEOSGetCentroid_r(h, poly);
  GEOSGeomGetX_r(h, c, &o.cx);
  GEOSGeomGetY_r(h, c, &o.cy);
  GEOSGeom_destroy_r(h, c);
  GEOSGeom_destroy_r(h, poly);
  GEOS_finish_r(h);
  return o;
}

// A, x̄, ȳ, Ixx, Iyy, Ixy from the python oracle.
std::vector<double> exactMoments(const Ring& outer, const Ring* hole) {
  const std::string in = checker::scratch("section-rings.txt");
  {
    std::ofstream f(in);
    f.precision(17);
    auto put = [&](Ring r, bool ccw) {
      if ((signedArea(r) > 0) != ccw) std::reverse(r.begin(), r.end());
      for (const auto& p : r) f << p[0] << ' ' << p[1] << ' ';
      f << '\n';
    };
    put(outer, true);
    if (hole) put(*hole, false);
  }
  std::istringstream printed(checker::printed(checker::python({checker::script("classes/section_moments.py"), in})));
  std::vector<double> out;
  for (double v; printed >> v;) out.push_back(v);
  std::remove(in.c_str());
  return out;
}

using SectionOracles = Classes;

TEST_F(SectionOracles, RandomPolygonsMatchGeosAndTheExactMoments) {
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<int> count(5, 40), coin(0, 2);
  int compared = 0, withHoles = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const double centre[2] = {37.5 + round, -12.25 * round};
    const Ring outer = star(rng, centre, count(rng), 5, 10);
    const bool holed = round % 2 == 1;
    Ring inner = star(rng, centre, count(rng), 1, 3);
    std::reverse(inner.begin(), inner.end());  // clockwise, so the lines run around the hole

    grpBegin();
    std::vector<GObj*> outerMembers, innerMembers;
    for (size_t i = 0; i < outer.size(); ++i) {
      const auto& s = outer[i];
      const auto& e = outer[(i + 1) % outer.size()];
      const double p0[3] = {s[0], s[1], 0}, p1[3] = {e[0], e[1], 0};
      GObj* m = coin(rng) == 0 ? bulge(p0, p1) : lineMake(p0, p1);
      outerMembers.push_back(m);
      grpAdd(m);
    }
    if (holed)
      for (size_t i = 0; i < inner.size(); ++i) {
        const auto& s = inner[i];
        const auto& e = inner[(i + 1) % inner.size()];
        const double p0[3] = {s[0], s[1], 0}, p1[3] = {e[0], e[1], 0};
        GObj* m = lineMake(p0, p1);
        innerMembers.push_back(m);
        grpAdd(m);
      }
    Group* g = grpEnd();
    const Ring outerLine = traced(outerMembers);
    const Ring innerLine = holed ? traced(innerMembers) : Ring{};
    const Ring* hole = holed ? &innerLine : nullptr;
    const Oracle o = geos(outerLine, hole);
    if (!o.valid) {
      grpFree(g);
      continue;
    }
    SectionResults r;
    ASSERT_EQ(ver2DAnalyze(g, kTolerance, 1, 0, 1, &r), 0x1FFF);
    grpFree(g);
    const double size = std::sqrt(o.area);
    EXPECT_NEAR(r.v[kSecArea], o.area, 1e-9 * o.area);
    EXPECT_NEAR(r.v[kSecPerimeter], o.length, 1e-9 * o.length);
    EXPECT_NEAR(r.v[kSecCentroidX], o.cx, 1e-9 * size);
    EXPECT_NEAR(r.v[kSecCentroidY], o.cy, 1e-9 * size);
    const std::vector<double> exact = exactMoments(outerLine, hole);
    ASSERT_EQ(exact.size(), 6u);
    const double polar = exact[3] + exact[4];
    EXPECT_NEAR(r.v[kSecArea], exact[0], 1e-9 * exact[0]);
    EXPECT_NEAR(r.v[kSecIxx], exact[3], 1e-9 * polar);
    EXPECT_NEAR(r.v[kSecIyy], exact[4], 1e-9 * polar);
    EXPECT_NEAR(r.v[kSecIxy], exact[5], 1e-9 * polar);
    ++compared;
    withHoles += holed;
  }
  // The random outlines are simple as a rule: most rounds are compared.
  EXPECT_GE(compared, 20);
  EXPECT_GE(withHoles, 8);
}

}  // namespace
