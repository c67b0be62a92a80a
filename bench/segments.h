// Random segments for the drawing benchmarks: ends at pixel centres inside a
// margin, 20 to 120 pixels long, in world units of one pixel; the same seed
// gives the same segments in every program.
#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace bench_segments {

// x0, y0, x1, y1 for each of n segments.
inline std::vector<double> segments(int n, int width, int height, int margin = 130) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> x(margin, width - margin - 1), y(margin, height - margin - 1), len(20, 120),
      turn(0, 2 * M_PI);
  std::vector<double> s;
  for (int i = 0; i < n; ++i) {
    const double x0 = std::round(x(rng)), y0 = std::round(y(rng)), l = len(rng), a = turn(rng);
    s.insert(s.end(), {x0, y0, std::round(x0 + l * std::cos(a)), std::round(y0 + l * std::sin(a))});
  }
  return s;
}

}  // namespace bench_segments
