// The joined outlines of random plans against GEOS: for axis-parallel walls
// of one thickness meeting only at L, T and X joints, the drawn outline
// lines cover exactly the boundary of the union of the wall rectangles, and
// no piece of it twice.
#include <geos_c.h>

#include <random>

#include "tests/classes/wall_testing.h"

namespace {

using namespace wall_testing;

constexpr int kPoints = 5;        // lattice points per row and column
constexpr double kSpacing = 10;
constexpr double kThickness = 1;

struct Plan {
  // Walls as reference lines; every end runs half a thickness past its
  // lattice point, so that the rectangles fill the corners of L joints.
  std::vector<Seg> walls;
};

// Random lattice edges merged into maximal runs: collinear walls never
// meet, so every meeting is an L, a T or an X.
Plan randomPlan(std::mt19937& rng) {
  std::bernoulli_distribution on(0.5);
  Plan plan;
  const double e = kThickness / 2;
  for (int dir = 0; dir < 2; ++dir)
    for (int row = 0; row < kPoints; ++row) {
      int runStart = -1;
      for (int i = 0; i <= kPoints - 1; ++i) {
        const bool edge = i < kPoints - 1 && on(rng);
        if (edge && runStart < 0) runStart = i;
        if (!edge && runStart >= 0) {
          const double a = runStart * kSpacing - e, b = i * kSpacing + e, y = row * kSpacing;
          plan.walls.push_back(dir == 0 ? Seg{a, y, b, y} : Seg{y, a, y, b});
          runStart = -1;
        }
      }
    }
  return plan;
}

class WallGeos : public WallWorld {
 protected:
  void SetUp() override {
    WallWorld::SetUp();
    h = GEOS_init_r();
  }
  void TearDown() override {
    GEOS_finish_r(h);
    WallWorld::TearDown();
  }
  GEOSGeometry* segment(double x0, double y0, double x1, double y1) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, 2, 2);
    GEOSCoordSeq_setXY_r(h, s, 0, x0, y0);
    GEOSCoordSeq_setXY_r(h, s, 1, x1, y1);
    return GEOSGeom_createLineString_r(h, s);
  }
  GEOSGeometry* rectangle(const Seg& w) {
    const double e = kThickness / 2;
    const double x0 = std::min(w.x0, w.x1) - (w.y0 == w.y1 ? 0 : e), x1 = std::max(w.x0, w.x1) + (w.y0 == w.y1 ? 0 : e);
    const double y0 = std::min(w.y0, w.y1) - (w.y0 == w.y1 ? e : 0), y1 = std::max(w.y0, w.y1) + (w.y0 == w.y1 ? e : 0);
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, 5, 2);
    const double xy[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (unsigned i = 0; i < 5; ++i) GEOSCoordSeq_setXY_r(h, s, i, xy[i][0], xy[i][1]);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
  }
  GEOSGeometry* collection(int type, std::vector<GEOSGeometry*>& parts) {
    return GEOSGeom_createCollection_r(h, type, parts.data(), static_cast<unsigned>(parts.size()));
  }
  double length(const GEOSGeometry* g) {
    double l = 0;
    GEOSLength_r(h, g, &l);
    return l;
  }

  GEOSContextHandle_t h = nullptr;
};

TEST_F(WallGeos, JoinedOutlinesAreTheBoundaryOfTheUnion) {
  std::mt19937 rng(86);
  int plans = 0;
  while (plans < 30) {
    const Plan plan = randomPlan(rng);
    if (plan.walls.size() < 2) continue;
    ++plans;
    SCOPED_TRACE(plans);
    std::vector<GObj*> walls;
    for (const Seg& s : plan.walls) walls.push_back(stored(s.x0, s.y0, s.x1, s.y1, kThickness, 0));
    wallUpdateOpenings();

    std::vector<GEOSGeometry*> lines, rects;
    double drawn = 0;
    for (GObj* g : walls)
      for (const Seg& s : outline(g)) {
        lines.push_back(segment(s.x0, s.y0, s.x1, s.y1));
        drawn += std::hypot(s.x1 - s.x0, s.y1 - s.y0);
      }
    for (const Seg& s : plan.walls) rects.push_back(rectangle(s));
    GEOSGeometry* ours = collection(GEOS_MULTILINESTRING, lines);
    GEOSGeometry* oursUnion = GEOSUnaryUnion_r(h, ours);
    GEOSGeometry* bodies = collection(GEOS_MULTIPOLYGON, rects);
    GEOSGeometry* body = GEOSUnaryUnion_r(h, bodies);
    GEOSGeometry* boundary = GEOSBoundary_r(h, body);
    GEOSGeometry* diff = GEOSSymDifference_r(h, oursUnion, boundary);
    EXPECT_LT(length(diff), 1e-9);
    // Nothing is drawn twice.
    EXPECT_NEAR(drawn, length(oursUnion), 1e-9);
    for (GEOSGeometry* g : {ours, oursUnion, bodies, body, boundary, diff}) GEOSGeom_destroy_r(h, g);
    for (GObj* g : walls) objDelete(g, 0);
    wallUpdateOpenings();
  }
}

}  // namespace
