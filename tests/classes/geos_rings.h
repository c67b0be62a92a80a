#pragma once
// Random star-shaped rings and their GEOS rings, for the tests that hold our
// regions against GEOS.
#include <geos_c.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace geos_rings {

using Ring = std::vector<std::array<double, 2>>;

// A ring of n points about (cx, cy), each at a radius between rMin and rMax.
inline Ring star(std::mt19937& rng, double cx, double cy, int n, double rMin, double rMax) {
  std::uniform_real_distribution<double> r(rMin, rMax), jitter(-0.3, 0.3);
  Ring ring;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * (i + jitter(rng)) / n, radius = r(rng);
    ring.push_back({cx + radius * std::cos(t), cy + radius * std::sin(t)});
  }
  return ring;
}

// The ring closed, as GEOS wants it.
inline GEOSGeometry* geosRing(GEOSContextHandle_t ctx, const Ring& ring) {
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(ring.size() + 1), 2);
  for (size_t i = 0; i <= ring.size(); ++i) {
    const auto& p = ring[i % ring.size()];
    GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), p[0], p[1]);
  }
  return GEOSGeom_createLinearRing_r(ctx, seq);
}

}  // namespace geos_rings
