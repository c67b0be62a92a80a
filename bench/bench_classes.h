// What the benchmarks of the drawing classes share: the classes started
// headless over the drawing modules, and a star polygon of many short edges.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/classes/classes_start.h"
#include "tests/view/vwdraw_world.h"

namespace bench_classes {

// The polygon's vertices, counter-clockwise: each side of the star from a
// point to the next dent, bent by a small wave across it.
inline std::vector<double> star(int64_t edges) {
  constexpr int kSides = 10;
  const int64_t perSide = edges / kSides;
  std::vector<double> v;
  for (int s = 0; s < kSides; ++s) {
    const double t0 = M_PI * s / 5 + M_PI / 2, t1 = M_PI * (s + 1) / 5 + M_PI / 2;
    const double r0 = s % 2 ? 40 : 100, r1 = s % 2 ? 100 : 40;
    const double a[2] = {r0 * std::cos(t0), r0 * std::sin(t0)}, b[2] = {r1 * std::cos(t1), r1 * std::sin(t1)};
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    for (int64_t k = 0; k < perSide; ++k) {
      const double u = static_cast<double>(k) / static_cast<double>(perSide);
      const double wave = 0.5 * std::sin(u * M_PI * 6);
      v.push_back(a[0] + u * dx - wave * dy / 100);
      v.push_back(a[1] + u * dy + wave * dx / 100);
    }
  }
  return v;
}

struct World {
  World() {
    setenv("PLATFORM_BACKEND", "headless", 1);
    vwdraw_world::drawModulesStart();
    classes_start::start();
  }
  ~World() {
    classes_start::stop();
    vwdraw_world::drawModulesStop();
    vertexTableClose();
  }
};

}  // namespace bench_classes
