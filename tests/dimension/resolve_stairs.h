// Random staircases for the resolve driver: the bottom edge from the origin
// along +x, then up and left by steps back to the y axis and down to the
// origin. Every step is dimensioned by a value within 5 % of its drawn
// length; the bottom and the left side close the shape. Shared by the
// property test and the benchmark.
#pragma once

#include <array>
#include <random>
#include <vector>

namespace resolve_stairs {

struct Staircase {
  std::vector<std::array<double, 2>> corners;
  // Per step edge from the right side on: up, left, up, left ...
  std::vector<double> want;
};

inline Staircase staircase(std::mt19937_64& gen, int steps) {
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  Staircase s;
  std::vector<double> up(steps), left(steps);
  double width = 0;
  for (int i = 0; i < steps; ++i) width += left[i] = uni(1, 10), up[i] = uni(1, 10);
  s.corners.push_back({0, 0});
  double x = width, y = 0;
  s.corners.push_back({x, y});
  for (int i = 0; i < steps; ++i) {
    s.corners.push_back({x, y += up[i]});
    s.corners.push_back({x -= left[i], y});
    s.want.push_back(up[i] * uni(0.95, 1.05));
    s.want.push_back(left[i] * uni(0.95, 1.05));
  }
  return s;
}

// Where step edge k's dimension line passes: right of an up edge, above a
// left one (its type follows from that: vertical or horizontal).
inline std::array<double, 3> dimensionLine(const Staircase& s, size_t k) {
  const auto& b = s.corners[k + 2];
  return k % 2 == 0 ? std::array<double, 3>{b[0] + 1, b[1], 0} : std::array<double, 3>{b[0], b[1] + 1, 0};
}

}  // namespace resolve_stairs
